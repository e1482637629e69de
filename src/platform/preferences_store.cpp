#include "platform/preferences_store.h"

#include "platform/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace mirvanto {

namespace {
std::unique_ptr<QSettings> &instance()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

Q_LOGGING_CATEGORY(lcPreferences, "mirvanto.preferences")

// The writes through the store, counted: a key's revision is the count at its last write, or at
// the last change of every key at once when that came later.
struct Revisions
{
    QMutex lock;
    quint64 count = 0;
    quint64 allKeys = 0;
    QHash<QString, quint64> byKey;
};

Revisions &revisions()
{
    static Revisions r;
    return r;
}

void noteWrite(const QString &key)
{
    Revisions &r = revisions();
    const QMutexLocker locker(&r.lock);
    r.byKey.insert(key, ++r.count);
}

void noteWriteOfAll()
{
    Revisions &r = revisions();
    const QMutexLocker locker(&r.lock);
    r.byKey.clear();
    r.allKeys = ++r.count;
}

// Where the open store keeps its values: the preferences file, or the file of this format
// beside a newer one.
struct Place
{
    QString file;
    QString blobs;
    std::optional<QString> newer;
};

Place &place()
{
    static Place p;
    return p;
}

// The format a file says it is written in: none for a file without one (the first format).
std::optional<int> formatOf(const QString &path)
{
    if (!QFileInfo::exists(path)) return std::nullopt;
    const QSettings file(path, QSettings::IniFormat);
    bool ok = false;
    const int format = file.value(PreferencesStore::formatKey()).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(format) : std::nullopt;
}

// QSettings treats "/" as a group separator and "\\" specially; keep every key flat.
QString flatKey(const QString &key)
{
    QString out = key;
    out.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    out.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    return out;
}

QString unflatKey(const QString &key)
{
    QString out = key;
    out.replace(QStringLiteral("%2F"), QStringLiteral("/"));
    out.replace(QStringLiteral("%5C"), QStringLiteral("\\"));
    return out;
}

// Long texts (queued invoices, look-up caches) live in files of their own beside the INI
// file. QSettings rewrites the whole INI file on every change, so with megabytes in it every
// small write anywhere in the program would pay for all of them.
constexpr qsizetype kLongText = 2048;
const QString kBlobSuffix = QStringLiteral(".txt");

struct Blobs
{
    bool loaded = false;
    QSet<QString> keys; // keys (as given) whose value is in a file
};

Blobs &blobs()
{
    static Blobs b;
    return b;
}

QString blobDir()
{
    if (place().blobs.isEmpty())
        return QFileInfo(PreferencesStore::filePath()).absolutePath() +
               QStringLiteral("/preferences.d");
    return place().blobs;
}

// Every character outside [A-Za-z0-9-._~] percent-encoded: any key is a plain file name.
QString blobFileName(const QString &key)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(key)) + kBlobSuffix;
}

QString blobPath(const QString &key)
{
    return blobDir() + u'/' + blobFileName(key);
}

bool fitsAFileName(const QString &key)
{
    return blobFileName(key).size() <= 200;
}

Blobs &loadedBlobs()
{
    Blobs &b = blobs();
    if (b.loaded) return b;
    b.loaded = true;
    const QStringList names =
        QDir(blobDir()).entryList({QStringLiteral("*") + kBlobSuffix}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString encoded = name.left(name.size() - kBlobSuffix.size());
        b.keys.insert(QUrl::fromPercentEncoding(encoded.toLatin1()));
    }
    return b;
}

std::optional<QString> readBlob(const QString &key)
{
    QFile file(blobPath(key));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool writeBlob(const QString &key, const QString &value)
{
    if (!OwnerOnlyFiles::makeFolder(blobDir())) return false;
    QSaveFile file(blobPath(key));
    if (!file.open(QIODevice::WriteOnly)) return false;
    OwnerOnlyFiles::protect(file);
    const QByteArray bytes = value.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void removeBlob(const QString &key)
{
    Blobs &b = loadedBlobs();
    if (!b.keys.remove(key)) return;
    QFile::remove(blobPath(key));
}
} // namespace

QString PreferencesStore::filePath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config/mirvanto");
    return dir + QStringLiteral("/preferences.ini");
}

QString PreferencesStore::journalPath(const QString &name)
{
    return blobDir() + u'/' + name + QStringLiteral(".journal");
}

QString PreferencesStore::formatKey()
{
    return QStringLiteral("preferences_format");
}

std::optional<QString> PreferencesStore::newerFormatFile()
{
    settings();
    return place().newer;
}

QSettings &PreferencesStore::settings()
{
    auto &s = instance();
    if (!s) {
        const QString nominal = filePath();
        const QString folder = QFileInfo(nominal).absolutePath();
        Place &where = place();
        where = Place{nominal, folder + QStringLiteral("/preferences.d"), std::nullopt};
        if (const auto format = formatOf(nominal); format && *format > kFormat) {
            // Written by a newer build: kept as it is, and this build keeps its own beside it.
            where.newer = nominal;
            where.file = folder + QStringLiteral("/preferences-format-%1.ini").arg(kFormat);
            where.blobs = folder + QStringLiteral("/preferences-format-%1.d").arg(kFormat);
            qCWarning(lcPreferences).noquote()
                << "The preferences in" << nominal << "are of format" << *format
                << "from a newer version; they are kept as they are, and this version keeps its"
                << "own in" << where.file;
        }
        // Made or mended once a run, before the first value is read or written.
        OwnerOnlyFiles::prepareFolder(folder);
        OwnerOnlyFiles::touch(where.file);
        s = std::make_unique<QSettings>(where.file, QSettings::IniFormat);
        // A file of the first format (or a new one) says its format from now on.
        if (s->value(formatKey()).toString() != QString::number(kFormat))
            s->setValue(formatKey(), kFormat);
    }
    return *s;
}

QVariant PreferencesStore::value(const QString &key)
{
    if (loadedBlobs().keys.contains(key)) {
        if (const auto text = readBlob(key)) return *text;
        return {};
    }
    return settings().value(flatKey(key));
}

std::optional<QString> PreferencesStore::getString(const QString &key)
{
    const QVariant v = value(key);
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

std::optional<qint64> PreferencesStore::getInt(const QString &key)
{
    const QVariant v = value(key);
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<double> PreferencesStore::getDouble(const QString &key)
{
    const QVariant v = value(key);
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const double n = v.toString().trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<bool> PreferencesStore::getBool(const QString &key)
{
    const QVariant v = value(key);
    if (!v.isValid()) return std::nullopt;
    const QString s = v.toString().trimmed().toLower();
    if (s == QStringLiteral("true")) return true;
    if (s == QStringLiteral("false")) return false;
    return std::nullopt;
}

QStringList PreferencesStore::getStringList(const QString &key)
{
    return value(key).toStringList();
}

void PreferencesStore::setString(const QString &key, const QString &value)
{
    noteWrite(key);
    Blobs &b = loadedBlobs();
    if (value.size() >= kLongText && fitsAFileName(key) && writeBlob(key, value)) {
        b.keys.insert(key);
        // Only a value that was in the INI file changes it: a write of a long value is then
        // one file written, not two.
        if (settings().contains(flatKey(key))) settings().remove(flatKey(key));
        return;
    }
    const bool wasBlob = b.keys.contains(key);
    settings().setValue(flatKey(key), value);
    if (wasBlob) {
        // On disk before the file goes, so a crash in between keeps one of the two.
        settings().sync();
        removeBlob(key);
    }
}

void PreferencesStore::setInt(const QString &key, qint64 value)
{
    noteWrite(key);
    settings().setValue(flatKey(key), value);
    removeBlob(key);
}

void PreferencesStore::setDouble(const QString &key, double value)
{
    noteWrite(key);
    settings().setValue(flatKey(key), value);
    removeBlob(key);
}

void PreferencesStore::setBool(const QString &key, bool value)
{
    noteWrite(key);
    settings().setValue(flatKey(key), value);
    removeBlob(key);
}

void PreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    noteWrite(key);
    settings().setValue(flatKey(key), value);
    removeBlob(key);
}

bool PreferencesStore::contains(const QString &key)
{
    return loadedBlobs().keys.contains(key) || settings().contains(flatKey(key));
}

void PreferencesStore::remove(const QString &key)
{
    noteWrite(key);
    // QSettings schedules a sync of its file for any removal, of a key it does not hold too.
    const QString flat = flatKey(key);
    if (settings().contains(flat)) settings().remove(flat);
    removeBlob(key);
}

quint64 PreferencesStore::revision(const QString &key)
{
    Revisions &r = revisions();
    const QMutexLocker locker(&r.lock);
    return std::max(r.byKey.value(key), r.allKeys);
}

QStringList PreferencesStore::keys()
{
    QStringList out;
    const auto all = settings().allKeys();
    out.reserve(all.size());
    for (const auto &k : all) {
        if (k != formatKey()) out.push_back(unflatKey(k));
    }
    for (const QString &k : std::as_const(loadedBlobs().keys)) {
        if (!out.contains(k)) out.push_back(k);
    }
    return out;
}

void PreferencesStore::wipeExcept(const QSet<QString> &keep)
{
    noteWriteOfAll();
    auto &s = settings();
    const auto all = s.allKeys();
    for (const auto &k : all) {
        if (k != formatKey() && !keep.contains(unflatKey(k))) s.remove(k);
    }
    s.sync();
    const QSet<QString> long_ = loadedBlobs().keys;
    for (const QString &k : long_) {
        if (!keep.contains(k)) removeBlob(k);
    }
}

void PreferencesStore::sync()
{
    settings().sync();
}

void PreferencesStore::resetForTests()
{
    noteWriteOfAll();
    auto &s = settings();
    s.clear();
    s.sync();
    QDir(blobDir()).removeRecursively();
    // A newer file a test left goes too, and with it this build's file beside it.
    if (place().newer) {
        QFile::remove(*place().newer);
        QFile::remove(place().file);
    }
    blobs() = Blobs();
    instance().reset();
    place() = Place();
}

void PreferencesStore::reopenForTests()
{
    noteWriteOfAll();
    if (instance()) instance()->sync();
    instance().reset();
    blobs() = Blobs();
    place() = Place();
}

} // namespace mirvanto

#include "platform/preferences_store.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace mirvanto {

namespace {
std::unique_ptr<QSettings> &instance()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

// QSettings treats "/" as a group separator and "\\" specially; keep every key flat.
QString flatKey(const QString &key)
{
    QString out = key;
    out.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    out.replace(QLatin1Char('/'), QLatin1String("%2F"));
    return out;
}

QString unflatKey(const QString &key)
{
    QString out = key;
    out.replace(QLatin1String("%2F"), QLatin1String("/"));
    out.replace(QLatin1String("%5C"), QLatin1String("\\"));
    return out;
}
} // namespace

QString PreferencesStore::filePath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config/mirvanto");
    return dir + QStringLiteral("/preferences.ini");
}

QSettings &PreferencesStore::settings()
{
    auto &s = instance();
    if (!s) {
        const QString path = filePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        s = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *s;
}

QVariant PreferencesStore::value(const QString &key)
{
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
    if (s == QLatin1String("true")) return true;
    if (s == QLatin1String("false")) return false;
    return std::nullopt;
}

QStringList PreferencesStore::getStringList(const QString &key)
{
    return value(key).toStringList();
}

void PreferencesStore::setString(const QString &key, const QString &value)
{
    settings().setValue(flatKey(key), value);
}

void PreferencesStore::setInt(const QString &key, qint64 value)
{
    settings().setValue(flatKey(key), value);
}

void PreferencesStore::setDouble(const QString &key, double value)
{
    settings().setValue(flatKey(key), value);
}

void PreferencesStore::setBool(const QString &key, bool value)
{
    settings().setValue(flatKey(key), value);
}

void PreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    settings().setValue(flatKey(key), value);
}

bool PreferencesStore::contains(const QString &key)
{
    return settings().contains(flatKey(key));
}

void PreferencesStore::remove(const QString &key)
{
    settings().remove(flatKey(key));
}

QStringList PreferencesStore::keys()
{
    QStringList out;
    const auto all = settings().allKeys();
    out.reserve(all.size());
    for (const auto &k : all) out.push_back(unflatKey(k));
    return out;
}

void PreferencesStore::wipeExcept(const QSet<QString> &keep)
{
    auto &s = settings();
    const auto all = s.allKeys();
    for (const auto &k : all) {
        if (!keep.contains(unflatKey(k))) s.remove(k);
    }
    s.sync();
}

void PreferencesStore::sync()
{
    settings().sync();
}

void PreferencesStore::resetForTests()
{
    auto &s = settings();
    s.clear();
    s.sync();
    instance().reset();
}

} // namespace mirvanto

#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QSettings;

namespace mirvanto {

// The persistent key-value store of the client (an INI file under the app config folder).
// Values are texts, integers, numbers and flags; a read of a missing key, or of a value that
// does not convert to the asked type, gives no value. Long texts are kept in files of their own
// in "preferences.d" beside the INI file, written atomically, so that the INI file stays small
// and a write of one value does not rewrite all the others.
class PreferencesStore
{
public:
    static std::optional<QString> getString(const QString &key);
    static std::optional<qint64> getInt(const QString &key);
    static std::optional<double> getDouble(const QString &key);
    static std::optional<bool> getBool(const QString &key);
    static QStringList getStringList(const QString &key);

    static void setString(const QString &key, const QString &value);
    static void setInt(const QString &key, qint64 value);
    static void setDouble(const QString &key, double value);
    static void setBool(const QString &key, bool value);
    static void setStringList(const QString &key, const QStringList &value);

    static bool contains(const QString &key);
    static void remove(const QString &key);
    // A number that changes with every write or removal of `key` through the store, and with
    // every change of all keys at once: whoever keeps a value it read or wrote can tell by it,
    // without reading the value again, that the value stands as it was.
    static quint64 revision(const QString &key);
    static QStringList keys();
    // Removes every key except those in `keep`.
    static void wipeExcept(const QSet<QString> &keep);
    // Writes pending changes to disk.
    static void sync();

    // The file behind the store (for diagnostics and tests).
    static QString filePath();
    // The format this build writes; every file says its format under formatKey(). A file
    // without it is of the first format, and is read as it is.
    static constexpr int kFormat = 1;
    static QString formatKey();
    // A file of a newer format than this build knows is kept as it is, never written: the store
    // then lives in a file of its own beside it. The newer file's path, when that is so.
    static std::optional<QString> newerFormatFile();
    // Where a store of its own beside the preferences keeps its file `name` (the offline
    // queue's journal): in the same owner-only folder, outside the keys, gone with
    // resetForTests().
    static QString journalPath(const QString &name);
    // Tests only: empties the store and drops the open file so the next use reopens it.
    static void resetForTests();
    // Tests only: forgets what is in memory, as a new run of the program would.
    static void reopenForTests();

private:
    static QSettings &settings();
    static QVariant value(const QString &key);
};

} // namespace mirvanto

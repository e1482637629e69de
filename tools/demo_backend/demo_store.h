#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace mirvanto::demo {

// The demo backend's tables on disk: one SQLite database in WAL mode holding each row of each
// table as JSON text, in the table's order, and a meta table naming the layout and the seed.
// Every save is one transaction, so a process killed at any moment leaves each save whole or
// absent. The database is held by one process at a time (exclusive locking).
class DemoStore
{
public:
    using Tables = QHash<QString, QJsonArray>;

    DemoStore() = default;
    ~DemoStore();
    DemoStore(const DemoStore &) = delete;
    DemoStore &operator=(const DemoStore &) = delete;

    // Opens the database at `path`, making it (and its folder) when missing. False with `error`
    // set when it cannot be opened, is not an SQLite database or another process holds it.
    bool open(const QString &path, QString *error);

    enum class Contents {
        empty,    // a new database: nothing written yet
        matching, // this layout and the seed of `fingerprint`
        other,    // anything else; `why` says what
    };
    Contents inspect(const QString &fingerprint, QString *why);

    // Replaces everything the database holds with `tables`, stamped with `fingerprint`.
    bool reset(const Tables &tables, const QString &fingerprint, QString *error);
    // Reads every table (after inspect() found it matching).
    bool load(Tables *tables, QString *error);
    // Writes the rows of `tables` that differ from what was last saved or loaded, in one
    // transaction. On failure nothing is written and saved() stays as it was.
    bool save(const Tables &tables, QString *error);
    // The tables as the database holds them.
    const Tables &saved() const { return m_saved; }

    // The layout of the database this build writes.
    static constexpr int kSchemaVersion = 1;

private:
    void keep(const Tables &tables);
    bool exec(const char *sql, QString *error);
    QString lastError() const;
    bool prepare();
    bool writeRow(const QByteArray &table, qint64 key, const QJsonValue &row);
    bool deleteRow(const QByteArray &table, qint64 key);
    // Writes the table anew, with evenly spaced keys.
    bool rewrite(const QByteArray &table, const QJsonArray &rows, QList<qint64> *keys);
    // Writes what changed from `before` to `after`; `keys` holds the keys of `before`'s rows and
    // becomes those of `after`'s.
    bool writeChanges(const QByteArray &table, const QJsonArray &before, const QJsonArray &after,
                      QList<qint64> *keys);

    sqlite3 *m_db = nullptr;
    QString m_path;
    sqlite3_stmt *m_upsert = nullptr;
    sqlite3_stmt *m_delete = nullptr;
    sqlite3_stmt *m_clear = nullptr;
    Tables m_saved;
    // Each saved row's key, in the table's order: keys are spaced apart, so a row put between
    // two others takes a key between theirs and the rows after it keep their own.
    QHash<QString, QList<qint64>> m_keys;
};

} // namespace mirvanto::demo

/*
 * Keeps a set of JSON tables in an SQLite file, one database row per JSON row, under the table's
 * name and an integer key whose order is the row order. A caller opens the file, inspects what it
 * holds, then either resets it to the given tables or loads them from it; save() needs one of
 * these first, as they prepare the statements and set the baseline. The baseline is a copy of the
 * tables as last written plus the keys of their rows. save() compares against it, writes the
 * differences in one transaction and moves it forward after the commit.
 */
#include "demo_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace mirvanto::demo {

namespace {

// Keys of rows written one after another are this far apart: room for rows put between them.
constexpr qint64 kKeyStep = qint64(1) << 20;

QByteArray encodeRow(const QJsonValue &value)
{
    // Wrapped in an array so that a row that is not an object serialises too.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Strips the wrapping brackets again: [{"id":7}] is stored as {"id":7}.
    return text.mid(1, text.size() - 2);
}

// Undoes encodeRow() by putting the brackets back. The size check rejects text that is valid only
// inside brackets: an empty text gives no element, and "1,2" would give two.
std::optional<QJsonValue> decodeRow(const QByteArray &text)
{
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1) return std::nullopt;
    return doc.array().first();
}

// Whether two tables are one and the same shared array: a table a request did not touch still
// shares the saved one's data. QJsonArray is one pointer to its shared data (as throughout Qt
// 6), so equal bytes mean the same data; comparing the rows would cost as much as the table.
bool sameArray(const QJsonArray &a, const QJsonArray &b)
{
    // The memcmp below holds only while the array is a single pointer; a Qt where it is not fails
    // to compile here.
    static_assert(sizeof(QJsonArray) == sizeof(void *));
    // A false result means no more than "may differ": an array that was detached but holds equal
    // rows lands here too, and writeChanges() then finds nothing to write.
    return std::memcmp(static_cast<const void *>(&a), static_cast<const void *>(&b),
                       sizeof(QJsonArray)) == 0 ||
           (a.isEmpty() && b.isEmpty());
}

// Copies the column, because SQLite's pointer is valid only until the statement steps again or is
// finalized. An SQL NULL becomes a null string.
QString text(const unsigned char *column)
{
    return column ? QString::fromUtf8(reinterpret_cast<const char *>(column)) : QString();
}

} // namespace

// Statements go before the connection, since sqlite3_close() refuses to close while one is still
// open. Finalizing a null statement does nothing.
DemoStore::~DemoStore()
{
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    sqlite3_finalize(m_clear);
    if (m_db) sqlite3_close(m_db);
}

QString DemoStore::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no database");
}

// Runs one or more statements separated by semicolons. `error` may be null, which the rollbacks
// use to keep the message of the first failure.
bool DemoStore::exec(const char *sql, QString *error)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = QString::fromUtf8(message ? message : sqlite3_errstr(SQLITE_ERROR));
    sqlite3_free(message);
    return false;
}

// `error` must not be null here. On failure m_db may still be set, and the destructor closes it.
bool DemoStore::open(const QString &path, QString *error)
{
    m_path = path;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot make the folder of %1").arg(path);
        return false;
    }
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, lastError());
        return false;
    }
    // One process at a time: a second backend on the same file would keep its own copy of the
    // tables and overwrite the first's rows. The lock is taken by the first transaction and held
    // until the process ends. WAL with synchronous=NORMAL makes a commit durable against the
    // process being killed (the operating system has it); only a power cut can lose the last
    // commits, never leave one half-written.
    QString why;
    // The empty exclusive transaction takes the lock now, so a second process fails at start-up
    // and not at its first save. The locking mode is set before WAL so that the journal is first
    // used under it.
    if (!exec("PRAGMA locking_mode=EXCLUSIVE", &why) || !exec("PRAGMA journal_mode=WAL", &why) ||
        !exec("PRAGMA synchronous=NORMAL", &why) || !exec("BEGIN EXCLUSIVE", &why) ||
        !exec("COMMIT", &why)) {
        // sqlite3_open_v2() does not read the file, so one that is no database is found out here
        // as SQLITE_NOTADB.
        const int code = sqlite3_errcode(m_db);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            *error = QStringLiteral("%1 is in use by another demo backend").arg(path);
        else if (code == SQLITE_NOTADB)
            *error = QStringLiteral("%1 is not an SQLite database").arg(path);
        else
            *error = QStringLiteral("cannot open %1: %2").arg(path, why);
        return false;
    }
    return true;
}

// Tells a file without tables (empty) from one that this layout and seed wrote (matching);
// anything else is `other`, and only then is `why` set.
DemoStore::Contents DemoStore::inspect(const QString &fingerprint, QString *why)
{
    sqlite3_stmt *query = nullptr;
    // Finalizes whichever query is open, which is why `query` is set back to null after each
    // normal finalize: a later failure would otherwise finalize it twice.
    const auto fail = [&](const QString &reason) {
        sqlite3_finalize(query);
        *why = reason;
        return Contents::other;
    };
    if (sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &query,
                           nullptr) != SQLITE_OK)
        return fail(lastError());
    QStringList tables;
    while (sqlite3_step(query) == SQLITE_ROW)
        tables << text(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
    query = nullptr;
    if (tables.isEmpty()) return Contents::empty;
    if (!tables.contains(QStringLiteral("meta")) || !tables.contains(QStringLiteral("rows")))
        return fail(QStringLiteral("%1 is not a database of the demo backend").arg(m_path));

    QHash<QString, QString> meta;
    if (sqlite3_prepare_v2(m_db, "SELECT key, value FROM meta", -1, &query, nullptr) != SQLITE_OK)
        return fail(lastError());
    while (sqlite3_step(query) == SQLITE_ROW)
        meta.insert(text(sqlite3_column_text(query, 0)), text(sqlite3_column_text(query, 1)));
    sqlite3_finalize(query);
    query = nullptr;
    // A missing entry reads as an empty text, so it fails the comparison and is reported as
    // "unknown".
    const QString schema = meta.value(QStringLiteral("schema_version"));
    if (schema != QString::number(kSchemaVersion))
        return fail(QStringLiteral("%1 was written by another version of the demo backend (layout "
                                   "%2; this one reads layout %3)")
                        .arg(m_path, schema.isEmpty() ? QStringLiteral("unknown") : schema)
                        .arg(kSchemaVersion));
    // The fingerprint alone decides; the stored base currency only makes the message clearer.
    if (meta.value(QStringLiteral("seed")) != fingerprint)
        return fail(QStringLiteral("%1 holds the data of another seed (older fixtures or modules, "
                                   "or another base currency%2)")
                        .arg(m_path, meta.value(QStringLiteral("base_currency")).isEmpty()
                                         ? QString()
                                         : QStringLiteral(": it was seeded in ") +
                                               meta.value(QStringLiteral("base_currency"))));
    return Contents::matching;
}

// Needs the "rows" table to exist, so reset() calls it after creating the table. INSERT OR REPLACE
// serves both new and changed rows because (tbl, pos) is the primary key.
bool DemoStore::prepare()
{
    if (m_upsert) return true;
    return sqlite3_prepare_v2(m_db,
                              "INSERT OR REPLACE INTO rows (tbl, pos, body) VALUES (?1, ?2, ?3)",
                              -1, &m_upsert, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(m_db, "DELETE FROM rows WHERE tbl = ?1 AND pos = ?2", -1, &m_delete,
                              nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(m_db, "DELETE FROM rows WHERE tbl = ?1", -1, &m_clear, nullptr) ==
               SQLITE_OK;
}

// Replaces the whole content in one transaction, so a failure on the way rolls back to what the
// file held before.
bool DemoStore::reset(const Tables &tables, const QString &fingerprint, QString *error)
{
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    sqlite3_finalize(m_clear);
    // Without the nulls, prepare() would return at once and leave no statements for the new table.
    m_upsert = m_delete = m_clear = nullptr;
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    // Callers pass lastError() as the argument, so it is read before the ROLLBACK can overwrite
    // the connection's error.
    const auto fail = [&](const QString &why) {
        if (error) *error = why;
        exec("ROLLBACK", nullptr);
        return false;
    };
    QString why;
    if (!exec("DROP TABLE IF EXISTS rows; DROP TABLE IF EXISTS meta;"
              "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
              "CREATE TABLE rows (tbl TEXT NOT NULL, pos INTEGER NOT NULL, body TEXT NOT NULL,"
              " PRIMARY KEY (tbl, pos)) WITHOUT ROWID;",
              &why) ||
        !prepare())
        return fail(why.isEmpty() ? lastError() : why);

    QHash<QString, QList<qint64>> keys;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        if (!rewrite(it.key().toUtf8(), it.value(), &keys[it.key()])) return fail(lastError());
    }
    sqlite3_stmt *meta = nullptr;
    if (sqlite3_prepare_v2(m_db, "INSERT INTO meta (key, value) VALUES (?1, ?2)", -1, &meta,
                           nullptr) != SQLITE_OK)
        return fail(lastError());
    // The base currency is the fingerprint's part before the first colon: "EUR:4f" stores "EUR".
    const QList<std::pair<QByteArray, QByteArray>> entries{
        {"schema_version", QByteArray::number(kSchemaVersion)},
        {"seed", fingerprint.toUtf8()},
        {"base_currency", fingerprint.section(QLatin1Char(':'), 0, 0).toUtf8()}};
    for (const auto &[key, value] : entries) {
        sqlite3_bind_text(meta, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(meta, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        const bool written = sqlite3_step(meta) == SQLITE_DONE;
        // A statement must be reset before it can take new bindings for the next entry.
        sqlite3_reset(meta);
        if (!written) {
            sqlite3_finalize(meta);
            return fail(lastError());
        }
    }
    sqlite3_finalize(meta);
    if (!exec("COMMIT", &why)) return fail(why);
    keep(tables);
    m_keys = keys;
    return true;
}

// Fills `tables` and the baseline only once every row has been read and decoded. A table without
// rows leaves nothing in the file, so it is absent from the result.
bool DemoStore::load(Tables *tables, QString *error)
{
    if (!prepare()) {
        *error = lastError();
        return false;
    }
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT tbl, pos, body FROM rows ORDER BY tbl, pos", -1, &query,
                           nullptr) != SQLITE_OK) {
        *error = lastError();
        return false;
    }
    Tables loaded;
    QHash<QString, QList<qint64>> keys;
    QString name;
    QJsonArray *rows = nullptr;
    QList<qint64> *rowKeys = nullptr;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(query)) == SQLITE_ROW) {
        const QString table = text(sqlite3_column_text(query, 0));
        // The ordering by table keeps a table's rows together. Both pointers are fetched anew when
        // the name changes, as inserting an entry may move the others in the hash.
        if (!rows || table != name) {
            name = table;
            rows = &loaded[name];
            rowKeys = &keys[name];
        }
        const auto *body = static_cast<const char *>(sqlite3_column_blob(query, 2));
        // fromRawData() does not copy, which is enough here: decodeRow() builds its own text
        // before the next step invalidates the column.
        const auto row = decodeRow(QByteArray::fromRawData(body, sqlite3_column_bytes(query, 2)));
        if (!row) {
            sqlite3_finalize(query);
            *error = QStringLiteral("%1: a row of the table %2 is not JSON").arg(m_path, name);
            return false;
        }
        rows->append(*row);
        rowKeys->append(sqlite3_column_int64(query, 1));
    }
    sqlite3_finalize(query);
    // The loop also ends on a read error; only SQLITE_DONE means the table contents are complete.
    if (step != SQLITE_DONE) {
        *error = QStringLiteral("cannot read %1: %2").arg(m_path, lastError());
        return false;
    }
    *tables = loaded;
    keep(loaded);
    m_keys = keys;
    return true;
}

// SQLITE_STATIC makes SQLite use the caller's bytes uncopied, so they must live through the step;
// the bindings are cleared before `body` goes away.
bool DemoStore::writeRow(const QByteArray &table, qint64 key, const QJsonValue &row)
{
    const QByteArray body = encodeRow(row);
    sqlite3_bind_text(m_upsert, 1, table.constData(), int(table.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_upsert, 2, key);
    sqlite3_bind_text(m_upsert, 3, body.constData(), int(body.size()), SQLITE_STATIC);
    const bool done = sqlite3_step(m_upsert) == SQLITE_DONE;
    sqlite3_reset(m_upsert);
    sqlite3_clear_bindings(m_upsert);
    return done;
}

// Removing a key that is not there also counts as done.
bool DemoStore::deleteRow(const QByteArray &table, qint64 key)
{
    sqlite3_bind_text(m_delete, 1, table.constData(), int(table.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_delete, 2, key);
    const bool done = sqlite3_step(m_delete) == SQLITE_DONE;
    sqlite3_reset(m_delete);
    sqlite3_clear_bindings(m_delete);
    return done;
}

// Writes the table afresh with evenly spaced keys: 1048576, 2097152 and so on. On failure `keys`
// may be half filled, so callers pass a working copy and roll back.
bool DemoStore::rewrite(const QByteArray &table, const QJsonArray &rows, QList<qint64> *keys)
{
    sqlite3_bind_text(m_clear, 1, table.constData(), int(table.size()), SQLITE_STATIC);
    const bool cleared = sqlite3_step(m_clear) == SQLITE_DONE;
    sqlite3_reset(m_clear);
    sqlite3_clear_bindings(m_clear);
    if (!cleared) return false;
    keys->clear();
    keys->reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qint64 key = (i + 1) * kKeyStep;
        if (!writeRow(table, key, rows.at(i))) return false;
        keys->append(key);
    }
    return true;
}

// `keys` holds the ascending keys of `before` and becomes those of `after` on success. From
// [A,B,C] to [A,X,C], head and tail are 1 and one row is paired, so X is written under B's key.
bool DemoStore::writeChanges(const QByteArray &table, const QJsonArray &before,
                             const QJsonArray &after, QList<qint64> *keys)
{
    // The rows both share at the start and at the end stay; between them, rows at the same
    // place are rewritten where they differ, and what is left is removed or put in between.
    // An append, a replacement or a removal writes one row.
    const qsizetype n0 = before.size();
    const qsizetype n1 = after.size();
    // Without one key per old row there is no telling which database row is which.
    if (keys->size() != n0) return rewrite(table, after, keys);
    qsizetype head = 0;
    while (head < n0 && head < n1 && before.at(head) == after.at(head))
        ++head;
    // Bounded by what the head left, so no row counts twice: from [A,A] to [A] the head takes one,
    // the tail none, and one row is removed.
    qsizetype tail = 0;
    while (tail < n0 - head && tail < n1 - head &&
           before.at(n0 - 1 - tail) == after.at(n1 - 1 - tail))
        ++tail;
    const qsizetype removed = n0 - head - tail;
    const qsizetype added = n1 - head - tail;
    const qsizetype paired = std::min(removed, added);

    QList<qint64> out = keys->mid(0, head);
    out.reserve(n1);
    for (qsizetype i = head; i < head + paired; ++i) {
        const qint64 key = keys->at(i);
        if (before.at(i) != after.at(i) && !writeRow(table, key, after.at(i))) return false;
        out.append(key);
    }
    for (qsizetype i = head + paired; i < head + removed; ++i)
        if (!deleteRow(table, keys->at(i))) return false;
    if (added > paired) {
        const qsizetype count = added - paired;
        // The new rows must sort between the last key kept so far and the first key of the tail;
        // either may be missing.
        const std::optional<qint64> low =
            out.isEmpty() ? std::nullopt : std::optional<qint64>(out.last());
        const std::optional<qint64> high =
            tail > 0 ? std::optional<qint64>(keys->at(n0 - tail)) : std::nullopt;
        qint64 first = 0;
        qint64 step = kKeyStep;
        if (low && high) {
            // Spreads the rows evenly over the gap: one row between 1048576 and 2097152 gets
            // 1572864. Dividing by count + 1 keeps the last new key below `high`.
            step = (*high - *low) / (count + 1);
            first = *low + step;
        } else if (low) {
            first = *low + kKeyStep;
        } else if (high) {
            // Keys may reach zero or below: two rows put before 1048576 get -1048576 and 0.
            first = *high - kKeyStep * count;
        } else {
            first = kKeyStep;
        }
        const qint64 limit = std::numeric_limits<qint64>::max() / 2;
        // A gap too small for the new rows gives step 0. Inserting next to the same row halves the
        // gap each time, so after 20 inserts it is 1 and the next one renumbers the table. The
        // limit keeps keys far from overflow.
        if (step < 1 || first < -limit || first > limit) return rewrite(table, after, keys);
        for (qsizetype i = 0; i < count; ++i) {
            const qint64 key = first + step * i;
            if (!writeRow(table, key, after.at(head + paired + i))) return false;
            out.append(key);
        }
    }
    out.append(keys->mid(n0 - tail));
    *keys = out;
    return true;
}

void DemoStore::keep(const Tables &tables)
{
    // A copy of the tables' own: the arrays share their rows with the caller's until either
    // changes, but not the hash's entries, which a reference the caller still holds into its own
    // hash would otherwise change on both sides.
    m_saved = tables;
    m_saved.detach();
}

// On failure the baseline and keys stay as they were, matching the rolled-back file, so the next
// call compares against what is really stored.
bool DemoStore::save(const Tables &tables, QString *error)
{
    QStringList changed;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        if (!sameArray(it.value(), m_saved.value(it.key()))) changed << it.key();
    // A table gone from the set is compared with an empty array below, which deletes its rows.
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
        if (!tables.contains(it.key()) && !it.value().isEmpty()) changed << it.key();
    if (changed.isEmpty()) {
        keep(tables);
        return true;
    }
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    QHash<QString, QList<qint64>> keys;
    for (const QString &name : std::as_const(changed)) {
        // Works on a copy of the keys; m_keys takes it over only after the commit.
        QList<qint64> &tableKeys = keys[name] = m_keys.value(name);
        if (!writeChanges(name.toUtf8(), m_saved.value(name), tables.value(name), &tableKeys)) {
            if (error) *error = lastError();
            exec("ROLLBACK", nullptr);
            return false;
        }
    }
    if (!exec("COMMIT", error)) {
        // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
        exec("ROLLBACK", nullptr);
        return false;
    }

    keep(tables);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        m_keys.insert(it.key(), it.value());
    return true;
}

} // namespace mirvanto::demo

/*
 * Serves the company row's edits and logo, a backup of the business's rows, its restore, and the
 * writes of shifts. Export and restore share one collector of rows: export writes out what it
 * finds, and restore uses it to know which current rows to take away. Restore runs in a fixed
 * order: all checks, then removal, then tables that carry the business, then child tables. Child
 * rows come last because their ownership is proved through a parent already in the store.
 */
#include "../demo_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>

// The company row's edits (JSON, or multipart with a "logo" served back under "/media/business/"),
// the business backup (a demo file: a marked, plain JSON copy of the business's own rows) and
// its restore with the owner's password, and the session shifts' writes.
//
// Tables: business, business_settings, shifts, users (the owner's password).

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;

namespace {

// A backup is this line, then the business's rows as plain JSON: a readable copy, not
// encrypted. Files of the first form (the JSON in base64) still restore.
const QByteArray kBackupMark = QByteArrayLiteral("MIRVANTO-DEMO-BACKUP 2\n");
// Both marks must stay the same length, 23 bytes with the line end, because restore cuts either
// one off by the size of the newer mark.
const QByteArray kBackupMarkV1 = QByteArrayLiteral("MIRVANTO-DEMO-BACKUP 1\n");

// Tables that are never part of a business's backup: sign-in secrets and shared catalogues.
bool keptOut(const QString &table)
{
    // Used on export and again on restore, so a "users" table written into a file by hand is
    // passed over. Besides the exact names, any table with "token" in its name and any ending in
    // "_seed" stay out; "products_without_seed_stock" has "_seed" only in the middle and is kept.
    static const QStringList out{QStringLiteral("users"),
                                 QStringLiteral("auth_users"),
                                 QStringLiteral("auth_security"),
                                 QStringLiteral("currencies"),
                                 QStringLiteral("permission_catalog"),
                                 QStringLiteral("app_releases")};
    return out.contains(table) || table.contains(QLatin1String("token")) ||
           table.endsWith(QLatin1String("_seed"));
}

// Rows without a business of their own belong to it through their parent row.
struct Child
{
    const char *table;
    // The field of the child row that holds its parent's id.
    const char *key;
    const char *parent;
};
// A parent must be a table whose own rows carry "business": restore tests the parent row with
// ownRow, and the collector looks for parents among rows it has already gathered.
const Child kChildren[] = {{"sale_items", "sale", "sales"},
                           {"sale_payment_lines", "sale", "sales"},
                           {"purchase_items", "purchase", "purchases"},
                           {"goods_receipt_items", "receipt", "goods_receipts"},
                           {"service_usage_lines", "usage", "service_usages"},
                           {"stock_changes", "product", "products"},
                           {"products_without_seed_stock", "product", "products"}};

// The company row has to be matched by its own id. For business 7 that is the row with id 7 in
// "business", and in other tables the rows whose "business" is 7.
bool ownRow(const QString &table, const QJsonObject &row, qint64 business)
{
    if (table == QLatin1String("business"))
        return mirvanto::demo::idOf(row.value(QStringLiteral("id"))) == business;
    return mirvanto::demo::idOf(row.value(QStringLiteral("business"))) == business;
}

// The business's rows of every table a restore needs: each table whose rows carry the
// business, and the rows of child tables whose parent is one of them.
QHash<QString, QList<QJsonObject>> businessRows(DemoServer &server, qint64 business)
{
    // A table gets an entry only when a row of it matches, so a table without rows of this
    // business is absent from the result and from the exported file.
    QHash<QString, QList<QJsonObject>> out;
    for (const QString &table : server.tableNames()) {
        if (keptOut(table)) continue;
        for (const QJsonValue &v : server.table(table))
            if (ownRow(table, v.toObject(), business)) out[table].push_back(v.toObject());
    }
    for (const Child &child : kChildren) {
        // The parents come from the rows gathered above, not from the whole table. If the business
        // has sales 4 and 9, a sale item with "sale" 9 is taken and one with "sale" 12 is left.
        // With no parents gathered, the set is empty and no child row is added.
        QSet<qint64> parents;
        for (const QJsonObject &row : out.value(QString::fromLatin1(child.parent)))
            parents.insert(mirvanto::demo::idOf(row.value(QStringLiteral("id"))));
        for (const QJsonValue &v : server.table(QString::fromLatin1(child.table)))
            if (parents.contains(
                    mirvanto::demo::idOf(v.toObject().value(QLatin1String(child.key)))))
                out[QString::fromLatin1(child.table)].push_back(v.toObject());
    }
    return out;
}

// A missing key, null or a number gives an empty string, so the name checks below treat them all
// as blank.
QString textOf(const QJsonObject &body, const char *key)
{
    const QJsonValue v = body.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

DEMO_MODULE(settings_business)
{
    // Finds the company row for the id in the path, which must be the user's own business. Each
    // way of failing has been answered by the time an empty result comes back, so the caller must
    // return without writing a second reply.
    const auto ownBusiness = [&server](const httplib::Request &req,
                                       httplib::Response &res) -> std::optional<QJsonObject> {
        const auto user = server.requireAuth(req, res);
        if (!user) return std::nullopt;
        const qint64 id = captured(req);
        if (id != businessOf(*user)) {
            DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            return std::nullopt;
        }
        auto row = server.row(QStringLiteral("business"), id);
        if (!row) DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return row;
    };

    server.patch("/api/businesses/(\\d+)/", [&server, ownBusiness](const httplib::Request &req,
                                                                   httplib::Response &res) {
        auto row = ownBusiness(req, res);
        if (!row) return;
        // The only fields an edit may set from the body. "logo" is not among them, so a JSON body
        // cannot point it at some path; it changes only through an upload.
        static const QStringList keys{"name",    "country", "area",   "language",
                                      "phone1",  "phone2",  "phone3", "phone4",
                                      "address", "email",   "website"};
        if (req.is_multipart_form_data()) {
            // In a form, text fields arrive as parts just as files do, so they are read with the
            // file calls and stored as strings. A part that was not sent leaves the stored value
            // alone.
            for (const QString &key : keys) {
                if (req.has_file(key.toStdString()))
                    row->insert(
                        key, QString::fromStdString(req.get_file_value(key.toStdString()).content));
            }
            if (req.has_file("logo")) {
                const auto file = req.get_file_value("logo");
                // The limit is 5242880 bytes, and a file of exactly that size passes. Returning
                // here also drops the text fields merged above, since the row is saved only at the
                // end of the handler.
                if (file.content.empty() || file.content.size() > 5 * 1024 * 1024)
                    return DemoServer::reply(
                        res, 400, QJsonObject{{"logo", QJsonArray{"Upload a valid image."}}});
                const QString name = QString::fromStdString(file.filename).toLower();
                // The file name alone picks the extension and the content type. It is lowered
                // first, so "Logo.PNG" counts as PNG; other names are kept as JPEG.
                const bool png = name.endsWith(QStringLiteral(".png"));
                // The path holds the business id and the first eight hex digits of the content's
                // SHA-1, as in "7-" plus the digits plus ".png". A different picture gets a new
                // path, so a client that caches by address does not go on showing the old one. The
                // name has no slash, which the media route's pattern needs.
                const QString path =
                    QStringLiteral("/media/business/%1-%2.%3")
                        .arg(captured(req))
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(QByteArray::fromStdString(file.content),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .left(8)))
                        .arg(png ? QStringLiteral("png") : QStringLiteral("jpg"));
                // The file is put in place before the row that names it is saved, so a saved logo
                // path has its file behind it.
                server.putFile(path, QByteArray::fromStdString(file.content),
                               png ? "image/png" : "image/jpeg");
                row->insert(QStringLiteral("logo"), path);
            }
        } else {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject fields = body->toObject();
            // The test runs only when the name was sent, so a patch of other fields alone goes
            // through.
            if (fields.contains(QStringLiteral("name")) &&
                textOf(fields, "name").trimmed().isEmpty())
                return DemoServer::reply(
                    res, 400, QJsonObject{{"name", QJsonArray{"This field may not be blank."}}});
            for (const QString &key : keys)
                if (fields.contains(key)) row->insert(key, fields.value(key));
        }
        DemoServer::reply(res, 200, server.putRow(QStringLiteral("business"), *row));
    });

    server.get("/media/business/([^/]+)",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   server.replyFile(req, res);
               });

    server.get("/api/accounts/backup/export/", [&server](const httplib::Request &req,
                                                         httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = businessOf(*user);
        const QHash<QString, QList<QJsonObject>> rows = businessRows(server, business);
        QJsonObject tables;
        QJsonObject counts;
        // The hash has no fixed order, but QJsonObject keeps its keys sorted, so the order of
        // tables in the file does not depend on it.
        for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
            QJsonArray list;
            for (const QJsonObject &row : it.value())
                list.append(row);
            tables.insert(it.key(), list);
            counts.insert(it.key(), list.size());
        }
        // Restore reads only "business" and "tables" from this object; the other fields describe
        // the file to a reader. "business" must be written, since restore compares it with the
        // user's business.
        const QByteArray payload =
            QJsonDocument(
                QJsonObject{{"format", "Mirvanto demo backup"},
                            {"version", 2},
                            {"encrypted", false},
                            {"business", business},
                            {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                            {"table_counts", counts},
                            {"tables", tables}})
                .toJson(QJsonDocument::Compact);
        res.status = 200;
        res.set_content((kBackupMark + payload).toStdString(), "application/vnd.mirvanto.backup");
    });

    server.post("/api/accounts/backup/restore/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        // The checks from here to the business test all come before the first row is removed, so a
        // refused restore leaves the data untouched. Keep any new check above the removal.
        if (!req.is_multipart_form_data() || !req.has_file("file"))
            return DemoServer::reply(res, 400,
                                     QJsonObject{{"file", QJsonArray{"No file was submitted."}}});
        if (user->value(QStringLiteral("role")).toString() != QLatin1String("business_owner"))
            return DemoServer::replyDetail(res, 403,
                                           "Only the business owner can restore a backup.");
        const QString password =
            QString::fromStdString(req.get_file_value("owner_password").content);
        if (password != user->value(QStringLiteral("password")).toString())
            return DemoServer::replyDetail(res, 400, "The owner password is not correct.");
        const QByteArray bytes = QByteArray::fromStdString(req.get_file_value("file").content);
        const bool first = bytes.startsWith(kBackupMarkV1);
        if (!first && !bytes.startsWith(kBackupMark))
            return DemoServer::replyDetail(res, 400, "This is not a Mirvanto backup file.");
        // For either form this drops the mark line and leaves the body, which in the first form
        // must be decoded from base64 before it is parsed.
        const QByteArray body = bytes.mid(kBackupMark.size());
        // A body that does not parse raises no error here: it gives an empty object, with neither
        // a "business" value nor tables.
        const QJsonObject backup =
            QJsonDocument::fromJson(first ? QByteArray::fromBase64(body) : body).object();
        const qint64 business = businessOf(*user);
        if (mirvanto::demo::idOf(backup.value(QStringLiteral("business"))) != business)
            return DemoServer::replyDetail(res, 400, "This backup belongs to another business.");
        // Each table of the file takes the place of the business's rows in it: rows made after
        // the backup go, the backup's rows come back.
        const QJsonObject tables = backup.value(QStringLiteral("tables")).toObject();
        // Gathered in full before anything is removed. Child rows are found through their parents,
        // so once the sales were gone their items could no longer be found.
        const QHash<QString, QList<QJsonObject>> current = businessRows(server, business);
        QJsonObject restored;
        QJsonObject skipped;
        // Only the tables named in the file are cleared; a table the file does not mention keeps
        // its present rows.
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            const QString table = it.key();
            if (keptOut(table)) continue;
            for (const QJsonObject &row : current.value(table))
                server.removeRow(table, mirvanto::demo::idOf(row.value(QStringLiteral("id"))));
        }
        // The business's own tables first, then the child rows whose parent is now its own.
        for (const bool children : {false, true}) {
            // Both passes walk the same tables, and each table is written in just one of them:
            // "sales" in the first, "sale_items" in the second.
            for (auto it = tables.begin(); it != tables.end(); ++it) {
                const QString table = it.key();
                if (keptOut(table)) continue;
                // Stays null for a table that is not listed as a child, which means its rows carry
                // the business themselves.
                const Child *child = nullptr;
                for (const Child &c : kChildren)
                    if (table == QLatin1String(c.table)) child = &c;
                if ((child != nullptr) != children) continue;
                int count = 0;
                int skip = 0;
                for (const QJsonValue &v : it.value().toArray()) {
                    const QJsonObject row = v.toObject();
                    // The parent is looked up in the live store, not in the file. That is why the
                    // parent tables must be written first: in a single pass in key order,
                    // "sale_items" would come before "sales" and its rows would be skipped.
                    const auto parent =
                        child
                            ? server.row(QString::fromLatin1(child->parent),
                                         mirvanto::demo::idOf(row.value(QLatin1String(child->key))))
                            : std::nullopt;
                    // A child row counts as own only if its parent exists and belongs to the
                    // business. Other rows are tested on their own field, so a row in the file
                    // that names another business is not written.
                    const bool own = child ? parent && ownRow(QString::fromLatin1(child->parent),
                                                              *parent, business)
                                           : ownRow(table, row, business);
                    if (!own) {
                        ++skip;
                        continue;
                    }
                    // The row is handed over with the id it has in the file, because the child
                    // rows refer to their parents by those ids.
                    server.putRow(table, row);
                    ++count;
                }
                // Of 12 rows in the file with 2 not owned, 10 are reported as restored and 2 as
                // skipped. Tables that are kept out appear in neither count.
                restored.insert(table, count);
                skipped.insert(table, skip);
            }
        }
        DemoServer::reply(res, 200,
                          QJsonObject{{"detail", "Backup restored."},
                                      {"restored_counts", restored},
                                      {"skipped_counts", skipped}});
    });

    // Merges a body into a copy of the row for both create and patch. On a blank name it sends the
    // 400 itself and returns nothing, so the caller must stop there.
    const auto shiftBody = [](const QJsonObject &in, QJsonObject row,
                              httplib::Response &res) -> std::optional<QJsonObject> {
        if (in.contains(QStringLiteral("name"))) {
            const QString name = textOf(in, "name").trimmed();
            if (name.isEmpty()) {
                DemoServer::reply(
                    res, 400, QJsonObject{{"name", QJsonArray{"This field may not be blank."}}});
                return std::nullopt;
            }
            row.insert(QStringLiteral("name"), name);
        }
        for (const char *key : {"order", "is_active", "start_time", "end_time"}) {
            const QString k = QString::fromLatin1(key);
            if (!in.contains(k)) continue;
            QJsonValue v = in.value(k);
            // A string of five characters is taken as hours and minutes and given seconds: "09:30"
            // becomes "09:30:00". A time that already has seconds is eight characters long and
            // stays as sent, as do numbers, booleans and null.
            if (v.isString() && v.toString().size() == 5) v = v.toString() + QStringLiteral(":00");
            row.insert(k, v);
        }
        return row;
    };

    server.post("/api/shifts/", [&server, shiftBody](const httplib::Request &req,
                                                     httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        // Starting values for a new shift; "is_active" and "order" give way to the body's, while
        // "business" is not a key the merge copies.
        QJsonObject row{{"business", businessOf(*user)}, {"is_active", true}, {"order", 0}};
        if (!body->toObject().contains(QStringLiteral("name")))
            return DemoServer::reply(res, 400,
                                     QJsonObject{{"name", QJsonArray{"This field is required."}}});
        const auto made = shiftBody(body->toObject(), row, res);
        if (!made) return;
        DemoServer::reply(res, 201, server.putRow(QStringLiteral("shifts"), *made));
    });

    server.patch("/api/shifts/(\\d+)/",
                 [&server, shiftBody](const httplib::Request &req, httplib::Response &res) {
                     const auto user = server.requireAuth(req, res);
                     if (!user) return;
                     auto row = server.row(QStringLiteral("shifts"), captured(req));
                     // The owner is checked on the stored row, before the body is read, so a shift
                     // of another business looks just like a missing one.
                     if (!row || mirvanto::demo::idOf(row->value(QStringLiteral("business"))) !=
                                     businessOf(*user))
                         return DemoServer::replyDetail(res, 404, "Not found.");
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     // The merge starts from the stored row, so fields the body leaves out keep
                     // their values.
                     const auto changed = shiftBody(body->toObject(), *row, res);
                     if (!changed) return;
                     DemoServer::reply(res, 200, server.putRow(QStringLiteral("shifts"), *changed));
                 });
}

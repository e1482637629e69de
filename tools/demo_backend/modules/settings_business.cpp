#include "../demo_server.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>

// The company row's edits (JSON, or multipart with a "logo" served back under "/media/business/"),
// the business backup (a demo file: a marked, encoded copy of the business's own tables) and
// its restore with the owner's password, and the session shifts' writes.
//
// Tables: business, business_settings, shifts, users (the owner's password).

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;

namespace {

// Logos uploaded while the server runs, by path.
QHash<QString, QPair<QByteArray, std::string>> &logos()
{
    static QHash<QString, QPair<QByteArray, std::string>> store;
    return store;
}

const QByteArray kBackupMark = QByteArrayLiteral("MIRVANTO-DEMO-BACKUP 1\n");

// The tables a backup holds, and the rows of the business in them.
const QStringList &backupTables()
{
    static const QStringList tables{QStringLiteral("business"), QStringLiteral("business_settings"),
                                    QStringLiteral("shifts")};
    return tables;
}

bool ofBusiness(const QString &table, const QJsonObject &row, qint64 business)
{
    if (table == QLatin1String("business"))
        return mirvanto::demo::idOf(row.value(QStringLiteral("id"))) == business;
    return mirvanto::demo::idOf(row.value(QStringLiteral("business"))) == business;
}

QString textOf(const QJsonObject &body, const char *key)
{
    const QJsonValue v = body.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

DEMO_MODULE(settings_business)
{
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
        static const QStringList keys{"name",    "country", "area",   "language",
                                      "phone1",  "phone2",  "phone3", "phone4",
                                      "address", "email",   "website"};
        if (req.is_multipart_form_data()) {
            for (const QString &key : keys) {
                if (req.has_file(key.toStdString()))
                    row->insert(
                        key, QString::fromStdString(req.get_file_value(key.toStdString()).content));
            }
            if (req.has_file("logo")) {
                const auto file = req.get_file_value("logo");
                if (file.content.empty() || file.content.size() > 5 * 1024 * 1024)
                    return DemoServer::reply(
                        res, 400, QJsonObject{{"logo", QJsonArray{"Upload a valid image."}}});
                const QString name = QString::fromStdString(file.filename).toLower();
                const bool png = name.endsWith(QStringLiteral(".png"));
                const QString path =
                    QStringLiteral("/media/business/%1-%2.%3")
                        .arg(captured(req))
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(QByteArray::fromStdString(file.content),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .left(8)))
                        .arg(png ? QStringLiteral("png") : QStringLiteral("jpg"));
                logos().insert(path, {QByteArray::fromStdString(file.content),
                                      png ? "image/png" : "image/jpeg"});
                row->insert(QStringLiteral("logo"), path);
            }
        } else {
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject fields = body->toObject();
            if (fields.contains(QStringLiteral("name")) &&
                textOf(fields, "name").trimmed().isEmpty())
                return DemoServer::reply(
                    res, 400, QJsonObject{{"name", QJsonArray{"This field may not be blank."}}});
            for (const QString &key : keys)
                if (fields.contains(key)) row->insert(key, fields.value(key));
        }
        DemoServer::reply(res, 200, server.putRow(QStringLiteral("business"), *row));
    });

    server.get("/media/business/([^/]+)", [](const httplib::Request &req, httplib::Response &res) {
        const auto it = logos().constFind(QString::fromStdString(req.path));
        if (it == logos().constEnd()) return DemoServer::replyDetail(res, 404, "Not found.");
        res.status = 200;
        res.set_content(it->first.toStdString(), it->second);
    });

    server.get("/api/accounts/backup/export/", [&server](const httplib::Request &req,
                                                         httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = businessOf(*user);
        QJsonObject tables;
        for (const QString &table : backupTables()) {
            QJsonArray rows;
            for (const QJsonValue &v : server.table(table))
                if (ofBusiness(table, v.toObject(), business)) rows.append(v);
            tables.insert(table, rows);
        }
        const QByteArray payload =
            QJsonDocument(QJsonObject{{"business", business}, {"tables", tables}})
                .toJson(QJsonDocument::Compact)
                .toBase64();
        res.status = 200;
        res.set_content((kBackupMark + payload).toStdString(), "application/vnd.mirvanto.backup");
    });

    server.post("/api/accounts/backup/restore/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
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
        if (!bytes.startsWith(kBackupMark))
            return DemoServer::replyDetail(res, 400, "This is not a Mirvanto backup file.");
        const QJsonObject backup =
            QJsonDocument::fromJson(QByteArray::fromBase64(bytes.mid(kBackupMark.size()))).object();
        const qint64 business = businessOf(*user);
        if (mirvanto::demo::idOf(backup.value(QStringLiteral("business"))) != business)
            return DemoServer::replyDetail(res, 400, "This backup belongs to another business.");
        QJsonObject restored;
        QJsonObject skipped;
        const QJsonObject tables = backup.value(QStringLiteral("tables")).toObject();
        for (const QString &table : backupTables()) {
            int count = 0;
            int skip = 0;
            for (const QJsonValue &v : tables.value(table).toArray()) {
                const QJsonObject row = v.toObject();
                if (!ofBusiness(table, row, business)) {
                    ++skip;
                    continue;
                }
                server.putRow(table, row);
                ++count;
            }
            restored.insert(table, count);
            skipped.insert(table, skip);
        }
        DemoServer::reply(res, 200,
                          QJsonObject{{"detail", "Backup restored."},
                                      {"restored_counts", restored},
                                      {"skipped_counts", skipped}});
    });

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
                     if (!row || mirvanto::demo::idOf(row->value(QStringLiteral("business"))) !=
                                     businessOf(*user))
                         return DemoServer::replyDetail(res, 404, "Not found.");
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     const auto changed = shiftBody(body->toObject(), *row, res);
                     if (!changed) return;
                     DemoServer::reply(res, 200, server.putRow(QStringLiteral("shifts"), *changed));
                 });
}

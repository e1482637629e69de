/*
 * Registers the HTTP routes for a business's service items: list, create, change and delete, plus
 * upload, removal and serving of one picture per item. Each item route first settles the user with
 * requireAuth; those that name an id then go through ownItem, which limits them to the user's
 * business. Create and change share applyPayload, which edits a local row that reaches the table
 * only through putRow. The row's image_url links it to its stored picture, so handlers that
 * replace or drop a picture must keep both in step.
 */
#include "../demo_server.h"

#include <QByteArray>

// Services: the catalogue of service items ("service-items/") with its pictures.
//
// Tables: service_items. Rows carry "business"; a signed-in user sees and changes only the rows
// of the user's business. Pictures uploaded while the server runs are kept in memory and served
// under "/media/service_items/"; item 3 comes with one.

using mirvanto::demo::baseCurrencyOf;
using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

const QString kItems = QStringLiteral("service_items");

// A small PNG (a white square on teal) for the seeded picture.
const char kSeedPicture[] =
    "iVBORw0KGgoAAAANSUhEUgAAACgAAAAoCAIAAAADnC86AAAARUlEQVR42u3WsQkAIBADQCtxY+dwFbdxGl3ARhAe5UL"
    "660JSaT2kCQwGg8FX4XkY8NvwqHlbMBj8Dmwy/4RdHzAYDA6FFx7zXYhIeb7HAAAAAElFTkSuQmCC";

// Judges by the file name's ending alone, ignoring case, and never looks at the content:
// "Photo.PNG" gives image/png. Any other ending, or none, falls back to image/jpeg. The upload
// handler also takes the stored file's extension from this result.
std::string imageType(const std::string &fileName)
{
    const QString name = QString::fromStdString(fileName).toLower();
    if (name.endsWith(".png")) return "image/png";
    if (name.endsWith(".webp")) return "image/webp";
    if (name.endsWith(".gif")) return "image/gif";
    return "image/jpeg";
}

// Accepts a JSON boolean or a string, so it serves both request bodies and stored rows. " Yes "
// counts as true after trimming and lowercasing; a missing or null value counts as false.
bool activeFlag(const QJsonValue &v)
{
    if (v.isBool()) return v.toBool();
    const QString t = v.toString().trimmed().toLower();
    return t == "true" || t == "1" || t == "yes";
}

// Lets callers treat a string and a number alike: 12.5 becomes "12.5". Null, missing and other
// kinds become an empty string, which the price check rejects and a search never matches.
QString textOf(const QJsonValue &v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble());
    return {};
}

// An item of the user's business, or a 404 reply and none.
std::optional<QJsonObject> ownItem(DemoServer &server, const QJsonObject &user, qint64 id,
                                   httplib::Response &res)
{
    const auto row = server.row(kItems, id);
    // A row of another business gets the same 404 as a missing one, so the reply does not reveal
    // that the id exists.
    if (!row || idOf(row->value("business")) != businessOf(user)) {
        DemoServer::replyDetail(res, 404, "Not found.");
        return std::nullopt;
    }
    return row;
}

// The write payload checked and applied onto `row`; an error reply and false when it is bad.
bool applyPayload(QJsonObject &row, const QJsonObject &body, httplib::Response &res)
{
    if (body.contains("name")) {
        // A name that is null or not a string also becomes empty here and is refused as blank.
        const QString name = body.value("name").toString().trimmed();
        if (name.isEmpty()) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"name", QJsonArray{"This field may not be blank."}}});
            return false;
        }
        row.insert("name", name);
    }
    if (body.contains("code")) row.insert("code", body.value("code"));
    if (body.contains("category")) row.insert("category", body.value("category").toString());
    if (body.contains("base_price")) {
        // The price may come as a string or a number and is kept as text with two decimals: both
        // "12.5" and 12.5 are stored as "12.50". Null or empty text fails the conversion and gets
        // the 400 reply.
        const QString text = textOf(body.value("base_price")).trimmed();
        bool ok = false;
        const double price = text.toDouble(&ok);
        if (!ok || price < 0) {
            DemoServer::reply(
                res, 400, QJsonObject{{"base_price", QJsonArray{"A valid number is required."}}});
            return false;
        }
        row.insert("base_price", QString::number(price, 'f', 2));
    }
    if (body.contains("is_active")) row.insert("is_active", activeFlag(body.value("is_active")));
    return true;
}

} // namespace

// The handlers hold `server` by reference, so it must outlive every route registered here.
DEMO_MODULE(services)
{
    server.putFile(QStringLiteral("/media/service_items/3.png"),
                   QByteArray::fromBase64(kSeedPicture), "image/png");
    server.get(
        "/api/service-items/", [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            const QUrlQuery q = DemoServer::query(req);
            const QString search = q.queryItemValue("search", QUrl::FullyDecoded).trimmed();
            // Only the exact value "1" turns this filter on; otherwise inactive items are listed
            // too.
            const bool activeOnly = q.queryItemValue("active") == "1";
            QJsonArray rows;
            for (const QJsonValue &v : server.table(kItems)) {
                const QJsonObject row = v.toObject();
                if (idOf(row.value("business")) != businessOf(*user)) continue;
                if (activeOnly && !activeFlag(row.value("is_active"))) continue;
                if (!search.isEmpty()) {
                    // One field containing the search text, in any case, is enough. Going through
                    // textOf lets a code stored as the number 12 match the search "12".
                    bool hit = false;
                    for (const char *field : {"name", "code", "category"})
                        hit = hit || textOf(row.value(field)).contains(search, Qt::CaseInsensitive);
                    if (!hit) continue;
                }
                rows.push_back(row);
            }
            // toInt() gives 0 for a missing or unreadable value, so "page_size=abc&limit=5" yields
            // 5. Without a positive number in either, the size is 20.
            int size = q.queryItemValue("page_size").toInt();
            if (size <= 0) size = q.queryItemValue("limit").toInt();
            DemoServer::replyPage(req, res, rows, size > 0 ? size : 20);
        });

    server.post("/api/service-items/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto user = server.requireAuth(req, res);
                    if (!user) return;
                    const auto body = DemoServer::jsonBody(req, res);
                    if (!body) return;
                    // The new row starts with every field filled in, so a payload may leave out
                    // all but the name. The business comes from the signed-in user, not from the
                    // body.
                    QJsonObject row{{"business", businessOf(*user)},
                                    {"name", ""},
                                    {"code", QJsonValue()},
                                    {"category", ""},
                                    {"description", ""},
                                    {"base_price", "0.00"},
                                    {"price_currency", baseCurrencyOf(server, businessOf(*user))},
                                    {"base_currency", baseCurrencyOf(server, businessOf(*user))},
                                    {"is_active", true},
                                    {"image_url", QJsonValue()}};
                    QJsonObject payload = body->toObject();
                    // applyPayload checks the name only when the key is present, so a missing one
                    // is added as blank to make creation fail with the 400 reply.
                    if (!payload.contains("name")) payload.insert("name", "");
                    if (!applyPayload(row, payload, res)) return;
                    DemoServer::reply(res, 201, server.putRow(kItems, row));
                });

    server.patch("/api/service-items/(\\d+)/",
                 [&server](const httplib::Request &req, httplib::Response &res) {
                     const auto user = server.requireAuth(req, res);
                     if (!user) return;
                     auto row = ownItem(server, *user, captured(req), res);
                     if (!row) return;
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     // The row is a copy, so a refused payload leaves the stored item as it was.
                     if (!applyPayload(*row, body->toObject(), res)) return;
                     DemoServer::reply(res, 200, server.putRow(kItems, *row));
                 });

    server.del("/api/service-items/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const auto row = ownItem(server, *user, captured(req), res);
                   if (!row) return;
                   // The picture is stored apart from the row, so deleting the row alone would
                   // leave it behind.
                   server.removeFile(row->value("image_url").toString());
                   server.removeRow(kItems, captured(req));
                   res.status = 204;
               });

    server.post("/api/service-items/(\\d+)/image/", [&server](const httplib::Request &req,
                                                              httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto row = ownItem(server, *user, captured(req), res);
        if (!row) return;
        if (!req.has_file("image"))
            return DemoServer::reply(res, 400,
                                     QJsonObject{{"image", QJsonArray{"No file was submitted."}}});
        const auto file = req.get_file_value("image");
        // Exactly 5,242,880 bytes still passes. The checks come before removeFile, so a refused
        // upload leaves the old picture in place.
        if (file.content.size() > 5 * 1024 * 1024)
            return DemoServer::replyDetail(res, 413, "The picture is larger than 5 MB.");
        const std::string type = imageType(file.filename);
        // The extension is the part of the type after the slash: for item 7, "a.webp" gives
        // "/media/service_items/7.webp" and "a.jpg" gives "7.jpeg".
        const QString path = QStringLiteral("/media/service_items/%1.%2")
                                 .arg(captured(req))
                                 .arg(QString::fromStdString(type).section('/', 1));
        // The old picture must go first. With a new type its path differs (7.png, then 7.webp) and
        // it would linger; with the same type the path is equal, and removing it after putFile
        // would drop the new picture.
        server.removeFile(row->value("image_url").toString());
        server.putFile(path, QByteArray::fromStdString(file.content), type);
        row->insert("image_url", path);
        DemoServer::reply(res, 200, server.putRow(kItems, *row));
    });

    server.del("/api/service-items/(\\d+)/image/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   auto row = ownItem(server, *user, captured(req), res);
                   if (!row) return;
                   server.removeFile(row->value("image_url").toString());
                   // Null is also what a newly created item carries, so the row returns to the
                   // state of having no picture.
                   row->insert("image_url", QJsonValue());
                   DemoServer::reply(res, 200, server.putRow(kItems, *row));
               });

    // The pattern takes a single path segment, such as "7.png", matching the paths built on
    // upload.
    server.get("/media/service_items/([^/]+)",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   server.replyFile(req, res);
               });
}

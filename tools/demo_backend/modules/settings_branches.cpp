/*
 * Lets a signed-in user list, add and edit the branches of one business. The business comes from
 * the user's row, not from the request body, so a body cannot place a branch elsewhere. Create and
 * patch share one helper that merges the body into a row. When it refuses a body it has already
 * written the 400 reply, so the handler just returns.
 */
#include "../demo_server.h"

// The branches of the signed-in user's business as the settings page edits them: a paged list
// ("business" filter, "page_size", "next"), create and patch.
//
// Table: branches.

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

DEMO_MODULE(settings_branches)
{
    server.get("/api/branches/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = businessOf(*user);
        QJsonArray rows;
        for (const QJsonValue &v : server.table(QStringLiteral("branches")))
            if (idOf(v.toObject().value(QStringLiteral("business"))) == business) rows.append(v);
        DemoServer::replyPage(req, res, rows, 20);
    });

    // The row is taken by value, so a refused body leaves the caller's copy as it was. A name that
    // is null or a number reads as an empty string and is refused like a blank one; "  Main  " is
    // kept as "Main".
    const auto fields = [](const QJsonObject &in, QJsonObject row,
                           httplib::Response &res) -> std::optional<QJsonObject> {
        if (in.contains(QStringLiteral("name"))) {
            const QString name = in.value(QStringLiteral("name")).toString().trimmed();
            if (name.isEmpty()) {
                DemoServer::reply(
                    res, 400, QJsonObject{{"name", QJsonArray{"This field may not be blank."}}});
                return std::nullopt;
            }
            row.insert(QStringLiteral("name"), name);
        }
        // Keys outside this list, such as "business" or "is_head_office", are ignored, so neither
        // create nor patch can change them through the body.
        for (const char *key : {"code", "phone", "email", "address", "is_active"}) {
            const QString k = QString::fromLatin1(key);
            if (in.contains(k)) row.insert(k, in.value(k));
        }
        return row;
    };

    server.post("/api/branches/",
                [&server, fields](const httplib::Request &req, httplib::Response &res) {
                    const auto user = server.requireAuth(req, res);
                    if (!user) return;
                    const auto body = DemoServer::jsonBody(req, res);
                    if (!body) return;
                    const QJsonObject in = body->toObject();
                    // Checked here and not in the shared helper, because a patch may leave the
                    // name out.
                    if (!in.contains(QStringLiteral("name")))
                        return DemoServer::reply(
                            res, 400, QJsonObject{{"name", QJsonArray{"This field is required."}}});
                    // These defaults go in before the body is merged, so a sent "is_active" of
                    // false wins over the true here.
                    QJsonObject row{{"business", businessOf(*user)},
                                    {"is_head_office", false},
                                    {"is_active", true},
                                    {"manager", QJsonValue()},
                                    {"manager_name", QJsonValue()}};
                    const auto made = fields(in, row, res);
                    if (!made) return;
                    DemoServer::reply(res, 201, server.putRow(QStringLiteral("branches"), *made));
                });

    server.patch("/api/branches/(\\d+)/", [&server, fields](const httplib::Request &req,
                                                            httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto row = server.row(QStringLiteral("branches"), captured(req));
        // A branch of another business gets the same answer as one that does not exist.
        if (!row || idOf(row->value(QStringLiteral("business"))) != businessOf(*user))
            return DemoServer::replyDetail(res, 404, "Not found.");
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const auto changed = fields(body->toObject(), *row, res);
        if (!changed) return;
        DemoServer::reply(res, 200, server.putRow(QStringLiteral("branches"), *changed));
    });
}

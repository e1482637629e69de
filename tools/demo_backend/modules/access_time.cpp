#include "../demo_server.h"

// Whether the signed-in user may use the workspace now ("accounts/access-status/").
//
// Table: access_status (one row per user: "user" the user id, "mode", and for "shift"
// "opens_in_minutes"). Modes:
//   allowed  - access allowed;
//   shift    - outside the working time: gate required, the window opens in
//              "opens_in_minutes" minutes (default 90) from the request;
//   blocked  - access refused with no opening time (a blocked employee);
//   failing  - the check itself fails with 503.
// A user without a row is allowed. POST "accounts/access-status/demo/" {"mode": ...,
// "opens_in_minutes": n} sets the signed-in user's own row, to try the gate by hand.

#include <QDateTime>

using mirvanto::demo::DemoServer;

namespace {

int rowIndex(const QJsonArray &table, qint64 userId)
{
    for (int i = 0; i < table.size(); ++i) {
        if (qint64(table.at(i).toObject().value(QStringLiteral("user")).toDouble()) == userId)
            return i;
    }
    return -1;
}

} // namespace

DEMO_MODULE(access_time)
{
    server.get("/api/accounts/access-status/", [&server](const httplib::Request &req,
                                                         httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 userId = qint64(user->value(QStringLiteral("id")).toDouble());
        QJsonArray &table = server.table(QStringLiteral("access_status"));
        const int index = rowIndex(table, userId);
        const QJsonObject row = index >= 0 ? table.at(index).toObject() : QJsonObject();
        const QString mode = row.value(QStringLiteral("mode")).toString(QStringLiteral("allowed"));
        if (mode == QStringLiteral("failing")) {
            DemoServer::replyDetail(res, 503, QStringLiteral("Access check unavailable."));
            return;
        }
        if (mode == QStringLiteral("shift")) {
            const int minutes = row.value(QStringLiteral("opens_in_minutes")).toInt(90);
            const QDateTime opens = QDateTime::currentDateTimeUtc().addSecs(qint64(minutes) * 60);
            DemoServer::reply(res, 200,
                              QJsonObject{{"access_allowed", false},
                                          {"gate_required", true},
                                          {"next_allowed_at", opens.toString(Qt::ISODate)},
                                          {"message", "Your shift has not started yet."}});
            return;
        }
        if (mode == QStringLiteral("blocked")) {
            DemoServer::reply(res, 200,
                              QJsonObject{{"access_allowed", false},
                                          {"gate_required", false},
                                          {"message", "Your access is blocked. Contact your "
                                                      "manager."}});
            return;
        }
        DemoServer::reply(res, 200,
                          QJsonObject{{"access_allowed", true}, {"gate_required", false}});
    });

    server.post("/api/accounts/access-status/demo/", [&server](const httplib::Request &req,
                                                               httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QString mode = body->toObject().value(QStringLiteral("mode")).toString();
        static const QStringList modes = {QStringLiteral("allowed"), QStringLiteral("shift"),
                                          QStringLiteral("blocked"), QStringLiteral("failing")};
        if (!modes.contains(mode)) {
            DemoServer::replyDetail(res, 400, QStringLiteral("Unknown mode."));
            return;
        }
        const qint64 userId = qint64(user->value(QStringLiteral("id")).toDouble());
        QJsonObject row{{"user", userId}, {"mode", mode}};
        const QJsonValue minutes = body->toObject().value(QStringLiteral("opens_in_minutes"));
        if (minutes.isDouble()) row.insert(QStringLiteral("opens_in_minutes"), minutes.toInt());
        QJsonArray &table = server.table(QStringLiteral("access_status"));
        const int index = rowIndex(table, userId);
        if (index >= 0)
            table.replace(index, row);
        else
            table.append(row);
        DemoServer::reply(res, 200, row);
    });
}

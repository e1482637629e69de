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
// A user without a row, or with "allowed", follows the access rule of the employee whose login
// they are (table employees, "access_rule": a suspended employee or "BLOCKED" is refused, a
// temporary block until "blocked_until" gates, "SCHEDULED" opens inside the weekly windows of
// the machine's local time); anyone else is allowed. POST "accounts/access-status/demo/" {"mode":
// ..., "opens_in_minutes": n} sets the signed-in user's own row, to try the gate by hand.

#include <QDateTime>
#include <QJsonArray>
#include <QTime>

#include <optional>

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

QTime timeOf(const QJsonValue &v)
{
    const QString text = v.toString();
    QTime t = QTime::fromString(text.left(5), QStringLiteral("HH:mm"));
    return t;
}

// The employee rule's answer for a user, or none when it allows access at any time. A
// "SCHEDULED" rule's answer names its weekly windows ("shift_windows") and, inside one, its end
// ("allowed_until").
std::optional<QJsonObject> ruleAnswer(DemoServer &server, qint64 userId)
{
    for (const QJsonValue &value : server.table(QStringLiteral("employees"))) {
        const QJsonObject employee = value.toObject();
        if (mirvanto::demo::idOf(employee.value(QStringLiteral("user"))) != userId) continue;
        if (!employee.value(QStringLiteral("is_active")).toBool(true))
            return QJsonObject{{"access_allowed", false},
                               {"gate_required", false},
                               {"message", "Your employee account is suspended."}};
        const QJsonObject rule = employee.value(QStringLiteral("access_rule")).toObject();
        const QString reason = rule.value(QStringLiteral("block_reason")).toString();
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime until = QDateTime::fromString(
            rule.value(QStringLiteral("blocked_until")).toString(), Qt::ISODateWithMs);
        if (until.isValid() && until > now)
            return QJsonObject{{"access_allowed", false},
                               {"gate_required", true},
                               {"next_allowed_at", until.toUTC().toString(Qt::ISODate)},
                               {"message", reason.isEmpty()
                                               ? QStringLiteral("You are blocked for now.")
                                               : reason}};
        const QString mode = rule.value(QStringLiteral("mode")).toString();
        if (mode == QStringLiteral("BLOCKED"))
            return QJsonObject{
                {"access_allowed", false},
                {"gate_required", false},
                {"message", reason.isEmpty()
                                ? QStringLiteral("Your access is blocked. Contact your manager.")
                                : reason}};
        if (mode != QStringLiteral("SCHEDULED")) return std::nullopt;
        const QJsonArray windows = rule.value(QStringLiteral("shift_windows")).toArray();
        if (windows.isEmpty()) return std::nullopt;
        std::optional<QDateTime> next;
        for (int offset = -1; offset <= 7; ++offset) {
            const QDate day = now.date().addDays(offset);
            for (const QJsonValue &w : windows) {
                const QJsonObject o = w.toObject();
                if (o.value(QStringLiteral("day_of_week")).toInt(-1) != day.dayOfWeek() - 1)
                    continue;
                const QTime from = timeOf(o.value(QStringLiteral("start_time")));
                const QTime to = timeOf(o.value(QStringLiteral("end_time")));
                if (!from.isValid() || !to.isValid()) continue;
                const QDateTime start(day, from);
                const QDateTime end =
                    to > from ? QDateTime(day, to) : QDateTime(day.addDays(1), to);
                // The answer names the windows, so a client can keep to them offline.
                if (start <= now && now < end)
                    return QJsonObject{{"access_allowed", true},
                                       {"gate_required", false},
                                       {"allowed_until", end.toUTC().toString(Qt::ISODate)},
                                       {"shift_windows", windows}};
                if (start > now && (!next || start < *next)) next = start;
            }
        }
        QJsonObject answer{{"access_allowed", false},
                           {"gate_required", true},
                           {"message", "Your shift has not started yet."},
                           {"shift_windows", windows}};
        if (next)
            answer.insert(QStringLiteral("next_allowed_at"), next->toUTC().toString(Qt::ISODate));
        return answer;
    }
    return std::nullopt;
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
        if (const auto answer = ruleAnswer(server, userId)) {
            DemoServer::reply(res, 200, *answer);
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

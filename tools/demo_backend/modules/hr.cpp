#include "../demo_server.h"

// The signed-in user's permission snapshot ("hr/permissions/me/").
//
// Table: employee_permissions (one row per employee: "user" the user id, "permissions" the
// codes, "is_full_access"). Owners and administrators without a row get full access; any
// other user without a row gets no codes.

#include <QJsonArray>

using mirvanto::demo::DemoServer;

DEMO_MODULE(hr)
{
    server.get("/api/hr/permissions/me/", [&server](const httplib::Request &req,
                                                    httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 userId = qint64(user->value(QStringLiteral("id")).toDouble());
        for (const QJsonValue &value : server.table(QStringLiteral("employee_permissions"))) {
            const QJsonObject row = value.toObject();
            if (qint64(row.value(QStringLiteral("user")).toDouble()) != userId) continue;
            DemoServer::reply(res, 200,
                              QJsonObject{{"permissions", row.value(QStringLiteral("permissions"))},
                                          {"is_full_access",
                                           row.value(QStringLiteral("is_full_access")).toBool()}});
            return;
        }
        const QString role = user->value(QStringLiteral("role")).toString();
        const bool full =
            role == QStringLiteral("business_owner") || role == QStringLiteral("admin");
        DemoServer::reply(res, 200,
                          QJsonObject{{"permissions", QJsonArray()}, {"is_full_access", full}});
    });
}

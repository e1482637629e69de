#include "../demo_server.h"

// The signed-in user's business ("businesses/": a page of one row, the company the settings
// page edits).
//
// Table: business (the company rows; "id" is the business id of users.business).

using mirvanto::demo::DemoServer;

DEMO_MODULE(businesses)
{
    server.get("/api/businesses/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = mirvanto::demo::businessOf(*user);
        QJsonArray rows;
        if (const auto row = server.row(QStringLiteral("business"), business)) rows.append(*row);
        DemoServer::replyPage(req, res, rows, 20);
    });
}

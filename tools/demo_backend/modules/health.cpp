#include "../demo_server.h"

// A liveness check for scripts and tests.
DEMO_MODULE(health)
{
    server.get("/api/health/", [](const httplib::Request &, httplib::Response &res) {
        mirvanto::demo::DemoServer::reply(res, 200, QJsonObject{{QStringLiteral("status"), "ok"}});
    });
}

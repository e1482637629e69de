#pragma once

// What the inventory page tests share: the fake server behind the shared client, the currency
// carrier a page sits in, the appearance switch and the screenshot names.

#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "features/admin/inventory/inventory_currency_scope.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/widget_helpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace mirvanto::test {

class InventoryPagesHarness
{
public:
    bool start()
    {
        if (!m_server.start()) return false;
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // A shilling business: a cost heading names the base the settings give.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"base_currency", "KES"},
                                                     {"supported_currencies", QJsonArray{"KES"}}}));
        return true;
    }
    void stop()
    {
        m_scope.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    FakeServer &server() { return m_server; }
    InventoryCurrencyScope *scope() const { return m_scope.get(); }

    // Shows `page` inside a currency scope of its own at the given size.
    template <typename Page> Page *show(Page *page, int width, int height = 800)
    {
        m_scope = std::make_unique<InventoryCurrencyScope>(page);
        m_scope->resize(width, height);
        m_scope->show();
        return page;
    }

    // Runs the layouts still pending, so a picture shows every widget at its place.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    // The requests to `path` so far.
    QList<FakeRequest> requestsTo(const QString &path) const
    {
        return m_server.requestsTo("GET", path);
    }

private:
    FakeServer m_server;
    std::unique_ptr<InventoryCurrencyScope> m_scope;
};

inline QJsonObject warehouseRow(int id, const QString &name)
{
    return QJsonObject{{"id", id}, {"name", name}, {"code", QStringLiteral("WH-%1").arg(id)}};
}

inline QJsonObject page(const QJsonArray &rows)
{
    return QJsonObject{{"results", rows}, {"next", QJsonValue()}};
}

} // namespace mirvanto::test

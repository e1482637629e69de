/*
 * Scripts a server with one reply per endpoint, then shows a payments page that loads from it, so
 * that tests begin from the same known data. start() has to come first, because it sets the
 * address and token that the page's calls use; open() then builds the page and waits until it is
 * idle. A test may replace a route between the two. Afterwards posted() and approvedIds() read the
 * server's request log, and stop() drops the window, routes and log, so the fixture can be started
 * again.
 */
#pragma once

// A customer payments page on a scripted server: customer 7 (Amina Hassan, owing 120.00),
// a USD and a SLSH account, an open cash session 5, 8500 SLSH per USD and an empty history.

#include "core/network/api_client.h"
#include "features/admin/sales/customer_payments/costumer_payment_rows.h"
#include "features/admin/sales/customer_payments/costumer_payments_page.h"
#include "features/admin/sales/sales_access.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>

#include <memory>

namespace mirvanto::test {

inline QJsonObject usdAccount()
{
    return {{"id", 1}, {"name", "Cash drawer"}, {"currency", "USD"}, {"is_active", true}};
}

// Leaves is_active out, unlike usdAccount(), so the page also meets an account row without that
// key.
inline QJsonObject slshAccount()
{
    return {{"id", 2}, {"name", "Shilling drawer"}, {"currency", "SLSH"}};
}

inline QJsonObject amina()
{
    return {{"id", 7},
            {"full_name", "Amina Hassan"},
            {"phone", "+000 1001"},
            {"email", "amina@example.com"},
            {"balance_usd", "120.00"}};
}

// The amount must be valid decimal text, because the parse result is dereferenced without a check.
// The currency is taken from the account, so the two cannot disagree.
inline PaymentNoteDraftEntry entry(const QJsonObject &account, const QString &amount)
{
    PaymentNoteDraftEntry e;
    e.account = QVariant(account);
    e.currency = account.value("currency").toString();
    e.amount = *Decimal::parse(amount);
    return e;
}

struct CustomerPaymentsFixture
{
    FakeServer server;
    std::unique_ptr<TilloraCurrencyDisplayScope> window;
    // Not owned here: the layout in open() gives it a parent in the widget tree. stop() nulls it
    // once that tree is gone.
    CostumerPaymentsPage *page = nullptr;

    bool start()
    {
        if (!server.start()) return false;
        // Comes before the address and token are set, so that the reset cannot undo them.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        server.on("GET", "customers/mini/",
                  FakeReply::json(200, QJsonObject{{"results", QJsonArray{amina()}}}));
        server.on("GET", "payments/accounts/",
                  FakeReply::json(200, QJsonArray{usdAccount(), slshAccount()}));
        server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{QJsonObject{{"id", 5}}}));
        server.on("GET", "business-settings/me/",
                  FakeReply::json(
                      200, QJsonObject{{"base_currency", "USD"}, {"secondary_currency", "SLSH"}}));
        server.on("GET", "payments/fxrates/latest/?quote=SLSH",
                  FakeReply::json(200, QJsonObject{{"rate", "8500"}}));
        server.on("GET", "customer-payments/", FakeReply::json(200, QJsonArray{}));
        return true;
    }

    // The page inside a currency scope and the given sales access; waits for its start-up.
    CostumerPaymentsPage *open(CostumerPaymentsPageArgs args = {},
                               SalesAccessPtr access = SalesAccess::admin(),
                               QSize size = {1200, 760})
    {
        auto *scoped = new SalesAccessScope(std::move(access));
        page = new CostumerPaymentsPage(std::move(args));
        // An hour (3600 * 1000 ms) between refreshes keeps the timer from adding requests to the
        // log while a test counts them.
        page->setRefreshIntervalMs(3600 * 1000);
        scoped->layout()->addWidget(page);
        window = std::make_unique<TilloraCurrencyDisplayScope>(scoped);
        window->resize(size);
        window->show();
        // Both the currency scope and the page load on their own, so both must be done. After 10
        // seconds the caller gets nullptr, while window and page stay set until stop().
        if (!waitFor([this] { return window->data().loaded && !page->isLoading(); }, 10000))
            return nullptr;
        return page;
    }

    void stop()
    {
        // The widgets go before the server, so no live page is left calling a stopped one.
        window.reset();
        page = nullptr;
        // The base currency lives outside the fixture and would carry over into the next test.
        costumer_payment_rows::setBaseCurrency(QStringLiteral("USD"));
        server.stop();
        server.clearRoutes();
        server.clearRequests();
    }

    QList<QJsonObject> posted() const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : server.requestsTo("POST", "customer-payments/"))
            out << r.jsonObject();
        return out;
    }

    // The ids approved, in the order the requests came.
    QList<int> approvedIds() const
    {
        QList<int> out;
        // Refused approvals are listed too, since the request is looked at and not its reply.
        for (const FakeRequest &r : server.requests()) {
            if (r.method != "POST" || !r.path.endsWith(QStringLiteral("/approve/"))) continue;
            // The path ends in a slash, so its last section is empty:
            // "customer-payments/12/approve/" ends in "12", "approve" and "", and section -3 gives
            // 12.
            out << r.path.section(QLatin1Char('/'), -3, -3).toInt();
        }
        return out;
    }
};

} // namespace mirvanto::test

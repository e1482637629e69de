#pragma once

// Shared set-up of the sales tests: the client pointed at a fake server, short limits, a
// signed-in business, and builders of pending invoices.

#include "core/network/api_client.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/preferences_store.h"
#include "support/build_speed.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>

namespace mirvanto::test {

// An address on this machine where nothing listens: requests to it are refused at once.
inline QString refusingAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Preferences and secrets of this process alone: the same test built in another folder may run
// at the same time and would otherwise share them. Removed when the process ends.
inline void usePrivateStorage()
{
    static bool done = false;
    if (done) return;
    done = true;
    QCoreApplication::setApplicationName(
        QCoreApplication::applicationName() +
        QStringLiteral("-%1").arg(QCoreApplication::applicationPid()));
    PreferencesStore::resetForTests();
    qAddPostRoutine([] {
        PreferencesStore::resetForTests();
        for (const auto location :
             {QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation,
              QStandardPaths::AppLocalDataLocation})
            QDir(QStandardPaths::writableLocation(location)).removeRecursively();
    });
}

inline void resetSales(const QString &serverUrl, qint64 businessId = 1, int timeoutMs = 2000)
{
    usePrivateStorage();
    SalesOfflineSync::resetForTests();
    PreferencesStore::resetForTests();
    SalesOfflineStore::resetForTests();
    ApiClient::resetForTests();
    ApiClient::setServerAddress(serverUrl);
    ApiClient::setAuthToken(QStringLiteral("token-b%1").arg(businessId));
    PreferencesStore::setInt(QStringLiteral("business_id"), businessId);
    SalesServiceApi::setTimeoutForTests(scaledMs(timeoutMs));
    SalesOfflineSync::Timing timing;
    timing.startDelayMs = 1;
    timing.pauseMs = 1;
    timing.retryIntervalMs = 50;
    timing.minRunSpacingMs = 120000;
    SalesOfflineSync::setTiming(timing);
    SalesOfflineSync::setCatalogueWarmer(
        [](std::optional<qint64>, bool) -> QCoro::Task<> { co_return; });
}

inline QJsonObject productItem(qint64 localId, qint64 product, const QString &qty,
                               double priceUsd = 2.5)
{
    return QJsonObject{{QStringLiteral("id"), localId},
                       {QStringLiteral("line_type"), QStringLiteral("PRODUCT")},
                       {QStringLiteral("product"), product},
                       {QStringLiteral("qty"), qty},
                       {QStringLiteral("unit_currency"), QStringLiteral("USD")},
                       {QStringLiteral("unit_price_usd"), priceUsd},
                       {QStringLiteral("name"), QStringLiteral("Product %1").arg(product)}};
}

inline QJsonObject paymentEntry(qint64 account, const QJsonValue &amount,
                                const QString &currency = QStringLiteral("USD"), double rate = 0)
{
    QJsonObject entry{{QStringLiteral("bucket"), account},
                      {QStringLiteral("currency"), currency},
                      {QStringLiteral("amount_native"), amount}};
    if (rate > 0) entry.insert(QStringLiteral("fx_rate_used"), rate);
    return entry;
}

// A pending invoice as the create dialog and the editor write it.
inline QJsonObject pendingInvoice(const QString &clientId, const QJsonArray &items = {},
                                  const QJsonArray &payments = {}, qint64 business = 1,
                                  qint64 warehouse = 3)
{
    return QJsonObject{
        {QStringLiteral("id"), SalesOfflineStore::newLocalId()},
        {QStringLiteral("offline_client_id"), clientId},
        {QStringLiteral("invoice_no"), QStringLiteral("OFF-") + clientId.right(6)},
        {QStringLiteral("warehouse"), warehouse},
        {QStringLiteral("business"), business},
        {QStringLiteral("customer"), QJsonValue()},
        {QStringLiteral("currency"), QStringLiteral("USD")},
        {QStringLiteral("issue_date"), QStringLiteral("2024-05-01")},
        {QStringLiteral("due_date"), QStringLiteral("2024-05-01")},
        {QStringLiteral("note"), QStringLiteral("note of ") + clientId},
        {QStringLiteral("items"), items},
        {QStringLiteral("draft_payment_note"), QString()},
        {QStringLiteral("offline_payment_entries"), payments},
    };
}

} // namespace mirvanto::test

#include "features/admin/inventory/api/adjustments_api.h"

#include "core/network/api_client.h"
#include "features/admin/inventory/api/inventory_requests.h"

#include <QUrlQuery>

namespace mirvanto {

namespace {

const QString kAdjustments = QStringLiteral("inventory/adjustments/");

} // namespace

QCoro::Task<QList<QJsonObject>>
AdjustmentsApi::listAdjustments(std::optional<QString> search, std::optional<QString> status,
                                std::optional<qint64> warehouseId) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("100"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-created_at"));
    const QString trimmed = search.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) query.addQueryItem(QStringLiteral("search"), trimmed);
    if (status && !status->isEmpty()) query.addQueryItem(QStringLiteral("status"), *status);
    if (warehouseId) query.addQueryItem(QStringLiteral("warehouse"), QString::number(*warehouseId));
    co_return co_await InventoryRequests::firstPage(kAdjustments, query);
}

QCoro::Task<QJsonObject> AdjustmentsApi::getAdjustment(qint64 adjustmentId) const
{
    const QString path = InventoryRequests::itemPath(kAdjustments, adjustmentId);
    InventoryRequests::Action action = [path] { return ApiClient::client().get(path); };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QJsonObject> AdjustmentsApi::createAdjustment(QDate effectiveDate,
                                                          std::optional<QString> note,
                                                          qint64 warehouseId) const
{
    QJsonObject body;
    body.insert(QStringLiteral("warehouse"), warehouseId);
    body.insert(QStringLiteral("effective_date"), InventoryRequests::dateText(effectiveDate));
    body.insert(QStringLiteral("items"), QJsonArray());
    const QString trimmed = note.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) body.insert(QStringLiteral("note"), trimmed);
    InventoryRequests::Action action = [body] {
        return ApiClient::client().post(kAdjustments, body);
    };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QJsonObject> AdjustmentsApi::patchAdjustment(qint64 adjustmentId,
                                                         std::optional<QDate> effectiveDate,
                                                         std::optional<QJsonArray> items) const
{
    QJsonObject body;
    if (effectiveDate)
        body.insert(QStringLiteral("effective_date"), InventoryRequests::dateText(*effectiveDate));
    if (items) body.insert(QStringLiteral("items"), *items);
    const QString path = InventoryRequests::itemPath(kAdjustments, adjustmentId);
    InventoryRequests::Action action = [path, body] {
        return ApiClient::client().patch(path, body);
    };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QJsonObject> AdjustmentsApi::approveAdjustment(qint64 adjustmentId) const
{
    const QString path =
        InventoryRequests::itemPath(kAdjustments, adjustmentId, QStringLiteral("approve"));
    InventoryRequests::Action action = [path] { return ApiClient::client().post(path); };
    co_return co_await InventoryRequests::object(std::move(action));
}

QCoro::Task<QList<QJsonObject>> AdjustmentsApi::listWarehouses() const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("500"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
    co_return co_await InventoryRequests::allPages(QStringLiteral("inventory/warehouses/"), query);
}

} // namespace mirvanto

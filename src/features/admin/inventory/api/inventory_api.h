#pragma once

#include "core/network/http_client.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// The inventory REST client of warehouses, stock balances, historical balances and stock
// counts. Replies come back as plain maps copied from the JSON; failures are the HTTP client's
// (after one session renewal on 401, see InventoryRequests). Make one where it is needed: it
// holds no state of its own.
class InventoryApi
{
public:
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    // GET "inventory/warehouses/" {"page_size", "ordering": "name"}: every page.
    QCoro::Task<QList<QJsonObject>> listWarehousesAll(int pageSize = 100) const;
    QCoro::Task<QList<QJsonObject>> listWarehouses() const;
    // POST "inventory/warehouses/" {"name", "code" (only when not empty), "is_active"}.
    QCoro::Task<QJsonObject> createWarehouse(QString code, bool isActive, QString name) const;
    // PATCH "inventory/warehouses/<id>/" {"is_active"}.
    QCoro::Task<QJsonObject> patchWarehouseActive(qint64 warehouseId, bool isActive) const;
    // GET "inventory/balances/" {"page_size": 200, "ordering": "product__name"}: every page,
    // every warehouse.
    QCoro::Task<QList<QJsonObject>> getWarehouseBalances() const;
    // The same, handing each page's rows to `onPage` as it arrives.
    QCoro::Task<QList<QJsonObject>>
    getWarehouseBalances(std::function<void(const QList<QJsonObject> &rows)> onPage) const;
    // GET "inventory/balances/historical/" {"as_of", "negative_only" (always), "warehouse" when
    // given, "search" trimmed when not empty}.
    QCoro::Task<QJsonObject> getHistoricalBalances(QDate asOf, bool negativeOnly, QString search,
                                                   std::optional<qint64> warehouseId) const;

    // GET "inventory/counts/" {"ordering": "-started_at"}: the first page.
    QCoro::Task<QList<QJsonObject>> listCounts() const;
    // POST "inventory/counts/" {"warehouse", "note" (only when not empty)}.
    QCoro::Task<QJsonObject> createCount(QString note, qint64 warehouseId) const;
    QCoro::Task<QJsonObject> getCount(qint64 countId) const;
    // PATCH "inventory/counts/<id>/" with "status" (when given and not empty), "started_at"
    // (when given; local time with its UTC offset) and "items" (when given).
    QCoro::Task<QJsonObject> patchCount(qint64 countId, std::optional<QString> status = {},
                                        std::optional<QDateTime> startedAt = {},
                                        std::optional<QJsonArray> items = {}) const;
    // POST "inventory/counts/<id>/add_item/" {"product", "qty_counted", "note" (when given and
    // not empty)}. The quantity goes as the caller wrote it (a number or a decimal text).
    QCoro::Task<QJsonObject> addItemToCount(qint64 countId, std::optional<QString> note,
                                            qint64 productId, QJsonValue qtyCounted) const;
    QCoro::Task<QJsonObject> applyCount(qint64 countId) const;
    // The reply is not read.
    QCoro::Task<> refreshCountSnapshots(qint64 countId) const;
    // POST "inventory/counts/<id>/upload-excel/" as multipart with the one file field "file";
    // `progress` hears (0, total) as the body starts and (total, total) once the server answered.
    // Repeated after a session renewal with the same file.
    QCoro::Task<QJsonObject> uploadCountExcel(qint64 countId, HttpMultipart::File file,
                                              Progress progress = {}) const;
    // The file part of an XLSX workbook under `fileName`.
    static HttpMultipart::File multipartFromBytes(QByteArray bytes, QString fileName);
};

} // namespace mirvanto

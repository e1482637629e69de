#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The REST client of the stock ledger ("moves") and its warehouse list. Plain maps back;
// failures are the HTTP client's after one session renewal on 401.
class MovementsApi
{
public:
    struct Filter
    {
        std::optional<QDateTime> dateFrom;
        std::optional<QDateTime> dateTo;
        std::optional<QString> moveType;
        std::optional<qint64> productId;
        std::optional<QString> search;
        std::optional<qint64> warehouseId;
    };

    // GET "inventory/moves/" {"page": 1, "page_size": 100, "ordering": "-effective_at",
    // "warehouse", "product" (when given), "move_type" (when not empty), "date_from" and
    // "date_to" (date-times, when given), "search" (trimmed, when not blank)}: the first page.
    QCoro::Task<QList<QJsonObject>> listMovements(Filter filter = {}) const;
    // GET "inventory/warehouses/" {"page_size": 500, "ordering": "name"}: every page.
    QCoro::Task<QList<QJsonObject>> listWarehouses() const;
};

} // namespace mirvanto

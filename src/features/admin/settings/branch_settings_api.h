#pragma once

#include "core/branch/branch_model.h"

#include <QJsonObject>
#include <QList>
#include <QUrlQuery>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The branches section's REST client for branches and warehouses (employees go through the
// employees module's client).
class BranchSettingsApi
{
public:
    BranchSettingsApi() = delete;

    static constexpr int kPageSize = 500;
    static constexpr int kMaxRequests = 40;

    // Every page of a list: "page_size" 500 on the first request, then each "next" link moved
    // onto the API's origin, stopping at a repeated link and after 40 requests.
    static QCoro::Task<QList<QJsonObject>> collectAll(QString path, QUrlQuery query = {});
    static QCoro::Task<QList<BranchModel>> branches(std::optional<qint64> businessId);
    static QCoro::Task<QList<QJsonObject>> warehouses();
    static QCoro::Task<QJsonObject> createBranch(QJsonObject body);
    static QCoro::Task<QJsonObject> patchBranch(qint64 id, QJsonObject body);
    static QCoro::Task<QJsonObject> createWarehouse(QJsonObject body);
    static QCoro::Task<QJsonObject> patchWarehouse(qint64 id, QJsonObject body);
};

} // namespace mirvanto

#pragma once

#include <QJsonObject>
#include <QList>

#include <QCoroTask>

namespace mirvanto {

// The REST client of the fixed-asset register, on the shared client. Static only, no state;
// the HTTP client's failure reaches the caller.
class FixedAssetsApi
{
public:
    FixedAssetsApi() = delete;

    // GET "asset-categories/" with "page_size" 200 and, when `activeOnly`, "active" true: the
    // category rows of a bare list or of "results"; any other reply gives none.
    static QCoro::Task<QList<QJsonObject>> categories(bool activeOnly = false);
};

} // namespace mirvanto

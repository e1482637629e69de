#include "features/admin/fixed_assets/fixed_assets_api.h"

#include "core/network/api_client.h"
#include "core/utils/lenient.h"

#include <QUrlQuery>

namespace mirvanto {

QCoro::Task<QList<QJsonObject>> FixedAssetsApi::categories(bool activeOnly)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("200"));
    if (activeOnly) query.addQueryItem(QStringLiteral("active"), QStringLiteral("true"));
    const HttpResponse reply =
        co_await ApiClient::client().get(QStringLiteral("asset-categories/"), query);
    co_return lenient::objectsOf(lenient::listOf(reply.json(), lenient::PageRows::ResultsOnly));
}

} // namespace mirvanto

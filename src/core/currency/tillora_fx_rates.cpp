#include "core/currency/tillora_fx_rates.h"

#include "core/network/api_client.h"
#include "core/utils/lenient.h"

#include <QJsonObject>
#include <QUrlQuery>

namespace mirvanto {

std::optional<double> TilloraFxRates::rateFromReply(const QJsonValue &reply)
{
    if (!reply.isObject()) return std::nullopt;
    const QJsonObject map = reply.toObject();
    QJsonValue value = map.value(u"rate");
    if (value.isNull() || value.isUndefined()) value = map.value(u"fx_rate");
    const std::optional<double> rate = lenient::toDoubleOrNull(value);
    if (!rate || *rate <= 0) return std::nullopt;
    return rate;
}

QCoro::Task<std::optional<double>> TilloraFxRates::latestRate(QString base, QString quote)
{
    try {
        const HttpClient client = ApiClient::scoped(QStringLiteral("payments/"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("base"), base);
        query.addQueryItem(QStringLiteral("quote"), quote);
        const HttpResponse reply = co_await client.get(QStringLiteral("fxrates/latest/"), query);
        co_return rateFromReply(reply.json());
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace mirvanto

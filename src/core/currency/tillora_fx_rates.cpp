#include "core/currency/tillora_fx_rates.h"

#include "core/network/api_client.h"
#include "core/utils/lenient.h"

#include <QJsonObject>
#include <QUrlQuery>

#include <utility>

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

namespace {

// The reply of "payments/fxrates/latest/"; throws when the request fails.
QCoro::Task<QJsonValue> latestReply(QString base, QString quote)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("payments/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("base"), base);
    query.addQueryItem(QStringLiteral("quote"), quote);
    const HttpResponse reply = co_await client.get(QStringLiteral("fxrates/latest/"), query);
    co_return reply.json();
}

} // namespace

QCoro::Task<std::optional<double>> TilloraFxRates::latestRate(QString base, QString quote)
{
    try {
        QCoro::Task<QJsonValue> reading = latestReply(std::move(base), std::move(quote));
        const QJsonValue reply = co_await std::move(reading);
        co_return rateFromReply(reply);
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<Decimal> TilloraFxRates::exactRateFromReply(const QJsonValue &reply)
{
    if (!reply.isObject()) return std::nullopt;
    const QJsonObject o = reply.toObject();
    QJsonValue v = o.value(u"rate");
    if (v.isNull() || v.isUndefined()) v = o.value(u"fx_rate");
    const auto rate = Decimal::fromJson(v, Decimal::Commas::Reject);
    if (!rate || !rate->isValid() || !rate->isPositive()) return std::nullopt;
    return rate;
}

QCoro::Task<std::optional<Decimal>> TilloraFxRates::latestExactRate(QString base, QString quote)
{
    try {
        QCoro::Task<QJsonValue> reading = latestReply(std::move(base), std::move(quote));
        const QJsonValue reply = co_await std::move(reading);
        co_return exactRateFromReply(reply);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace mirvanto

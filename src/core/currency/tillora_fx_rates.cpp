/*
 * Asks the server for the latest exchange rates and turns the replies into exact decimals. A
 * single pair goes through latestReply and exactRateFromReply, with an exception on the way
 * becoming "no rate"; the version for many codes starts one such request for each code and then
 * gathers the results.
 */
#include "core/currency/tillora_fx_rates.h"

#include "core/network/api_client.h"

#include <QJsonObject>
#include <QUrlQuery>

#include <utility>
#include <vector>

namespace mirvanto {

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

std::optional<Decimal> TilloraFxRates::exactRateFromReply(const QJsonValue &reply)
{
    if (!reply.isObject()) return std::nullopt;
    const QJsonObject o = reply.toObject();
    QJsonValue v = o.value(u"rate");
    // "fx_rate" is a stand-by for a missing or null "rate"; a "rate" of 0 or an unreadable one
    // gives no rate without looking further.
    if (v.isNull() || v.isUndefined()) v = o.value(u"fx_rate");
    // Commas are refused because dropping them would read "1,25" as 125.
    const auto rate = Decimal::fromJson(v, Decimal::Commas::Reject);
    if (!rate || !rate->isValid() || !rate->isPositive()) return std::nullopt;
    return rate;
}

QCoro::Task<std::optional<Decimal>> TilloraFxRates::latestExactRate(QString base, QString quote)
{
    try {
        QCoro::Task<QJsonValue> reading = latestReply(std::move(base), std::move(quote));
        // Awaited inside the try, since a failed request throws here.
        const QJsonValue reply = co_await std::move(reading);
        co_return exactRateFromReply(reply);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QHash<QString, Decimal>> TilloraFxRates::latestExactRates(QString base,
                                                                      QStringList codes)
{
    QHash<QString, Decimal> rates;
    rates.insert(base, Decimal::fromInt(1));
    QStringList quotes;
    std::vector<QCoro::Task<std::optional<Decimal>>> requests;
    for (const QString &code : codes) {
        // Compared as written, case included.
        if (code == base) continue;
        quotes.push_back(code);
        // A QCoro task runs as soon as it is called, so the requests are all under way before the
        // first is awaited below.
        requests.push_back(latestExactRate(base, code));
    }
    for (qsizetype i = 0; i < quotes.size(); ++i) {
        std::optional<Decimal> rate = co_await requests[size_t(i)];
        if (rate) rates.insert(quotes[i], *rate);
    }
    co_return rates;
}

} // namespace mirvanto

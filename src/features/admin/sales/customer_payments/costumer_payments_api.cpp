/*
 * Sends the customer payment requests and turns the replies into rows, a rate or a thrown failure.
 * List reads go through getList, which stamps the query, asks a client scoped to a path prefix and
 * passes the JSON to extractList, so a malformed reply surfaces as an exception at the caller's
 * co_await. openCashSession goes its own way: it builds its own client and folds failures into its
 * result. No state is kept here between calls; base address and headers come from ApiClient.
 */
#include "features/admin/sales/customer_payments/costumer_payments_api.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUrlQuery>

namespace mirvanto {

namespace {

QString timestamp()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// The parameters are taken by value because the coroutine can outlive the caller's expression once
// it suspends, and references to temporaries would dangle. The path may be empty, as in
// payments(); the request then goes to the prefix itself.
QCoro::Task<QList<QJsonObject>> getList(QString prefix, QString path, QUrlQuery query)
{
    query.addQueryItem(QStringLiteral("_ts"), timestamp());
    const HttpClient client = ApiClient::scoped(prefix);
    const HttpResponse reply = co_await client.get(path, query);
    co_return CostumerPaymentsApi::extractList(reply.json());
}

QString segment(qint64 id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::number(id)));
}

} // namespace

QList<QJsonObject> CostumerPaymentsApi::extractList(const QJsonValue &reply)
{
    // A reply that holds no list, or a row that is not a record or has no valid id, is a
    // failure to read it, never an empty list nor a row of blanks.
    return list_reply::recordsOf(reply, QStringLiteral("records"), {QStringLiteral("a record")});
}

QCoro::Task<QList<QJsonObject>> CostumerPaymentsApi::customers()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("200"));
    co_return co_await getList(QStringLiteral("customers/"), QStringLiteral("mini/"), query);
}

QCoro::Task<OpenCashSessionLookup> CostumerPaymentsApi::openCashSession(qint64 businessId)
{
    QString base = ApiClient::baseUrl().toString();
    // Trailing slashes are cut and exactly one is put back, so a base ending in "/api" and one
    // ending in "/api//" both give "/api/".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    HttpClient plain(QUrl(base + QLatin1Char('/')), HttpClient::kDefaultConnectTimeoutMs,
                     HttpClient::kDefaultReceiveTimeoutMs);
    plain.headers() = ApiClient::httpHeaders();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), QStringLiteral("OPEN"));
    if (businessId > 0) query.addQueryItem(QStringLiteral("business"), QString::number(businessId));
    query.addQueryItem(QStringLiteral("_ts"), timestamp());
    OpenCashSessionLookup out;
    try {
        const HttpResponse reply = co_await plain.get(QStringLiteral("sessions/"), query);
        if (reply.status() != 200) {
            out.error = QStringLiteral("Could not load the current cash session.");
            co_return out;
        }
        const QList<QJsonObject> rows = extractList(reply.json());
        // Only the first row counts. An empty list leaves both fields of the result unset, which
        // means no open session; a list that cannot be read throws into the handlers below and
        // becomes an error.
        if (!rows.isEmpty()) out.sessionId = lenient::toInt64OrNull(rows.first().value("id"));
    } catch (const HttpFailure &failure) {
        if (failure.status() == 404) co_return out;
        // A bad status the server answered with gets the general wording; other failures keep
        // their own message.
        if (failure.hasResponse() && failure.kind() == HttpFailure::Kind::BadResponse)
            out.error = QStringLiteral("Could not load the current cash session.");
        else
            out.error =
                failure.message().isEmpty() ? QStringLiteral("Request failed") : failure.message();
    } catch (const std::exception &e) {
        out.error = QString::fromUtf8(e.what());
    }
    co_return out;
}

// Gives account rows the shape the page relies on: ensureBucketForCurrency keeps a selected
// account only if its "account" reads as a number, so the id is copied there. A row without a name
// and with id 7 becomes "Account #7", and the currency is upper-cased so that "usd" matches "USD".
QJsonObject CostumerPaymentsApi::normalizeAccount(QJsonObject row)
{
    const QJsonValue id = row.value(QStringLiteral("id"));
    row.insert(QStringLiteral("account"), id);
    const auto name = lenient::textFormOrNull(row.value(QStringLiteral("name")));
    row.insert(QStringLiteral("name"),
               name ? *name : QStringLiteral("Account #") + lenient::textForm(id));
    const QJsonValue currency =
        lenient::firstPresent(row, {"currency", "currency_kind"}, QJsonValue(QString()));
    row.insert(QStringLiteral("currency_kind"), lenient::textForm(currency).toUpper());
    return row;
}

QCoro::Task<QList<QJsonObject>> CostumerPaymentsApi::moneyAccounts()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("500"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
    QList<QJsonObject> rows =
        co_await getList(QStringLiteral("payments/"), QStringLiteral("accounts/"), query);
    for (QJsonObject &row : rows)
        row = normalizeAccount(row);
    co_return rows;
}

QCoro::Task<std::optional<Decimal>> CostumerPaymentsApi::latestFxRate(QString code, QString base)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("base"), base);
    query.addQueryItem(QStringLiteral("quote"), code);
    const HttpClient client = ApiClient::scoped(QStringLiteral("payments/"));
    const HttpResponse reply = co_await client.get(QStringLiteral("fxrates/latest/"), query);
    // A reply that is no record is a failure (the caller keeps the rate it had), not "no rate".
    const QJsonObject map = list_reply::recordOf(reply.json(), QStringLiteral("FX rate"));
    // Commas are dropped, so "8,500.5" reads as 8500.5. "fx_rate" is tried only when "rate" does
    // not read at all; a "rate" of 0 does read, and ends as no rate below.
    std::optional<Decimal> rate = lenient::toDecimalStrippingCommasOrNull(map.value("rate"));
    if (!rate) rate = lenient::toDecimalStrippingCommasOrNull(map.value("fx_rate"));
    if (!rate || !rate->isPositive()) co_return std::nullopt;
    co_return rate;
}

QCoro::Task<QList<QJsonObject>> CostumerPaymentsApi::payments(QDate from, QDate to,
                                                              std::optional<qint64> customerId)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("200"));
    query.addQueryItem(QStringLiteral("date_from"), from.toString(QStringLiteral("yyyy-MM-dd")));
    query.addQueryItem(QStringLiteral("date_to"), to.toString(QStringLiteral("yyyy-MM-dd")));
    if (customerId) query.addQueryItem(QStringLiteral("customer"), QString::number(*customerId));
    co_return co_await getList(QStringLiteral("customer-payments/"), QString(), query);
}

QCoro::Task<QJsonObject> CostumerPaymentsApi::createPayment(QJsonObject body)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("customer-payments/"));
    const HttpResponse reply = co_await client.post(QString(), body);
    const QJsonValue value = reply.json();
    // The failure carries the reply's status and bytes, so a caller can still see what came back
    // in place of the record.
    if (!value.isObject())
        throw HttpFailure(HttpFailure::Kind::BadData,
                          QStringLiteral("The server did not answer with the saved payment."),
                          reply.status(), reply.bytes());
    co_return value.toObject();
}

QCoro::Task<> CostumerPaymentsApi::approvePayment(qint64 paymentId)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("customer-payments/"));
    // The reply's content is dropped, so the payment's new status has to come from a later
    // payments() read.
    const HttpResponse reply =
        co_await client.post(segment(paymentId) + QStringLiteral("/approve/"));
    Q_UNUSED(reply);
}

} // namespace mirvanto

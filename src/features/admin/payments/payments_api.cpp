/*
 * Builds the payments requests and checks the list replies that come back. A client method
 * assembles Fields or a body, usually passes it through clean(), and hands it to Requests, which
 * sends it over the shared HTTP client. Replies return unread; turning one into rows is a separate
 * step through readListPage(), which throws on a malformed page. Whether a body is cleaned is
 * decided in each client method, since Requests forwards what it gets.
 */
#include "features/admin/payments/payments_api.h"

#include "core/network/api_client.h"
#include "core/network/list_reply.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>

namespace mirvanto {

namespace payments {

namespace {

bool dropped(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined()) return true;
    return value.isString() && value.toString().trimmed().isEmpty();
}

QString queryText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const qint64 whole = qint64(d);
        // The round trip through qint64 tells whole numbers from fractions. 42.0 comes back equal
        // and is written "42"; 2.5 comes back as 2 and takes the 17-digit form. Without this
        // branch 1e17 would be written "1e+17".
        if (double(whole) == d) return QString::number(whole);
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::String:
        return value.toString();
    default:
        return QString();
    }
}

const QString kNotAPage = QStringLiteral("The server sent a reply that could not be read.");

} // namespace

Fields clean(const Fields &fields)
{
    Fields kept;
    kept.reserve(fields.size());
    for (const auto &entry : fields)
        if (!dropped(entry.second)) kept.append(entry);
    return kept;
}

QJsonObject clean(const QJsonObject &body)
{
    QJsonObject kept;
    for (auto it = body.begin(); it != body.end(); ++it)
        if (!dropped(it.value())) kept.insert(it.key(), it.value());
    return kept;
}

QUrlQuery queryOf(const Fields &fields)
{
    QUrlQuery query;
    // addQueryItem() appends, so the order of the entries is kept and a repeated key is sent
    // repeatedly.
    for (const auto &entry : fields)
        query.addQueryItem(entry.first, queryText(entry.second));
    return query;
}

ListPage readListPage(const HttpResponse &reply)
{
    const QJsonObject body = readObject(reply);
    // A page without its list of rows is a failure to read it, never an empty page.
    const QJsonValue results = body.value(QStringLiteral("results"));
    if (!results.isArray()) throw UserFacingError(kNotAPage);
    ListPage page;
    // Entries that are not objects are left out without an error, so the row check below sees
    // objects only.
    for (const QJsonValue &row : results.toArray())
        if (row.isObject()) page.rows.append(row.toObject());
    // A row of nothing but nulls is no account, transaction or rate: never one of blanks.
    list_reply::RowRule record{QStringLiteral("a record")};
    record.idOptional = true;
    list_reply::requireRows(page.rows, record);
    const QJsonValue next = body.value(QStringLiteral("next"));
    // Only the presence of "next" counts; its content is not read. The caller works out the page
    // number itself, as PageCursor::read() does: page 3 with a further page gives 4.
    page.hasNext = !next.isNull() && !next.isUndefined();
    return page;
}

QJsonObject readObject(const HttpResponse &reply)
{
    const QJsonValue body = reply.json();
    // A list, a bare value or null at the top level ends here, so callers can look up keys without
    // testing the type again.
    if (!body.isObject()) throw UserFacingError(kNotAPage);
    return body.toObject();
}

// Holds a reference and owns nothing: the shared client must outlive every Requests object and the
// API objects that contain one.
Requests::Requests()
    : m_client(ApiClient::client())
{}

QCoro::Task<HttpResponse> Requests::get(const QString &path, const Fields &query) const
{
    // Not a coroutine itself: the query is built at once, and the client's own task goes to the
    // caller to await.
    return m_client.get(path, queryOf(query));
}

QCoro::Task<HttpResponse> Requests::post(const QString &path, const QJsonObject &body) const
{
    return m_client.post(path, body);
}

QCoro::Task<HttpResponse> Requests::put(const QString &path, const QJsonObject &body) const
{
    return m_client.put(path, body);
}

// Every path ends in a slash, with or without an action: transactions, 42 and "approve" give
// "/payments/transactions/42/approve/".
QString itemPath(const QString &resource, qint64 id, const QString &action)
{
    QString path = QStringLiteral("/payments/%1/%2/").arg(resource).arg(id);
    if (!action.isEmpty()) path += action + QLatin1Char('/');
    return path;
}

} // namespace payments

using payments::clean;
using payments::Fields;

namespace {

const QString kAccounts = QStringLiteral("/payments/accounts/");
const QString kTransactions = QStringLiteral("/payments/transactions/");
const QString kFxRates = QStringLiteral("/payments/fxrates/");

// A missing or invalid day becomes null, which clean() then removes, so that bound is left out of
// the query instead of being sent empty.
QJsonValue dayOrNull(const std::optional<QDate> &day)
{
    if (!day || !day->isValid()) return QJsonValue(QJsonValue::Null);
    return day->toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The page number is held as a JSON double on the way; queryText() writes it back as a whole
// number, so 2 is sent as page=2.
QCoro::Task<HttpResponse> AccountsApi::list(int page) const
{
    return m_requests.get(kAccounts,
                          clean(Fields{{QStringLiteral("ordering"), QStringLiteral("name")},
                                       {QStringLiteral("page"), page}}));
}

QCoro::Task<HttpResponse> AccountsApi::create(const QJsonObject &body) const
{
    return m_requests.post(kAccounts, body);
}

// The body is not cleaned, so a field set to null or blank still reaches the server; clean() would
// drop its key.
QCoro::Task<HttpResponse> AccountsApi::update(qint64 id, const QJsonObject &body) const
{
    return m_requests.put(payments::itemPath(QStringLiteral("accounts"), id), body);
}

QCoro::Task<HttpResponse> AccountsApi::listTxns(std::optional<QDate> fromDay,
                                                std::optional<QDate> toDay,
                                                std::optional<qint64> fromAccount, int page,
                                                std::optional<qint64> toAccount,
                                                std::optional<qint64> account) const
{
    // Every filter is listed and clean() removes the unset ones: account 7 as source on page 1
    // leaves from_account=7, page=1 and the ordering. Ids pass through a double in orNull(), which
    // is exact up to 2^53.
    const Fields query{
        {QStringLiteral("from_account"), payments::orNull(fromAccount)},
        {QStringLiteral("to_account"), payments::orNull(toAccount)},
        {QStringLiteral("account"), payments::orNull(account)},
        {QStringLiteral("page"), page},
        {QStringLiteral("ordering"), QStringLiteral("-created_at")},
        {QStringLiteral("created_at__date__gte"), dayOrNull(fromDay)},
        {QStringLiteral("created_at__date__lte"), dayOrNull(toDay)},
    };
    return m_requests.get(kTransactions, clean(query));
}

QCoro::Task<HttpResponse> AccountsApi::latestRate(const QString &base, const QString &quote) const
{
    // Sent without clean(), so both keys appear in the query even when a code is blank.
    return m_requests.get(QStringLiteral("/payments/fxrates/latest/"),
                          Fields{{QStringLiteral("base"), base}, {QStringLiteral("quote"), quote}});
}

QCoro::Task<HttpResponse> TxnApi::list(int page) const
{
    return m_requests.get(kTransactions,
                          clean(Fields{{QStringLiteral("ordering"), QStringLiteral("-created_at")},
                                       {QStringLiteral("page"), page}}));
}

QCoro::Task<HttpResponse> TxnApi::listAccounts(int page) const
{
    return m_requests.get(kAccounts,
                          clean(Fields{{QStringLiteral("page"), page},
                                       {QStringLiteral("ordering"), QStringLiteral("name")}}));
}

// Unlike the create() of accounts and rates, this leaves out null and blank fields, so an empty
// note is absent from the body. Zero amounts and false flags stay.
QCoro::Task<HttpResponse> TxnApi::create(const QJsonObject &body) const
{
    return m_requests.post(kTransactions, clean(body));
}

QCoro::Task<HttpResponse> TxnApi::approve(qint64 id, bool allowOverdraft) const
{
    // The flag is part of the body even when false, so the server is told the choice explicitly.
    return m_requests.post(
        payments::itemPath(QStringLiteral("transactions"), id, QStringLiteral("approve")),
        QJsonObject{{QStringLiteral("allow_overdraft"), allowOverdraft}});
}

QCoro::Task<HttpResponse> TxnApi::convertFx(const QString &base, const QString &quote) const
{
    // Asking for exactly one unit of `base` makes the converted amount the rate itself. The amount
    // travels as a text, not a JSON number, and a blank code is dropped from the body.
    return m_requests.post(QStringLiteral("/payments/fxrates/convert/"),
                           clean(QJsonObject{{QStringLiteral("amount"), QStringLiteral("1")},
                                             {QStringLiteral("base"), base},
                                             {QStringLiteral("quote"), quote},
                                             {QStringLiteral("allow_inverse"), true}}));
}

QCoro::Task<HttpResponse> FxApi::list(int page) const
{
    // The minus sign asks for descending order, so the latest rates come on the first page.
    return m_requests.get(kFxRates,
                          clean(Fields{{QStringLiteral("ordering"), QStringLiteral("-as_of")},
                                       {QStringLiteral("page"), page}}));
}

QCoro::Task<HttpResponse> FxApi::create(const QJsonObject &body) const
{
    return m_requests.post(kFxRates, body);
}

} // namespace mirvanto

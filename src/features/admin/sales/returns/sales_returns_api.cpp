/*
 * Sends the requests of the sales returns feature and turns the replies into plain JSON objects,
 * lists or ids. Each call makes its own client for a path scope, awaits the reply and then checks
 * or reshapes the body; nothing is kept between calls. A reply of the wrong shape becomes an error
 * with a readable text where a record or the returns list was expected, while the session lookup
 * turns every failure into an empty result.
 */
#include "features/admin/sales/returns/sales_returns_api.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "core/utils/page_rows.h"
#include "platform/user_facing_error.h"

#include <QUrl>
#include <QUrlQuery>

namespace mirvanto {

namespace {

// Ends in a slash so that an action can be appended: 42 gives "42/", and approveReturn makes
// "42/approve/" of it.
QString idSegment(qint64 id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::number(id))) + QLatin1Char('/');
}

// An invalid date gives an empty string, so the query item is then sent without a value.
QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QList<QJsonObject> rowsOf(const QJsonValue &body)
{
    return lenient::objectsOf(lenient::listOf(body));
}

// The record `id` under `scope`; a reply that is not one says `unreadable`.
QCoro::Task<QJsonObject> getRecord(QString scope, qint64 id, QString unreadable)
{
    // The parameters are taken by value because the coroutine outlives the caller's expression:
    // `unreadable` is still read after the await.
    const HttpClient client = ApiClient::scoped(scope);
    auto request = client.get(idSegment(id));
    const HttpResponse reply = co_await request;
    const QJsonValue body = reply.json();
    if (!body.isObject()) throw UserFacingError(unreadable);
    co_return body.toObject();
}

} // namespace

QCoro::Task<QList<QJsonObject>> SalesReturnsApi::listReturns(QDate from, QDate to)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QString::number(kListPageSize));
    query.addQueryItem(QStringLiteral("date_from"), day(from));
    query.addQueryItem(QStringLiteral("date_to"), day(to));
    const HttpClient client = ApiClient::scoped(QStringLiteral("sale-returns/"));
    auto request = client.get(QString(), query);
    const HttpResponse reply = co_await request;
    // A reply that holds no list is a failure, never "no returns" (an empty page that only
    // says its count is 0 is empty).
    const QJsonValue body = reply.json();
    // A missing or unreadable count is an empty optional, which does not equal 0. So {"count": 0}
    // passes as an empty page, while {"count": 3} without a list throws below.
    const bool emptyPage =
        body.isObject() && lenient::toIntOrNull(body.toObject(), QStringLiteral("count")) == 0;
    if (!emptyPage && !lenient::listOrNull(body, lenient::PageRows::ResultsOrData))
        throw UserFacingError(QStringLiteral("The server sent an unexpected list."));
    // Uses the same constant as the "page_size" sent above; keep the two equal.
    co_return rowsOf(lenient::withPageRows(body, kListPageSize));
}

QCoro::Task<QJsonObject> SalesReturnsApi::getReturn(qint64 returnId)
{
    return getRecord(QStringLiteral("sale-returns/"), returnId,
                     QStringLiteral("The server sent an unreadable sales return."));
}

QCoro::Task<qint64> SalesReturnsApi::createReturn(QJsonObject payload)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("sale-returns/"));
    auto request = client.post(QString(), payload);
    const HttpResponse reply = co_await request;
    const std::optional<qint64> id =
        lenient::serverIdOf(reply.object().value(QStringLiteral("id")));
    // The server has already answered the post here, so the return may exist although its id is
    // unknown. The separate exception type lets a caller tell this from a refusal, since a blind
    // retry could create a second return.
    if (!id)
        throw SalesReturnOutcomeUnknown(
            QStringLiteral("The server did not say which return it created. "
                           "Reload the returns list before trying again."));
    co_return *id;
}

QCoro::Task<> SalesReturnsApi::updateReturn(qint64 returnId, QJsonObject payload)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("sale-returns/"));
    auto request = client.patch(idSegment(returnId), payload);
    // The reply body is not read, so a caller that needs the stored state has to fetch the return
    // again.
    co_await request;
}

QCoro::Task<> SalesReturnsApi::approveReturn(qint64 returnId)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("sale-returns/"));
    auto request = client.post(idSegment(returnId) + QStringLiteral("approve/"), QJsonObject());
    co_await request;
}

QCoro::Task<> SalesReturnsApi::deleteReturn(qint64 returnId)
{
    const HttpClient client = ApiClient::scoped(QStringLiteral("sale-returns/"));
    auto request = client.deleteResource(idSegment(returnId));
    co_await request;
}

QCoro::Task<QList<QJsonObject>>
SalesReturnsApi::listApprovedInvoices(std::optional<QDate> onDay, QString invoiceNo, QString search)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), QStringLiteral("APPROVED"));
    // Each filter is left out when unset or blank rather than sent empty; those given go out
    // together.
    if (onDay) query.addQueryItem(QStringLiteral("date"), day(*onDay));
    if (!invoiceNo.trimmed().isEmpty())
        query.addQueryItem(QStringLiteral("invoice_no"), invoiceNo.trimmed());
    if (!search.trimmed().isEmpty()) query.addQueryItem(QStringLiteral("search"), search.trimmed());
    const HttpClient client = ApiClient::scoped(QStringLiteral("sales/"));
    auto request = client.get(QString(), query);
    const HttpResponse reply = co_await request;
    QList<QJsonObject> out;
    for (const QJsonObject &row : rowsOf(reply.json())) {
        const QString status = lenient::toTrimmedString(row.value(QStringLiteral("status")));
        // Checks again what the query asked for. "approved" in any case passes and "DRAFT" is
        // dropped, but a row without a status is kept, as nothing in it contradicts the query.
        if (!status.isEmpty() && status.toUpper() != QStringLiteral("APPROVED")) continue;
        out.push_back(row);
    }
    co_return out;
}

QCoro::Task<QJsonObject> SalesReturnsApi::getInvoice(qint64 saleId)
{
    return getRecord(QStringLiteral("sales/"), saleId,
                     QStringLiteral("The server sent an unreadable invoice."));
}

// Starts from a copy, so the other keys of the row survive, then sets the keys that carry the id,
// name and currency. A row with id 7, no name and currency "USD" gains account 7, name "Account
// #7" and currency_kind "USD".
QJsonObject SalesReturnsApi::refundAccountFromRow(const QJsonObject &row)
{
    QJsonObject out = row;
    const QJsonValue id = row.value(QStringLiteral("id"));
    out.insert(QStringLiteral("id"), id);
    // Inserting an undefined value removes the key, so a row without an id ends up without
    // "account" as well.
    out.insert(QStringLiteral("account"), id);
    const QString name = lenient::toString(row.value(QStringLiteral("name")));
    out.insert(QStringLiteral("name"),
               name.isEmpty() ? QStringLiteral("Account #") + lenient::textForm(id) : name);
    // "currency" takes precedence over an existing "currency_kind", which is overwritten.
    out.insert(QStringLiteral("currency_kind"),
               lenient::textForm(lenient::firstPresent(row, {"currency", "currency_kind"})));
    return out;
}

QCoro::Task<QList<QJsonObject>> SalesReturnsApi::listRefundAccounts()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("500"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
    const HttpClient client = ApiClient::scoped(QStringLiteral("payments/"));
    auto request = client.get(QStringLiteral("accounts/"), query);
    const HttpResponse reply = co_await request;
    QList<QJsonObject> out;
    // Keeps the order of the reply; the sorting by name is left to the server.
    for (const QJsonObject &row : rowsOf(reply.json()))
        out.push_back(refundAccountFromRow(row));
    co_return out;
}

QCoro::Task<std::optional<QJsonObject>> SalesReturnsApi::currentSession()
{
    const HttpClient client = ApiClient::scoped(QString());
    // The await has to be inside the try, as a failed request surfaces there. The caller gets the
    // same nullopt for a failure and for a body that is not an object, so it can't tell "no
    // session" from "could not ask".
    try {
        auto request = client.get(QStringLiteral("sessions/current/"));
        const HttpResponse reply = co_await request;
        const QJsonValue body = reply.json();
        if (body.isObject()) co_return body.toObject();
    } catch (...) {
    }
    co_return std::nullopt;
}

} // namespace mirvanto

/*
 * Sends the customers module's requests and turns the replies into JSON, bytes or checked rows.
 * Each coroutine builds its query or body, starts the request on a scoped client kept in a local,
 * and awaits the reply; nothing is stored between calls. The balances list is read most strictly:
 * every row passes requireReadable(), and one bad row fails the page. The list of active customers
 * is gathered page by page under a fixed limit and says when it is not whole. Errors are not
 * caught here, so they surface where the caller awaits.
 */
#include "features/admin/customers/customers_api.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "core/utils/page_rows.h"
#include "features/admin/customers/customer_readers.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <algorithm>

namespace mirvanto {

namespace {

HttpClient customers()
{
    return ApiClient::scoped(QStringLiteral("customers/"));
}

HttpClient categoriesClient()
{
    return ApiClient::scoped(QStringLiteral("customer-categories/"));
}

// Shared by the export link and the export download, so both ask for the same rows. Paging is left
// out on purpose: an export is not cut into pages. An empty search is not sent.
QUrlQuery balanceQuery(const QString &search, const QString &ordering)
{
    QUrlQuery q;
    if (!search.isEmpty()) q.addQueryItem(QStringLiteral("q"), search);
    q.addQueryItem(QStringLiteral("ordering"), ordering);
    return q;
}

// The figures a customer row carries; one the exact amount type cannot hold makes the row
// unreadable (a balance shown as 0.00 would be wrong).
const std::initializer_list<const char *> kCustomerAmounts = {
    "balance_usd",          "balance_calc_usd", "account_balance_usd", "balance",
    "overdue_balance_usd",  "overdue_usd",      "overdue_balance",     "total_overdue_usd",
    "waiting_approval_usd", "credit_limit",     "opening_balance",     "opening_balance_usd"};

} // namespace

QString CustomersApi::segment(qint64 id)
{
    // Digits and a minus sign pass percent encoding unchanged, so 42 gives "42".
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::number(id)));
}

void CustomersApi::requireReadable(const QJsonObject &customer)
{
    // No problem reported means the record is accepted and the method just returns; otherwise the
    // throw carries the reason.
    if (const auto problem = list_reply::recordProblem(customer, kCustomerAmounts))
        list_reply::throwUnreadable(QStringLiteral("a customer"), *problem);
}

CustomerBalancePage CustomersApi::readBalancePage(const QJsonValue &reply)
{
    // An answer that holds no list, or a list of anything but records, is a failure to read
    // it, never "no customers".
    CustomerBalancePage page;
    page.rows = list_reply::objectsOf(reply, QStringLiteral("customers"));
    for (const QJsonObject &row : std::as_const(page.rows))
        requireReadable(row);
    // A bare list has no paging facts: its own length is the count, and hasNext keeps its default
    // of false.
    if (reply.isArray()) {
        page.count = int(page.rows.size());
        return page;
    }
    const QJsonObject o = reply.toObject();
    const QJsonValue count = o.value(QStringLiteral("count"));
    // Without a "count" the rows of this page stand in for it, so the count then says nothing
    // about further pages.
    page.count = count.isUndefined() ? int(page.rows.size())
                                     : int(lenient::toDoubleStrippingCommas(count, 0.0));
    const QJsonValue next = o.value(QStringLiteral("next"));
    // "next" serves as a flag alone: missing, null or blank means the last page. Its text is not
    // followed, as callers ask for pages by number.
    page.hasNext =
        !next.isNull() && !next.isUndefined() && !lenient::toString(next).trimmed().isEmpty();
    return page;
}

QCoro::Task<CustomerBalancePage> CustomersApi::balances(CustomerBalanceQuery query)
{
    QUrlQuery q;
    if (!query.search.isEmpty()) q.addQueryItem(QStringLiteral("q"), query.search);
    q.addQueryItem(QStringLiteral("page"), QString::number(query.page));
    q.addQueryItem(QStringLiteral("page_size"), QString::number(query.pageSize));
    q.addQueryItem(QStringLiteral("ordering"), query.ordering);
    q.addQueryItem(QStringLiteral("include_zero"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("include_zero_balances"), QStringLiteral("true"));
    // A named local, so the client lives in the coroutine's frame until the reply is in.
    const HttpClient client = customers();
    QCoro::Task<HttpResponse> request = client.get(QStringLiteral("balances/"), q);
    const HttpResponse reply = co_await request;
    CustomerBalancePage page = readBalancePage(reply.json());
    // A page holds at most the rows asked for; a bare list past it is one page of that size.
    if (query.pageSize > 0 && page.rows.size() > query.pageSize) {
        // For a bare list of 200 rows and a page size of 20, 20 rows stay and the count drops from
        // 200 to 20, so the caller sees a single full page. If a next page was announced, the
        // count is kept.
        page.rows.resize(query.pageSize);
        if (!page.hasNext) page.count = std::min(page.count, int(page.rows.size()));
    }
    co_return page;
}

// Builds the address and sends nothing; exportBalances() does the download with the same path and
// query.
QUrl CustomersApi::balancesExportUrl(const QString &search, const QString &ordering)
{
    return customers().resolve(QStringLiteral("balances/export/"), balanceQuery(search, ordering));
}

QCoro::Task<QByteArray> CustomersApi::exportBalances(QString search, QString ordering)
{
    HttpOptions options;
    options.query = balanceQuery(search, ordering);
    // A file may take longer than a plain reply, so the transfer deadline is set for it.
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    const HttpClient client = customers();
    QCoro::Task<HttpResponse> request = client.get(QStringLiteral("balances/export/"), options);
    const HttpResponse reply = co_await request;
    co_return reply.bytes();
}

QCoro::Task<QJsonValue> CustomersApi::invoices(qint64 customerId,
                                               QList<QPair<QString, QString>> query)
{
    QUrlQuery q;
    // Stays 0 when the query has no page_size; toInt() also gives 0 for one that is not a number.
    // If the key comes twice, the last one counts.
    int pageSize = 0;
    for (const auto &pair : query) {
        q.addQueryItem(pair.first, pair.second);
        if (pair.first == QStringLiteral("page_size")) pageSize = pair.second.toInt();
    }
    const HttpClient client = customers();
    QCoro::Task<HttpResponse> request =
        client.get(segment(customerId) + QStringLiteral("/invoices/"), q);
    const HttpResponse reply = co_await request;
    // A page holds at most the rows asked for.
    co_return lenient::withPageRows(reply.json(), pageSize);
}

QCoro::Task<QByteArray> CustomersApi::exportInvoices(qint64 customerId, bool onlyUnpaid)
{
    HttpOptions options;
    options.query.addQueryItem(QStringLiteral("only_unpaid"),
                               onlyUnpaid ? QStringLiteral("1") : QStringLiteral("0"));
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    const HttpClient client = customers();
    QCoro::Task<HttpResponse> request =
        client.get(segment(customerId) + QStringLiteral("/invoices/export/"), options);
    const HttpResponse reply = co_await request;
    co_return reply.bytes();
}

QCoro::Task<CustomersApi::MiniList> CustomersApi::allMini()
{
    // With 200 rows to a page, at most 20,000 customers are gathered. Pages are asked one after
    // another, because each reply decides whether another is needed.
    constexpr int kMaxPages = 100;
    MiniList out;
    QList<QJsonObject> &all = out.rows;
    const HttpClient client = customers();
    for (int page = 1; page <= kMaxPages; ++page) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("active"), QStringLiteral("1"));
        q.addQueryItem(QStringLiteral("page"), QString::number(page));
        q.addQueryItem(QStringLiteral("page_size"), QStringLiteral("200"));
        q.addQueryItem(QStringLiteral("ordering"), QStringLiteral("full_name"));
        QCoro::Task<HttpResponse> request = client.get(QStringLiteral("mini/"), q);
        const HttpResponse reply = co_await request;
        const customer_readers::InvoicePage read = customer_readers::readInvoicePage(reply.json());
        all.append(read.rows);
        // A bare list gives no total, so the rows gathered so far are taken as the total. That
        // makes the last test below true and ends the loop after this page.
        const int total = reply.json().isArray() ? int(all.size()) : read.total;
        // The empty page test stops a server that keeps announcing a next page without sending
        // rows. For 450 customers the pages bring 200, 200 and 50 rows, and the loop ends after
        // the third.
        if (!read.hasNext || read.rows.isEmpty() || all.size() >= total) break;
        // The last page allowed, and the server has more: the list says it is not whole.
        if (page == kMaxPages) out.complete = false;
    }
    co_return out;
}

QCoro::Task<QList<QJsonObject>> CustomersApi::searchMini(QString search)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("active"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("page_size"), QStringLiteral("50"));
    q.addQueryItem(QStringLiteral("ordering"), QStringLiteral("full_name"));
    // Sent even when nothing is left after trimming, unlike the "q" of the balances list.
    q.addQueryItem(QStringLiteral("search"), search.trimmed());
    const HttpClient client = customers();
    QCoro::Task<HttpResponse> request = client.get(QStringLiteral("mini/"), q);
    const HttpResponse reply = co_await request;
    co_return customer_readers::readInvoicePage(reply.json()).rows;
}

QCoro::Task<QJsonValue> CustomersApi::create(QJsonObject body)
{
    const HttpClient client = customers();
    QCoro::Task<HttpResponse> request = client.post(QString(), body);
    const HttpResponse reply = co_await request;
    co_return reply.json();
}

// A PATCH carries just the fields to change, so the body need not hold the whole customer.
QCoro::Task<QJsonValue> CustomersApi::update(qint64 id, QJsonObject body)
{
    const HttpClient client = customers();
    QCoro::Task<HttpResponse> request = client.patch(segment(id) + QStringLiteral("/"), body);
    const HttpResponse reply = co_await request;
    co_return reply.json();
}

QCoro::Task<> CustomersApi::uploadPhoto(qint64 id, QByteArray bytes, QString fileName)
{
    HttpMultipart form;
    // The bytes are moved into the form and must not be used after this. The part is labelled
    // image/jpeg whatever the file name says, so callers have to pass JPEG data.
    form.addFile(QStringLiteral("profile_image"), fileName, std::move(bytes),
                 QStringLiteral("image/jpeg"));
    HttpOptions options;
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    const HttpClient client = customers();
    const QString path = segment(id) + QStringLiteral("/");
    QCoro::Task<HttpResponse> sending =
        client.sendMultipart(path, form, options, QByteArrayLiteral("PATCH"));
    // The reply's content is not needed, but the await is: it is where a failed upload throws.
    co_await sending;
}

QCoro::Task<> CustomersApi::clearPhoto(qint64 id)
{
    const HttpClient client = customers();
    QJsonObject body;
    // An explicit null removes the picture. Leaving the key out of a PATCH would mean "no change".
    body.insert(QStringLiteral("profile_image"), QJsonValue::Null);
    const QString path = segment(id) + QStringLiteral("/");
    QCoro::Task<HttpResponse> sending = client.patch(path, body);
    co_await sending;
}

QCoro::Task<> CustomersApi::postOpeningBalance(qint64 id, QJsonObject body)
{
    const HttpClient client = customers();
    const QString path = segment(id) + QStringLiteral("/opening-balance/");
    QCoro::Task<HttpResponse> sending = client.post(path, body);
    co_await sending;
}

// Returns the raw reply, list or object, and leaves reading it to the caller.
QCoro::Task<QJsonValue> CustomersApi::categories()
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("active"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
    const HttpClient client = categoriesClient();
    QCoro::Task<HttpResponse> request = client.get(QString(), q);
    const HttpResponse reply = co_await request;
    co_return reply.json();
}

QCoro::Task<QJsonValue> CustomersApi::createCategory(QString name)
{
    const HttpClient client = categoriesClient();
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    QCoro::Task<HttpResponse> sending = client.post(QString(), body);
    const HttpResponse reply = co_await sending;
    co_return reply.json();
}

} // namespace mirvanto

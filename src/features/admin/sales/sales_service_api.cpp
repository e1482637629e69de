/*
 * Carries the sales screens' requests to the server and turns the replies into JSON objects and
 * rows. Requests start from scopedClient(), or from recordClient() for reads that look up one
 * invoice; the try helpers walk a list of address prefixes, and objectReply() and rowList() throw
 * on a reply of the wrong shape. Writes let their failures reach the caller. Several look-ups
 * store their answer in the offline store and read it back when the network fails. They store it
 * only while the session epoch taken before the request still holds, so an answer that arrives
 * late does not land in another session's cache.
 */
#include "features/admin/sales/sales_service_api.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_link.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "platform/preferences_store.h"
#include "shared/data/tillora_money_accounts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace mirvanto {

namespace {

// Empty means that clients keep their own limits. It is shared by the whole process, so a test
// that sets it has to clear it again.
std::optional<int> &timeoutOverride()
{
    static std::optional<int> ms;
    return ms;
}

const QString kSales = QStringLiteral("sales/");

// The limits of a read of one invoice over a link found stalled.
constexpr int kRecordReadWhileStalledMs = 4000;

QString seg(qint64 id)
{
    return QString::number(id);
}

// Any value as one path segment.
QString seg(const QString &text)
{
    // Slashes are encoded as well: "a/b" becomes "a%2Fb" and stays one segment instead of changing
    // the address.
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

QUrlQuery searchQuery(std::initializer_list<std::pair<const char *, QString>> items,
                      const QString &search)
{
    QUrlQuery q;
    for (const auto &[key, value] : items)
        q.addQueryItem(QString::fromLatin1(key), value);
    // A blank search leaves the parameter out altogether, so the server is asked for the
    // unfiltered list and not for matches of an empty text.
    const QString s = search.trimmed();
    if (!s.isEmpty()) q.addQueryItem(QStringLiteral("search"), s);
    return q;
}

using lenient::firstPresent;

// Sets a key; a missing value is written as null, as the server would send it.
void put(QJsonObject &row, const QString &key, const QJsonValue &value)
{
    row.insert(key, value.isUndefined() ? QJsonValue() : value);
}

QJsonValue orEmpty(const QJsonValue &v)
{
    // Only a missing value becomes an empty text. An explicit null from the server stays null.
    return v.isUndefined() ? QJsonValue(QString()) : v;
}

std::optional<qint64> positiveId(const std::optional<qint64> &id)
{
    // Zero and negative ids count as no id, which lets currentBusinessId() go on to its next
    // source.
    if (id && *id > 0) return id;
    return std::nullopt;
}

std::optional<qint64> intFromText(const QString &text)
{
    bool ok = false;
    // The whole text has to be a number: " 12 " gives 12, while "12a" and an empty text give none.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

QCoro::Task<QJsonObject> postObject(QString prefix, QString path, QJsonValue body)
{
    // The parameters are taken by value because a coroutine's frame keeps them across the wait;
    // references to a caller's temporaries could dangle by the time the reply comes.
    const auto reply = co_await SalesServiceApi::tryPost(QStringList(prefix), path, body);
    co_return SalesServiceApi::objectReply(reply);
}

QCoro::Task<QJsonObject> getObject(QString prefix, QString path)
{
    const auto reply = co_await SalesServiceApi::tryGet(QStringList(prefix), path);
    co_return SalesServiceApi::objectReply(reply);
}

} // namespace

// ---- Plumbing -------------------------------------------------------------------------------

void SalesServiceApi::setTimeoutForTests(std::optional<int> milliseconds)
{
    timeoutOverride() = milliseconds;
}

HttpClient SalesServiceApi::scopedClient(const QString &prefix)
{
    HttpClient client = ApiClient::scoped(prefix);
    client.setLinkWatch(SalesLink::watch());
    const auto &ms = timeoutOverride();
    if (!ms) return client;
    // The override needs a client built anew with both limits, so the headers, interceptors,
    // failure listeners and link watch are carried over one by one. A new setting on the scoped
    // client has to be copied here too, or requests under the override go out without it.
    HttpClient limited(client.baseUrl(), *ms, *ms);
    limited.headers() = client.headers();
    for (const auto &interceptor : client.interceptors())
        limited.addInterceptor(interceptor);
    for (const auto &listener : client.failureListeners())
        limited.addFailureListener(listener);
    limited.setLinkWatch(client.linkWatch());
    return limited;
}

HttpClient SalesServiceApi::recordClient(const QString &prefix)
{
    HttpClient client = scopedClient(prefix);
    // The observer takes the place of the watch that scopedClient() installed, and the short
    // client below inherits it through linkWatch().
    client.setLinkWatch(SalesLink::observer());
    if (!SalesLink::isStalled()) return client;
    // Asked right after a request that got no answer: worth one short question (a slow server
    // answers it), never another whole time-out.
    const int ms = std::min(kRecordReadWhileStalledMs, client.receiveTimeoutMs());
    // The cap never lengthens a limit: a receive time-out of 15000 ms drops to 4000, while one of
    // 2000 stays 2000. As in scopedClient(), everything else on the client has to be copied
    // across.
    HttpClient brief(client.baseUrl(), ms, ms);
    brief.headers() = client.headers();
    for (const auto &interceptor : client.interceptors())
        brief.addInterceptor(interceptor);
    for (const auto &listener : client.failureListeners())
        brief.addFailureListener(listener);
    // Set in addition to the two limits given to the constructor, with the same value.
    brief.setDeadlineMs(ms);
    brief.setLinkWatch(client.linkWatch());
    return brief;
}

QCoro::Task<HttpResponse> SalesServiceApi::tryGet(QStringList prefixes, QString path,
                                                  QUrlQuery query)
{
    // A GET changes nothing on the server: any failure may try the next address.
    return tryPrefixes(
        prefixes, [path, query](const HttpClient &client) { return client.get(path, query); },
        [](const HttpFailure &) { return true; });
}

bool SalesServiceApi::isUnknownAddress(const HttpFailure &failure)
{
    // These two statuses say that the address does not take the request, so a write can go to the
    // next prefix without being carried out twice. After a time-out or a server error the first
    // attempt may have taken effect, and such a failure has to stop the walk.
    return failure.status() == 404 || failure.status() == 405;
}

QCoro::Task<HttpResponse> SalesServiceApi::tryPost(QStringList prefixes, QString path,
                                                   QJsonValue body)
{
    return tryPrefixes(
        prefixes, [path, body](const HttpClient &client) { return client.post(path, body); },
        &SalesServiceApi::isUnknownAddress);
}

QCoro::Task<HttpResponse> SalesServiceApi::tryPatch(QStringList prefixes, QString path,
                                                    QJsonValue body)
{
    return tryPrefixes(
        prefixes, [path, body](const HttpClient &client) { return client.patch(path, body); },
        &SalesServiceApi::isUnknownAddress);
}

QCoro::Task<HttpResponse>
SalesServiceApi::tryPrefixes(QStringList prefixes,
                             std::function<QCoro::Task<HttpResponse>(const HttpClient &)> send,
                             std::function<bool(const HttpFailure &)> moveOn)
{
    // Tries the prefixes in order and returns the first reply that arrives. With "customers/" and
    // "customers/customers/", a failure at the first that `moveOn` accepts leads to the second;
    // one it refuses is rethrown at once. Exceptions other than HttpFailure are not caught here.
    std::optional<HttpFailure> last;
    for (qsizetype i = 0; i < prefixes.size(); ++i) {
        try {
            // The client lives in the coroutine's frame, so the reference handed to `send` stays
            // valid until the awaited request is done.
            const HttpClient client = scopedClient(prefixes.at(i));
            co_return co_await send(client);
        } catch (const HttpFailure &failure) {
            if (!moveOn(failure)) throw;
            last = failure;
        }
    }
    // Reached when no prefix gave a reply. The caller sees the failure of the last address tried;
    // with an empty list there is none, and the error below is thrown instead.
    if (last) throw *last;
    throw UserFacingError(QStringLiteral("No address to ask."));
}

QJsonObject SalesServiceApi::objectReply(const HttpResponse &reply)
{
    // An array, a plain value or an unreadable body all count as a failed request here, even
    // though the server answered with success.
    const QJsonValue body = reply.json();
    if (!body.isObject())
        throw UserFacingError(QStringLiteral("The server sent an unexpected reply."));
    return body.toObject();
}

QList<QJsonObject> SalesServiceApi::rowList(const HttpResponse &reply, bool allowData)
{
    return rowList(reply.json(), allowData);
}

QList<QJsonObject> SalesServiceApi::rowList(const QJsonValue &body, bool allowData)
{
    // `allowData` selects which page shapes listOf() accepts as holding the rows.
    const QJsonArray rows = lenient::listOf(body, allowData ? lenient::PageRows::ResultsOrData
                                                            : lenient::PageRows::ResultsOnly);
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : std::as_const(rows)) {
        // One row that is not an object rejects the whole list. Dropping it quietly would show a
        // shorter list as if it were complete.
        if (!row.isObject())
            throw UserFacingError(QStringLiteral("The server sent an unexpected list."));
        out.push_back(row.toObject());
    }
    return out;
}

// ---- Invoices, lines and payment lines ------------------------------------------------------

QCoro::Task<QJsonObject> SalesServiceApi::createDraft(SalesDraftRequest request)
{
    QJsonObject body{{QStringLiteral("warehouse"), request.warehouse},
                     {QStringLiteral("currency"), request.currency}};
    // Optional fields are left out when unset, not sent as null.
    if (request.business) body.insert(QStringLiteral("business"), *request.business);
    if (request.customer) body.insert(QStringLiteral("customer"), *request.customer);
    if (request.issueDate) body.insert(QStringLiteral("issue_date"), *request.issueDate);
    if (request.dueDate) body.insert(QStringLiteral("due_date"), *request.dueDate);
    if (request.note) body.insert(QStringLiteral("note"), *request.note);
    // This is the key findSaleByClientId() asks by, so an invoice whose reply got lost can still
    // be looked up by the id the client gave it.
    if (!request.clientId.trimmed().isEmpty())
        body.insert(QStringLiteral("offline_client_id"), request.clientId.trimmed());
    // A server that is not answering would hold the new invoice for a whole time-out before
    // the offline road: it is not sent, and so is kept offline at once.
    if (SalesLink::isStalled()) {
        // Gives the event loop one turn before throwing, so the failure reaches the caller after a
        // suspension, as that of a real request would, and not in the middle of its own call.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw SalesLink::stalledFailure(QStringLiteral("POST"), kSales);
    }
    co_return co_await postObject(kSales, QString(), body);
}

QCoro::Task<QJsonObject> SalesServiceApi::getSale(qint64 saleId)
{
    // Uses recordClient(), so while the link is stalled the wait is limited to the short time-out.
    const auto reply = co_await recordClient(kSales).get(seg(saleId) + QLatin1Char('/'));
    co_return objectReply(reply);
}

QCoro::Task<> SalesServiceApi::updateSaleHeader(QJsonObject header, qint64 saleId)
{
    // The body of the reply is not read; success is simply the absence of an exception.
    co_await tryPatch(QStringList(kSales), seg(saleId) + QLatin1Char('/'), header);
}

QCoro::Task<QJsonObject> SalesServiceApi::addItemFull(QJsonObject line, qint64 saleId)
{
    // This action is spelled with an underscore, unlike the hyphenated ones such as
    // "/return-to-draft/".
    co_return co_await postObject(kSales, seg(saleId) + QStringLiteral("/add_item/"), line);
}

QCoro::Task<> SalesServiceApi::updateSaleItemBody(QJsonObject line, qint64 itemId)
{
    // A line is addressed by its own id, outside the address of its invoice, so the sale id is not
    // needed. The same holds for deleting it.
    co_await tryPatch(QStringList(QStringLiteral("sale-items/")), seg(itemId) + QLatin1Char('/'),
                      line);
}

QCoro::Task<> SalesServiceApi::deleteItem(qint64 itemId)
{
    co_await scopedClient(QString()).deleteResource(QStringLiteral("sale-items/") + seg(itemId) +
                                                    QLatin1Char('/'));
}

QCoro::Task<QJsonObject> SalesServiceApi::createSalePaymentLine(QJsonObject body)
{
    // Payment lines have a single address, so the request goes straight to the client without the
    // walk over prefixes.
    const auto reply =
        co_await scopedClient(QString()).post(QStringLiteral("sale-payment-lines/"), body);
    co_return objectReply(reply);
}

QCoro::Task<QJsonObject> SalesServiceApi::updateSalePaymentLine(QJsonObject body, qint64 lineId)
{
    const auto reply = co_await scopedClient(QString()).patch(
        QStringLiteral("sale-payment-lines/") + seg(lineId) + QLatin1Char('/'), body);
    co_return objectReply(reply);
}

QCoro::Task<> SalesServiceApi::deleteSalePaymentLine(QString lineId)
{
    // The id arrives as text, so it is trimmed and percent-encoded before it becomes part of the
    // address. The integer overload below passes through here as well.
    co_await scopedClient(QString()).deleteResource(QStringLiteral("sale-payment-lines/") +
                                                    seg(lineId.trimmed()) + QLatin1Char('/'));
}

QCoro::Task<> SalesServiceApi::deleteSalePaymentLine(qint64 lineId)
{
    co_await deleteSalePaymentLine(QString::number(lineId));
}

QCoro::Task<QJsonObject> SalesServiceApi::approveSale(qint64 saleId)
{
    // The action takes no fields, but an empty JSON object is sent as the body. The two actions
    // below do the same.
    co_return co_await postObject(kSales, seg(saleId) + QStringLiteral("/approve/"), QJsonObject());
}

QCoro::Task<QJsonObject> SalesServiceApi::returnSaleToDraft(qint64 saleId)
{
    co_return co_await postObject(kSales, seg(saleId) + QStringLiteral("/return-to-draft/"),
                                  QJsonObject());
}

QCoro::Task<QJsonObject> SalesServiceApi::convertDraftInvoiceToQuotation(qint64 saleId)
{
    co_return co_await postObject(kSales, seg(saleId) + QStringLiteral("/to-quotation/"),
                                  QJsonObject());
}

QCoro::Task<std::optional<QJsonObject>> SalesServiceApi::findSaleByClientId(QString clientId)
{
    const QString id = clientId.trimmed();
    // Without an id the filter would select nothing in particular, so the answer is "not found"
    // and no request is made.
    if (id.isEmpty()) co_return std::nullopt;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("offline_client_id"), id);
    const auto reply = co_await recordClient(kSales).get(QString(), query);
    // The filter in the query is not relied on: each row has to carry the same trimmed id before
    // it is returned. A row with another id would otherwise be taken for the caller's invoice. No
    // value means the server answered without a match; a failed request throws instead.
    for (const QJsonObject &row : rowList(reply)) {
        if (lenient::toTrimmedString(row.value(QStringLiteral("offline_client_id"))) == id)
            co_return row;
    }
    co_return std::nullopt;
}

// ---- Quotations and special-order items -------------------------------------------------------

QCoro::Task<QList<QJsonObject>> SalesServiceApi::listQuotations(QString search)
{
    const QUrlQuery query = searchQuery({}, search);
    const auto reply = co_await tryGet(QStringList(kSales), QStringLiteral("quotations/"), query);
    // A reply that holds no list is a failure, never "no quotations".
    const QJsonValue body = reply.json();
    if (!lenient::listOrNull(body, lenient::PageRows::ResultsOrData))
        throw UserFacingError(QStringLiteral("The server sent an unexpected list."));
    // A quotation opens by its id: a row without one is no quotation, never a blank "DRAFT".
    const QList<QJsonObject> rows = rowList(body);
    list_reply::requireRows(rows, {QStringLiteral("a quotation")});
    co_return rows;
}

QCoro::Task<QJsonObject> SalesServiceApi::getQuotation(qint64 quotationId)
{
    co_return co_await getObject(kSales, QStringLiteral("quotations/") + seg(quotationId) +
                                             QLatin1Char('/'));
}

QCoro::Task<QJsonObject> SalesServiceApi::createQuotation(QJsonObject body)
{
    co_return co_await postObject(kSales, QStringLiteral("quotations/"), body);
}

QCoro::Task<QJsonObject> SalesServiceApi::updateQuotation(qint64 quotationId, QJsonObject body)
{
    const auto reply = co_await tryPatch(
        QStringList(kSales), QStringLiteral("quotations/") + seg(quotationId) + QLatin1Char('/'),
        body);
    co_return objectReply(reply);
}

QCoro::Task<> SalesServiceApi::deleteQuotation(qint64 quotationId)
{
    // The full address is given under an empty prefix; it names the same "sales/quotations/"
    // resource the other quotation calls reach through kSales.
    co_await scopedClient(QString()).deleteResource(QStringLiteral("sales/quotations/") +
                                                    seg(quotationId) + QLatin1Char('/'));
}

QCoro::Task<QJsonObject> SalesServiceApi::convertQuotationToInvoice(qint64 quotationId)
{
    co_return co_await postObject(
        kSales, QStringLiteral("quotations/") + seg(quotationId) + QStringLiteral("/to-invoice/"),
        QJsonObject());
}

QCoro::Task<QList<QJsonObject>> SalesServiceApi::listSpecialOrderItems(QString search)
{
    const QUrlQuery query = searchQuery({}, search);
    const auto reply =
        co_await tryGet(QStringList(kSales), QStringLiteral("special-order-items/"), query);
    co_return rowList(reply);
}

QCoro::Task<QJsonObject> SalesServiceApi::createSpecialOrderItem(QJsonObject body)
{
    co_return co_await postObject(kSales, QStringLiteral("special-order-items/"), body);
}

QCoro::Task<QJsonObject> SalesServiceApi::updateSpecialOrderItemStatus(qint64 itemId,
                                                                       QString status)
{
    // A PATCH with this one field, so nothing else about the item is sent.
    QJsonObject body;
    body.insert(QStringLiteral("status"), status);
    const auto reply = co_await scopedClient(QString()).patch(
        QStringLiteral("sales/special-order-items/") + seg(itemId) + QLatin1Char('/'), body);
    co_return objectReply(reply);
}

// ---- Look-ups -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>>
SalesServiceApi::serverNextInvoiceNumber(std::optional<qint64> businessId)
{
    // Taken before the wait and compared after it. If the session changed meanwhile, the number is
    // still returned but no longer stored for offline use.
    const quint64 epoch = SalesOfflineStore::sessionEpoch();
    QUrlQuery query;
    if (businessId) query.addQueryItem(QStringLiteral("business"), QString::number(*businessId));
    try {
        const auto reply =
            co_await tryGet(QStringList(kSales), QStringLiteral("next-invoice-number/"), query);
        const QJsonValue body = reply.json();
        if (!body.isObject()) co_return std::nullopt;
        const QString number =
            lenient::toString(body.toObject().value(QStringLiteral("invoice_no"))).trimmed();
        // A blank number counts as none and is not stored, so it cannot replace a usable one in
        // the offline store.
        if (number.isEmpty()) co_return std::nullopt;
        if (SalesOfflineStore::isSessionEpoch(epoch))
            SalesOfflineStore::cacheNextInvoiceNumber(businessId, number);
        co_return number;
    } catch (const std::exception &error) {
        // Only network errors go on to the caller, which may then use the stored number. Other
        // failures, such as a refused request, end as "no number".
        if (SalesOfflineStore::isNetworkError(error)) throw;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>>
SalesServiceApi::nextInvoiceNumberPreview(std::optional<qint64> businessId)
{
    // A coroutine cannot await inside a catch block, so the handler only notes the kind of failure
    // and the decision is made after it. When the server answers without a number, that empty
    // result is returned as it is and the stored one is not used.
    bool network = false;
    try {
        QCoro::Task<std::optional<QString>> asked = serverNextInvoiceNumber(businessId);
        co_return co_await asked;
    } catch (const std::exception &error) {
        network = SalesOfflineStore::isNetworkError(error);
    }
    if (!network) co_return std::nullopt;
    co_return SalesOfflineStore::loadNextInvoiceNumber(businessId);
}

QCoro::Task<std::optional<QJsonObject>> SalesServiceApi::latestFxRate(QString base, QString quote)
{
    const quint64 epoch = SalesOfflineStore::sessionEpoch();
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("base"), base);
        query.addQueryItem(QStringLiteral("quote"), quote);
        const auto reply = co_await tryGet(QStringList(QStringLiteral("payments/")),
                                           QStringLiteral("fxrates/latest/"), query);
        const QJsonObject body = objectReply(reply);
        // The rate is accepted under either name. The whole reply is stored beside the decimal,
        // because callers get an object back from the offline store too.
        const QJsonValue rate = firstPresent(body, {"rate", "fx_rate"});
        if (SalesOfflineStore::isSessionEpoch(epoch))
            SalesOfflineStore::cacheFxRate(base, quote, lenient::toDecimalStrippingCommas(rate),
                                           body);
        co_return body;
    } catch (...) {
    }
    // Here the stored rate answers for every kind of failure, a refused request or a malformed
    // reply included, unlike the look-ups that fall back only on network errors.
    co_return SalesOfflineStore::loadFxRate(base, quote);
}

QCoro::Task<std::optional<QJsonObject>>
SalesServiceApi::currentBusinessSettings(std::optional<qint64> businessId)
{
    const quint64 epoch = SalesOfflineStore::sessionEpoch();
    QUrlQuery query;
    if (businessId) query.addQueryItem(QStringLiteral("business"), QString::number(*businessId));
    bool network = false;
    try {
        const auto reply =
            co_await scopedClient(QString()).get(QStringLiteral("business-settings/me/"), query);
        const QJsonValue body = reply.json();
        // A reply of another shape gives no settings and leaves the stored ones untouched.
        if (!body.isObject()) co_return std::nullopt;
        if (SalesOfflineStore::isSessionEpoch(epoch))
            SalesOfflineStore::cacheBusinessSettings(body.toObject());
        co_return body.toObject();
    } catch (const std::exception &error) {
        network = SalesOfflineStore::isNetworkError(error);
    }
    if (!network) co_return std::nullopt;
    co_return SalesOfflineStore::loadBusinessSettings();
}

QCoro::Task<std::optional<qint64>> SalesServiceApi::currentBusinessId()
{
    // Tries four sources in turn: the server's settings, the headers of the shared client, the
    // stored id and the stored business JSON. The first positive id wins, and a failed request
    // only moves the search on.
    try {
        const auto reply =
            co_await scopedClient(QString()).get(QStringLiteral("business-settings/me/"));
        const QJsonValue body = reply.json();
        if (body.isObject()) {
            // The field may be the id itself or an object holding it: {"business": 7} and
            // {"business": {"id": 7}} both give 7.
            QJsonValue business = body.toObject().value(QStringLiteral("business"));
            if (business.isObject()) business = business.toObject().value(QStringLiteral("id"));
            if (const auto id = positiveId(lenient::toInt64OrNull(business))) co_return id;
        }
    } catch (...) {
    }

    const HttpHeaders &headers = ApiClient::client().headers();
    for (const QString &name : {QStringLiteral("X-Business-Id"), QStringLiteral("X-Business"),
                                QStringLiteral("business")}) {
        const auto value = findHeader(headers, name);
        if (!value) continue;
        if (const auto id = positiveId(intFromText(*value))) co_return id;
        // The first header that is present decides for all three. If "X-Business-Id" holds "0",
        // "X-Business" is not read and the search goes on with the stored preferences.
        break;
    }

    if (const auto id = positiveId(PreferencesStore::getInt(QStringLiteral("business_id"))))
        co_return id;
    const auto json = PreferencesStore::getString(QStringLiteral("business_json"));
    if (json && !json->trimmed().isEmpty()) {
        // Unreadable text gives a null document, which is not an object, so damaged preferences
        // end as "no business" and not as an error.
        const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8());
        if (doc.isObject()) {
            if (const auto id =
                    positiveId(lenient::toInt64OrNull(doc.object().value(QStringLiteral("id")))))
                co_return id;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<QList<QJsonObject>> SalesServiceApi::listInvoiceMoneyAccounts()
{
    const quint64 epoch = SalesOfflineStore::sessionEpoch();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("500"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
    query.addQueryItem(QStringLiteral("is_active"), QStringLiteral("true"));

    // From here on either `reply` or `error` is set. The first attempt's failure is dropped,
    // because the second attempt then gives a reply or an error of its own.
    std::optional<HttpResponse> reply;
    std::exception_ptr error;
    try {
        reply = co_await scopedClient(QStringLiteral("payments/"))
                    .get(QStringLiteral("accounts/"), query);
    } catch (...) {
    }
    if (!reply) {
        try {
            // The same resource once more, with the prefix moved into the path, so that another
            // client scope is used.
            reply =
                co_await scopedClient(QString()).get(QStringLiteral("payments/accounts/"), query);
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (reply) {
        try {
            // The store gets the accounts after this selection, so the offline list holds the same
            // rows the caller sees online. A malformed list throws into the handler below.
            const QList<QJsonObject> buckets =
                TilloraMoneyAccounts::invoiceReceiptAccountsFromAccounts(rowList(*reply));
            if (SalesOfflineStore::isSessionEpoch(epoch))
                SalesOfflineStore::cachePaymentAccounts(buckets);
            co_return buckets;
        } catch (...) {
            error = std::current_exception();
        }
    }
    // Only reached with `error` set, so rethrowing is valid. Stored accounts replace a network
    // failure; a malformed reply or a refusal goes to the caller.
    if (SalesOfflineStore::isNetworkError(error))
        co_return SalesOfflineStore::loadPaymentAccounts();
    std::rethrow_exception(error);
}

QCoro::Task<QList<QJsonObject>> SalesServiceApi::searchCustomers(QString search)
{
    // Taken before currentBusinessId(), which may itself wait for the server, so a session change
    // during that first wait counts as well.
    const quint64 epoch = SalesOfflineStore::sessionEpoch();
    const auto businessId = co_await currentBusinessId();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("20"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("full_name"));
    if (businessId) query.addQueryItem(QStringLiteral("business"), QString::number(*businessId));
    if (!search.trimmed().isEmpty()) query.addQueryItem(QStringLiteral("search"), search.trimmed());

    const QStringList prefixes = {QStringLiteral("customers/"),
                                  QStringLiteral("customers/customers/")};
    std::exception_ptr error;
    try {
        std::optional<HttpResponse> reply;
        try {
            // The short listing is tried at both prefixes first, and the full one only if neither
            // answers: "customers/mini/", "customers/customers/mini/", "customers/",
            // "customers/customers/". Up to four requests can therefore go out before the search
            // fails.
            reply = co_await tryGet(prefixes, QStringLiteral("mini/"), query);
        } catch (const HttpFailure &) {
        }
        if (!reply) reply = co_await tryGet(prefixes, QString(), query);

        QList<QJsonObject> rows;
        for (const QJsonObject &row : rowList(*reply, false)) {
            // Rows are rebuilt with fixed keys, so the live list and the stored one look alike
            // whichever address answered. Missing values become null, except the two names, which
            // become an empty text.
            QJsonObject out;
            put(out, QStringLiteral("id"), row.value(QStringLiteral("id")));
            // The two names fill in for each other: a row with only full_name "Ali" gets "Ali"
            // under both keys.
            put(out, QStringLiteral("name"), orEmpty(firstPresent(row, {"name", "full_name"})));
            put(out, QStringLiteral("full_name"),
                orEmpty(firstPresent(row, {"full_name", "name"})));
            put(out, QStringLiteral("phone"), row.value(QStringLiteral("phone")));
            put(out, QStringLiteral("email"), row.value(QStringLiteral("email")));
            put(out, QStringLiteral("avatar_url"),
                firstPresent(row, {"avatar_url", "profile_thumbnail_url", "profile_image_url",
                                   "profile_image"}));
            put(out, QStringLiteral("profile_thumbnail_url"),
                row.value(QStringLiteral("profile_thumbnail_url")));
            put(out, QStringLiteral("profile_image_url"),
                row.value(QStringLiteral("profile_image_url")));
            // Unlike the fields above, the codes are copied only when the server sent them, so an
            // absent code stays absent and does not turn into null.
            for (const QString &key : {QStringLiteral("code"), QStringLiteral("customer_code")}) {
                if (row.contains(key)) put(out, key, row.value(key));
            }
            rows.push_back(out);
        }
        // The last argument tells the store whether these rows come from an unfiltered search.
        if (SalesOfflineStore::isSessionEpoch(epoch))
            SalesOfflineStore::cacheCustomers(rows, businessId, search.trimmed().isEmpty());
        co_return rows;
    } catch (...) {
        error = std::current_exception();
    }
    // Offline, the store gets the same business and search text, and the caller receives its rows
    // in place of the error. Other failures are rethrown unchanged.
    if (SalesOfflineStore::isNetworkError(error))
        co_return SalesOfflineStore::loadCustomers(businessId, search);
    std::rethrow_exception(error);
}

QCoro::Task<QList<QJsonObject>> SalesServiceApi::searchWarehouses(QString search)
{
    const quint64 epoch = SalesOfflineStore::sessionEpoch();
    const QUrlQuery query = searchQuery(
        {{"limit", QStringLiteral("20")}, {"ordering", QStringLiteral("name")}}, search);
    std::exception_ptr error;
    try {
        std::optional<HttpResponse> reply;
        // The older address only when the newer one does not exist; a time-out or a dropped
        // connection would cost the same wait again there.
        try {
            reply = co_await scopedClient(QStringLiteral("inventory/"))
                        .get(QStringLiteral("warehouses/"), query);
        } catch (const HttpFailure &failure) {
            if (failure.status() != 404) throw;
        }
        if (!reply)
            reply = co_await scopedClient(QStringLiteral("warehouses/")).get(QString(), query);
        const QList<QJsonObject> rows = rowList(*reply, false);
        // A filtered search only adds to what is cached; a full one replaces it.
        if (SalesOfflineStore::isSessionEpoch(epoch))
            SalesOfflineStore::cacheWarehouses(rows, search.trimmed().isEmpty());
        co_return rows;
    } catch (...) {
        error = std::current_exception();
    }
    // Reached only after a failure was caught, since success returns inside the block; `error` is
    // therefore set for the rethrow below.
    if (SalesOfflineStore::isNetworkError(error))
        co_return SalesOfflineStore::loadWarehouses(search);
    std::rethrow_exception(error);
}

QCoro::Task<std::optional<QJsonObject>> SalesServiceApi::getWarehouse(qint64 warehouseId)
{
    bool network = false;
    try {
        std::optional<HttpResponse> reply;
        try {
            reply = co_await scopedClient(QStringLiteral("inventory/"))
                        .get(QStringLiteral("warehouses/") + seg(warehouseId) + QLatin1Char('/'));
        } catch (const HttpFailure &failure) {
            // Only a 404 leads to the older address. If that one answers 404 too, the failure ends
            // in the outer handler and, not being a network error, gives no warehouse.
            if (failure.status() != 404) throw;
        }
        if (!reply)
            reply = co_await scopedClient(QStringLiteral("warehouses/"))
                        .get(seg(warehouseId) + QLatin1Char('/'));
        const QJsonValue body = reply->json();
        if (!body.isObject()) co_return std::nullopt;
        co_return body.toObject();
    } catch (const std::exception &error) {
        network = SalesOfflineStore::isNetworkError(error);
    }
    // The stored copy is used only when the server could not be reached, so a warehouse the server
    // no longer has is not brought back from the store.
    if (!network) co_return std::nullopt;
    co_return SalesOfflineStore::loadWarehouse(warehouseId);
}

QCoro::Task<QList<QJsonObject>> SalesServiceApi::searchProducts(QString search)
{
    const QUrlQuery query = searchQuery(
        {{"limit", QStringLiteral("20")}, {"ordering", QStringLiteral("name")}}, search);
    // Asks up to three addresses. The failures of the first two are dropped whatever their kind,
    // while the third request stands outside a try block, so its failure is the one the caller
    // sees. There is no offline fallback here.
    std::optional<HttpResponse> reply;
    try {
        reply = co_await scopedClient(QStringLiteral("products/products/")).get(QString(), query);
    } catch (...) {
    }
    if (!reply) {
        try {
            reply = co_await scopedClient(QStringLiteral("products/"))
                        .get(QStringLiteral("products/"), query);
        } catch (...) {
        }
    }
    if (!reply) reply = co_await scopedClient(QStringLiteral("products/")).get(QString(), query);

    QList<QJsonObject> rows;
    for (const QJsonObject &row : rowList(*reply)) {
        // As with customers, rows are rebuilt with fixed keys so that callers need not know which
        // field names the answering address uses.
        QJsonObject out;
        put(out, QStringLiteral("id"), row.value(QStringLiteral("id")));
        // Name and SKU become an empty text when no candidate field is present; the other fields
        // become null.
        put(out, QStringLiteral("name"), orEmpty(firstPresent(row, {"name", "product_name"})));
        put(out, QStringLiteral("sku"), orEmpty(firstPresent(row, {"sku", "code", "barcode"})));
        // The general selling price is the last choice for price_usd: a row with only
        // selling_price 5 gets price_usd 5. price_slsh has no such fallback and becomes null in
        // that row.
        put(out, QStringLiteral("price_usd"),
            firstPresent(row, {"price_usd", "usd_price", "selling_price"}));
        put(out, QStringLiteral("price_slsh"), firstPresent(row, {"price_slsh", "slsh_price"}));
        put(out, QStringLiteral("selling_price"), row.value(QStringLiteral("selling_price")));
        put(out, QStringLiteral("uom"), row.value(QStringLiteral("uom")));
        rows.push_back(out);
    }
    co_return rows;
}

} // namespace mirvanto

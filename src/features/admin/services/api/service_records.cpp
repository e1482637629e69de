/*
 * Reads and writes money expenses, product usages with their lines, and expense categories over
 * REST. A caller builds a query or a draft, passes it with a ServiceRequestContext that supplies
 * the headers, and awaits the call; category calls take no context. List replies go through
 * rowsOf, and the expense and usage lists then check their rows for an id. The readers in
 * service_records take the returned objects apart and answer odd values with none, zero or a
 * default. Nothing is cached, so a caller sees a change only by reading again.
 */
#include "features/admin/services/api/service_records.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/list_reply.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonArray>

#include <cmath>

namespace mirvanto {

// Turns the context into request options. Without `businessHeaders` neither business header is set
// here; with it, both carry the same number.
HttpOptions ServiceRequestContext::options(QUrlQuery query) const
{
    HttpOptions o;
    o.query = std::move(query);
    if (businessHeaders) {
        o.headers.insert(QStringLiteral("X-Business"), QString::number(*businessHeaders));
        o.headers.insert(QStringLiteral("X-Business-Id"), QString::number(*businessHeaders));
    }
    if (expenseContext) o.headers.insert(QStringLiteral("X-Expense-Context"), QStringLiteral("1"));
    return o;
}

namespace service_records {

std::optional<qint64> intOf(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The same rule as ServiceItemsApi::wholeId: within 9e15 a double is exact for whole
        // numbers and fits qint64. A fraction is cut toward zero, so 7.9 gives 7, while the text
        // "7.9" gives none.
        if (!std::isfinite(d) || std::abs(d) > 9e15) return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// None means that the value is neither a number nor a text. The reader drops commas, so "1,200" is
// 1200.
std::optional<Decimal> decimalOf(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined() || v.isBool() || v.isArray() || v.isObject())
        return std::nullopt;
    return Decimal::fromJson(v, Decimal::Commas::Strip);
}

// For sums, where a missing or unreadable value must add nothing. Use decimalOf where "no value"
// and "zero" have to stay apart.
Decimal decimalOr0(const QJsonValue &v)
{
    const auto d = decimalOf(v);
    return d && d->isValid() ? *d : Decimal();
}

QString statusOf(const QJsonObject &record)
{
    const QJsonValue v = record.value(QStringLiteral("status"));
    const QString s = v.isString() ? v.toString().trimmed().toUpper() : QString();
    // A missing, blank or non-text status reads as DRAFT, so isDraft is true for such a record
    // too. " approved " gives "APPROVED".
    return s.isEmpty() ? QStringLiteral("DRAFT") : s;
}

bool isDraft(const QJsonObject &record)
{
    return statusOf(record) == QStringLiteral("DRAFT");
}

// Reads the lines nested in a usage object and makes no request; ServiceUsagesApi::lines fetches
// them from the server. A usage without a "lines" list gives an empty result, which looks the same
// as one that has no lines.
QList<QJsonObject> linesOf(const QJsonObject &usage)
{
    QList<QJsonObject> out;
    const QJsonValue lines = usage.value(QStringLiteral("lines"));
    if (!lines.isArray()) return out;
    for (const QJsonValue &v : lines.toArray())
        if (v.isObject()) out.push_back(v.toObject());
    return out;
}

// Sums quantity times unit cost over the nested lines: 2 at 3.50 and 1 at 4.00 give 11.00. A line
// with either value unreadable adds 0, and nothing is rounded here.
Decimal usageTotalUsd(const QJsonObject &usage)
{
    Decimal total;
    for (const QJsonObject &line : linesOf(usage))
        total += decimalOr0(line.value(QStringLiteral("qty"))) *
                 decimalOr0(line.value(QStringLiteral("unit_cost_usd")));
    return total;
}

// Checks only that the reply holds a list and skips entries that are not objects. Ids are not
// checked here, so a caller that needs them runs requireRows afterwards, as the expense and usage
// lists do.
QList<QJsonObject> rowsOf(const QJsonValue &reply)
{
    // A reply that holds no list is a failure to read it, never an empty list.
    const QJsonArray rows = list_reply::rowsOf(reply, QStringLiteral("records"));
    QList<QJsonObject> out;
    for (const QJsonValue &v : rows)
        if (v.isObject()) out.push_back(v.toObject());
    return out;
}

// An invalid date gives empty text, which is why addRange tests each bound first.
QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Writes whole units for a currency without decimal places and two places for the others, so 1250
// is "1250" in the first case and "1250.00" in the second.
QString amountText(Decimal amount, const QString &currency)
{
    return amount.fixed(TilloraCurrencies::decimalPlacesFor(currency) == 0 ? 0 : 2);
}

// Keeps at most 255 UTF-16 units; a shorter note passes unchanged.
QString cutNote(const QString &note)
{
    return note.left(255);
}

bool isAutoUsageLineNote(const QJsonObject &expense)
{
    const QJsonValue note = expense.value(QStringLiteral("note"));
    // The mark may stand anywhere in the note, but the match is case-sensitive. A note that is not
    // text counts as unmarked.
    return note.isString() && note.toString().contains(QStringLiteral("[auto-su-line:"));
}

} // namespace service_records

using namespace service_records;

namespace {

// Each path ends in a slash because idPath puts the id directly after it.
const QString kExpenses = QStringLiteral("service-expenses/");
const QString kUsages = QStringLiteral("service-usages/");
const QString kLines = QStringLiteral("service-usage-lines/");

// The two bounds are independent: either may be missing, which leaves the range open on that side.
// An invalid date is treated as missing, since it would otherwise be sent as an empty value.
void addRange(QUrlQuery &q, std::optional<QDate> from, std::optional<QDate> to)
{
    if (from && from->isValid()) q.addQueryItem(QStringLiteral("from"), dayText(*from));
    if (to && to->isValid()) q.addQueryItem(QStringLiteral("to"), dayText(*to));
}

// Gives the client for the expense, usage and line calls; the category calls use
// ApiClient::client() instead. Callers keep the result in a local, so it lives in the coroutine
// frame until the reply is in.
HttpClient root()
{
    return ApiClient::scoped(QString());
}

// For example, kExpenses with id 7 and "approve/" gives "service-expenses/7/approve/"; without a
// tail it ends after "7/".
QString idPath(const QString &base, qint64 id, const QString &tail = {})
{
    return base + QString::number(id) + QLatin1Char('/') + tail;
}

} // namespace

QJsonObject ServiceMoneyExpenseDraft::toJson() const
{
    // QJsonObject sorts its keys; the server reads them by name.
    QJsonObject o;
    o.insert(QStringLiteral("business"), business);
    // Always sent as null: an expense made from this draft belongs to no usage.
    o.insert(QStringLiteral("usage"), QJsonValue(QJsonValue::Null));
    if (category) o.insert(QStringLiteral("category"), *category);
    // Category and service item are left out when unset, not sent as null.
    if (!serviceItem.isUndefined() && !serviceItem.isNull())
        o.insert(QStringLiteral("service_item"), serviceItem);
    o.insert(QStringLiteral("description"), description.trimmed());
    o.insert(QStringLiteral("amount"), amountText(amount, currency));
    o.insert(QStringLiteral("currency"), currency.trimmed().toUpper());
    // The note is cut but not trimmed, so holds() trims both sides when it compares.
    o.insert(QStringLiteral("note"), cutNote(note));
    o.insert(QStringLiteral("pay_from_account"), payFromAccount);
    return o;
}

// Newest ids first, so an expense that was just added is among the first rows even when a business
// has more than 500. holds() relies on this order.
QUrlQuery ServiceExpensesApi::servicesListQuery(qint64 business)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("business"), QString::number(business));
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("500"));
    q.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-id"));
    return q;
}

QUrlQuery ServiceExpensesApi::productListQuery(qint64 business, std::optional<QDate> from,
                                               std::optional<QDate> to)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("business"), QString::number(business));
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("500"));
    q.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-created_at,-id"));
    // Both filters are applied by the server; rows are not filtered again here. The id breaks ties
    // between equal creation times, which keeps the order steady.
    q.addQueryItem(QStringLiteral("money_only"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("has_usage"), QStringLiteral("0"));
    addRange(q, from, to);
    return q;
}

QCoro::Task<QJsonValue> ServiceExpensesApi::listReply(QUrlQuery query,
                                                      ServiceRequestContext context)
{
    const HttpClient client = root();
    const HttpResponse reply = co_await client.get(kExpenses, context.options(std::move(query)));
    co_return reply.json();
}

QCoro::Task<QList<QJsonObject>> ServiceExpensesApi::list(QUrlQuery query,
                                                         ServiceRequestContext context)
{
    QCoro::Task<QJsonValue> reading = listReply(std::move(query), context);
    const QJsonValue reply = co_await std::move(reading);
    QList<QJsonObject> rows = rowsOf(reply);
    // A row without an id is no expense to approve or delete: the read failed.
    list_reply::requireRows(rows, {QStringLiteral("a service expense")});
    co_return rows;
}

// Tells whether the server already lists an expense like this draft. It compares against
// draft.toJson(), not the raw fields, so trimming, rounding and the cut note match what create()
// would have sent. Amount, currency, paying account, description and note must all agree; category
// and service item are not compared. Only the rows of servicesListQuery are searched, so false
// means "not among those", and a failed read throws instead of returning false.
QCoro::Task<bool> ServiceExpensesApi::holds(ServiceMoneyExpenseDraft draft,
                                            ServiceRequestContext context)
{
    QCoro::Task<QList<QJsonObject>> reading = list(servicesListQuery(draft.business), context);
    const QList<QJsonObject> rows = co_await std::move(reading);
    const QJsonObject sent = draft.toJson();
    const auto text = [](const QJsonObject &o, const char *key) {
        // Going through QVariant makes a missing or null field an empty text, so a null note on
        // the server equals a blank one in the draft.
        return o.value(QLatin1String(key)).toVariant().toString().trimmed();
    };
    for (const QJsonObject &row : rows) {
        // Compared as decimals because the server may send the amount as a number or as a text.
        if (decimalOf(row.value(QStringLiteral("amount"))) !=
            decimalOf(sent.value(QStringLiteral("amount"))))
            continue;
        if (text(row, "currency").toUpper() != text(sent, "currency")) continue;
        // A row whose account cannot be read as a whole number gives none, which differs from any
        // account, so the row is passed over.
        if (intOf(row.value(QStringLiteral("pay_from_account"))) != draft.payFromAccount) continue;
        if (text(row, "description") != text(sent, "description")) continue;
        if (text(row, "note") != text(sent, "note")) continue;
        co_return true;
    }
    co_return false;
}

// Hands back no object: the caller has to read the list again to see the new expense and its id.
QCoro::Task<> ServiceExpensesApi::create(ServiceMoneyExpenseDraft draft,
                                         ServiceRequestContext context)
{
    const HttpClient client = root();
    co_await client.post(kExpenses, draft.toJson(), context.options());
}

QCoro::Task<> ServiceExpensesApi::update(qint64 id, QString description, QString amount,
                                         QString currency, std::optional<qint64> business,
                                         ServiceRequestContext context)
{
    QJsonObject body;
    body.insert(QStringLiteral("description"), description.trimmed());
    // The amount arrives as typed text: "1,250.00" is sent as "1250.00". It is not rounded to the
    // currency's places here, unlike in the draft's toJson. `amount` is this coroutine's own copy,
    // so removing the commas leaves the caller's text alone.
    body.insert(QStringLiteral("amount"), amount.remove(QLatin1Char(',')).trimmed());
    const QString code = currency.trimmed().toUpper();
    // A record that names no currency keeps the one the server holds for it.
    if (!code.isEmpty()) body.insert(QStringLiteral("currency"), code);
    if (business) body.insert(QStringLiteral("business"), *business);
    const HttpClient client = root();
    co_await client.patch(idPath(kExpenses, id), body, context.options());
}

QCoro::Task<> ServiceExpensesApi::remove(qint64 id, ServiceRequestContext context)
{
    const HttpClient client = root();
    // The null QJsonValue fills the body argument so that the options with the context's headers
    // can follow it.
    co_await client.deleteResource(idPath(kExpenses, id), QJsonValue(), context.options());
}

// Only success or an exception comes back; the reply is not read, unlike in
// ServiceUsagesApi::approve.
QCoro::Task<> ServiceExpensesApi::approve(qint64 id, ServiceRequestContext context)
{
    const HttpClient client = root();
    co_await client.post(idPath(kExpenses, id, QStringLiteral("approve/")), QJsonObject(),
                         context.options());
}

// Takes no ServiceRequestContext, so this call adds no business or expense headers of its own. The
// limit is the caller's choice.
QCoro::Task<QList<QJsonObject>> ExpenseCategoriesApi::list(int limit)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
    q.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    const HttpResponse reply =
        co_await ApiClient::client().get(QStringLiteral("expense-categories/"), q);
    co_return rowsOf(reply.json());
}

QCoro::Task<QJsonObject> ExpenseCategoriesApi::create(QString name, QString code)
{
    QJsonObject body;
    body.insert(QStringLiteral("name"), name.trimmed());
    // A blank code is left out of the body, where a service item sends null for it.
    if (!code.trimmed().isEmpty()) body.insert(QStringLiteral("code"), code.trimmed());
    const HttpResponse reply =
        co_await ApiClient::client().post(QStringLiteral("expense-categories/"), body);
    co_return reply.object();
}

// "label" is read only when the "name" key is missing; an empty name stays empty. Name "Fuel" with
// code "F1" gives "Fuel (F1)", and a code that is not text is not shown.
QString ExpenseCategoriesApi::labelOf(const QJsonObject &category)
{
    QString name = category.value(QStringLiteral("name")).toString();
    if (!category.contains(QStringLiteral("name")))
        name = category.value(QStringLiteral("label")).toString();
    const QString code = category.value(QStringLiteral("code")).toString();
    if (!code.isEmpty()) name += QStringLiteral(" (") + code + QLatin1Char(')');
    return name;
}

// One body for both createLine and updateLine. The optional keys are left out when unset, but
// product, quantity, unit cost and note are always sent, so a draft for an update must hold the
// line's current values or it overwrites them.
QJsonObject ServiceUsageLineDraft::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("business"), business);
    if (usage) o.insert(QStringLiteral("usage"), *usage);
    if (!serviceItem.isUndefined() && !serviceItem.isNull())
        o.insert(QStringLiteral("service_item"), serviceItem);
    // Inserting an undefined value into a QJsonObject removes the key, so it is turned into null
    // to keep "product" in the body.
    o.insert(QStringLiteral("product"),
             product.isUndefined() ? QJsonValue(QJsonValue::Null) : product);
    if (warehouse) o.insert(QStringLiteral("warehouse"), *warehouse);
    o.insert(QStringLiteral("qty"), qty.trimmed());
    o.insert(QStringLiteral("unit_cost_usd"), unitCostUsd.trimmed());
    o.insert(QStringLiteral("note"), note.trimmed());
    return o;
}

QUrlQuery ServiceUsagesApi::productListQuery(qint64 business, std::optional<QDate> from,
                                             std::optional<QDate> to)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("business"), QString::number(business));
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("500"));
    // Sorted by the time performed, where the expense query sorts by creation time; the date range
    // goes under the same "from" and "to" keys.
    q.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-performed_at,-id"));
    addRange(q, from, to);
    return q;
}

// Lets the server filter by status. A record that lacks a status, which isDraft would accept, is
// found only if the server counts it as DRAFT.
QUrlQuery ServiceUsagesApi::draftsQuery(qint64 business)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("business"), QString::number(business));
    q.addQueryItem(QStringLiteral("status"), QStringLiteral("DRAFT"));
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("300"));
    q.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-performed_at,-id"));
    return q;
}

QCoro::Task<QJsonValue> ServiceUsagesApi::listReply(QUrlQuery query, ServiceRequestContext context)
{
    const HttpClient client = root();
    const HttpResponse reply = co_await client.get(kUsages, context.options(std::move(query)));
    co_return reply.json();
}

QCoro::Task<QList<QJsonObject>> ServiceUsagesApi::list(QUrlQuery query,
                                                       ServiceRequestContext context)
{
    QCoro::Task<QJsonValue> reading = listReply(std::move(query), context);
    const QJsonValue reply = co_await std::move(reading);
    QList<QJsonObject> rows = rowsOf(reply);
    // A row without an id is no usage to approve or delete: the read failed.
    list_reply::requireRows(rows, {QStringLiteral("a product expense")});
    co_return rows;
}

QCoro::Task<QJsonObject> ServiceUsagesApi::read(qint64 id, ServiceRequestContext context)
{
    const HttpClient client = root();
    const HttpResponse reply = co_await client.get(idPath(kUsages, id), context.options());
    const QJsonValue body = reply.json();
    // A reply that parses but is no object is raised as BadData with its status, so callers never
    // mistake it for an empty usage.
    if (!body.isObject())
        throw HttpFailure(HttpFailure::Kind::BadData,
                          QStringLiteral("The server sent no product expense."), reply.status());
    co_return body.toObject();
}

QCoro::Task<QJsonObject> ServiceUsagesApi::create(qint64 business, std::optional<qint64> category,
                                                  QString note, QDateTime performedAt,
                                                  ServiceRequestContext context)
{
    QJsonObject body;
    body.insert(QStringLiteral("business"), business);
    if (category) body.insert(QStringLiteral("category"), *category);
    body.insert(QStringLiteral("title"), QStringLiteral("Product Expense"));
    body.insert(QStringLiteral("note"), note.trimmed());
    // Written with milliseconds and without a zone offset, so the server receives the clock time
    // as `performedAt` holds it.
    body.insert(QStringLiteral("performed_at"),
                performedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    const HttpClient client = root();
    const HttpResponse reply = co_await client.post(kUsages, body, context.options());
    const QJsonValue created = reply.json();
    // Lines are posted separately and name their usage by id, so a reply without an object would
    // leave the caller with nothing to attach them to.
    if (!created.isObject())
        throw HttpFailure(HttpFailure::Kind::BadData,
                          QStringLiteral("The server sent no product expense."), reply.status());
    co_return created.toObject();
}

QCoro::Task<> ServiceUsagesApi::remove(qint64 id, ServiceRequestContext context)
{
    const HttpClient client = root();
    co_await client.deleteResource(idPath(kUsages, id), QJsonValue(), context.options());
}

QCoro::Task<QJsonObject> ServiceUsagesApi::approve(qint64 id, ServiceRequestContext context)
{
    const HttpClient client = root();
    const HttpResponse reply = co_await client.post(idPath(kUsages, id, QStringLiteral("approve/")),
                                                    QJsonObject(), context.options());
    // Returns the usage as the server sends it after approval, so the caller can take the new
    // status from it without another read.
    const QJsonValue body = reply.json();
    if (!body.isObject())
        throw HttpFailure(HttpFailure::Kind::BadData,
                          QStringLiteral("The server sent no product expense."), reply.status());
    co_return body.toObject();
}

// Fetches the lines in id order, up to 500. Their ids are not checked here, so a caller should
// read them with intOf before calling updateLine or removeLine.
QCoro::Task<QList<QJsonObject>> ServiceUsagesApi::lines(qint64 usage, ServiceRequestContext context)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("usage"), QString::number(usage));
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("500"));
    q.addQueryItem(QStringLiteral("ordering"), QStringLiteral("id"));
    const HttpClient client = root();
    const HttpResponse reply = co_await client.get(kLines, context.options(q));
    co_return rowsOf(reply.json());
}

QCoro::Task<QJsonObject> ServiceUsagesApi::createLine(ServiceUsageLineDraft line,
                                                      ServiceRequestContext context)
{
    const HttpClient client = root();
    const HttpResponse reply = co_await client.post(kLines, line.toJson(), context.options());
    co_return reply.object();
}

QCoro::Task<QJsonObject> ServiceUsagesApi::updateLine(qint64 id, ServiceUsageLineDraft line,
                                                      ServiceRequestContext context)
{
    const HttpClient client = root();
    const HttpResponse reply =
        co_await client.patch(idPath(kLines, id), line.toJson(), context.options());
    co_return reply.object();
}

QCoro::Task<> ServiceUsagesApi::removeLine(qint64 id, ServiceRequestContext context)
{
    const HttpClient client = root();
    co_await client.deleteResource(idPath(kLines, id), QJsonValue(), context.options());
}

} // namespace mirvanto

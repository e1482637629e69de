/*
 * Talks to the suppliers REST endpoints and turns replies into Supplier and SupplierBalance
 * values. Each request awaits its HTTP call inside a try block and reads the reply after it, so a
 * failed exchange and a badly shaped reply take separate paths. An HttpFailure goes through
 * errorText(), which digs a readable message out of the body; the balance request returns that
 * message as a note, while the other requests throw it as a UserFacingError. No state is kept
 * between calls, so they need no particular order.
 */
#include "features/admin/suppliers/suppliers_api.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

namespace mirvanto {

namespace {

// Builds the path below the client's "suppliers" scope, with the slash after the id included: 7
// gives "7/", and 7 with "balance/" gives "7/balance/". A rest must therefore not start with a
// slash.
QString idPath(qint64 id, const QString &rest = {})
{
    return QString::fromUtf8(QUrl::toPercentEncoding(QString::number(id))) + QLatin1Char('/') +
           rest;
}

// Stops a list, a scalar or an empty reply from being read as a supplier with blank fields:
// toObject() on such a value would quietly give an empty object.
QJsonObject objectOrThrow(const QJsonValue &body)
{
    if (!body.isObject()) throw UserFacingError(QStringLiteral("Unexpected supplier reply."));
    return body.toObject();
}

// A scalar's text, or a list's / object's compact JSON.
QString textOf(const OrderedJson &node)
{
    if (node.type == OrderedJson::Type::Scalar) {
        if (node.scalar.isNull() || node.scalar.isUndefined()) return QStringLiteral("null");
        return lenient::textForm(node.scalar);
    }
    return lenient::textForm(node.toJson());
}

// Picks the message from a parsed error body, or gives none so that errorText() can fall back to
// the status and the failure's message. An empty list and a bare scalar give none; an object
// always gives some text.
std::optional<QString> bodyText(const OrderedJson &body)
{
    if (body.isObject()) {
        if (const OrderedJson *detail = body.value(QStringLiteral("detail")))
            return textOf(*detail);
        // Keys and items run in parallel, so one index serves both. For {"phone": ["Too short",
        // "Bad"], "name": "Taken", "code": 5} the lines are "phone: Too short" and "name: Taken";
        // numbers, nested objects and empty lists add no line.
        QStringList lines;
        for (size_t i = 0; i < body.items.size(); ++i) {
            const OrderedJson &value = body.items[i];
            const QString &key = body.keys.at(qsizetype(i));
            if (value.isArray() && !value.items.empty())
                lines << key + QStringLiteral(": ") + textOf(value.items.front());
            else if (value.type == OrderedJson::Type::Scalar && value.scalar.isString())
                lines << key + QStringLiteral(": ") + value.scalar.toString();
        }
        const QString text = lines.join(QLatin1Char('\n')).trimmed();
        if (!text.isEmpty()) return text;
        // Reached when no field gave a line, as with {"code": 5}; the whole body is shown rather
        // than nothing.
        return lenient::textForm(body.toJson());
    }
    if (body.isArray() && !body.items.empty()) {
        QStringList parts;
        for (const OrderedJson &item : body.items)
            parts << textOf(item);
        return parts.join(QStringLiteral(", "));
    }
    return std::nullopt;
}

} // namespace

HttpClient SuppliersApi::client()
{
    return ApiClient::scoped(QStringLiteral("suppliers"));
}

// The body is tried before the status, so a 401 whose body carries its own "detail" shows that
// text, and the fixed login message appears only when the body yields nothing.
QString SuppliersApi::errorText(const HttpFailure &failure)
{
    if (failure.hasResponse() && !failure.rawBody().trimmed().isEmpty()) {
        const OrderedJson body = OrderedJson::body(failure.rawBody(), failure.body());
        if (const auto text = bodyText(body)) return *text;
    }
    if (failure.status() == 401) return QStringLiteral("401 Unauthorized - please log in again.");
    if (!failure.message().trimmed().isEmpty()) return failure.message();
    return QStringLiteral("Network error");
}

QCoro::Task<QList<Supplier>> SuppliersApi::fetchSuppliers(std::optional<QString> search)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("company_name"));
    // A missing search and one of spaces only both end up empty here, so "q" is left out and the
    // list is not narrowed.
    const QString q = search ? search->trimmed() : QString();
    if (!q.isEmpty()) query.addQueryItem(QStringLiteral("q"), q);
    HttpResponse reply;
    try {
        const HttpClient http = client();
        reply = co_await http.get(QString(), query);
    } catch (const HttpFailure &failure) {
        throw UserFacingError(errorText(failure));
    }
    const QJsonValue body = reply.json();
    // A reply that holds no list is a failure to read it, never "no suppliers".
    const QJsonArray rows =
        list_reply::rowsOf(body, QStringLiteral("suppliers"), lenient::PageRows::ResultsOnly);
    QList<Supplier> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        // One row that is not an object fails the whole call: with three rows and a bad second
        // one, the caller gets the error and not a list of one or two suppliers.
        if (!row.isObject()) throw UserFacingError(QStringLiteral("Unexpected supplier data."));
        out.append(Supplier::fromJson(row.toObject()));
    }
    co_return out;
}

QCoro::Task<Supplier> SuppliersApi::fetchSupplier(qint64 supplierId)
{
    HttpResponse reply;
    try {
        const HttpClient http = client();
        reply = co_await http.get(idPath(supplierId));
    } catch (const HttpFailure &failure) {
        throw UserFacingError(errorText(failure));
    }
    co_return Supplier::fromJson(objectOrThrow(reply.json()));
}

QCoro::Task<Supplier> SuppliersApi::createSupplier(Supplier supplier)
{
    HttpResponse reply;
    try {
        const HttpClient http = client();
        reply = co_await http.post(QString(), supplier.toPayload());
    } catch (const HttpFailure &failure) {
        throw UserFacingError(errorText(failure));
    }
    co_return Supplier::fromJson(objectOrThrow(reply.json()));
}

// The id of the edited supplier picks the record to patch, and previous only decides how the body
// is built. Both arguments are taken by value, so the coroutine owns its copies and the caller's
// objects may go away while the request is pending.
QCoro::Task<Supplier> SuppliersApi::updateSupplier(Supplier supplier,
                                                   std::optional<Supplier> previous)
{
    const QJsonObject body = previous ? supplier.toUpdatePayload(*previous) : supplier.toPayload();
    HttpResponse reply;
    try {
        const HttpClient http = client();
        reply = co_await http.patch(idPath(supplier.id), body);
    } catch (const HttpFailure &failure) {
        throw UserFacingError(errorText(failure));
    }
    co_return Supplier::fromJson(objectOrThrow(reply.json()));
}

QCoro::Task<SupplierBalance> SuppliersApi::fetchSupplierBalance(qint64 supplierId)
{
    HttpResponse reply;
    try {
        const HttpClient http = client();
        reply = co_await http.get(idPath(supplierId, QStringLiteral("balance/")));
    } catch (const HttpFailure &failure) {
        // The failure becomes an ordinary result that still carries the supplier's id, so a caller
        // has to look at the note to tell a failed load from a real zero balance. The reply is
        // read outside the try block, which is why a reply that is not an object still throws.
        SupplierBalance failed;
        failed.supplierId = supplierId;
        failed.note = errorText(failure);
        co_return failed;
    }
    co_return SupplierBalance::fromJson(supplierId, objectOrThrow(reply.json()));
}

} // namespace mirvanto

/*
 * Queries the shared ApiClient for supplier choices and purchase pages, and turns loosely shaped
 * JSON replies into typed lists. suppliers() leaves the parsing to choicesFrom(), while listPage()
 * reads its own body. Nothing is caught here, so a failed request surfaces in the coroutine that
 * awaits the call.
 */
#include "features/admin/suppliers/supplier_statement_api.h"

#include "core/network/api_client.h"
#include "core/utils/lenient.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace mirvanto {

// Both the id and the label must be usable for a row to survive, so the list can be shorter than
// the reply. Server order is kept and repeated ids are not merged.
QList<SupplierChoice> SupplierStatementApi::choicesFrom(const QJsonValue &body)
{
    QList<SupplierChoice> out;
    for (const QJsonObject &row : lenient::objectsOf(lenient::listOf(body))) {
        const QJsonValue idValue = lenient::firstPresent(row, {"id", "pk", "value"});
        const auto id = lenient::serverIdOf(idValue);
        const QString label = lenient::toTrimmedString(
            lenient::firstPresent(row, {"label", "name", "company_name", "supplier_name", "title",
                                        "display_name", "code"}));
        if (!id || label.isEmpty()) continue;
        out.append({*id, label});
    }
    return out;
}

QCoro::Task<QList<SupplierChoice>> SupplierStatementApi::suppliers(QString search)
{
    const QString q = search.trimmed();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("search"), q);
    query.addQueryItem(QStringLiteral("q"), q);
    query.addQueryItem(QStringLiteral("limit"), QString::number(kChoiceLimit));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("company_name"));
    const HttpResponse reply =
        co_await ApiClient::client().get(QStringLiteral("suppliers/"), query);
    co_return choicesFrom(reply.json());
}

QCoro::Task<SupplierStatementPage> SupplierStatementApi::listPage(QDate from, QDate to, int page,
                                                                  int pageSize, qint64 supplierId)
{
    QUrlQuery query;
    // An id of 0 or less sends no "supplier" parameter at all, so the request is then not narrowed
    // to one supplier.
    if (supplierId > 0) query.addQueryItem(QStringLiteral("supplier"), QString::number(supplierId));
    query.addQueryItem(QStringLiteral("date_from"), from.toString(QStringLiteral("yyyy-MM-dd")));
    query.addQueryItem(QStringLiteral("date_to"), to.toString(QStringLiteral("yyyy-MM-dd")));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-created_at"));
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(pageSize));
    const HttpResponse reply =
        co_await ApiClient::client().get(QStringLiteral("purchases/"), query);
    const QJsonValue body = reply.json();
    SupplierStatementPage out;
    if (body.isArray()) {
        // A bare array carries no total, so the count is the number of rows kept from it. An
        // object brings its own "count", which can exceed the rows of this page. Any other body
        // leaves the defaults: no rows and a count of 0.
        out.rows = lenient::objectsOf(body.toArray());
        out.count = int(out.rows.size());
    } else if (body.isObject()) {
        const QJsonObject o = body.toObject();
        out.rows = lenient::objectsOf(o.value(QStringLiteral("results")).toArray());
        out.count = int(lenient::toDoubleStrippingCommas(o.value(QStringLiteral("count"))));
    }
    co_return out;
}

} // namespace mirvanto

/*
 * Turns calls about purchase documents, their lines, payments, payables and look-ups into HTTP
 * requests on the shared ApiClient, and reads the JSON replies into plain rows and structs.
 * Requests are built by the small helpers at the top and by the toJson methods; replies pass
 * through readers such as pageFrom, idLabelRows and productRows. Workflow posts sent through
 * safePost report a refused request as a UserFacingError, while the direct client calls let
 * HttpFailure through. The longest path is receiveAll, which reads the document and its lines,
 * fills a goods receipt, applies it and then calls ensurePayable. No state is kept here between
 * calls, so a repeated receiveAll learns from the server what an earlier one left behind.
 */
#include "features/admin/purchases/purchases_api.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/network/list_reply.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "core/utils/page_rows.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <exception>

namespace mirvanto {

namespace {

QString segment(qint64 id)
{
    return QString::number(id);
}

// The path ends in a slash before the action is added, and each action brings its own closing
// slash: id 7 with "approve/" gives "purchases/7/approve/", and without an action "purchases/7/".
QString purchasePath(qint64 id, const QString &action = {})
{
    QString path = QStringLiteral("purchases/") + segment(id) + QLatin1Char('/');
    if (!action.isEmpty()) path += action;
    return path;
}

QString fixedText(const Decimal &value, int decimals)
{
    return value.fixed(decimals);
}

// Used on replies to writes that have already succeeded: a body that is no object gives an empty
// object instead of an error, so callers must expect missing keys.
QJsonObject objectOr(const QJsonValue &v)
{
    return v.isObject() ? v.toObject() : QJsonObject();
}

// A list reply, or an object's "results" list; anything else an empty list.
QList<QJsonObject> resultsRows(const QJsonValue &body)
{
    return lenient::objectsOf(lenient::listOf(body, lenient::PageRows::ResultsOnly));
}

// The rows of a list a screen shows: a reply that holds no list is a failure, never no rows.
QList<QJsonObject> strictRows(const QJsonValue &body, const QString &what)
{
    return lenient::objectsOf(list_reply::rowsOf(body, what, lenient::PageRows::ResultsOnly));
}

// "HTTP <status>", then " • " and a non-blank text body, or the entries of an object body.
QString failureText(int status, const OrderedJson &body)
{
    QString text = QStringLiteral("HTTP ") + QString::number(status);
    // An object lists its entries in the order OrderedJson holds them. Status 400 with a "detail"
    // of "Closed" and a "code" of "x" reads "HTTP 400 • detail: Closed | code: x".
    if (body.isObject()) {
        if (body.keys.isEmpty()) return text;
        QStringList parts;
        // keys and items run in parallel: entry i of one belongs to entry i of the other.
        for (std::size_t i = 0; i < body.items.size(); ++i)
            parts << body.keys.at(qsizetype(i)) + QStringLiteral(": ") + body.items[i].text();
        return text + QStringLiteral(" • ") + parts.join(QStringLiteral(" | "));
    }
    // Arrays, numbers, booleans, nulls and blank texts add nothing, so for them the status stands
    // alone. The blank test works on a trimmed copy; the text itself is shown untrimmed.
    if (!body.isArray() && body.scalar.isString() && !body.scalar.toString().trimmed().isEmpty())
        return text + QStringLiteral(" • ") + body.scalar.toString();
    return text;
}

// The POST of the workflow calls: a failure with a reply becomes "HTTP <status> • ...".
QCoro::Task<HttpResponse> safePost(QString path, QJsonValue body = QJsonObject())
{
    try {
        HttpResponse reply = co_await ApiClient::client().post(path, body);
        co_return reply;
    } catch (const HttpFailure &failure) {
        // Without a reply there is no status or body to show, so the original exception goes on
        // unchanged and callers can still tell a lost connection from a refusal.
        if (!failure.hasResponse()) throw;
        const OrderedJson body = OrderedJson::body(failure.rawBody(), failure.body());
        const QString text = failureText(failure.status(), body);
        throw UserFacingError(text);
    }
}

// Follows "next" links of a look-up (at most kMaxPages pages, stopping on a repeated link) and
// gathers the rows of every page.
QCoro::Task<QList<QJsonObject>> allLookupRows(QString path, QUrlQuery query)
{
    QList<QJsonObject> rows;
    // The query goes only with the first request. Later pages are fetched by their link alone,
    // which has to carry its own parameters.
    HttpResponse first = co_await ApiClient::client().get(path, query);
    QJsonValue body = first.json();
    // Links already followed. A server whose page points back to an earlier link would otherwise
    // be read again and again up to the page limit, and its rows would appear several times.
    QSet<QString> seen;
    for (int page = 1;; ++page) {
        rows +=
            lenient::objectsOf(list_reply::rowsOf(body, path, lenient::PageRows::ResultsOrData));
        const QString next = lenient::nextLink(body);
        // The rows of the current page are already added when this is tested, and page starts at
        // 1, so exactly kMaxPages pages can be gathered. Reaching the limit is no error: the rows
        // found so far are returned.
        if (next.isEmpty() || page >= PurchasesApi::kMaxPages || seen.contains(next)) break;
        seen.insert(next);
        const QString address = ApiClient::rebaseApiUri(next).toString();
        HttpResponse more = co_await ApiClient::client().get(address);
        body = more.json();
    }
    co_return rows;
}

// The search text is sent under both "search" and "q", and is sent even when empty, as warehouses
// and moneyAccounts do to list everything.
QUrlQuery lookupQuery(const QString &search, const QString &ordering)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("search"), search);
    query.addQueryItem(QStringLiteral("q"), search);
    query.addQueryItem(QStringLiteral("limit"), QString::number(PurchasesApi::kLookupPageLimit));
    query.addQueryItem(QStringLiteral("ordering"), ordering);
    return query;
}

// A product amount: a number, or a non-blank text that reads as one, kept as its exact text;
// else none.
QJsonValue productAmount(const QJsonValue &v)
{
    // A JSON number passes through untouched, and zero is a valid amount. The text " 12.50 " is
    // trimmed and parsed, while "abc" or a blank text gives null, which callers treat as "no
    // amount here".
    if (v.isDouble()) return v;
    if (v.isString() && !v.toString().trimmed().isEmpty()) {
        const auto d = Decimal::parse(v.toString().trimmed());
        if (d) return d->toText();
    }
    return QJsonValue(QJsonValue::Null);
}

// The keys are tried in the order given, so the preferred name must come first. The default is
// used only when the look-up yields undefined.
QJsonValue firstPresentOr(const QJsonObject &row, std::initializer_list<const char *> keys,
                          const QJsonValue &def)
{
    const QJsonValue v = lenient::firstPresent(row, keys);
    return v.isUndefined() ? def : v;
}

// Null and undefined become an empty text here, so that the word "null" cannot end up in a label
// or a currency.
QString asText(const QJsonValue &v)
{
    if (v.isString()) return v.toString();
    if (v.isNull() || v.isUndefined()) return {};
    return lenient::textForm(v);
}

// One product line of a goods receipt.
struct ReceiptEntry
{
    // The id of the purchase line, not of the product; it is sent as "purchase_item". receiveAll
    // adds an entry only when qty is above zero.
    qint64 line = 0;
    qint64 product = 0;
    Decimal qty;
};

// A goods receipt of the document that an earlier attempt created and did not apply, with the
// purchase lines it already holds; none when there is none or the server cannot list them.
struct OpenReceipt
{
    qint64 id = 0;
    QSet<qint64> lines;
};

// One sign is enough: either flag being true, or one of the four status words in any letter case.
// A flag that is false does not settle the matter, because the status is still looked at.
bool isApplied(const QJsonObject &receipt)
{
    for (const char *key : {"applied", "is_applied"}) {
        const QJsonValue v = receipt.value(QLatin1String(key));
        if (v.isBool() && v.toBool()) return true;
    }
    const QString status =
        lenient::toTrimmedString(receipt.value(QStringLiteral("status"))).toUpper();
    return status == QStringLiteral("APPLIED") || status == QStringLiteral("POSTED") ||
           status == QStringLiteral("COMPLETED") || status == QStringLiteral("RECEIVED");
}

// Looks for a receipt that receiveAll can continue. The result is best effort: any exception, even
// one from reading the items after a receipt was found, gives none, and receiveAll then creates a
// new receipt.
QCoro::Task<std::optional<OpenReceipt>> openReceiptOf(qint64 purchase)
{
    std::optional<OpenReceipt> found;
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("purchase"), QString::number(purchase));
        QCoro::Task<HttpResponse> listing =
            ApiClient::client().get(QStringLiteral("goods-receipts/"), query);
        const HttpResponse reply = co_await std::move(listing);
        for (const QJsonObject &row : resultsRows(reply.json())) {
            const auto id = lenient::idOf(row.value(QStringLiteral("id")));
            // The purchase is compared again although the query already asks for it, so a server
            // that ignores the filter cannot hand over another document's receipt. A row without a
            // readable purchase compares unequal and is skipped too.
            if (!id || lenient::idOf(row.value(QStringLiteral("purchase"))) != purchase ||
                isApplied(row))
                continue;
            // With several unapplied receipts the highest id wins, whatever order the server lists
            // them in: of 14, 31 and 22 the choice is 31.
            if (!found || *id > found->id) found = OpenReceipt{*id, {}};
        }
        if (!found) co_return std::nullopt;
        QUrlQuery itemsQuery;
        itemsQuery.addQueryItem(QStringLiteral("receipt"), QString::number(found->id));
        QCoro::Task<HttpResponse> reading =
            ApiClient::client().get(QStringLiteral("goods-receipt-items/"), itemsQuery);
        const HttpResponse items = co_await std::move(reading);
        for (const QJsonObject &row : resultsRows(items.json())) {
            const auto receipt = lenient::idOf(row.value(QStringLiteral("receipt")));
            // Only a row that names a different receipt is passed over. A row that names none is
            // taken to belong to the one asked for.
            if (receipt && *receipt != found->id) continue;
            if (const auto line = lenient::idOf(row.value(QStringLiteral("purchase_item"))))
                found->lines.insert(*line);
        }
    } catch (...) {
        // A server that cannot list receipts gets a new one, as before.
        co_return std::nullopt;
    }
    co_return found;
}

Decimal quantityOf(const QJsonValue &v)
{
    return lenient::toDecimal(v, Decimal());
}

} // namespace

// ---- Shapes ------------------------------------------------------------------------------

QJsonObject PurchaseMoneyAccount::toJson() const
{
    // Inserting an undefined value into a QJsonObject leaves the key out, so an undefined balance
    // is written as null and the key is present either way.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("label"), label},
            {QStringLiteral("name"), name},
            {QStringLiteral("currency"), currency},
            {QStringLiteral("balance"), balance.isUndefined() ? QJsonValue() : balance}};
}

// Needs both an id and a name; otherwise there is no account to choose and the row is dropped by
// accountRows. The currency is stored in upper case.
std::optional<PurchaseMoneyAccount> PurchaseMoneyAccount::fromJson(const QJsonObject &row)
{
    const auto id = PurchasesApi::lookupId(row);
    const QString name = PurchasesApi::lookupLabel(row);
    if (!id || name.isEmpty()) return std::nullopt;
    PurchaseMoneyAccount a;
    a.id = *id;
    a.name = name;
    a.currency = asText(row.value(QStringLiteral("currency"))).toUpper();
    a.balance = row.value(QStringLiteral("balance"));
    if (a.balance.isUndefined()) a.balance = QJsonValue();
    // The label is composed from what is known: "Cash" with currency "usd" and balance "120.50"
    // gives "Cash (USD - 120.50)", without a balance "Cash (USD)". Without a currency the balance
    // is left out as well, since a bare figure would not say what it counts.
    if (a.currency.isEmpty()) {
        a.label = name;
    } else {
        a.label = name + QStringLiteral(" (") + a.currency;
        if (!a.balance.isNull()) a.label += QStringLiteral(" - ") + asText(a.balance);
        a.label += QLatin1Char(')');
    }
    return a;
}

// The link is judged by its trimmed text, so a blank one means there is no further page, just as
// an empty one does.
bool PurchasePage::hasNext() const
{
    return !lenient::toTrimmedString(next).isEmpty();
}

bool PurchasePage::hasPrevious() const
{
    return !lenient::toTrimmedString(previous).isEmpty();
}

// Letter case and outer spaces do not matter. Any other kind, an empty one included, is treated as
// a product by toJson.
bool PurchaseLineBody::isFixedAsset() const
{
    return itemKind.trimmed().toUpper() == QStringLiteral("FIXED_ASSET");
}

// The body of both addItem and updateItem. Optional texts that are blank and optional numbers that
// are unset are left out rather than sent empty, and amounts go as decimal text so that no digits
// are lost in a floating-point number.
QJsonObject PurchaseLineBody::toJson() const
{
    const bool asset = isFixedAsset();
    QJsonObject o;
    o.insert(QStringLiteral("purchase"), purchaseId);
    o.insert(QStringLiteral("item_kind"),
             asset ? QStringLiteral("FIXED_ASSET") : QStringLiteral("PRODUCT"));
    // The product id goes only with a product line: a fixed asset that still carries one from an
    // earlier choice does not send it.
    if (!asset && productId) o.insert(QStringLiteral("product"), *productId);
    o.insert(QStringLiteral("qty_ordered"), PurchasesApi::plainDecimal(qty));
    if (!unitCode.trimmed().isEmpty())
        o.insert(QStringLiteral("unit_code"), unitCode.trimmed().toLower());
    if (!unitName.trimmed().isEmpty()) o.insert(QStringLiteral("unit_name"), unitName.trimmed());
    // A factor of zero or less cannot convert a quantity to the base unit, so the key is omitted.
    // A valid factor of 12 is asked for with six decimals, the costs with four.
    if (unitFactor.isPositive())
        o.insert(QStringLiteral("unit_factor_to_base"), fixedText(unitFactor, 6));
    o.insert(QStringLiteral("unit_cost"), fixedText(unitCost, 4));
    if (!currency.trimmed().isEmpty())
        o.insert(QStringLiteral("currency"), currency.trimmed().toUpper());
    o.insert(QStringLiteral("unit_cost_native"), fixedText(unitCostNative, 4));
    if (fxRate) o.insert(QStringLiteral("fx_rate_used"), fixedText(*fxRate, 6));
    if (!batchNo.trimmed().isEmpty()) o.insert(QStringLiteral("batch_no"), batchNo.trimmed());
    if (!expiryDate.trimmed().isEmpty())
        o.insert(QStringLiteral("expiry_date"), expiryDate.trimmed());
    // Both percentages go out as fixed text with each line, on creation and on the PATCH of an
    // update alike; PurchaseLineBody has no say in them here.
    o.insert(QStringLiteral("discount_percent"), QStringLiteral("0.0"));
    o.insert(QStringLiteral("tax_percent"), QStringLiteral("0.0"));
    // The asset fields belong to fixed assets alone, so values left in the struct on a product
    // line stay here. A useful life of zero months means "not given" and is omitted, while a
    // residual value of zero is sent once it is set.
    if (asset) {
        if (assetCategory) o.insert(QStringLiteral("asset_category"), *assetCategory);
        if (!assetName.trimmed().isEmpty())
            o.insert(QStringLiteral("asset_name"), assetName.trimmed());
        if (!assetDescription.trimmed().isEmpty())
            o.insert(QStringLiteral("asset_description"), assetDescription.trimmed());
        if (assetUsefulLifeMonths > 0)
            o.insert(QStringLiteral("asset_useful_life_months"), assetUsefulLifeMonths);
        if (assetResidualValue)
            o.insert(QStringLiteral("asset_residual_value"), fixedText(*assetResidualValue, 2));
        if (!assetDepreciationMethod.trimmed().isEmpty())
            o.insert(QStringLiteral("asset_depreciation_method"),
                     assetDepreciationMethod.trimmed().toUpper());
        if (!assetAvailableForUseDate.trimmed().isEmpty())
            o.insert(QStringLiteral("asset_available_for_use_date"),
                     assetAvailableForUseDate.trimmed());
    }
    return o;
}

// The purchase id is not part of this body; postCashPayment puts it in the path.
QJsonObject PurchaseCashPayment::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("money_account"), moneyAccount);
    o.insert(QStringLiteral("amount"), PurchasesApi::plainDecimal(amount));
    if (!reference.trimmed().isEmpty()) o.insert(QStringLiteral("reference"), reference.trimmed());
    if (!note.trimmed().isEmpty()) o.insert(QStringLiteral("note"), note.trimmed());
    // Sent explicitly on each payment, so posting one from here asks the server not to approve it
    // in the same step.
    o.insert(QStringLiteral("approve_now"), false);
    // The key appears only when the flag is set: its absence, not a false value, stands for a
    // payment that is not marked as full.
    if (fullPaid) o.insert(QStringLiteral("full_paid"), true);
    return o;
}

// ---- Readers -------------------------------------------------------------------------------

QString PurchasesApi::plainDecimal(const Decimal &value)
{
    // Gives text that holds a decimal point: 12 becomes "12.0", while 12.50 keeps the digits
    // toText gives it. Nothing is rounded, unlike fixedText, which asks for a set number of
    // decimals.
    QString text = value.toText();
    if (text.isEmpty()) return QStringLiteral("0.0");
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

// The same wording as safePost gives, for a body already converted to QJsonValue. The order in
// which the server sent an object's keys is lost by then, so entries may be listed differently.
QString PurchasesApi::convertedFailureText(int status, const QJsonValue &body)
{
    return failureText(status, OrderedJson::fromJson(body));
}

// Accepts a number or a text, as the look-up lists may send either. A number loses its fraction,
// so 7.9 gives 7; a text must be a whole number after trimming, so " 42 " gives 42 but "42.0"
// gives none.
std::optional<qint64> PurchasesApi::lookupId(const QJsonObject &row)
{
    const QJsonValue v = lenient::firstPresent(row, {"id", "pk", "value"});
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A double holds every whole number exactly up to about 9.007e15 (2^53). Past the bound
        // the id could already be a neighbouring one, and converting a far larger value to qint64
        // would be undefined behaviour.
        if (!std::isfinite(d) || std::abs(d) > 9e15) return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 id = v.toString().trimmed().toLongLong(&ok);
        if (ok) return id;
    }
    return std::nullopt;
}

// The order of the keys is the order of preference: a ready-made label comes first and a code
// last. The result is empty when none is there, which callers take as a reason to skip the row.
QString PurchasesApi::lookupLabel(const QJsonObject &row)
{
    return asText(lenient::firstPresent(
        row, {"label", "name", "company_name", "supplier_name", "title", "display_name", "code"}));
}

PurchasePage PurchasesApi::pageFrom(const QJsonValue &body)
{
    // The links start as null, not undefined, so a bare list, which has none, looks the same as a
    // last page.
    PurchasePage page;
    page.next = QJsonValue();
    page.previous = QJsonValue();
    // A reply that holds no list is a failure to read it, never "no purchases".
    const QJsonArray rows =
        list_reply::rowsOf(body, QStringLiteral("purchases"), lenient::PageRows::ResultsOnly);
    // A bare list has no envelope, so the count is the length of the list itself and the summary
    // is left untouched. That keeps "no summary was sent" apart from the empty one set below.
    if (body.isArray()) {
        page.results = lenient::objectsOf(rows);
        page.count = int(rows.size());
    } else {
        const QJsonObject o = body.toObject();
        // The count comes from the envelope and may exceed the rows on this page; 0 stands in when
        // it is missing or unreadable.
        page.count = lenient::toIntFromDecimal(o.value(QStringLiteral("count")), 0);
        page.next = o.value(QStringLiteral("next"));
        page.previous = o.value(QStringLiteral("previous"));
        if (page.next.isUndefined()) page.next = QJsonValue();
        if (page.previous.isUndefined()) page.previous = QJsonValue();
        page.results = lenient::objectsOf(rows);
        // A summary that is there but not one record, or one of nulls, is a failure, not a
        // business of zeros.
        const QJsonValue summary = o.value(QStringLiteral("summary"));
        // A missing or null summary is stored as an empty object. Any other value has to be a
        // single record, which recordOf checks.
        page.summary = summary.isUndefined() || summary.isNull()
                           ? QJsonObject()
                           : list_reply::recordOf(summary, QStringLiteral("summary of purchases"));
        // An empty object passes, since it is also how a missing summary is stored above. A
        // summary with keys but no values in them fails the whole page.
        if (!page.summary->isEmpty() && !list_reply::holdsValue(*page.summary))
            throw HttpFailure(HttpFailure::Kind::BadData,
                              QStringLiteral("The server's answer holds no summary of purchases."));
    }
    // A row without a valid id is no purchase to show or open.
    list_reply::requireRows(page.results, {QStringLiteral("a purchase")});
    return page;
}

// Rows without a usable id or a label are dropped silently, because a choice needs something to
// send and something to show. The order of the remaining rows is kept.
QList<PurchaseIdLabel> PurchasesApi::idLabelRows(const QJsonValue &body)
{
    QList<PurchaseIdLabel> out;
    for (const QJsonObject &row :
         lenient::objectsOf(lenient::listOf(body, lenient::PageRows::ResultsOrData))) {
        const auto id = lookupId(row);
        const QString label = lookupLabel(row);
        if (!id || label.isEmpty()) continue;
        out.append({*id, label});
    }
    return out;
}

QList<PurchaseMoneyAccount> PurchasesApi::accountRows(const QJsonValue &body)
{
    QList<PurchaseMoneyAccount> out;
    for (const QJsonObject &row :
         lenient::objectsOf(lenient::listOf(body, lenient::PageRows::ResultsOrData))) {
        // A closed account pays nothing: it is not offered.
        if (!lenient::toBool(row.value(QStringLiteral("is_active")), true)) continue;
        if (auto a = PurchaseMoneyAccount::fromJson(row)) out.append(*a);
    }
    return out;
}

// Brings rows from differently shaped lists to one set of keys, so that screens need not know
// which path of products answered. A row whose id cannot be read is left out.
QList<QJsonObject> PurchasesApi::productRows(const QJsonValue &body)
{
    QList<QJsonObject> out;
    for (const QJsonObject &row : resultsRows(body)) {
        // "product" comes before "id" because a stock balance has an id of its own: a row with id
        // 5 and product 12 stands for product 12.
        const QJsonValue idValue =
            lenient::firstPresent(row, {"product", "product_id", "id", "pk", "value"});
        std::optional<qint64> id;
        if (idValue.isDouble() && std::isfinite(idValue.toDouble()))
            id = qint64(std::trunc(idValue.toDouble()));
        else if (idValue.isString()) {
            bool ok = false;
            const qint64 parsed = idValue.toString().trimmed().toLongLong(&ok);
            if (ok) id = parsed;
        }
        if (!id) continue;
        // The label falls back step by step: label or product_name, then lookupLabel, then sku or
        // barcode, and at last "Product #12" built from the id. An explicit label that turns out
        // empty goes straight on to sku or barcode.
        QJsonValue labelValue = lenient::firstPresent(row, {"label", "product_name"});
        QString label = labelValue.isUndefined() ? lookupLabel(row) : asText(labelValue);
        if (label.isEmpty()) {
            const QJsonValue alt = lenient::firstPresent(row, {"sku", "barcode"});
            label = alt.isUndefined() ? QStringLiteral("Product #") + QString::number(*id)
                                      : asText(alt);
        }
        const QJsonValue nameValue = lenient::firstPresent(row, {"product_name", "name"});
        const QString name = nameValue.isUndefined() ? label : asText(nameValue);
        const QJsonValue last = productAmount(row.value(QStringLiteral("last_purchase_cost")));
        const QJsonValue avg = productAmount(row.value(QStringLiteral("avg_cost")));
        QJsonValue unit = productAmount(row.value(QStringLiteral("unit_cost")));
        if (unit.isNull()) unit = productAmount(row.value(QStringLiteral("cost")));
        // The last purchase cost is preferred, then the average, then the plain unit cost. With no
        // last cost, an average of "4.20" and a unit cost of 5, the cost is "4.20". Only null is
        // passed over, so a last cost of 0 still wins over an average of 4.20.
        const QJsonValue cost = !last.isNull() ? last : (!avg.isNull() ? avg : unit);
        QJsonObject n;
        n.insert(QStringLiteral("id"), *id);
        n.insert(QStringLiteral("label"), label);
        n.insert(QStringLiteral("name"), name);
        // Missing descriptive texts become empty strings, while missing units, stock and selling
        // price become null, so that "unknown" is not mistaken for zero.
        n.insert(QStringLiteral("sku"), firstPresentOr(row, {"sku", "code"}, QString()));
        n.insert(QStringLiteral("barcode"),
                 firstPresentOr(row, {"barcode", "bar_code"}, QString()));
        n.insert(QStringLiteral("category"),
                 firstPresentOr(row, {"category", "category_name"}, QString()));
        n.insert(QStringLiteral("base_unit"), firstPresentOr(row, {"base_unit", "uom"}, QString()));
        n.insert(QStringLiteral("unit_family"), firstPresentOr(row, {"unit_family"}, QString()));
        n.insert(QStringLiteral("units"), firstPresentOr(row, {"units"}, QJsonValue()));
        n.insert(QStringLiteral("onhand"),
                 firstPresentOr(row, {"onhand", "qty", "balance", "avail"}, QJsonValue()));
        n.insert(QStringLiteral("selling_price"),
                 firstPresentOr(row, {"selling_price", "product_selling_price", "price", "selling"},
                                QJsonValue()));
        // The chosen cost is stored under both names. The last and average costs are kept beside
        // it, so a reader can still see which of them was known.
        n.insert(QStringLiteral("cost_price"), cost);
        n.insert(QStringLiteral("unit_cost"), cost);
        n.insert(QStringLiteral("last_purchase_cost"), last);
        n.insert(QStringLiteral("avg_cost"), avg);
        out.append(n);
    }
    return out;
}

// ---- Documents -----------------------------------------------------------------------------

QCoro::Task<PurchasePage> PurchasesApi::listPage(QDate from, QDate to, int page, int pageSize,
                                                 std::optional<qint64> supplierId,
                                                 QString documentType)
{
    QUrlQuery query;
    const QString type = documentType.trimmed().toUpper();
    if (!type.isEmpty()) query.addQueryItem(QStringLiteral("document_type"), type);
    // Only a positive id narrows the list; an unset, zero or negative one means all suppliers, and
    // the parameter is then not sent.
    if (supplierId && *supplierId > 0)
        query.addQueryItem(QStringLiteral("supplier"), QString::number(*supplierId));
    // The dates are written in ISO form, whatever the display format of the user. An invalid QDate
    // formats as an empty text, and its parameter is sent all the same.
    query.addQueryItem(QStringLiteral("date_from"), from.toString(QStringLiteral("yyyy-MM-dd")));
    query.addQueryItem(QStringLiteral("date_to"), to.toString(QStringLiteral("yyyy-MM-dd")));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-created_at"));
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("page_size"), QString::number(pageSize));
    const HttpResponse reply =
        co_await ApiClient::client().get(QStringLiteral("purchases/"), query);
    // A page holds at most the rows asked for.
    co_return pageFrom(lenient::withPageRows(reply.json(), pageSize));
}

QCoro::Task<QJsonObject> PurchasesApi::getPurchase(qint64 id)
{
    const HttpResponse reply = co_await ApiClient::client().get(purchasePath(id));
    // A document that is not one record is a failure to read it, not an empty document.
    co_return list_reply::recordOf(reply.json(), QStringLiteral("purchase"));
}

// With an id the header is replaced by PUT, without one it is created by POST. It bypasses
// safePost, so a refusal reaches the caller as HttpFailure with its status and body intact.
QCoro::Task<QJsonObject> PurchasesApi::saveHeader(QJsonObject body, std::optional<qint64> id)
{
    HttpResponse reply;
    if (id) {
        reply = co_await ApiClient::client().put(purchasePath(*id), body);
    } else {
        reply = co_await ApiClient::client().post(QStringLiteral("purchases/"), body);
    }
    const QJsonValue json = reply.json();
    // The request has already succeeded at this point, so the exception speaks only of the reply:
    // the document may well be stored on the server.
    if (!json.isObject())
        throw UserFacingError(QStringLiteral("The server's reply to the save was not readable."));
    co_return json.toObject();
}

QCoro::Task<> PurchasesApi::deletePurchase(qint64 id)
{
    co_await ApiClient::client().deleteResource(purchasePath(id));
}

QCoro::Task<QJsonObject> PurchasesApi::convertOrderToInvoice(qint64 id)
{
    const HttpResponse reply =
        co_await safePost(purchasePath(id, QStringLiteral("convert-to-invoice/")));
    co_return objectOr(reply.json());
}

// A blank note is left out, which makes the body an empty object rather than one with an empty
// note.
QCoro::Task<QJsonObject> PurchasesApi::approve(qint64 id, QString note)
{
    QJsonObject body;
    if (!note.trimmed().isEmpty()) body.insert(QStringLiteral("note"), note.trimmed());
    const HttpResponse reply =
        co_await safePost(purchasePath(id, QStringLiteral("approve/")), body);
    co_return objectOr(reply.json());
}

// Refunds and reference are independent of each other: each is sent only when it holds something,
// and without both the body is an empty object. The reply is not read, so success means only that
// the request did not fail.
QCoro::Task<> PurchasesApi::returnToDraft(qint64 id, QList<PurchaseRefund> refunds,
                                          QString refundReference)
{
    QJsonObject body;
    if (!refunds.isEmpty()) {
        QJsonArray list;
        for (const PurchaseRefund &r : refunds)
            list.append(QJsonObject{{QStringLiteral("money_account"), r.moneyAccount},
                                    {QStringLiteral("amount"), plainDecimal(r.amount)}});
        body.insert(QStringLiteral("refunds"), list);
    }
    if (!refundReference.trimmed().isEmpty())
        body.insert(QStringLiteral("refund_reference"), refundReference.trimmed());
    co_await safePost(purchasePath(id, QStringLiteral("return-to-draft/")), body);
}

// Posts directly rather than through safePost, so failures keep their HttpFailure type. receiveAll
// uses it when no product quantity is left to put on a receipt.
QCoro::Task<QJsonObject> PurchasesApi::markReceived(qint64 id)
{
    const HttpResponse reply =
        co_await ApiClient::client().post(purchasePath(id, QStringLiteral("mark_received/")));
    co_return objectOr(reply.json());
}

QCoro::Task<> PurchasesApi::openCredit(qint64 id)
{
    co_await safePost(purchasePath(id, QStringLiteral("credit_open/")));
}

QCoro::Task<> PurchasesApi::syncCredit(qint64 id)
{
    co_await safePost(purchasePath(id, QStringLiteral("credit_sync/")));
}

// A reply without a list throws here, so an empty result can be trusted to mean that no payments
// were listed.
QCoro::Task<QList<QJsonObject>> PurchasesApi::payments(qint64 id)
{
    const HttpResponse reply =
        co_await ApiClient::client().get(purchasePath(id, QStringLiteral("payments/")));
    co_return strictRows(reply.json(), QStringLiteral("payments"));
}

QCoro::Task<QJsonObject> PurchasesApi::postCashPayment(PurchaseCashPayment payment)
{
    const HttpResponse reply = co_await ApiClient::client().post(
        purchasePath(payment.purchaseId, QStringLiteral("cash_payment/")), payment.toJson());
    co_return objectOr(reply.json());
}

// Asks for the highest id and takes one row, so with several payables for one purchase the newest
// is used. Unlike payments, a reply without a list counts as "none", which lets ensurePayable go
// on to create one.
QCoro::Task<std::optional<QJsonObject>> PurchasesApi::payable(qint64 id)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("purchase"), QString::number(id));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("-id"));
    const HttpResponse reply =
        co_await ApiClient::client().get(QStringLiteral("purchase-payables/"), query);
    const QJsonArray rows = lenient::listOf(reply.json(), lenient::PageRows::ResultsOnly);
    if (!rows.isEmpty() && rows.first().isObject()) co_return rows.first().toObject();
    co_return std::nullopt;
}

// Returns an existing payable without writing anything. Only when there is none does it open the
// credit, sync it and look once more, in that order.
QCoro::Task<QJsonObject> PurchasesApi::ensurePayable(qint64 id)
{
    {
        auto found = co_await payable(id);
        if (found) co_return *found;
    }
    // A refusal to open the credit, for example because it is open already, must not stop the sync
    // that follows. A failure of syncCredit is not caught and ends the call.
    try {
        co_await openCredit(id);
    } catch (...) {
        // The sync and the second look decide.
    }
    co_await syncCredit(id);
    auto found = co_await payable(id);
    if (!found) throw UserFacingError(QStringLiteral("Payable still missing after sync."));
    co_return *found;
}

// The steps build on each other: the checks and reads come first, then the receipt, its lines, the
// apply call and the payable. A failure part-way leaves earlier steps in place on the server, and
// a new call is meant to pick up from there.
QCoro::Task<> PurchasesApi::receiveAll(qint64 id)
{
    const QJsonObject purchase = co_await getPurchase(id);
    const auto warehouse = lenient::idOf(purchase.value(QStringLiteral("warehouse")));
    // Checked before anything is written, since a receipt cannot be created without its warehouse.
    // It applies even when no quantity turns out to be left.
    if (!warehouse) throw UserFacingError(QStringLiteral("Warehouse is missing on this PO."));
    const QList<QJsonObject> lines = co_await items(id);
    QList<ReceiptEntry> entries;
    for (const QJsonObject &line : lines) {
        // A line without a kind counts as a product. Fixed assets and other kinds are not put on a
        // goods receipt.
        const QString kind = lenient::toTrimmedString(line.value(QStringLiteral("item_kind")),
                                                      QStringLiteral("PRODUCT"))
                                 .toUpper();
        if (kind != QStringLiteral("PRODUCT")) continue;
        const auto product = lenient::idOf(line.value(QStringLiteral("product")));
        const auto lineId = lenient::idOf(line.value(QStringLiteral("id")));
        if (!product || !lineId) continue;
        // The presence of the key decides, not its value: when "qty_remaining" is there but null,
        // "qty_to_receive" is not consulted and the subtraction below takes over.
        const QJsonValue remaining = line.contains(QStringLiteral("qty_remaining"))
                                         ? line.value(QStringLiteral("qty_remaining"))
                                         : line.value(QStringLiteral("qty_to_receive"));
        Decimal qty = quantityOf(remaining);
        // A remainder of zero may just mean that the server gave none, so it is worked out again:
        // ordered 10 less received 4 gives 6. For a line received in full, 10 less 10 gives zero
        // and adds no entry.
        if (qty.isZero())
            qty = quantityOf(line.value(QStringLiteral("qty_ordered"))) -
                  quantityOf(line.value(QStringLiteral("qty_received")));
        if (qty.isPositive()) entries.append(ReceiptEntry{*lineId, *product, qty});
    }
    // Nothing to receive, be it that all products have arrived or that the document holds only
    // assets, so the document is marked directly and no empty receipt is created.
    if (entries.isEmpty()) {
        co_await markReceived(id);
    } else {
        // A receipt left unapplied by an attempt that failed half-way is continued: a second
        // receipt would receive the same quantities twice.
        QCoro::Task<std::optional<OpenReceipt>> looking = openReceiptOf(id);
        const std::optional<OpenReceipt> open = co_await std::move(looking);
        std::optional<qint64> receipt;
        // A continued receipt keeps its own warehouse and note; the values of the body below are
        // used only for a new one.
        if (open) {
            receipt = open->id;
        } else {
            QJsonObject receiptBody;
            receiptBody.insert(QStringLiteral("purchase"), id);
            receiptBody.insert(QStringLiteral("warehouse"), *warehouse);
            receiptBody.insert(QStringLiteral("note"), QStringLiteral("Receive All (App)"));
            QCoro::Task<HttpResponse> creating =
                ApiClient::client().post(QStringLiteral("goods-receipts/"), receiptBody);
            const HttpResponse created = co_await std::move(creating);
            receipt = lenient::idOf(objectOr(created.json()).value(QStringLiteral("id")));
        }
        // Each receipt line and the apply call need this id, so the work stops before any line is
        // posted.
        if (!receipt)
            throw UserFacingError(QStringLiteral("The goods receipt came back without an id."));
        for (const ReceiptEntry &e : entries) {
            if (open && open->lines.contains(e.line)) continue;
            QJsonObject lineBody;
            lineBody.insert(QStringLiteral("receipt"), *receipt);
            lineBody.insert(QStringLiteral("purchase_item"), e.line);
            lineBody.insert(QStringLiteral("product"), e.product);
            lineBody.insert(QStringLiteral("qty"), plainDecimal(e.qty));
            QCoro::Task<HttpResponse> posting =
                ApiClient::client().post(QStringLiteral("goods-receipt-items/"), lineBody);
            // Lines are posted one after another, each awaited, so a failure stops the loop before
            // the receipt is applied and the lines posted so far can be found again by
            // openReceiptOf.
            co_await std::move(posting);
        }
        // Applying comes last, once all entries are on the receipt. Applied earlier, the receipt
        // would lack the later lines, and a repeated call would no longer regard it as open.
        co_await ApiClient::client().post(QStringLiteral("goods-receipts/") +
                                          QString::number(*receipt) + QStringLiteral("/apply/"));
    }
    // Runs after both branches. If it fails, the goods have been received already and only the
    // payable is outstanding.
    co_await ensurePayable(id);
}

// ---- Lines ---------------------------------------------------------------------------------

QCoro::Task<QList<QJsonObject>> PurchasesApi::items(qint64 purchaseId)
{
    // Sorting by id gives the lines a fixed order between reads, so they do not change places on
    // screen after an edit.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("purchase"), QString::number(purchaseId));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("id"));
    const HttpResponse reply =
        co_await ApiClient::client().get(QStringLiteral("purchase-items/"), query);
    co_return strictRows(reply.json(), QStringLiteral("purchase items"));
}

// The reply is returned as sent, or as an empty object when it is none, so the new line's id
// should be checked before it is used.
QCoro::Task<QJsonObject> PurchasesApi::addItem(PurchaseLineBody line)
{
    const HttpResponse reply =
        co_await ApiClient::client().post(QStringLiteral("purchase-items/"), line.toJson());
    co_return objectOr(reply.json());
}

// A PATCH with the same body as addItem, the purchase id included. Keys that toJson leaves out are
// not sent at all, so this request does not ask to clear them.
QCoro::Task<QJsonObject> PurchasesApi::updateItem(qint64 lineId, PurchaseLineBody line)
{
    const HttpResponse reply = co_await ApiClient::client().patch(
        QStringLiteral("purchase-items/") + segment(lineId) + QLatin1Char('/'), line.toJson());
    co_return objectOr(reply.json());
}

QCoro::Task<> PurchasesApi::deleteItem(qint64 lineId)
{
    co_await ApiClient::client().deleteResource(QStringLiteral("purchase-items/") +
                                                segment(lineId) + QLatin1Char('/'));
}

// ---- Payables, look-ups and rates ----------------------------------------------------------

QCoro::Task<QList<QJsonObject>> PurchasesApi::listPayables(std::optional<qint64> supplierId)
{
    // Only payables still open in whole or in part are asked for. One request with a limit of 100
    // is made and "next" links are not followed, unlike in allLookupRows.
    QUrlQuery query;
    if (supplierId && *supplierId > 0)
        query.addQueryItem(QStringLiteral("supplier"), QString::number(*supplierId));
    query.addQueryItem(QStringLiteral("status"), QStringLiteral("OPEN,PARTIAL"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("created_at,id"));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("100"));
    const HttpResponse reply =
        co_await ApiClient::client().get(QStringLiteral("purchase-payables/"), query);
    QList<QJsonObject> rows = strictRows(reply.json(), QStringLiteral("payables"));
    // A payable that names no purchase is no invoice to pay: the read failed.
    list_reply::requireRows(rows, {QStringLiteral("an open invoice"), QStringLiteral("purchase")});
    co_return rows;
}

// The search runs on the server. The gathered rows are put back into a JSON array because
// idLabelRows takes a reply body, and a bare list is one of the forms it reads.
QCoro::Task<QList<PurchaseIdLabel>> PurchasesApi::suppliers(QString search)
{
    QCoro::Task<QList<QJsonObject>> reading =
        allLookupRows(QStringLiteral("suppliers/"),
                      lookupQuery(search.trimmed(), QStringLiteral("company_name")));
    const QList<QJsonObject> rows = co_await std::move(reading);
    QJsonArray list;
    for (const QJsonObject &row : rows)
        list.append(row);
    co_return idLabelRows(list);
}

QCoro::Task<QList<PurchaseIdLabel>> PurchasesApi::warehouses()
{
    QCoro::Task<QList<QJsonObject>> reading = allLookupRows(
        QStringLiteral("inventory/warehouses/"), lookupQuery({}, QStringLiteral("name")));
    const QList<QJsonObject> rows = co_await std::move(reading);
    QJsonArray list;
    for (const QJsonObject &row : rows)
        list.append(row);
    co_return idLabelRows(list);
}

// accountRows drops the closed accounts after all pages are gathered, so the result can be shorter
// than what the server listed.
QCoro::Task<QList<PurchaseMoneyAccount>> PurchasesApi::moneyAccounts()
{
    QCoro::Task<QList<QJsonObject>> reading = allLookupRows(
        QStringLiteral("payments/accounts/"), lookupQuery({}, QStringLiteral("name")));
    const QList<QJsonObject> rows = co_await std::move(reading);
    QJsonArray list;
    for (const QJsonObject &row : rows)
        list.append(row);
    co_return accountRows(list);
}

QCoro::Task<std::optional<QJsonObject>> PurchasesApi::latestFxRate(QString base, QString quote)
{
    // Network failures, refusals and unreadable replies all end as "no rate", and so does a reply
    // that is no object. The caller therefore cannot tell them apart and needs a rate of its own
    // to fall back on.
    try {
        const HttpClient scoped = ApiClient::scoped(QStringLiteral("payments/"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("base"), base);
        query.addQueryItem(QStringLiteral("quote"), quote);
        const HttpResponse reply = co_await scoped.get(QStringLiteral("fxrates/latest/"), query);
        const QJsonValue body = reply.json();
        if (body.isObject()) co_return body.toObject();
    } catch (...) {
        // A missing rate is no error here: the caller falls back.
    }
    co_return std::nullopt;
}

// ---- Products ------------------------------------------------------------------------------

namespace {

// 404 or 405: the server has no such path, so the next one may serve.
bool isMissingPath(std::exception_ptr failure)
{
    // An exception_ptr does not reveal its type, so it has to be thrown again and caught by type.
    // Failures other than HttpFailure end in the second handler and count as not missing.
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure &f) {
        return f.status() == 404 || f.status() == 405;
    } catch (...) {
    }
    return false;
}

} // namespace

// Tries the paths in order and returns the first non-empty result, so rows from different paths
// are not mixed. An empty answer also moves on, since a product without a stock balance may still
// be found in the product lists.
QCoro::Task<QList<QJsonObject>> PurchasesApi::products(QString search,
                                                       std::optional<qint64> warehouse)
{
    const QString text = search.trimmed();
    std::exception_ptr lastFailure;
    // Tells "no match" from "no path worked". If the balances path gives 404 and a product path an
    // empty list, the result is empty; if all three give 404, the last failure is thrown.
    bool answered = false;
    const QStringList paths{QStringLiteral("inventory/balances/"), QStringLiteral("products/"),
                            QStringLiteral("products/products/")};
    for (const QString &path : paths) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("search"), text);
        query.addQueryItem(QStringLiteral("q"), text);
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("20"));
        if (warehouse) query.addQueryItem(QStringLiteral("warehouse"), QString::number(*warehouse));
        // The two kinds of list need different parameters: a balance is sorted by the name of the
        // product it refers to, a product by its own name, and units are requested only from the
        // product lists.
        const bool balances = path == paths.first();
        if (!balances) query.addQueryItem(QStringLiteral("include_units"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("ordering"),
                           balances ? QStringLiteral("product__name") : QStringLiteral("name"));
        try {
            const HttpResponse reply = co_await ApiClient::client().get(path, query);
            // The list check that follows is made for its exception alone and its rows are
            // dropped. productRows by itself would turn an unreadable reply into an empty list.
            const QJsonValue body = reply.json();
            // A reply that holds no list is a failure to read it, never "no match".
            list_reply::rowsOf(body, QStringLiteral("products"), lenient::PageRows::ResultsOnly);
            const QList<QJsonObject> rows = productRows(body);
            if (!rows.isEmpty()) co_return rows;
            answered = true;
        } catch (...) {
            // Only a path the server does not have hands over to the next one: any other
            // failure means the products could not be searched, which is not "not found".
            if (!isMissingPath(std::current_exception())) throw;
            lastFailure = std::current_exception();
        }
    }
    // Reached when no path gave rows. One empty but readable answer is enough to report "no
    // match", even if other paths were missing.
    if (!answered && lastFailure) std::rethrow_exception(lastFailure);
    co_return QList<QJsonObject>();
}

// An id of zero or less names no product, so it gives none without a request.
QCoro::Task<std::optional<QJsonObject>> PurchasesApi::productDetail(qint64 productId)
{
    if (productId <= 0) co_return std::nullopt;
    std::exception_ptr lastFailure;
    bool answered = false;
    const QStringList paths{QStringLiteral("products/products/") + segment(productId) +
                                QLatin1Char('/'),
                            QStringLiteral("products/") + segment(productId) + QLatin1Char('/')};
    for (const QString &path : paths) {
        try {
            const HttpResponse reply = co_await ApiClient::client().get(path);
            const QJsonValue body = reply.json();
            if (body.isObject()) co_return body.toObject();
            // A readable reply that is no object counts as an answer: the next path is still
            // tried, but if that one is missing the result is none rather than an exception.
            answered = true;
        } catch (...) {
            if (!isMissingPath(std::current_exception())) throw;
            lastFailure = std::current_exception();
        }
    }
    // Throws only when both paths are missing on the server, which may also be how it answers for
    // an unknown product id.
    if (!answered && lastFailure) std::rethrow_exception(lastFailure);
    co_return std::nullopt;
}

} // namespace mirvanto

/*
 * Fetches the picker's products and services, reduces server rows to fixed shapes and keeps the
 * offline store in step. Product pages pass through normalizeProduct, may be joined with warehouse
 * stock, then lose inactive rows, are sorted by name and are cached. Each fetch notes the session
 * epoch before its first await and writes to the store only if that epoch still holds. A failure
 * is held in an exception_ptr and judged after the try block: a network error is answered from the
 * store, while others are rethrown, or give no detail in fetchProductDetail.
 */
#include "features/admin/sales/picker/picker_catalogue.h"

#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/sales_service_api.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace mirvanto {

namespace {

const QJsonValue kNull = QJsonValue(QJsonValue::Null);

// The default fallback is an explicit null, so a key filled through this helper stays in the row
// when no source has it.
QJsonValue first(const QJsonObject &row, std::initializer_list<const char *> keys,
                 const QJsonValue &fallback = kNull)
{
    return lenient::firstPresent(row, keys, fallback);
}

// The value's text (null as ""), trimmed.
QString trimmedText(const QJsonValue &v)
{
    return lenient::textForm(v).trimmed();
}

// Tells a bare category id from a label: "12" and "-3" are integers, while "12a", "" and digits
// beyond the 64-bit range are not.
bool isIntegerText(const QString &text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

bool isInactive(const QJsonObject &row)
{
    // Only a JSON false makes a row inactive; a missing flag, null or the text "false" leaves it
    // active.
    const QJsonValue v = row.value(QStringLiteral("is_active"));
    return v.isBool() && !v.toBool();
}

// Takes the rows by value and returns the kept ones in their former order.
QList<QJsonObject> activeOnly(QList<QJsonObject> rows)
{
    rows.erase(std::remove_if(rows.begin(), rows.end(), isInactive), rows.end());
    return rows;
}

// Sorts pairs of lower-cased name and row index, so that each name is converted once and not at
// every comparison, then rebuilds the list from the indexes.
void sortByName(QList<QJsonObject> &rows)
{
    QList<QPair<QString, int>> keys;
    keys.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        keys.push_back({lenient::toString(rows.at(i).value(QStringLiteral("name"))).toLower(), i});
    // Stable, so rows with equal names keep the order they arrived in. The comparison goes by
    // character code, not by the user's locale.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QJsonObject> sorted;
    sorted.reserve(rows.size());
    for (const auto &key : std::as_const(keys))
        sorted.push_back(rows.at(key.second));
    rows = std::move(sorted);
}

} // namespace

// ---- Row shapes ---------------------------------------------------------------------------

std::optional<Decimal> PickerCatalogue::firstPositive(const QJsonObject &row,
                                                      std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = row.value(QLatin1String(key));
        std::optional<Decimal> number;
        // Numbers are converted directly; anything else is read as text with its commas removed,
        // so "1,250.50" gives 1250.50. A value that is unreadable, zero or negative passes the
        // turn to the next key.
        if (v.isDouble())
            number = lenient::toDecimalOrNull(v);
        else
            number = lenient::toDecimalStrippingCommasOrNull(QJsonValue(lenient::textForm(v)));
        if (number && number->isPositive()) return number;
    }
    return std::nullopt;
}

QJsonValue PickerCatalogue::readCategoryId(const QJsonObject &row)
{
    const QJsonValue id = row.value(QStringLiteral("category_id"));
    if (!id.isNull() && !id.isUndefined()) return id;
    // "category" comes in several forms: an object with id 7, the number 7 and the text " 7 " all
    // give 7, while a text such as "Drinks" is a label and gives null.
    const QJsonValue category = row.value(QStringLiteral("category"));
    if (category.isObject()) return category.toObject().value(QStringLiteral("id"));
    if (category.isDouble()) return category;
    bool ok = false;
    const qint64 parsed = trimmedText(category).toLongLong(&ok);
    return ok ? QJsonValue(parsed) : kNull;
}

QString PickerCatalogue::readCategoryLabel(const QJsonObject &row)
{
    for (const char *key : {"category_name", "product_category_name", "category_label"}) {
        const QString text = trimmedText(row.value(QLatin1String(key)));
        if (!text.isEmpty()) return text;
    }
    const QJsonValue category = row.value(QStringLiteral("category"));
    // An object without a usable name or label ends the search here, as it has no text form worth
    // showing.
    if (category.isObject()) {
        const QJsonObject map = category.toObject();
        const QString name = trimmedText(first(map, {"name", "label"}));
        if (!name.isEmpty()) return name;
        return {};
    }
    const QString text = trimmedText(category);
    // A bare number such as "7" is an id, so it is not passed off as a label.
    if (!text.isEmpty() && !isIntegerText(text)) return text;
    return {};
}

QJsonObject PickerCatalogue::normalizeProduct(const QJsonObject &row)
{
    // Either key marks a row from the stock balances; it is the key's presence that counts, even
    // with a null value.
    const bool balanceShaped =
        row.contains(QStringLiteral("product_name")) || row.contains(QStringLiteral("qty"));
    const QString label = readCategoryLabel(row);
    // The first cost above 0 wins, last purchase before average: a last_purchase_cost of 0 with an
    // avg_cost of 3.20 gives 3.20.
    const auto standing = firstPositive(
        row, {"last_purchase_cost", "product_last_purchase_cost", "avg_cost", "product_avg_cost"});
    QJsonObject out;
    out.insert(QStringLiteral("line_type"), QStringLiteral("PRODUCT"));
    // "id" comes last: a row that names its product separately must not be identified by its own
    // id.
    out.insert(QStringLiteral("product_id"), first(row, {"product", "product_id", "id"}));
    out.insert(QStringLiteral("name"), first(row, {"product_name", "name"}, QString()));
    out.insert(QStringLiteral("sku"), first(row, {"sku", "code"}, QString()));
    out.insert(QStringLiteral("description"),
               first(row, {"description", "product_description"}, QString()));
    out.insert(QStringLiteral("barcode"), first(row, {"barcode", "bar_code"}, QString()));
    out.insert(QStringLiteral("image_url"),
               first(row, {"product_image_url", "image_url", "image", "photo"}));
    out.insert(QStringLiteral("category_id"), readCategoryId(row));
    // The label goes under both keys, and the raw "category" value is not kept; its id survives in
    // "category_id".
    out.insert(QStringLiteral("category"), label);
    out.insert(QStringLiteral("category_name"), label);
    out.insert(QStringLiteral("uom"), first(row, {"uom", "product_uom"}));
    out.insert(QStringLiteral("base_unit"), first(row, {"base_unit", "uom"}));
    out.insert(QStringLiteral("unit_family"), first(row, {"unit_family"}));
    out.insert(QStringLiteral("units"), first(row, {"units"}));
    // A row without the flag counts as active, in line with isInactive.
    out.insert(QStringLiteral("is_active"), first(row, {"is_active"}, true));
    out.insert(QStringLiteral("price_currency"), first(row, {"price_currency", "base_currency"}));
    // The plain "selling" key is read only for rows that are not balance rows.
    out.insert(QStringLiteral("selling_raw"),
               balanceShaped
                   ? first(row, {"selling_price", "product_selling_price", "price"})
                   : first(row, {"selling_price", "product_selling_price", "price", "selling"}));
    out.insert(QStringLiteral("standing_raw"),
               standing ? standing->toJsonNumber(Decimal::kDecimals) : kNull);
    out.insert(QStringLiteral("balance"), first(row, {"onhand", "qty", "balance", "avail"}));
    return out;
}

QJsonObject PickerCatalogue::normalizeService(const QJsonObject &row)
{
    QJsonObject out;
    out.insert(QStringLiteral("line_type"), QStringLiteral("SERVICE"));
    out.insert(QStringLiteral("service_item_id"), first(row, {"id"}));
    out.insert(QStringLiteral("name"), first(row, {"name"}, QString()));
    out.insert(QStringLiteral("code"), first(row, {"code"}, QString()));
    out.insert(QStringLiteral("description"), first(row, {"description"}, QString()));
    out.insert(QStringLiteral("category"), first(row, {"category"}, QString()));
    out.insert(QStringLiteral("image_url"), first(row, {"image_url", "image", "photo"}));
    // The two currency keys back each other up in opposite order, so a row that has only one of
    // them gets it under both.
    out.insert(QStringLiteral("price_currency"), first(row, {"price_currency", "base_currency"}));
    out.insert(QStringLiteral("base_currency"), first(row, {"base_currency", "price_currency"}));
    out.insert(QStringLiteral("base_price_raw"), first(row, {"base_price"}));
    return out;
}

std::optional<QString> PickerCatalogue::productIdentity(const QJsonObject &row)
{
    for (const char *key : {"product_id", "product", "id"}) {
        // The identity is text so that it can serve as a hash key and so that surrounding blanks
        // do not keep two rows of one product apart.
        const QString text = trimmedText(row.value(QLatin1String(key)));
        if (!text.isEmpty() && text != QStringLiteral("0")) return text;
    }
    return std::nullopt;
}

QString PickerCatalogue::displayCategory(const QJsonObject &row)
{
    const QString text =
        trimmedText(first(row, {"category_name", "category"}, QString())).trimmed();
    if (text.isEmpty() || isIntegerText(text)) return {};
    return text;
}

bool PickerCatalogue::hasNextPage(const QJsonValue &body)
{
    // A body that is a bare list has no "next", so it counts as the only page.
    if (!body.isObject()) return false;
    // Lower-cased first, so "False" and "NULL" also mean that there is no further page.
    const QString next =
        lenient::textForm(body.toObject().value(QStringLiteral("next"))).trimmed().toLower();
    return !next.isEmpty() && next != QStringLiteral("false") && next != QStringLiteral("null");
}

// ---- Merging ------------------------------------------------------------------------------

QList<QJsonObject> PickerCatalogue::mergeWarehouseBalances(const QList<QJsonObject> &catalogue,
                                                           const QList<QJsonObject> &balances)
{
    // Maps each identity to an index in `balances`, which does not change while the map is in use.
    // Rows without an identity are left out and match nothing.
    QHash<QString, int> byIdentity;
    for (int i = 0; i < balances.size(); ++i) {
        if (const auto id = productIdentity(balances.at(i))) byIdentity.insert(*id, i);
    }
    // Null and undefined both give way to the second value, and the result is never undefined, so
    // inserting it cannot remove a key.
    const auto orElse = [](const QJsonValue &a, const QJsonValue &b) {
        return (a.isNull() || a.isUndefined()) ? (b.isUndefined() ? kNull : b) : a;
    };
    QList<QJsonObject> out;
    out.reserve(catalogue.size());
    for (QJsonObject row : catalogue) {
        const auto id = productIdentity(row);
        const auto found = id ? byIdentity.constFind(*id) : byIdentity.constEnd();
        // No stock row means an unknown balance, so null is written and not 0. It replaces
        // whatever balance the catalogue row had, while its costs stay.
        if (found == byIdentity.constEnd()) {
            row.insert(QStringLiteral("balance"), kNull);
            out.push_back(row);
            continue;
        }
        const QJsonObject &stock = balances.at(*found);
        row.insert(QStringLiteral("balance"),
                   orElse(stock.value(QStringLiteral("balance")), kNull));
        // A cost from the stock row wins and the catalogue's own is the fallback. If neither has
        // one, null is inserted, so a matched row carries all three keys.
        for (const char *key : {"standing_raw", "product_last_purchase_cost", "product_avg_cost"}) {
            const QString k = QLatin1String(key);
            row.insert(k, orElse(stock.value(k), row.value(k)));
        }
        out.push_back(row);
    }
    return out;
}

QList<QJsonObject> PickerCatalogue::mergeProductRows(const QList<QJsonObject> &existing,
                                                     const QList<QJsonObject> &incoming)
{
    int running = 0;
    // The key's name is part of the result, so sku "15" and product_id 15 become "sku:15" and
    // "product_id:15" and stay apart. A row with none of the four gets a fresh "row:N", which
    // keeps it from being merged with another.
    const auto keyFor = [&running](const QJsonObject &row) {
        for (const char *key : {"product_id", "id", "barcode", "sku"}) {
            const QString text = trimmedText(row.value(QLatin1String(key)));
            if (!text.isEmpty()) return QLatin1String(key) + QLatin1Char(':') + text;
        }
        return QStringLiteral("row:%1").arg(++running);
    };
    QList<QJsonObject> rows;
    rows.reserve(existing.size() + incoming.size());
    QHash<QString, int> index;
    for (const QJsonObject &row : existing) {
        const QString key = keyFor(row);
        const auto at = index.constFind(key);
        if (at != index.constEnd()) {
            // A duplicate within the existing rows replaces the earlier one whole but keeps its
            // position; only incoming rows are merged field by field.
            rows[*at] = row;
        } else {
            index.insert(key, int(rows.size()));
            rows.push_back(row);
        }
    }
    for (const QJsonObject &row : incoming) {
        const QString key = keyFor(row);
        const auto at = index.constFind(key);
        if (at != index.constEnd()) {
            QJsonObject merged = rows.at(*at);
            // Every key present in the incoming row overwrites, even with null: balance 5 followed
            // by an incoming null ends as null. Fields that only the old row has survive.
            for (auto it = row.begin(); it != row.end(); ++it)
                merged.insert(it.key(), it.value());
            rows[*at] = merged;
        } else {
            // Indexed at once, so a later incoming row with the same key merges into this one and
            // is not appended again.
            index.insert(key, int(rows.size()));
            rows.push_back(row);
        }
    }
    return rows;
}

// ---- Fetching -----------------------------------------------------------------------------

QCoro::Task<QList<QJsonObject>> PickerCatalogue::fetchProductPages(QString prefix, int maxPages,
                                                                   QUrlQuery query)
{
    // The prefix and query are taken by value because the coroutine suspends at each request and
    // needs copies that outlive the caller's arguments.
    QList<QJsonObject> rows;
    // Ends at maxPages or at the first reply without a next page. If a page fails, the exception
    // leaves the coroutine and the rows gathered so far are dropped.
    for (int page = 1; page <= maxPages; ++page) {
        // Each page starts from a fresh copy, or the "page" items would pile up in one query.
        QUrlQuery q = query;
        q.addQueryItem(QStringLiteral("page"), QString::number(page));
        const HttpResponse reply = co_await SalesServiceApi::scopedClient(prefix).get(QString(), q);
        const QJsonValue body = reply.json();
        for (const QJsonObject &row : lenient::objectsOf(lenient::listOf(body)))
            rows.push_back(normalizeProduct(row));
        if (!hasNextPage(body)) break;
    }
    co_return rows;
}

QCoro::Task<QList<QJsonObject>> PickerCatalogue::fetchProducts(bool includeAll,
                                                               std::optional<qint64> warehouseId,
                                                               bool fetchAllPages,
                                                               std::optional<QString> search)
{
    // Must be read before the first co_await: the session may change while a request is pending,
    // and the check before caching compares against this value.
    const quint64 epoch = SalesOfflineStore::sessionEpoch();
    const QString q = search.value_or(QString()).trimmed();
    const bool hasSearch = !q.isEmpty();
    // An id below 1 is treated as no warehouse when choosing what to fetch.
    const bool hasWarehouse = warehouseId && *warehouseId >= 1;
    const int pageSize = fetchAllPages ? kFullPageSize : kSearchPageSize;
    // A full fetch covers at most 100 pages of 500, that is 50,000 rows; a search takes the first
    // page only.
    const int maxPages = fetchAllPages ? kFullPageLimit : 1;

    // Balance rows are ordered by the product's name, and this query, unlike the product one, does
    // not ask for active rows only.
    QUrlQuery balanceQuery;
    balanceQuery.addQueryItem(QStringLiteral("page_size"), QString::number(pageSize));
    if (hasSearch) balanceQuery.addQueryItem(QStringLiteral("search"), q);
    balanceQuery.addQueryItem(QStringLiteral("ordering"), QStringLiteral("product__name"));
    if (hasWarehouse)
        balanceQuery.addQueryItem(QStringLiteral("warehouse"), QString::number(*warehouseId));

    QUrlQuery productQuery;
    productQuery.addQueryItem(QStringLiteral("page_size"), QString::number(pageSize));
    productQuery.addQueryItem(QStringLiteral("include_units"), QStringLiteral("1"));
    productQuery.addQueryItem(QStringLiteral("is_active"), QStringLiteral("true"));
    if (hasSearch) productQuery.addQueryItem(QStringLiteral("search"), q);
    productQuery.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));

    const QString products = QStringLiteral("products/products/");
    const QString balances = QStringLiteral("inventory/balances/");

    std::exception_ptr failure;
    QList<QJsonObject> rows;
    try {
        // Three cases: the whole catalogue with the warehouse's stock put on it, the warehouse's
        // balance rows alone, or the catalogue when no warehouse is given.
        if (includeAll) {
            rows = co_await fetchProductPages(products, maxPages, productQuery);
            if (hasWarehouse) {
                bool stockFailed = false;
                QList<QJsonObject> stock;
                // The catalogue is already here, so an HttpFailure on the stock request costs only
                // the balances. Other exceptions go on to the outer handler.
                try {
                    stock = co_await fetchProductPages(balances, maxPages, balanceQuery);
                } catch (const HttpFailure &) {
                    stockFailed = true;
                }
                if (stockFailed) {
                    for (QJsonObject &row : rows)
                        row.insert(QStringLiteral("balance"), kNull);
                } else {
                    rows = mergeWarehouseBalances(rows, stock);
                }
            }
        } else if (hasWarehouse) {
            // The flag carries the failure out of the handler, because co_await is not allowed
            // inside a catch block. The fallback then lists catalogue products instead of stock
            // rows.
            bool stockFailed = false;
            try {
                rows = co_await fetchProductPages(balances, maxPages, balanceQuery);
            } catch (const HttpFailure &) {
                stockFailed = true;
            }
            if (stockFailed) rows = co_await fetchProductPages(products, maxPages, productQuery);
        } else {
            rows = co_await fetchProductPages(products, maxPages, productQuery);
        }
        // Runs before caching, so inactive rows from the balance request reach neither the store
        // nor the caller.
        rows = activeOnly(std::move(rows));
        sortByName(rows);
        // Nothing suspends between this check and the write, so the epoch cannot change on this
        // thread in between. The second argument is true only for a full fetch without search; a
        // partial result must not replace the cached catalogue.
        if (SalesOfflineStore::isSessionEpoch(epoch))
            SalesOfflineStore::cacheProducts(includeAll, fetchAllPages && !hasSearch, rows,
                                             warehouseId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return rows;
    // Only a network error may be answered from the store; an error such as a refused request has
    // to reach the caller and not be hidden behind old rows.
    if (!SalesOfflineStore::isNetworkError(failure)) std::rethrow_exception(failure);
    // The store gets the same search and warehouse, and the active filter is applied again to what
    // it returns; no sorting is done here.
    co_return activeOnly(
        SalesOfflineStore::loadProducts(includeAll, search.value_or(QString()), warehouseId));
}

QCoro::Task<QList<QJsonObject>> PickerCatalogue::fetchServices(qint64 businessId,
                                                               std::optional<QString> search)
{
    const quint64 epoch = SalesOfflineStore::sessionEpoch();
    const QString q = search.value_or(QString()).trimmed();
    QUrlQuery query;
    // One request with a limit of 50 and no paging, so a longer list has to be narrowed by the
    // search.
    query.addQueryItem(QStringLiteral("limit"), QString::number(kServiceLimit));
    query.addQueryItem(QStringLiteral("business"), QString::number(businessId));
    if (!q.isEmpty()) query.addQueryItem(QStringLiteral("search"), q);
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));

    std::exception_ptr failure;
    QList<QJsonObject> rows;
    try {
        // Named first: GCC 12 mishandles a brace list inside co_await.
        const QStringList prefixes{QString(), QStringLiteral("/")};
        const HttpResponse reply =
            co_await SalesServiceApi::tryGet(prefixes, QStringLiteral("service-items/"), query);
        for (const QJsonObject &row : SalesServiceApi::rowList(reply))
            rows.push_back(normalizeService(row));
        // As with products, rows that arrive after a change of session are still returned but not
        // cached.
        if (SalesOfflineStore::isSessionEpoch(epoch))
            SalesOfflineStore::cacheServices(businessId, rows);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return rows;
    if (!SalesOfflineStore::isNetworkError(failure)) std::rethrow_exception(failure);
    // Reached only on a network error; the search goes to the store so that it can narrow the
    // cached services.
    co_return SalesOfflineStore::loadServices(businessId, search.value_or(QString()));
}

QCoro::Task<std::optional<QJsonObject>> PickerCatalogue::fetchProductDetail(qint64 productId)
{
    const quint64 epoch = SalesOfflineStore::sessionEpoch();
    const QString id = QString::number(productId);
    std::exception_ptr failure;
    std::optional<QJsonObject> detail;
    try {
        // Set in the handler and acted on after it, since co_await cannot stand in a catch block.
        // An HttpFailure of any kind leads to the second request.
        bool retry = false;
        QJsonValue body;
        try {
            const HttpResponse reply =
                co_await SalesServiceApi::scopedClient(QStringLiteral("products/products/"))
                    .get(id + QLatin1Char('/'), QUrlQuery());
            body = reply.json();
        } catch (const HttpFailure &) {
            retry = true;
        }
        if (retry) {
            // The same path split differently between client prefix and request: for product 15
            // both join to products/products/15/. A failure here goes to the outer handler.
            const HttpResponse reply =
                co_await SalesServiceApi::scopedClient(QStringLiteral("products/"))
                    .get(QStringLiteral("products/") + id + QLatin1Char('/'), QUrlQuery());
            body = reply.json();
        }
        // A reply that is not an object leaves the detail empty and the cache untouched; the
        // result is then none, not the cached detail.
        if (body.isObject()) {
            detail = body.toObject();
            if (SalesOfflineStore::isSessionEpoch(epoch))
                SalesOfflineStore::cacheProductDetail(productId, *detail);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return detail;
    if (SalesOfflineStore::isNetworkError(failure))
        co_return SalesOfflineStore::loadProductDetail(productId);
    // Unlike the list fetches this does not rethrow: PickedLine::product can build a line from the
    // row alone when there is no detail.
    co_return std::nullopt;
}

QCoro::Task<> warmSalesProductOfflineCache(std::optional<qint64> warehouseId,
                                           bool includeAllProducts)
{
    // The rows are discarded; what counts is the cache write inside fetchProducts, which with all
    // pages and no search replaces the cached set. Swallowing the exception keeps a failed warm-up
    // from disturbing the caller.
    try {
        co_await PickerCatalogue::fetchProducts(includeAllProducts, warehouseId, true);
    } catch (...) {
    }
}

} // namespace mirvanto

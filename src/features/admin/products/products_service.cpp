/*
 * Talks to the catalogue's REST endpoints and turns replies into products, categories, currency
 * settings or raw export bytes. An operation awaits ensureAuth(), sends its request through the
 * shared ApiClient, then passes the body to a reader that throws on a wrong shape. Failures take
 * one of three routes: product writes and image uploads go through rethrowWorded(), export and
 * import through exactly200(), and the rest let HttpFailure pass. Both wording routes build their
 * text with responseErrorMessage(). The operations share no data of their own; what carries over
 * between calls is the token set on the shared client.
 */
#include "features/admin/products/products_service.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "features/admin/products/models/product_json.h"
#include "features/admin/products/models/product_list_reader.h"
#include "features/auth/auth_service.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringDecoder>

#include <cmath>

namespace mirvanto {

namespace {

// Relative paths with a closing slash, so that an id or a sub-path can be appended directly.
const QString kProducts = QStringLiteral("products/products/");
const QString kCategories = QStringLiteral("products/categories/");
const QString kConfig = QStringLiteral("products/products/config/");

// Keeps the closing slash as well: id 42 gives "products/products/42/", to which the image calls
// append "image/".
QString productPath(qint64 id)
{
    return kProducts + QString::number(id) + QLatin1Char('/');
}

// Callers rely on this never returning: they dereference the optional or read the object right
// after the check. The argument is worded to fit the sentence, as in "The server sent a product in
// an unexpected form."
[[noreturn]] void throwShape(const QString &what)
{
    throw UserFacingError(QStringLiteral("The server sent %1 in an unexpected form.").arg(what));
}

// The wording of the catalogue's failure texts: the first present of "detail", "error" and
// "message" decides, else one "key: text" part per field joined by "; ".
ErrorTextRules failureRules()
{
    // The order of messageKeys matters because firstPresentDecides is set: a body with both
    // "detail" and "message" is worded from "detail".
    ErrorTextRules rules;
    rules.messageKeys = {QStringLiteral("detail"), QStringLiteral("error"),
                         QStringLiteral("message")};
    rules.reading = ErrorTextRules::Reading::Flat;
    rules.firstPresentDecides = true;
    rules.labelFields = false;
    rules.fieldSeparator = QStringLiteral("; ");
    return rules;
}

// The body of a reply that must be exactly 200: a reply below 500 with another status fails
// with the worded text; a failure without a reply or of 500 and more reaches the caller as it is.
QCoro::Task<QByteArray> exactly200(QCoro::Task<HttpResponse> request, QString fallback)
{
    // Exactly one of the two is set after the try block: the reply when the await succeeds, the
    // failure when it throws. The code below may therefore dereference reply once failure has been
    // ruled out.
    std::optional<HttpResponse> reply;
    std::optional<HttpFailure> failure;
    try {
        // An HttpFailure of the request surfaces at this await, so the task has to be awaited
        // inside the try block, not by the caller that built it.
        reply = co_await std::move(request);
    } catch (const HttpFailure &e) {
        failure = e;
    }
    if (failure) {
        // The split is by status: a 404 becomes a UserFacingError with the fallback text, while a
        // 503 or a lost connection is thrown on as HttpFailure, so callers must expect both types.
        if (!failure->hasResponse() || failure->status() >= 500) throw *failure;
        throw UserFacingError(
            ProductsService::responseErrorMessage(failure->status(), failure->rawBody(), fallback));
    }
    // A successful status other than 200 raises no HttpFailure that the block above could word, so
    // it is turned down here; a 204 on import reads "Import failed (204)", followed by the body's
    // message if there is one.
    if (reply->status() != 200)
        throw UserFacingError(
            ProductsService::responseErrorMessage(reply->status(), reply->bytes(), fallback));
    co_return reply->bytes();
}

} // namespace

// ---- ProductCurrencySettings ------------------------------------------------------------------

ProductCurrencySettings ProductCurrencySettings::fromJson(const QJsonObject &json)
{
    ProductCurrencySettings s;
    // Trimmed and upper-cased before any comparison, so " eur " and "EUR" count as the same code
    // in the checks below.
    QString base =
        lenient::textForm(json.value(QStringLiteral("base_currency"))).trimmed().toUpper();
    // A reply that names no base (the products config) leaves the one the device last read.
    if (base.isEmpty()) base = TilloraCurrencies::cachedBaseCurrency();
    QStringList enabled;
    const QJsonValue list = json.value(QStringLiteral("enabled_currencies"));
    if (list.isArray()) {
        const QJsonArray codes = list.toArray();
        for (const QJsonValue &item : codes) {
            // A null entry is skipped before it is turned into text; blank and repeated codes are
            // dropped further down, and the first occurrence keeps its place.
            if (item.isNull() || item.isUndefined()) continue;
            const QString code = lenient::textForm(item).trimmed().toUpper();
            if (!code.isEmpty() && !enabled.contains(code)) enabled.push_back(code);
        }
    }
    // With base EUR, a list of "usd" becomes EUR, USD, while "usd, eur" stays USD, EUR because the
    // base is already in it. A blank base is never added.
    if (!base.isEmpty() && !enabled.contains(base)) enabled.prepend(base);

    const QJsonValue symbols = json.value(QStringLiteral("currency_symbols"));
    if (symbols.isObject()) {
        const QJsonObject map = symbols.toObject();
        // Keys that differ only in case or surrounding blanks end up under one code, and the one
        // visited later replaces the earlier symbol. Entries with a blank code or a blank symbol
        // are left out.
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QString code = it.key().trimmed().toUpper();
            const QString symbol = lenient::textForm(it.value()).trimmed();
            if (!code.isEmpty() && !symbol.isEmpty()) s.currencySymbols.insert(code, symbol);
        }
    }
    const QString secondary =
        lenient::textForm(json.value(QStringLiteral("secondary_currency"))).trimmed();
    // A missing or blank value leaves the optional unset, so callers never see an empty secondary
    // code.
    if (!secondary.isEmpty()) s.secondaryCurrency = secondary.toUpper();
    s.baseCurrencySymbol =
        lenient::textFormOrNull(json.value(QStringLiteral("base_currency_symbol")));
    // Off unless the reply holds a JSON true; the text "true" or the number 1 leaves it off.
    s.servicesEnabled = json.value(QStringLiteral("services_enabled")).toBool(false) &&
                        json.value(QStringLiteral("services_enabled")).isBool();
    const QJsonValue exchange = json.value(QStringLiteral("auto_currency_exchange_enabled"));
    // The opposite default: only a JSON false turns it off, so a missing, null or non-boolean
    // value leaves the exchange on.
    s.autoCurrencyExchangeEnabled = !(exchange.isBool() && !exchange.toBool());
    s.baseCurrency = base;
    s.enabledCurrencies = enabled;
    return s;
}

// ---- ProductFilters ---------------------------------------------------------------------------

QUrlQuery ProductFilters::toQuery() const
{
    QUrlQuery q;
    auto add = [&q](const char *key, const QString &value) {
        // The value is percent-encoded beforehand because QUrlQuery leaves characters such as "+"
        // as they are, and a server may read that as a space. A search for "a+b" is thus sent as
        // "a%2Bb".
        q.addQueryItem(QString::fromLatin1(key), QString::fromUtf8(QUrl::toPercentEncoding(value)));
    };
    if (category) add("category", QString::number(*category));
    if (isActive) add("is_active", *isActive ? QStringLiteral("true") : QStringLiteral("false"));
    if (!search.isEmpty()) add("search", search);
    if (!ordering.isEmpty()) add("ordering", ordering);
    // Zero and negative numbers are dropped just like an unset value, which leaves the paging to
    // the server.
    if (page && *page > 0) add("page", QString::number(*page));
    if (pageSize && *pageSize > 0) add("page_size", QString::number(*pageSize));
    if (includeUnits)
        add("include_units", *includeUnits ? QStringLiteral("true") : QStringLiteral("false"));
    return q;
}

// ---- Readers ----------------------------------------------------------------------------------

int ProductsService::readCount(const QJsonValue &value)
{
    return lenient::toInt(value);
}

ProductPage ProductsService::readPage(const QJsonValue &body)
{
    // This reader and the byte reader below must give the same page for the same reply, so a
    // change to count or next here belongs in both.
    const lenient::Page reply = lenient::pageOf(body, lenient::PageRows::ResultsOnly);
    // No list in the answer is a failure to read it, not an empty catalogue.
    if (!reply.rows) throwShape(QStringLiteral("a list of products"));
    ProductPage page;
    const QJsonArray items = *reply.rows;
    page.results.reserve(items.size());
    for (const QJsonValue &item : items) {
        // One row that is not an object fails the whole page, so a caller never gets a list with
        // rows silently left out.
        if (!item.isObject()) throwShape(QStringLiteral("a product"));
        page.results.push_back(Product::fromJson(item.toObject()));
    }
    if (body.isObject()) {
        // A page without a count gets 0, which listAllProducts() takes as "total unknown" and not
        // as "no products". An empty link becomes none, which ends its walk.
        page.count = reply.count.value_or(0);
        if (!reply.next.isEmpty()) page.next = reply.next;
    } else {
        page.count = int(page.results.size());
    }
    return page;
}

ProductPage ProductsService::readPage(const HttpResponse &reply)
{
    // An empty result means only that the bytes were not in the form the fast reader takes, not
    // that the reply is bad; the full JSON route then decides and throws where needed.
    std::optional<ProductListReply> fast = ProductListReader::read(reply.bytes());
    if (!fast) return readPage(reply.json());
    ProductPage page;
    page.results = std::move(fast->products);
    if (fast->isPage) {
        page.count = fast->count.value_or(0);
        if (!fast->next.isEmpty()) page.next = fast->next;
    } else {
        page.count = int(page.results.size());
    }
    return page;
}

QString ProductsService::responseErrorMessage(int status, const QByteArray &body,
                                              const QString &fallback)
{
    // The least the user gets to see, for example "Update product failed (404)"; every path below
    // returns this text alone or with a message after it.
    const QString prefix =
        fallback + QStringLiteral(" (") + QString::number(status) + QStringLiteral(")");
    // Decided before the body is looked at, so whatever the server or a proxy sent along with a
    // 413 is not shown.
    if (status == 413)
        return prefix + QStringLiteral(
                            ": Image is too large for the online server. Choose a smaller image.");

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decode runs when its result is converted to QString, so this assignment has to come
    // before hasError() is asked. A body that is not valid UTF-8 yields the prefix alone.
    const QString decoded = decoder.decode(body);
    if (decoder.hasError()) return prefix;

    const std::optional<QJsonValue> value = json_text::parse(body);
    if (!value) { // not JSON: the text itself, unless it is a page
        const auto text = HttpFailure::readableText(body);
        return text ? prefix + QStringLiteral(": ") + *text : prefix;
    }
    // JSON in which the rules find no usable text also falls back to the bare prefix.
    const auto text = errorBodyText(OrderedJson::body(body, *value), failureRules());
    return text ? prefix + QStringLiteral(": ") + *text : prefix;
}

QString ProductsService::imageMediaType(const QString &fileName)
{
    // The last dot counts and case does not: "shelf.v2.PNG" gives image/png. A name without a dot
    // is compared as a whole, so "webp" alone gives image/webp.
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    const QString ext = (dot >= 0 ? fileName.mid(dot + 1) : fileName).toLower();
    if (ext == QStringLiteral("png")) return QStringLiteral("image/png");
    if (ext == QStringLiteral("webp")) return QStringLiteral("image/webp");
    if (ext == QStringLiteral("gif")) return QStringLiteral("image/gif");
    return QStringLiteral("image/jpeg");
}

// ---- Private ----------------------------------------------------------------------------------

QCoro::Task<> ProductsService::ensureAuth()
{
    // The client must be initialised before the token is set on it or a request is sent.
    co_await ApiClient::ensureInitialized();
    const AuthService auth;
    std::optional<QString> token = co_await auth.currentAccessToken();
    // A refresh is tried only when no token is stored. If there is still none, or it is empty, the
    // client is left as it was and the caller's request goes out anyway, so a missing login shows
    // up as that request's failure.
    if (!token) token = co_await auth.tryRefreshToken();
    if (token && !token->isEmpty()) ApiClient::setAuthToken(token);
}

Product ProductsService::readProduct(const QJsonValue &body)
{
    if (!body.isObject()) throwShape(QStringLiteral("a product"));
    return Product::fromJson(body.toObject());
}

void ProductsService::rethrowWorded(const HttpFailure &failure, const QString &fallback)
{
    // Without a reply there is no status or body to word, so the HttpFailure itself goes on.
    // Unlike exactly200() there is no split at 500: a failure that has a reply is worded whatever
    // its status.
    if (!failure.hasResponse()) throw failure;
    throw UserFacingError(responseErrorMessage(failure.status(), failure.rawBody(), fallback));
}

// ---- Operations -------------------------------------------------------------------------------

QCoro::Task<ProductPage> ProductsService::listProductsPage(ProductFilters filters) const
{
    co_await ensureAuth();
    // Overrides whatever the caller set; getProduct() is the call that asks for units.
    filters.includeUnits = false;
    const HttpResponse reply = co_await ApiClient::client().get(kProducts, filters.toQuery());
    // Every row the server gave is kept, even past the page size asked for.
    co_return readPage(reply);
}

QCoro::Task<QList<Product>> ProductsService::listAllProducts() const
{
    QList<Product> all;
    ProductFilters filters;
    filters.ordering = QStringLiteral("name");
    filters.pageSize = kListAllPageSize;
    // The page limit bounds the walk even if the server keeps sending next links: 80 pages of 250
    // make 20,000 rows, and the list ends there without an error.
    for (int page = 1; page <= kListAllMaxPages; ++page) {
        filters.page = page;
        ProductPage got = co_await listProductsPage(filters);
        // Read before the rows are moved out on the next line, since a moved-from list says
        // nothing about what the page held.
        const bool empty = got.results.isEmpty();
        all.append(std::move(got.results));
        if (!got.next || empty) break;
        // Saves a request when the total is already reached: with a count of 600 the pages bring
        // 250, 250 and 100 rows, and the walk stops after the third even if a next link is
        // present. A count of 0 is ignored here.
        if (got.count >= 1 && all.size() >= got.count) break;
    }
    co_return all;
}

QCoro::Task<Product> ProductsService::getProduct(qint64 id) const
{
    co_await ensureAuth();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("include_units"), QStringLiteral("true"));
    const HttpResponse reply = co_await ApiClient::client().get(productPath(id), query);
    co_return readProduct(reply.json());
}

QCoro::Task<Product> ProductsService::createProduct(QJsonObject body) const
{
    co_await ensureAuth();
    std::optional<HttpResponse> reply;
    std::optional<HttpFailure> failure;
    try {
        reply = co_await ApiClient::client().post(kProducts, body);
    } catch (const HttpFailure &e) {
        failure = e;
    }
    // rethrowWorded() does not return, so reply is certain to be set on the line after it.
    // updateProduct() and uploadProductImage() depend on the same order.
    if (failure) rethrowWorded(*failure, QStringLiteral("Create product failed"));
    co_return readProduct(reply->json());
}

QCoro::Task<Product> ProductsService::updateProduct(qint64 id, QJsonObject body) const
{
    co_await ensureAuth();
    std::optional<HttpResponse> reply;
    std::optional<HttpFailure> failure;
    try {
        // A PATCH, so the body needs to hold only the fields that change.
        reply = co_await ApiClient::client().patch(productPath(id), body);
    } catch (const HttpFailure &e) {
        failure = e;
    }
    if (failure) rethrowWorded(*failure, QStringLiteral("Update product failed"));
    co_return readProduct(reply->json());
}

QCoro::Task<Product> ProductsService::uploadProductImage(qint64 id, QByteArray bytes,
                                                         QString fileName) const
{
    co_await ensureAuth();
    HttpMultipart form;
    // The media type comes from the file name alone; the bytes are not inspected. They are moved
    // into the form, so this function's copy must not be used afterwards.
    form.addFile(QStringLiteral("image"), fileName, std::move(bytes), imageMediaType(fileName));
    HttpOptions options;
    // Set for this request only, through its own options; the shared client's usual limits stay as
    // they are for other calls.
    options.receiveTimeoutMs = kImageUploadTimeoutMs;
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    std::optional<HttpResponse> reply;
    std::optional<HttpFailure> failure;
    try {
        reply = co_await ApiClient::client().sendMultipart(
            productPath(id) + QStringLiteral("image/"), form, options);
    } catch (const HttpFailure &e) {
        failure = e;
    }
    if (failure) rethrowWorded(*failure, QStringLiteral("Image upload failed"));
    co_return readProduct(reply->json());
}

QCoro::Task<Product> ProductsService::clearProductImage(qint64 id) const
{
    co_await ensureAuth();
    // Failures are not worded here: a rejected removal reaches the caller as HttpFailure, unlike a
    // rejected upload.
    const HttpResponse reply =
        co_await ApiClient::client().deleteResource(productPath(id) + QStringLiteral("image/"));
    co_return readProduct(reply.json());
}

QCoro::Task<QList<Category>> ProductsService::listCategories() const
{
    co_await ensureAuth();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("is_active"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("ordering"), QStringLiteral("name"));
    query.addQueryItem(QStringLiteral("page_size"), QStringLiteral("200"));

    QList<Category> categories;
    // Holds the links already followed, so that next links which lead round in a circle end the
    // walk instead of fetching the same pages up to the limit.
    QSet<QString> seen;
    HttpResponse reply = co_await ApiClient::client().get(kCategories, query);
    for (int page = 1;; ++page) {
        const lenient::Page got = lenient::pageOf(reply.json(), lenient::PageRows::ResultsOnly);
        if (!got.rows) throwShape(QStringLiteral("the categories"));
        const QString &next = got.next;
        for (const QJsonValue &item : *got.rows) {
            if (!item.isObject()) throwShape(QStringLiteral("a category"));
            categories.push_back(Category::fromJson(item.toObject()));
        }
        // An empty link is the normal end. The page limit is tested after the rows were added, so
        // the last permitted page is still part of the result.
        if (next.isEmpty() || page >= kCategoryMaxPages) break;
        // The link is rebased before the comparison, so two links that lead to the same address on
        // the configured server count as one.
        const QString url = ApiClient::rebaseApiUri(next).toString();
        if (seen.contains(url)) break;
        seen.insert(url);
        // Repeated for each further page, so a token replaced during a long walk is picked up
        // before the next request.
        co_await ensureAuth();
        reply = co_await ApiClient::client().get(url);
    }
    co_return categories;
}

QCoro::Task<Category> ProductsService::createCategory(QString name) const
{
    co_await ensureAuth();
    // Built before the await: GCC 12 cannot keep an initializer list alive across co_await.
    QJsonObject request;
    request.insert(QStringLiteral("name"), name);
    // Created as active because listCategories() asks for active categories only; otherwise the
    // new one would not appear there.
    request.insert(QStringLiteral("is_active"), true);
    const HttpResponse reply = co_await ApiClient::client().post(kCategories, request);
    const QJsonValue body = reply.json();
    if (!body.isObject()) throwShape(QStringLiteral("the category"));
    co_return Category::fromJson(body.toObject());
}

QCoro::Task<QByteArray> ProductsService::exportProductsExcel(ProductFilters filters) const
{
    co_await ensureAuth();
    // The export takes the list's filters but covers every match, so a page or page size left over
    // from the screen must not reach the server.
    filters.page.reset();
    filters.pageSize.reset();
    filters.includeUnits.reset();
    HttpOptions options;
    options.query = filters.toQuery();
    setHeader(options.headers, QStringLiteral("Accept"), QStringLiteral("*/*"));
    // The workbook comes from the API itself: a redirect anywhere is refused.
    options.redirects = HttpRedirects::None;
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    // The request and its path named: they must outlive the await.
    const QString path = kProducts + QStringLiteral("export-excel/");
    QCoro::Task<HttpResponse> request = ApiClient::client().get(path, options);
    co_return co_await exactly200(std::move(request), QStringLiteral("Export Excel failed"));
}

QCoro::Task<QJsonObject> ProductsService::importProductsExcel(QByteArray bytes,
                                                              QString fileName) const
{
    co_await ensureAuth();
    HttpMultipart form;
    form.addFile(
        QStringLiteral("file"), fileName, std::move(bytes),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    HttpOptions options;
    setHeader(options.headers, QStringLiteral("Accept"), QStringLiteral("application/json"));
    // The server imports the whole file before it answers; a large catalogue takes longer than
    // the client's usual receive limit.
    options.receiveTimeoutMs = kImportTimeoutMs;
    options.deadlineMs = HttpClient::kTransferDeadlineMs;
    const QString path = QStringLiteral("products/import-excel/");
    QCoro::Task<HttpResponse> request = ApiClient::client().sendMultipart(path, form, options);
    const QByteArray answer =
        co_await exactly200(std::move(request), QStringLiteral("Import failed"));
    QJsonParseError error{};
    // The body is parsed strictly, and anything but an object is an error. The server has already
    // answered 200 by then, so this error does not show that nothing was imported.
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throwShape(QStringLiteral("the import result"));
    co_return doc.object();
}

QCoro::Task<ProductCurrencySettings> ProductsService::currencySettings() const
{
    co_await ensureAuth();
    std::optional<HttpResponse> reply;
    try {
        reply = co_await ApiClient::client().get(QStringLiteral("business-settings/me/"));
    } catch (const HttpFailure &) {
        // The fallback request is sent after the handler because co_await is not allowed inside a
        // catch block; the empty reply carries the decision out. Any HttpFailure leads there, a
        // lost connection included.
        reply.reset();
    }
    if (!reply) {
        co_await ensureAuth();
        // A failure of this second request is not caught and reaches the caller.
        reply = co_await ApiClient::client().get(kConfig);
    }
    QJsonObject object;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply->bytes(), &error);
    // A body that is not a JSON object leaves the object empty, so the result is the defaults plus
    // the base currency last read on the device, not an error. It does not trigger the fallback
    // request either.
    if (error.error == QJsonParseError::NoError && doc.isObject()) object = doc.object();
    co_return ProductCurrencySettings::fromJson(object);
}

QCoro::Task<bool> ProductsService::productImagesEnabled() const
{
    co_await ensureAuth();
    const HttpResponse reply = co_await ApiClient::client().get(kConfig);
    const QJsonValue body = reply.json();
    // A missing key, the text "true" or a body that is not an object all count as disabled, while
    // a failed request throws instead of returning false.
    co_return body.isObject() &&
        body.toObject().value(QStringLiteral("product_images_enabled")).isBool() &&
        body.toObject().value(QStringLiteral("product_images_enabled")).toBool();
}

} // namespace mirvanto

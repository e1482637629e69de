#include "features/admin/products/products_service.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/products/models/product_json.h"
#include "features/auth/auth_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringDecoder>

#include <cmath>

namespace mirvanto {

using namespace Qt::StringLiterals;

namespace {

const QString kProducts = QStringLiteral("products/products/");
const QString kCategories = QStringLiteral("products/categories/");
const QString kConfig = QStringLiteral("products/products/config/");

QString productPath(qint64 id)
{
    return kProducts + QString::number(id) + QLatin1Char('/');
}

[[noreturn]] void throwShape(const QString &what)
{
    throw UserFacingError(QStringLiteral("The server sent %1 in an unexpected form.").arg(what));
}

// The keys of a top-level JSON object in the order the text holds them (QJsonObject sorts its
// keys, and the server's field messages must keep their order). Repeated keys keep their first
// place. Empty when the text is not an object.
QStringList topLevelKeys(const QByteArray &text)
{
    QStringList keys;
    const char *p = text.constData();
    const char *end = p + text.size();
    auto skipSpace = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    };
    // Moves past a string starting at p (on its opening quote).
    auto skipString = [&] {
        ++p;
        while (p < end && *p != '"')
            p += (*p == '\\') ? 2 : 1;
        if (p < end) ++p;
    };
    if (end - p >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF') p += 3;
    skipSpace();
    if (p >= end || *p != '{') return {};
    ++p;
    while (p < end) {
        skipSpace();
        if (p >= end || *p != '"') break;
        const char *keyStart = p;
        skipString();
        const QByteArray token = QByteArray(keyStart, int(p - keyStart));
        const QJsonArray parsed = QJsonDocument::fromJson("[" + token + "]").array();
        const QString key = parsed.isEmpty() ? QString() : parsed.first().toString();
        if (!keys.contains(key)) keys.push_back(key);
        skipSpace();
        if (p >= end || *p != ':') break;
        ++p;
        int depth = 0;
        while (p < end) {
            const char c = *p;
            if (c == '"') {
                skipString();
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']') {
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0)
                break;
            ++p;
        }
        if (p >= end || *p == '}') break;
        ++p; // the comma
    }
    return keys;
}

QString textOfValue(const QJsonValue &value)
{
    return product_json::textOrEmpty(value);
}

} // namespace

// ---- ProductCurrencySettings ------------------------------------------------------------------

ProductCurrencySettings ProductCurrencySettings::fromJson(const QJsonObject &json)
{
    using product_json::textOf;
    ProductCurrencySettings s;
    const QString base = textOf(json.value(QStringLiteral("base_currency")))
                             .value_or(QStringLiteral("USD"))
                             .trimmed()
                             .toUpper();
    QStringList enabled;
    const QJsonValue list = json.value(QStringLiteral("enabled_currencies"));
    if (list.isArray()) {
        const QJsonArray codes = list.toArray();
        for (const QJsonValue &item : codes) {
            if (item.isNull() || item.isUndefined()) continue;
            const QString code = textOfValue(item).trimmed().toUpper();
            if (!code.isEmpty() && !enabled.contains(code)) enabled.push_back(code);
        }
    }
    if (!base.isEmpty() && !enabled.contains(base)) enabled.prepend(base);

    const QJsonValue symbols = json.value(QStringLiteral("currency_symbols"));
    if (symbols.isObject()) {
        const QJsonObject map = symbols.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QString code = it.key().trimmed().toUpper();
            const QString symbol = textOfValue(it.value()).trimmed();
            if (!code.isEmpty() && !symbol.isEmpty()) s.currencySymbols.insert(code, symbol);
        }
    }
    const QString secondary =
        textOfValue(json.value(QStringLiteral("secondary_currency"))).trimmed();
    if (!secondary.isEmpty()) s.secondaryCurrency = secondary.toUpper();
    s.baseCurrencySymbol = textOf(json.value(QStringLiteral("base_currency_symbol")));
    s.servicesEnabled = json.value(QStringLiteral("services_enabled")).toBool(false) &&
                        json.value(QStringLiteral("services_enabled")).isBool();
    const QJsonValue exchange = json.value(QStringLiteral("auto_currency_exchange_enabled"));
    s.autoCurrencyExchangeEnabled = !(exchange.isBool() && !exchange.toBool());
    s.baseCurrency = base.isEmpty() ? QStringLiteral("USD") : base;
    s.enabledCurrencies = enabled.isEmpty() ? QStringList{QStringLiteral("USD")} : enabled;
    return s;
}

// ---- ProductFilters ---------------------------------------------------------------------------

QUrlQuery ProductFilters::toQuery() const
{
    QUrlQuery q;
    auto add = [&q](const char *key, const QString &value) {
        q.addQueryItem(QString::fromLatin1(key), QString::fromUtf8(QUrl::toPercentEncoding(value)));
    };
    if (category) add("category", QString::number(*category));
    if (isActive) add("is_active", *isActive ? QStringLiteral("true") : QStringLiteral("false"));
    if (!search.isEmpty()) add("search", search);
    if (!ordering.isEmpty()) add("ordering", ordering);
    if (page && *page > 0) add("page", QString::number(*page));
    if (pageSize && *pageSize > 0) add("page_size", QString::number(*pageSize));
    if (includeUnits)
        add("include_units", *includeUnits ? QStringLiteral("true") : QStringLiteral("false"));
    return q;
}

// ---- Readers ----------------------------------------------------------------------------------

int ProductsService::readCount(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return 0;
        const double t = std::trunc(d);
        if (t > 2147483647.0 || t < -2147483648.0) return 0;
        return int(t);
    }
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().trimmed().toInt(&ok);
        return ok ? n : 0;
    }
    return 0;
}

ProductPage ProductsService::readPage(const QJsonValue &body)
{
    ProductPage page;
    QJsonArray items;
    if (body.isObject() && body.toObject().value(QStringLiteral("results")).isArray())
        items = body.toObject().value(QStringLiteral("results")).toArray();
    else if (body.isArray())
        items = body.toArray();
    page.results.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (!item.isObject()) throwShape(QStringLiteral("a product"));
        page.results.push_back(Product::fromJson(item.toObject()));
    }
    if (body.isObject()) {
        const QJsonObject object = body.toObject();
        page.count = readCount(object.value(QStringLiteral("count")));
        const QJsonValue next = object.value(QStringLiteral("next"));
        if (!next.isNull() && !next.isUndefined()) page.next = textOfValue(next);
    } else {
        page.count = int(page.results.size());
    }
    return page;
}

QString ProductsService::responseErrorMessage(int status, const QByteArray &body,
                                              const QString &fallback)
{
    const QString prefix =
        fallback + QStringLiteral(" (") + QString::number(status) + QStringLiteral(")");
    if (status == 413)
        return prefix + QStringLiteral(
                            ": Image is too large for the online server. Choose a smaller image.");

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(body);
    if (decoder.hasError()) return prefix;

    // The body as one JSON value (a bare string or number too), when it is JSON.
    std::optional<QJsonValue> value;
    {
        QJsonParseError error{};
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
        if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            value = wrapped.array().first();
    }
    if (value && value->isObject()) {
        const QJsonObject object = value->toObject();
        for (const char *key : {"detail", "error", "message"}) {
            const QJsonValue v = object.value(QString::fromLatin1(key));
            if (v.isNull() || v.isUndefined()) continue;
            const QString text = textOfValue(v);
            if (!text.trimmed().isEmpty()) return prefix + QStringLiteral(": ") + text;
            break; // the first present one decides
        }
        QStringList parts;
        for (const QString &key : topLevelKeys(body)) {
            const QJsonValue v = object.value(key);
            if (v.isNull() || v.isUndefined()) continue;
            if (v.isArray()) {
                QStringList items;
                const QJsonArray array = v.toArray();
                for (const QJsonValue &item : array)
                    items.push_back(textOfValue(item));
                parts.push_back(key + QStringLiteral(": ") + items.join(QStringLiteral(", ")));
            } else {
                parts.push_back(key + QStringLiteral(": ") + textOfValue(v));
            }
        }
        if (!parts.isEmpty())
            return prefix + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
        return prefix;
    }
    QString text;
    if (!value)
        text = decoded; // not JSON: the text itself
    else if (value->isString())
        text = value->toString(); // a JSON string
    if (!text.trimmed().isEmpty()) return prefix + QStringLiteral(": ") + text.trimmed();
    return prefix;
}

QString ProductsService::imageMediaType(const QString &fileName)
{
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    const QString ext = (dot >= 0 ? fileName.mid(dot + 1) : fileName).toLower();
    if (ext == QLatin1String("png")) return QStringLiteral("image/png");
    if (ext == QLatin1String("webp")) return QStringLiteral("image/webp");
    if (ext == QLatin1String("gif")) return QStringLiteral("image/gif");
    return QStringLiteral("image/jpeg");
}

// ---- Private ----------------------------------------------------------------------------------

QCoro::Task<> ProductsService::ensureAuth()
{
    co_await ApiClient::ensureInitialized();
    const AuthService auth;
    std::optional<QString> token = co_await auth.currentAccessToken();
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
    if (!failure.hasResponse()) throw failure;
    throw UserFacingError(responseErrorMessage(failure.status(), failure.rawBody(), fallback));
}

// ---- Operations -------------------------------------------------------------------------------

QCoro::Task<ProductPage> ProductsService::listProductsPage(ProductFilters filters) const
{
    co_await ensureAuth();
    filters.includeUnits = false;
    const HttpResponse reply = co_await ApiClient::client().get(kProducts, filters.toQuery());
    co_return readPage(reply.json());
}

QCoro::Task<QList<Product>> ProductsService::listAllProducts() const
{
    QList<Product> all;
    ProductFilters filters;
    filters.ordering = u"name"_s;
    filters.pageSize = kListAllPageSize;
    for (int page = 1; page <= kListAllMaxPages; ++page) {
        filters.page = page;
        ProductPage got = co_await listProductsPage(filters);
        const bool empty = got.results.isEmpty();
        all.append(std::move(got.results));
        if (!got.next || empty) break;
        if (got.count >= 1 && all.size() >= got.count) break;
    }
    co_return all;
}

QCoro::Task<Product> ProductsService::getProduct(qint64 id) const
{
    co_await ensureAuth();
    QUrlQuery query;
    query.addQueryItem(u"include_units"_s, u"true"_s);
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
    if (failure) rethrowWorded(*failure, u"Create product failed"_s);
    co_return readProduct(reply->json());
}

QCoro::Task<Product> ProductsService::updateProduct(qint64 id, QJsonObject body) const
{
    co_await ensureAuth();
    std::optional<HttpResponse> reply;
    std::optional<HttpFailure> failure;
    try {
        reply = co_await ApiClient::client().patch(productPath(id), body);
    } catch (const HttpFailure &e) {
        failure = e;
    }
    if (failure) rethrowWorded(*failure, u"Update product failed"_s);
    co_return readProduct(reply->json());
}

QCoro::Task<Product> ProductsService::uploadProductImage(qint64 id, QByteArray bytes,
                                                         QString fileName) const
{
    co_await ensureAuth();
    HttpMultipart form;
    form.addFile(u"image"_s, fileName, std::move(bytes), imageMediaType(fileName));
    HttpOptions options;
    options.receiveTimeoutMs = kImageUploadTimeoutMs;
    std::optional<HttpResponse> reply;
    std::optional<HttpFailure> failure;
    try {
        reply = co_await ApiClient::client().sendMultipart(productPath(id) + u"image/"_s, form,
                                                           options);
    } catch (const HttpFailure &e) {
        failure = e;
    }
    if (failure) rethrowWorded(*failure, u"Image upload failed"_s);
    co_return readProduct(reply->json());
}

QCoro::Task<Product> ProductsService::clearProductImage(qint64 id) const
{
    co_await ensureAuth();
    const HttpResponse reply =
        co_await ApiClient::client().deleteResource(productPath(id) + u"image/"_s);
    co_return readProduct(reply.json());
}

QCoro::Task<QList<Category>> ProductsService::listCategories() const
{
    co_await ensureAuth();
    QUrlQuery query;
    query.addQueryItem(u"is_active"_s, u"true"_s);
    query.addQueryItem(u"ordering"_s, u"name"_s);
    query.addQueryItem(u"page_size"_s, u"200"_s);

    QList<Category> categories;
    QSet<QString> seen;
    HttpResponse reply = co_await ApiClient::client().get(kCategories, query);
    for (int page = 1;; ++page) {
        const QJsonValue body = reply.json();
        QJsonArray items;
        QString next;
        if (body.isObject() && body.toObject().value(u"results"_s).isArray()) {
            items = body.toObject().value(u"results"_s).toArray();
            next = textOfValue(body.toObject().value(u"next"_s)).trimmed();
        } else if (body.isArray()) {
            items = body.toArray();
        } else {
            throwShape(u"the categories"_s);
        }
        for (const QJsonValue &item : items) {
            if (!item.isObject()) throwShape(u"a category"_s);
            categories.push_back(Category::fromJson(item.toObject()));
        }
        if (next.isEmpty() || page >= kCategoryMaxPages) break;
        const QString url = ApiClient::rebaseApiUri(next).toString();
        if (seen.contains(url)) break;
        seen.insert(url);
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
    request.insert(u"name"_s, name);
    request.insert(u"is_active"_s, true);
    const HttpResponse reply = co_await ApiClient::client().post(kCategories, request);
    const QJsonValue body = reply.json();
    if (!body.isObject()) throwShape(u"the category"_s);
    co_return Category::fromJson(body.toObject());
}

QCoro::Task<QByteArray> ProductsService::exportProductsExcel(ProductFilters filters) const
{
    co_await ensureAuth();
    filters.page.reset();
    filters.pageSize.reset();
    filters.includeUnits.reset();
    HttpOptions options;
    options.query = filters.toQuery();
    setHeader(options.headers, u"Accept"_s, u"*/*"_s);
    std::optional<HttpResponse> reply;
    std::optional<HttpFailure> failure;
    try {
        reply = co_await ApiClient::client().get(kProducts + u"export-excel/"_s, options);
    } catch (const HttpFailure &e) {
        failure = e;
    }
    const QString fallback = u"Export Excel failed"_s;
    if (failure) {
        if (!failure->hasResponse() || failure->status() >= 500) throw *failure;
        throw UserFacingError(
            responseErrorMessage(failure->status(), failure->rawBody(), fallback));
    }
    if (reply->status() != 200)
        throw UserFacingError(responseErrorMessage(reply->status(), reply->bytes(), fallback));
    co_return reply->bytes();
}

QCoro::Task<QJsonObject> ProductsService::importProductsExcel(QByteArray bytes,
                                                              QString fileName) const
{
    co_await ensureAuth();
    HttpMultipart form;
    form.addFile(u"file"_s, fileName, std::move(bytes),
                 u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s);
    HttpOptions options;
    setHeader(options.headers, u"Accept"_s, u"application/json"_s);
    // The server imports the whole file before it answers; a large catalogue takes longer than
    // the client's usual receive limit.
    options.receiveTimeoutMs = kImportTimeoutMs;
    std::optional<HttpResponse> reply;
    std::optional<HttpFailure> failure;
    try {
        reply =
            co_await ApiClient::client().sendMultipart(u"products/import-excel/"_s, form, options);
    } catch (const HttpFailure &e) {
        failure = e;
    }
    const QString fallback = u"Import failed"_s;
    if (failure) {
        if (!failure->hasResponse() || failure->status() >= 500) throw *failure;
        throw UserFacingError(
            responseErrorMessage(failure->status(), failure->rawBody(), fallback));
    }
    if (reply->status() != 200)
        throw UserFacingError(responseErrorMessage(reply->status(), reply->bytes(), fallback));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply->bytes(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throwShape(u"the import result"_s);
    co_return doc.object();
}

QCoro::Task<ProductCurrencySettings> ProductsService::currencySettings() const
{
    co_await ensureAuth();
    std::optional<HttpResponse> reply;
    try {
        reply = co_await ApiClient::client().get(u"business-settings/me/"_s);
    } catch (const HttpFailure &) {
        reply.reset();
    }
    if (!reply) {
        co_await ensureAuth();
        reply = co_await ApiClient::client().get(kConfig);
    }
    QJsonObject object;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply->bytes(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) object = doc.object();
    co_return ProductCurrencySettings::fromJson(object);
}

QCoro::Task<bool> ProductsService::productImagesEnabled() const
{
    co_await ensureAuth();
    const HttpResponse reply = co_await ApiClient::client().get(kConfig);
    const QJsonValue body = reply.json();
    co_return body.isObject() && body.toObject().value(u"product_images_enabled"_s).isBool() &&
        body.toObject().value(u"product_images_enabled"_s).toBool();
}

} // namespace mirvanto

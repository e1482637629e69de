#pragma once

#include "features/admin/products/models/category.h"
#include "features/admin/products/models/product.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class HttpFailure;
class HttpResponse;

// One page of the product list.
struct ProductPage
{
    QList<Product> results;
    // The server's number of matching products; for a bare-list reply, the number of items.
    int count = 0;
    // The server's link to the next page; none for a bare-list reply.
    std::optional<QString> next;
};

// The business's currency setup as the products screens use it.
struct ProductCurrencySettings
{
    QString baseCurrency; // blank while no reply or device copy names it
    std::optional<QString> secondaryCurrency;
    QStringList enabledCurrencies; // the base first when known
    QMap<QString, QString> currencySymbols;
    std::optional<QString> baseCurrencySymbol;
    bool servicesEnabled = false;
    bool autoCurrencyExchangeEnabled = true;

    // Codes trimmed and upper-cased; the base code goes first unless the server's list already
    // holds it (then the server's order stands). Without a base in the reply, the base the
    // device last read for the business; blank (and no codes) when there is none.
    static ProductCurrencySettings fromJson(const QJsonObject &json);
};

// The filters of the product list and of the export.
struct ProductFilters
{
    std::optional<qint64> category;
    std::optional<bool> isActive;
    QString ordering;
    QString search; // sent as it is when not empty
    std::optional<int> page;
    std::optional<int> pageSize;
    std::optional<bool> includeUnits;

    // "category", "is_active", "search", "ordering", "page", "page_size", "include_units", each
    // only when given (page and page size only above 0).
    QUrlQuery toQuery() const;
};

// The REST client of the product catalogue. It holds no state: make one where one is needed.
// Every call first makes sure the shared client carries the stored bearer token (refreshing it
// when none is stored), then sends its request.
//
// Failures: rejected writes, image uploads, exports and imports throw UserFacingError with the
// operation's fallback, the status in brackets and the server's message ("Create product failed
// (400): name: This field is required."); a failure without a reply (no connection, time-out)
// and the other operations' failures reach the caller as the HttpFailure itself. A reply of the
// wrong shape throws UserFacingError; nothing is returned in part.
class ProductsService
{
public:
    static constexpr int kListAllPageSize = 250;
    static constexpr int kListAllMaxPages = 80;
    static constexpr int kCategoryMaxPages = 100;
    static constexpr int kImageUploadTimeoutMs = 45000;
    static constexpr int kImportTimeoutMs = 180000;

    // GET "products/products/" (always "include_units" = "false").
    QCoro::Task<ProductPage> listProductsPage(ProductFilters filters) const;
    // Every product, by name, 250 a page, at most 80 pages.
    QCoro::Task<QList<Product>> listAllProducts() const;
    // GET "products/products/<id>/" with "include_units" = "true".
    QCoro::Task<Product> getProduct(qint64 id) const;
    QCoro::Task<Product> createProduct(QJsonObject body) const;
    QCoro::Task<Product> updateProduct(qint64 id, QJsonObject body) const;
    // A multipart "image" upload; statuses below 500 outside 200-299 give "Image upload failed".
    QCoro::Task<Product> uploadProductImage(qint64 id, QByteArray bytes, QString fileName) const;
    QCoro::Task<Product> clearProductImage(qint64 id) const;
    // The active categories by name, every page ("next" followed on the configured server, at
    // most 100 pages, a repeated link ends the walk).
    QCoro::Task<QList<Category>> listCategories() const;
    QCoro::Task<Category> createCategory(QString name) const;
    // The catalogue as XLSX bytes (status 200 only; page, page size and units not sent).
    QCoro::Task<QByteArray> exportProductsExcel(ProductFilters filters) const;
    // Uploads the workbook unchanged as the multipart field "file"; the server's reply (status
    // 200 only) with "created", "updated" and "errors".
    QCoro::Task<QJsonObject> importProductsExcel(QByteArray bytes, QString fileName) const;
    // "business-settings/me/", or "products/products/config/" when that request fails.
    QCoro::Task<ProductCurrencySettings> currencySettings() const;
    // "product_images_enabled" of "products/products/config/" (JSON true only).
    QCoro::Task<bool> productImagesEnabled() const;

    // ---- Readers, public for their tests --------------------------------------------------

    // A list reply: "results" of a page object, or a bare list; "count" and "next" of a page.
    static ProductPage readPage(const QJsonValue &body);
    // The same from a list reply as it came: read straight from its bytes when they have the
    // usual form (ProductListReader), else through reply.json(), which throws for a body that is
    // not JSON.
    static ProductPage readPage(const HttpResponse &reply);
    // A whole number as it is, a fraction truncated, a whole-number text; 0 for anything else.
    static int readCount(const QJsonValue &value);
    // The failure text of a rejected reply: `fallback` + " (" + status + "): " + the server's
    // message (see the .cpp for how it is found); 413 always reads as a too-large image.
    static QString responseErrorMessage(int status, const QByteArray &body,
                                        const QString &fallback);
    // image/png, image/webp, image/gif by the file name's extension; image/jpeg otherwise.
    static QString imageMediaType(const QString &fileName);

private:
    static QCoro::Task<> ensureAuth();
    static Product readProduct(const QJsonValue &body);
    // For writes: a failure with a reply becomes the worded UserFacingError.
    [[noreturn]] static void rethrowWorded(const HttpFailure &failure, const QString &fallback);
};

} // namespace mirvanto

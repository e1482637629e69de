/*
 * Sequences the requests behind a printed sales document. The document is read first, because its
 * "business" id decides which settings and business record to ask for, and the resulting block
 * then gives the logo address. A failure of the document request travels to the caller as an
 * exception, while failures of the settings and business requests become empty optionals that lead
 * to the next fallback. Item pictures are a separate step, run on items that have already been
 * derived.
 */
#include "features/admin/sales/documents/invoice_document_loader.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/network/image_cache.h"
#include "core/utils/lenient.h"

#include <vector>

namespace mirvanto {

namespace {

// Pictures are decoded no larger than needed to print sharply: the logo box is 66 pt, an item
// picture 30 pt (four device pixels a point).
const QSize kLogoDecodeSize(264, 264);
const QSize kItemDecodeSize(120, 120);

// The strings are taken by value because the coroutine suspends: its frame has to own them when it
// resumes, and a reference could by then point at a destroyed temporary.
QCoro::Task<QJsonObject> getObject(QString prefix, QString path)
{
    const HttpClient client = ApiClient::scoped(prefix);
    const HttpResponse reply = co_await client.get(path);
    const QJsonValue json = reply.json();
    if (!json.isObject())
        throw UserFacingError(QStringLiteral("The server sent an unexpected reply."));
    co_return json.toObject();
}

// An exception from the request or from the object check ends here as an empty optional. Callers
// therefore cannot tell a missing record from a lost connection, and treat both as a cue to try
// the next source.
QCoro::Task<std::optional<QJsonObject>> tryGetObject(QString prefix, QString path)
{
    try {
        QJsonObject object = co_await getObject(prefix, path);
        co_return object;
    } catch (...) {
        co_return std::nullopt;
    }
}

QString idSegment(qint64 id)
{
    return QString::number(id) + QLatin1Char('/');
}

QCoro::Task<QImage> fetchPicture(std::optional<QUrl> url, QSize decodeSize)
{
    // Having no address is not an error: the null picture keeps an item's slot filled and lets
    // businessAndLogo() go on to its second logo.
    if (!url) co_return QImage();
    QCoro::Task<QImage> loading = ImageCache::instance().load(*url, decodeSize);
    co_return co_await loading;
}

// The loaded business block and logo of a document (shared by invoices and quotations).
struct BusinessAndLogo
{
    QJsonObject business;
    QImage logo;
};

// `quotation` matters only when the block has to be built from the document's own keys; a block
// that was read from the server ignores it.
QCoro::Task<BusinessAndLogo> businessAndLogo(QJsonObject document, bool quotation)
{
    BusinessAndLogo out;
    std::optional<QJsonObject> business =
        co_await InvoiceDocumentLoader::fetchBusinessInfo(document);
    out.business = business ? *business : businessBlockFromDocument(document, quotation);
    out.logo = co_await InvoiceDocumentLoader::fetchLogo(out.business);
    if (out.logo.isNull()) {
        // The document's own logo, when the business block gave none.
        QJsonObject logoOnly;
        // The second spelling is used when the first is absent or JSON null. An empty string
        // counts as present, so it is passed on and "businessLogo" is not looked at.
        const QJsonValue own = document.value(QStringLiteral("business_logo"));
        logoOnly.insert(QStringLiteral("logo"), own.isNull() || own.isUndefined()
                                                    ? document.value(QStringLiteral("businessLogo"))
                                                    : own);
        out.logo = co_await InvoiceDocumentLoader::fetchLogo(logoOnly);
    }
    co_return out;
}

} // namespace

QCoro::Task<std::optional<QJsonObject>>
InvoiceDocumentLoader::fetchBusinessSettings(std::optional<qint64> id)
{
    // The empty optional has to be tested first, since the comparison dereferences it.
    const QString path = !id || *id < 1 ? QStringLiteral("me/") : idSegment(*id);
    co_return co_await tryGetObject(QStringLiteral("business-settings/"), path);
}

QCoro::Task<std::optional<QJsonObject>>
InvoiceDocumentLoader::fetchBusinessInfo(QJsonObject document)
{
    const std::optional<qint64> id = lenient::idOf(document.value(QStringLiteral("business")));
    // The settings are read first, whether or not there is an id.
    const std::optional<QJsonObject> settings = co_await fetchBusinessSettings(id);
    // Settings may be empty at this point. The merge takes them as an optional, so a readable
    // business is enough for a result.
    if (id && *id > 0) {
        const std::optional<QJsonObject> business =
            co_await tryGetObject(QStringLiteral("businesses/"), idSegment(*id));
        if (business) co_return mergeBusinessInvoiceSettings(*business, settings);
    }
    if (!settings) co_return std::nullopt;

    // Used at the end when no business record could be read: it carries the settings' name, and
    // the merge applies their other keys.
    QJsonObject minimal;
    minimal.insert(QStringLiteral("name"), settings->value(QStringLiteral("business_name")));
    // The settings can name a business that the document did not. A document without an id reads
    // "me/", and if that reply has business 12, "businesses/12/" is tried next.
    const std::optional<qint64> second = lenient::idOf(settings->value(QStringLiteral("business")));
    if (second && *second > 0) {
        const std::optional<QJsonObject> business =
            co_await tryGetObject(QStringLiteral("businesses/"), idSegment(*second));
        if (business) co_return mergeBusinessInvoiceSettings(*business, settings);
    }
    co_return mergeBusinessInvoiceSettings(minimal, settings);
}

QCoro::Task<QImage> InvoiceDocumentLoader::fetchLogo(QJsonObject block)
{
    co_return co_await fetchPicture(resolveMediaUrl(block.value(QStringLiteral("logo"))),
                                    kLogoDecodeSize);
}

QCoro::Task<QList<QImage>> InvoiceDocumentLoader::fetchItemImages(QList<InvoiceDocumentItem> items)
{
    // Every request starts before the first is awaited.
    std::vector<QCoro::Task<QImage>> loads;
    loads.reserve(items.size());
    // A QCoro task runs as soon as it is created, up to its first suspension, so filling the
    // vector is what sets the loads going.
    for (const InvoiceDocumentItem &item : items)
        loads.push_back(fetchPicture(item.imageUrl, kItemDecodeSize));
    QList<QImage> pictures;
    pictures.reserve(items.size());
    // Awaited in list order, not in order of completion, so the picture at index i belongs to the
    // item at index i.
    for (QCoro::Task<QImage> &load : loads)
        pictures.push_back(co_await load);
    co_return pictures;
}

QCoro::Task<LoadedInvoice> InvoiceDocumentLoader::loadInvoiceData(qint64 saleId)
{
    LoadedInvoice loaded;
    // If this throws, no business or logo request is made.
    loaded.sale = co_await getObject(QStringLiteral("sales/"), idSegment(saleId));
    BusinessAndLogo block = co_await businessAndLogo(loaded.sale, false);
    loaded.business = std::move(block.business);
    loaded.logo = std::move(block.logo);
    co_return loaded;
}

QCoro::Task<LoadedQuotation> InvoiceDocumentLoader::loadQuotationData(qint64 quotationId)
{
    LoadedQuotation loaded;
    loaded.quotation = co_await getObject(QStringLiteral("sales/"),
                                          QStringLiteral("quotations/") + idSegment(quotationId));
    BusinessAndLogo block = co_await businessAndLogo(loaded.quotation, true);
    loaded.business = std::move(block.business);
    loaded.logo = std::move(block.logo);
    co_return loaded;
}

} // namespace mirvanto

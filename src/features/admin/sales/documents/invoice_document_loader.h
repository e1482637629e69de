#pragma once

#include "features/admin/sales/documents/invoice_document_data.h"

#include <QImage>
#include <QJsonObject>
#include <QList>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// Reads a sales document afresh from the server for printing: the sale or quotation, the
// business block (business and business settings merged, else the document's own business
// keys) and the logo. Pictures come through the one image cache, which sends the session's
// credentials to the API's own origin only; a picture that cannot be fetched or decoded is
// simply absent.
class InvoiceDocumentLoader
{
public:
    InvoiceDocumentLoader() = delete;

    // GET sales/{id}/, then the business block and the logo. A failed or malformed document
    // reply reaches the caller (HttpFailure, or UserFacingError for a reply that is no object).
    static QCoro::Task<LoadedInvoice> loadInvoiceData(qint64 saleId);
    // The same from GET sales/quotations/{id}/.
    static QCoro::Task<LoadedQuotation> loadQuotationData(qint64 quotationId);

    // The merged business block of a document, or none when neither the settings nor the
    // business could be read. Never throws.
    static QCoro::Task<std::optional<QJsonObject>> fetchBusinessInfo(QJsonObject document);
    // business-settings/me/ (no id, or below 1) or business-settings/{id}/; none on any failure.
    static QCoro::Task<std::optional<QJsonObject>> fetchBusinessSettings(std::optional<qint64> id);
    // The picture at the block's "logo"; a null picture when there is none. Never throws.
    static QCoro::Task<QImage> fetchLogo(QJsonObject block);
    // One picture per item (null where it has none), all requested together. Never throws.
    static QCoro::Task<QList<QImage>> fetchItemImages(QList<InvoiceDocumentItem> items);
};

} // namespace mirvanto

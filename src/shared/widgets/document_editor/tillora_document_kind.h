#pragma once

#include <QString>

namespace mirvanto {

// The kind of document an editor shows; the index is meaningful (callers store it).
enum class TilloraDocumentKind {
    salesInvoice = 0,
    purchaseInvoice,
    salesOrder,
    purchaseOrder,
    quotation
};

// "Sales Invoice", "Purchase Invoice", "Sales Order", "Purchase Order", "Quotation": what the
// items header shows.
QString label(TilloraDocumentKind kind);

} // namespace mirvanto

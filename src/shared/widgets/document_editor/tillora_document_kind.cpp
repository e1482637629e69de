/*
 * Gives each document kind the English text shown for it.
 */
#include "shared/widgets/document_editor/tillora_document_kind.h"

namespace mirvanto {

QString label(TilloraDocumentKind kind)
{
    switch (kind) {
    case TilloraDocumentKind::salesInvoice:
        return QStringLiteral("Sales Invoice");
    case TilloraDocumentKind::purchaseInvoice:
        return QStringLiteral("Purchase Invoice");
    case TilloraDocumentKind::salesOrder:
        return QStringLiteral("Sales Order");
    case TilloraDocumentKind::purchaseOrder:
        return QStringLiteral("Purchase Order");
    case TilloraDocumentKind::quotation:
        return QStringLiteral("Quotation");
    }
    // Reached only by a value outside the enum, such as a stored index of 7 cast to the type; it
    // reads as a sales invoice.
    return QStringLiteral("Sales Invoice");
}

} // namespace mirvanto

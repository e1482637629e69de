/*
 * Turns a document status into its fixed English display text.
 */
#include "shared/widgets/document_editor/tillora_document_status.h"

namespace mirvanto {

QString label(TilloraDocumentStatus status)
{
    switch (status) {
    case TilloraDocumentStatus::draft:
        return QStringLiteral("Draft");
    case TilloraDocumentStatus::pending:
        return QStringLiteral("Pending");
    case TilloraDocumentStatus::approved:
        return QStringLiteral("Approved");
    case TilloraDocumentStatus::completed:
        return QStringLiteral("Completed");
    case TilloraDocumentStatus::cancelled:
        return QStringLiteral("Cancelled");
    }
    // Reached only by a value outside the five, such as a cast integer. Without a default case,
    // compilers can warn about an unhandled enumerator.
    return QStringLiteral("Draft");
}

} // namespace mirvanto

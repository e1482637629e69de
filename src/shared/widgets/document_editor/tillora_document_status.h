#pragma once

#include <QString>

namespace mirvanto {

// The state of a document as the editor shows it; callers map their own server words onto
// these five. The index is meaningful.
enum class TilloraDocumentStatus { draft = 0, pending, approved, completed, cancelled };

// "Draft", "Pending", "Approved", "Completed", "Cancelled": plain text beside the kind label.
QString label(TilloraDocumentStatus status);

} // namespace mirvanto

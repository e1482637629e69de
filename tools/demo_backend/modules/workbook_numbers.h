#pragma once

#include <QString>

namespace mirvanto::demo {

// Rewrites the number cells of the workbook at `path` (an .xlsx libxlsxwriter closed) in their
// shortest exact form: the writer prints 16 significant digits, so 8795.12 reached the sheet as
// "8795.120000000001". The value each cell holds stays the same double. False when the file
// cannot be read or written.
bool shortenWorkbookNumbers(const QString &path);

} // namespace mirvanto::demo

#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace mirvanto {

// The report rows view to assistive tools: a table of a header row and the rows' cells, its
// children the header labels (first) and then the cells, row by row. The view installs it as
// an accessibility factory.
QAccessibleInterface *accessibleReportRows(const QString &key, QObject *object);

} // namespace mirvanto

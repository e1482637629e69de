#pragma once

#include <QString>

namespace mirvanto {

// The style sheet of the suppliers module's tables: `selector` (a type and object name) on the
// surface in a rounded 1 px border, with `tableRules` of its own; the headings semi-bold in the
// muted colour on the table-heading tint, `padding` px at their sides, with `sectionRules`.
QString suppliersTableSheet(const QString &selector, int padding, const QString &tableRules = {},
                            const QString &sectionRules = {});

} // namespace mirvanto

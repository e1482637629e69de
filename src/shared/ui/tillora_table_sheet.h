#pragma once

#include <QString>

namespace mirvanto::module_kit {

// The style sheet of a module's table: `selector` (a type and object name) on the surface in a
// 1 px border rounded by `radius`, with `tableRules` of its own; the headings semi-bold in the
// muted colour on the table-heading tint, `padding` px at their sides, with `sectionRules`.
QString tableSheet(const QString &selector, int padding, const QString &tableRules = {},
                   const QString &sectionRules = {}, int radius = 8);

} // namespace mirvanto::module_kit

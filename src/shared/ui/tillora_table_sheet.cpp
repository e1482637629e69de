/*
 * Fills one style sheet template with the current kit colours; the result is a plain string, so a
 * later colour change needs a new call.
 */
#include "shared/ui/tillora_table_sheet.h"

#include "shared/ui/tillora_module_kit.h"

#include <QColor>

namespace mirvanto::module_kit {

QString tableSheet(const QString &selector, int padding, const QString &tableRules,
                   const QString &sectionRules, int radius)
{
    const QString borderColor = border().name(QColor::HexArgb);
    // The first arg call fills %1 to %7 in one go, leaving %8 for the padding and %9 for the
    // radius.
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: %9px; %4}"
                          "QHeaderView::section { background: %5; color: %6; font-weight: 600; "
                          "%7border: none; border-bottom: 1px solid %3; padding: 0 %8px; }")
        .arg(selector, surface().name(), borderColor, tableRules,
             tableHeader().name(QColor::HexArgb), muted().name(), sectionRules)
        .arg(padding)
        .arg(radius);
}

} // namespace mirvanto::module_kit

/*
 * Fills one style sheet template with the module's theme colours and the caller's extra rules.
 */
#include "features/admin/suppliers/suppliers_table_style.h"

#include "shared/ui/tillora_module_kit.h"

#include <QColor>

namespace mirvanto {

QString suppliersTableSheet(const QString &selector, int padding, const QString &tableRules,
                            const QString &sectionRules)
{
    const QString border = module_kit::border().name(QColor::HexArgb);
    // The first arg() call fills %1 to %7 in one pass, leaving %8 for the padding. A
    // percent-number marker inside the caller's rules could be taken by that second call.
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 8px; %4}"
                          "QHeaderView::section { background: %5; color: %6; font-weight: 600; "
                          "%7border: none; border-bottom: 1px solid %3; padding: 0 %8px; }")
        .arg(selector, module_kit::surface().name(), border, tableRules,
             module_kit::tableHeader().name(QColor::HexArgb), module_kit::muted().name(),
             sectionRules)
        .arg(padding);
}

} // namespace mirvanto

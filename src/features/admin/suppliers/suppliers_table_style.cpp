#include "features/admin/suppliers/suppliers_table_style.h"

#include "core/theme/operations_theme_colors.h"

#include <QColor>

namespace mirvanto {

QString suppliersTableSheet(const QString &selector, int padding, const QString &tableRules,
                            const QString &sectionRules)
{
    const QString border = OperationsThemeColors::operationsBorder().name(QColor::HexArgb);
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 8px; %4}"
                          "QHeaderView::section { background: %5; color: %6; font-weight: 600; "
                          "%7border: none; border-bottom: 1px solid %3; padding: 0 %8px; }")
        .arg(selector, OperationsThemeColors::operationsSurface().name(), border, tableRules,
             OperationsThemeColors::operationsTableHeader().name(QColor::HexArgb),
             OperationsThemeColors::operationsMuted().name(), sectionRules)
        .arg(padding);
}

} // namespace mirvanto

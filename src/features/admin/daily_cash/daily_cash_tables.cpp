/*
 * Builds the tables and cards that reports are laid out from. makeReportTable() returns a table
 * with headings and no rows; the caller fills it and then calls fitTableHeight(), which adds up
 * the heights as they are at that moment. It has to be called again when rows are added or
 * removed, because the table has no vertical scroll bar to reach rows beyond its height. Colours
 * are read inside the functions given to themedSheet(), so the sheet can be made anew for another
 * theme.
 */
#include "features/admin/daily_cash/daily_cash_tables.h"

#include "features/admin/daily_cash/daily_cash_ui.h"
#include "shared/ui/tillora_module_kit.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

namespace mirvanto::daily_cash_ui {

QTableWidget *makeReportTable(QWidget *parent, const QStringList &headings, double px,
                              const ReportTableLook &look)
{
    auto *table = new QTableWidget(0, int(headings.size()), parent);
    QStringList shown = headings;
    if (look.upperCaseHeadings) {
        for (QString &h : shown)
            h = h.toUpper();
    }
    table->setHorizontalHeaderLabels(shown);
    table->verticalHeader()->hide();
    if (look.rowHeight > 0) table->verticalHeader()->setDefaultSectionSize(look.rowHeight);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setWordWrap(false);
    // With the bar off, rows below the table's height are out of sight until fitTableHeight()
    // makes room for them.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (look.alwaysScrollSideways) table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // QFont takes only pixel sizes above zero, hence the floor of 1; 13.6 becomes 14.
    const int size = qMax(1, qRound(px));
    QFont head = table->font();
    head.setPixelSize(size);
    head.setWeight(QFont::Medium);
    table->horizontalHeader()->setFont(head);
    // Without `lightCells`, `px` sizes the headings only and the cells keep the table's own font.
    if (look.lightCells) {
        QFont cell = table->font();
        cell.setPixelSize(size);
        cell.setWeight(QFont::Light);
        table->setFont(cell);
    }
    // Copied out of `look` because the sheet function outlives this call, while `look` may refer
    // to the temporary default argument.
    const int headerPaddingX = look.headerPaddingX;
    const int cellPaddingX = look.cellPaddingX;
    module_kit::themedSheet(table, [headerPaddingX, cellPaddingX] {
        // The first arg() call fills %1 to %5 in one pass, which leaves %6 for the padding.
        QString sheet =
            QStringLiteral("QTableWidget { background: %1; border: 1px solid %2; border-radius: "
                           "8px; color: %3; } QHeaderView::section { background: %4; color: %5; "
                           "border: none; padding: 6px %6px; }")
                .arg(css(OperationsThemeColors::operationsSurface()),
                     css(OperationsThemeColors::operationsBorder()),
                     css(OperationsThemeColors::operationsText()),
                     css(OperationsThemeColors::operationsTableHeader()),
                     css(OperationsThemeColors::operationsMuted()))
                .arg(headerPaddingX);
        if (cellPaddingX > 0)
            sheet += QStringLiteral(" QTableWidget::item { padding: 0 %1px; }").arg(cellPaddingX);
        return sheet;
    });
    return table;
}

// A header of 30, three rows of 28 and no sideways bar give 30 + 4 + 84 = 118.
void fitTableHeight(QTableWidget *table)
{
    int h = table->horizontalHeader()->sizeHint().height() + 4;
    for (int r = 0; r < table->rowCount(); ++r)
        h += table->rowHeight(r);
    // Tests the policy, not whether the bar is showing, so a table whose bar appears only when
    // needed has the room reserved at all times.
    if (table->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        h += table->horizontalScrollBar()->sizeHint().height();
    table->setFixedHeight(h);
}

QWidget *surfaceCard(QWidget *parent, const QString &name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    // Lets the plain widget paint the background and border from its style sheet.
    w->setAttribute(Qt::WA_StyledBackground, true);
    module_kit::themedSheet(w, [name] {
        // The rule is tied to the object name, so widgets inside the card do not take on its
        // border. Renaming the card later would leave it without its look.
        return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(name, css(OperationsThemeColors::operationsSurface()),
                 css(OperationsThemeColors::operationsBorder()));
    });
    return w;
}

} // namespace mirvanto::daily_cash_ui

#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QTableWidget;
class QWidget;

namespace mirvanto::daily_cash_ui {

// How a read-only report table of the daily cash screens looks.
struct ReportTableLook
{
    bool upperCaseHeadings = false;
    int rowHeight = 0;                 // 0: the style's default
    bool alwaysScrollSideways = false; // else a sideways bar only when needed
    int headerPaddingX = 8;
    int cellPaddingX = 0;
    bool lightCells = false; // cells in the light weight at the table's size
};

// A read-only, unselectable table on the operations surface, its columns sized to their
// contents and the last one stretched.
QTableWidget *makeReportTable(QWidget *parent, const QStringList &headings, double px,
                              const ReportTableLook &look = {});

// Fixes the table's height to its header, rows and sideways bar, so the page scrolls and not
// the table.
void fitTableHeight(QTableWidget *table);

// A rounded, bordered card on the operations surface, styled by its object name. A plain
// widget on purpose: the kit's box is a frame, which draws the report cards a little otherwise.
QWidget *surfaceCard(QWidget *parent, const QString &name);

} // namespace mirvanto::daily_cash_ui

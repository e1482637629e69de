#pragma once

#include "shared/ui/tillora_module_kit.h"

#include <QList>
#include <QString>

#include <QCoroTask>

class QTableView;
class QWidget;

namespace mirvanto::services_ui {

using module_kit::box;
using module_kit::label;
using module_kit::spinner;
using module_kit::styleBox;
using module_kit::withAlpha;

// "Business could not be resolved. Select a business and try again." in orange, centred.
QWidget *businessMissing(QWidget *parent = nullptr);

// The look of a services list table: `margin` around it (none when empty), its header
// sections' weight and padding, and lines between the header's columns when `columnLines`.
struct TableLook
{
    QString margin;
    int headerWeight = 700;
    QString headerPadding = QStringLiteral("6px 8px");
    bool columnLines = true;
};
// Gives `table` (named already) the surface, border and header of the current theme, and again
// whenever the theme changes.
void styleTable(QTableView *table, TableLook look);

// One kind of expense the user may create: a full-width button named `objectName` with its
// subtitle under it; picking it answers `answer`.
struct ExpenseTypeChoice
{
    QString objectName;
    QString title;
    QString subtitle;
    QString answer;
};

// The dialog that asks which kind of expense to create; the picked choice's answer, or an empty
// text when it is closed without one.
QCoro::Task<QString> chooseExpenseType(QWidget *parent, QString title, QString objectName,
                                       QList<ExpenseTypeChoice> choices);

} // namespace mirvanto::services_ui

#pragma once

#include "shared/ui/tillora_module_kit.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <utility>

class QAbstractItemModel;
class QStackedWidget;
class QTableView;
class QWidget;

namespace mirvanto {
class TilloraLoadFailurePanel;
}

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

// A list table named `objectName` under `parent` showing `model`: rows `rowHeight` high, no
// vertical header, grid, selection, editing or horizontal scroll bar, and header sections the
// caller sizes.
QTableView *listTable(QWidget *parent, const QString &objectName, QAbstractItemModel *model,
                      int rowHeight);

// Shares the width of `table`'s viewport (at least `minWidth`) among the columns of `flex` by
// their weights; the last one takes what rounding leaves.
void spreadColumns(QTableView *table, const QList<std::pair<int, double>> &flex, int minWidth);

// The pages of a services list in one stack: the spinner while it loads and the failure with
// Retry, then the caller's empty state and rows.
struct ListPages
{
    QStackedWidget *stack = nullptr;
    QWidget *spinner = nullptr;
    TilloraLoadFailurePanel *failure = nullptr;
    QWidget *empty = nullptr;
    QWidget *rows = nullptr;
};
// A stack under `parent` holding the spinner and the failure titled `failureTitle` and named
// `failureName`, whose Retry runs `retry`; the caller adds `empty` and `rows`.
ListPages listPages(QWidget *parent, const QString &failureTitle, const QString &failureName,
                    std::function<void()> retry);
// Shows the spinner while `loading`, else the failure with `error` when there is one, else the
// empty page when `empty`, else the rows.
void showListPage(const ListPages &pages, bool loading, const QString &error, bool empty);

// "HTTP <status> <body>" for a failed request, "null" standing for a status or body it never
// got and `emptyAnswerBody` for an empty body the server did send; any other failure's own
// text, or "Request failed".
QString httpFailureText(std::exception_ptr error, const QString &emptyAnswerBody);

// Runs a row's `request` for `host`. A failure tells "<action> failed: <reason>" (the reason
// from `reason`) after `settled(true)`; success calls `settled(false)`, then `reload`, then
// tells `done`. Nothing is called once `host` is gone.
QCoro::Task<> runRowAction(QWidget *host, std::function<QCoro::Task<>()> request, QString action,
                           QString done, std::function<QString(std::exception_ptr)> reason,
                           std::function<void(bool failed)> settled,
                           std::function<QCoro::Task<>()> reload);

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

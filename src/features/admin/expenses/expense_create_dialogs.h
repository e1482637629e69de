#pragma once

#include "features/admin/expenses/expenses_access.h"

#include <QJsonObject>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace mirvanto {

// Asks which kind of expense to record: "money" opens the new money-expense form in a dialog
// (true after a save), "product" and "service" send the module navigator to their pages (true);
// none when the chooser is dismissed.
QCoro::Task<std::optional<bool>> showExpenseCreateTypeDialog(QWidget *context,
                                                             ExpensesAccess access);
// The new money-expense form in a dialog; true after a save. It closes with "Close" or Escape,
// never while it saves.
QCoro::Task<bool> showExpenseCreateDialog(QWidget *context, ExpensesAccess access);
// The list's editor of a money expense row (a row without an id creates one); true after a
// save. It never approves.
QCoro::Task<bool> showExpenseEditorDialog(QWidget *context, ExpensesAccess access, QJsonObject row);

} // namespace mirvanto

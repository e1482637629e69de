#pragma once

#include "features/admin/expenses/expenses_access.h"

#include <QString>
#include <QWidget>

namespace mirvanto {

// The page of one of the module's own routes (the dashboard, the list with or without the
// new-expense action, the monthly templates), already resolved against the access.
QWidget *createExpensesPage(const QString &resolvedRoute, const ExpensesAccess &access);

} // namespace mirvanto

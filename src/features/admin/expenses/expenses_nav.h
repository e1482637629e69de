#pragma once

#include "core/utils/change_counter.h"
#include "platform/module_nav.h"

#include <QString>

namespace mirvanto {

// The expenses module's nested navigator and its routes.
class ExpensesNav : public ModuleNav<ExpensesNav>
{
public:
    static inline const QString kDashboard = QStringLiteral("/dashboard");
    static inline const QString kExpenses = QStringLiteral("/expenses");
    static inline const QString kExpensesNew = QStringLiteral("/expenses/new");
    static inline const QString kProducts = QStringLiteral("/expenses/products");
    static inline const QString kProductsNew = QStringLiteral("/expenses/products/new");
    static inline const QString kServicesNew = QStringLiteral("/expenses/services/new");
    static inline const QString kMonthly = QStringLiteral("/expenses/monthly");
};

// The module-wide count of saved expenses: lists and the dashboard reload when it moves.
ChangeCounter &expensesRefreshSignal();
// Adds one to expensesRefreshSignal().
void notifyExpensesChanged();

} // namespace mirvanto

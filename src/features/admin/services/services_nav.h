/*
 * Holds the paths of the services screens as named constants, so that callers such as the expense
 * list hand ServicesNav::go a shared name instead of spelling out the path.
 */
#pragma once

#include "platform/module_nav.h"

#include <QString>

namespace mirvanto {

// The services module's nested navigator and its routes.
class ServicesNav : public ModuleNav<ServicesNav>
{
public:
    // static inline lets the header define the strings itself, once for the whole program.
    static inline const QString kDashboard = QStringLiteral("/dashboard");
    static inline const QString kServices = QStringLiteral("/services");
    static inline const QString kProductExpense = QStringLiteral("/product-expense");
    static inline const QString kMoneyExpense = QStringLiteral("/money-expense");
    static inline const QString kExpenses = QStringLiteral("/expenses");
    static inline const QString kMoneyExpenseNew = QStringLiteral("/money-expense/new");
    static inline const QString kProductExpenseNew = QStringLiteral("/product-expense/new");
};

} // namespace mirvanto

/*
 * Names the routes that the customers module registers, resolves and pushes, as shared constants
 * on its navigation class.
 */
#pragma once

#include "platform/module_nav.h"

namespace mirvanto {

// The customers module's nested navigator, for the sidebar and the directory's actions.
class CustomersNav : public ModuleNav<CustomersNav>
{
public:
    // These strings are built during static initialisation, so other static objects must not read
    // them in their constructors.
    static inline const QString kList = QStringLiteral("/customers");
    static inline const QString kNew = QStringLiteral("/customers/new");
    static inline const QString kHistory = QStringLiteral("/customers/history");
    static inline const QString kHistoryDetail = QStringLiteral("/customers/history/detail");
    static inline const QString kPayment = QStringLiteral("/customers/payment");
    static inline const QString kNewInvoice = QStringLiteral("/customers/new-invoice");
    // This route and kSales lack the "/customers" prefix but are handled by the same module.
    static inline const QString kSaleEditor = QStringLiteral("/sale-editor");
    static inline const QString kStatements = QStringLiteral("/customers/statements");
    static inline const QString kSales = QStringLiteral("/sales");
};

} // namespace mirvanto

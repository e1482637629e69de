#pragma once

#include "platform/module_nav.h"

#include <QString>

namespace mirvanto {

// The suppliers module's nested navigator and its routes. Every sidebar entry replaces the
// module's stack (goRoot).
class SuppliersNav : public ModuleNav<SuppliersNav>
{
public:
    static inline const QString kSuppliers = QStringLiteral("/suppliers");
    static inline const QString kNew = QStringLiteral("/suppliers/new");
    static inline const QString kStatements = QStringLiteral("/suppliers/statements");
    static inline const QString kPayments = QStringLiteral("/suppliers/payments");
};

} // namespace mirvanto

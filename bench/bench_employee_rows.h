#pragma once

// The employee row both employee benchmarks serve: the list's fields, as the server gives them.

#include <QJsonObject>
#include <QString>

namespace mirvanto::bench {

inline QJsonObject employeeRow(int i)
{
    return QJsonObject{{"id", i + 1},
                       {"full_name", QStringLiteral("Employee %1 of the night shift").arg(i + 1)},
                       {"position", i % 3 == 0 ? "Cashier" : "Stock keeper"},
                       {"username", QStringLiteral("employee.%1").arg(i + 1)},
                       {"email", QStringLiteral("employee%1@example.com").arg(i + 1)},
                       {"phone", QStringLiteral("+25263%1").arg(1000000 + i)},
                       {"branch", 1 + i % 4},
                       {"is_active", i % 7 != 0},
                       {"can_login", i % 2 == 0}};
}

} // namespace mirvanto::bench

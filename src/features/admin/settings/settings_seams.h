#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

namespace mirvanto {

// What the settings page asks of other modules, installed by the app at start-up.
class SettingsSeams
{
public:
    // The access-rules editor of one employee, embedded in the branches section's dialog.
    using AccessRulesFactory = std::function<QWidget *(qint64 employeeId, QWidget *parent)>;
    static void setAccessRulesFactory(AccessRulesFactory factory);
    // The installed editor; nullptr when none is installed.
    static QWidget *accessRules(qint64 employeeId, QWidget *parent);
};

} // namespace mirvanto

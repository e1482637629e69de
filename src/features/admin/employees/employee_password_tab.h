#pragma once

#include "features/admin/employees/models/employee_row_list.h"
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QStackedLayout;

namespace mirvanto {

class EmployeeChoicesModel;

class TilloraButton;
class TilloraLoadFailurePanel;
class TilloraTextField;

// The "Password" section: an active employee and a new sign-in password for that login. The
// password is never read back, logged or shown; it leaves the field only after a success.
class EmployeePasswordTab : public QWidget
{
    Q_OBJECT
public:
    explicit EmployeePasswordTab(QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    const EmployeeRowList &employees() const { return m_employees; }
    std::optional<qint64> selectedId() const { return m_selected; }

    QCoro::Task<> loadEmployees();
    QCoro::Task<> save();

private:
    void refresh();

    bool m_busy = false;
    // Why the employees could not be read; the form waits behind Retry until they are.
    std::optional<QString> m_loadError;
    EmployeeRowList m_employees;
    EmployeeChoicesModel *m_choices = nullptr; // the picker's entries, over m_employees
    std::optional<qint64> m_selected;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_formView = nullptr;
    TilloraLoadFailurePanel *m_failure = nullptr;
    QComboBox *m_employee = nullptr;
    TilloraTextField *m_password = nullptr;
    TilloraButton *m_save = nullptr;
};

} // namespace mirvanto

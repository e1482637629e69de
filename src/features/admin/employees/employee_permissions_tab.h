#pragma once

#include "features/admin/employees/models/employee_row_list.h"
#include "features/admin/employees/models/employee_rows.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QScrollArea;

namespace mirvanto {

class EmployeeChoicesModel;

// The "Permissions" section: the server's catalogue as a table of groups with one tick per
// permission, a role preset, and every change written back at once. The table and every save
// wait until the chosen employee's permissions have loaded.
class EmployeePermissionsTab : public QWidget
{
    Q_OBJECT
public:
    explicit EmployeePermissionsTab(QWidget *parent = nullptr);

    static constexpr int kNarrowBar = 640;

    bool isPageLoading() const { return m_pageLoading; }
    bool isSelectedLoading() const
    {
        return m_loadingFor.has_value() && m_loadingFor == m_selected;
    }
    bool isSaving() const { return m_saving; }
    std::optional<QString> errorText() const { return m_error; }
    const EmployeeRowList &employees() const { return m_employees; }
    const PermissionCatalog &catalog() const { return m_catalog; }
    std::optional<qint64> selectedId() const { return m_selected; }
    std::optional<QString> role() const { return m_role; }
    const QSet<QString> &codes() const { return m_codes; }
    // Whether the table stands for the selected employee's loaded permissions.
    bool tableReady() const;

    QCoro::Task<> loadPage();
    // The employees read again (one was made): the picker offers them; the selected employee
    // and the permissions set for them stay as they are.
    QCoro::Task<> refreshEmployees();
    QCoro::Task<> changeEmployee(qint64 id);
    QCoro::Task<> changeRole(QString value);
    QCoro::Task<> togglePermission(QString code, bool on);
    QCoro::Task<> save(bool showToast = true);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadPermissions(qint64 id);
    void render();
    QWidget *controls(QWidget *parent);
    QWidget *table(QWidget *parent);

    bool m_pageLoading = true;
    std::optional<qint64> m_loadingFor;
    std::optional<qint64> m_loadedFor;
    bool m_saving = false;
    bool m_saveAgain = false;
    bool m_narrow = false;
    std::optional<QString> m_error;
    EmployeeRowList m_employees;
    EmployeeChoicesModel *m_choices = nullptr; // the picker's entries, over m_employees
    PermissionCatalog m_catalog;
    std::optional<qint64> m_selected;
    std::optional<QString> m_role;
    QSet<QString> m_codes;
    QScrollArea *m_scroll = nullptr;
};

} // namespace mirvanto

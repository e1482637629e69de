#pragma once

#include "features/employee/employee_permission_snapshot.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace mirvanto {

// The permission gate of an employee module route. It follows the permission snapshot: while it
// loads, the loading view with the route's message; when the first fetch failed, "Access could
// not be loaded." with "Retry" (a fresh fetch); with a snapshot, the child when the predicate
// holds, otherwise the redirect to the home route. The test runs again at every new snapshot,
// so a permission withdrawn on the server closes the module. The child is built the first time
// the predicate holds and lives while it keeps holding.
class EmployeePermissionRouteGate : public QWidget
{
    Q_OBJECT
public:
    using Predicate = std::function<bool(const EmployeePermissionSnapshot &)>;
    using ChildFactory = std::function<QWidget *()>;

    EmployeePermissionRouteGate(Predicate predicate, ChildFactory child, QString redirectRoute,
                                QString loadingMessage, QWidget *parent = nullptr);

    // "loading", "error", "redirect" or "child".
    QString state() const { return m_state; }
    QWidget *child() const { return m_child; }

private:
    void apply();
    void show(QWidget *view, const QString &state);

    Predicate m_predicate;
    ChildFactory m_factory;
    QString m_redirectRoute;
    QString m_loadingMessage;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_view; // the loading, error or redirect view
    QString m_state;
};

// The error view of the workspace's permission gates: a cloud-off icon, the bold title, "Check
// your connection and try again." and "Retry" (child "employeeAccessRetry").
QWidget *createEmployeeAccessErrorView(const QString &title, QWidget *parent = nullptr);

} // namespace mirvanto

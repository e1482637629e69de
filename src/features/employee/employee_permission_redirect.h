#pragma once

#include <QString>
#include <QWidget>

namespace mirvanto {

// Sends the employee back to a home route: the loading view with "Opening your dashboard...",
// and after the frame it was shown in, while still shown, the root stack is replaced with the
// route.
class EmployeePermissionRedirect : public QWidget
{
    Q_OBJECT
public:
    explicit EmployeePermissionRedirect(QString route, QWidget *parent = nullptr);

    QString route() const { return m_route; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void schedule();

    QString m_route;
};

} // namespace mirvanto

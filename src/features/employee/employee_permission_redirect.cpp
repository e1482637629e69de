/*
 * Shows a loading screen and, each time it is shown, replaces the whole navigation stack with its
 * route on the next turn of the event loop.
 */
#include "features/employee/employee_permission_redirect.h"

#include "platform/navigator.h"
#include "shared/ui/tillora_app_loading_screen.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

EmployeePermissionRedirect::EmployeePermissionRedirect(QString route, QWidget *parent)
    : QWidget(parent)
    , m_route(std::move(route))
{
    setObjectName(QStringLiteral("employeePermissionRedirect"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TilloraAppLoadingScreen(tr("Opening your dashboard..."), this));
}

void EmployeePermissionRedirect::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    schedule();
}

void EmployeePermissionRedirect::schedule()
{
    QPointer<EmployeePermissionRedirect> self(this);
    // The zero delay lets the show event finish before navigation starts. With `this` as context,
    // the timer does not fire once the view is destroyed.
    QTimer::singleShot(0, this, [self] {
        // A first navigation may already have taken this view off the screen.
        if (!self || !self->isVisible()) return;
        if (Navigator *root = Navigator::rootOf(self)) root->replaceAll(self->m_route);
    });
}

} // namespace mirvanto

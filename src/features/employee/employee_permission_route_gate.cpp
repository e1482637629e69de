/*
 * Maps the state of the shared EmployeePermissionsProvider to one visible widget in a stacked
 * layout. Each changed() signal leads to apply(), which reads the snapshot and either swaps in a
 * helper view through show() or builds and raises the guarded child. m_state remembers what is on
 * display, so a repeated signal with the same outcome leaves the present view alone. The error
 * view's button acts on the provider and not on a gate, so its effect comes back through the same
 * signal.
 */
#include "features/employee/employee_permission_route_gate.h"

#include "core/theme/app_text_styles.h"
#include "features/employee/employee_permission_redirect.h"
#include "shared/ui/tillora_app_loading_screen.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_label.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace mirvanto {

QWidget *createEmployeeAccessErrorView(const QString &title, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("employeeAccessError"));
    auto *outer = new QVBoxLayout(page);
    outer->addStretch(1);
    auto *box = new QWidget(page);
    box->setMaximumWidth(420);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(10);
    column->addWidget(new TilloraIcon(QStringLiteral("cloud_off"), 42, false, box), 0,
                      Qt::AlignHCenter);
    TilloraTextStyle bold = AppTextStyles::subtitle();
    bold.weight = 700;
    auto *heading = new TilloraLabel(title, bold, TilloraLabel::onSurface(), box);
    heading->setObjectName(QStringLiteral("employeeAccessErrorTitle"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto *text = new TilloraLabel(QObject::tr("Check your connection and try again."),
                                  AppTextStyles::body(), TilloraLabel::onSurfaceVariant(), box);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *retry = new TilloraButton(
        QObject::tr("Retry"), [] { EmployeePermissionsProvider::instance()->discard(); },
        TilloraButtonVariant::primary, QStringLiteral("refresh"), box);
    retry->setObjectName(QStringLiteral("employeeAccessRetry"));
    column->addSpacing(6);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return page;
}

EmployeePermissionRouteGate::EmployeePermissionRouteGate(Predicate predicate, ChildFactory child,
                                                         QString redirectRoute,
                                                         QString loadingMessage, QWidget *parent)
    : QWidget(parent)
    , m_predicate(std::move(predicate))
    , m_factory(std::move(child))
    , m_redirectRoute(std::move(redirectRoute))
    , m_loadingMessage(std::move(loadingMessage))
{
    setObjectName(QStringLiteral("employeePermissionRouteGate"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    auto *provider = EmployeePermissionsProvider::instance();
    connect(provider, &EmployeePermissionsProvider::changed, this, [this] { apply(); });
    // When another gate already runs the loop, start() does nothing and emits nothing, so the
    // apply() below is what shows the current snapshot at once.
    provider->start();
    apply();
}

void EmployeePermissionRouteGate::show(QWidget *view, const QString &state)
{
    // The old view is deleted later because it may still be handling the click that led here:
    // "Retry" calls discard(), changed() runs apply(), and the loading view replaces the error
    // view while its button is still on the call stack.
    if (m_view) {
        m_stack->removeWidget(m_view);
        m_view->deleteLater();
    }
    m_view = view;
    m_state = state;
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
}

void EmployeePermissionRouteGate::apply()
{
    auto *provider = EmployeePermissionsProvider::instance();
    const auto snapshot = provider->snapshot();
    // An empty predicate refuses, as a missing snapshot does. The local shared pointer keeps the
    // snapshot alive while the predicate reads it.
    const bool allowed = snapshot && m_predicate && m_predicate(*snapshot);
    if (!allowed && m_child) {
        // No snapshot or no permission: the module closes.
        m_stack->removeWidget(m_child);
        m_child->deleteLater();
        // Cleared by hand, since the QPointer would go null only once the deferred deletion runs,
        // and until then the child would look reusable.
        m_child = nullptr;
    }
    if (!snapshot) {
        if (provider->status() == EmployeePermissionsProvider::Status::Error) {
            if (m_state != QStringLiteral("error"))
                show(createEmployeeAccessErrorView(tr("Access could not be loaded.")),
                     QStringLiteral("error"));
        } else if (m_state != QStringLiteral("loading")) {
            show(new TilloraAppLoadingScreen(m_loadingMessage), QStringLiteral("loading"));
        }
        return;
    }
    if (!allowed) {
        if (m_state != QStringLiteral("redirect"))
            show(new EmployeePermissionRedirect(m_redirectRoute), QStringLiteral("redirect"));
        return;
    }
    if (!m_child && m_factory) {
        m_child = m_factory();
        // A factory that returns null leaves the present view and state in place, and the next
        // changed() calls it again.
        if (!m_child) return;
        m_stack->addWidget(m_child);
    }
    m_stack->setCurrentWidget(m_child);
    if (m_view) {
        m_stack->removeWidget(m_view);
        m_view->deleteLater();
        m_view = nullptr;
    }
    m_state = QStringLiteral("child");
}

} // namespace mirvanto

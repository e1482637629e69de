/*
 * Shows a page or holds it back according to the session's state. Each evaluation asks
 * redirectTarget() for a destination: none means the page is built if needed and shown, otherwise
 * the empty box is shown and a redirect is queued. The redirect runs later from the event loop and
 * works the target out afresh, as the session may have changed by then.
 */
#include "routes/guard.h"

#include "features/auth/auth_notifier.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"

#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

Guard::Guard(QStringList allowedRoles, PageFactory page, QWidget *parent)
    : QWidget(parent)
    , m_allowed(std::move(allowedRoles))
    , m_factory(std::move(page))
{
    setObjectName(QStringLiteral("routeGuard"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("guardEmptyBox"));
    m_stack->addWidget(m_empty);
    connect(authProvider(), &AuthNotifier::stateChanged, this, [this] { evaluate(); });
    evaluate();
}

bool Guard::allows(const QStringList &allowed, const std::optional<QString> &role)
{
    return AppRoutes::admits(allowed, role);
}

std::optional<QString> Guard::redirectTarget() const
{
    const AuthState &state = authProvider()->state();
    if (!state.isAuthenticated) return AppRoutes::kLogin;
    if (allows(m_allowed, state.role)) return std::nullopt;
    return AppRoutes::routeForRole(state.role);
}

void Guard::evaluate()
{
    if (!redirectTarget()) {
        if (!m_page && m_factory) {
            // Kept once built: a later refusal hides the page without destroying it. A factory
            // that returns null is tried again on the next evaluation.
            m_page = m_factory();
            if (m_page) m_stack->addWidget(m_page);
        }
        if (m_page) m_stack->setCurrentWidget(m_page);
        return;
    }
    m_stack->setCurrentWidget(m_empty);
    queueRedirect();
}

void Guard::queueRedirect()
{
    if (m_redirectQueued) return;
    m_redirectQueued = true;
    // Deferred because evaluate() also runs in the constructor, before the caller has the guard to
    // place on a navigator; with `this` as context, the call is dropped if the guard is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a state change during redirect() can queue another.
        m_redirectQueued = false;
        redirect();
    });
}

void Guard::redirect()
{
    const auto target = redirectTarget();
    if (!target) return;
    Navigator *nav = Navigator::of(this);
    if (!nav) return;
    // Only the page on top navigates: another navigation may already have replaced it.
    QWidget *top = nav->currentPage();
    if (top != this && !(top && top->isAncestorOf(this))) return;
    if (nav->currentRouteName() == *target) {
        // A role that its own home does not admit: say so instead of redirecting forever.
        if (!m_noWorkspace) {
            m_noWorkspace = new QLabel(tr("This account has no workspace in this app."), this);
            m_noWorkspace->setObjectName(QStringLiteral("guardNoWorkspace"));
            static_cast<QLabel *>(m_noWorkspace)->setAlignment(Qt::AlignCenter);
            m_stack->addWidget(m_noWorkspace);
        }
        m_stack->setCurrentWidget(m_noWorkspace);
        return;
    }
    nav->replaceAll(*target);
}

} // namespace mirvanto

#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace mirvanto {

// The role guard of a signed-in page. It follows the session: signed out, it replaces the whole
// stack with "/auth/login"; signed in with a role the allowed list does not admit, with the
// role's home. Meanwhile it shows an empty box. The page itself is built only once the role is
// admitted, so a refused page never starts its loads.
class Guard : public QWidget
{
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *()>;

    Guard(QStringList allowedRoles, PageFactory page, QWidget *parent = nullptr);

    // Whether `allowed` admits `role`: AppRoutes::admits.
    static bool allows(const QStringList &allowed, const std::optional<QString> &role);

    // The guarded page, once built.
    QWidget *page() const { return m_page; }

private:
    void evaluate();
    void queueRedirect();
    void redirect();
    std::optional<QString> redirectTarget() const;

    QStringList m_allowed;
    PageFactory m_factory;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_noWorkspace = nullptr;
    bool m_redirectQueued = false;
};

} // namespace mirvanto

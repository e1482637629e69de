#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The page of route "/": restores the session (AuthNotifier::init), waits 150 ms and replaces
// the whole stack with the role's home, or with "/landing" when no one is signed in.
//
// With a start route (a start address that names a signed-in page): once restored, the role's
// home with the start route pushed on it when the route's guard admits the role (the home alone
// when it does not); the login page when no one is signed in.
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SplashScreen(QString startRoute = {}, QWidget *parent = nullptr);

    // The route argument that carries the start route.
    static inline const QString kStartRouteKey = QStringLiteral("startRoute");

    // Where a restored session goes: the routes to open, bottom first.
    static QStringList routesAfterRestore(bool signedIn, const std::optional<QString> &role,
                                          const QString &startRoute);

    // The splash's own rule: "/admin" for owners, admins, branch and inventory managers and any
    // role containing "manager", "admin" or "staff"; "/operator" for "platform_operator" or a
    // role containing "operat"; "/employee" for every other role.
    static QString targetForRole(const std::optional<QString> &role);

private:
    QCoro::Task<> boot();

    QString m_startRoute;
};

} // namespace mirvanto

#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The page of route "/": restores the session (AuthNotifier::init), waits 150 ms and replaces
// the whole stack with the role's home, or with "/landing" when no one is signed in.
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

    // The splash's own rule: "/admin" for owners, admins, branch and inventory managers and any
    // role containing "manager", "admin" or "staff"; "/operator" for "platform_operator" or a
    // role containing "operat"; "/employee" for every other role.
    static QString targetForRole(const std::optional<QString> &role);

private:
    QCoro::Task<> boot();
};

} // namespace mirvanto

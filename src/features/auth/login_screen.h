#pragma once

#include "features/auth/auth_state.h"
#include "features/auth/server_dialog.h"
#include "features/auth/two_step_dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraButton;
class TilloraIconButton;
class TilloraLabel;
class TilloraTextField;

// The sign-in form: username or e-mail and password, an error banner, the two-step dialog, the
// ways to password recovery and sign-up, and the server it signs in to (with a way to change it).
// It follows the session state: an error shows in the banner, a two-step challenge opens the dialog
// once, and a signed-in state replaces the whole stack with the role's home.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);

    std::optional<QString> bannerText() const { return m_bannerText; }
    bool isTwoStepDialogOpen() const { return m_twoStepOpen; }
    // The open two-step dialog, or nullptr.
    TwoStepDialog *twoStepDialog() const { return m_dialog; }

    QCoro::Task<> submit();
    // The address shown under the form, and the open "Server" dialog (or nullptr).
    QString serverText() const;
    ServerDialog *serverDialog() const { return m_serverDialog; }
    QCoro::Task<> changeServer();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onStateChanged(const AuthState &previous, const AuthState &next);
    void setBanner(const std::optional<QString> &text);
    void setPasswordHidden(bool hidden);
    void followLoading(bool loading);
    QCoro::Task<> showTwoStepDialog(QString challengeToken);
    // To where the new session belongs (AuthNotifier::landingRoute), when this is the page on top.
    void goToHome();
    void showServer();

    TilloraTextField *m_identity = nullptr;
    TilloraTextField *m_password = nullptr;
    TilloraIconButton *m_eye = nullptr;
    QWidget *m_banner = nullptr;
    TilloraButton *m_login = nullptr;
    TilloraButton *m_signup = nullptr;
    TilloraButton *m_forgot = nullptr;
    TilloraButton *m_back = nullptr;
    TilloraLabel *m_server = nullptr;
    TilloraButton *m_changeServer = nullptr;
    QPointer<ServerDialog> m_serverDialog;
    std::optional<QString> m_bannerText;
    bool m_hidePassword = true;
    bool m_twoStepOpen = false;
    QPointer<TwoStepDialog> m_dialog;
};

// The page of "/auth/login": shows "Checking your session..." while the session controller
// restores a stored session, then goes to the role's home, or shows LoginScreen.
class LoginSessionGate : public QWidget
{
    Q_OBJECT
public:
    explicit LoginSessionGate(QWidget *parent = nullptr);

    bool isChecking() const { return m_checking; }
    // The login screen once shown, or nullptr.
    LoginScreen *loginScreen() const { return m_login; }

private:
    QCoro::Task<> restoreOrShowLogin();

    bool m_checking = true;
    QWidget *m_loading = nullptr;
    LoginScreen *m_login = nullptr;
};

} // namespace mirvanto

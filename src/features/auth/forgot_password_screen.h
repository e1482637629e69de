#pragma once

#include "features/auth/auth_service.h"

#include <QJsonObject>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// "/auth/forgot-password": name the account, prove it with one of the methods the server
// offers (e-mail code, authenticator, recovery code, security question), set a new password.
// One call at a time; the reset token lives only here.
class ForgotPasswordScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ForgotPasswordScreen(QWidget *parent = nullptr);

    enum class Step { identity, method, password };
    Step step() const;
    bool isBusy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> selectedMethod() const { return m_method; }
    // The offered methods in their order.
    QStringList offeredMethods() const;
    static bool offered(const QJsonValue &value);

    void setIdentity(const QString &text) { m_identity = text; }
    void setCode(const QString &text) { m_code = text; }
    void setAnswer(const QString &text) { m_answer = text; }
    void setPasswords(const QString &password, const QString &confirmation)
    {
        m_password = password;
        m_confirmation = confirmation;
    }
    void selectMethod(const QString &method);
    void useAnotherAccount();

    QCoro::Task<> submitIdentity();
    QCoro::Task<> sendCode();
    QCoro::Task<> verify();
    QCoro::Task<> changePassword();

private:
    QCoro::Task<bool> run(std::function<QCoro::Task<>()> action);
    void rebuild();

    AuthService m_service;
    QString m_identity;
    QString m_code;
    QString m_answer;
    QString m_password;
    QString m_confirmation;
    std::optional<QJsonObject> m_options;
    std::optional<QString> m_method;
    std::optional<QString> m_resetToken;
    std::optional<QString> m_error;
    bool m_busy = false;
    QWidget *m_body = nullptr;
};

} // namespace mirvanto

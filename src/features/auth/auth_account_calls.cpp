// The account and security calls of AuthService: password recovery and change, e-mail
// verification, the authenticator, the security question, recovery codes, sessions and trusted
// devices.

#include "core/utils/lenient.h"
#include "features/auth/auth_service.h"

#include "core/network/api_client.h"
#include "features/auth/auth_service_p.h"
#include "platform/preferences_store.h"

#include <QJsonArray>

namespace mirvanto {

using namespace auth_detail;

namespace {

// Used by the password recovery calls, which go through publicClient() instead of the client
// postShared() uses. Path and body are taken by value so that the coroutine owns them across its
// waits, whatever becomes of the caller's objects.
QCoro::Task<HttpResponse> postPublic(QString path, QJsonObject body)
{
    // Initialization has to finish before a client is asked for.
    co_await ApiClient::ensureInitialized();
    co_return co_await send(publicClient().post(path, body));
}

// Without a body the request goes out with none: an undefined value, as `QJsonValue{}` is the
// JSON null and would be sent as the text null.
QCoro::Task<HttpResponse> postShared(QString path,
                                     QJsonValue body = QJsonValue(QJsonValue::Undefined))
{
    co_await ApiClient::ensureInitialized();
    co_return co_await send(ApiClient::client().post(path, body));
}

} // namespace

// Password recovery passes through several calls that share no state here: the caller repeats the
// identity each time, and the token returned by verifyPasswordResetMethod() is what
// completePasswordReset() needs.
QCoro::Task<QJsonObject> AuthService::passwordResetOptions(QString identity) const
{
    QJsonObject body;
    body.insert(QStringLiteral("identity"), identity.trimmed());
    const auto response =
        co_await postPublic(QStringLiteral("accounts/password-reset/options/"), body);
    co_return requireObject(response);
}

QCoro::Task<> AuthService::requestPasswordResetCode(QString identity) const
{
    QJsonObject body;
    body.insert(QStringLiteral("identity"), identity.trimmed());
    // The reply is not read; a failure reaches the caller as whatever postPublic() throws.
    co_await postPublic(QStringLiteral("accounts/password-reset/request-code/"), body);
}

QCoro::Task<QString> AuthService::verifyPasswordResetMethod(QString identity, QString method,
                                                            std::optional<QString> code,
                                                            std::optional<QString> answer) const
{
    QJsonObject body;
    body.insert(QStringLiteral("identity"), identity.trimmed());
    body.insert(QStringLiteral("method"), method);
    // Code and answer are sent only when the caller supplies them. A supplied but blank one still
    // goes out, as an empty string.
    if (code) body.insert(QStringLiteral("code"), code->trimmed());
    if (answer) body.insert(QStringLiteral("answer"), answer->trimmed());
    const auto response =
        co_await postPublic(QStringLiteral("accounts/password-reset/verify-method/"), body);
    const QJsonObject reply = requireObject(response);
    const QJsonValue token = reply.value(QStringLiteral("reset_token"));
    // A JSON null becomes an empty text here and so meets the check below. A missing key is
    // undefined, which isNull() does not match, so it goes through textForm().
    const QString text = token.isNull() ? QString() : lenient::textForm(token);
    // An empty token is turned into an error at this step, so the caller does not carry it on to
    // completePasswordReset().
    if (text.isEmpty()) throw UserFacingError(QStringLiteral("Reset token not found"));
    co_return text;
}

QCoro::Task<> AuthService::completePasswordReset(QString resetToken, QString newPassword) const
{
    QJsonObject body;
    body.insert(QStringLiteral("reset_token"), resetToken);
    // Passwords are sent exactly as given, unlike identities and codes, because spaces at either
    // end can be part of them.
    body.insert(QStringLiteral("new_password"), newPassword);
    co_await postPublic(QStringLiteral("accounts/password-reset/complete/"), body);
}

QCoro::Task<> AuthService::changePassword(QString oldPassword, QString newPassword,
                                          QString confirmNewPassword, QString code) const
{
    // The helpers above only post; this call is a PUT, so it waits for initialization itself.
    co_await ApiClient::ensureInitialized();
    QJsonObject body;
    body.insert(QStringLiteral("old_password"), oldPassword);
    body.insert(QStringLiteral("new_password"), newPassword);
    body.insert(QStringLiteral("confirm_new_password"), confirmNewPassword);
    // A blank code leaves the key out altogether: "  " sends no code, " 123 " sends "123".
    if (!code.trimmed().isEmpty()) body.insert(QStringLiteral("code"), code.trimmed());
    co_await send(ApiClient::client().put(QStringLiteral("accounts/change-password/"), body));
    // Reached only when the change went through: if send() throws, the remembered device is kept.
    co_await forgetTrustedDeviceOfCurrentUser();
}

QCoro::Task<QJsonObject> AuthService::securitySummary() const
{
    co_await ApiClient::ensureInitialized();
    const auto response =
        co_await send(ApiClient::client().get(QStringLiteral("accounts/security/summary/")));
    co_return requireObject(response);
}

QCoro::Task<QList<QJsonObject>> AuthService::activeSessions() const
{
    co_await ApiClient::ensureInitialized();
    const auto response =
        co_await send(ApiClient::client().get(QStringLiteral("accounts/security/sessions/")));
    const QJsonObject reply = requireObject(response);
    QList<QJsonObject> out;
    // A missing "sessions" key or a value that is no array reads as an empty array, and entries
    // that are not objects are skipped. The result is then a shorter or empty list, not an error.
    for (const QJsonValue &item : reply.value(QStringLiteral("sessions")).toArray()) {
        if (item.isObject()) out.push_back(item.toObject());
    }
    co_return out;
}

QCoro::Task<> AuthService::revokeSession(qint64 sessionId) const
{
    QJsonObject body;
    body.insert(QStringLiteral("session_id"), sessionId);
    co_await postShared(QStringLiteral("accounts/security/sessions/revoke/"), body);
}

QCoro::Task<> AuthService::revokeAllSessions() const
{
    QJsonObject body;
    // Same path as revokeSession(); the "all" flag takes the place of a session id.
    body.insert(QStringLiteral("all"), true);
    co_await postShared(QStringLiteral("accounts/security/sessions/revoke/"), body);
}

QCoro::Task<> AuthService::revokeTrustedDevice(qint64 deviceId) const
{
    QJsonObject body;
    body.insert(QStringLiteral("device_id"), deviceId);
    co_await postShared(QStringLiteral("accounts/security/trusted-devices/revoke/"), body);
    // The id is not compared with this device's own, so the local record is dropped whichever
    // device was revoked.
    co_await forgetTrustedDeviceOfCurrentUser();
}

QCoro::Task<QJsonObject> AuthService::setSecurityQuestion(QString password, QString code,
                                                          QString question, QString answer) const
{
    QJsonObject body;
    body.insert(QStringLiteral("password"), password);
    // Unlike in changePassword(), the code key is present even when blank, then as an empty
    // string.
    body.insert(QStringLiteral("code"), code.trimmed());
    body.insert(QStringLiteral("question"), question.trimmed());
    body.insert(QStringLiteral("answer"), answer.trimmed());
    const auto response = co_await postShared(QStringLiteral("accounts/security/question/"), body);
    co_return requireObject(response);
}

QCoro::Task<QJsonObject> AuthService::regenerateRecoveryCodes(QString password, QString code) const
{
    QJsonObject body;
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("code"), code.trimmed());
    const auto response =
        co_await postShared(QStringLiteral("accounts/security/recovery-codes/regenerate/"), body);
    co_return requireObject(response);
}

QCoro::Task<QJsonObject> AuthService::setupTotp() const
{
    // Called without a body, so the default undefined value applies and none is sent.
    // confirmTotp() is the separate call that takes the code.
    const auto response = co_await postShared(QStringLiteral("accounts/security/totp/setup/"));
    co_return requireObject(response);
}

QCoro::Task<QJsonObject> AuthService::confirmTotp(QString code) const
{
    QJsonObject body;
    body.insert(QStringLiteral("code"), code.trimmed());
    const auto response =
        co_await postShared(QStringLiteral("accounts/security/totp/confirm/"), body);
    co_return requireObject(response);
}

QCoro::Task<QJsonObject> AuthService::disableTotp(QString password, QString code) const
{
    QJsonObject body;
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("code"), code.trimmed());
    const auto response =
        co_await postShared(QStringLiteral("accounts/security/totp/disable/"), body);
    // Comes before the reply is checked: the request has succeeded by now, so the local record
    // must go even if requireObject() then rejects the body.
    co_await forgetTrustedDeviceOfCurrentUser();
    co_return requireObject(response);
}

QCoro::Task<> AuthService::sendEmailVerificationCode() const
{
    // Sends no body and ignores the reply; the code itself is handed in later through
    // confirmEmailVerificationCode().
    co_await postShared(QStringLiteral("accounts/security/email/send-code/"));
}

QCoro::Task<QJsonObject> AuthService::confirmEmailVerificationCode(QString code) const
{
    QJsonObject body;
    body.insert(QStringLiteral("code"), code.trimmed());
    const auto response =
        co_await postShared(QStringLiteral("accounts/security/email/confirm-code/"), body);
    // Stored as soon as the request succeeds and before the body is checked, so an unexpected
    // reply does not lose the verified state. If postShared() throws, the stored flag keeps its
    // former value.
    PreferencesStore::setBool(kIsEmailVerified, true);
    co_return requireObject(response);
}

} // namespace mirvanto

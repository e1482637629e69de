#pragma once

#include "core/network/http_client.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace mirvanto {

// A stored session as the restore finds it.
struct AuthSession
{
    bool authenticated = false;
    std::optional<QString> role;
    std::optional<QDateTime> expiry;
    std::optional<qint64> businessId;
    // The stored token needs a refresh that got no reply (the server could not be reached):
    // the session is kept and the refresh is to be retried later.
    bool refreshPending = false;

    static AuthSession empty() { return {}; }
};

// What a token refresh came to.
struct RefreshResult
{
    enum class Outcome {
        Refreshed, // a new access token is stored and set on the client
        Rejected,  // the server refused (or nothing to refresh with): the session is over
        Transient, // no usable reply (network down, time-out, 5xx): keep the session, retry
    };
    Outcome outcome = Outcome::Rejected;
    QString token;

    bool refreshed() const { return outcome == Outcome::Refreshed; }
};

// The session's REST and storage layer: sign-in with two-step verification, token refresh,
// restore, the local wipe, the profile, sign-up and the account and security calls.
//
// It holds no state of its own; make an instance where one is needed. Tokens ("jwt_token",
// "refresh_token", "trusted_device_token") live in the SecretStore, never in the preferences
// store; the other session keys live in the preferences store.
//
// Public calls (sign-in, two-step, refresh, sign-up, password recovery) go out without a bearer
// token through a client of their own, so the token stays on the shared client for the requests
// of other screens still in flight. Failures are thrown as UserFacingError with the server's or
// the client's message; a reply that is not a JSON object where one is read is an HttpFailure
// (BadData).
class AuthService
{
public:
    // ---- Session -----------------------------------------------------------------------

    // POST "accounts/login/". A reply with "two_step_required" true comes back unchanged and
    // nothing is stored; otherwise the session is stored and the reply comes back with "role"
    // holding the canonical role.
    QCoro::Task<QJsonObject> login(QString identity, QString password) const;
    // POST "accounts/login/verify-2fa/". `identity` is what the user signed in with: a
    // trusted-device token in the reply is kept for it (and for the reply's username and
    // e-mail).
    QCoro::Task<QJsonObject> verifyTwoStepLogin(QString challengeToken, QString code,
                                                std::optional<QString> recoveryCode,
                                                bool rememberDevice, QString identity = {}) const;
    // One refresh at a time for the whole program: concurrent callers await the running one.
    // A refresh that was sent waits for its answer as long as the server answers nothing else
    // (see runRefresh); a caller that gives `waitLimitMs` stops waiting then with Transient,
    // and the refresh goes on for the next caller.
    QCoro::Task<RefreshResult> refreshToken(std::optional<int> waitLimitMs = {}) const;
    // refreshToken, waited for at most a request's limit, reduced to the new token or nothing.
    QCoro::Task<std::optional<QString>> tryRefreshToken() const;
    QCoro::Task<AuthSession> restoreSession() const;
    // The local wipe (see wipe()).
    QCoro::Task<> prepareForLogin() const;
    // The local wipe; the server is not told. False when the credential store kept some of
    // the session's secrets (they are never used again: see wipe()).
    QCoro::Task<bool> logout() const;

    // The address of the server the stored session signed in at; the server in use when no
    // session names one.
    static QString sessionServer();
    QCoro::Task<std::optional<QString>> currentAccessToken() const;
    QCoro::Task<std::optional<qint64>> currentBusinessId() const;
    // GET "accounts/profile/" with the stored token; nothing on any failure.
    QCoro::Task<std::optional<QJsonObject>> currentUserProfile() const;
    // PATCH "accounts/profile/".
    QCoro::Task<QJsonObject> updateCurrentUserProfile(QJsonObject changes) const;
    // POST "accounts/auth/signup-with-business/": JSON, or multipart when the payload holds
    // non-empty "business_logo_bytes" (a QByteArray; "business_logo_name" names the file).
    QCoro::Task<QJsonObject> signupWithBusiness(QVariantMap payload) const;

    // ---- Account and security ------------------------------------------------------------

    QCoro::Task<QJsonObject> passwordResetOptions(QString identity) const;
    QCoro::Task<> requestPasswordResetCode(QString identity) const;
    QCoro::Task<QString> verifyPasswordResetMethod(QString identity, QString method,
                                                   std::optional<QString> code = {},
                                                   std::optional<QString> answer = {}) const;
    QCoro::Task<> completePasswordReset(QString resetToken, QString newPassword) const;
    QCoro::Task<> changePassword(QString oldPassword, QString newPassword,
                                 QString confirmNewPassword, QString code) const;
    QCoro::Task<QJsonObject> securitySummary() const;
    QCoro::Task<QList<QJsonObject>> activeSessions() const;
    QCoro::Task<> revokeSession(qint64 sessionId) const;
    QCoro::Task<> revokeAllSessions() const;
    QCoro::Task<> revokeTrustedDevice(qint64 deviceId) const;
    QCoro::Task<QJsonObject> setSecurityQuestion(QString password, QString code, QString question,
                                                 QString answer) const;
    QCoro::Task<QJsonObject> regenerateRecoveryCodes(QString password, QString code) const;
    QCoro::Task<QJsonObject> setupTotp() const;
    QCoro::Task<QJsonObject> confirmTotp(QString code) const;
    QCoro::Task<QJsonObject> disableTotp(QString password, QString code) const;
    QCoro::Task<> sendEmailVerificationCode() const;
    QCoro::Task<QJsonObject> confirmEmailVerificationCode(QString code) const;

    // ---- Helpers -------------------------------------------------------------------------

    // The "exp" of a three-part token as local time; nothing for any other shape.
    static std::optional<QDateTime> decodeExpFromJwt(const QString &token);
    static QString canonRole(const std::optional<QString> &role);
    // The first of "access", "token", "jwt", "key" that is not null, when it is a non-empty text.
    static std::optional<QString> pickAccess(const QJsonObject &reply);
    // The message of a failed call: the body's "detail"/"error"/"message", else one line per
    // field ("key: a, b"), else the failure's own description (may be empty).
    static QString extractError(const HttpFailure &failure);

    // The trusted-device token kept for `identity` (case and blanks ignored), if any.
    static QCoro::Task<std::optional<QString>> trustedDeviceTokenFor(QString identity);

    // ---- The local wipe ----------------------------------------------------------------

    // Clears the preferences store except "theme_name", "appearance_mode" and the kept keys,
    // removes every secret but the trusted-device tokens, resets the settings holders, drops
    // the module headers ("X-Business", "X-Business-Id") and the token and branch of the shared
    // client, and tells the wipe listeners (SessionHooks). Before the secrets go, a signed-out
    // mark is stored that only the next sign-in lifts: a token the credential store would not
    // give up is never read again. False when some secret may still be in the store.
    static QCoro::Task<bool> wipe();
    // Preference keys (or key prefixes) that survive the wipe: unsent invoices of the offline
    // queue, for one.
    static void registerKeptKey(const QString &key);
    static void registerKeptPrefix(const QString &prefix);
    // The keys of the store now that the wipe would keep.
    static QSet<QString> keptKeys();

    // Tests only: forgets the registered keys and any refresh in flight.
    static void resetForTests();

private:
    QCoro::Task<QJsonObject> completeSignIn(const QJsonObject &reply, QString identity) const;
    static QCoro::Task<RefreshResult> runRefresh(std::shared_ptr<HttpCancelToken> cancel);
    static QCoro::Task<std::optional<QString>> tokenRefreshedElsewhere();
    static QCoro::Task<RefreshResult> adoptStoredToken(QString token);
    static QCoro::Task<> saveLoginPayload(QJsonObject reply, QString token, QString identity);
    static QString saveAndCanonRole(const QJsonObject &reply);
    static QCoro::Task<> mirrorProfile(QJsonObject reply);
    QCoro::Task<AuthSession> restoreStoredSession() const;
    // The stored role, or the business of a role that has one, cannot be read.
    static bool storedSessionUnreadable();
    // Reads the profile and keeps the role, the business and the user's fields it holds;
    // false when no profile with a role came.
    static QCoro::Task<bool> readSessionProfileAgain();
    static void seedAppearancePreferences(const QJsonObject &reply);
    static QCoro::Task<> forgetTrustedDeviceOfCurrentUser();
};

} // namespace mirvanto

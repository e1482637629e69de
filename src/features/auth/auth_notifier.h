#pragma once

#include "features/auth/auth_service.h"
#include "features/auth/auth_state.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The session controller: turns the calls of AuthService into AuthState changes (start-up
// restore, sign-in, two-step completion and cancellation, sign-up, the scheduled token refresh
// and sign-out). One instance for the application (authProvider()).
//
// After every sign-in it reloads the theme, sets the state signed in, loads the branches, tells
// the session listeners (SessionHooks: the sales sync starts there) and schedules the refresh.
// A refresh that gets no reply keeps the session and is retried with a growing delay; only a
// rejection by the server signs out.
class AuthNotifier : public QObject
{
    Q_OBJECT
public:
    static AuthNotifier *instance();

    const AuthState &state() const { return m_state; }
    // Where a session that has just become authenticated goes: the business setup when it
    // comes from a sign-up with a new business, else the home of its role. Every screen that
    // moves a new session on asks here.
    QString landingRoute() const;

    QCoro::Task<> init();
    QCoro::Task<> login(QString identity, QString password);
    QCoro::Task<> completeTwoStepLogin(QString challengeToken, QString code,
                                       std::optional<QString> recoveryCode, bool rememberDevice);
    void cancelTwoStepLogin();
    QCoro::Task<> signupWithBusiness(QVariantMap payload);
    QCoro::Task<> refreshNow();
    QCoro::Task<> logout();
    // The server answered 401 to the session's token: one refresh tells whether the session
    // lives on; a rejected one ends it on the sign-in screen. At most one such refresh per
    // kUnauthorizedRefreshGapMs, so a server that keeps refusing a fresh token is not flooded.
    void sessionRefused();
    static constexpr int kUnauthorizedRefreshGapMs = 30000;

    // Whether a request of the session must wait before it leaves: its token has run out (or
    // is about to) and its renewal is still owed (under way, or it got no answer), or the
    // session is ending. Such a request never goes with a spent token, nor without one.
    bool holdsRequests() const;
    // For a held request: the owed renewal, started when none is under way, waited for at
    // most `limitMs`. True when the session has a renewed token to send.
    QCoro::Task<bool> awaitRenewedToken(int limitMs);

    // The delay before the refresh of a token that expires in `secondsLeft` seconds.
    static int refreshDelaySeconds(qint64 secondsLeft);
    // The pending refresh (or retry), in milliseconds; -1 when none is scheduled.
    int scheduledRefreshMs() const;
    bool hasRefreshTimer() const { return m_timer.isActive(); }

    // Retries of a refresh that got no reply wait base, 2 x base, 4 x base ... up to max.
    static void setRetryBackoff(int baseMs, int maxMs);

    // Tests only: initial state, no timer, default back-off, nothing announced.
    static void resetForTests();
    // Tests only: replaces the state (announced like any change).
    void setStateForTests(AuthState state) { setState(std::move(state)); }

Q_SIGNALS:
    // Every state change, with the state before and after it.
    void stateChanged(const mirvanto::AuthState &previous, const mirvanto::AuthState &next);
    // The refresh under way came to its outcome (a new token, a sign-out or no answer).
    void refreshSettled();

private:
    explicit AuthNotifier(QObject *parent = nullptr);

    void setState(AuthState next);
    QCoro::Task<> runSignInSteps(QJsonObject reply);
    void scheduleAutoRefresh(const QDateTime &expiry);
    void scheduleRetry();
    void cancelTimer();
    static QString printable(const std::exception &error);

    AuthService m_service;
    AuthState m_state;
    QTimer m_timer;
    int m_retryAttempt = 0;
    // A refresh is under way (refreshNow); a second call waits for its outcome.
    bool m_refreshing = false;
    quint64 m_refreshTurn = 0; // one more at each refresh started, and when one is dropped
    // The session's token is due for renewal and has not been renewed: from the start of a
    // refresh to a new token, through refreshes that got no answer.
    bool m_refreshOwed = false;
    // A sign-out is under way: the token is gone, the state not yet signed out.
    bool m_ending = false;
    // Moves at every sign-in and sign-out: a refresh that started under an older session
    // drops its outcome.
    quint64 m_sessionSerial = 0;
    // The sign-in under way follows a sign-up (set for it), and the session it made comes from
    // one.
    bool m_signupSignIn = false;
    bool m_fromSignup = false;
    // The identity of the sign-in that raised the pending two-step challenge.
    QString m_challengeIdentity;
    // Since the last refresh that a 401 asked for; invalid when there was none this session.
    QElapsedTimer m_refusedRefresh;
};

// authProvider: the session controller of the application.
inline AuthNotifier *authProvider()
{
    return AuthNotifier::instance();
}

} // namespace mirvanto

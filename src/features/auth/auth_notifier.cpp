/*
 * Drives the session from start-up to sign-out by awaiting the service's steps and publishing each
 * result as a state change. One single-shot timer serves both the planned token refresh and the
 * retry after an unanswered one, so starting either replaces the other. The methods are coroutines
 * that can interleave while they wait, so several note the session serial first and stop when it
 * has moved. One flag marks a refresh under way and another a renewal still owed; the gate given
 * to the HTTP client reads them to hold requests until refreshSettled or a time limit.
 */
#include "features/auth/auth_notifier.h"
#include "features/auth/signup_events.h"

#include "core/branch/branch_controller.h"
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/auth/session_hooks.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_toasts.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QWidget>

#include <QCoroSignal>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <utility>

// The category itself is defined in the auth service's source file, so both share one log name.
Q_DECLARE_LOGGING_CATEGORY(lcAuth)

namespace mirvanto {

namespace {

// Milliseconds: the first retry comes after 5 seconds, and the growth stops at 5 minutes.
constexpr int kDefaultRetryBaseMs = 5000;
constexpr int kDefaultRetryMaxMs = 5 * 60 * 1000;
// QTimer counts in int milliseconds; a far expiry is refreshed a little early instead.
constexpr qint64 kLongestTimerMs = 20LL * 24 * 60 * 60 * 1000;

struct Backoff
{
    int baseMs = kDefaultRetryBaseMs;
    int maxMs = kDefaultRetryMaxMs;
};

// One set of limits for the process, built on first use; setRetryBackoff and resetForTests change
// it in place.
Backoff &backoff()
{
    static Backoff b;
    return b;
}

const QString kSessionExpired = QStringLiteral("Session expired. Please login again.");
const QString kSessionEnded = QStringLiteral("Your session ended; please sign in again.");

// The window the user works in: the active one, else the first shown.
QWidget *sessionWindow()
{
    // Null while no window of the application has the focus, hence the search below.
    if (QWidget *active = QApplication::activeWindow()) return active;
    const auto windows = QApplication::topLevelWidgets();
    // Top-level widgets include dialogs, popups and tool tips; the exact window type leaves those
    // out.
    for (QWidget *w : windows)
        if (w->isVisible() && w->windowType() == Qt::Window) return w;
    return nullptr;
}

// A failed load is logged and swallowed, so a sign-in or a start goes on to its listeners and its
// refresh timer without branches.
QCoro::Task<> loadBranches()
{
    try {
        co_await BranchController::instance()->load();
    } catch (const std::exception &) {
        qCWarning(lcAuth) << "Loading the branches failed";
    }
}

// Swallows the failure because logout and a rejected refresh lower m_ending after this call: an
// exception passing through would leave requests held.
QCoro::Task<> clearBranches()
{
    try {
        co_await BranchController::instance()->clear();
    } catch (const std::exception &) {
        qCWarning(lcAuth) << "Clearing the branch selection failed";
    }
}

} // namespace

namespace {

// The gate of the shared client: a request waits while the session's token is being renewed.
class SessionGate final : public HttpGate
{
public:
    explicit SessionGate(AuthNotifier *notifier)
        : m_notifier(notifier)
    {}

    bool mustWait(const HttpRequest &) override { return m_notifier->holdsRequests(); }

    // An empty result lets the request go. Otherwise the failure tells the caller which case it
    // is: Cancelled when the session is over, Connection when the user is still signed in but no
    // renewed token came in time.
    QCoro::Task<std::optional<HttpFailure>> wait(const HttpRequest &request) override
    {
        const QString method = QString::fromLatin1(request.method);
        // A name or password inside the address is kept out of the failure.
        const QString url = request.url.toString(QUrl::RemoveUserInfo);
        const bool renewed =
            co_await m_notifier->awaitRenewedToken(std::max(1, HttpClient::defaultDeadlineMs()));
        if (renewed) co_return std::nullopt;
        if (!m_notifier->state().isAuthenticated)
            co_return HttpFailure(HttpFailure::Kind::Cancelled,
                                  QStringLiteral("The session has ended."), 0, {}, method, url);
        co_return HttpFailure(HttpFailure::Kind::Connection,
                              QStringLiteral("The server is not answering; not sent."), 0, {},
                              method, url);
    }

private:
    // A plain pointer is enough: instance() creates the notifier with new and keeps it for the
    // life of the process.
    AuthNotifier *m_notifier;
};

} // namespace

AuthNotifier::AuthNotifier(QObject *parent)
    : QObject(parent)
{
    // Lets the state travel through queued signal connections.
    qRegisterMetaType<AuthState>();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { refreshNow(); });
    // Passes `this`, since instance() is still running its static initialisation here and must not
    // be entered again.
    ApiClient::setSessionGate(std::make_shared<SessionGate>(this));
}

AuthNotifier *AuthNotifier::instance()
{
    static AuthNotifier *notifier = new AuthNotifier;
    return notifier;
}

// Emits even when nothing differs. Directly connected listeners run before this returns, so flags
// they may look at, such as m_ending, have to be right before the call.
void AuthNotifier::setState(AuthState next)
{
    const AuthState previous = m_state;
    m_state = std::move(next);
    Q_EMIT stateChanged(previous, m_state);
}

// Turns a caught error into the text stored in AuthState. The two known types are tried first for
// their own message; another exception gives its what() text, read as UTF-8.
QString AuthNotifier::printable(const std::exception &error)
{
    // The user's words only: no "Exception: " before them.
    if (const auto *user = dynamic_cast<const UserFacingError *>(&error)) return user->message();
    if (const auto *http = dynamic_cast<const HttpFailure *>(&error)) return http->message();
    return QString::fromUtf8(error.what());
}

// Leaves a margin that shrinks with the time left: 3600 seconds give 3540, 121 give 61, 120 give
// 118, and 5 or less, negative included, give 1.
int AuthNotifier::refreshDelaySeconds(qint64 secondsLeft)
{
    if (secondsLeft > 120) return static_cast<int>(std::min<qint64>(secondsLeft - 60, INT_MAX));
    if (secondsLeft > 5) return static_cast<int>(secondsLeft - 2);
    return 1;
}

int AuthNotifier::scheduledRefreshMs() const
{
    return m_timer.isActive() ? m_timer.remainingTime() : -1;
}

// Corrects odd limits instead of refusing them: a base below 1 becomes 1 and a maximum below the
// base becomes the base, so (0, 0) gives 1 and 1. A timer already running keeps its delay.
void AuthNotifier::setRetryBackoff(int baseMs, int maxMs)
{
    backoff().baseMs = std::max(1, baseMs);
    backoff().maxMs = std::max(backoff().baseMs, maxMs);
}

void AuthNotifier::cancelTimer()
{
    m_timer.stop();
}

void AuthNotifier::scheduleAutoRefresh(const QDateTime &expiry)
{
    cancelTimer();
    // Whole seconds, cut towards zero; 90.9 seconds left count as 90 and give a delay of 88. An
    // expiry in the past is negative and leads to a refresh after one second.
    const qint64 secondsLeft = QDateTime::currentDateTime().msecsTo(expiry) / 1000;
    // Multiplied in 64 bits and capped before the narrowing to int: a token good for 30 days is
    // refreshed after 20.
    const qint64 delayMs =
        std::min<qint64>(qint64(refreshDelaySeconds(secondsLeft)) * 1000, kLongestTimerMs);
    m_timer.start(static_cast<int>(delayMs));
}

void AuthNotifier::scheduleRetry()
{
    cancelTimer();
    qint64 delay = backoff().baseMs;
    // With the default limits the waits run 5, 10, 20, 40, 80, 160 and then 300 seconds. The loop
    // ends at the maximum, so a high attempt count cannot overflow the delay.
    for (int i = 0; i < m_retryAttempt && delay < backoff().maxMs; ++i)
        delay *= 2;
    delay = std::min<qint64>(delay, backoff().maxMs);
    ++m_retryAttempt;
    m_timer.start(static_cast<int>(delay));
}

// The common end of a password and a two-step sign-in. The service must have stored the session
// already: token and business are read back from there, and the reply gives just the role.
// Exceptions go to the caller's catch, which publishes the failure.
QCoro::Task<> AuthNotifier::runSignInSteps(QJsonObject reply)
{
    // A new session starts without the 401 gap of the former one, so its first refusal can start a
    // refresh at once.
    m_refusedRefresh.invalidate();
    m_refreshOwed = false;
    const auto token = co_await m_service.currentAccessToken();
    const auto expiry = token ? AuthService::decodeExpFromJwt(*token) : std::nullopt;
    const auto businessId = co_await m_service.currentBusinessId();
    co_await ThemeController::instance()->loadFromStorage();

    const QJsonValue replyRole = reply.value(QStringLiteral("role"));
    AuthStateChanges changes;
    changes.isAuthenticated = true;
    changes.loading = false;
    changes.role = replyRole.isString() ? std::optional(replyRole.toString()) : m_state.role;
    changes.exp = expiry;
    changes.businessId = businessId;
    changes.clearTwoStep = true;
    // Kept for a two-step challenge, which is over once the session is signed in.
    m_challengeIdentity.clear();
    m_retryAttempt = 0;
    setState(m_state.copyWith(changes));

    const quint64 serial = m_sessionSerial;
    co_await loadBranches();
    if (serial != m_sessionSerial) co_return; // signed out or signed in again meanwhile
    SessionHooks::notifySignedIn(businessId);
    // Without a readable expiry no timer runs; a renewal then starts from a 401 through
    // sessionRefused.
    if (expiry) scheduleAutoRefresh(*expiry);
}

// Restores the stored session at start-up and publishes it before the branches load, so the
// screens need not wait for them.
QCoro::Task<> AuthNotifier::init()
{
    m_fromSignup = false;
    const AuthSession session = co_await m_service.restoreSession();
    co_await ThemeController::instance()->loadFromStorage();
    std::optional<qint64> businessId = session.businessId;
    if (!businessId) businessId = co_await m_service.currentBusinessId();

    AuthStateChanges changes;
    changes.isAuthenticated = session.authenticated;
    changes.role = session.role;
    changes.exp = session.expiry;
    changes.businessId = businessId;
    changes.clearError = true;
    setState(m_state.copyWith(changes));

    const quint64 serial = m_sessionSerial;
    if (session.authenticated) {
        co_await loadBranches();
        if (serial != m_sessionSerial) co_return;
        SessionHooks::notifySignedIn(businessId);
    } else {
        // No session was restored, so a branch selection left from an earlier one is dropped.
        co_await clearBranches();
        if (serial != m_sessionSerial) co_return;
    }
    // The stored token could not be renewed for want of an answer: the user starts signed in and
    // the back-off takes over from the expiry schedule.
    if (session.refreshPending) {
        scheduleRetry();
    } else if (session.expiry) {
        m_retryAttempt = 0;
        scheduleAutoRefresh(*session.expiry);
    }
}

QString AuthNotifier::landingRoute() const
{
    if (m_fromSignup && m_state.isAuthenticated) return AppRoutes::kBusinessSetup;
    return AppRoutes::routeForRole(m_state.role);
}

QCoro::Task<> AuthNotifier::login(QString identity, QString password)
{
    // Reads and clears the mark in one step, so a later ordinary sign-in does not count as
    // following a sign-up.
    m_fromSignup = std::exchange(m_signupSignIn, false);
    cancelTimer();
    // Moved before the first wait, so a refresh of the former session drops its outcome when it
    // resumes.
    ++m_sessionSerial;
    m_retryAttempt = 0;
    m_refreshOwed = false;
    // Wipes the stored session before the credentials are sent; a failed sign-in therefore leaves
    // nobody signed in.
    co_await m_service.prepareForLogin();
    // A fresh state and not a copy: role, business and error of the former session must not show
    // while signing in.
    AuthState signingIn;
    signingIn.loading = true;
    setState(signingIn);
    // completeTwoStepLogin hands it to the service, which files a trusted device under it.
    m_challengeIdentity = identity.trimmed();

    try {
        const QJsonObject reply = co_await m_service.login(identity, password);
        // Needs a JSON true; the text "true" or the number 1 goes on as an ordinary sign-in.
        if (reply.value(QStringLiteral("two_step_required")) == QJsonValue(true)) {
            const QJsonValue challenge = reply.value(QStringLiteral("challenge_token"));
            AuthStateChanges changes;
            changes.loading = false;
            changes.twoStepRequired = true;
            if (!challenge.isNull() && !challenge.isUndefined())
                changes.challengeToken = lenient::toString(challenge);
            changes.clearError = true;
            setState(m_state.copyWith(changes));
            co_return;
        }
        co_await runSignInSteps(reply);
    } catch (const std::exception &error) {
        AuthState failed;
        failed.error = printable(error);
        setState(failed);
    }
}

QCoro::Task<> AuthNotifier::completeTwoStepLogin(QString challengeToken, QString code,
                                                 std::optional<QString> recoveryCode,
                                                 bool rememberDevice)
{
    AuthStateChanges verifying;
    verifying.loading = true;
    verifying.clearError = true;
    setState(m_state.copyWith(verifying));
    try {
        const QJsonObject reply = co_await m_service.verifyTwoStepLogin(
            challengeToken, code, recoveryCode, rememberDevice, m_challengeIdentity);
        co_await runSignInSteps(reply);
    } catch (const std::exception &error) {
        // Changes the current state instead of replacing it, so the pending challenge stays and
        // another code can be tried.
        AuthStateChanges failed;
        failed.isAuthenticated = false;
        failed.loading = false;
        failed.error = printable(error);
        setState(m_state.copyWith(failed));
    }
}

void AuthNotifier::cancelTwoStepLogin()
{
    m_challengeIdentity.clear();
    setState(AuthState{});
}

QCoro::Task<> AuthNotifier::signupWithBusiness(QVariantMap payload)
{
    cancelTimer();
    AuthStateChanges busy;
    busy.loading = true;
    busy.clearError = true;
    setState(m_state.copyWith(busy));
    try {
        co_await m_service.signupWithBusiness(payload);
    } catch (const std::exception &error) {
        AuthStateChanges failed;
        failed.loading = false;
        failed.error = printable(error);
        setState(m_state.copyWith(failed));
        co_return;
    }
    // Announced before the sign-in below, which may still fail although the account exists.
    Q_EMIT SignupEvents::instance()->accepted();
    const QVariant email = payload.value(QStringLiteral("email"));
    const QVariant password = payload.value(QStringLiteral("password"));
    if (payload.contains(QStringLiteral("email")) && payload.contains(QStringLiteral("password"))) {
        // login() takes this mark at its start, and landingRoute() then leads to the business
        // setup. That login also wipes whatever session the sign-up reply had stored.
        m_signupSignIn = true;
        co_await login(email.toString(), password.toString());
        co_return;
    }
    // Without both credentials no sign-in follows: the business is published and isAuthenticated
    // stays as it was.
    try {
        const auto businessId = co_await m_service.currentBusinessId();
        co_await ThemeController::instance()->loadFromStorage();
        AuthStateChanges done;
        done.loading = false;
        done.businessId = businessId;
        setState(m_state.copyWith(done));
    } catch (const std::exception &error) {
        AuthStateChanges failed;
        failed.loading = false;
        failed.error = printable(error);
        setState(m_state.copyWith(failed));
    }
}

// Runs one renewal and applies its outcome: no answer keeps the session and schedules a retry, a
// rejection signs out, a new token updates the state and the timer.
QCoro::Task<> AuthNotifier::refreshNow()
{
    if (m_refreshing) {
        // One at a time: this call ends with the outcome of the one under way.
        co_await qCoro(this, &AuthNotifier::refreshSettled);
        co_return;
    }
    cancelTimer();
    m_refreshing = true;
    // Stays set when no answer comes, which is how holdsRequests knows that the token still needs
    // replacing.
    m_refreshOwed = true;
    const quint64 turn = ++m_refreshTurn;
    // Told once, as soon as the outcome is known (or the session it was for has ended).
    const auto settle = [this, turn] {
        // logout and resetForTests move the turn. If turn 4 is dropped by a sign-out that moves it
        // to 5, the late end of turn 4 emits nothing and cannot settle a newer refresh.
        if (turn != m_refreshTurn || !std::exchange(m_refreshing, false)) return;
        Q_EMIT refreshSettled();
    };
    // Covers the early returns and exceptions; after an explicit settle() it finds m_refreshing
    // false and does nothing.
    const auto settled = qScopeGuard(settle);
    const quint64 serial = m_sessionSerial;
    const RefreshResult result = co_await m_service.refreshToken();
    if (serial != m_sessionSerial) co_return; // the session this refresh was for has ended

    switch (result.outcome) {
    case RefreshResult::Outcome::Transient:
        // No reply: the session stays; try again later, or sooner for a request that needs
        // the token.
        scheduleRetry();
        co_return;
    case RefreshResult::Outcome::Rejected: {
        const bool wasSignedIn = m_state.isAuthenticated;
        ++m_sessionSerial;
        m_retryAttempt = 0;
        m_refreshOwed = false;
        m_refusedRefresh.invalidate();
        // From here the token goes while the state still says signed in; requests wait until both
        // agree.
        m_ending = true;
        SessionHooks::notifySignedOut();
        co_await m_service.prepareForLogin();
        co_await clearBranches();
        AuthState expired;
        expired.error = kSessionExpired;
        // Lowered before the state is announced, so a request made by a listener is not held.
        m_ending = false;
        setState(expired);
        // Told after the state is signed out, so that held requests find the session over and fail
        // as Cancelled.
        settle();
        // The sign-in screen opens afresh, without the reason: say it where the user is.
        if (wasSignedIn) showTilloraInfo(sessionWindow(), kSessionEnded);
        co_return;
    }
    case RefreshResult::Outcome::Refreshed:
        break;
    }

    m_retryAttempt = 0;
    m_refreshOwed = false;
    const auto expiry = AuthService::decodeExpFromJwt(result.token);
    AuthStateChanges refreshed;
    refreshed.exp = expiry;
    refreshed.isAuthenticated = true;
    refreshed.clearError = true;
    setState(m_state.copyWith(refreshed));
    // Requests held for the token may go now; they need not wait for the business and branches
    // below.
    settle();
    const auto businessId = co_await m_service.currentBusinessId();
    if (serial != m_sessionSerial) co_return;
    AuthStateChanges business;
    business.businessId = businessId;
    setState(m_state.copyWith(business));
    const auto &branches = BranchController::instance()->state();
    // Nothing loaded and nothing loading, as after a start without a connection: the branches get
    // another chance.
    if (branches.branches.isEmpty() && !branches.loading) {
        co_await loadBranches();
        if (serial != m_sessionSerial) co_return;
    }
    if (expiry) scheduleAutoRefresh(*expiry);
}

bool AuthNotifier::holdsRequests() const
{
    if (m_ending) return true;
    if (!m_state.isAuthenticated || !m_refreshOwed) return false;
    // A token about to run out would run out on the way.
    constexpr int kMarginSecs = 5;
    // An unknown expiry counts as run out. With a renewal owed, a token good for 4 more seconds is
    // held back and one good for 6 is sent.
    return !m_state.exp || *m_state.exp <= QDateTime::currentDateTime().addSecs(kMarginSecs);
}

QCoro::Task<bool> AuthNotifier::awaitRenewedToken(int limitMs)
{
    const quint64 serial = m_sessionSerial;
    // Not awaited here, so the time limit below applies. It also brings a scheduled retry forward,
    // since refreshNow stops the timer.
    if (!m_refreshing && !m_ending) refreshNow();
    // Checked again because the refresh may have ended inside the call; waiting for a signal
    // already sent would use up the whole limit.
    if (m_refreshing || m_ending)
        co_await qCoro(this, &AuthNotifier::refreshSettled, std::chrono::milliseconds(limitMs));
    // Judged by the state and not by how the wait ended: a timeout, a sign-out and another sign-in
    // all give false.
    co_return serial == m_sessionSerial &&m_state.isAuthenticated && !m_refreshOwed;
}

void AuthNotifier::sessionRefused()
{
    if (!m_state.isAuthenticated || m_state.loading) return;
    // With refusals at 0, 10 and 31 seconds, the first and the third start a refresh.
    if (m_refusedRefresh.isValid() && m_refusedRefresh.elapsed() < kUnauthorizedRefreshGapMs)
        return;
    m_refusedRefresh.start();
    refreshNow();
}

// Ends the session locally. Memory, tokens and branches go first and the signed-out state is
// published last, with requests held in between.
QCoro::Task<> AuthNotifier::logout()
{
    cancelTimer();
    ++m_sessionSerial;
    m_retryAttempt = 0;
    m_refusedRefresh.invalidate();
    m_challengeIdentity.clear();
    m_fromSignup = false;
    m_refreshOwed = false;
    m_ending = true;
    SessionHooks::notifySignedOut();
    const bool cleared = co_await m_service.logout();
    co_await clearBranches();
    co_await ThemeController::instance()->loadFromStorage();
    m_ending = false;
    setState(AuthState{});
    // A refresh of the ended session still waiting for its answer is dropped; the requests held
    // meanwhile learn that the session is over.
    if (std::exchange(m_refreshing, false)) ++m_refreshTurn;
    // Sent even when no refresh was under way: requests held by m_ending wait for this same
    // signal.
    Q_EMIT refreshSettled();
    if (!cleared) {
        // Signed out all the same: the tokens left behind are never read again.
        showTilloraInfo(QApplication::activeWindow(),
                        QStringLiteral("Signed out. The system keyring did not let Mirvanto "
                                       "remove the saved sign-in; it will not be used again."));
    }
}

void AuthNotifier::resetForTests()
{
    auto *self = instance();
    self->cancelTimer();
    ++self->m_sessionSerial;
    self->m_retryAttempt = 0;
    self->m_refreshOwed = false;
    self->m_ending = false;
    // Moved before the signal, so an abandoned refresh cannot settle a later one.
    ++self->m_refreshTurn;
    if (std::exchange(self->m_refreshing, false)) Q_EMIT self->refreshSettled();
    self->m_challengeIdentity.clear();
    self->m_signupSignIn = false;
    self->m_fromSignup = false;
    // Assigned directly, so stateChanged is not emitted.
    self->m_state = AuthState{};
    backoff() = Backoff{};
}

} // namespace mirvanto

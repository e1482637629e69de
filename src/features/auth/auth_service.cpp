/*
 * Signs the user in and out at the server and keeps the session on the device: tokens in the
 * secret store, the rest in the preferences. A sign-in goes through a client without the old
 * token, then saves tokens, profile and canonical role; a restart reads them back and renews an
 * expired token. Refreshes share one flight within the process and a file lock between processes.
 * Each wipe raises a generation counter, by which a refresh waiting for its reply sees that its
 * session has ended.
 */
#include "features/auth/auth_service.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/user/tillora_user_settings_state.h"
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
#include "features/auth/auth_service_p.h"
#include "features/auth/session_hooks.h"
#include "platform/owner_only_files.h"
#include "platform/preferences_store.h"
#include "platform/process_lock.h"
#include "platform/secret_store.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QScopeGuard>

#include <QCoroSignal>
#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcAuth, "mirvanto.auth")

namespace mirvanto {

namespace auth_detail {

// Several of these names serve twice, as the key in local storage and as the field in the server's
// replies. Changing one breaks the reading of replies and loses what is stored under the old name.
const QString kJwtToken = QStringLiteral("jwt_token");
const QString kRefreshToken = QStringLiteral("refresh_token");
// Set by every wipe and lifted by the next sign-in: while it stands, no stored token is read.
const QString kSignedOut = QStringLiteral("session_signed_out");
const QString kTrustedDeviceToken = QStringLiteral("trusted_device_token");
const QString kTokenExpEpoch = QStringLiteral("token_exp_epoch");
const QString kUserId = QStringLiteral("user_id");
const QString kUsername = QStringLiteral("username");
const QString kFullName = QStringLiteral("full_name");
const QString kEmail = QStringLiteral("email");
const QString kIsEmailVerified = QStringLiteral("is_email_verified");
const QString kUserRole = QStringLiteral("user_role");
const QString kBusinessJson = QStringLiteral("business_json");
const QString kBusinessId = QStringLiteral("business_id");
const QString kBusinessName = QStringLiteral("business_name");
const QString kBusinessLogo = QStringLiteral("business_logo");
const QString kThemeName = QStringLiteral("theme_name");
const QString kAppearanceMode = QStringLiteral("appearance_mode");
// The identity the current session signed in with (lower-cased), to find its trusted device.
const QString kLoginIdentity = QStringLiteral("login_identity");
// The address of the server the session signed in at.
const QString kSessionServer = QStringLiteral("session_server");

// For calls made outside a session: sign-in, sign-up and refresh. It takes a copy of the shared
// client's headers, so removing Authorization here leaves the shared client signed in.
HttpClient publicClient()
{
    HttpClient client(ApiClient::baseUrl(), HttpClient::kDefaultConnectTimeoutMs,
                      HttpClient::kDefaultReceiveTimeoutMs);
    HttpHeaders headers = ApiClient::httpHeaders();
    removeHeader(headers, QStringLiteral("Authorization"));
    client.headers() = headers;
    return client;
}

// An empty text, zero or false counts as present; a missing key and a JSON null do not.
bool presentAndNotNull(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    return !v.isUndefined() && !v.isNull();
}

// Refuses a reply that is valid JSON but not an object, such as a list. It runs after send(), so
// its failure reaches the caller as an HttpFailure and not as a UserFacingError.
QJsonObject requireObject(const HttpResponse &response)
{
    const QJsonValue value = response.json();
    if (!value.isObject()) {
        throw HttpFailure(HttpFailure::Kind::BadData,
                          QStringLiteral("The server sent an unexpected reply."), response.status(),
                          response.bytes(), {}, response.url().toString());
    }
    return value.toObject();
}

// Awaits a request and turns an HttpFailure into a text for the user; other exceptions pass
// through. The refresh does not use it, because it needs the status to tell a rejection from an
// outage.
QCoro::Task<HttpResponse> send(QCoro::Task<HttpResponse> request)
{
    try {
        co_return co_await std::move(request);
    } catch (const HttpFailure &failure) {
        const QString message = AuthService::extractError(failure);
        throw UserFacingError(message.isEmpty() ? QStringLiteral("Network error") : message);
    }
}

// The key is a reference used after a suspension, so it must outlive the wait, as the constants
// above do. A store that fails reads like a missing secret.
QCoro::Task<std::optional<QString>> readSecret(const QString &key)
{
    // The trusted device token is not covered by the mark: it is meant to be found again at the
    // next sign-in.
    if ((key == kJwtToken || key == kRefreshToken) && PreferencesStore::getBool(kSignedOut))
        co_return std::nullopt;
    try {
        auto value = co_await SecretStore::read(key);
        co_return value;
    } catch (const std::exception &) {
        qCWarning(lcAuth) << "Could not read a stored session secret";
        co_return std::nullopt;
    }
}

// Raised by wipe() and compared by runRefresh after its waits. It lives in memory, as it separates
// sessions within one run.
quint64 &sessionGeneration()
{
    static quint64 generation = 0;
    return generation;
}

} // namespace auth_detail

using namespace auth_detail;

namespace {

// The theme names accepted from the server; seedAppearancePreferences replaces another one with
// tillora_purple.
const QStringList kThemeNames = {
    QStringLiteral("tillora_purple"), QStringLiteral("ocean_blue"),
    QStringLiteral("emerald_green"),  QStringLiteral("dark_navy"),
    QStringLiteral("teal_clean"),     QStringLiteral("soft_pink"),
    QStringLiteral("soft_blue"),      QStringLiteral("warm_orange"),
    QStringLiteral("soft_red"),       QStringLiteral("soft_violet"),
    QStringLiteral("soft_purple"),    QStringLiteral("neutral_gray"),
};

// ---- Trusted devices --------------------------------------------------------------------
// The secret "trusted_device_token" holds {"devices": [{"identities": [...], "token": "..."}]}:
// each token is sent only when one of its own identities signs in.

QString normalizedIdentity(const QString &identity)
{
    // " Owner1 " and "owner1" both become "owner1", so the same user finds the same device however
    // the name was typed.
    return identity.trimmed().toLower();
}

// A missing secret, broken JSON or a root without a "devices" list all end as an empty array,
// since Qt's JSON accessors give empty values instead of failing.
QCoro::Task<QJsonArray> readTrustedDevices()
{
    const auto stored = co_await readSecret(kTrustedDeviceToken);
    if (!stored || stored->isEmpty()) co_return QJsonArray{};
    const auto doc = QJsonDocument::fromJson(stored->toUtf8());
    co_return doc.object().value(QStringLiteral("devices")).toArray();
}

// An empty list removes the secret instead of storing an empty shell.
QCoro::Task<> writeTrustedDevices(QJsonArray devices)
{
    if (devices.isEmpty()) {
        co_await SecretStore::remove(kTrustedDeviceToken);
        co_return;
    }
    QJsonObject root;
    root.insert(QStringLiteral("devices"), devices);
    co_await SecretStore::write(
        kTrustedDeviceToken, QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
}

// One identity in common is enough. The comparison is exact, so both sides must have gone through
// normalizedIdentity.
bool sharesIdentity(const QJsonObject &device, const QSet<QString> &identities)
{
    const QJsonArray own = device.value(QStringLiteral("identities")).toArray();
    for (const QJsonValue &id : own) {
        if (identities.contains(id.toString())) return true;
    }
    return false;
}

// Files a token under the identities of one user and replaces what was stored under them. With T1
// for [owner, mail1] and T2 for [clerk], a new T3 for [owner] leaves T2 and T3.
QCoro::Task<> keepTrustedDevice(QSet<QString> identities, QString token)
{
    // The empty text stands for an identity that was not given; kept, it would tie unrelated users
    // together.
    identities.remove(QString());
    if (identities.isEmpty()) co_return;
    QJsonArray devices = co_await readTrustedDevices();
    QJsonArray kept;
    for (const QJsonValue &d : devices) {
        if (!sharesIdentity(d.toObject(), identities)) kept.push_back(d);
    }
    QJsonArray ids;
    for (const QString &id : identities)
        ids.push_back(id);
    QJsonObject device;
    device.insert(QStringLiteral("identities"), ids);
    device.insert(QStringLiteral("token"), token);
    kept.push_back(device);
    co_await writeTrustedDevices(kept);
}

// ---- Registered keys that survive the wipe -----------------------------------------------

struct KeptKeys
{
    // Keys matched by their whole name; the prefixes below match families of keys.
    QSet<QString> keys;
    QStringList prefixes;
};

// Built on first use, so keys can be registered before this file's own globals are set up.
KeptKeys &keptRegistry()
{
    static KeptKeys k;
    return k;
}

// ---- One refresh in flight ----------------------------------------------------------------

class RefreshFlight : public QObject
{
    Q_OBJECT
public:
    // Empty while the refresh is under way. A caller holding the flight reads it here, so one that
    // comes after the signal does not wait for it.
    std::optional<RefreshResult> result;
    // Ends the refresh's request when the session it was for ends first.
    std::shared_ptr<HttpCancelToken> cancel = std::make_shared<HttpCancelToken>();

    // Stores the result before the signal, because the waiters resumed by it read the result at
    // once.
    void finish(RefreshResult r)
    {
        result = r;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

// Null when no refresh is under way. Waiters hold their own pointer, so a flight taken out of here
// lives on until they have its result.
std::shared_ptr<RefreshFlight> &currentFlight()
{
    static std::shared_ptr<RefreshFlight> flight;
    return flight;
}

// Tells a server that refuses the token from one that cannot answer now. 400 and 401 are
// rejections; 408, 429, 503 and a broken connection are not, and keep the session.
bool isRejection(const HttpFailure &failure)
{
    if (failure.kind() != HttpFailure::Kind::BadResponse) return false;
    const int status = failure.status();
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

const QString kRefreshPath = QStringLiteral("accounts/auth/token/refresh/");

// A refresh the server takes late (a server that hung and goes on) must not be given up and sent
// again: the second would carry the refresh token the first one spent, and be refused. Once sent,
// it waits for its answer this long, while the server answers nothing else.
constexpr int kRefreshAnswerLimitMs = 60 * 60 * 1000;

// While a sent refresh has no answer, the server is asked (a GET of the refresh's own address,
// which changes nothing, without any token) every request limit: when it answers that and the
// refresh still has no answer a limit later, the refresh's connection is dead and the refresh is
// given up, to be sent again.
QCoro::Task<> watchUnansweredRefresh(HttpClient client, std::shared_ptr<HttpCancelToken> cancel,
                                     std::shared_ptr<bool> ended)
{
    // With a limit of 20 seconds, the first question goes out at 20. If it is answered at once and
    // the refresh is still open at 40, the refresh is given up; if it is not answered, the round
    // starts again.
    for (;;) {
        const int periodMs = std::max(1, HttpClient::defaultDeadlineMs());
        co_await QCoro::sleepFor(std::chrono::milliseconds(periodMs));
        if (*ended || cancel->isCancelled()) co_return;
        HttpOptions options;
        options.receiveTimeoutMs = periodMs;
        options.deadlineMs = periodMs;
        // A redirect already shows that the server answers, so there is no need to follow it.
        options.redirects = HttpRedirects::None;
        bool answered = false;
        try {
            co_await client.get(kRefreshPath, options);
            answered = true;
        } catch (const HttpFailure &failure) {
            // An error status such as 405 is an answer too; the question is whether the server
            // replies, not what.
            answered = failure.hasResponse();
        }
        if (!answered || *ended) continue;
        // The server goes on where it stopped: the refresh, sent first, may be answered just
        // after this.
        co_await QCoro::sleepFor(std::chrono::milliseconds(periodMs));
        if (*ended || cancel->isCancelled()) co_return;
        qCInfo(lcAuth) << "The server answers but not the token refresh; it is sent again";
        // The cancelled post ends as Transient in runRefresh, so the session stays and the
        // notifier's back-off sends the refresh again.
        cancel->cancel();
        co_return;
    }
}

} // namespace

// ---- Helpers ----------------------------------------------------------------------------

std::optional<QDateTime> AuthService::decodeExpFromJwt(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    // A token of another shape, such as an opaque one, has no expiry to read; callers then work
    // without one.
    if (parts.size() != 3) return std::nullopt;
    QByteArray payload = parts.at(1).toLatin1();
    // JWT parts come without '=' padding. It is restored to a multiple of four before the strict
    // decoding: 10 characters get two signs.
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonValue exp = doc.object().value(QStringLiteral("exp"));
    std::optional<qint64> seconds;
    if (exp.isDouble()) {
        const double d = exp.toDouble();
        // Fractions, infinities and sizes from 1e13 up give no expiry; the bound also keeps the
        // cast to qint64 within range.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1.0e13)
            seconds = static_cast<qint64>(d);
    } else if (exp.isString()) {
        const QString text = exp.toString().trimmed();
        // Accepts "1700000000" but neither "1.7e9" nor "+5". Text such as "1-2" passes the loop
        // and is then refused by toLongLong.
        bool ok = !text.isEmpty();
        for (const QChar c : text)
            ok = ok && (c.isDigit() || c == QLatin1Char('-'));
        const qint64 n = ok ? text.toLongLong(&ok) : 0;
        if (ok && std::llabs(n) < 10000000000000LL) seconds = n;
    }
    if (!seconds) return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*seconds);
}

// Maps the server's role names to the ones the client knows, ignoring case and outer spaces. "
// Manager " gives business_owner, "branch_manager_2" gives branch_manager, and an unknown, empty
// or missing role gives cashier.
QString AuthService::canonRole(const std::optional<QString> &role)
{
    const QString r = role.value_or(QString()).trimmed().toLower();
    auto is = [&r](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (r == QLatin1String(n)) return true;
        }
        return false;
    };
    // Tested before the other names, so a longer role that contains this one is not caught by a
    // later rule such as the one for "inventory".
    if (r.contains(QStringLiteral("platform_operator"))) return QStringLiteral("platform_operator");
    if (is({"operator", "superuser"})) return QStringLiteral("platform_operator");
    if (is({"business_owner", "owner", "manager"})) return QStringLiteral("business_owner");
    if (is({"business_admin", "admin", "staff"})) return QStringLiteral("business_admin");
    if (r.contains(QStringLiteral("branch_manager"))) return QStringLiteral("branch_manager");
    if (is({"inventory_manager", "storekeeper"}) || r.contains(QStringLiteral("inventory")))
        return QStringLiteral("inventory_manager");
    if (is({"accountant", "finance"})) return QStringLiteral("accountant");
    if (is({"viewer", "auditor"})) return QStringLiteral("viewer");
    return QStringLiteral("cashier");
}

// The first key that is present and not null decides. {"access": null, "token": "abc"} gives
// "abc", while {"access": "", "token": "abc"} gives nothing.
std::optional<QString> AuthService::pickAccess(const QJsonObject &reply)
{
    for (const char *key : {"access", "token", "jwt", "key"}) {
        const QJsonValue v = reply.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        if (v.isString() && !v.toString().isEmpty()) return v.toString();
        return std::nullopt;
    }
    return std::nullopt;
}

QString AuthService::extractError(const HttpFailure &failure)
{
    // The first present of "detail", "error", "message" when it is a text; else a line per
    // field with its key as the server wrote it.
    ErrorTextRules rules;
    rules.messageKeys = {QStringLiteral("detail"), QStringLiteral("error"),
                         QStringLiteral("message")};
    rules.reading = ErrorTextRules::Reading::TextsOnly;
    rules.firstPresentDecides = true;
    rules.labelFields = false;
    rules.fieldSeparator = QStringLiteral("\n");
    rules.trimFieldLines = true;
    rules.bareText = false;
    // When the body yields no text by these rules, the failure's own message is used.
    return errorBodyText(failure, rules).value_or(failure.message());
}

// Finds the token to send along with a sign-in. The search ends at the first device with this
// identity, which is enough because keepTrustedDevice replaces older entries that share one.
QCoro::Task<std::optional<QString>> AuthService::trustedDeviceTokenFor(QString identity)
{
    const QString id = normalizedIdentity(identity);
    if (id.isEmpty()) co_return std::nullopt;
    const QJsonArray devices = co_await readTrustedDevices();
    for (const QJsonValue &d : devices) {
        const QJsonObject device = d.toObject();
        QSet<QString> wanted;
        wanted.insert(id);
        if (!sharesIdentity(device, wanted)) continue;
        const QString token = device.value(QStringLiteral("token")).toString().trimmed();
        if (token.isEmpty()) co_return std::nullopt;
        co_return token;
    }
    co_return std::nullopt;
}

// Finds the user's devices by the identities in the preferences, so it has to run before a wipe
// can remove those.
QCoro::Task<> AuthService::forgetTrustedDeviceOfCurrentUser()
{
    QSet<QString> ids;
    const QStringList keys = {kLoginIdentity, kUsername, kEmail};
    for (const QString &key : keys) {
        const QString id = normalizedIdentity(PreferencesStore::getString(key).value_or(QString()));
        if (!id.isEmpty()) ids.insert(id);
    }
    const QJsonArray devices = co_await readTrustedDevices();
    QJsonArray kept;
    for (const QJsonValue &d : devices) {
        if (!sharesIdentity(d.toObject(), ids)) kept.push_back(d);
    }
    // Entries are dropped and not changed, so an equal count means there is nothing to write.
    if (kept.size() != devices.size()) co_await writeTrustedDevices(kept);
}

// ---- Saving a sign-in -------------------------------------------------------------------

void AuthService::seedAppearancePreferences(const QJsonObject &reply)
{
    const QJsonValue business = reply.value(QStringLiteral("business"));
    const QJsonValue settings = business.toObject().value(QStringLiteral("settings"));
    // toObject() on a value of another type gives an empty object, so a reply without a business
    // ends here as false instead of failing.
    const bool nested = business.isObject() && settings.isObject();

    const QString storedTheme = PreferencesStore::getString(kThemeName).value_or(QString());
    // A theme already on the device wins over the server's. The server's fills a gap, taken from
    // the business settings when there are such, else from the top of the reply.
    if (storedTheme.trimmed().isEmpty()) {
        const QJsonValue raw =
            nested ? settings.toObject().value(kThemeName) : reply.value(kThemeName);
        const QString theme = lenient::textForm(raw).trimmed();
        PreferencesStore::setString(
            kThemeName, kThemeNames.contains(theme) ? theme : QStringLiteral("tillora_purple"));
    }
    const QString storedMode = PreferencesStore::getString(kAppearanceMode).value_or(QString());
    if (storedMode.trimmed().isEmpty()) {
        QString mode;
        // Unlike the theme, the mode is read from the business settings alone. A missing or
        // unknown one is stored as "light", so the preference is filled either way.
        if (nested) mode = lenient::textForm(settings.toObject().value(kAppearanceMode));
        const bool known = mode == QStringLiteral("dark") || mode == QStringLiteral("light") ||
                           mode == QStringLiteral("eye_comfort");
        PreferencesStore::setString(kAppearanceMode, known ? mode : QStringLiteral("light"));
    }
}

namespace {

// The profile fields a reply carries, into the stored session (a null or absent one is kept).
void mirrorProfileFields(const QJsonObject &reply)
{
    if (presentAndNotNull(reply, kUsername))
        PreferencesStore::setString(kUsername, lenient::textForm(reply.value(kUsername)));
    if (presentAndNotNull(reply, kFullName))
        PreferencesStore::setString(kFullName, lenient::textForm(reply.value(kFullName)));
    // A blank address does not replace the stored one, whereas the name fields above are stored as
    // sent.
    if (presentAndNotNull(reply, kEmail)) {
        const QString email = lenient::textForm(reply.value(kEmail)).trimmed();
        if (!email.isEmpty()) PreferencesStore::setString(kEmail, email);
    }
    if (presentAndNotNull(reply, kIsEmailVerified))
        PreferencesStore::setBool(kIsEmailVerified, lenient::toBool(reply.value(kIsEmailVerified)));
}

} // namespace

// Takes over a profile that was fetched or updated. Tokens, role and business are left alone;
// callers that need those save them separately.
QCoro::Task<> AuthService::mirrorProfile(QJsonObject reply)
{
    mirrorProfileFields(reply);
    seedAppearancePreferences(reply);
    co_await TilloraUserSettingsState::apply(reply);
}

// Stores a new session, tokens first. The signed-out mark is lifted once both tokens are settled,
// so a failure before that leaves a session that is not read back at the next start.
QCoro::Task<> AuthService::saveLoginPayload(QJsonObject reply, QString token, QString identity)
{
    co_await SecretStore::write(kJwtToken, token);
    ApiClient::setAuthToken(token);

    // A reply without a refresh token also removes the stored one, which would belong to an older
    // session.
    const QJsonValue refresh = reply.value(QStringLiteral("refresh"));
    if (refresh.isString() && !refresh.toString().isEmpty())
        co_await SecretStore::write(kRefreshToken, refresh.toString());
    else
        co_await SecretStore::remove(kRefreshToken);
    PreferencesStore::setString(kSessionServer, ApiClient::serverAddress());
    // The new session's tokens are in place: they may be read again.
    PreferencesStore::remove(kSignedOut);
    // Written out at once, so the lifted mark does not lag behind tokens that are already stored.
    PreferencesStore::sync();

    // Empty when the caller had no identity to give, as after a sign-up without an email; the
    // stored one is then left alone.
    const QString typed = normalizedIdentity(identity);
    if (!typed.isEmpty()) PreferencesStore::setString(kLoginIdentity, typed);
    const QJsonValue trusted = reply.value(kTrustedDeviceToken);
    if (trusted.isString() && !trusted.toString().isEmpty()) {
        // The device is filed under what was typed and also under the user name and email of the
        // reply, so a later sign-in with one of the others finds it as well.
        QSet<QString> ids;
        ids.insert(typed);
        if (presentAndNotNull(reply, kUsername))
            ids.insert(normalizedIdentity(lenient::textForm(reply.value(kUsername))));
        if (presentAndNotNull(reply, kEmail))
            ids.insert(normalizedIdentity(lenient::textForm(reply.value(kEmail))));
        co_await keepTrustedDevice(ids, trusted.toString());
    }

    // An id that cannot be read is stored as 0. For the business id below, storedSessionUnreadable
    // takes 0 as a reason to ask the server again.
    if (presentAndNotNull(reply, kUserId))
        PreferencesStore::setInt(kUserId, lenient::idOf(reply.value(kUserId)).value_or(0));
    mirrorProfileFields(reply);

    const QJsonValue business = reply.value(QStringLiteral("business"));
    // A business that is not an object is kept as text, without an id, since there is no field to
    // take the id from.
    if (!business.isUndefined() && !business.isNull()) {
        PreferencesStore::setString(kBusinessJson, lenient::textForm(business));
        if (business.isObject() && presentAndNotNull(business.toObject(), QStringLiteral("id")))
            PreferencesStore::setInt(
                kBusinessId, lenient::idOf(business.toObject(), QStringLiteral("id")).value_or(0));
    }
    if (presentAndNotNull(reply, kBusinessName))
        PreferencesStore::setString(kBusinessName, lenient::textForm(reply.value(kBusinessName)));
    if (presentAndNotNull(reply, kBusinessLogo))
        PreferencesStore::setString(kBusinessLogo, lenient::textForm(reply.value(kBusinessLogo)));

    // Runs last among the preferences and fills gaps, so a theme or mode kept through the wipe is
    // not overwritten.
    seedAppearancePreferences(reply);
    co_await TilloraUserSettingsState::apply(reply);

    // A token without a readable expiry must not leave an older session's epoch behind.
    if (const auto exp = decodeExpFromJwt(token))
        PreferencesStore::setInt(kTokenExpEpoch, exp->toSecsSinceEpoch());
    else
        PreferencesStore::remove(kTokenExpEpoch);
}

// Stores the canonical role and returns the same text, so the caller can pass on exactly what a
// restart will read. A missing or null role is stored as cashier.
QString AuthService::saveAndCanonRole(const QJsonObject &reply)
{
    const QJsonValue raw = reply.value(QStringLiteral("role"));
    const bool absent = raw.isUndefined() || raw.isNull();
    const QString role =
        canonRole(absent ? std::nullopt : std::optional<QString>(lenient::textForm(raw)));
    PreferencesStore::setString(kUserRole, role);
    return role;
}

// The last step of both kinds of sign-in. The reply is a reference used after a suspension, so the
// caller must await this at once and keep the object alive, as both callers do.
QCoro::Task<QJsonObject> AuthService::completeSignIn(const QJsonObject &reply,
                                                     QString identity) const
{
    // Without a token nothing is stored. The server's "detail" explains why when there is one.
    const auto token = pickAccess(reply);
    if (!token) {
        const QJsonValue detail = reply.value(QStringLiteral("detail"));
        const bool hasDetail = !detail.isUndefined() && !detail.isNull();
        throw UserFacingError(hasDetail ? lenient::textForm(detail)
                                        : QStringLiteral("Access token not found"));
    }
    co_await saveLoginPayload(reply, *token, identity);
    QJsonObject out = reply;
    // Puts the canonical role into the returned copy, so the notifier shows the role that was
    // stored and not the server's spelling.
    out.insert(QStringLiteral("role"), saveAndCanonRole(reply));
    co_return out;
}

// ---- Session ------------------------------------------------------------------------------

QCoro::Task<QJsonObject> AuthService::login(QString identity, QString password) const
{
    co_await ApiClient::ensureInitialized();
    // Comes before publicClient() copies the shared client's headers, so that the branch of a
    // former session does not go along.
    ApiClient::setBranchId(std::nullopt);
    const QString trimmed = identity.trimmed();
    const auto trusted = co_await trustedDeviceTokenFor(trimmed);

    QJsonObject body;
    body.insert(QStringLiteral("identity"), trimmed);
    body.insert(QStringLiteral("password"), password);
    if (trusted) body.insert(kTrustedDeviceToken, *trusted);

    // The temporary client lives until the whole co_await expression ends, and so through the
    // request.
    const HttpResponse response =
        co_await send(publicClient().post(QStringLiteral("accounts/login/"), body));
    const QJsonObject reply = requireObject(response);
    // A demand for a second step is handed back before anything is stored; the sign-in goes on in
    // verifyTwoStepLogin.
    if (reply.value(QStringLiteral("two_step_required")) == QJsonValue(true)) co_return reply;
    co_return co_await completeSignIn(reply, trimmed);
}

// Answers the challenge that login() handed back and then stores the session the same way. The
// identity is passed in again because a trusted device granted here is filed under it.
QCoro::Task<QJsonObject> AuthService::verifyTwoStepLogin(QString challengeToken, QString code,
                                                         std::optional<QString> recoveryCode,
                                                         bool rememberDevice,
                                                         QString identity) const
{
    co_await ApiClient::ensureInitialized();
    ApiClient::setBranchId(std::nullopt);
    QJsonObject body;
    body.insert(QStringLiteral("challenge_token"), challengeToken);
    body.insert(QStringLiteral("code"), code.trimmed());
    body.insert(QStringLiteral("remember_device"), rememberDevice);
    // A blank recovery code is left out of the body and not sent as an empty text.
    if (recoveryCode && !recoveryCode->trimmed().isEmpty())
        body.insert(QStringLiteral("recovery_code"), recoveryCode->trimmed());

    const HttpResponse response =
        co_await send(publicClient().post(QStringLiteral("accounts/login/verify-2fa/"), body));
    const QJsonObject reply = requireObject(response);
    co_return co_await completeSignIn(reply, identity);
}

namespace {

// Copies of the client that one user runs share the stored tokens: one refreshes at a time,
// so no copy sends a refresh token that another copy has just spent.
QString refreshLockPath()
{
    // Lies beside the secret store's fallback file, a place that the copies run by one user have
    // in common.
    return SecretStore::fallbackFilePath() + QStringLiteral(".refresh.lock");
}

// An empty pointer means going on without the lock and is not an error; runRefresh makes up for
// that case by looking at the stored tokens again after a refusal.
QCoro::Task<std::unique_ptr<ProcessLock>> takeRefreshLock()
{
    using namespace std::chrono_literals;
    const QString path = refreshLockPath();
    // The folder may not exist yet on a first run, and the lock file needs it.
    OwnerOnlyFiles::makeFolder(QFileInfo(path).absolutePath());
    // Where no lock file can be made there is nothing to wait for.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isWritable())
        co_return std::unique_ptr<ProcessLock>();
    // Tries about every 50 ms for up to 15 seconds, suspended in between so the event loop keeps
    // running.
    const QDeadlineTimer deadline(15s);
    for (;;) {
        if (auto lock = ProcessLock::tryTake(path)) co_return lock;
        // A copy that hangs on to it does not keep this one from its session for ever.
        if (deadline.hasExpired()) co_return std::unique_ptr<ProcessLock>();
        co_await QCoro::sleepFor(50ms);
    }
}

} // namespace

// The access token another copy stored after this one last set its own, when it is still good
// for a while: that copy has refreshed the session already.
QCoro::Task<std::optional<QString>> AuthService::tokenRefreshedElsewhere()
{
    const auto stored = co_await readSecret(kJwtToken);
    // A stored token equal to the one in use means that no other copy has renewed it.
    if (!stored || stored->isEmpty() || *stored == ApiClient::authToken()) co_return std::nullopt;
    const auto expiry = decodeExpFromJwt(*stored);
    // A token with 20 seconds left is not taken over; it would soon need a refresh of its own.
    if (!expiry || *expiry <= QDateTime::currentDateTime().addSecs(30)) co_return std::nullopt;
    co_return stored;
}

// Takes over a token that is already in the store, so just the client's header and the stored
// expiry change. There is no branch for an unreadable expiry, because tokenRefreshedElsewhere lets
// no such token through.
QCoro::Task<RefreshResult> AuthService::adoptStoredToken(QString token)
{
    ApiClient::setAuthToken(token);
    if (const auto exp = decodeExpFromJwt(token))
        PreferencesStore::setInt(kTokenExpEpoch, exp->toSecsSinceEpoch());
    co_return RefreshResult{RefreshResult::Outcome::Refreshed, token};
}

// Does one refresh from lock to stored token. Transient means the session may go on and try later;
// Rejected means it cannot be renewed, or that it ended during the refresh, in which case the
// notifier's serial drops the result.
QCoro::Task<RefreshResult> AuthService::runRefresh(std::shared_ptr<HttpCancelToken> cancel)
{
    using Outcome = RefreshResult::Outcome;
    co_await ApiClient::ensureInitialized();
    const quint64 generation = sessionGeneration();
    // Held until this coroutine returns, so the new tokens are stored before another copy gets its
    // turn.
    const std::unique_ptr<ProcessLock> lock = co_await takeRefreshLock();
    if (generation != sessionGeneration()) co_return RefreshResult{Outcome::Rejected, {}};
    // Looked at under the lock: a copy that held it before may have renewed the session while this
    // one waited.
    if (const auto elsewhere = co_await tokenRefreshedElsewhere())
        co_return co_await adoptStoredToken(*elsewhere);
    const auto stored = co_await readSecret(kRefreshToken);
    // Without a refresh token there is nothing to send, and later tries would not change that.
    if (!stored || stored->isEmpty()) co_return RefreshResult{Outcome::Rejected, {}};

    QJsonObject request;
    request.insert(QStringLiteral("refresh"), *stored);
    HttpResponse response;
    bool refused = false;
    const HttpClient client = publicClient();
    // Shared with the watcher, which can still be asleep when this coroutine is gone; a local
    // variable would no longer exist by then.
    auto ended = std::make_shared<bool>(false);
    const auto markEnded = qScopeGuard([ended] { *ended = true; });
    HttpOptions options;
    // Replaces the client's usual limits for this one request; the watcher decides much earlier
    // whether waiting still makes sense.
    options.receiveTimeoutMs = kRefreshAnswerLimitMs;
    options.deadlineMs = kRefreshAnswerLimitMs;
    options.cancel = cancel;
    try {
        // QCoro tasks start when they are called, so the refresh is on its way before the watcher
        // begins its first sleep.
        QCoro::Task<HttpResponse> sent = client.post(kRefreshPath, request, options);
        watchUnansweredRefresh(client, cancel, ended);
        response = co_await std::move(sent);
    } catch (const HttpFailure &failure) {
        // Timeouts, cancellation and statuses such as 503 say nothing about the session, so it is
        // kept.
        if (!isRejection(failure)) {
            qCInfo(lcAuth) << "Token refresh got no usable reply:" << failure.message();
            co_return RefreshResult{Outcome::Transient, {}};
        }
        // Noted here and handled after the block, because C++ does not allow co_await inside a
        // catch handler.
        refused = true;
    }
    if (refused) {
        // A copy that went on without the lock may have spent the token meanwhile.
        const auto now = co_await readSecret(kRefreshToken);
        // A stored refresh token other than the one sent shows that another copy renewed the
        // session; its access token is then taken over instead of signing out.
        if (now && *now != *stored) {
            if (const auto elsewhere = co_await tokenRefreshedElsewhere())
                co_return co_await adoptStoredToken(*elsewhere);
        }
        co_return RefreshResult{Outcome::Rejected, {}};
    }
    // A successful status with a body that is no JSON object, such as a proxy's page, does not
    // come from the refresh itself and counts as no answer.
    QJsonValue body;
    try {
        body = response.json();
    } catch (const HttpFailure &) {
        co_return RefreshResult{Outcome::Transient, {}};
    }
    if (!body.isObject()) co_return RefreshResult{Outcome::Transient, {}};
    const QJsonObject reply = body.toObject();
    const auto token = pickAccess(reply);
    // A proper object without an access token is taken as the server's refusal.
    if (!token) co_return RefreshResult{Outcome::Rejected, {}};
    // The session ended (sign-out, another sign-in) while the reply travelled.
    if (generation != sessionGeneration()) co_return RefreshResult{Outcome::Rejected, {}};

    co_await SecretStore::write(kJwtToken, *token);
    // A wipe can run during the write above. The old session's token must then not reach the
    // client's header.
    if (generation != sessionGeneration()) co_return RefreshResult{Outcome::Rejected, {}};
    ApiClient::setAuthToken(*token);
    // A reply without a new refresh token leaves the stored one in use, whereas a sign-in removes
    // it.
    const QJsonValue refresh = reply.value(QStringLiteral("refresh"));
    if (refresh.isString() && !refresh.toString().isEmpty())
        co_await SecretStore::write(kRefreshToken, refresh.toString());
    if (const auto exp = decodeExpFromJwt(*token))
        PreferencesStore::setInt(kTokenExpEpoch, exp->toSecsSinceEpoch());
    else
        PreferencesStore::remove(kTokenExpEpoch);
    co_return RefreshResult{Outcome::Refreshed, *token};
}

namespace {

// Carries the work to its end whether or not somebody still waits, and gives the flight a result
// even when the work throws.
QCoro::Task<> flyRefresh(std::shared_ptr<RefreshFlight> flight, QCoro::Task<RefreshResult> work)
{
    RefreshResult result{RefreshResult::Outcome::Transient, {}};
    try {
        result = co_await std::move(work);
    } catch (const std::exception &) {
        // A token that could not be stored: keep the old session and try again later.
        qCWarning(lcAuth) << "Token refresh could not be completed";
    }
    // After a wipe the current flight may be another one, which must stay. Clearing comes before
    // finish(), so a waiter that refreshes again starts a new flight and does not join this
    // finished one.
    if (currentFlight() == flight) currentFlight().reset();
    flight->finish(result);
}

} // namespace

// Joins the refresh under way or starts one, so simultaneous callers cause a single request. A
// wait limit ends this caller's wait and not the refresh, whose tokens are still stored when they
// arrive.
QCoro::Task<RefreshResult> AuthService::refreshToken(std::optional<int> waitLimitMs) const
{
    std::shared_ptr<RefreshFlight> flight = currentFlight();
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        // Registered before the work starts: the task runs inside the next call and may even end
        // there, which clears the entry again.
        currentFlight() = flight;
        // Runs on by itself: a caller that stops waiting leaves it to the others.
        flyRefresh(flight, runRefresh(flight->cancel));
    }
    // The flight may have ended during the call above. Its signal is then already gone, and
    // waiting for it would not end.
    if (!flight->result) {
        if (waitLimitMs)
            co_await qCoro(flight.get(), &RefreshFlight::done,
                           std::chrono::milliseconds(std::max(0, *waitLimitMs)));
        else
            co_await qCoro(flight.get(), &RefreshFlight::done);
    }
    // Still under way: no answer yet, as far as this caller goes.
    co_return flight->result.value_or(RefreshResult{RefreshResult::Outcome::Transient, {}});
}

// For callers that just need a token: a rejection and a refresh still under way both give an empty
// result, so this cannot tell whether the session is over.
QCoro::Task<std::optional<QString>> AuthService::tryRefreshToken() const
{
    const RefreshResult result = co_await refreshToken(HttpClient::defaultDeadlineMs());
    if (result.refreshed()) co_return result.token;
    co_return std::nullopt;
}

QCoro::Task<AuthSession> AuthService::restoreSession() const
{
    AuthSession session = co_await restoreStoredSession();
    // What the device keeps of the session and the server also holds (the role, the business)
    // is read again from the server when the local copy cannot be read: a damaged preferences
    // file must not leave the user on another role's home under a business without a name.
    if (session.authenticated && !session.refreshPending && storedSessionUnreadable() &&
        co_await readSessionProfileAgain()) {
        // Read back from the preferences that readSessionProfileAgain has just filled.
        session.role = canonRole(PreferencesStore::getString(kUserRole));
        session.businessId = PreferencesStore::getInt(kBusinessId);
    }
    co_return session;
}

// Asks whether the local copy is too damaged to work with: no role, or no usable business for a
// role that needs one.
bool AuthService::storedSessionUnreadable()
{
    const QString role = PreferencesStore::getString(kUserRole).value_or(QString()).trimmed();
    if (role.isEmpty()) return true;
    // This role works without a business, so a missing one is no sign of damage.
    if (canonRole(role) == QLatin1String("platform_operator")) return false;
    const auto business = PreferencesStore::getInt(kBusinessId);
    const auto blank = [](const QString &key) {
        return PreferencesStore::getString(key).value_or(QString()).trimmed().isEmpty();
    };
    // Either the name or the stored JSON is enough to show the business; the id is needed in both
    // cases.
    return !business || *business <= 0 || (blank(kBusinessName) && blank(kBusinessJson));
}

// Fills the local copy from the server's profile. It returns false with nothing stored when the
// request fails or the role is blank, and the restored session then goes on with what it had.
QCoro::Task<bool> AuthService::readSessionProfileAgain()
{
    QJsonObject reply;
    try {
        const HttpResponse response =
            co_await ApiClient::client().get(QStringLiteral("accounts/profile/"));
        const QJsonValue body = response.json();
        if (!body.isObject()) co_return false;
        reply = body.toObject();
    } catch (const HttpFailure &) {
        co_return false;
    }
    // Checked before the first write: canonRole would otherwise turn a missing role into cashier
    // and store that.
    if (lenient::textForm(reply.value(QStringLiteral("role"))).trimmed().isEmpty()) co_return false;
    saveAndCanonRole(reply);
    if (presentAndNotNull(reply, kUserId))
        PreferencesStore::setInt(kUserId, lenient::idOf(reply.value(kUserId)).value_or(0));
    const QJsonValue business = reply.value(QStringLiteral("business"));
    // The profile may give the business as an object or as a bare id. An id that cannot be read
    // leaves the stored one in place and does not become 0.
    if (business.isObject()) {
        PreferencesStore::setString(kBusinessJson, lenient::textForm(business));
        if (const auto id = lenient::idOf(business.toObject(), QStringLiteral("id")))
            PreferencesStore::setInt(kBusinessId, *id);
    } else if (const auto id = lenient::idOf(business)) {
        PreferencesStore::setInt(kBusinessId, *id);
    }
    if (presentAndNotNull(reply, kBusinessName))
        PreferencesStore::setString(kBusinessName, lenient::textForm(reply.value(kBusinessName)));
    if (presentAndNotNull(reply, kBusinessLogo))
        PreferencesStore::setString(kBusinessLogo, lenient::textForm(reply.value(kBusinessLogo)));
    co_await mirrorProfile(reply);
    co_return true;
}

// Rebuilds the session from the device and renews an expired token. An expired token takes two
// rounds: the first refreshes it, the second reads the new one from the store and returns.
QCoro::Task<AuthSession> AuthService::restoreStoredSession() const
{
    co_await ApiClient::ensureInitialized();
    bool refreshed = false;
    for (;;) {
        const auto token = co_await readSecret(kJwtToken);
        if (!token || token->isEmpty()) co_return AuthSession::empty();
        ApiClient::setAuthToken(*token);

        std::optional<QDateTime> expiry;
        // The stored epoch goes first. It is removed when a token has no readable expiry, and then
        // the token itself is asked.
        if (const auto epoch = PreferencesStore::getInt(kTokenExpEpoch))
            expiry = QDateTime::fromSecsSinceEpoch(*epoch);
        else
            expiry = decodeExpFromJwt(*token);

        AuthSession session;
        session.authenticated = true;
        // Kept canonical, so every restored role has a home that admits it.
        session.role = canonRole(PreferencesStore::getString(kUserRole));
        session.businessId = PreferencesStore::getInt(kBusinessId);

        if (expiry && *expiry > QDateTime::currentDateTime()) {
            session.expiry = expiry;
            co_return session;
        }
        if (refreshed) {
            // The server has just issued this token; when it carries no usable expiry (or the
            // device clock runs ahead), use it as it is instead of refreshing again and again.
            co_return session;
        }
        // The start waits no longer than a request would; a refresh still under way goes on
        // and the session waits for it.
        const RefreshResult result = co_await refreshToken(HttpClient::defaultDeadlineMs());
        switch (result.outcome) {
        case RefreshResult::Outcome::Refreshed:
            refreshed = true;
            break;
        case RefreshResult::Outcome::Rejected:
            // The server refused the session, so what is left of it on the device goes before the
            // empty session is returned.
            co_await wipe();
            co_return AuthSession::empty();
        case RefreshResult::Outcome::Transient:
            // Still signed in, with the old expiry; refreshPending tells the notifier to use its
            // retry delay.
            session.expiry = expiry;
            session.refreshPending = true;
            co_return session;
        }
    }
}

// The same wipe as a sign-out, with the result dropped: a new sign-in writes over leftover tokens.
QCoro::Task<> AuthService::prepareForLogin() const
{
    co_await wipe();
}

// False when secrets were left in the store. The session is over all the same, and the notifier
// tells the user.
QCoro::Task<bool> AuthService::logout() const
{
    co_return co_await wipe();
}

// Reads the store and not the client's header, so a signed-out mark or a store that fails gives an
// empty result here too.
QCoro::Task<std::optional<QString>> AuthService::currentAccessToken() const
{
    auto token = co_await readSecret(kJwtToken);
    if (!token || token->isEmpty()) co_return std::nullopt;
    co_return token;
}

// Falls back to the server in use when no address is stored or the stored one is blank.
QString AuthService::sessionServer()
{
    const QString stored = PreferencesStore::getString(kSessionServer).value_or(QString());
    return stored.trimmed().isEmpty() ? ApiClient::serverAddress() : stored.trimmed();
}

QCoro::Task<std::optional<qint64>> AuthService::currentBusinessId() const
{
    co_return PreferencesStore::getInt(kBusinessId);
}

// Empty without a token, on a failed request and for a reply that is no object; none of these ends
// the session. A profile that arrives is also stored before it is returned.
QCoro::Task<std::optional<QJsonObject>> AuthService::currentUserProfile() const
{
    co_await ApiClient::ensureInitialized();
    const auto token = co_await currentAccessToken();
    if (!token) co_return std::nullopt;
    ApiClient::setAuthToken(*token);
    QJsonObject reply;
    try {
        const HttpResponse response =
            co_await ApiClient::client().get(QStringLiteral("accounts/profile/"));
        const QJsonValue body = response.json();
        if (!body.isObject()) co_return std::nullopt;
        reply = body.toObject();
    } catch (const HttpFailure &) {
        co_return std::nullopt;
    }
    co_await mirrorProfile(reply);
    co_return reply;
}

// Sends the changed fields and stores the profile that comes back. A failed request throws a text
// for the user, unlike the reading method above.
QCoro::Task<QJsonObject> AuthService::updateCurrentUserProfile(QJsonObject changes) const
{
    co_await ApiClient::ensureInitialized();
    const HttpResponse response =
        co_await send(ApiClient::client().patch(QStringLiteral("accounts/profile/"), changes));
    // The update took: a reply without a JSON object (empty, "OK") reads as an empty object.
    const auto body = json_text::parse(response.bytes().trimmed());
    if (!body || !body->isObject()) co_return QJsonObject{};
    const QJsonObject reply = body->toObject();
    co_await mirrorProfile(reply);
    co_return reply;
}

QCoro::Task<QJsonObject> AuthService::signupWithBusiness(QVariantMap payload) const
{
    co_await ApiClient::ensureInitialized();
    ApiClient::setBranchId(std::nullopt);

    // Taken out of this method's own copy of the payload, so neither the bytes nor the file name
    // goes out again as an ordinary field.
    const QByteArray logo = payload.take(QStringLiteral("business_logo_bytes")).toByteArray();
    const QVariant logoNameValue = payload.take(QStringLiteral("business_logo_name"));
    const QString logoName = logoNameValue.isNull() ? QString() : logoNameValue.toString();

    HttpResponse response;
    const QString path = QStringLiteral("accounts/auth/signup-with-business/");
    if (!logo.isEmpty()) {
        HttpMultipart form;
        for (auto it = payload.cbegin(); it != payload.cend(); ++it) {
            // toString() would turn a null into an empty text in the form. The JSON request below
            // can carry a null as such.
            if (it.value().isNull()) continue;
            form.addField(it.key(), it.value().toString());
        }
        const QString fileName =
            logoName.trimmed().isEmpty() ? QStringLiteral("business-logo.png") : logoName.trimmed();
        // Judged by the file name's extension and not by the content; an unknown extension gives
        // Qt's general binary type.
        const QString type =
            QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
        form.addFile(QStringLiteral("business_logo"), fileName, logo, type);
        response = co_await send(publicClient().sendMultipart(path, form));
    } else {
        response = co_await send(publicClient().post(path, QJsonObject::fromVariantMap(payload)));
    }
    const QJsonObject reply = requireObject(response);
    // A reply without a token is still a successful sign-up; the account exists and no session is
    // stored.
    if (const auto token = pickAccess(reply)) {
        co_await saveLoginPayload(reply, *token, payload.value(QStringLiteral("email")).toString());
        saveAndCanonRole(reply);
    }
    co_return reply;
}

// ---- The local wipe -------------------------------------------------------------------------

void AuthService::registerKeptKey(const QString &key)
{
    // Must be registered before a wipe to have an effect on it; a repeated key changes nothing.
    if (!key.isEmpty()) keptRegistry().keys.insert(key);
}

void AuthService::registerKeptPrefix(const QString &prefix)
{
    // An empty prefix would match all keys and so cancel the wipe. The list does not remove
    // repeats by itself, hence the second test.
    if (!prefix.isEmpty() && !keptRegistry().prefixes.contains(prefix))
        keptRegistry().prefixes.push_back(prefix);
}

// Works out from the keys present now which ones survive: those registered by name, those with a
// registered prefix, and the theme and mode when they have a value, so the sign-in screen keeps
// its look.
QSet<QString> AuthService::keptKeys()
{
    QSet<QString> kept;
    const auto &registry = keptRegistry();
    for (const QString &key : PreferencesStore::keys()) {
        if (registry.keys.contains(key)) {
            kept.insert(key);
            continue;
        }
        for (const QString &prefix : registry.prefixes) {
            if (key.startsWith(prefix)) {
                kept.insert(key);
                break;
            }
        }
    }
    for (const QString &key : {kThemeName, kAppearanceMode}) {
        if (!PreferencesStore::getString(key).value_or(QString()).isEmpty()) kept.insert(key);
    }
    return kept;
}

QCoro::Task<bool> AuthService::wipe()
{
    // Everything in memory first, so no request or late reply works with the old session.
    ++sessionGeneration();
    // A refresh of the old session still under way ends; the next session's refreshes are its
    // own.
    if (const auto flight = std::exchange(currentFlight(), nullptr)) flight->cancel->cancel();
    ApiClient::setAuthToken(std::nullopt);
    ApiClient::setBranchId(std::nullopt);
    auto &headers = ApiClient::client().headers();
    // publicClient() copies these headers, so one left behind would go out with the next sign-in.
    removeHeader(headers, QStringLiteral("X-Business"));
    removeHeader(headers, QStringLiteral("X-Business-Id"));

    // Comes before the mark below, which this call would otherwise remove again.
    PreferencesStore::wipeExcept(keptKeys());
    // On disk before a secret is touched: whatever the credential store does next, the stored
    // tokens are dead to this client.
    PreferencesStore::setBool(kSignedOut, true);
    PreferencesStore::sync();
    TilloraUserSettingsState::resetForSessionWipe();
    TilloraBusinessSettingsState::resetForSessionWipe();
    TilloraCurrencyState::resetForSessionWipe();
    // Told when memory and preferences are clean but before the wait on the secret store, so
    // listeners do not depend on how that ends.
    SessionHooks::notifyWipe();

    try {
        QSet<QString> keep;
        // The trusted device outlives the session, so the same user's next sign-in can send its
        // token.
        keep.insert(kTrustedDeviceToken);
        const bool cleared = co_await SecretStore::removeAllExcept(keep);
        // Reported and not thrown: the mark already keeps the leftover tokens from being read, so
        // the sign-out can go on.
        if (!cleared) qCWarning(lcAuth) << "Some stored session secrets could not be removed";
        co_return cleared;
    } catch (const std::exception &) {
        qCWarning(lcAuth) << "Could not remove the stored session secrets";
        co_return false;
    }
}

// Drops the flight without cancelling it; work still running finishes for those who hold it.
void AuthService::resetForTests()
{
    keptRegistry() = {};
    currentFlight().reset();
}

} // namespace mirvanto

#include "auth_service.moc"

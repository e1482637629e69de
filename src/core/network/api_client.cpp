/*
 * Holds the client's one shared HTTP client and makes scoped copies of its settings for parts of
 * the API. The token and branch live in a single state, and applyHeaderRules turns them into
 * headers, both when they change and from an interceptor on each client, so clients made earlier
 * follow later changes. The shared client is built on first use, and rebuild attaches its
 * interceptor, failure listener and gate again. The stored branch is read by ensureInitialized,
 * not by client(), so await that first where the branch header matters.
 */
#include "core/network/api_client.h"

#include "core/network/server_address.h"
#include "core/utils/lenient.h"
#include "platform/preferences_store.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace mirvanto {

namespace {

struct State
{
    // The shared client lives as long as the process: setServerAddress and resetForTests
    // rebuild it in place, so a reference taken earlier never dangles.
    HttpClient shared{QUrl()};
    bool built = false;
    std::optional<QString> token;
    std::optional<qint64> branchId;
    // Set once the stored branch has been looked for or setBranchId was called; after a deliberate
    // change to no branch, it keeps the stored one from coming back.
    bool branchRestored = false;
    std::optional<QString> serverAddress;
};

State &state()
{
    static State s;
    return s;
}

ChangeCounter &branchCounter()
{
    static ChangeCounter counter;
    return counter;
}

const QString kAuthorization = QStringLiteral("Authorization");
const QString kBranchHeader = QStringLiteral("X-Branch-ID");

// " host// " and "host/api" both become "host/api/". The closing slash matters: without it,
// resolving a relative path would replace "api".
QString apiBaseFor(const QString &address)
{
    QString base = address.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!base.endsWith(QStringLiteral("/api"))) base += QStringLiteral("/api");
    return base + QLatin1Char('/');
}

} // namespace

QString ApiClient::serverAddress()
{
    return state().serverAddress.value_or(ServerAddress::buildAddress());
}

void ApiClient::setServerAddress(const QString &address)
{
    state().serverAddress = address;
    // Before the first build, storing the address is enough, as init reads it then.
    if (state().built) rebuild();
}

// Removes as well as sets, so headers copied while a token or branch was in force lose them once
// it is gone.
void ApiClient::applyHeaderRules(HttpHeaders &headers)
{
    const auto &s = state();
    if (s.token && !s.token->isEmpty())
        setHeader(headers, kAuthorization, QStringLiteral("Bearer ") + *s.token);
    else
        removeHeader(headers, kAuthorization);

    if (s.branchId && *s.branchId >= 1)
        setHeader(headers, kBranchHeader, QString::number(*s.branchId));
    else
        removeHeader(headers, kBranchHeader);
}

namespace {

std::function<void()> &unauthorizedHandler()
{
    static std::function<void()> handler;
    return handler;
}

// A 401 to a request that carried the session's current token: the session may be over.
void watchForUnauthorized(const HttpRequest &request, const HttpFailure &failure)
{
    if (failure.status() != 401 || !unauthorizedHandler()) return;
    const auto sent = findHeader(request.headers, QStringLiteral("Authorization"));
    const auto token = ApiClient::authToken();
    // A late 401 for an earlier token says nothing about the present session, so the header sent
    // must match the current token exactly.
    if (!sent || !token || token->isEmpty() || *sent != QStringLiteral("Bearer ") + *token) return;
    // Run from the event loop, after the failing request's listener has returned. The handler is
    // looked up again then, since it may have been replaced or cleared meanwhile.
    QTimer::singleShot(0, qApp, [] {
        if (const auto &handler = unauthorizedHandler()) handler();
    });
}

} // namespace

void ApiClient::setUnauthorizedHandler(std::function<void()> handler)
{
    unauthorizedHandler() = std::move(handler);
}

namespace {

std::shared_ptr<HttpGate> &sessionGate()
{
    static std::shared_ptr<HttpGate> gate;
    return gate;
}

} // namespace

void ApiClient::setSessionGate(std::shared_ptr<HttpGate> gate)
{
    sessionGate() = std::move(gate);
    // The shared client gets the gate at once; scoped clients take the current one when they are
    // made.
    if (state().built) state().shared.setGate(sessionGate());
}

void ApiClient::init()
{
    if (!state().built) rebuild();
}

void ApiClient::rebuild()
{
    auto &s = state();
    // A new client is assigned over the old one, so the headers and hooks below have to be set up
    // again each time.
    s.shared = HttpClient(QUrl(apiBaseFor(serverAddress())));
    auto &headers = s.shared.headers();
    headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    applyHeaderRules(headers);
    // Reads the state when it runs, not when the client was built.
    s.shared.addInterceptor([](HttpRequest &request) { applyHeaderRules(request.headers); });
    s.shared.addFailureListener(watchForUnauthorized);
    s.shared.setGate(sessionGate());
    s.built = true;
}

QCoro::Task<> ApiClient::ensureInitialized()
{
    init();
    co_await restoreBranchHeaderFromStorage();
}

QCoro::Task<> ApiClient::restoreBranchHeaderFromStorage()
{
    auto &s = state();
    if (s.branchRestored || s.branchId) co_return;
    // Set before the read, so a second call does not read the store again, whatever this one
    // finds.
    s.branchRestored = true;
    const auto stored = PreferencesStore::getInt(QStringLiteral("selected_branch_id"));
    // A branch chosen while the store was being read wins over the stored one.
    if (s.branchId) co_return;
    if (!stored || *stored < 1) co_return;
    s.branchId = *stored;
    if (s.built) applyHeaderRules(s.shared.headers());
    co_return;
}

HttpClient &ApiClient::client()
{
    init();
    return state().shared;
}

namespace {

QUrl makeScopedBase(const QUrl &sharedBase, const QString &prefix)
{
    QString base = sharedBase.toString();
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    QString rest = prefix;
    if (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    // "/payments", "payments" and "payments/" give the same base; an empty prefix gives the shared
    // base itself.
    if (!rest.isEmpty()) base += rest.endsWith(QLatin1Char('/')) ? rest : rest + QLatin1Char('/');
    return QUrl(base);
}

// The base address of a scoped client, made once for each prefix while the shared base stays:
// every request of a screen's services makes its scoped client, and reading the address again
// each time costs more than the rest of making it.
QUrl scopedBase(const QUrl &sharedBase, const QString &prefix)
{
    // The prefixes are a few dozen; should more come, it starts over.
    constexpr qsizetype kMaxKept = 64;
    struct Kept
    {
        QUrl sharedBase;
        QHash<QString, QUrl> byPrefix;
    };
    // One cache for each thread, so no lock is needed.
    thread_local Kept kept;
    // Kept addresses were built from the old shared base, so a new one makes them all stale.
    if (kept.sharedBase != sharedBase || kept.byPrefix.size() >= kMaxKept) {
        kept.sharedBase = sharedBase;
        kept.byPrefix.clear();
    }
    if (const auto it = kept.byPrefix.constFind(prefix); it != kept.byPrefix.constEnd()) return *it;
    const QUrl url = makeScopedBase(sharedBase, prefix);
    kept.byPrefix.insert(prefix, url);
    return url;
}

} // namespace

HttpClient ApiClient::scoped(const QString &prefix)
{
    const HttpClient &shared = client();
    HttpClient scopedClient(scopedBase(shared.baseUrl(), prefix), shared.connectTimeoutMs(),
                            shared.receiveTimeoutMs());
    // Copies whatever headers the shared client has now; the interceptor added next keeps the
    // token and branch current.
    scopedClient.headers() = shared.headers();
    scopedClient.addInterceptor([](HttpRequest &request) { applyHeaderRules(request.headers); });
    scopedClient.addFailureListener(watchForUnauthorized);
    scopedClient.setGate(sessionGate());
    return scopedClient;
}

QUrl ApiClient::baseUrl()
{
    return client().baseUrl();
}

HttpHeaders ApiClient::httpHeaders()
{
    HttpHeaders out;
    out.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    out.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    // The token comes from the shared client's headers, which setAuthToken keeps up to date, and
    // the branch straight from the state.
    const auto auth = findHeader(client().headers(), kAuthorization);
    if (auth && !auth->isEmpty()) out.insert(kAuthorization, *auth);
    const auto &branch = state().branchId;
    if (branch && *branch > 0) out.insert(kBranchHeader, QString::number(*branch));
    return out;
}

QUrl ApiClient::rebaseApiUri(const QString &url)
{
    const QUrl base = baseUrl();
    const QUrl given(url.trimmed());
    // A full address keeps just its path, query and fragment; scheme, host and port come from the
    // current base, so a link made under another server address leads to the present one.
    if (!given.scheme().isEmpty()) {
        QUrl out = base;
        // Passed on in encoded form, so an escape such as %2F is not turned into a real slash.
        out.setPath(given.path(QUrl::FullyEncoded), QUrl::StrictMode);
        out.setQuery(given.query(QUrl::FullyEncoded), QUrl::StrictMode);
        if (given.hasFragment())
            out.setFragment(given.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
        else
            out.setFragment(QString());
        return out;
    }
    // "orders/1" lands below the base's "api/", while "/orders/1" starts at the host's root.
    return base.resolved(given);
}

void ApiClient::setAuthToken(const std::optional<QString> &token)
{
    state().token = token;
    if (state().built) applyHeaderRules(state().shared.headers());
}

std::optional<QString> ApiClient::authToken()
{
    return state().token;
}

void ApiClient::setBranchId(std::optional<qint64> branchId)
{
    auto &s = state();
    // Done before the comparison, so setting 0 when there is no branch does not count as a change.
    if (branchId && *branchId < 1) branchId.reset();
    const bool changed = s.branchId != branchId;
    s.branchId = branchId;
    s.branchRestored = true;
    if (s.built) applyHeaderRules(s.shared.headers());
    // Comes last, so whoever reacts to the counter finds the new branch and header in place.
    if (changed) branchCounter().bump();
}

std::optional<qint64> ApiClient::branchId()
{
    return state().branchId;
}

ChangeCounter &ApiClient::branchChanges()
{
    return branchCounter();
}

// Tries three sources in turn: the shared client's header, the stored id, then the "id" inside the
// stored JSON. A missing, unreadable or non-positive value passes on to the next; JSON that does
// not parse yields an empty object and so no id.
std::optional<qint64> ApiClient::currentBusinessId()
{
    if (const auto header = findHeader(client().headers(), QStringLiteral("X-Business-Id"))) {
        bool ok = false;
        const qint64 id = header->trimmed().toLongLong(&ok);
        if (ok && id > 0) return id;
    }
    if (const auto stored = PreferencesStore::getInt(QStringLiteral("business_id"));
        stored && *stored > 0)
        return stored;
    if (const auto json = PreferencesStore::getString(QStringLiteral("business_json"))) {
        const auto doc = QJsonDocument::fromJson(json->toUtf8());
        const auto id = lenient::toInt64OrNull(doc.object(), QStringLiteral("id"));
        if (id && *id > 0) return id;
    }
    return std::nullopt;
}

void ApiClient::resetForTests()
{
    auto &s = state();
    s.token.reset();
    s.branchId.reset();
    s.branchRestored = false;
    // Rebuilding also drops headers that were added to the shared client from outside. The server
    // address, the unauthorized handler and the gate stay as they are.
    if (s.built) rebuild();
    branchCounter().resetForTests();
}

} // namespace mirvanto

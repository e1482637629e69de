#pragma once

#include "core/network/http_client.h"
#include "core/utils/change_counter.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace mirvanto {

// The client's one connection to the server: the shared HTTP client, the access token, the
// selected branch and the count of branch changes. Static only; its state lives for the run.
class ApiClient
{
public:
    ApiClient() = delete;

    // Builds the shared client when there is none.
    static void init();
    // init, then the once-per-run restore of the stored branch id.
    static QCoro::Task<> ensureInitialized();

    // The shared client (made on first use). It lives for the whole process: setServerAddress
    // and resetForTests rebuild it in place, so a reference kept across them stays valid (and
    // then talks to the new address). Its default headers are shared, writable state.
    static HttpClient &client();
    // A new client for the resources under `prefix`, with a copy of the shared client's
    // headers as they are now; the token and branch are still re-applied on every request.
    static HttpClient scoped(const QString &prefix);
    static QUrl baseUrl();
    // Headers for requests made outside the shared client.
    static HttpHeaders httpHeaders();
    // Moves a URL the server returned ("next" links, media) onto the configured server.
    static QUrl rebaseApiUri(const QString &url);

    // Called (from the event loop) when the server answers 401 to a request that carried the
    // current token: the session may have ended on the server. Set once by the app.
    static void setUnauthorizedHandler(std::function<void()> handler);
    // Set once by the session: the gate of the shared client and of every scoped one, which
    // holds a request back while the session's token is being renewed.
    static void setSessionGate(std::shared_ptr<HttpGate> gate);

    static void setAuthToken(const std::optional<QString> &token);
    static std::optional<QString> authToken();
    static void setBranchId(std::optional<qint64> branchId);
    static std::optional<qint64> branchId();
    static ChangeCounter &branchChanges();

    // The business id module code sends and reads back ("X-Business-Id" on the shared client,
    // else the stored "business_id", else the stored "business_json").
    static std::optional<qint64> currentBusinessId();

    // The address the shared client is built for: the one given to setServerAddress (the
    // run's, core/network/server_address.h), else the build's.
    static QString serverAddress();
    // Points the shared client at another server (the start, a change on the sign-in screen,
    // tests). An already built shared client is rebuilt in place: new address, its default
    // headers and interceptors back to the start.
    static void setServerAddress(const QString &address);
    // Tests only: forgets the token, branch, restore flag and counter, and rebuilds the shared
    // client in place (headers added to it are gone).
    static void resetForTests();

private:
    static void rebuild();
    static void applyHeaderRules(HttpHeaders &headers);
    static QCoro::Task<> restoreBranchHeaderFromStorage();
};

} // namespace mirvanto

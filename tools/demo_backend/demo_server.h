#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <httplib.h>

#include "core/money/decimal.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace mirvanto::demo {

// Readers every module uses. An id is a number, a numeric text or an object with "id"; 0 when
// none.
qint64 idOf(const QJsonValue &v);
// The business of a signed-in user row.
qint64 businessOf(const QJsonObject &user);
// The number the route's pattern captured (the first group by default).
qint64 captured(const httplib::Request &req, int index = 1);
// The branch a request works in ("X-Branch-ID"); 0 when it names none.
qint64 branchOf(const httplib::Request &req);

class DemoServer;
class DemoStore;

// The business's base currency (its settings, else its business row), upper-cased; "USD" when
// neither names one.
QString baseCurrencyOf(DemoServer &server, qint64 business);
// An amount as a row keeps it, exactly: a JSON number or a decimal text (thousands commas
// allowed); zero when it holds none.
Decimal decimalOf(const QJsonValue &v);
// `value` rounded to `decimals` places as a text ("12.50"), the wire form of amounts.
QString decimalText(Decimal value, int decimals = 2);
// Units of `code` for one unit of `base`, from the business's stored rates (the newest row of
// the pair, direct or inverse, else through one currency that both are quoted against); 1 for
// the same currency, 0 when no rate converts them.
Decimal unitsPer(DemoServer &server, qint64 business, const QString &base, const QString &code);
// `amount` of `code` in the business's base currency, rounded to cents; 0 when no rate
// converts it.
Decimal toBase(DemoServer &server, qint64 business, Decimal amount, const QString &code);
// `value` with every currency code `from` (a text value or an object key) as `to`.
QJsonValue relabelCurrency(const QJsonValue &value, const QString &from, const QString &to);
// Re-denominates the seed in `code`: the business's base currency becomes `code`, every amount
// the seed gave in the old base is taken as an amount of `code`, and the rates stay quoted
// against the base (a rate between `code` and itself is dropped). The currency tables stay.
// `from`: the currency the seed is given in (empty: the business's base as it stands).
void rebaseSeed(DemoServer &server, const QString &code, const QString &from = QString());
// After a rebase away from the dollar: the demo business enables the dollar beside its base, with
// a rate for it and a dollar money account, so a dollar line and a split payment can be made.
void enableDollarBesideBase(DemoServer &server);
// The open cash session a request works in: the one of its branch when it names a branch,
// else the signed-in user's own, else the business's first open one.
std::optional<QJsonObject> openSessionFor(DemoServer &server, const QJsonObject &user,
                                          const httplib::Request &req);

// The demo backend: an in-memory, stateful stand-in for the server, for development and
// end-to-end tests. Each module adds its endpoints in its own file with DEMO_MODULE (below).
//
// State is a set of tables (arrays of JSON rows) seeded from fixtures/<table>.json and by the
// modules. Routes registered through get()/post()/... run one at a time under the state lock, so
// handlers and the helpers they call may read and change the tables freely. With a store
// (openStore()), the rows a request changed are written to it in one transaction before its
// reply goes out.
class DemoServer
{
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    using ModuleSetup = void (*)(DemoServer &);

    DemoServer();
    ~DemoServer();

    // Loads every *.json in `dir` into the table of its base name. False with `error` set when
    // the folder or a file cannot be read.
    bool loadFixtures(const QString &dir, QString *error);
    // Runs every registered module's setup, in the order of their names.
    void installModules();
    // Keeps the tables in the SQLite database at `path`, after the seed is made (fixtures,
    // modules, base currency). A new database, or any with `reset`, takes the seed; one of this
    // seed (the same fixtures, seeded tables' layout and `baseCurrency`) replaces the seed with
    // what it holds; any other is refused. False with `error` set when it is refused or cannot
    // be used.
    bool openStore(const QString &path, bool reset, const QString &baseCurrency, QString *error);
    // Binds 127.0.0.1:`port` (0: any free port); the bound port, or -1.
    int bind(int port);
    // Serves until stop(); call after bind().
    bool serve();
    void stop();

    httplib::Server &http() { return m_http; }
    // A check that runs before routing (Handled: it made the reply). One at a time; the server
    // keeps httplib's own pre-routing handler for itself.
    using PreRouting = std::function<httplib::Server::HandlerResponse(const httplib::Request &,
                                                                      httplib::Response &)>;
    void setPreRouting(PreRouting check);
    // On: a read answered before is answered again from memory, as it was, until the next write
    // of any kind. For benchmarks of the client: every read is then answered at once, the
    // server's own work left out. Off by default.
    void setRememberReads(bool on);

    // Routes; `pattern` is httplib's regular expression over the path ("/api/products/(\\d+)/").
    void get(const std::string &pattern, Handler handler);
    void post(const std::string &pattern, Handler handler);
    void put(const std::string &pattern, Handler handler);
    void patch(const std::string &pattern, Handler handler);
    void del(const std::string &pattern, Handler handler);

    // Tables. A missing table reads as empty and is made on first write.
    QJsonArray &table(const QString &name) { return m_tables[name]; }
    QStringList tableNames() const { return m_tables.keys(); }
    std::optional<QJsonObject> row(const QString &table, qint64 id) const;
    // Replaces the row with the same "id", or appends it; a row without "id" gets nextId().
    QJsonObject putRow(const QString &table, QJsonObject row);
    bool removeRow(const QString &table, qint64 id);
    qint64 nextId(const QString &table) const;

    // Replies.
    static void reply(httplib::Response &res, int status, const QJsonValue &body);
    static void replyDetail(httplib::Response &res, int status, const QString &detail);
    // The request body as JSON; nullopt (and a 400 reply) when it is not JSON.
    static std::optional<QJsonValue> jsonBody(const httplib::Request &req, httplib::Response &res);
    static QUrlQuery query(const httplib::Request &req);
    // A paged list: {"count","next","previous","results"} for "page" (from 1) and "page_size"
    // (at most 1000), with absolute links on the address the request came to. Out-of-range
    // pages get 404 {"detail":"Invalid page."}.
    static void replyPage(const httplib::Request &req, httplib::Response &res,
                          const QJsonArray &rows, int defaultPageSize = 20);

    // Sign-in state, in the table "tokens": each token is kept as its SHA-256, never as it is.
    // A token is random unless the caller made it.
    QString issueToken(qint64 userId, QString token = QString());
    void revokeToken(const QString &token);
    void revokeTokenDigest(const QString &digest);
    static QString tokenDigest(const QString &token);
    static QString bearerToken(const httplib::Request &req);
    // The signed-in user of the request's bearer token, if any.
    std::optional<QJsonObject> userFor(const httplib::Request &req) const;
    // userFor, or a 401 reply and nullopt.
    std::optional<QJsonObject> requireAuth(const httplib::Request &req, httplib::Response &res);
    // A user row as the server shows it: without its password.
    static QJsonObject publicUser(QJsonObject user);

    // Files uploaded to it (pictures, logos), by path ("/media/products/7.png"), kept in the
    // table "media" (base64) so that they outlive a restart as the rows naming them do.
    void putFile(const QString &path, const QByteArray &bytes, const std::string &type);
    void removeFile(const QString &path);
    // The file of the request's path, or 404 {"detail":"Not found."}.
    void replyFile(const httplib::Request &req, httplib::Response &res) const;

    // For DEMO_MODULE; returns a dummy for the static registrar.
    static int registerModule(const char *name, ModuleSetup setup);

private:
    void route(const char *method, const std::string &pattern, Handler handler);
    // Writes what the request changed to the store, if any; when that fails, the tables go back
    // to what the store holds and the reply says the change was not saved. Caller holds the lock.
    bool persist(httplib::Response &res);

    httplib::Server m_http;
    PreRouting m_preRouting;
    std::mutex m_mutex;
    struct RememberedReply
    {
        int status = 0;
        httplib::Headers headers;
        std::string body;
    };
    bool m_rememberReads = false;
    std::unordered_map<std::string, RememberedReply> m_remembered;
    QHash<QString, QJsonArray> m_tables;
    // The highest id of a table as of its size then: a row with a higher id is appended
    // without a scan (seeding thousands of rows stays linear). A size change means recount.
    struct HighestId
    {
        qsizetype size = -1;
        qint64 id = 0;
    };
    mutable QHash<QString, HighestId> m_highest;
    qint64 highestId(const QString &table) const;
    QByteArray m_fixturesDigest;
    std::unique_ptr<DemoStore> m_store;
};

} // namespace mirvanto::demo

// Declares a module of the demo backend in its own .cpp file:
//     DEMO_MODULE(products) { server.get("/api/products/", ...); }
// The body runs once at start-up with `server` (a DemoServer &) to register its routes.
#define DEMO_MODULE(name)                                                                          \
    static void demoModuleSetup_##name(::mirvanto::demo::DemoServer &server);                      \
    [[maybe_unused]] static const int demoModuleRegistered_##name =                                \
        ::mirvanto::demo::DemoServer::registerModule(#name, &demoModuleSetup_##name);              \
    static void demoModuleSetup_##name([[maybe_unused]] ::mirvanto::demo::DemoServer &server)

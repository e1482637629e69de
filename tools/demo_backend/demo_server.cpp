/*
 * Serves a demo HTTP backend whose whole state is a set of JSON tables in memory, with an optional
 * database behind them. Fixture files fill the tables, registered modules add their routes and
 * rows, and openStore then either writes that seed to the database or replaces the tables with
 * what the database holds, so the order is loadFixtures, installModules, openStore, bind, serve. A
 * request passes the pre-routing check and then its route; both work on the tables under one mutex
 * and end in persist, which saves them or puts the last saved state back. The free functions at
 * the end work on the same tables and hold the currency and session rules that modules share.
 */
#include "demo_server.h"

#include "demo_store.h"

#include <cmath>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace mirvanto::demo {

namespace {

// The registry is a function-local static, so it exists from the first call on, even when
// registerModule runs during the static initialisation of another translation unit.
std::vector<std::pair<std::string, DemoServer::ModuleSetup>> &modules()
{
    static std::vector<std::pair<std::string, DemoServer::ModuleSetup>> registry;
    return registry;
}

QByteArray encode(const QJsonValue &value)
{
    // Wrapped in an array so that a bare scalar serialises too.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the brackets of the wrapping array: the string abc is serialised as ["abc"] and comes
    // out as "abc".
    return text.mid(1, text.size() - 2);
}

// Reads one JSON value of any kind by parsing it as the only element of an array. Empty text makes
// an array of none and 1,2 an array of two, so both are refused along with text that does not
// parse.
std::optional<QJsonValue> decode(const QByteArray &text, QString *error)
{
    QJsonParseError parseError{};
    const auto doc = QJsonDocument::fromJson("[" + text + "]", &parseError);
    if (parseError.error != QJsonParseError::NoError || doc.array().size() != 1) {
        if (error) *error = parseError.errorString();
        return std::nullopt;
    }
    return doc.array().first();
}

// Zero, negative numbers, text that is no number and numbers too large for an int all give
// nullopt, so a caller needs one test for every bad value.
std::optional<int> positiveInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1) return std::nullopt;
    return value;
}

} // namespace

DemoServer::DemoServer()
{
    // Idle connections are kept half a minute, as many servers keep them. A server that closes
    // an idle connection races a client about to send on it: a write that goes out as the
    // server hangs up fails ("the server closed the connection"), and the client rightly does
    // not send a write twice. With 5 s, a walkthrough on a loaded machine pausing about that
    // long for its screenshots before a save lost that race now and then.
    m_http.set_keep_alive_timeout(30);
    // Each idle kept-alive connection holds a worker: enough for several clients of six
    // connections each (httplib's default is eight on a two-core machine).
    m_http.new_task_queue = [] { return new httplib::ThreadPool(48); };
    // Every write goes out at once. With Nagle's algorithm on, a reply whose head and body are
    // written apart on a kept-alive connection waits for the client's delayed acknowledgement
    // of the head: about 40 ms, for a read the server answered in a millisecond.
    m_http.set_tcp_nodelay(true);
    // Replies go out uncompressed whatever the client accepts. httplib would compress every
    // JSON reply with brotli at its slowest quality (tens of milliseconds a reply) to save bytes
    // that cost nothing on 127.0.0.1. httplib chooses the encoding from the request's
    // Accept-Encoding alone, so the header is dropped before routing (the request object is the
    // server's own, not a const one). A module's own check follows.
    m_http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
        // Unhandled lets httplib go on to the routes; Handled ends the request with the reply as
        // it stands in res.
        if (!m_preRouting) return httplib::Server::HandlerResponse::Unhandled;
        // The check reads and may change the tables (the sign-in state) like a route.
        std::lock_guard lock(m_mutex);
        // The lock ends with this handler and the route takes it anew, so another request may run
        // between the check and the route. A route must therefore look up what it needs itself and
        // not count on the tables being as the check left them.
        const auto handled = m_preRouting(req, res);
        // When saving fails, persist has already written a 500 into res, and Handled keeps the
        // route from running on top of it.
        return persist(res) ? handled : httplib::Server::HandlerResponse::Handled;
    });
    // httplib also calls this for error replies that a route made. The test for an empty body
    // leaves those alone, so a route's own 404 keeps its text and only a bare one, such as that of
    // an unknown path, gets the JSON detail.
    m_http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.status == 404 && res.body.empty()) replyDetail(res, 404, "Not found.");
    });
    m_http.set_exception_handler(
        [](const httplib::Request &req, httplib::Response &res, std::exception_ptr error) {
            // This text stays when what was thrown is not a std::exception. It goes to stderr
            // only; the client gets a fixed message.
            std::string what = "unknown error";
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "demo backend: %s %s failed: %s\n", req.method.c_str(),
                         req.path.c_str(), what.c_str());
            replyDetail(res, 500, "Internal server error.");
        });
    // Method, path and status only: queries and bodies may carry credentials.
    m_http.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        std::printf("%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        // Standard output to a pipe or a file is buffered in blocks, so without the flush the
        // lines would show up late.
        std::fflush(stdout);
    });
}

DemoServer::~DemoServer() = default;

// Reads each *.json file of the folder into a table named after the file, and hashes names and
// contents on the way for openStore. On failure it writes to error without a null test, so the
// caller must pass a string; tables read before the failing file stay loaded.
bool DemoServer::loadFixtures(const QString &dir, QString *error)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const QDir folder(dir);
    if (!folder.exists()) {
        *error = QStringLiteral("fixtures folder not found: %1").arg(dir);
        return false;
    }
    // Sorting by name feeds the digest in the same order on each start; a changing order would
    // make unchanged fixtures look like another seed.
    const auto files = folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(info.filePath(), file.errorString());
            return false;
        }
        QString parseError;
        const QByteArray text = file.readAll();
        // The name and the length go in before the bytes, so that text moved from the end of one
        // file to the start of the next still changes the digest.
        digest.addData(info.fileName().toUtf8() + '\0' + QByteArray::number(text.size()) + '\0');
        digest.addData(text);
        const auto value = decode(text, &parseError);
        // A bare scalar parses as well, but a table needs rows, so only arrays and objects pass.
        if (!value || !(value->isArray() || value->isObject())) {
            *error = QStringLiteral("%1 is not a JSON array or object%2")
                         .arg(info.filePath(),
                              parseError.isEmpty() ? QString() : QStringLiteral(": ") + parseError);
            return false;
        }
        // An object is a table of one row.
        m_tables[info.completeBaseName()] =
            value->isArray() ? value->toArray() : QJsonArray{value->toObject()};
    }
    m_fixturesDigest = digest.result();
    return true;
}

// Runs the setups sorted by name, on a copy of the registry. Modules register in no dependable
// order, and both the rows they seed and the ids given to those rows would otherwise depend on it.
void DemoServer::installModules()
{
    auto sorted = modules();
    std::sort(sorted.begin(), sorted.end());
    for (const auto &[name, setup] : sorted)
        setup(*this);
}

// Decides whether the tables seeded so far are written to the database or replaced by its
// contents. It must run after loadFixtures and installModules, because the fingerprint is taken
// from the tables as they stand on entry.
bool DemoServer::openStore(const QString &path, bool reset, const QString &baseCurrency,
                           QString *error)
{
    // The seed's fingerprint: the fixtures as read, the base currency, and the layout of the
    // seeded tables (each table's field names with the kinds of value they hold), so a change
    // of the fixtures or of what a module seeds or how it writes a field refuses a database of
    // the older seed. Values the seed dates from today are left out: the next day's start
    // reads the same database.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(m_fixturesDigest);
    QStringList names = m_tables.keys();
    // The keys of a hash come in no fixed order, so they are sorted before they go into the
    // digest.
    names.sort();
    for (const QString &name : std::as_const(names)) {
        // A field that is a string (type 3) in one row and null (type 0) in another gets 8 | 1 =
        // 9. The number of rows does not count, and the map keeps the field names sorted, so the
        // order of rows does not matter either.
        QMap<QString, int> fields; // name -> the kinds of value seen, one bit each
        for (const QJsonValue &v : std::as_const(m_tables[name])) {
            const QJsonObject row = v.toObject();
            for (auto it = row.constBegin(); it != row.constEnd(); ++it)
                fields[it.key()] |= 1 << (int(it.value().type()) & 7);
        }
        QByteArray layout = name.toUtf8() + '{';
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            layout += it.key().toUtf8() + ':' + QByteArray::number(it.value()) + ',';
        digest.addData(layout + '}');
    }
    // Without a given currency the base is read from the seeded tables. It stands in front of the
    // hash as plain text, as in USD: followed by 64 hex digits.
    const QString base = baseCurrency.isEmpty() ? baseCurrencyOf(*this, 1) : baseCurrency;
    const QString fingerprint =
        base + QLatin1Char(':') + QString::fromLatin1(digest.result().toHex());

    // The store stays local until all steps have succeeded. An early return leaves m_store as it
    // was, so persist does not write to a database that was refused.
    auto store = std::make_unique<DemoStore>();
    if (!store->open(path, error)) return false;
    QString why;
    const auto contents = store->inspect(fingerprint, &why);
    // With reset set, the seed is written whatever the database holds; without it, only an empty
    // database is seeded.
    if (reset || contents == DemoStore::Contents::empty) {
        if (!store->reset(m_tables, fingerprint, error)) {
            *error = QStringLiteral("cannot write the seed to %1: %2").arg(path, *error);
            return false;
        }
    } else if (contents == DemoStore::Contents::other) {
        *error = why + QStringLiteral(". Start the demo backend with --reset to seed it afresh "
                                      "(what it holds is then lost).");
        return false;
    } else {
        // The database matches the seed, so its rows take the place of the seeded ones, which
        // served only for the fingerprint here.
        QHash<QString, QJsonArray> tables;
        if (!store->load(&tables, error)) return false;
        m_tables = tables;
        // The cached highest ids are matched by row count alone. A loaded table may have as many
        // rows as the seeded one but other ids, so the cache has to go.
        m_highest.clear();
    }
    m_store = std::move(store);
    return true;
}

// Saves the tables after a handler has run; the caller must hold m_mutex. It returns false when
// the save failed, and res then holds a 500 in place of the handler's reply, so the caller must
// not use that reply further.
bool DemoServer::persist(httplib::Response &res)
{
    // Without a store the changes live in memory only, and that counts as success.
    if (!m_store) return true;
    QString error;
    if (m_store->save(m_tables, &error)) return true;
    std::fprintf(stderr, "demo backend: cannot save a change: %s\n", qPrintable(error));
    // Goes back to the last saved state, so that later requests do not see a change the client is
    // told has failed. The cached ids and the remembered replies may stem from the undone change
    // and are dropped with it.
    m_tables = m_store->saved();
    m_highest.clear();
    m_remembered.clear();
    replyDetail(res, 500, QStringLiteral("The demo backend could not save the change."));
    return false;
}

// Returns the port in use, or -1 when binding failed. Port 0 lets the system pick a free one, so
// the caller must use the result and not its own argument. The host is the loopback address, which
// other machines cannot reach.
int DemoServer::bind(int port)
{
    const std::string host = "127.0.0.1";
    if (port == 0) return m_http.bind_to_any_port(host);
    return m_http.bind_to_port(host, port) ? port : -1;
}

// Blocks until stop() is called, so stop() has to come from another thread or a handler. bind()
// must have succeeded before.
bool DemoServer::serve()
{
    return m_http.listen_after_bind();
}

void DemoServer::stop()
{
    m_http.stop();
}

// The check is stored without taking the mutex, and request threads read it without the mutex too,
// so it has to be set before serve().
void DemoServer::setPreRouting(PreRouting check)
{
    m_preRouting = std::move(check);
}

void DemoServer::get(const std::string &pattern, Handler handler)
{
    route("GET", pattern, std::move(handler));
}

void DemoServer::post(const std::string &pattern, Handler handler)
{
    route("POST", pattern, std::move(handler));
}

void DemoServer::put(const std::string &pattern, Handler handler)
{
    route("PUT", pattern, std::move(handler));
}

void DemoServer::patch(const std::string &pattern, Handler handler)
{
    route("PATCH", pattern, std::move(handler));
}

void DemoServer::del(const std::string &pattern, Handler handler)
{
    route("DELETE", pattern, std::move(handler));
}

// Clears the memory in both directions: replies kept from an earlier period must not come back
// when remembering is turned on again.
void DemoServer::setRememberReads(bool on)
{
    std::lock_guard lock(m_mutex);
    m_rememberReads = on;
    m_remembered.clear();
}

// Wraps a handler with what all routes share: the lock, the remembered replies and the save.
// Handlers thus run one at a time and may use the tables freely, but must not take m_mutex
// themselves. A verb other than the five below registers nothing.
void DemoServer::route(const char *method, const std::string &pattern, Handler handler)
{
    const std::string verb = method;
    const bool read = verb == "GET";
    auto locked = [this, read, handler = std::move(handler)](const httplib::Request &req,
                                                             httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        // Any write may change what any read returns, so all remembered replies go, before the
        // handler runs.
        if (!read) m_remembered.clear();
        if (!read || !m_rememberReads) {
            handler(req, res);
            // A GET is saved as well, because a read handler too may change the tables.
            persist(res);
            return;
        }
        // What a reply depends on: the path and query, who asks, for which branch, on which
        // address (links in pages are absolute).
        std::string key = req.target;
        // A header value cannot hold a line break, so the separator keeps the parts apart: a token
        // ending in 1 with no branch and the same token without the 1 but with branch 1 give
        // different keys.
        for (const char *header : {"Authorization", "X-Branch-ID", "Host"})
            key.append(1, '\n').append(req.get_header_value(header));
        // A remembered reply is sent without running the handler, so whatever a read does besides
        // replying happens on its first call only.
        if (const auto it = m_remembered.find(key); it != m_remembered.end()) {
            res.status = it->second.status;
            res.headers = it->second.headers;
            res.body = it->second.body;
            return;
        }
        handler(req, res);
        // After a failed save res holds the 500, which must not be remembered as the answer to
        // this read.
        if (!persist(res)) return;
        m_remembered.insert_or_assign(std::move(key),
                                      RememberedReply{res.status, res.headers, res.body});
    };
    if (verb == "GET")
        m_http.Get(pattern, locked);
    else if (verb == "POST")
        m_http.Post(pattern, locked);
    else if (verb == "PUT")
        m_http.Put(pattern, locked);
    else if (verb == "PATCH")
        m_http.Patch(pattern, locked);
    else if (verb == "DELETE")
        m_http.Delete(pattern, locked);
}

// Returns a copy, so changes to it reach the table only through putRow. The first row with the id
// wins. A row without an id reads as 0.
std::optional<QJsonObject> DemoServer::row(const QString &table, qint64 id) const
{
    const auto rows = m_tables.value(table);
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        if (row.value(QStringLiteral("id")).toInteger() == id) return row;
    }
    return std::nullopt;
}

// Inserts the row, or replaces the whole stored row of the same id; fields missing from the new
// row are lost, not merged. A row without an id gets the next one, and the returned row carries
// it.
QJsonObject DemoServer::putRow(const QString &table, QJsonObject row)
{
    if (!row.contains(QStringLiteral("id"))) row.insert(QStringLiteral("id"), nextId(table));
    const qint64 id = row.value(QStringLiteral("id")).toInteger();
    const qint64 highest = highestId(table);
    QJsonArray &rows = m_tables[table];
    // An id above the highest cannot be in the table, so the row is appended without a search.
    // Updating the cache here spares the next insert a full scan, which keeps seeding many rows
    // quick.
    if (id > highest) {
        rows.append(row);
        m_highest.insert(table, HighestId{rows.size(), id});
        return row;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).toObject().value(QStringLiteral("id")).toInteger() == id) {
            rows.replace(i, row);
            return row;
        }
    }
    // The id lies below the highest but is not taken, as after a removal: with ids 1 and 3 stored,
    // a row with id 2 ends up here. It goes to the end, so the order of rows need not be the order
    // of ids.
    rows.append(row);
    return row;
}

// Leaves the cached highest id alone: the row count no longer matches it, so highestId scans the
// table again.
bool DemoServer::removeRow(const QString &table, qint64 id)
{
    QJsonArray &rows = m_tables[table];
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).toObject().value(QStringLiteral("id")).toInteger() == id) {
            rows.removeAt(i);
            return true;
        }
    }
    return false;
}

qint64 DemoServer::highestId(const QString &table) const
{
    const auto rows = m_tables.value(table);
    const HighestId known = m_highest.value(table);
    // The cached id holds as long as the row count is the one it was taken at. With ids 1, 2 and 3
    // the cache is size 3, id 3; once row 3 is removed the size is 2, a scan finds 2, and nextId
    // gives 3 again.
    if (known.size == rows.size()) return known.id;
    qint64 highest = 0;
    for (const QJsonValue &value : rows)
        highest = std::max(highest, value.toObject().value(QStringLiteral("id")).toInteger());
    m_highest.insert(table, HighestId{rows.size(), highest});
    return highest;
}

// An empty or unknown table has the highest id 0, so its first row gets id 1.
qint64 DemoServer::nextId(const QString &table) const
{
    return highestId(table) + 1;
}

void DemoServer::reply(httplib::Response &res, int status, const QJsonValue &body)
{
    res.status = status;
    res.set_content(encode(body).toStdString(), "application/json");
}

void DemoServer::replyDetail(httplib::Response &res, int status, const QString &detail)
{
    reply(res, status, QJsonObject{{QStringLiteral("detail"), detail}});
}

// An empty body counts as an empty object, so a handler can read fields without a special case. On
// nullopt the 400 is already in res and the handler only has to return. Arrays and scalars pass
// too, so the kind of value is left to the caller.
std::optional<QJsonValue> DemoServer::jsonBody(const httplib::Request &req, httplib::Response &res)
{
    const QByteArray body = QByteArray::fromStdString(req.body).trimmed();
    if (body.isEmpty()) return QJsonObject{};
    QString error;
    auto value = decode(body, &error);
    if (!value) replyDetail(res, 400, QStringLiteral("JSON parse error - %1").arg(error));
    return value;
}

// Takes the query from the raw target, not from httplib's parsed parameters, so that replyPage can
// build its links from the same items.
QUrlQuery DemoServer::query(const httplib::Request &req)
{
    const std::string &target = req.target;
    const auto mark = target.find('?');
    if (mark == std::string::npos) return {};
    return QUrlQuery(QString::fromStdString(target.substr(mark + 1)));
}

// Cuts one page out of rows and wraps it with the total count and links to its neighbours. An
// unusable page_size falls back to the default, while an unusable page or one past the end is
// answered with 404.
void DemoServer::replyPage(const httplib::Request &req, httplib::Response &res,
                           const QJsonArray &rows, int defaultPageSize)
{
    const QUrlQuery params = query(req);
    int pageSize = defaultPageSize;
    if (params.hasQueryItem(QStringLiteral("page_size")))
        pageSize = positiveInt(params.queryItemValue(QStringLiteral("page_size")))
                       .value_or(defaultPageSize);
    pageSize = std::clamp(pageSize, 1, 1000);

    const qsizetype count = rows.size();
    // Rounds up: 45 rows at 20 a page give (45 + 19) / 20 = 3 pages. No rows still make one page,
    // so that page 1 of an empty list is an empty page and not a 404.
    const int pages = std::max<int>(1, int((count + pageSize - 1) / pageSize));
    int page = 1;
    if (params.hasQueryItem(QStringLiteral("page"))) {
        const auto asked = positiveInt(params.queryItemValue(QStringLiteral("page")));
        if (!asked || *asked > pages) return replyDetail(res, 404, "Invalid page.");
        page = *asked;
    }

    const std::string host = req.has_header("Host") ? req.get_header_value("Host")
                                                    : "127.0.0.1:" + std::to_string(req.local_port);
    const auto target = QString::fromStdString(req.target);
    const QString base =
        QStringLiteral("http://") + QString::fromStdString(host) + target.section('?', 0, 0);
    // Copies the request's own parameters, so filters and page size carry over to the next page.
    // Page 1 is linked without a page parameter.
    const auto link = [&](int to) -> QJsonValue {
        QUrlQuery q = params;
        q.removeAllQueryItems(QStringLiteral("page"));
        if (to > 1) q.addQueryItem(QStringLiteral("page"), QString::number(to));
        const QString text = q.toString(QUrl::FullyEncoded);
        return text.isEmpty() ? base : base + '?' + text;
    };

    // Page 3 of 45 rows at 20 a page runs from index 40 up to min(45, 60) = 45, which gives the
    // last five rows.
    QJsonArray results;
    for (qsizetype i = qsizetype(page - 1) * pageSize;
         i < std::min<qsizetype>(count, qsizetype(page) * pageSize); ++i)
        results.append(rows.at(i));
    reply(res, 200,
          QJsonObject{{QStringLiteral("count"), count},
                      {QStringLiteral("next"), page < pages ? link(page + 1) : QJsonValue()},
                      {QStringLiteral("previous"), page > 1 ? link(page - 1) : QJsonValue()},
                      {QStringLiteral("results"), results}});
}

// Stores only the digest of the token, so the returned text is the one place to get it from.
// Without a given token it draws 32 bytes from the system's generator and writes them as 64 hex
// digits.
QString DemoServer::issueToken(qint64 userId, QString token)
{
    if (token.isEmpty()) {
        QByteArray random(32, Qt::Uninitialized);
        QRandomGenerator::system()->generate(random.begin(), random.end());
        token = QString::fromLatin1(random.toHex());
    }
    putRow(QStringLiteral("tokens"),
           QJsonObject{{QStringLiteral("token_sha256"), tokenDigest(token)},
                       {QStringLiteral("user"), userId}});
    return token;
}

void DemoServer::revokeToken(const QString &token)
{
    revokeTokenDigest(tokenDigest(token));
}

void DemoServer::revokeTokenDigest(const QString &digest)
{
    QJsonArray &rows = m_tables[QStringLiteral("tokens")];
    // Goes backwards, so that removing a row does not shift one that is still to be looked at. It
    // does not stop at the first match, since the same token may have been issued more than once.
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (rows.at(i).toObject().value(QStringLiteral("token_sha256")).toString() == digest)
            rows.removeAt(i);
}

QString DemoServer::tokenDigest(const QString &token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The scheme matches in any case and 7 is the length of "Bearer " with its space. A missing
// header, another scheme or a scheme without a token all give an empty string.
QString DemoServer::bearerToken(const httplib::Request &req)
{
    const QString header = QString::fromStdString(req.get_header_value("Authorization")).trimmed();
    if (!header.startsWith(QStringLiteral("Bearer "), Qt::CaseInsensitive)) return {};
    return header.mid(7).trimmed();
}

// Finds the signed-in user by the digest of the request's token. It reads the tables without
// locking, so it belongs inside a handler or the pre-routing check, where the mutex is held.
std::optional<QJsonObject> DemoServer::userFor(const httplib::Request &req) const
{
    const QString token = bearerToken(req);
    if (token.isEmpty()) return std::nullopt;
    const QString digest = tokenDigest(token);
    qint64 userId = 0;
    // There is no break, so the last row wins when a digest is stored twice. An id of 0 stands for
    // no match.
    for (const QJsonValue &v : m_tables.value(QStringLiteral("tokens"))) {
        const QJsonObject row = v.toObject();
        if (row.value(QStringLiteral("token_sha256")).toString() == digest)
            userId = row.value(QStringLiteral("user")).toInteger();
    }
    if (userId == 0) return std::nullopt;
    auto user = row(QStringLiteral("users"), userId);
    // A user row without is_active counts as active; only an explicit false shuts the user out.
    if (!user || !user->value(QStringLiteral("is_active")).toBool(true)) return std::nullopt;
    return user;
}

// On nullopt the 401 is already in res and the handler has only to return. The second message also
// covers a token whose user is gone or inactive.
std::optional<QJsonObject> DemoServer::requireAuth(const httplib::Request &req,
                                                   httplib::Response &res)
{
    if (auto user = userFor(req)) return user;
    if (bearerToken(req).isEmpty())
        replyDetail(res, 401, "Authentication credentials were not provided.");
    else
        replyDetail(res, 401, "Invalid or expired token.");
    return std::nullopt;
}

// Works on its own copy of the row, so the stored user keeps the password field.
QJsonObject DemoServer::publicUser(QJsonObject user)
{
    user.remove(QStringLiteral("password"));
    return user;
}

// Removes the old file first, because putRow matches by id and would otherwise add a second row
// for the path. The bytes are kept as base64, since a JSON string cannot hold arbitrary bytes.
void DemoServer::putFile(const QString &path, const QByteArray &bytes, const std::string &type)
{
    removeFile(path);
    putRow(QStringLiteral("media"),
           QJsonObject{{QStringLiteral("path"), path},
                       {QStringLiteral("type"), QString::fromStdString(type)},
                       {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}});
}

void DemoServer::removeFile(const QString &path)
{
    if (path.isEmpty()) return;
    QJsonArray &rows = m_tables[QStringLiteral("media")];
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (rows.at(i).toObject().value(QStringLiteral("path")).toString() == path)
            rows.removeAt(i);
}

void DemoServer::replyFile(const httplib::Request &req, httplib::Response &res) const
{
    // The path comes without the query, so a link with parameters behind it finds the same file.
    const QString path = QString::fromStdString(req.path);
    for (const QJsonValue &v : m_tables.value(QStringLiteral("media"))) {
        const QJsonObject row = v.toObject();
        if (row.value(QStringLiteral("path")).toString() != path) continue;
        res.status = 200;
        res.set_content(
            QByteArray::fromBase64(row.value(QStringLiteral("data")).toString().toLatin1())
                .toStdString(),
            row.value(QStringLiteral("type")).toString().toStdString());
        return;
    }
    replyDetail(res, 404, QStringLiteral("Not found."));
}

// Only adds to the registry; the setup runs in installModules, so a module registered after that
// is not set up. The returned count lets the call serve as the initialiser of a variable.
int DemoServer::registerModule(const char *name, ModuleSetup setup)
{
    modules().emplace_back(name, setup);
    return int(modules().size());
}

// Accepts an id as a number, as text or inside an object: 7, "7" and {"id": "7"} all give 7. Null,
// missing fields and text that is no number give 0, so two rows that both lack an id compare as
// equal here.
qint64 idOf(const QJsonValue &v)
{
    if (v.isDouble()) return qint64(v.toDouble());
    if (v.isString()) return v.toString().trimmed().toLongLong();
    if (v.isObject()) return idOf(v.toObject().value(QStringLiteral("id")));
    return 0;
}

qint64 businessOf(const QJsonObject &user)
{
    return idOf(user.value(QStringLiteral("business")));
}

// Index 0 is the whole match and 1 the first group of the route's pattern. Text that is no number,
// or is too large, gives 0.
qint64 captured(const httplib::Request &req, int index)
{
    return QString::fromStdString(req.matches[index].str()).toLongLong();
}

qint64 branchOf(const httplib::Request &req)
{
    // A missing or unreadable header gives 0, which openSessionFor takes as no branch chosen.
    return QString::fromStdString(req.get_header_value("X-Branch-ID")).trimmed().toLongLong();
}

namespace {

// Brings codes to one form before they are compared, so " usd" equals "USD". A value that is not a
// string gives an empty code.
QString codeOf(const QJsonValue &v)
{
    return v.toString().trimmed().toUpper();
}

// The newest stored rate of the pair, direct or inverse; 0 when none.
Decimal storedPair(DemoServer &server, qint64 business, const QString &base, const QString &code)
{
    const QJsonArray &rows = server.table(QStringLiteral("fx_rates"));
    // putRow appends new rows, so walking from the end meets the newest rate first.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QJsonObject row = rows.at(i).toObject();
        if (idOf(row.value(QStringLiteral("business"))) != business) continue;
        const Decimal rate = decimalOf(row.value(QStringLiteral("rate")));
        if (!rate.isPositive()) continue;
        const QString b = codeOf(row.value(QStringLiteral("base")));
        const QString q = codeOf(row.value(QStringLiteral("quote")));
        if (b == base && q == code) return rate;
        // A rate is the number of quote units for one base unit, so the other direction is its
        // inverse: a row from EUR to USD at 1.25 answers USD to EUR with 0.8. The test for a
        // positive rate above also rules out a division by zero.
        if (b == code && q == base) return Decimal::fromInt(1) / rate;
    }
    return {};
}

} // namespace

// The business settings come first, then the business row, then USD. An empty code does not end
// the search, so the result is never empty.
QString baseCurrencyOf(DemoServer &server, qint64 business)
{
    for (const QJsonValue &v : server.table(QStringLiteral("business_settings"))) {
        const QJsonObject row = v.toObject();
        if (idOf(row.value(QStringLiteral("business"))) != business) continue;
        const QString code = codeOf(row.value(QStringLiteral("base_currency")));
        if (!code.isEmpty()) return code;
    }
    if (const auto row = server.row(QStringLiteral("business"), business)) {
        const QString code = codeOf(row->value(QStringLiteral("base_currency")));
        if (!code.isEmpty()) return code;
    }
    return QStringLiteral("USD");
}

Decimal decimalOf(const QJsonValue &v)
{
    return Decimal::fromJson(v, Decimal::Commas::Strip).value_or(Decimal());
}

// An invalid value is written like a default Decimal, with the same number of decimals, so a reply
// always carries a well-formed figure.
QString decimalText(Decimal value, int decimals)
{
    return value.isValid() ? value.fixed(decimals) : Decimal().fixed(decimals);
}

// Gives how many units of code one unit of base is worth, and 0 when the stored rates do not
// connect the two. Equal or empty codes give 1, so an amount without a currency counts as being in
// the base.
Decimal unitsPer(DemoServer &server, qint64 business, const QString &base, const QString &code)
{
    const QString from = base.trimmed().toUpper();
    const QString to = code.trimmed().toUpper();
    if (from.isEmpty() || to.isEmpty() || from == to) return Decimal::fromInt(1);
    if (const Decimal direct = storedPair(server, business, from, to); direct.isPositive())
        return direct;
    // Through a currency both are quoted against (the rates are kept against one base).
    for (const QJsonValue &v : server.table(QStringLiteral("fx_rates"))) {
        const QJsonObject row = v.toObject();
        if (idOf(row.value(QStringLiteral("business"))) != business) continue;
        for (const QString &pivot : {codeOf(row.value(QStringLiteral("base"))),
                                     codeOf(row.value(QStringLiteral("quote")))}) {
            // A pivot equal to one of the ends would only repeat the direct lookup that has just
            // failed.
            if (pivot == from || pivot == to) continue;
            const Decimal first = storedPair(server, business, from, pivot);
            const Decimal second = storedPair(server, business, pivot, to);
            // With EUR to USD at 1.25 and USD to GBP at 0.8, EUR to GBP is 1.25 * 0.8 = 1. The
            // first pivot with both legs wins; a chain through two pivots is not tried.
            if (first.isPositive() && second.isPositive()) return first * second;
        }
    }
    return {};
}

Decimal toBase(DemoServer &server, qint64 business, Decimal amount, const QString &code)
{
    // The rate counts units of code for one base unit, so the amount is divided by it: 258.80 at
    // 129.4 is 2.00 in the base. Without a rate the result is 0.
    const Decimal rate = unitsPer(server, business, baseCurrencyOf(server, business), code);
    if (!rate.isPositive()) return {};
    const Decimal base = (amount / rate).rounded(2);
    return base.isValid() ? base : Decimal();
}

// Renames a currency throughout a nested value, in strings and in object keys. Only a string equal
// to the code changes, with case counting, so a code inside a longer text stays. Any equal string
// is changed, whatever its field means.
QJsonValue relabelCurrency(const QJsonValue &value, const QString &from, const QString &to)
{
    if (value.isString()) return value.toString() == from ? QJsonValue(to) : value;
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.push_back(relabelCurrency(v, from, to));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key() == from ? to : it.key(), relabelCurrency(it.value(), from, to));
        return out;
    }
    return value;
}

void rebaseSeed(DemoServer &server, const QString &code, const QString &given)
{
    const QString to = code.trimmed().toUpper();
    // The old base is taken before the loop, because relabelling business_settings changes what
    // baseCurrencyOf returns. For the same reason a second call has to pass it in: without it the
    // new base would be found and the call would return at the next line.
    const QString from = given.isEmpty() ? baseCurrencyOf(server, 1) : given.trimmed().toUpper();
    if (to.isEmpty() || to == from) return;
    // The code itself serves as the symbol when the currencies table has none for it.
    QString symbol = to;
    for (const QJsonValue &v : server.table(QStringLiteral("currencies")))
        if (codeOf(v.toObject().value(QStringLiteral("code"))) == to)
            symbol = v.toObject().value(QStringLiteral("symbol")).toString(to);
    const QStringList kept{QStringLiteral("currencies"), QStringLiteral("currency_seed")};
    for (const QString &name : server.tableNames()) {
        // In the currencies table, relabelling could turn the old code's row into a second one for
        // the new code.
        if (kept.contains(name)) continue;
        QJsonArray rows = relabelCurrency(server.table(name), from, to).toArray();
        if (name == QStringLiteral("fx_rates")) {
            // A rate quoted from the old base is quoted from the new one; the old base's rate to
            // the new one becomes the new base's rate to the old one (its inverse), so the
            // "_usd" figures the modules keep can still be converted. A rate already quoted from
            // another base stays as it is (the seed is rebased twice: fixtures, then modules).
            QJsonArray useful;
            for (const QJsonValue &v : server.table(name)) {
                const QJsonObject original = v.toObject();
                if (codeOf(original.value(QStringLiteral("base"))) != from) {
                    useful.push_back(original);
                    continue;
                }
                QJsonObject row = relabelCurrency(original, from, to).toObject();
                // Moving the base from USD to KES, a row from USD to KES at 129.4 would be
                // relabelled into KES to KES. It becomes KES to USD at 1 / 129.4, about 0.00773,
                // and without a positive rate it is dropped, as it has no inverse. The test uses
                // the original row, since the relabelled one no longer shows the old pair.
                if (codeOf(original.value(QStringLiteral("quote"))) == to) {
                    const Decimal rate = decimalOf(original.value(QStringLiteral("rate")));
                    if (!rate.isPositive()) continue;
                    row.insert(QStringLiteral("quote"), from);
                    row.insert(QStringLiteral("rate"), (Decimal::fromInt(1) / rate).fixed(10));
                }
                useful.push_back(row);
            }
            rows = useful;
        }
        // Symbols are texts such as "$", which relabelling by code does not touch, so they are set
        // here in the rows that carry them.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows.at(i).toObject();
            if (row.contains(QStringLiteral("base_currency_symbol")))
                row.insert(QStringLiteral("base_currency_symbol"), symbol);
            if (row.value(QStringLiteral("currency_symbols")).isObject()) {
                QJsonObject symbols = row.value(QStringLiteral("currency_symbols")).toObject();
                symbols.insert(to, symbol);
                row.insert(QStringLiteral("currency_symbols"), symbols);
            }
            rows.replace(i, row);
        }
        server.table(name) = rows;
    }
}

// Lets business 1 take dollars beside another base: it enables the currency and adds a rate, a
// drawer for each branch and a cash bucket for each drawer. Each step looks first for what is
// already there, so a second run adds no rows.
void enableDollarBesideBase(DemoServer &server)
{
    const QString usd = QStringLiteral("USD");
    const qint64 business = 1;
    const QString base = baseCurrencyOf(server, business);
    if (base == usd) return;
    QJsonArray &settings = server.table(QStringLiteral("business_settings"));
    for (qsizetype i = 0; i < settings.size(); ++i) {
        QJsonObject row = settings.at(i).toObject();
        if (idOf(row.value(QStringLiteral("business"))) != business) continue;
        QJsonArray enabled = row.value(QStringLiteral("enabled_currencies")).toArray();
        if (!enabled.contains(usd)) enabled.push_back(usd);
        row.insert(QStringLiteral("enabled_currencies"), enabled);
        QJsonObject symbols = row.value(QStringLiteral("currency_symbols")).toObject();
        symbols.insert(usd, QStringLiteral("$"));
        row.insert(QStringLiteral("currency_symbols"), symbols);
        settings.replace(i, row);
    }
    // The new row runs from the base to the dollar, so it holds dollars for one base unit, 1 /
    // 129.4 or about 0.00773. Ten decimals keep that usable; two would make it 0.01.
    if (!unitsPer(server, business, base, usd).isPositive()) {
        // 129.4 shillings a dollar; another base gets a dollar at par.
        const Decimal perDollar =
            base == QStringLiteral("KES") ? Decimal::fromMinorUnits(1294, 1) : Decimal::fromInt(1);
        server.putRow(QStringLiteral("fx_rates"),
                      QJsonObject{{"business", business},
                                  {"base", base},
                                  {"quote", usd},
                                  {"rate", (Decimal::fromInt(1) / perDollar).fixed(10)},
                                  {"as_of", "2026-01-05"}});
    }
    // Each branch with a cash drawer in the base gets a dollar drawer beside it, which a count
    // of the branch's session counts too.
    QList<QPair<qint64, QString>> branches;
    // The branches are gathered before any drawer is added, because the loop below appends to this
    // same table. Accounts without a branch number belong to no single branch and are passed over.
    for (const QJsonValue &v : server.table(QStringLiteral("money_accounts"))) {
        const QJsonObject row = v.toObject();
        const QJsonValue branch = row.value(QStringLiteral("branch"));
        if (idOf(row.value(QStringLiteral("business"))) != business || !branch.isDouble()) continue;
        if (row.value(QStringLiteral("type")).toString() != QStringLiteral("CASH") ||
            codeOf(row.value(QStringLiteral("currency"))) != base)
            continue;
        // Leaves the place for the new name: "Main cash drawer" gives "Main", and later "Main
        // dollar drawer".
        QString place = row.value(QStringLiteral("name")).toString();
        place.remove(QStringLiteral(" cash drawer"));
        // A branch with two drawers in the base is listed once, under the name of the first, and
        // so gets one dollar drawer.
        if (std::none_of(branches.begin(), branches.end(),
                         [&](const auto &b) { return b.first == idOf(branch); }))
            branches.push_back({idOf(branch), place});
    }
    for (const auto &[branch, place] : branches) {
        // Any dollar account of the branch counts as its drawer, whatever its type; the last one
        // found is used.
        std::optional<QJsonObject> account;
        for (const QJsonValue &v : server.table(QStringLiteral("money_accounts"))) {
            const QJsonObject row = v.toObject();
            if (idOf(row.value(QStringLiteral("business"))) == business &&
                idOf(row.value(QStringLiteral("branch"))) == branch &&
                row.value(QStringLiteral("branch")).isDouble() &&
                codeOf(row.value(QStringLiteral("currency"))) == usd)
                account = row;
        }
        if (!account)
            account = server.putRow(QStringLiteral("money_accounts"),
                                    QJsonObject{{"business", business},
                                                {"name", place + QStringLiteral(" dollar drawer")},
                                                {"type", "CASH"},
                                                {"currency", usd},
                                                {"branch", branch},
                                                {"is_active", true},
                                                {"is_shared", false},
                                                {"balance", "0.00"}});
        // For a new account the id comes from the row putRow returned, so the bucket below can
        // point to it.
        const qint64 accountId = idOf(account->value(QStringLiteral("id")));
        bool countable = false;
        for (const QJsonValue &v : server.table(QStringLiteral("cash_buckets")))
            countable =
                countable || idOf(v.toObject().value(QStringLiteral("account"))) == accountId;
        if (!countable)
            server.putRow(QStringLiteral("cash_buckets"),
                          QJsonObject{{"business", business},
                                      {"name", account->value(QStringLiteral("name"))},
                                      {"type", "CASH_DRAWER"},
                                      {"currency_kind", usd},
                                      {"code", QStringLiteral("DRW-USD-%1").arg(branch)},
                                      {"account", accountId},
                                      {"account_number", ""},
                                      {"is_active", true}});
    }
}

// Picks the open cash session a request works on. With a branch in the header only that branch
// counts, and none open there means no session, even if the user has one elsewhere. Without a
// branch the user's own session goes before the first open one of the business.
std::optional<QJsonObject> openSessionFor(DemoServer &server, const QJsonObject &user,
                                          const httplib::Request &req)
{
    const qint64 business = businessOf(user);
    const qint64 branch = branchOf(req);
    const qint64 self = idOf(user.value(QStringLiteral("id")));
    std::optional<QJsonObject> own;
    std::optional<QJsonObject> first;
    for (const QJsonValue &v : server.table(QStringLiteral("cash_sessions"))) {
        const QJsonObject s = v.toObject();
        if (idOf(s.value(QStringLiteral("business"))) != business) continue;
        if (s.value(QStringLiteral("status")).toString() != QStringLiteral("OPEN")) continue;
        if (branch > 0) {
            if (idOf(s.value(QStringLiteral("branch"))) == branch) return s;
            continue;
        }
        if (!own && idOf(s.value(QStringLiteral("user"))) == self) own = s;
        if (!first) first = s;
    }
    return own ? own : first;
}

} // namespace mirvanto::demo

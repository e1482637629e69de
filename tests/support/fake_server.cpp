/*
 * Answers HTTP requests on the loopback address with replies scripted by a test, and keeps what
 * arrived for the test to inspect. httplib's worker threads bring each request to serve(), which
 * turns it into a FakeRequest, stores it, looks for a matching route, runs that route's handler
 * and translates the FakeReply into httplib's response. Routes, recorded requests, the stopping
 * flag and the generation are shared with the test's thread under m_mutex. The server object, its
 * thread and the port are used without that lock, so start() and stop() belong on one thread. A
 * stopped server is set aside rather than waited for, and its generation number tells its late
 * requests from those of the next one.
 */
#include "support/fake_server.h"

#include "core/utils/json_text.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <httplib.h>

#include <arpa/inet.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace mirvanto::test {

namespace {

// httplib parses multipart bodies itself, consumes them and refuses malformed ones before any
// handler sees the request. The pre-routing hook moves the type under this name, so the body
// arrives raw; serve() records it under "Content-Type" again.
const std::string kHiddenContentType = "X-Fake-Server-Content-Type";

// Headers that httplib adds to every request for its own handlers.
bool isHttplibHeader(const std::string &name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

// "products/?page=2" -> "/api/products/" and {("page", "2")}.
void splitRoutePath(const QString &routeText, QString *path, QList<QPair<QString, QString>> *query)
{
    const qsizetype mark = routeText.indexOf(QLatin1Char('?'));
    *path = mark < 0 ? routeText : routeText.left(mark);
    // "products/" becomes "/api/products/", while a path that starts with a slash, such as
    // "/media/a.png", is kept as written.
    if (!path->startsWith(QLatin1Char('/'))) path->prepend(QStringLiteral("/api/"));
    // requestsTo() passes nullptr here because it ignores the query.
    if (query) {
        query->clear();
        if (mark >= 0) *query = QUrlQuery(routeText.mid(mark + 1)).queryItems(QUrl::FullyDecoded);
    }
}

bool samePath(const QString &routePath, const FakeRequest &request)
{
    // A route may be written decoded or encoded: "/api/a b/" and "/api/a%20b/" both match a
    // request sent as "/api/a%20b/".
    return routePath == request.path || routePath == QString::fromUtf8(request.rawPath);
}

QJsonValue parseJson(const QByteArray &body)
{
    // Text that does not parse gives a null value instead of failing, so the request is still
    // recorded and its bytes can be read from the body.
    return json_text::parse(body).value_or(QJsonValue());
}

// The value of `key` in a header such as `form-data; name="file"; filename="a b.png"`.
QString headerParam(const QByteArray &header, const QByteArray &key)
{
    // The text before the first ';' is the main value, not a parameter, and is skipped; without a
    // ';' the result is empty.
    qsizetype i = header.indexOf(';');
    while (i >= 0 && i < header.size()) {
        ++i;
        while (i < header.size() && header.at(i) == ' ')
            ++i;
        const qsizetype eq = header.indexOf('=', i);
        if (eq < 0) return {};
        // Names are lowered before the comparison, so callers must pass `key` in lower case.
        const QByteArray name = header.mid(i, eq - i).trimmed().toLower();
        QByteArray value;
        i = eq + 1;
        if (i < header.size() && header.at(i) == '"') {
            // Inside quotes a ';' is ordinary text and a backslash makes the next character
            // literal: "a\"b;c" yields a"b;c.
            for (++i; i < header.size() && header.at(i) != '"'; ++i) {
                if (header.at(i) == '\\' && i + 1 < header.size()) ++i;
                value.append(header.at(i));
            }
            i = header.indexOf(';', i);
        } else {
            const qsizetype end = header.indexOf(';', i);
            // A negative `end` means this is the last parameter: the value then runs to the end of
            // the header, and the loop stops after it.
            value = header.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end;
        }
        if (name == key) return QString::fromUtf8(value);
    }
    return {};
}

QList<FakePart> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    // The boundary is case-sensitive, which is why record() passes the content type as it was sent
    // and not its lowered copy.
    QByteArray boundary = headerParam(contentType, "boundary").toUtf8();
    if (boundary.isEmpty()) return {};
    const QByteArray delimiter = "--" + boundary;
    QList<FakePart> parts;
    // Whatever comes before the first delimiter is passed over.
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") break; // the closing delimiter
        if (body.mid(pos, 2) == "\r\n") pos += 2;
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the part's data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        // A part with no delimiter after it was cut off; it is left out, and the parts before it
        // are kept.
        if (next < 0) break;
        const QByteArray chunk = body.mid(pos, next - pos);
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        const QByteArray head = split < 0 ? chunk : chunk.left(split);
        FakePart part;
        if (split >= 0) part.data = chunk.mid(split + 4);
        // Splitting at '\n' leaves a '\r' at the end of the lines, which trimmed() removes from
        // the values.
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParam(value, "name");
                part.fileName = headerParam(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        parts.push_back(std::move(part));
        // Steps over the line break only, so the next round starts on the delimiter. With boundary
        // "b" and the body "--b\r\nA: 1\r\n\r\nhi\r\n--b--", the chunk covers offsets 5 to 14,
        // `next` is 15 and `pos` becomes 17, where the closing "--b--" begins.
        pos = next + 2;
    }
    return parts;
}

FakeRequest record(const httplib::Request &in)
{
    FakeRequest request;
    request.method = QByteArray::fromStdString(in.method);
    request.path = QString::fromStdString(in.path);
    // The path above is decoded by httplib; the raw path and the query are cut from the request
    // target instead, so they keep the encoding the client used.
    const QByteArray target = QByteArray::fromStdString(in.target);
    const qsizetype mark = target.indexOf('?');
    request.rawPath = mark < 0 ? target : target.left(mark);
    if (mark >= 0) request.query = QUrlQuery(QString::fromUtf8(target.mid(mark + 1)));
    // Repeated headers stay separate entries. Their order is that of httplib's container, not the
    // order on the wire.
    for (const auto &[name, value] : in.headers) {
        if (name == kHiddenContentType)
            request.headers.push_back({"Content-Type", QByteArray::fromStdString(value)});
        else if (!isHttplibHeader(name))
            request.headers.push_back(
                {QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    }
    request.body = QByteArray::fromStdString(in.body);
    const QByteArray type = request.header("Content-Type").toUtf8();
    const QByteArray lowerType = type.toLower();
    // Matching on a part of the type also takes in forms such as "application/problem+json".
    if (lowerType.contains("json")) request.json = parseJson(request.body);
    if (lowerType.startsWith("multipart/")) request.parts = parseMultipart(type, request.body);
    return request;
}

// Closes the connection a request came on, without a reply. httplib does not hand its socket
// to handlers, so find it among the process's descriptors by its two ports.
void dropConnection(const httplib::Request &in)
{
    QDir fds(QStringLiteral("/proc/self/fd"));
    // Socket descriptors appear here as links that lead to no regular file; QDir::System is needed
    // for them to be listed.
    const auto entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (!ok) continue;
        sockaddr_in local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // These calls fail for descriptors that are not sockets and for the listening socket,
        // which has no peer.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0)
            continue;
        if (local.sin_family != AF_INET || peer.sin_family != AF_INET) continue;
        // Both ports are needed, in this order. When the client runs in the same process, its end
        // of the connection is listed too, but with the two ports swapped, so only the server's
        // end matches.
        if (ntohs(local.sin_port) == in.local_port && ntohs(peer.sin_port) == in.remote_port) {
            // httplib still owns and closes the descriptor; shutting it down is enough.
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
    qWarning("FakeServer: could not find the connection to drop");
}

} // namespace

QString FakeRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return QString::fromUtf8(value);
    return {};
}

// Tells a header that is absent from one sent with an empty value; header() returns an empty
// string for both.
bool FakeRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString FakeRequest::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// The pointer leads into this request's own list, so keep the request alive and unchanged while
// using it; the result of lastRequest() must be stored first.
const FakePart *FakeRequest::part(const QString &name) const
{
    for (const FakePart &p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

FakeReply FakeReply::json(int status, const QJsonValue &value)
{
    // An undefined value has no JSON text, so it becomes an empty body that still carries the JSON
    // content type.
    if (value.isUndefined()) return json(status, QByteArray());
    return json(status, json_text::write(value));
}

FakeReply FakeReply::json(int status, const QByteArray &rawJson)
{
    return bytes(status, rawJson, "application/json");
}

FakeReply FakeReply::text(int status, const QByteArray &text)
{
    return bytes(status, text, "text/plain; charset=utf-8");
}

FakeReply FakeReply::html(int status, const QByteArray &html)
{
    return bytes(status, html, "text/html; charset=utf-8");
}

FakeReply FakeReply::htmlErrorPage(int status)
{
    // A status not listed gets the plain word: 418 gives the title "418 Error".
    const char *reason = status == 400   ? "Bad Request"
                         : status == 401 ? "Unauthorized"
                         : status == 403 ? "Forbidden"
                         : status == 404 ? "Not Found"
                         : status == 500 ? "Internal Server Error"
                         : status == 502 ? "Bad Gateway"
                         : status == 503 ? "Service Unavailable"
                         : status == 504 ? "Gateway Time-out"
                                         : "Error";
    const QByteArray title = QByteArray::number(status) + ' ' + reason;
    return html(status, "<!DOCTYPE html>\n<html>\n<head><title>" + title +
                            "</title></head>\n<body>\n<center><h1>" + title +
                            "</h1></center>\n<hr><center>nginx</center>\n</body>\n</html>\n");
}

FakeReply FakeReply::bytes(int status, const QByteArray &data, const QByteArray &contentType)
{
    FakeReply reply;
    reply.status = status;
    reply.body = data;
    reply.contentType = contentType;
    return reply;
}

FakeReply FakeReply::empty(int status)
{
    // The content type stays empty as well, which is how serve() knows to set no content.
    FakeReply reply;
    reply.status = status;
    return reply;
}

FakeReply FakeReply::dropped()
{
    FakeReply reply;
    reply.drop = true;
    return reply;
}

FakeReply FakeReply::streamed(qint64 bytes, bool sayLength)
{
    FakeReply reply;
    reply.status = 200;
    reply.contentType = "application/octet-stream";
    // Two bytes are the least that hold "[]". The minimum also keeps the count above zero, since
    // zero means the reply is not streamed.
    reply.streamBytes = std::max<qint64>(bytes, 2);
    reply.streamLength = sayLength;
    return reply;
}

FakeReply FakeReply::delayed(int ms) const
{
    // Works on a copy, as the two methods below do, so one reply can be the base of several
    // variants.
    FakeReply reply = *this;
    reply.delayMs = ms;
    return reply;
}

FakeReply FakeReply::trickled(int ms) const
{
    // Has no effect on a streamed reply, because serve() looks at streamBytes first.
    FakeReply reply = *this;
    reply.trickleMs = ms;
    return reply;
}

FakeReply FakeReply::withHeader(const QByteArray &name, const QByteArray &value) const
{
    FakeReply reply = *this;
    reply.headers.push_back({name, value});
    return reply;
}

FakeServer::FakeServer() = default;

FakeServer::~FakeServer()
{
    // stop() moves a running server to the retired list, so the join after it covers that one too.
    // Both must finish before the members go, as the workers use the mutex, the routes and the
    // recorded requests through `this`.
    stop();
    joinRetired(true);
}

void FakeServer::joinRetired(bool all)
{
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        // Without `all`, only servers whose loop has ended are joined, so start() does not wait
        // for one that is still winding down.
        if (all || !it->server->is_running()) {
            // The join must come before the erase: destroying a std::thread that is still joinable
            // terminates the program.
            if (it->thread.joinable()) it->thread.join();
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
}

bool FakeServer::start()
{
    if (m_server) return true;
    joinRetired(false);
    // A client that hangs up before a (delayed) reply must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
        // The handler keeps this number for the life of the server. The first server has 0; stop()
        // raises it to 1, which the next server takes, and a late request still carrying 0 is then
        // recognised as old.
        generation = m_generation;
    }
    m_server = std::make_unique<httplib::Server>();
    // Keep-alive connections would make stop() wait out their time-out.
    m_server->set_keep_alive_max_count(1);
    // A client whose network thread is slow to write the rest of a request (a loaded machine, a
    // sanitized build) is waited for: a connection closed under a request fails a POST or PATCH,
    // which the client rightly does not send again. The wait for a connection's first request
    // stays httplib's five seconds: the server's threads wait that long for every connection
    // the client opened and has not used (the client cannot be asked to let go of those alone),
    // so stop() does not join them.
    m_server->set_read_timeout(30);
    // A client that holds back its reads (its GUI thread busy) on a loaded machine is waited
    // for, not dropped after httplib's five seconds.
    m_server->set_write_timeout(30);
    // A worker is held by its connection during delays and trickled bodies too, so up to sixteen
    // can be in progress and further ones queue. httplib takes ownership of the pool.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    m_server->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        // The request object is httplib's own non-const local; only its view here is const.
        auto &headers = const_cast<httplib::Request &>(req).headers;
        const auto it = headers.find("Content-Type");
        if (it != headers.end() &&
            QByteArray::fromStdString(it->second).trimmed().toLower().startsWith("multipart/")) {
            // Copied first, because erasing the entry destroys the string that `it` refers to.
            const std::string value = it->second;
            headers.erase(it);
            headers.emplace(kHiddenContentType, value);
        }
        // Unhandled lets httplib go on to read the body and call the handlers below.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto handler = [this, generation](const httplib::Request &in, httplib::Response &out) {
        serve(in, out, generation);
    };
    // One pattern takes in every path, so the choice of route is left to serve().
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Options(".*", handler);

    // Binding here, before the thread exists, makes the port known by the time start() returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        m_server.reset();
        m_port = 0;
        return false;
    }
    // The thread holds a plain pointer. It stays valid when stop() moves the unique_ptr to the
    // retired list, since the server object itself does not move.
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    // stop() before the loop runs would be lost, so wait for it.
    QDeadlineTimer deadline(5000);
    while (!m_server->is_running() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!m_server->is_running()) {
        qWarning("FakeServer: the server thread did not start");
        return false;
    }
    return true;
}

void FakeServer::stop()
{
    // Makes a second stop() harmless, including the one from the destructor.
    if (!m_server) return;
    {
        std::lock_guard lock(m_mutex);
        // Both are changed under the lock so that a delayed reply cannot miss the wake-up between
        // its check and its wait. The flag is cleared by the next start(), but the generation
        // never goes back, so a sleeper that wakes late still sees that its server is over.
        m_stopping = true;
        ++m_generation;
    }
    m_stopSignal.notify_all();
    m_server->stop();
    m_retired.push_back(Retired{std::move(m_server), std::move(m_thread)});
}

QString FakeServer::url() const
{
    // stop() leaves the port alone, so afterwards this is still the address of the last server;
    // the port is 0 before the first start.
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString FakeServer::apiUrl() const
{
    return url() + QStringLiteral("/api/");
}

void FakeServer::on(const QByteArray &method, const QString &path, FakeReply reply)
{
    // The reply is captured by value and copied for each request, so one route can answer many
    // times.
    on(method, path, [reply](const FakeRequest &) { return reply; });
}

void FakeServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    Route route;
    // Methods are compared exactly in serve(), so "get" has to be stored as "GET".
    route.method = method.toUpper();
    splitRoutePath(path, &route.path, &route.query);
    route.handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    m_routes.push_back(std::move(route));
}

void FakeServer::clearRoutes()
{
    std::lock_guard lock(m_mutex);
    // A handler already running is not disturbed, because serve() works with its own copy.
    m_routes.clear();
}

QList<FakeRequest> FakeServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a snapshot; requests that arrive later do not show up in it.
    return m_requests;
}

QList<FakeRequest> FakeServer::requestsTo(const QByteArray &method, const QString &path) const
{
    QString wanted;
    splitRoutePath(path, &wanted, nullptr);
    const QByteArray upper = method.toUpper();
    QList<FakeRequest> found;
    std::lock_guard lock(m_mutex);
    for (const FakeRequest &request : m_requests)
        if (request.method == upper && samePath(wanted, request)) found.push_back(request);
    return found;
}

FakeRequest FakeServer::lastRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.isEmpty() ? FakeRequest{} : m_requests.last();
}

int FakeServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

void FakeServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    // Also sets the count that waitForRequests() looks at back to zero.
    m_requests.clear();
}

bool FakeServer::waitForRequests(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // `count` is a total since the last clearRequests(), not a number of new requests. It is
    // checked before the deadline, so a total already reached succeeds even with a time-out of 0.
    while (requestCount() < count) {
        if (deadline.hasExpired()) return false;
        // Waits with the event loop running, so a client living on this thread can go on sending.
        QTest::qWait(5);
    }
    return true;
}

bool FakeServer::sleepUnlessStopping(int ms, quint64 generation)
{
    std::unique_lock lock(m_mutex);
    // The wait releases the mutex, so other requests are served meanwhile. wait_for() returns true
    // when the condition holds, hence the negation: true here means the full time went by.
    return !m_stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this, generation] {
        return m_stopping || m_generation != generation;
    });
}

void FakeServer::serve(const httplib::Request &in, httplib::Response &out, quint64 generation)
{
    FakeRequest request = record(in);
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // A request on a connection of a server stopped since belongs to no test.
        if (generation != m_generation) {
            out.status = 503;
            return;
        }
        m_requests.push_back(request);
        // Walks from the newest route to the oldest and ends at the first match.
        for (auto it = m_routes.rbegin(); it != m_routes.rend() && !handler; ++it) {
            if (it->method != request.method || !samePath(it->path, request)) continue;
            bool queryMatches = true;
            // A route for "products/?page=2" takes "?page=2&q=x" but not "?page=3". For a key sent
            // more than once, one equal value is enough, and a route without pairs accepts any
            // query.
            for (const auto &[key, value] : it->query)
                queryMatches =
                    queryMatches &&
                    request.query.allQueryItemValues(key, QUrl::FullyDecoded).contains(value);
            // Copied so that it can run after the lock is released; a handler may then call on()
            // or requests() without a deadlock.
            if (queryMatches) handler = it->handler;
        }
    }

    FakeReply reply;
    if (!handler) {
        reply = FakeReply::json(404, QJsonObject{{QStringLiteral("detail"), "Not found."}});
    } else {
        try {
            reply = handler(request);
        } catch (const std::exception &e) {
            qWarning("FakeServer: the handler for %s %s threw: %s", request.method.constData(),
                     qPrintable(request.path), e.what());
            // An exception becomes a visible 500 for the client, with its text in the body.
            reply = FakeReply::text(500, QByteArray("fake server handler threw: ") + e.what());
        }
    }

    // The delay comes after the handler has run, and it occupies this worker. If the server stops
    // meanwhile, the reply turns into a dropped connection.
    if (reply.delayMs > 0 && !sleepUnlessStopping(reply.delayMs, generation)) reply.drop = true;
    if (reply.drop) {
        // httplib still tries to send a response once serve() returns; with the socket shut down,
        // none of it reaches the client.
        dropConnection(in);
        return;
    }
    out.status = reply.status;
    for (const auto &[name, value] : reply.headers)
        out.set_header(name.toStdString(), value.toStdString());
    if (reply.streamBytes > 0) {
        // "[0,0,...,0]": the byte at each offset follows from the offset alone.
        const qint64 total = reply.streamBytes;
        // Even offsets hold ',' and odd ones '0': a piece is a copy out of this run of them,
        // with the brackets (and the blank before a ']' at an odd offset) put in where they fall.
        static const std::string pattern = [] {
            // The run is one byte longer than the largest piece, so a piece that starts at index 1
            // can still be 64 KiB long.
            std::string run(64 * 1024 + 1, '0');
            for (size_t i = 0; i < run.size(); i += 2)
                run[i] = ',';
            return run;
        }();
        auto fill = [total](size_t offset, size_t length, httplib::DataSink &sink) {
            // Offset 3 with length 4 starts at index 1 and gives "0,0,", the characters for
            // offsets 3 to 6. A piece may be shorter than asked for; httplib then calls again with
            // the offset moved on.
            std::string piece = pattern.substr(offset % 2, std::min<size_t>(length, 64 * 1024));
            const auto put = [&](qint64 at, char c) {
                if (at >= qint64(offset) && at < qint64(offset + piece.size()))
                    piece[size_t(at) - offset] = c;
            };
            // An even total would end in ",]", which is not JSON, so that comma becomes a blank: 5
            // bytes give "[0,0]", 6 give "[0,0 ]".
            if ((total - 2) % 2 == 0) put(total - 2, ' ');
            put(total - 1, ']');
            // Must come after the blank: with a total of 2 both fall on offset 0, and the bracket
            // has to win to give "[]".
            put(0, '[');
            return sink.write(piece.data(), piece.size());
        };
        if (reply.streamLength) {
            out.set_content_provider(size_t(total), reply.contentType.toStdString(), fill);
        } else {
            // The provider runs after serve() has returned and may be copied by httplib, so the
            // count of bytes sent lives in shared storage.
            auto sent = std::make_shared<size_t>(0);
            out.set_chunked_content_provider(reply.contentType.toStdString(),
                                             [fill, sent, total](size_t, httplib::DataSink &sink) {
                                                 // Without a stated length the client learns the end
                                                 // only from the closing chunk, which done() sends.
                                                 if (qint64(*sent) >= total) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 const size_t length = std::min<size_t>(
                                                     64 * 1024, size_t(total) - *sent);
                                                 // False means the client is gone and ends the
                                                 // transfer. The count moves on only after a
                                                 // successful write; `length` is at most 64 KiB, so
                                                 // fill() sends exactly that much.
                                                 if (!fill(*sent, length, sink)) return false;
                                                 *sent += length;
                                                 return true;
                                             });
        }
        return;
    }
    if (reply.trickleMs > 0) {
        // Copied because `reply` is gone by the time the provider runs.
        const QByteArray body = reply.body;
        const int ms = reply.trickleMs;
        out.set_content_provider(
            size_t(body.size()), reply.contentType.toStdString(),
            [this, body, ms, generation](size_t offset, size_t, httplib::DataSink &sink) {
                // The wait comes before each byte, the first included: 10 bytes at 100 ms take
                // about a second. Stopping the server returns false, which cuts the body short of
                // its announced length.
                if (!sleepUnlessStopping(ms, generation)) return false;
                sink.write(body.constData() + offset, 1);
                return true;
            });
        return;
    }
    // With neither a body nor a type nothing is set, so the reply goes out without a Content-Type.
    // An empty body that has a type still sends the type.
    if (!reply.body.isEmpty() || !reply.contentType.isEmpty())
        out.set_content(reply.body.constData(), size_t(reply.body.size()),
                        reply.contentType.toStdString());
}

} // namespace mirvanto::test

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace mirvanto::test {

using FakeHeaders = QList<QPair<QByteArray, QByteArray>>;

// One part of a multipart/form-data body.
struct FakePart
{
    QString name;
    QString fileName; // empty for a plain field
    QByteArray contentType;
    QByteArray data;

    QString text() const { return QString::fromUtf8(data); }
};

// A request as the fake server received it.
struct FakeRequest
{
    QByteArray method;
    QString path;       // percent-decoded, "/api/products/"
    QByteArray rawPath; // as sent, still percent-encoded
    QUrlQuery query;    // as sent; read values with queryValue()
    FakeHeaders headers;
    QByteArray body;
    QJsonValue json;       // the body, when sent with a JSON content type; undefined otherwise
    QList<FakePart> parts; // multipart/form-data parts, in the order sent

    // Case-insensitive; empty when absent.
    QString header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Fully decoded; empty when absent.
    QString queryValue(const QString &key) const;
    bool hasQuery(const QString &key) const { return query.hasQueryItem(key); }
    // The first part with this name, or nullptr.
    const FakePart *part(const QString &name) const;
    QJsonObject jsonObject() const { return json.toObject(); }
};

// A canned reply. Build one with the static helpers and chain delayed()/withHeader().
struct FakeReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    FakeHeaders headers;
    int delayMs = 0;
    bool drop = false; // close the connection without any reply
    int trickleMs = 0; // > 0: the body goes out one byte at a time, this far apart
    // > 0: a body of this many bytes made while it goes out (never held whole), in place of
    // `body`; sent chunked (no length said) unless streamLength.
    qint64 streamBytes = 0;
    bool streamLength = false;

    static FakeReply json(int status, const QJsonValue &value);
    // Raw JSON text, sent as it is (malformed on purpose, say).
    static FakeReply json(int status, const QByteArray &rawJson);
    static FakeReply json(int status, const char *rawJson)
    {
        return json(status, QByteArray(rawJson));
    }
    static FakeReply text(int status, const QByteArray &text);
    static FakeReply html(int status, const QByteArray &html);
    // The HTML page a proxy in front of the server answers with ("502 Bad Gateway").
    static FakeReply htmlErrorPage(int status);
    static FakeReply bytes(int status, const QByteArray &data,
                           const QByteArray &contentType = "application/octet-stream");
    // A status with no body (204, say).
    static FakeReply empty(int status);
    static FakeReply dropped();
    // A body of `bytes` bytes ("[0,0,...]"), made while it goes out: a huge reply that costs the
    // server no memory. `sayLength` sends its Content-Length; otherwise it goes chunked. Sent as
    // octet-stream, which the server never compresses.
    static FakeReply streamed(qint64 bytes, bool sayLength = false);

    FakeReply delayed(int ms) const;
    // The body sent one byte every `ms` (a reply that never quite stalls).
    FakeReply trickled(int ms) const;
    FakeReply withHeader(const QByteArray &name, const QByteArray &value) const;
};

// A scripted HTTP server on 127.0.0.1 at a free port, serving from its own thread.
//
// Routes match by method and path; the newest matching route wins, so a test can override an
// earlier one. A path without a leading "/" lies under "/api/" ("products/" is
// "/api/products/"), and it may end in "?key=value&..." pairs that the request's query must
// hold (other query items are ignored). Unmatched requests get 404 {"detail":"Not found."}.
// Every request is recorded before its reply is made, so a test can see a request that is still
// being delayed. Handlers run on the server's threads: guard what they share with the test.
class FakeServer
{
public:
    using Handler = std::function<FakeReply(const FakeRequest &)>;

    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    // Binds and returns once the server accepts connections; false when it could not bind.
    bool start();
    // Ends delays early (their connections are dropped) and stops accepting connections. The
    // server's threads end behind it: a connection the client opened and never used holds them
    // up to httplib's five seconds, which no test waits out. A request that still comes on one
    // gets a 503 and is not recorded; the destructor joins them.
    void stop();

    int port() const { return m_port; }
    QString url() const;    // "http://127.0.0.1:PORT"
    QString apiUrl() const; // url() + "/api/"

    void on(const QByteArray &method, const QString &path, FakeReply reply);
    void on(const QByteArray &method, const QString &path, Handler handler);
    void clearRoutes();

    QList<FakeRequest> requests() const;
    // Requests with this method and path (same path rules as routes, query ignored).
    QList<FakeRequest> requestsTo(const QByteArray &method, const QString &path) const;
    // The newest request; an empty one when there is none.
    FakeRequest lastRequest() const;
    int requestCount() const;
    void clearRequests();
    // Spins the event loop until at least `count` requests arrived; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

private:
    struct Route
    {
        QByteArray method;
        QString path;
        QList<QPair<QString, QString>> query;
        Handler handler;
    };

    // A server that was stopped, with the thread that still runs it.
    struct Retired
    {
        std::unique_ptr<httplib::Server> server;
        std::thread thread;
    };

    void serve(const httplib::Request &in, httplib::Response &out, quint64 generation);
    // Waits up to `ms`; false when the server of `generation` is stopping.
    bool sleepUnlessStopping(int ms, quint64 generation);
    // Joins the stopped servers whose threads have ended (all of them with `all`).
    void joinRetired(bool all);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::vector<Retired> m_retired;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopSignal;
    bool m_stopping = false;
    quint64 m_generation = 0; // one more at each stop
    std::vector<Route> m_routes;
    QList<FakeRequest> m_requests;
};

} // namespace mirvanto::test

// Test tables carry replies in their columns.
Q_DECLARE_METATYPE(mirvanto::test::FakeReply)

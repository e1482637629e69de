#pragma once

#include "core/network/http_failure.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace mirvanto {

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

// Header names as the caller wrote them; lookups by the helpers below ignore case.
using HttpHeaders = QMap<QString, QString>;

// Header helpers that ignore the case of the name, as HTTP does.
void setHeader(HttpHeaders &headers, const QString &name, const QString &value);
void removeHeader(HttpHeaders &headers, const QString &name);
std::optional<QString> findHeader(const HttpHeaders &headers, const QString &name);

// Lets a caller cancel requests it started; they fail with HttpFailure::Kind::Cancelled.
class HttpCancelToken : public QObject
{
    Q_OBJECT
public:
    void cancel()
    {
        if (m_cancelled) return;
        m_cancelled = true;
        Q_EMIT cancelled();
    }
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// Which redirects a request follows. Credentials never leave the origin (scheme, host, port) of
// the request that carried them.
enum class HttpRedirects {
    SameOrigin,            // within the request's origin only; any other fails the request
    None,                  // none: a redirect fails the request
    AnyWithoutCredentials, // within the origin as it is; elsewhere with no credential header
};

struct HttpOptions
{
    QUrlQuery query;
    HttpHeaders headers;
    // Overrides the client's receive limit for this request (a large download, say).
    std::optional<int> receiveTimeoutMs;
    // Overrides the client's overall limit for this request (an upload or download).
    std::optional<int> deadlineMs;
    HttpRedirects redirects = HttpRedirects::SameOrigin;
    std::shared_ptr<HttpCancelToken> cancel;
    // Told the bytes of the body sent so far and the body's size, while it goes out.
    std::function<void(qint64 sent, qint64 total)> uploadProgress;
};

// A multipart/form-data body: text fields and files.
struct HttpMultipart
{
    struct Field
    {
        QString name;
        QString value;
    };
    struct File
    {
        QString name;
        QString fileName;
        QString contentType;
        QByteArray bytes;
    };
    QList<Field> fields;
    QList<File> files;

    HttpMultipart &addField(const QString &name, const QString &value)
    {
        fields.push_back({name, value});
        return *this;
    }
    HttpMultipart &addFile(const QString &name, const QString &fileName, QByteArray bytes,
                           const QString &contentType = QStringLiteral("application/octet-stream"))
    {
        files.push_back({name, fileName, contentType, std::move(bytes)});
        return *this;
    }
};

// What an interceptor sees and may change, just before the request leaves.
struct HttpRequest
{
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
};

using HttpInterceptor = std::function<void(HttpRequest &)>;
// Told of every reply outside 200-299, with the request as it was sent.
using HttpFailureListener = std::function<void(const HttpRequest &, const HttpFailure &)>;

// Watches the link to a server for the requests of the clients it is set on: asked before each
// request leaves, and told how each one ended. A request it refuses fails with the failure it
// gives, from the event loop, and is never sent.
class HttpLinkWatch
{
public:
    virtual ~HttpLinkWatch() = default;
    virtual std::optional<HttpFailure> refusal(const HttpRequest &request) = 0;
    // The server answered the request (with any status).
    virtual void answered(const HttpRequest &request) = 0;
    // The request got no answer within its limits.
    virtual void timedOut(const HttpRequest &request) = 0;
};

// Holds back the requests of the clients it is set on. Asked as each request is made whether it
// must wait; one that must leaves once wait() ends, with the interceptors run again (so it
// carries what they put on it by then), or fails with the failure wait() gives, never sent.
class HttpGate
{
public:
    virtual ~HttpGate() = default;
    virtual bool mustWait(const HttpRequest &request) = 0;
    virtual QCoro::Task<std::optional<HttpFailure>> wait(const HttpRequest &request) = 0;
};

// A reply with a status in 200-299.
class HttpResponse
{
public:
    HttpResponse() = default;
    HttpResponse(int status, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers,
                 QUrl url, QByteArray method);

    int status() const { return m_status; }
    const QByteArray &bytes() const { return m_body; }
    QString text() const { return QString::fromUtf8(m_body); }
    QUrl url() const { return m_url; }
    // Case-insensitive lookup of a reply header; empty when absent.
    QString header(const QByteArray &name) const;
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }

    // The body as JSON: null for an empty body; throws HttpFailure (BadData) when the body is
    // not JSON.
    QJsonValue json() const;
    // json() as an object / array; an empty object / array when it is of another shape.
    QJsonObject object() const { return json().toObject(); }
    QJsonArray array() const { return json().toArray(); }

private:
    int m_status = 0;
    QByteArray m_body;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QUrl m_url;
    QByteArray m_method;
};

// An HTTP client on QNetworkAccessManager: a base URL, connect, receive and overall limits,
// default headers and interceptors. It is a value: copies are independent clients sharing the
// network manager. Failures are thrown as HttpFailure.
class HttpClient
{
public:
    static constexpr int kDefaultConnectTimeoutMs = 15000;
    static constexpr int kDefaultReceiveTimeoutMs = 20000;
    // However slowly bytes keep coming, a plain call ends by then.
    static constexpr int kDefaultDeadlineMs = 45000;
    // The overall limit that uploads and downloads pass for themselves.
    static constexpr int kTransferDeadlineMs = 600000;
    static constexpr int kMaxRedirects = 5;

    explicit HttpClient(QUrl baseUrl = {}, int connectTimeoutMs = kDefaultConnectTimeoutMs,
                        int receiveTimeoutMs = kDefaultReceiveTimeoutMs);

    const QUrl &baseUrl() const { return m_baseUrl; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    int receiveTimeoutMs() const { return m_receiveTimeoutMs; }
    int deadlineMs() const { return m_deadlineMs; }
    // 0 or less: no overall limit.
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    // The overall limit new clients start with (kDefaultDeadlineMs unless set; tests shorten it).
    static int defaultDeadlineMs();
    static void setDefaultDeadlineMs(int ms);

    // Default headers sent with every request (a request's own headers win).
    HttpHeaders &headers() { return m_headers; }
    const HttpHeaders &headers() const { return m_headers; }

    void addInterceptor(HttpInterceptor interceptor);
    const QList<HttpInterceptor> &interceptors() const { return m_interceptors; }
    void addFailureListener(HttpFailureListener listener);
    const QList<HttpFailureListener> &failureListeners() const { return m_failureListeners; }
    // None: every request is sent.
    void setLinkWatch(std::shared_ptr<HttpLinkWatch> watch) { m_linkWatch = std::move(watch); }
    const std::shared_ptr<HttpLinkWatch> &linkWatch() const { return m_linkWatch; }
    // None: no request waits.
    void setGate(std::shared_ptr<HttpGate> gate) { m_gate = std::move(gate); }
    const std::shared_ptr<HttpGate> &gate() const { return m_gate; }

    // An absolute URL is kept; anything else lands under the base URL (one leading "/" is
    // ignored, so "/sales/" and "sales/" are the same resource).
    QUrl resolve(const QString &path, const QUrlQuery &query = {}) const;

    QCoro::Task<HttpResponse> get(const QString &path, HttpOptions options = {}) const;
    QCoro::Task<HttpResponse> get(const QString &path, const QUrlQuery &query) const;
    QCoro::Task<HttpResponse> post(const QString &path, const QJsonValue &body = {},
                                   HttpOptions options = {}) const;
    QCoro::Task<HttpResponse> put(const QString &path, const QJsonValue &body = {},
                                  HttpOptions options = {}) const;
    QCoro::Task<HttpResponse> patch(const QString &path, const QJsonValue &body = {},
                                    HttpOptions options = {}) const;
    QCoro::Task<HttpResponse> deleteResource(const QString &path, const QJsonValue &body = {},
                                             HttpOptions options = {}) const;
    // A multipart/form-data request (POST unless another method is given).
    QCoro::Task<HttpResponse> sendMultipart(const QString &path, const HttpMultipart &form,
                                            HttpOptions options = {},
                                            QByteArray method = QByteArrayLiteral("POST")) const;
    // Any method with a raw body of the given type.
    QCoro::Task<HttpResponse> sendBytes(QByteArray method, const QString &path, QByteArray body,
                                        const QString &contentType, HttpOptions options = {}) const;
    QCoro::Task<HttpResponse> sendJson(QByteArray method, const QString &path,
                                       const QJsonValue &body, HttpOptions options = {}) const;

    static QByteArray encodeJson(const QJsonValue &value);
    static QNetworkAccessManager *networkManager();
    // Replaces the shared manager (null goes back to the client's own); the caller keeps it.
    static void setNetworkManagerForTests(QNetworkAccessManager *manager);

private:
    QUrl m_baseUrl;
    int m_connectTimeoutMs;
    int m_receiveTimeoutMs;
    int m_deadlineMs = defaultDeadlineMs();
    HttpHeaders m_headers;
    QList<HttpInterceptor> m_interceptors;
    QList<HttpFailureListener> m_failureListeners;
    std::shared_ptr<HttpLinkWatch> m_linkWatch;
    std::shared_ptr<HttpGate> m_gate;
};

} // namespace mirvanto

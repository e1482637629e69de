#include "core/network/http_client.h"

#include "core/utils/json_text.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <utility>

namespace mirvanto {

Q_LOGGING_CATEGORY(lcHttp, "mirvanto.http", QtWarningMsg)

void setHeader(HttpHeaders &headers, const QString &name, const QString &value)
{
    removeHeader(headers, name);
    headers.insert(name, value);
}

void removeHeader(HttpHeaders &headers, const QString &name)
{
    for (auto it = headers.begin(); it != headers.end();) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            it = headers.erase(it);
        else
            ++it;
    }
}

std::optional<QString> findHeader(const HttpHeaders &headers, const QString &name)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
    }
    return std::nullopt;
}

HttpResponse::HttpResponse(int status, QByteArray body,
                           QList<QPair<QByteArray, QByteArray>> headers, QUrl url,
                           QByteArray method)
    : m_status(status)
    , m_body(std::move(body))
    , m_headers(std::move(headers))
    , m_url(std::move(url))
    , m_method(std::move(method))
{}

QString HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return QString::fromUtf8(value);
    }
    return {};
}

QJsonValue HttpResponse::json() const
{
    const QByteArray trimmed = m_body.trimmed();
    if (trimmed.isEmpty()) return QJsonValue(QJsonValue::Null);
    // A bare scalar ("42", "\"ok\"", "true") is valid JSON too.
    if (auto value = json_text::parse(trimmed)) return *value;
    throw HttpFailure(HttpFailure::Kind::BadData,
                      QStringLiteral("The server sent a reply that is not valid JSON."), m_status,
                      m_body, QString::fromLatin1(m_method), m_url.toString());
}

HttpClient::HttpClient(QUrl baseUrl, int connectTimeoutMs, int receiveTimeoutMs)
    : m_baseUrl(std::move(baseUrl))
    , m_connectTimeoutMs(connectTimeoutMs)
    , m_receiveTimeoutMs(receiveTimeoutMs)
{}

namespace {
int g_defaultDeadlineMs = HttpClient::kDefaultDeadlineMs;
} // namespace

int HttpClient::defaultDeadlineMs()
{
    return g_defaultDeadlineMs;
}

void HttpClient::setDefaultDeadlineMs(int ms)
{
    g_defaultDeadlineMs = ms;
}

void HttpClient::addInterceptor(HttpInterceptor interceptor)
{
    m_interceptors.push_back(std::move(interceptor));
}

void HttpClient::addFailureListener(HttpFailureListener listener)
{
    m_failureListeners.push_back(std::move(listener));
}

QUrl HttpClient::resolve(const QString &path, const QUrlQuery &query) const
{
    QUrl url(path);
    if (url.scheme().isEmpty()) {
        QString relative = path;
        if (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
        QUrl base = m_baseUrl;
        if (!base.path().endsWith(QLatin1Char('/'))) base.setPath(base.path() + QLatin1Char('/'));
        url = base.resolved(QUrl(relative));
    }
    if (!query.isEmpty()) {
        QUrlQuery merged(url);
        for (const auto &[key, value] : query.queryItems(QUrl::FullyEncoded))
            merged.addQueryItem(key, value);
        url.setQuery(merged.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

namespace {
QPointer<QNetworkAccessManager> &managerForTests()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}
} // namespace

void HttpClient::setNetworkManagerForTests(QNetworkAccessManager *manager)
{
    managerForTests() = manager;
}

QNetworkAccessManager *HttpClient::networkManager()
{
    if (managerForTests()) return managerForTests();
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager();
        manager->setAutoDeleteReplies(false);
        // Each reply decides on its own redirects (see perform()).
        manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    return manager;
}

QByteArray HttpClient::encodeJson(const QJsonValue &value)
{
    return json_text::write(value);
}

namespace {

// An upload body the network stack can read only once. Qt silently sends a request again when
// the connection drops before the reply starts; for a POST the server may already have made
// the record, so a second copy would create it twice. With this body the resend fails instead
// and the caller sees the dropped connection.
class OneShotBody : public QIODevice
{
public:
    OneShotBody(QByteArray data, QObject *parent)
        : QIODevice(parent)
        , m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // Qt rewinds before a resend; refusing quietly is what makes the resend fail.
    bool reset() override { return false; }
    qint64 bytesAvailable() const override
    {
        return m_data.size() - m_pos + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_data.size() - m_pos);
        if (n <= 0) return m_pos >= m_data.size() ? -1 : 0;
        std::memcpy(out, m_data.constData() + m_pos, static_cast<size_t>(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

bool sentOnlyOnce(const QByteArray &method)
{
    return method == "POST" || method == "PATCH";
}

bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return code > 0 && code < 200;
}

QString transportMessage(QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Could not connect to the server (connection refused).");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Could not find the server (host not found).");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:
        return QStringLiteral("The server closed the connection.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The server's certificate was not accepted (%1).")
            .arg(reply->errorString());
    default:
        return reply->errorString();
    }
}

// Bounds on a reply's body while it streams: an answer, and a file a transfer brings back.
constexpr qint64 kMaxReplyBytes = 32LL * 1024 * 1024;
constexpr qint64 kMaxTransferBytes = 512LL * 1024 * 1024;
// What Qt holds of a reply before it is read. While this is full, Qt's HTTP thread leaves the
// rest in the socket, so a server sending faster than the body is read cannot pile it up here.
// It is also the most one read copies into the body on the GUI thread: a long reply comes in
// steps small enough not to hold the window (the body's pages are new memory, slow to touch
// the first time, and 2 MB at once took tens of milliseconds on a busy machine).
constexpr qint64 kReadBufferBytes = 256LL * 1024;

struct Prepared
{
    HttpRequest request;
    int connectTimeoutMs = 0;
    int receiveTimeoutMs = 0;
    int deadlineMs = 0;
    qint64 maxReplyBytes = kMaxReplyBytes;
    HttpRedirects redirects = HttpRedirects::SameOrigin;
    int hops = 0;
    std::shared_ptr<HttpCancelToken> cancel;
    QList<HttpFailureListener> failureListeners;
    std::function<void(qint64, qint64)> uploadProgress;
    std::shared_ptr<HttpLinkWatch> link;
};

int defaultPort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QStringLiteral("https")  ? 443
                    : scheme == QStringLiteral("http") ? 80
                                                       : -1);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// A redirect back to the address it came from leads nowhere else, however often it is followed.
bool sameAddress(const QUrl &a, const QUrl &b)
{
    return sameOrigin(a, b) &&
           a.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded) ==
               b.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded) &&
           a.query(QUrl::FullyEncoded) == b.query(QUrl::FullyEncoded);
}

const QString kKeptRedirecting = QStringLiteral("The server kept redirecting the request.");

// The headers a request keeps when it follows a redirect to another origin: none that could
// carry the session (authorization, cookies, the business and branch headers).
HttpHeaders headersForOtherOrigin(const HttpHeaders &headers)
{
    HttpHeaders kept;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        for (const char *name : {"Accept", "Accept-Language", "User-Agent"}) {
            if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                kept.insert(it.key(), it.value());
        }
    }
    return kept;
}

QString redactedHeaders(const HttpHeaders &headers)
{
    QStringList parts;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const bool secret =
            it.key().compare(QStringLiteral("Authorization"), Qt::CaseInsensitive) == 0;
        parts << it.key() + QStringLiteral(": ") +
                     (secret ? QStringLiteral("[redacted]") : it.value());
    }
    return parts.join(QStringLiteral(", "));
}

// Runs one prepared request to its end. Takes everything by value: the client that made it may
// be gone by the time the reply arrives.
QCoro::Task<HttpResponse> perform(Prepared prepared)
{
    const HttpRequest &req = prepared.request;
    const QString method = QString::fromLatin1(req.method);
    const QString urlText = req.url.toString(QUrl::RemoveUserInfo);

    if (prepared.cancel && prepared.cancel->isCancelled()) {
        throw HttpFailure(HttpFailure::Kind::Cancelled,
                          QStringLiteral("The request was cancelled."), 0, {}, method, urlText);
    }

    QNetworkRequest request(req.url);
    for (auto it = req.headers.cbegin(); it != req.headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // One more than followed: the last is seen, and the loop reported, by perform().
    request.setMaximumRedirectsAllowed(HttpClient::kMaxRedirects + 1);
    qCDebug(lcHttp).noquote() << method << urlText << redactedHeaders(req.headers);

    QNetworkAccessManager *manager = HttpClient::networkManager();
    QNetworkReply *reply = nullptr;
    // A GET without a body starts at once; a request with one starts from the event loop.
    const bool startedAlready = req.method == "GET" && req.body.isEmpty();
    if (startedAlready) {
        reply = manager->get(request);
    } else if (sentOnlyOnce(req.method)) {
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, req.body.size());
        auto *body = new OneShotBody(req.body, manager);
        reply = manager->sendCustomRequest(request, req.method, body);
        body->setParent(reply);
    } else {
        reply = manager->sendCustomRequest(request, req.method, req.body);
    }
    // Qt's network thread learns the read buffer's size from a queued call that only a started
    // request receives, and an answer already streaming keeps that thread reading without taking
    // its calls: so the size goes as soon as the request has started.
    if (startedAlready) reply->setReadBufferSize(kReadBufferBytes);

    // Connect limit until the first byte moves, then the receive limit between bytes.
    // Shared, not on the frame: a late signal must never write into a finished coroutine.
    struct Flags
    {
        bool timedOut = false;
        bool cancelled = false;
        bool tooLarge = false;
        int redirects = 0;
        bool redirectLoop = false;
        QUrl refusedRedirect;
        QByteArray body;         // what was read of the reply so far
        bool readQueued = false; // the next piece is read on a later turn
    };
    auto flags = std::make_shared<Flags>();
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [flags, reply] {
        flags->timedOut = true;
        reply->abort();
    });
    const int receiveMs = prepared.receiveTimeoutMs;
    auto progressed = [timer, receiveMs] {
        if (receiveMs > 0)
            timer->start(receiveMs);
        else
            timer->stop();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, progressed);
    QObject::connect(reply, &QNetworkReply::readyRead, timer, progressed);
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer,
                     [progressed](qint64 sent, qint64) {
                         if (sent > 0) progressed();
                     });
    if (prepared.uploadProgress)
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [report = prepared.uploadProgress](qint64 sent, qint64 total) {
                             if (total > 0) report(sent, total);
                         });
    if (prepared.connectTimeoutMs > 0) timer->start(prepared.connectTimeoutMs);
    // The body is read as it arrives, through the small buffer set above, and bounded while it
    // streams: a reply that says or grows past the bound is dropped at once, and what was read of
    // it is let go.
    const qint64 maxBytes = prepared.maxReplyBytes;
    const auto tooLarge = [flags, reply, maxBytes](qint64 bytes) {
        if (maxBytes <= 0 || bytes <= maxBytes || flags->tooLarge) return;
        flags->tooLarge = true;
        flags->body = QByteArray();
        reply->abort();
    };
    const auto readBody = [flags, reply, tooLarge] {
        if (flags->tooLarge || !reply->isOpen()) return;
        flags->body += reply->readAll();
        tooLarge(flags->body.size());
    };
    // While the reply streams, one turn of the event loop copies one read buffer's worth: the
    // pieces Qt's network thread queued while the GUI thread was busy would otherwise all be
    // copied in the turn that serves them. The rest waits in Qt's buffer for the next turn.
    const auto readSome = [flags, reply, tooLarge](auto &&again) -> void {
        if (flags->tooLarge || !reply->isOpen() || flags->readQueued) return;
        // Never more than is there: read() makes room for as much as it is asked for.
        flags->body += reply->read(std::min(reply->bytesAvailable(), kReadBufferBytes));
        tooLarge(flags->body.size());
        if (flags->tooLarge || reply->bytesAvailable() <= 0) return;
        flags->readQueued = true;
        QMetaObject::invokeMethod(
            reply,
            [flags, again] {
                flags->readQueued = false;
                again(again);
            },
            Qt::QueuedConnection);
    };
    if (maxBytes > 0) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, flags, tooLarge] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!length.isValid()) return;
            tooLarge(length.toLongLong());
            // A long reply is read into room made once, not copied as it grows.
            if (!flags->tooLarge && flags->body.isEmpty() && length.toLongLong() > 0)
                flags->body.reserve(qsizetype(length.toLongLong()));
        });
    }
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [readSome] { readSome(readSome); });
    // However the bytes trickle in, the whole request ends by its deadline.
    if (prepared.deadlineMs > 0) {
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, [flags, reply] {
            flags->timedOut = true;
            reply->abort();
        });
        deadline->start(prepared.deadlineMs);
    }
    const QUrl origin = req.url;
    const HttpRedirects redirects = prepared.redirects;
    const int hopsBefore = prepared.hops;
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [flags, reply, origin, redirects, hopsBefore](const QUrl &target) {
                         const QUrl next = origin.resolved(target);
                         // A server that keeps redirecting is cut here, and says so.
                         if (hopsBefore + ++flags->redirects > HttpClient::kMaxRedirects) {
                             flags->redirectLoop = true;
                             reply->abort();
                             return;
                         }
                         if (redirects != HttpRedirects::None && sameOrigin(origin, next)) {
                             Q_EMIT reply->redirectAllowed();
                             return;
                         }
                         flags->refusedRedirect = next;
                         reply->abort();
                     });
    if (prepared.cancel) {
        QObject::connect(prepared.cancel.get(), &HttpCancelToken::cancelled, reply, [flags, reply] {
            flags->cancelled = true;
            reply->abort();
        });
    }

    // The manager starts a request with a body from the event loop, so it would wait for whatever
    // the caller does next (a redraw, a paint): it is handed to the network thread now. This
    // also delivers what the network thread has already answered (a GET's redirect, its first
    // bytes), so it comes only once every handler above is connected.
    QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    if (!startedAlready) reply->setReadBufferSize(kReadBufferBytes);
    // An answer never arrives inside the call that asked for it, however fast it came: the
    // caller may still be setting itself up (a page asking from its constructor, before it is
    // placed anywhere).
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    else
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    timer->stop();
    if (prepared.cancel) QObject::disconnect(prepared.cancel.get(), nullptr, reply, nullptr);

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(
        reply, [](QNetworkReply *r) { r->deleteLater(); });

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const QNetworkReply::NetworkError error = reply->error();
    // Whatever came after the last readyRead; an aborted reply (time-out, cancel) is closed and
    // has nothing more to read.
    readBody();
    const QByteArray body = std::exchange(flags->body, QByteArray());

    if (flags->tooLarge) {
        qCInfo(lcHttp).noquote() << method << urlText << "reply larger than" << maxBytes
                                 << "bytes, dropped";
        throw HttpFailure(HttpFailure::Kind::BadResponse,
                          QStringLiteral("The server's answer is too large (more than %1 MB).")
                              .arg(maxBytes / (1024 * 1024)),
                          status, {}, method, urlText);
    }
    if (flags->timedOut) {
        throw HttpFailure(HttpFailure::Kind::Timeout,
                          QStringLiteral("The server did not answer in time."), 0, {}, method,
                          urlText);
    }
    // Qt may end a chain of redirects with a status of its own (a 3xx past its limit, even a
    // 100 that no server sent): a redirected request that ends so is a server that keeps
    // redirecting.
    const bool answered = status >= 200 && status < 300 && error == QNetworkReply::NoError;
    const int hops = prepared.hops + flags->redirects;
    if (flags->redirectLoop || error == QNetworkReply::TooManyRedirectsError ||
        (hops >= HttpClient::kMaxRedirects && !answered) ||
        (hops > 0 && status > 0 && status < 200)) {
        qCInfo(lcHttp).noquote() << method << urlText << "more than" << HttpClient::kMaxRedirects
                                 << "redirects";
        throw HttpFailure(HttpFailure::Kind::BadResponse, kKeptRedirecting, status, {}, method,
                          urlText);
    }
    if (flags->refusedRedirect.isValid() && !flags->cancelled) {
        const QUrl target = flags->refusedRedirect;
        if (sameAddress(target, req.url))
            throw HttpFailure(HttpFailure::Kind::BadResponse, kKeptRedirecting, status, {}, method,
                              urlText);
        if (prepared.redirects == HttpRedirects::AnyWithoutCredentials && req.method == "GET" &&
            prepared.hops < HttpClient::kMaxRedirects) {
            Prepared next = prepared;
            next.request.url = target;
            next.request.headers = headersForOtherOrigin(req.headers);
            next.hops = prepared.hops + 1;
            co_return co_await perform(std::move(next));
        }
        qCInfo(lcHttp).noquote() << method << urlText << "redirect not followed:"
                                 << target.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        throw HttpFailure(HttpFailure::Kind::BadResponse,
                          QStringLiteral("The server sent the request to another address."), status,
                          {}, method, urlText);
    }
    if (flags->cancelled || error == QNetworkReply::OperationCanceledError) {
        throw HttpFailure(HttpFailure::Kind::Cancelled,
                          QStringLiteral("The request was cancelled."), 0, {}, method, urlText);
    }
    if (status > 0 && !isTransportError(error)) {
        if (status >= 200 && status < 300) {
            co_return HttpResponse(status, body, reply->rawHeaderPairs(), reply->url(), req.method);
        }
        // A redirect that reached here was not followed (a body that cannot be sent again):
        // the same text as one refused.
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            // Qt now and then ends a GET on a hop it was told to follow (the hop's end overtakes
            // the go-ahead): a redirect within the origin is followed here, in the same count.
            const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
            const QUrl next = location.isValid() ? reply->url().resolved(location) : QUrl();
            // Sent back where it was: following it could only go round.
            if (next.isValid() && sameAddress(next, reply->url()))
                throw HttpFailure(HttpFailure::Kind::BadResponse, kKeptRedirecting, status, {},
                                  method, urlText);
            if (req.method == "GET" && next.isValid() &&
                prepared.redirects != HttpRedirects::None && sameOrigin(origin, next)) {
                if (hops + 1 > HttpClient::kMaxRedirects) {
                    throw HttpFailure(HttpFailure::Kind::BadResponse, kKeptRedirecting, status, {},
                                      method, urlText);
                }
                Prepared again = prepared;
                again.request.url = next;
                again.hops = hops + 1;
                co_return co_await perform(std::move(again));
            }
            qCInfo(lcHttp).noquote() << method << urlText << "redirect" << status << "not followed";
            throw HttpFailure(HttpFailure::Kind::BadResponse,
                              QStringLiteral("The server sent the request to another address."),
                              status, {}, method, urlText);
        }
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        const HttpFailure failure(
            HttpFailure::Kind::BadResponse,
            QStringLiteral("The server answered %1%2.")
                .arg(status)
                .arg(reason.isEmpty() ? QString() : QStringLiteral(" ") + reason),
            status, body, method, urlText);
        for (const HttpFailureListener &listener : std::as_const(prepared.failureListeners))
            listener(req, failure);
        throw failure;
    }

    HttpFailure::Kind kind = HttpFailure::Kind::Connection;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        kind = HttpFailure::Kind::ConnectionRefused;
        break;
    case QNetworkReply::HostNotFoundError:
        kind = HttpFailure::Kind::HostNotFound;
        break;
    case QNetworkReply::TimeoutError:
        kind = HttpFailure::Kind::Timeout;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        kind = HttpFailure::Kind::BadCertificate;
        break;
    default:
        break;
    }
    throw HttpFailure(kind, transportMessage(reply), 0, {}, method, urlText);
}

// perform() under a link watch: refused at once, or sent and its ending told to the watch.
QCoro::Task<HttpResponse> performWatched(Prepared prepared)
{
    const std::shared_ptr<HttpLinkWatch> link = prepared.link;
    const HttpRequest request = prepared.request;
    if (std::optional<HttpFailure> refusal = link->refusal(request)) {
        // Like an answer, a refusal never arrives inside the call that asked.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw *refusal;
    }
    try {
        QCoro::Task<HttpResponse> sent = perform(std::move(prepared));
        HttpResponse response = co_await sent;
        link->answered(request);
        co_return response;
    } catch (const HttpFailure &failure) {
        if (failure.hasResponse())
            link->answered(request);
        else if (failure.kind() == HttpFailure::Kind::Timeout)
            link->timedOut(request);
        throw;
    }
}

// A request its client's gate holds back: sent once the gate lets it, as the interceptors make it
// then.
QCoro::Task<HttpResponse> performGated(Prepared prepared, std::shared_ptr<HttpGate> gate,
                                       QList<HttpInterceptor> interceptors)
{
    QCoro::Task<std::optional<HttpFailure>> waited = gate->wait(prepared.request);
    if (const std::optional<HttpFailure> refusal = co_await std::move(waited)) throw *refusal;
    for (const auto &interceptor : std::as_const(interceptors))
        interceptor(prepared.request);
    if (prepared.link) co_return co_await performWatched(std::move(prepared));
    co_return co_await perform(std::move(prepared));
}

QByteArray quotedFormValue(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    return out.toUtf8();
}

} // namespace

QCoro::Task<HttpResponse> HttpClient::sendBytes(QByteArray method, const QString &path,
                                                QByteArray body, const QString &contentType,
                                                HttpOptions options) const
{
    Prepared prepared;
    prepared.request.method = method.toUpper();
    prepared.request.url = resolve(path, options.query);
    prepared.request.headers = m_headers;
    for (auto it = options.headers.cbegin(); it != options.headers.cend(); ++it)
        setHeader(prepared.request.headers, it.key(), it.value());
    if (!contentType.isEmpty())
        setHeader(prepared.request.headers, QStringLiteral("Content-Type"), contentType);
    prepared.request.body = std::move(body);
    for (const auto &interceptor : m_interceptors)
        interceptor(prepared.request);
    prepared.connectTimeoutMs = m_connectTimeoutMs;
    prepared.receiveTimeoutMs = options.receiveTimeoutMs.value_or(m_receiveTimeoutMs);
    prepared.deadlineMs = options.deadlineMs.value_or(m_deadlineMs);
    prepared.uploadProgress = options.uploadProgress;
    prepared.redirects = options.redirects;
    prepared.cancel = options.cancel;
    // Uploads and downloads of files (an overall limit of a transfer) may bring a file back.
    if (prepared.deadlineMs >= kTransferDeadlineMs) prepared.maxReplyBytes = kMaxTransferBytes;
    prepared.failureListeners = m_failureListeners;
    prepared.link = m_linkWatch;
    if (m_gate && m_gate->mustWait(prepared.request))
        return performGated(std::move(prepared), m_gate, m_interceptors);
    if (prepared.link) return performWatched(std::move(prepared));
    return perform(std::move(prepared));
}

QCoro::Task<HttpResponse> HttpClient::sendJson(QByteArray method, const QString &path,
                                               const QJsonValue &body, HttpOptions options) const
{
    QByteArray bytes = encodeJson(body);
    // A JSON body says so, unless the client or the caller already set a type.
    const bool typed = findHeader(m_headers, QStringLiteral("Content-Type")) ||
                       findHeader(options.headers, QStringLiteral("Content-Type"));
    const QString type =
        (!typed && !bytes.isEmpty()) ? QStringLiteral("application/json") : QString();
    return sendBytes(std::move(method), path, std::move(bytes), type, std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::get(const QString &path, HttpOptions options) const
{
    return sendBytes(QByteArrayLiteral("GET"), path, {}, QString(), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::get(const QString &path, const QUrlQuery &query) const
{
    HttpOptions options;
    options.query = query;
    return get(path, std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::post(const QString &path, const QJsonValue &body,
                                           HttpOptions options) const
{
    return sendJson(QByteArrayLiteral("POST"), path, body, std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::put(const QString &path, const QJsonValue &body,
                                          HttpOptions options) const
{
    return sendJson(QByteArrayLiteral("PUT"), path, body, std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::patch(const QString &path, const QJsonValue &body,
                                            HttpOptions options) const
{
    return sendJson(QByteArrayLiteral("PATCH"), path, body, std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::deleteResource(const QString &path, const QJsonValue &body,
                                                     HttpOptions options) const
{
    return sendJson(QByteArrayLiteral("DELETE"), path, body, std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::sendMultipart(const QString &path, const HttpMultipart &form,
                                                    HttpOptions options, QByteArray method) const
{
    const QByteArray boundary =
        "----mirvanto" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray body;
    for (const auto &field : form.fields) {
        body += "--" + boundary + "\r\n";
        body +=
            "Content-Disposition: form-data; name=\"" + quotedFormValue(field.name) + "\"\r\n\r\n";
        body += field.value.toUtf8() + "\r\n";
    }
    for (const auto &file : form.files) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + quotedFormValue(file.name) +
                "\"; filename=\"" + quotedFormValue(file.fileName) + "\"\r\n";
        body += "Content-Type: " +
                (file.contentType.isEmpty() ? QByteArray("application/octet-stream")
                                            : file.contentType.toUtf8()) +
                "\r\n\r\n";
        body += file.bytes + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return sendBytes(std::move(method), path, std::move(body),
                     QStringLiteral("multipart/form-data; boundary=") +
                         QString::fromLatin1(boundary),
                     std::move(options));
}

} // namespace mirvanto

/*
 * Loads pictures over HTTP and shares each download among the callers that ask for the same URL
 * and size. load() answers from m_memory, joins a download listed in m_inFlight, or lists a new
 * one and starts it. download() fetches the bytes, has them decoded on a pool thread, stores the
 * picture and lets finish() wake the waiters; fetch() is load() with a callback. The two maps have
 * no lock and the pool thread does not touch them, so calls belong on the cache's own thread.
 */
#include "core/network/image_cache.h"

#include "core/network/api_client.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>

#include <QCoroFuture>

namespace mirvanto {

namespace {

constexpr int kConnectTimeoutMs = 15000;
constexpr int kReceiveTimeoutMs = 20000;

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == QStringLiteral("https") ? 443 : 80);
}

// Decodes off the GUI thread, scaled down so that it still covers `size` (never up).
QImage decodePicture(const QByteArray &bytes, QSize size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    // Both sides must be larger than asked for, as a smaller side would mean enlarging. With
    // 100x100 asked, 1000x500 is read as 200x100, while 1000x80 is read at full size. So is a
    // picture whose size the reader cannot tell beforehand.
    if (size.isValid() && natural.isValid() && natural.width() > size.width() &&
        natural.height() > size.height()) {
        reader.setScaledSize(natural.scaled(size, Qt::KeepAspectRatioByExpanding));
    }
    return reader.read();
}

} // namespace

ImageCache::ImageCache()
    : m_memory(32 * 1024) // kilobytes
{}

ImageCache &ImageCache::instance()
{
    // Never deleted, so the `this` held by a suspended download stays valid until the process
    // ends.
    static ImageCache *cache = new ImageCache;
    return *cache;
}

bool ImageCache::isAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() &&
           (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

bool ImageCache::isApiOrigin(const QUrl &url)
{
    const QUrl api = ApiClient::baseUrl();
    return url.scheme().compare(api.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(api.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(url) == effectivePort(api);
}

HttpHeaders ImageCache::requestHeaders(const QUrl &url)
{
    HttpHeaders headers;
    if (!isApiOrigin(url)) return headers;
    const HttpHeaders session = ApiClient::httpHeaders();
    for (const char *name : {"Authorization", "X-Branch-ID"}) {
        const QString key = QString::fromLatin1(name);
        if (const auto value = findHeader(session, key); value && !value->isEmpty())
            setHeader(headers, key, *value);
    }
    return headers;
}

// The size is part of the key, so one URL at two sizes is two downloads and two entries. No size
// gives the suffix "#-1x-1".
QString ImageCache::keyFor(const QUrl &url, QSize decodeSize)
{
    return url.toString(QUrl::FullyEncoded) + u'#' + QString::number(decodeSize.width()) + u'x' +
           QString::number(decodeSize.height());
}

QImage ImageCache::cached(const QUrl &url, QSize decodeSize) const
{
    if (const QImage *image = m_memory.object(keyFor(url, decodeSize))) return *image;
    return {};
}

QCoro::Task<QImage> ImageCache::load(QUrl url, QSize decodeSize)
{
    if (!isAllowed(url)) co_return QImage();
    const QString key = keyFor(url, decodeSize);
    if (const QImage *image = m_memory.object(key)) co_return *image;
    std::shared_ptr<Pending> pending = m_inFlight.value(key);
    if (!pending) {
        pending = std::make_shared<Pending>();
        // Listed before download() is called: the task starts at once, and download() drops its
        // result when it does not find this entry under the key.
        m_inFlight.insert(key, pending);
        download(url, decodeSize, key, pending);
    }
    // Waits on the download itself rather than on a signal: a signal awaiter resumed by a
    // queued call is unsafe when the signal fires twice before the loop delivers the first.
    struct Wait
    {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> waiter) { pending->waiters.push_back(waiter); }
        QImage await_resume() const { return pending->image; }
    };
    Wait wait{pending};
    co_return co_await wait;
}

void ImageCache::fetch(const QUrl &url, QSize decodeSize, QObject *context,
                       std::function<void(const QImage &)> done)
{
    QPointer<QObject> guard(context);
    // What the coroutine needs comes in as parameters, which its frame keeps; captures would die
    // with the lambda at the end of this statement. With a null context the callback is never
    // called.
    [](ImageCache *cache, QUrl url, QSize size, QPointer<QObject> guard,
       std::function<void(const QImage &)> done) -> QCoro::Task<> {
        QCoro::Task<QImage> loading = cache->load(url, size);
        const QImage image = co_await loading;
        if (guard && done) done(image);
    }(this, url, decodeSize, guard, std::move(done));
}

QCoro::Task<> ImageCache::download(QUrl url, QSize decodeSize, QString key,
                                   std::shared_ptr<Pending> pending)
{
    QImage image;
    try {
        HttpClient client(QUrl(), kConnectTimeoutMs, kReceiveTimeoutMs);
        HttpOptions options;
        options.headers = requestHeaders(url);
        // Pictures often live in storage elsewhere: followed there, but without credentials.
        options.redirects = HttpRedirects::AnyWithoutCredentials;
        const HttpResponse reply = co_await client.get(url.toString(QUrl::FullyEncoded), options);
        const QByteArray bytes = reply.bytes();
        // The future in a named local: GCC 12 destroys a temporary awaited in place twice.
        QFuture<QImage> decoding = QtConcurrent::run(decodePicture, bytes, decodeSize);
        image = co_await decoding;
    } catch (...) {
        image = QImage();
    }
    // A reset meanwhile already answered the waiters and forgot this download.
    if (m_inFlight.value(key) != pending) co_return;
    m_inFlight.remove(key);
    // A failure is not stored, so the next load() tries again. The cost is in kilobytes and at
    // least 1: a picture of 400 bytes would otherwise cost 0 and not count towards the limit.
    if (!image.isNull())
        m_memory.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    finish(pending, image);
    // Sent for a failure too, with a null image. finish() has only queued the waiters, so directly
    // connected slots run before them.
    Q_EMIT loaded(key, image);
}

void ImageCache::finish(const std::shared_ptr<Pending> &pending, const QImage &image)
{
    if (pending->done) return;
    pending->done = true;
    pending->image = image;
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(pending->waiters);
    QMetaObject::invokeMethod(
        this,
        [waiters = std::move(waiters)] {
            for (std::coroutine_handle<> waiter : waiters)
                waiter.resume();
        },
        Qt::QueuedConnection);
}

void ImageCache::clear()
{
    // Downloads in flight go on and still store their pictures when they end.
    m_memory.clear();
}

void ImageCache::resetForTests()
{
    ImageCache &cache = instance();
    cache.m_memory.clear();
    // The map is emptied first, so a download that ends later no longer finds its entry and stops
    // without storing anything; its waiters get a null image here.
    const auto inFlight = std::exchange(cache.m_inFlight, {});
    for (const auto &pending : inFlight)
        cache.finish(pending, QImage());
}

} // namespace mirvanto

#pragma once

#include "core/network/http_client.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace mirvanto {

// The one cache of pictures loaded from URLs (avatars, logos, product pictures). Only http and
// https URLs are fetched. The session's "Authorization" and "X-Branch-ID" headers go only to
// the API's own origin (scheme, host and port of ApiClient::baseUrl()), never to other hosts.
// Requests have the usual 15 s connect and 20 s receive limits; decoded pictures are kept in
// memory, keyed by URL and decode size; one download serves every concurrent request for it.
class ImageCache : public QObject
{
    Q_OBJECT
public:
    static ImageCache &instance();

    // Whether `url` may be fetched at all (http or https with a host).
    static bool isAllowed(const QUrl &url);
    // Whether `url` is on the API's own origin.
    static bool isApiOrigin(const QUrl &url);
    // The headers a request for `url` carries.
    static HttpHeaders requestHeaders(const QUrl &url);

    // The picture decoded to cover `decodeSize` (none: full size); a null image when the URL is
    // not allowed, the download fails or the bytes are no picture. Never throws.
    QCoro::Task<QImage> load(QUrl url, QSize decodeSize = {});
    // The same with a callback, called on `context` unless it is gone.
    void fetch(const QUrl &url, QSize decodeSize, QObject *context,
               std::function<void(const QImage &)> done);
    // The picture if it is in memory now.
    QImage cached(const QUrl &url, QSize decodeSize = {}) const;

    void clear();
    // Tests: empties the cache and forgets downloads in flight.
    static void resetForTests();

Q_SIGNALS:
    void loaded(const QString &key, const QImage &image);

private:
    // One download and the coroutines waiting for it.
    struct Pending
    {
        bool done = false;
        QImage image;
        std::vector<std::coroutine_handle<>> waiters;
    };

    ImageCache();
    static QString keyFor(const QUrl &url, QSize decodeSize);
    QCoro::Task<> download(QUrl url, QSize decodeSize, QString key,
                           std::shared_ptr<Pending> pending);
    // Hands the picture to every waiter, each resumed from the event loop.
    void finish(const std::shared_ptr<Pending> &pending, const QImage &image);

    QCache<QString, QImage> m_memory;
    QHash<QString, std::shared_ptr<Pending>> m_inFlight;
};

} // namespace mirvanto

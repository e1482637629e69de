#include "support/network_watch.h"

#include "core/network/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace mirvanto::test {

NetworkWatch::NetworkWatch()
{
    // A coroutine awaiting a reply resumes through a queued call that the reply's end posts, and
    // the manager may tell of the end before that call is posted: the count waits two turns of
    // the queue, so what awaited the reply has it by the time the reply counts here.
    m_connection =
        QObject::connect(HttpClient::networkManager(), &QNetworkAccessManager::finished,
                         m_context.get(), [this](QNetworkReply *reply) {
                             const QString path = reply->url().path();
                             QMetaObject::invokeMethod(
                                 m_context.get(),
                                 [this, path] {
                                     QMetaObject::invokeMethod(
                                         m_context.get(), [this, path] { m_paths.append(path); },
                                         Qt::QueuedConnection);
                                 },
                                 Qt::QueuedConnection);
                         });
}

NetworkWatch::~NetworkWatch()
{
    QObject::disconnect(m_connection);
}

int NetworkWatch::finished(const QString &pathSuffix) const
{
    if (pathSuffix.isEmpty()) return int(m_paths.size());
    return int(std::count_if(m_paths.cbegin(), m_paths.cend(),
                             [&](const QString &path) { return path.endsWith(pathSuffix); }));
}

bool NetworkWatch::idle()
{
    const auto replies = HttpClient::networkManager()->findChildren<QNetworkReply *>();
    return std::none_of(replies.cbegin(), replies.cend(),
                        [](const QNetworkReply *reply) { return reply->isRunning(); });
}

} // namespace mirvanto::test

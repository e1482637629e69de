#include "support/network_watch.h"

#include "core/network/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace mirvanto::test {

NetworkWatch::NetworkWatch()
{
    m_connection =
        QObject::connect(HttpClient::networkManager(), &QNetworkAccessManager::finished,
                         [this](QNetworkReply *reply) { m_paths.append(reply->url().path()); });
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

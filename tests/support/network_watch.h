#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace mirvanto::test {

// Watches the network manager of the shared HTTP client, so a test waits for replies, not for
// time: `QTRY_COMPARE(watch.finished("products/products/"), 3)` once late replies must have
// come in (the client has handled a reply by the time it counts here), or
// `QTRY_VERIFY(NetworkWatch::idle())` before a screenshot.
class NetworkWatch
{
public:
    NetworkWatch();
    ~NetworkWatch();
    NetworkWatch(const NetworkWatch &) = delete;
    NetworkWatch &operator=(const NetworkWatch &) = delete;

    // Replies finished since the watch was made; with `pathSuffix`, only those whose URL path
    // ends with it.
    int finished(const QString &pathSuffix = {}) const;

    // No request of the shared client is running.
    static bool idle();

private:
    // What the watch queues its counts on: gone with the watch, and they with it.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    QMetaObject::Connection m_connection;
    QStringList m_paths;
};

} // namespace mirvanto::test

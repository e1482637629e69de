#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <memory>

namespace mirvanto {

// The signed-in employee's permission codes and full-access flag ("hr/permissions/me/").
struct EmployeePermissionSnapshot
{
    QSet<QString> permissions;
    bool isFullAccess = false;

    // "permissions": a list, each element's text form (3 gives "3", null gives "null");
    // anything else gives no codes. "is_full_access": only the boolean true. Never fails.
    static EmployeePermissionSnapshot fromJson(const QJsonObject &json);
    // Full access, or the code held exactly as written.
    bool can(const QString &code) const { return isFullAccess || permissions.contains(code); }
    // Whether any of `codes` passes can().
    bool canAny(std::initializer_list<const char *> codes) const;
};

// Fetches the snapshot; no cache, no retry.
class EmployeePermissionsService
{
public:
    // GET "hr/permissions/me/" on the shared client. Throws the request's failure, or an
    // HttpFailure (BadData) when the body is not a JSON object.
    static QCoro::Task<EmployeePermissionSnapshot> current();
};

// The employee's snapshot for the whole workspace, fetched again 8 s after each answer. States:
// loading until the first fetch answers, then data (a new instance after every fetch, so
// watchers rebuild each time), or error when the first fetch of a loop failed. Later failures
// keep the last snapshot. Nothing here grants anything without a snapshot.
//
// The session's end (sign-out, a rejected refresh) drops the snapshot and stops the loop, so the
// next user never sees the last user's rights; the next watcher starts a fresh loop.
class EmployeePermissionsProvider : public QObject
{
    Q_OBJECT
public:
    enum class Status { Loading, Error, Data };

    static EmployeePermissionsProvider *instance();

    Status status() const { return m_status; }
    // None while loading or after a failed first fetch.
    std::shared_ptr<const EmployeePermissionSnapshot> snapshot() const { return m_snapshot; }

    // Starts the loop; does nothing while one runs.
    void start();
    // The watchers' "Retry": drops the running loop and its snapshot and starts a fresh one
    // (watchers show loading until its first fetch answers).
    void discard();
    // Stops the loop and forgets the snapshot (the session ended).
    void clear();

    // The wait between an answer and the next fetch.
    static void setIntervalForTests(int ms);
    static void resetForTests();

Q_SIGNALS:
    void changed();

private:
    explicit EmployeePermissionsProvider(QObject *parent = nullptr);
    QCoro::Task<> fetchOnce();
    void stop();

    Status m_status = Status::Loading;
    std::shared_ptr<const EmployeePermissionSnapshot> m_snapshot;
    QTimer m_timer;
    bool m_running = false;
    bool m_fetching = false;
    quint64 m_generation = 0;
};

} // namespace mirvanto

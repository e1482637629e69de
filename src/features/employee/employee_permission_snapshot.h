#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace mirvanto {

// The signed-in employee's permission codes and full-access flag ("hr/permissions/me/").
struct EmployeePermissionSnapshot
{
    QSet<QString> permissions;
    bool isFullAccess = false;

    // "permissions": a list, each element's text form; "is_full_access": only boolean true.
    static EmployeePermissionSnapshot fromJson(const QJsonObject &json);
    bool can(const QString &code) const { return isFullAccess || permissions.contains(code); }
};

// The employee's snapshot, fetched again every 8 s while someone watches it. A failure before
// the first value is the error state (which grants nothing); later failures keep the last value.
// discard() forgets the value and fetches again (the "Retry" of the screens).
class EmployeePermissionsProvider : public QObject
{
    Q_OBJECT
public:
    enum class Status { Loading, Error, Data };

    static EmployeePermissionsProvider *instance();

    Status status() const { return m_status; }
    // A new instance for every fetch: watchers rebuild after each one.
    std::shared_ptr<const EmployeePermissionSnapshot> snapshot() const { return m_snapshot; }

    // Starts fetching (once); later calls do nothing while it runs.
    void start();
    void discard();
    void stop();

    static void setIntervalForTests(int ms);
    static void resetForTests();

Q_SIGNALS:
    void changed();

private:
    explicit EmployeePermissionsProvider(QObject *parent = nullptr);
    QCoro::Task<> fetchOnce();

    Status m_status = Status::Loading;
    std::shared_ptr<const EmployeePermissionSnapshot> m_snapshot;
    QTimer m_timer;
    bool m_running = false;
    bool m_fetching = false;
    quint64 m_generation = 0;
};

} // namespace mirvanto

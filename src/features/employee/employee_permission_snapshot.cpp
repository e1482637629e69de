/*
 * Reads the employee's permissions from the server and keeps the latest snapshot in one provider
 * that polls for as long as it is running. start() launches fetchOnce(), which publishes the
 * result with changed() and arms a single-shot timer that calls it again. stop() raises a
 * generation counter, so an answer from an abandoned loop cannot alter the state of the next one.
 */
#include "features/employee/employee_permission_snapshot.h"

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_offline_access.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace mirvanto {

namespace {

// Read each time the timer is armed, so a new value counts from the next wait and not for one
// already running.
int g_intervalMs = 8000;

QString textForm(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // 17 significant digits keep different doubles apart: 3 gives "3", while 0.1 gives
        // "0.10000000000000001".
        return QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

} // namespace

EmployeePermissionSnapshot EmployeePermissionSnapshot::fromJson(const QJsonObject &json)
{
    EmployeePermissionSnapshot snapshot;
    const QJsonValue list = json.value(QStringLiteral("permissions"));
    if (list.isArray()) {
        for (const QJsonValue &v : list.toArray())
            snapshot.permissions.insert(textForm(v));
    }
    const QJsonValue full = json.value(QStringLiteral("is_full_access"));
    // The number 1 and the string "true" do not grant full access.
    snapshot.isFullAccess = full.isBool() && full.toBool();
    return snapshot;
}

bool EmployeePermissionSnapshot::canAny(std::initializer_list<const char *> codes) const
{
    // With full access even an empty list of codes passes; without it an empty list fails.
    if (isFullAccess) return true;
    for (const char *code : codes)
        if (permissions.contains(QLatin1String(code))) return true;
    return false;
}

QCoro::Task<EmployeePermissionSnapshot> EmployeePermissionsService::current()
{
    const QString path = QStringLiteral("hr/permissions/me/");
    const HttpResponse reply = co_await ApiClient::client().get(path);
    const QJsonValue body = reply.json();
    if (!body.isObject())
        throw HttpFailure(HttpFailure::Kind::BadData,
                          QStringLiteral("The permissions reply is not an object."),
                          reply.status());
    co_return EmployeePermissionSnapshot::fromJson(body.toObject());
}

EmployeePermissionsProvider::EmployeePermissionsProvider(QObject *parent)
    : QObject(parent)
{
    // Single-shot, so the wait begins after an answer and a slow request is not overtaken by the
    // next poll.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { fetchOnce(); });
    connect(authProvider(), &AuthNotifier::stateChanged, this,
            [this](const AuthState &previous, const AuthState &next) {
                // Only the step from signed in to signed out clears; signing in does not start the
                // loop, which waits for start().
                if (previous.isAuthenticated && !next.isAuthenticated) clear();
            });
}

EmployeePermissionsProvider *EmployeePermissionsProvider::instance()
{
    static QPointer<EmployeePermissionsProvider> provider;
    if (!provider) provider = new EmployeePermissionsProvider(qApp);
    return provider;
}

void EmployeePermissionsProvider::start()
{
    if (m_running) return;
    m_running = true;
    fetchOnce();
}

void EmployeePermissionsProvider::discard()
{
    stop();
    m_snapshot.reset();
    m_status = Status::Loading;
    Q_EMIT changed();
    start();
}

void EmployeePermissionsProvider::clear()
{
    // Taken before the reset, so watchers hear nothing when there was neither a snapshot nor an
    // error to drop.
    const bool had = m_snapshot || m_status != Status::Loading;
    stop();
    m_snapshot.reset();
    m_status = Status::Loading;
    if (had) Q_EMIT changed();
}

void EmployeePermissionsProvider::stop()
{
    m_running = false;
    m_timer.stop();
    ++m_generation; // a fetch in flight drops its answer
    // Lets a new loop fetch at once while the old request is pending. If that one began at
    // generation 4, stop() makes it 5, and the late answer fails the comparison in fetchOnce().
    m_fetching = false;
}

QCoro::Task<> EmployeePermissionsProvider::fetchOnce()
{
    if (m_fetching || !m_running) co_return;
    m_fetching = true;
    const quint64 generation = m_generation;
    QPointer<EmployeePermissionsProvider> self(this);
    std::optional<EmployeePermissionSnapshot> loaded;
    try {
        loaded = co_await EmployeePermissionsService::current();
        QStringList sorted(loaded->permissions.cbegin(), loaded->permissions.cend());
        // A QSet has no fixed order; sorting gives the same stored list for the same codes.
        sorted.sort();
        const QJsonArray codes = QJsonArray::fromStringList(sorted);
        EmployeeOfflineAccess::rememberPermissions(
            QJsonObject{{QStringLiteral("permissions"), codes},
                        {QStringLiteral("is_full_access"), loaded->isFullAccess}});
    } catch (...) {
        // Without the server the last codes it gave stand in; any other failure is visible
        // only before the first snapshot of this loop.
        if (self && !m_snapshot && EmployeeOfflineAccess::isUnreachable(std::current_exception()))
            if (const auto last = EmployeeOfflineAccess::lastPermissions())
                loaded = EmployeePermissionSnapshot::fromJson(*last);
    }
    // The provider may have been destroyed or stopped during the wait, so this comes before any
    // member is written. A stale call must also leave m_fetching alone, as it may belong to a
    // newer fetch.
    if (!self || generation != m_generation) co_return;
    m_fetching = false;
    if (loaded) {
        m_snapshot = std::make_shared<const EmployeePermissionSnapshot>(*loaded);
        m_status = Status::Data;
        Q_EMIT changed();
    } else if (!m_snapshot) {
        // The loop ends with the error; a "Retry" starts the next one.
        m_status = Status::Error;
        // Without this, start() would take the ended loop for a running one and return.
        m_running = false;
        Q_EMIT changed();
        co_return;
    }
    // Checked again because a slot of changed() may have called clear(). A failure that leaves an
    // earlier snapshot in place also gets here and is tried again after the interval.
    if (m_running) m_timer.start(g_intervalMs);
}

void EmployeePermissionsProvider::setIntervalForTests(int ms)
{
    g_intervalMs = ms;
}

void EmployeePermissionsProvider::resetForTests()
{
    // Emits no changed(), so widgets already watching keep their view until the next signal.
    auto *p = instance();
    p->stop();
    p->m_snapshot.reset();
    p->m_status = Status::Loading;
    g_intervalMs = 8000;
}

} // namespace mirvanto

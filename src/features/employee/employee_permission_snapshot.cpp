#include "features/employee/employee_permission_snapshot.h"

#include "core/network/api_client.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

namespace mirvanto {

namespace {
int g_intervalMs = 8000;

QString permissionsPath()
{
    return QStringLiteral("hr/permissions/me/");
}
} // namespace

EmployeePermissionSnapshot EmployeePermissionSnapshot::fromJson(const QJsonObject &json)
{
    EmployeePermissionSnapshot snapshot;
    const QJsonValue list = json.value(QStringLiteral("permissions"));
    if (list.isArray()) {
        for (const QJsonValue &v : list.toArray()) {
            if (v.isString())
                snapshot.permissions.insert(v.toString());
            else if (v.isNull())
                snapshot.permissions.insert(QStringLiteral("null"));
            else if (v.isBool())
                snapshot.permissions.insert(v.toBool() ? QStringLiteral("true")
                                                       : QStringLiteral("false"));
            else if (v.isDouble())
                snapshot.permissions.insert(QString::number(v.toDouble()));
            else
                snapshot.permissions.insert(QString::fromUtf8(
                    QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact)));
        }
    }
    const QJsonValue full = json.value(QStringLiteral("is_full_access"));
    snapshot.isFullAccess = full.isBool() && full.toBool();
    return snapshot;
}

EmployeePermissionsProvider::EmployeePermissionsProvider(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { fetchOnce(); });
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
    m_timer.stop();
    m_snapshot.reset();
    m_status = Status::Loading;
    ++m_generation;
    m_fetching = false;
    m_running = true;
    Q_EMIT changed();
    fetchOnce();
}

void EmployeePermissionsProvider::stop()
{
    m_running = false;
    m_timer.stop();
    ++m_generation;
    m_fetching = false;
}

QCoro::Task<> EmployeePermissionsProvider::fetchOnce()
{
    if (m_fetching || !m_running) co_return;
    m_fetching = true;
    const quint64 generation = m_generation;
    QPointer<EmployeePermissionsProvider> self(this);
    std::optional<EmployeePermissionSnapshot> loaded;
    bool failed = false;
    try {
        const HttpResponse reply = co_await ApiClient::client().get(permissionsPath());
        const QJsonValue body = reply.json();
        if (!body.isObject())
            failed = true;
        else
            loaded = EmployeePermissionSnapshot::fromJson(body.toObject());
    } catch (...) {
        failed = true;
    }
    if (!self || generation != m_generation) co_return;
    m_fetching = false;
    if (loaded) {
        m_snapshot = std::make_shared<const EmployeePermissionSnapshot>(*loaded);
        m_status = Status::Data;
        Q_EMIT changed();
    } else if (failed && !m_snapshot) {
        m_status = Status::Error;
        Q_EMIT changed();
    }
    if (m_running) m_timer.start(g_intervalMs);
}

void EmployeePermissionsProvider::setIntervalForTests(int ms)
{
    g_intervalMs = ms;
}

void EmployeePermissionsProvider::resetForTests()
{
    auto *p = instance();
    p->stop();
    p->m_snapshot.reset();
    p->m_status = Status::Loading;
    g_intervalMs = 8000;
}

} // namespace mirvanto

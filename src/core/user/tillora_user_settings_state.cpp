#include "core/user/tillora_user_settings_state.h"

#include "core/business/tillora_shared_load.h"
#include "core/network/api_client.h"
#include "platform/preferences_store.h"

namespace mirvanto {

namespace {

const QString kProfilePath = QStringLiteral("accounts/profile/");
const QString kCompactField = QStringLiteral("compact_money_display");
const QString kAutoExchangeField = QStringLiteral("auto_exchange_money_display");
const QString kDashboardModeField = QStringLiteral("dashboard_mode");

struct UserHolder
{
    TilloraUserSettingsSnapshot snapshot;
    bool restored = false;
    bool loaded = false;
    SharedLoad<TilloraUserSettingsSnapshot> loading;
    int generation = 0; // moves at each reset; replies of an older session are dropped
};

UserHolder &holder()
{
    static UserHolder h;
    return h;
}

// A copy to co_return: QCoro 0.8 moves out of a non-const lvalue given to co_return.
TilloraUserSettingsSnapshot snapshotCopy()
{
    return holder().snapshot;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

bool strictTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

QCoro::Task<TilloraUserSettingsSnapshot> runLoad(int generation)
{
    UserHolder &h = holder();
    co_await TilloraUserSettingsState::restore();
    if (h.loaded) co_return snapshotCopy();
    co_await ApiClient::ensureInitialized();
    const HttpResponse reply = co_await ApiClient::client().get(kProfilePath);
    const QJsonValue body = reply.json();
    if (generation != h.generation) co_return snapshotCopy();
    // A named map: GCC mishandles temporaries of a conditional inside co_await.
    const QJsonObject profile = body.isObject() ? body.toObject() : QJsonObject();
    co_await TilloraUserSettingsState::apply(profile);
    co_return snapshotCopy();
}

QCoro::Task<TilloraUserSettingsSnapshot> patchOne(QString field, QJsonValue value)
{
    UserHolder &h = holder();
    co_await TilloraUserSettingsState::restore();
    co_await ApiClient::ensureInitialized();
    const int generation = h.generation;
    const QJsonObject body{{field, value}};
    const HttpResponse reply = co_await ApiClient::client().patch(kProfilePath, body);
    const QJsonValue answer = reply.json();
    if (generation != h.generation) co_return snapshotCopy();
    const QJsonObject applied = answer.isObject() ? answer.toObject() : body;
    co_await TilloraUserSettingsState::apply(applied);
    co_return snapshotCopy();
}

} // namespace

QString TilloraUserSettingsSnapshot::normalizeDashboardMode(const QJsonValue &value)
{
    if (value.isString()) return normalizeDashboardMode(value.toString());
    return QStringLiteral("lite");
}

QString TilloraUserSettingsSnapshot::normalizeDashboardMode(const QString &value)
{
    return value.trimmed().toLower() == QLatin1String("pro") ? QStringLiteral("pro")
                                                             : QStringLiteral("lite");
}

TilloraUserSettingsSnapshot TilloraUserSettingsState::snapshot()
{
    return holder().snapshot;
}
bool TilloraUserSettingsState::isRestored()
{
    return holder().restored;
}
bool TilloraUserSettingsState::isLoaded()
{
    return holder().loaded;
}

ChangeCounter &TilloraUserSettingsState::changes()
{
    static ChangeCounter counter;
    return counter;
}

QCoro::Task<> TilloraUserSettingsState::restore()
{
    UserHolder &h = holder();
    if (h.restored) co_return;
    TilloraUserSettingsSnapshot s;
    s.compactMoneyDisplay = PreferencesStore::getBool(key(kCompactKey)).value_or(false);
    s.autoExchangeMoneyDisplay = PreferencesStore::getBool(key(kAutoExchangeKey)).value_or(false);
    s.dashboardMode = TilloraUserSettingsSnapshot::normalizeDashboardMode(
        PreferencesStore::getString(key(kDashboardModeKey)).value_or(QString()));
    if (h.restored) co_return;
    h.snapshot = s;
    h.restored = true;
}

QCoro::Task<> TilloraUserSettingsState::apply(QJsonObject profile)
{
    const bool hasCompact = profile.contains(kCompactField);
    const bool hasAuto = profile.contains(kAutoExchangeField);
    const bool hasMode = profile.contains(kDashboardModeField);
    co_await restore();
    if (!hasCompact && !hasAuto && !hasMode) co_return;
    UserHolder &h = holder();
    TilloraUserSettingsSnapshot next = h.snapshot;
    if (hasCompact) next.compactMoneyDisplay = strictTrue(profile.value(kCompactField));
    if (hasAuto) next.autoExchangeMoneyDisplay = strictTrue(profile.value(kAutoExchangeField));
    if (hasMode)
        next.dashboardMode =
            TilloraUserSettingsSnapshot::normalizeDashboardMode(profile.value(kDashboardModeField));
    const bool differs = !(next == h.snapshot);
    h.snapshot = next;
    h.restored = true;
    h.loaded = true;
    PreferencesStore::setBool(key(kCompactKey), next.compactMoneyDisplay);
    PreferencesStore::setBool(key(kAutoExchangeKey), next.autoExchangeMoneyDisplay);
    PreferencesStore::setString(key(kDashboardModeKey), next.dashboardMode);
    PreferencesStore::sync();
    if (differs) changes().bump();
}

QCoro::Task<TilloraUserSettingsSnapshot> TilloraUserSettingsState::load()
{
    UserHolder &h = holder();
    if (h.loading.isRunning()) co_return co_await h.loading.join();
    const int generation = h.generation;
    co_return co_await h.loading.start([generation] { return runLoad(generation); });
}

QCoro::Task<TilloraUserSettingsSnapshot>
TilloraUserSettingsState::setCompactMoneyDisplay(bool value)
{
    return patchOne(kCompactField, value);
}

QCoro::Task<TilloraUserSettingsSnapshot>
TilloraUserSettingsState::setAutoExchangeMoneyDisplay(bool value)
{
    return patchOne(kAutoExchangeField, value);
}

QCoro::Task<TilloraUserSettingsSnapshot> TilloraUserSettingsState::setDashboardMode(QString mode)
{
    return patchOne(kDashboardModeField, TilloraUserSettingsSnapshot::normalizeDashboardMode(mode));
}

QCoro::Task<> TilloraUserSettingsState::reset()
{
    resetForSessionWipe();
    co_return;
}

void TilloraUserSettingsState::resetForSessionWipe()
{
    UserHolder &h = holder();
    const bool differs = !h.snapshot.isDefault();
    h.snapshot = {};
    h.restored = false;
    h.loaded = false;
    h.loading.clear();
    ++h.generation;
    PreferencesStore::remove(key(kCompactKey));
    PreferencesStore::remove(key(kAutoExchangeKey));
    PreferencesStore::remove(key(kDashboardModeKey));
    PreferencesStore::sync();
    if (differs) changes().bump();
}

void TilloraUserSettingsState::resetForTests()
{
    UserHolder &h = holder();
    h.snapshot = {};
    h.restored = false;
    h.loaded = false;
    h.loading.clear();
    ++h.generation;
    changes().resetForTests();
}

} // namespace mirvanto

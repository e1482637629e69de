/*
 * Keeps the display settings in one process-wide holder and in step with the preferences store and
 * the server profile. restore() fills memory from the store, and both patchOne() and apply() await
 * it first. PATCH answers are merged by apply(), which load() also passes to the holder's fetch;
 * it writes the store and only then moves the change counter. The session wipe follows the same
 * order: memory first, then the stored keys, the announcement last.
 */
#include "core/user/tillora_user_settings_state.h"

#include "core/business/tillora_settings_holder.h"
#include "platform/preferences_store.h"

namespace mirvanto {

namespace {

const QString kProfilePath = QStringLiteral("accounts/profile/");
const QString kCompactField = QStringLiteral("compact_money_display");
const QString kAutoExchangeField = QStringLiteral("auto_exchange_money_display");
const QString kDashboardModeField = QStringLiteral("dashboard_mode");

using UserHolder = TilloraSettingsHolder<TilloraUserSettingsSnapshot>;

// Built on first use and kept until the program ends, so the reference patchOne() holds across its
// suspensions stays valid.
UserHolder &holder()
{
    static UserHolder h;
    return h;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Only a JSON true counts: 1, "true" and null all read as false.
bool strictTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

// Both parameters are taken by value because the coroutine frame must own them while it is
// suspended.
QCoro::Task<TilloraUserSettingsSnapshot> patchOne(QString field, QJsonValue value)
{
    UserHolder &h = holder();
    co_await TilloraUserSettingsState::restore();
    co_await ApiClient::ensureInitialized();
    // Read after the two awaits, right before the request. If the holder's generation differs once
    // the reply is in, the reply is dropped and the caller gets the current snapshot.
    const int generation = h.generation;
    const QJsonObject body{{field, value}};
    const HttpResponse reply = co_await ApiClient::client().patch(kProfilePath, body);
    const QJsonValue answer = reply.json();
    if (generation != h.generation) co_return h.copy();
    // An object reply is preferred even when it lacks the field: {} reaches apply(), which finds
    // no known key and changes nothing.
    const QJsonObject applied = answer.isObject() ? answer.toObject() : body;
    co_await TilloraUserSettingsState::apply(applied);
    co_return h.copy();
}

} // namespace

QString TilloraUserSettingsSnapshot::normalizeDashboardMode(const QJsonValue &value)
{
    if (value.isString()) return normalizeDashboardMode(value.toString());
    return QStringLiteral("lite");
}

// " PRO " gives "pro", while "professional" or an empty text gives "lite".
QString TilloraUserSettingsSnapshot::normalizeDashboardMode(const QString &value)
{
    return value.trimmed().toLower() == QStringLiteral("pro") ? QStringLiteral("pro")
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
    if (holder().restored) co_return;
    TilloraUserSettingsSnapshot s;
    s.compactMoneyDisplay = PreferencesStore::getBool(key(kCompactKey)).value_or(false);
    s.autoExchangeMoneyDisplay = PreferencesStore::getBool(key(kAutoExchangeKey)).value_or(false);
    s.dashboardMode = TilloraUserSettingsSnapshot::normalizeDashboardMode(
        PreferencesStore::getString(key(kDashboardModeKey)).value_or(QString()));
    holder().takeRestored(s);
}

QCoro::Task<> TilloraUserSettingsState::apply(QJsonObject profile)
{
    const bool hasCompact = profile.contains(kCompactField);
    const bool hasAuto = profile.contains(kAutoExchangeField);
    const bool hasMode = profile.contains(kDashboardModeField);
    // Must come before the snapshot is copied: fields absent from the profile keep their stored
    // values, not the defaults. With compact money stored as true, a profile holding only
    // dashboard_mode leaves it true.
    co_await restore();
    if (!hasCompact && !hasAuto && !hasMode) co_return;
    TilloraUserSettingsSnapshot next = holder().snapshot;
    if (hasCompact) next.compactMoneyDisplay = strictTrue(profile.value(kCompactField));
    if (hasAuto) next.autoExchangeMoneyDisplay = strictTrue(profile.value(kAutoExchangeField));
    if (hasMode)
        next.dashboardMode =
            TilloraUserSettingsSnapshot::normalizeDashboardMode(profile.value(kDashboardModeField));
    const bool differs = holder().takeLoaded(next);
    // All three keys are written, even if one arrived, so the mirror matches the whole snapshot
    // before listeners hear of it.
    PreferencesStore::setBool(key(kCompactKey), next.compactMoneyDisplay);
    PreferencesStore::setBool(key(kAutoExchangeKey), next.autoExchangeMoneyDisplay);
    PreferencesStore::setString(key(kDashboardModeKey), next.dashboardMode);
    PreferencesStore::sync();
    if (differs) changes().bump();
}

QCoro::Task<TilloraUserSettingsSnapshot> TilloraUserSettingsState::load()
{
    return holder().load(false, [](int generation) {
        return holder().fetch(kProfilePath, false, generation, &restore, &apply);
    });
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
    // Normalised before sending, so the request carries just "pro" or "lite".
    return patchOne(kDashboardModeField, TilloraUserSettingsSnapshot::normalizeDashboardMode(mode));
}

QCoro::Task<> TilloraUserSettingsState::reset()
{
    resetForSessionWipe();
    co_return;
}

void TilloraUserSettingsState::resetForSessionWipe()
{
    // The result is kept until the stored keys are gone, so a listener that reads them finds them
    // removed.
    const bool differs = holder().clear();
    PreferencesStore::remove(key(kCompactKey));
    PreferencesStore::remove(key(kAutoExchangeKey));
    PreferencesStore::remove(key(kDashboardModeKey));
    PreferencesStore::sync();
    if (differs) changes().bump();
}

// Leaves the stored keys in the preferences store; a test that needs them gone must remove them
// itself.
void TilloraUserSettingsState::resetForTests()
{
    holder().clear();
    changes().resetForTests();
}

} // namespace mirvanto

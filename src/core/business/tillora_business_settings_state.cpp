/*
 * Holds two business flags for the whole process in one static holder and mirrors them in the
 * preferences store. load() gives the holder a run that restores the mirror, asks the server and
 * passes the reply to apply(). apply() takes the values, writes the mirror and only then moves the
 * counter, so whoever reacts to the counter finds snapshot and store up to date. A session wipe
 * also moves the holder's generation, which keeps a late reply from being applied.
 */
#include "core/business/tillora_business_settings_state.h"

#include "core/business/tillora_settings_holder.h"
#include "platform/preferences_store.h"

namespace mirvanto {

namespace {

using BusinessHolder = TilloraSettingsHolder<TilloraBusinessSettingsSnapshot>;

// Built on first use, so callers do not depend on the initialization order of statics in other
// source files.
BusinessHolder &holder()
{
    static BusinessHolder h;
    return h;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Written only when it differs from what is stored: each write has the preferences file
// rewritten and synced to disk, and every screen with money applies the settings it reads.
void writeMirror(const TilloraBusinessSettingsSnapshot &s)
{
    // A key that was never stored equals neither true nor false, so default values are written too
    // the first time.
    if (PreferencesStore::getBool(key(TilloraBusinessSettingsState::kServicesEnabledKey)) ==
            s.servicesEnabled &&
        PreferencesStore::getBool(key(TilloraBusinessSettingsState::kAutoExchangeKey)) ==
            s.autoCurrencyExchangeEnabled)
        return;
    PreferencesStore::setBool(key(TilloraBusinessSettingsState::kServicesEnabledKey),
                              s.servicesEnabled);
    PreferencesStore::setBool(key(TilloraBusinessSettingsState::kAutoExchangeKey),
                              s.autoCurrencyExchangeEnabled);
    PreferencesStore::sync();
}

const QString kSettingsPath = QStringLiteral("business-settings/me/");

} // namespace

TilloraBusinessSettingsSnapshot TilloraBusinessSettingsSnapshot::fromMap(const QJsonObject &map)
{
    TilloraBusinessSettingsSnapshot s;
    const QJsonValue services = map.value(QStringLiteral("services_enabled"));
    const QJsonValue autoExchange = map.value(QStringLiteral("auto_currency_exchange_enabled"));
    // The two flags fall back in opposite directions, and a number or text such as 1 or "true" is
    // not a boolean here. The empty map that fetch() passes for a reply that is no object gives
    // false and true.
    s.servicesEnabled = services.isBool() && services.toBool();
    s.autoCurrencyExchangeEnabled = !(autoExchange.isBool() && !autoExchange.toBool());
    return s;
}

TilloraBusinessSettingsSnapshot TilloraBusinessSettingsState::snapshot()
{
    return holder().snapshot;
}

bool TilloraBusinessSettingsState::autoCurrencyExchangeEnabled()
{
    return holder().snapshot.autoCurrencyExchangeEnabled;
}

bool TilloraBusinessSettingsState::isRestored()
{
    return holder().restored;
}
bool TilloraBusinessSettingsState::isLoaded()
{
    return holder().loaded;
}

ChangeCounter &TilloraBusinessSettingsState::changes()
{
    static ChangeCounter counter;
    return counter;
}

QCoro::Task<> TilloraBusinessSettingsState::restore()
{
    // Also true once server values were applied, since takeLoaded() sets the flag; the older
    // mirror is then not read at all.
    if (holder().restored) co_return;
    TilloraBusinessSettingsSnapshot s;
    s.servicesEnabled = PreferencesStore::getBool(key(kServicesEnabledKey)).value_or(false);
    s.autoCurrencyExchangeEnabled = PreferencesStore::getBool(key(kAutoExchangeKey)).value_or(true);
    holder().takeRestored(s);
}

QCoro::Task<> TilloraBusinessSettingsState::apply(QJsonObject settings)
{
    const TilloraBusinessSettingsSnapshot next = TilloraBusinessSettingsSnapshot::fromMap(settings);
    // The comparison is with the snapshot held until now, so a first reply equal to the restored
    // mirror does not move the counter.
    const bool differs = holder().takeLoaded(next);
    writeMirror(next);
    if (differs) changes().bump();
    co_return;
}

QCoro::Task<TilloraBusinessSettingsSnapshot> TilloraBusinessSettingsState::load(bool force)
{
    // `force` acts twice: the holder starts a new run instead of joining the running one, and
    // fetch() asks the server even when values are loaded. The generation is the one taken when
    // the run was set up.
    return holder().load(force, [force](int generation) {
        return holder().fetch(kSettingsPath, force, generation, &restore, &apply);
    });
}

void TilloraBusinessSettingsState::resetForSessionWipe()
{
    // The keys are removed before the counter moves, so a listener reading the store does not find
    // the old session's flags.
    const bool differs = holder().clear();
    PreferencesStore::remove(key(kServicesEnabledKey));
    PreferencesStore::remove(key(kAutoExchangeKey));
    if (differs) changes().bump();
}

void TilloraBusinessSettingsState::resetForTests()
{
    // The stored mirror is left alone, so a later restore() reads whatever the preferences still
    // hold.
    holder().clear();
    changes().resetForTests();
}

} // namespace mirvanto

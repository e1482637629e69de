#include "core/business/tillora_business_settings_state.h"

#include "core/business/tillora_shared_load.h"
#include "core/network/api_client.h"
#include "platform/preferences_store.h"

namespace mirvanto {

namespace {

struct BusinessHolder
{
    TilloraBusinessSettingsSnapshot snapshot;
    bool restored = false;
    bool loaded = false;
    SharedLoad<TilloraBusinessSettingsSnapshot> loading;
    int generation = 0; // moves at each session wipe; late replies of older runs are dropped
};

BusinessHolder &holder()
{
    static BusinessHolder h;
    return h;
}

// A copy to co_return: QCoro 0.8 moves out of a non-const lvalue given to co_return.
TilloraBusinessSettingsSnapshot snapshotCopy()
{
    return holder().snapshot;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

void writeMirror(const TilloraBusinessSettingsSnapshot &s)
{
    PreferencesStore::setBool(key(TilloraBusinessSettingsState::kServicesEnabledKey),
                              s.servicesEnabled);
    PreferencesStore::setBool(key(TilloraBusinessSettingsState::kAutoExchangeKey),
                              s.autoCurrencyExchangeEnabled);
    PreferencesStore::sync();
}

QCoro::Task<TilloraBusinessSettingsSnapshot> runLoad(bool force, int generation)
{
    BusinessHolder &h = holder();
    co_await TilloraBusinessSettingsState::restore();
    if (!force && h.loaded) co_return snapshotCopy();
    co_await ApiClient::ensureInitialized();
    const HttpResponse reply =
        co_await ApiClient::client().get(QStringLiteral("business-settings/me/"));
    const QJsonValue body = reply.json();
    const QJsonObject settings = body.isObject() ? body.toObject() : QJsonObject();
    // A session wipe while the request ran: the reply belongs to the previous business.
    if (generation != h.generation) co_return snapshotCopy();
    co_await TilloraBusinessSettingsState::apply(settings);
    co_return snapshotCopy();
}

} // namespace

TilloraBusinessSettingsSnapshot TilloraBusinessSettingsSnapshot::fromMap(const QJsonObject &map)
{
    TilloraBusinessSettingsSnapshot s;
    const QJsonValue services = map.value(QStringLiteral("services_enabled"));
    const QJsonValue autoExchange = map.value(QStringLiteral("auto_currency_exchange_enabled"));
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
    BusinessHolder &h = holder();
    if (h.restored) co_return;
    TilloraBusinessSettingsSnapshot s;
    s.servicesEnabled = PreferencesStore::getBool(key(kServicesEnabledKey)).value_or(false);
    s.autoCurrencyExchangeEnabled = PreferencesStore::getBool(key(kAutoExchangeKey)).value_or(true);
    // Values applied while the store was read win over the older mirror.
    if (h.restored) co_return;
    h.snapshot = s;
    h.restored = true;
}

QCoro::Task<> TilloraBusinessSettingsState::apply(QJsonObject settings)
{
    BusinessHolder &h = holder();
    const TilloraBusinessSettingsSnapshot next = TilloraBusinessSettingsSnapshot::fromMap(settings);
    const bool differs = !(next == h.snapshot);
    h.snapshot = next;
    h.restored = true;
    h.loaded = true;
    writeMirror(next);
    if (differs) changes().bump();
    co_return;
}

QCoro::Task<TilloraBusinessSettingsSnapshot> TilloraBusinessSettingsState::load(bool force)
{
    BusinessHolder &h = holder();
    if (!force && h.loading.isRunning()) co_return co_await h.loading.join();
    const int generation = h.generation;
    co_return co_await h.loading.start([force, generation] { return runLoad(force, generation); });
}

void TilloraBusinessSettingsState::resetForSessionWipe()
{
    BusinessHolder &h = holder();
    const bool differs = !(h.snapshot == TilloraBusinessSettingsSnapshot{});
    h.snapshot = {};
    h.restored = false;
    h.loaded = false;
    h.loading.clear();
    ++h.generation;
    PreferencesStore::remove(key(kServicesEnabledKey));
    PreferencesStore::remove(key(kAutoExchangeKey));
    if (differs) changes().bump();
}

void TilloraBusinessSettingsState::resetForTests()
{
    BusinessHolder &h = holder();
    h.snapshot = {};
    h.restored = false;
    h.loaded = false;
    h.loading.clear();
    ++h.generation;
    changes().resetForTests();
}

} // namespace mirvanto

/*
 * Keeps the stored session and caches tied to one server address. At start, adoptAtStart compares
 * the address recorded under kDataServerKey with the one this run uses and drops the data when
 * they differ. A switch signs out, drops the data and only then points ApiClient at the new
 * address. Both paths share dropServerData and work on normalized addresses.
 */
#include "features/auth/server_switch.h"

#include "core/network/api_client.h"
#include "core/network/image_cache.h"
#include "core/network/server_address.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/auth_service.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcServerSwitch, "mirvanto.server")

namespace mirvanto {

namespace {

// An address that normalize rejects is still usable here: it is kept as given, without its outer
// spaces.
QString normalized(const QString &address)
{
    return ServerAddress::normalize(address).value_or(address.trimmed());
}

} // namespace

void ServerSwitch::registerKeptKeys()
{
    AuthService::registerKeptKey(ServerAddress::kChosenKey);
    AuthService::registerKeptKey(ServerAddress::kDataServerKey);
}

QCoro::Task<> ServerSwitch::dropServerData()
{
    registerKeptKeys();
    // The tokens go first (in memory, then on disk), then everything else of the session.
    co_await AuthService::wipe();
    // A trusted-device token outlives a sign-out, but it belongs to the server that gave it.
    if (!co_await SecretStore::removeAllExcept({}))
        qCWarning(lcServerSwitch) << "Some stored secrets of the old server could not be removed";
    ImageCache::instance().clear();
}

QCoro::Task<> ServerSwitch::adoptAtStart()
{
    registerKeptKeys();
    const QString now = normalized(ApiClient::serverAddress());
    const auto stored = PreferencesStore::getString(ServerAddress::kDataServerKey);
    // Files written before the address could change belong to the build's server.
    const QString of = normalized(stored.value_or(ServerAddress::buildAddress()));
    // With no record and no other preference there is nothing to drop, as on a first run.
    const bool anythingStored = stored || !PreferencesStore::keys().isEmpty();
    if (anythingStored && of != now) {
        qCInfo(lcServerSwitch).noquote()
            << QStringLiteral("The stored session and caches are of %1 and this run talks to %2: "
                              "they are dropped")
                   .arg(of, now);
        co_await dropServerData();
    }
    // A missing record differs from every address, so it is written here too.
    if (stored != now) {
        PreferencesStore::setString(ServerAddress::kDataServerKey, now);
        PreferencesStore::sync();
    }
}

QCoro::Task<> ServerSwitch::switchTo(QString address)
{
    address = normalized(address);
    qCInfo(lcServerSwitch).noquote() << "Switching to the server" << address;
    if (authProvider()->state().isAuthenticated) co_await authProvider()->logout();
    // Awaited while ApiClient still has the old address, as is the logout above.
    co_await dropServerData();
    ApiClient::setServerAddress(address);
    PreferencesStore::setString(ServerAddress::kChosenKey, address);
    // Both keys get the same address, so a later start on the chosen server finds its data in
    // agreement.
    PreferencesStore::setString(ServerAddress::kDataServerKey, address);
    PreferencesStore::sync();
    ServerAddress::setRunOptions(ServerAddress::Source::Chosen, ServerAddress::insecureAllowed());
}

} // namespace mirvanto

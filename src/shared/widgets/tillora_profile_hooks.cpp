/*
 * Keeps one process-wide set of callbacks that setters replace and getters expose by reference. A
 * hook that was never set is an empty std::function, so callers must test it before calling.
 */
#include "shared/widgets/tillora_profile_hooks.h"

namespace mirvanto {

namespace {

struct Hooks
{
    TilloraProfileHooks::ProfileLoader profileLoader;
    TilloraProfileHooks::Logout logout;
    TilloraProfileHooks::SettingsRoute settingsRoute;
    TilloraProfileHooks::BellFactory bellFactory;
};

Hooks &hooks()
{
    // Built on first use, so a hook can be set even during static initialisation.
    static Hooks h;
    return h;
}

} // namespace

void TilloraProfileHooks::setProfileLoader(ProfileLoader loader)
{
    hooks().profileLoader = std::move(loader);
}

void TilloraProfileHooks::setLogout(Logout logout)
{
    hooks().logout = std::move(logout);
}

void TilloraProfileHooks::setSettingsRoute(SettingsRoute route)
{
    hooks().settingsRoute = std::move(route);
}

void TilloraProfileHooks::setNotificationBellFactory(BellFactory factory)
{
    hooks().bellFactory = std::move(factory);
}

const TilloraProfileHooks::ProfileLoader &TilloraProfileHooks::profileLoader()
{
    return hooks().profileLoader;
}

const TilloraProfileHooks::Logout &TilloraProfileHooks::logout()
{
    return hooks().logout;
}

const TilloraProfileHooks::SettingsRoute &TilloraProfileHooks::settingsRoute()
{
    return hooks().settingsRoute;
}

const TilloraProfileHooks::BellFactory &TilloraProfileHooks::notificationBellFactory()
{
    return hooks().bellFactory;
}

void TilloraProfileHooks::resetForTests()
{
    // Assigns into the same object, so references handed out earlier stay valid but now refer to
    // empty functions.
    hooks() = Hooks{};
}

} // namespace mirvanto

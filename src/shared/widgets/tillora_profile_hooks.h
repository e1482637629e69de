#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// What the sidebar's profile button and the dashboard header need of the session and the
// routes, wired once by the app at start-up (the kit depends on neither):
//  - the profile loader: the signed-in user's profile map ("full_name", "username",
//    "profile_image", settings keys), or none; a failure counts as none;
//  - the sign-out: ends the session (stops the sync and the refresh, wipes the store but the
//    kept keys, reloads the kept theme); throws when it fails;
//  - the settings route: where the profile menu's "Settings" leads for the signed-in user, or
//    none (no "Settings" entry);
//  - the notification bell: builds the bell the drawer form of the sidebar and the dashboard
//    header show.
// Unwired, the profile counts as missing, there is no "Settings" entry, no bell is shown and a
// sign-out is treated as failed (the user stays where they are; nothing pretends to have signed
// out).
class TilloraProfileHooks
{
public:
    TilloraProfileHooks() = delete;

    using ProfileLoader = std::function<QCoro::Task<std::optional<QJsonObject>>()>;
    using Logout = std::function<QCoro::Task<>()>;
    using SettingsRoute = std::function<std::optional<QString>()>;
    using BellFactory = std::function<QWidget *(QWidget *parent)>;

    static void setProfileLoader(ProfileLoader loader);
    static void setLogout(Logout logout);
    static void setSettingsRoute(SettingsRoute route);
    static void setNotificationBellFactory(BellFactory factory);

    static const ProfileLoader &profileLoader();
    static const Logout &logout();
    static const SettingsRoute &settingsRoute();
    static const BellFactory &notificationBellFactory();

    // Tests only: unwires everything.
    static void resetForTests();
};

} // namespace mirvanto

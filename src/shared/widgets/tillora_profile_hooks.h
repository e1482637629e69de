#pragma once

#include <QJsonObject>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// What the sidebar's profile button needs of the session, wired once by the session code at
// start-up (the kit does not depend on it):
//  - the profile loader: the signed-in user's profile map ("full_name", "username",
//    "profile_image", settings keys), or none; a failure counts as none;
//  - the sign-out: ends the session (stops the sync and the refresh, wipes the store but the
//    kept keys, reloads the kept theme); throws when it fails;
//  - the notification bell: builds the bell the drawer form of the sidebar shows.
// Unwired, the profile counts as missing, no bell is shown and a sign-out is treated as failed
// (the user stays where they are; nothing pretends to have signed out).
class TilloraProfileHooks
{
public:
    TilloraProfileHooks() = delete;

    using ProfileLoader = std::function<QCoro::Task<std::optional<QJsonObject>>()>;
    using Logout = std::function<QCoro::Task<>()>;
    using BellFactory = std::function<QWidget *(QWidget *parent)>;

    static void setProfileLoader(ProfileLoader loader);
    static void setLogout(Logout logout);
    static void setNotificationBellFactory(BellFactory factory);

    static const ProfileLoader &profileLoader();
    static const Logout &logout();
    static const BellFactory &notificationBellFactory();

    // Tests only: unwires everything.
    static void resetForTests();
};

} // namespace mirvanto

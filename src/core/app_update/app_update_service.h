#pragma once

#include "core/app_update/app_release_info.h"

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// Asks the server for the latest release. Stateless.
class AppUpdateService
{
public:
    // GET "app-releases/latest/?platform=web" without a bearer token. Nothing on any failure,
    // for an empty reply, and for a reply holding neither "latest" nor "build_number".
    static QCoro::Task<std::optional<AppReleaseInfo>> checkLatest();
};

} // namespace mirvanto

#pragma once

#include <QJsonObject>
#include <QString>

namespace mirvanto {

// The client's own version; only the build number takes part in the update comparison.
inline constexpr const char *kAppVersionName = "1.0.0";
inline constexpr int kAppBuildNumber = 1;

// The latest published release as "app-releases/latest/" describes it.
struct AppReleaseInfo
{
    QString versionName;
    int buildNumber = 0;
    bool required = false;
    QString downloadUrl;
    QString notes;

    // "version_name", "build_number" (its text as an integer, else 0), "is_required" (only
    // JSON true), "download_url", "notes"; absent or null fields read as empty.
    static AppReleaseInfo fromJson(const QJsonObject &json);

    bool operator==(const AppReleaseInfo &other) const = default;
};

} // namespace mirvanto

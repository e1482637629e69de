/*
 * Reads a release description field by field, with a fallback for absent values instead of an
 * error.
 */
#include "core/app_update/app_release_info.h"

#include "core/utils/lenient.h"

#include <QJsonValue>

namespace mirvanto {

namespace {

QString textOf(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return {};
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return lenient::toString(v);
}

} // namespace

AppReleaseInfo AppReleaseInfo::fromJson(const QJsonObject &json)
{
    AppReleaseInfo info;
    info.versionName = textOf(json, "version_name");
    bool ok = false;
    // The text "12" gives 12; an empty text or "1.2" fails to convert and gives 0.
    const int build = textOf(json, "build_number").toInt(&ok);
    info.buildNumber = ok ? build : 0;
    // The string "true" or the number 1 does not make a release required.
    info.required = json.value(QStringLiteral("is_required")) == QJsonValue(true);
    info.downloadUrl = textOf(json, "download_url");
    info.notes = textOf(json, "notes");
    return info;
}

} // namespace mirvanto

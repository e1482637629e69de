/*
 * Asks the API for the newest release and turns whatever comes back into an optional
 * AppReleaseInfo. A short-lived client takes its base URL and headers from ApiClient, one GET is
 * awaited, and the JSON body is checked before it is parsed. Exceptions derived from
 * std::exception end here as none.
 */
#include "core/app_update/app_update_service.h"

#include "core/network/api_client.h"

#include <QJsonValue>
#include <QUrlQuery>

namespace mirvanto {

QCoro::Task<std::optional<AppReleaseInfo>> AppUpdateService::checkLatest()
{
    try {
        co_await ApiClient::ensureInitialized();
        // A public resource: asked without the session's token, through a client of its own so
        // the shared client keeps stamping the other requests.
        HttpClient client(ApiClient::baseUrl());
        HttpHeaders headers = ApiClient::httpHeaders();
        removeHeader(headers, QStringLiteral("Authorization"));
        client.headers() = headers;
        HttpOptions options;
        options.query.addQueryItem(QStringLiteral("platform"), QStringLiteral("web"));
        const HttpResponse response =
            co_await client.get(QStringLiteral("app-releases/latest/"), options);
        const QJsonValue body = response.json();
        if (!body.isObject()) co_return std::nullopt;
        const QJsonObject object = body.toObject();
        // A key holding JSON null counts as absent, so a body of {"latest": null} gives none
        // instead of an empty release.
        auto present = [&object](const char *key) {
            const QJsonValue v = object.value(QLatin1String(key));
            return !v.isUndefined() && !v.isNull();
        };
        if (!present("latest") && !present("build_number")) co_return std::nullopt;
        co_return AppReleaseInfo::fromJson(object);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace mirvanto

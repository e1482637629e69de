/*
 * Turns the picture value of an inventory row into a loadable URL or nothing: forRow() picks the
 * field and resolve() judges it.
 */
#include "features/admin/inventory/inventory_image_url.h"

#include "core/network/api_client.h"
#include "core/utils/lenient.h"

namespace mirvanto {

std::optional<QUrl> InventoryImageUrl::resolve(const QJsonValue &value)
{
    const QString text = lenient::toString(value).trimmed();
    if (text.isEmpty() || text.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    const QUrl given(text);
    if (!given.scheme().isEmpty()) {
        const QString scheme = given.scheme().toLower();
        const bool web = scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
        // A web scheme without a host gives nothing, so a whole address is taken only when it
        // names a server.
        if (!web || given.host().isEmpty()) return std::nullopt;
        return given;
    }
    const QUrl base = ApiClient::baseUrl();
    // Only scheme, host and port come from the base; its path is dropped, so with a base path
    // "/api" the text "img/a.png" becomes "/img/a.png".
    QString address = base.scheme() + QStringLiteral("://") + base.authority();
    if (!text.startsWith(QLatin1Char('/'))) address += QLatin1Char('/');
    address += text;
    const QUrl out(address);
    if (!out.isValid()) return std::nullopt;
    return out;
}

std::optional<QUrl> InventoryImageUrl::forRow(const QJsonObject &row)
{
    const QJsonValue value = lenient::firstPresent(
        row, {"product_image_url", "image_url", "thumbnail_url", "thumbnail", "image"});
    return resolve(value);
}

} // namespace mirvanto

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <optional>

namespace mirvanto {

// Where an inventory row's product picture is. Pictures are loaded through ImageCache, which
// sends the session's headers to the API's own origin only.
class InventoryImageUrl
{
public:
    InventoryImageUrl() = delete;

    // The address of one value: none for an empty text or "null"; a text with a scheme as it
    // stands when that scheme is http or https (none for any other scheme); any other text is a
    // path on the server, put behind the scheme and authority of the API's base address.
    static std::optional<QUrl> resolve(const QJsonValue &value);
    // resolve() of the first of "product_image_url", "image_url", "thumbnail_url",
    // "thumbnail" and "image" that is not null.
    static std::optional<QUrl> forRow(const QJsonObject &row);
};

} // namespace mirvanto

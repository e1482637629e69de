#pragma once

// Where the module screens find the business they work for, and the business headers they put
// on the shared client.

#include <QtGlobal>

#include <optional>

namespace mirvanto {

class BusinessIdDetector
{
public:
    BusinessIdDetector() = delete;

    // The first of: `pageId` when above 0; the shared client's "X-Business-Id" header (trimmed,
    // above 0); the stored "business_id" (1 or more); the "id" of the stored "business_json"
    // (an integer, or a text of one, above 0). None when nothing gives one; never throws.
    static std::optional<qint64> detect(std::optional<qint64> pageId = std::nullopt);

    // Writes `id` in decimal as the shared client's default headers "X-Business" and
    // "X-Business-Id"; later requests and scoped clients made afterwards carry them.
    static void applyHeaders(qint64 id);

    // detect(), then applyHeaders() with what it found.
    static std::optional<qint64> detectAndApply(std::optional<qint64> pageId = std::nullopt);
};

} // namespace mirvanto

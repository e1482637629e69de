/*
 * Works out which business id to use and copies it to the shared client's headers. The sources are
 * tried in turn, and each must give an id above 0, so a zero, negative or unreadable value lets
 * the search go on to the next. Detection reads the same "X-Business-Id" header that applying
 * writes, so an id applied once outranks the stored ones in later calls.
 */
#include "core/business/business_id_detector.h"

#include "core/network/api_client.h"
#include "platform/preferences_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace mirvanto {

namespace {

std::optional<qint64> positive(std::optional<qint64> id)
{
    if (id && *id > 0) return id;
    return std::nullopt;
}

std::optional<qint64> fromHeader()
{
    const auto header = findHeader(ApiClient::client().headers(), QStringLiteral("X-Business-Id"));
    if (!header) return std::nullopt;
    bool ok = false;
    const qint64 id = header->trimmed().toLongLong(&ok);
    return ok ? positive(id) : std::nullopt;
}

std::optional<qint64> fromBusinessJson()
{
    const QString json =
        PreferencesStore::getString(QStringLiteral("business_json")).value_or(QString());
    if (json.trimmed().isEmpty()) return std::nullopt;
    // Malformed text gives a null document, which the isObject() test turns into none.
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonValue v = doc.object().value(QStringLiteral("id"));
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Only finite whole numbers are cast, and the bound keeps them inside both qint64 and the
        // range where a double holds integers exactly. 12.0 gives 12, while 12.5 gives none.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15)
            return positive(qint64(d));
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 id = v.toString().trimmed().toLongLong(&ok);
        return ok ? positive(id) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> BusinessIdDetector::detect(std::optional<qint64> pageId)
{
    if (const auto id = positive(pageId)) return id;
    if (const auto id = fromHeader()) return id;
    if (const auto id = positive(PreferencesStore::getInt(QStringLiteral("business_id"))))
        return id;
    return fromBusinessJson();
}

void BusinessIdDetector::applyHeaders(qint64 id)
{
    const QString text = QString::number(id);
    setHeader(ApiClient::client().headers(), QStringLiteral("X-Business"), text);
    setHeader(ApiClient::client().headers(), QStringLiteral("X-Business-Id"), text);
}

std::optional<qint64> BusinessIdDetector::detectAndApply(std::optional<qint64> pageId)
{
    const auto id = detect(pageId);
    // When nothing is found, the client's headers stay as they were.
    if (id) applyHeaders(*id);
    return id;
}

} // namespace mirvanto

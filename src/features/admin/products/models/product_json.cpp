/*
 * Cleans loosely typed JSON into Qt string containers and turns optional values back into JSON, in
 * free functions that share no state. Both readers put each value through lenient::textForm before
 * trimming it, so the emptiness test sees the cleaned text. The writers turn an empty optional
 * into an explicit JSON null, not an absent value.
 */
#include "features/admin/products/models/product_json.h"

#include "core/utils/lenient.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mirvanto::product_json {

QStringList readStringList(const QJsonValue &v)
{
    QStringList out;
    if (!v.isArray()) return out;
    const QJsonArray array = v.toArray();
    for (const QJsonValue &item : array) {
        const QString code = lenient::textForm(item).trimmed().toUpper();
        if (!code.isEmpty()) out.push_back(code);
    }
    return out;
}

QMap<QString, QString> readStringMap(const QJsonValue &v)
{
    QMap<QString, QString> out;
    if (!v.isObject()) return out;
    const QJsonObject object = v.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key().trimmed().toUpper();
        const QString value = lenient::textForm(it.value()).trimmed();
        if (key.isEmpty() || value.isEmpty()) continue;
        // "USD" and "usd" both become "USD" here; QJsonObject iterates in sorted key order,
        // capitals first, so the value under "usd" overwrites the other.
        out.insert(key, value);
    }
    return out;
}

QJsonValue firstPresent(const QJsonValue &a, const QJsonValue &b)
{
    // Only null and undefined fall through to b; false, 0 and an empty string count as present.
    if (!a.isNull() && !a.isUndefined()) return a;
    return b;
}

QJsonValue numberOrNull(const std::optional<Decimal> &v)
{
    return v ? v->toJsonNumber(Decimal::kDecimals) : QJsonValue(QJsonValue::Null);
}

QJsonValue intOrNull(const std::optional<qint64> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue textOrNull(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace mirvanto::product_json

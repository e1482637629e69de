#include "features/admin/products/models/product_json.h"

#include "core/utils/lenient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace mirvanto::product_json {

std::optional<qint64> readInt(const QJsonValue &v)
{
    if (v.isDouble()) {
        constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
        const qint64 whole = v.toInteger(notWhole);
        if (whole == notWhole) return std::nullopt;
        return whole;
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok, 10);
        if (!ok) return std::nullopt;
        return n;
    }
    if (v.isObject()) {
        const QJsonValue id = v.toObject().value(QStringLiteral("id"));
        if (id.isNull() || id.isUndefined()) return std::nullopt;
        return readInt(id);
    }
    return std::nullopt;
}

std::optional<double> readDouble(const QJsonValue &v)
{
    if (v.isDouble() || v.isString()) return lenient::toDoubleOrNull(v);
    return std::nullopt;
}

QStringList readStringList(const QJsonValue &v)
{
    QStringList out;
    if (!v.isArray()) return out;
    const QJsonArray array = v.toArray();
    for (const QJsonValue &item : array) {
        const QString code = textOrEmpty(item).trimmed().toUpper();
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
        const QString value = textOrEmpty(it.value()).trimmed();
        if (key.isEmpty() || value.isEmpty()) continue;
        out.insert(key, value);
    }
    return out;
}

std::optional<QString> textOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return lenient::toString(v);
    }
}

QString textOrEmpty(const QJsonValue &v)
{
    return textOf(v).value_or(QString());
}

QJsonValue firstPresent(const QJsonValue &a, const QJsonValue &b)
{
    if (!a.isNull() && !a.isUndefined()) return a;
    return b;
}

QJsonValue numberOrNull(const std::optional<double> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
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

#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mirvanto {

// A JSON value that keeps the keys of its objects in the order the text wrote them. QJsonObject
// sorts its keys; an error body's field messages must come in the server's order. Read a
// server's error body through this, never with a scanner of one's own.
struct OrderedJson
{
    enum class Type { Scalar, Array, Object };
    Type type = Type::Scalar;
    QJsonValue scalar;              // null, flag, number or string (Scalar only; undefined: none)
    QStringList keys;               // Object only, parallel to items
    std::vector<OrderedJson> items; // Array elements or Object values

    // Strict JSON (RFC 8259; a leading UTF-8 byte order mark is skipped), a bare scalar
    // included; none when the text is not one JSON value. Of a repeated key, the first place
    // and the last value stay.
    static std::optional<OrderedJson> parse(const QByteArray &text);
    // The value with its objects' keys in QJsonObject's (sorted) order.
    static OrderedJson fromJson(const QJsonValue &value);
    // An error body in the server's order: `raw` when it reads as JSON, else `parsed` (for a
    // body that arrived already parsed, or one the strict reader refuses).
    static OrderedJson body(const QByteArray &raw, const QJsonValue &parsed);

    bool isObject() const { return type == Type::Object; }
    bool isArray() const { return type == Type::Array; }
    // The value under `key` of an object; nullptr when there is none.
    const OrderedJson *value(const QString &key) const;
    // Back to a QJsonValue (object keys then sorted again).
    QJsonValue toJson() const;
    // The value as an error message shows it: texts unquoted, lists "[a, b]", objects
    // "{k: v}" in the server's order, numbers in their shortest decimal form, "null".
    QString text() const;
};

} // namespace mirvanto

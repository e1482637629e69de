#include "core/utils/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace mirvanto::json_text {

std::optional<QJsonValue> parse(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError)
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    // A bare scalar: read inside a list of one.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1) return std::nullopt;
    return wrapped.array().first();
}

QByteArray write(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    default: {
        // A scalar: written inside a list of one, the brackets then dropped.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return wrapped.mid(1, wrapped.size() - 2);
    }
    }
}

namespace {

// A character takes at most six in a quoted string: a control character or a lone half of a
// surrogate pair is written as a six-character escape; a half is counted so, paired or not.
qsizetype quotedSizeBound(const QString &text)
{
    qsizetype size = 2;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        size += (u < 0x20 || c.isSurrogate()) ? 6 : (u == u'"' || u == u'\\') ? 2 : 1;
    }
    return size;
}

// A number is written in at most 25 characters, in its shortest form or as an integer.
constexpr qsizetype kNumberSizeBound = 25;

} // namespace

qsizetype compactSizeBound(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return 5;
    case QJsonValue::Double:
        return kNumberSizeBound;
    case QJsonValue::String:
        return quotedSizeBound(value.toString());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        qsizetype size = 2 + std::max<qsizetype>(array.size() - 1, 0);
        for (const QJsonValue &item : array)
            size += compactSizeBound(item);
        return size;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        qsizetype size = 2 + std::max<qsizetype>(object.size() - 1, 0);
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            size += quotedSizeBound(it.key()) + 1 + compactSizeBound(it.value());
        return size;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return 4;
}

} // namespace mirvanto::json_text

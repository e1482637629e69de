#pragma once

#include "core/money/decimal.h"

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Helpers of the catalogue records (products, units, categories) beside the shared lenient
// readers of core/utils/lenient.h, which read their fields: lenient::idOf for whole numbers and
// references (a nested object reads as its "id"), lenient::toDecimalOrNull for decimals,
// lenient::textFormOrNull for texts kept as the server sent them, lenient::toBoolStrict for flags.
namespace mirvanto::product_json {

// Anything but a list gives an empty list; elements are trimmed and upper-cased, empty ones
// dropped; order and repeats stay.
QStringList readStringList(const QJsonValue &v);
// Anything but an object gives an empty map; keys trimmed and upper-cased, values trimmed,
// entries with an empty key or value dropped; of two keys that meet, the later value wins.
QMap<QString, QString> readStringMap(const QJsonValue &v);

// The first of the two values that is neither null nor absent.
QJsonValue firstPresent(const QJsonValue &a, const QJsonValue &b);
// A JSON number with every digit the value holds, or null for none.
QJsonValue numberOrNull(const std::optional<Decimal> &v);
QJsonValue intOrNull(const std::optional<qint64> &v);
QJsonValue textOrNull(const std::optional<QString> &v);

} // namespace mirvanto::product_json

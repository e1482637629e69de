#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The lenient readers of the catalogue records (products, units, categories). They differ from
// the shared ones in core/utils/lenient.h on purpose: flags are strict, a nested object reads as
// its "id", and texts keep what the server sent.
namespace mirvanto::product_json {

// null gives none; a whole number gives itself; a text gives the whole number it spells; an
// object with a non-null "id" gives that id read the same way; anything else (a fraction, a flag,
// a list) gives none.
std::optional<qint64> readInt(const QJsonValue &v);
// null gives none; a number gives itself; a text gives the decimal it spells (none when it does
// not parse); anything else gives none.
std::optional<double> readDouble(const QJsonValue &v);
// Anything but a list gives an empty list; elements are trimmed and upper-cased, empty ones
// dropped; order and repeats stay.
QStringList readStringList(const QJsonValue &v);
// Anything but an object gives an empty map; keys trimmed and upper-cased, values trimmed,
// entries with an empty key or value dropped; of two keys that meet, the later value wins.
QMap<QString, QString> readStringMap(const QJsonValue &v);

// The value's own text: a string as it is, a number in its shortest form (12, 2.5), a flag as
// true/false, a list or object as compact JSON; null and undefined give none.
std::optional<QString> textOf(const QJsonValue &v);
// textOf, or the empty text.
QString textOrEmpty(const QJsonValue &v);
// The first of the two values that is neither null nor absent.
QJsonValue firstPresent(const QJsonValue &a, const QJsonValue &b);
// A JSON number, or null for none.
QJsonValue numberOrNull(const std::optional<double> &v);
QJsonValue intOrNull(const std::optional<qint64> &v);
QJsonValue textOrNull(const std::optional<QString> &v);

} // namespace mirvanto::product_json

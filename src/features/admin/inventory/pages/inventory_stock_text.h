#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace mirvanto::inventory_text {

// The number of a value (a number, or a text holding one), else 0, with exactly three
// decimals: "12.500", "-2.000".
QString quantity(const QJsonValue &value);
// Whether the value reads below zero (exactly, from its decimal form).
bool isNegative(const QJsonValue &value);
// The value's text ("-" when the key is missing or null; an empty text stays empty); numbers
// and flags in their text form.
QString textOr(const QJsonObject &row, const QString &key, const QString &fallback = {"-"});
// An id: an integer, or a text holding a whole number; else none.
std::optional<qint64> idOf(const QJsonValue &value);

} // namespace mirvanto::inventory_text

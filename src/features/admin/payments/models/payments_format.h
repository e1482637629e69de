#pragma once

// Texts the payments and wallet screens share: amounts with grouping, the statement's date
// form, ISO timestamps as the server wrote them, and the plain text form of a failure or a
// reply body written after "Error: ".

#include "core/money/decimal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

namespace mirvanto::payments {

// `value` rounded half away from zero to `decimals`, "," between groups of three digits, "."
// before the decimals, a leading "-" for negatives (never "-0.00"). An invalid value reads 0.
QString groupedFixed(Decimal value, int decimals);

// An amount in its currency's decimals from the built-in table (2 for a code it lacks), no
// symbol: 1234.5 in USD is "1,234.50", 1500 in SLSH is "1,500". None reads as 0.
QString fmtAccountCurrency(std::optional<Decimal> amount, const QString &code);

// "yyyy/MM/dd h:mma": 2025/03/14 3:15PM.
QString pdfDateText(const QDateTime &time);
QString pdfDateText(const QDate &day);

// An ISO 8601 date or timestamp as written: one with "Z" or an offset in UTC, one without a
// zone as it stands; invalid for an empty text or one that does not parse.
QDateTime parseIso(const QString &text);

// A JSON value's text with blanks around it removed; empty for null, absent, lists and maps.
QString safeStr(const QJsonValue &value);

// An amount of a row as the server sent it (a number or a decimal text); none otherwise.
std::optional<Decimal> amountOf(const QJsonValue &value);
// The same with "," dropped from a text first: "1,234.5" reads 1234.5.
std::optional<Decimal> amountStrippingCommas(const QJsonValue &value);

// A reference to a record as a whole number: a JSON number or a text of one; none otherwise.
std::optional<qint64> idValue(const QJsonValue &value);

// The text form of a value: a text unchanged; a map as "{key: value, ...}", a list as
// "[a, b]", nested the same way; texts inside without quotes, null as null, booleans as true
// and false, numbers in plain decimal form.
QString textForm(const QJsonValue &value);

// What the red "Error: " lines show for a failure: the text form of the server's reply body
// when the failure carries one, else the failure's own text.
QString failureTextForm(std::exception_ptr error);

} // namespace mirvanto::payments

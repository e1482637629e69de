#pragma once

#include "core/money/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Lenient readers of server JSON: numbers that come as strings, flags that come as "1" or
// "yes", nested objects that come as ids or maps. Every model reads its fields through these;
// pick the variant the field needs instead of writing a new one.
//
// Each reader takes a QJsonValue; the forms taking a QJsonObject and a key read obj.value(key)
// (a missing key reads as undefined). Texts are trimmed before they are parsed. NaN and
// infinities never count as numbers, and JSON true/false never count as numbers.
namespace mirvanto::lenient {

// ---- Decimal numbers ----------------------------------------------------------------------

// A JSON number, or a text that parses as a decimal number ("12.5", "-3", "1e3"); else none.
std::optional<double> toDoubleOrNull(const QJsonValue &v);
// toDoubleOrNull, or def. "1,234.5" is not a number here.
double toDouble(const QJsonValue &v, double def = 0.0);
// As toDoubleOrNull, after every "," of a text is removed: "1,234.5" gives 1234.5.
std::optional<double> toDoubleStrippingCommasOrNull(const QJsonValue &v);
// toDoubleStrippingCommasOrNull, or def.
double toDoubleStrippingCommas(const QJsonValue &v, double def = 0.0);
// What toDoubleOrNull gives for a JSON string holding `text`, without making the QJsonValue.
std::optional<double> decimalOfText(const QString &text);

// ---- Exact amounts ------------------------------------------------------------------------
// Amounts, quantities and rates read exactly (Decimal::fromJson): a JSON number or a decimal
// text; none for anything else, and for a value too large for Decimal to hold.

std::optional<Decimal> toDecimalOrNull(const QJsonValue &v);
// toDecimalOrNull, or def.
Decimal toDecimal(const QJsonValue &v, Decimal def = {});
// As toDecimalOrNull, after every "," of a text is removed: "1,234.5" gives 1234.5.
std::optional<Decimal> toDecimalStrippingCommasOrNull(const QJsonValue &v);
// toDecimalStrippingCommasOrNull, or def.
Decimal toDecimalStrippingCommas(const QJsonValue &v, Decimal def = {});

// ---- Whole numbers ------------------------------------------------------------------------
// Results outside the range of the return type give none (or def).

// A JSON number (a fraction is truncated toward zero), or a text of a whole number ("5",
// "-3"); a text with a fraction ("5.0", "5.7") gives none.
std::optional<int> toIntOrNull(const QJsonValue &v);
// toIntOrNull, or def.
int toInt(const QJsonValue &v, int def = 0);
// Any JSON number or decimal text, truncated toward zero: 5.7, "5.0" and "5.7" give 5.
std::optional<int> toIntFromDecimalOrNull(const QJsonValue &v);
// toIntFromDecimalOrNull, or def.
int toIntFromDecimal(const QJsonValue &v, int def = 0);
// Whole values only: a JSON number without a fraction (5, 5.0) or a whole-number text; 5.7
// and "5.0" give none.
std::optional<int> toIntStrictOrNull(const QJsonValue &v);
// toIntStrictOrNull, or def.
int toIntStrict(const QJsonValue &v, int def = 0);
// As toIntOrNull, for 64-bit values (amounts in minor units, large counters).
std::optional<qint64> toInt64OrNull(const QJsonValue &v);
// toInt64OrNull, or def.
qint64 toInt64(const QJsonValue &v, qint64 def = 0);

// ---- Flags --------------------------------------------------------------------------------

// true/false, the numbers 1/0, or the texts "true"/"false", "1"/"0", "yes"/"no" (any case,
// trimmed); anything else gives none.
std::optional<bool> toBoolOrNull(const QJsonValue &v);
// toBoolOrNull, or def.
bool toBool(const QJsonValue &v, bool def = false);
// JSON true or false only; anything else (including "true" and 1) gives def. With the default
// def this is "is it JSON true".
bool toBoolStrict(const QJsonValue &v, bool def = false);

// ---- Texts --------------------------------------------------------------------------------

// A string as it stands, a number as text (whole numbers without ".0": 5, not 5.0), a flag as
// "true"/"false"; null, undefined, lists and objects give def.
QString toString(const QJsonValue &v, const QString &def = {});
// toString, trimmed; a result that is empty after trimming gives def.
QString toTrimmedString(const QJsonValue &v, const QString &def = {});
// The value's own text, whatever its type: a string as it is, a number and a flag as toString
// writes them, a list or object as compact JSON; null and undefined give none.
std::optional<QString> textFormOrNull(const QJsonValue &v);
// textFormOrNull, or def.
QString textForm(const QJsonValue &v, const QString &def = {});
// The first of `keys` whose value is neither null nor absent; def when there is none.
QJsonValue firstPresent(const QJsonObject &o, std::initializer_list<const char *> keys,
                        const QJsonValue &def = QJsonValue(QJsonValue::Undefined));

// ---- Nested object-or-id ------------------------------------------------------------------

// The id of a reference that may come as a whole number (7), a whole-number text ("7") or an
// object carrying "id" ({"id": 7, ...}); else none.
std::optional<qint64> idOf(const QJsonValue &v);
// A record id the server gave: as idOf, and only when positive (the client numbers its own
// local records below zero, so a server id of 0 or less is a bad reply, never a record).
std::optional<qint64> serverIdOf(const QJsonValue &v);
// The display name of a reference that may come as a text or as an object: a non-empty text
// trimmed, or the first of `keys` whose value (as toString) is non-empty after trimming; else
// an empty text.
QString nameOf(const QJsonValue &v, const QStringList &keys = {QStringLiteral("name")});

// ---- Dates --------------------------------------------------------------------------------

// A date from "yyyy-MM-dd" or from an ISO 8601 timestamp (its date as written, whatever its
// offset); an invalid QDate otherwise.
QDate toDate(const QJsonValue &v);
// An ISO 8601 timestamp ("2024-05-01T10:00:00Z", with or without fraction or offset; a blank in
// place of "T" is accepted; a bare date is local midnight); an invalid QDateTime otherwise.
QDateTime toDateTime(const QJsonValue &v);
// What toDateTime gives for a JSON string holding `text`, without making the QJsonValue.
QDateTime dateTimeOfText(const QString &text);

// ---- Lists and pages ----------------------------------------------------------------------

// Where a page object keeps its rows. Pick the one the reply's Part names.
enum class PageRows {
    ResultsOrData,     // "results" when it is a list, else "data" when it is a list
    ResultsOnly,       // "results" when it is a list
    ResultsKeyDecides, // "results" when the key is there (no list unless it is one), else "data"
};

// The rows of a list reply: a bare list, or a page object's rows as `rows` says; none when the
// reply holds no list.
std::optional<QJsonArray> listOrNull(const QJsonValue &v, PageRows rows = PageRows::ResultsOrData);
// listOrNull, or an empty list.
QJsonArray listOf(const QJsonValue &v, PageRows rows = PageRows::ResultsOrData);
// The objects of a list in their order; other elements are skipped.
QList<QJsonObject> objectsOf(const QJsonArray &rows);
// A page object's "next" link (trimmed), or an empty text when there is none: not a text, blank,
// or the texts "null" and "false".
QString nextLink(const QJsonValue &v);

// One reply of a paged list: its rows, its "next" link and its "count".
struct Page
{
    std::optional<QJsonArray> rows; // listOrNull
    QString next;                   // nextLink
    std::optional<int> count;       // toIntOrNull of a page object's "count"
};
Page pageOf(const QJsonValue &v, PageRows rows = PageRows::ResultsOrData);

// ---- The same readers on an object field --------------------------------------------------

std::optional<double> toDoubleOrNull(const QJsonObject &o, const QString &key);
double toDouble(const QJsonObject &o, const QString &key, double def = 0.0);
std::optional<double> toDoubleStrippingCommasOrNull(const QJsonObject &o, const QString &key);
double toDoubleStrippingCommas(const QJsonObject &o, const QString &key, double def = 0.0);
std::optional<Decimal> toDecimalOrNull(const QJsonObject &o, const QString &key);
Decimal toDecimal(const QJsonObject &o, const QString &key, Decimal def = {});
std::optional<Decimal> toDecimalStrippingCommasOrNull(const QJsonObject &o, const QString &key);
Decimal toDecimalStrippingCommas(const QJsonObject &o, const QString &key, Decimal def = {});
std::optional<int> toIntOrNull(const QJsonObject &o, const QString &key);
int toInt(const QJsonObject &o, const QString &key, int def = 0);
std::optional<int> toIntFromDecimalOrNull(const QJsonObject &o, const QString &key);
int toIntFromDecimal(const QJsonObject &o, const QString &key, int def = 0);
std::optional<int> toIntStrictOrNull(const QJsonObject &o, const QString &key);
int toIntStrict(const QJsonObject &o, const QString &key, int def = 0);
std::optional<qint64> toInt64OrNull(const QJsonObject &o, const QString &key);
qint64 toInt64(const QJsonObject &o, const QString &key, qint64 def = 0);
std::optional<bool> toBoolOrNull(const QJsonObject &o, const QString &key);
bool toBool(const QJsonObject &o, const QString &key, bool def = false);
bool toBoolStrict(const QJsonObject &o, const QString &key, bool def = false);
// A literal key would otherwise convert to the bool default of the value form.
inline bool toBool(const QJsonObject &o, const char *key, bool def = false)
{
    return toBool(o, QString::fromUtf8(key), def);
}
inline bool toBoolStrict(const QJsonObject &o, const char *key, bool def = false)
{
    return toBoolStrict(o, QString::fromUtf8(key), def);
}
QString toString(const QJsonObject &o, const QString &key, const QString &def = {});
QString toTrimmedString(const QJsonObject &o, const QString &key, const QString &def = {});
std::optional<qint64> idOf(const QJsonObject &o, const QString &key);
QString nameOf(const QJsonObject &o, const QString &key,
               const QStringList &keys = {QStringLiteral("name")});
QDate toDate(const QJsonObject &o, const QString &key);
QDateTime toDateTime(const QJsonObject &o, const QString &key);

} // namespace mirvanto::lenient

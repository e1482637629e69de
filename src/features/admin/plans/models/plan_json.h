#pragma once

// The readers the plan records share: strict fields that fail the whole record, and the lenient
// defaults the records give missing or odd values.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace mirvanto::plan_json {

// Throws the record error for `record` and `key`.
[[noreturn]] void fail(const char *record, const QString &key, const char *what);

// A JSON number without a fraction; throws otherwise (a missing key included).
qint64 strictInt(const QJsonObject &o, const char *record, const char *key);
// None for null or missing; else as strictInt.
std::optional<qint64> optionalInt(const QJsonObject &o, const char *record, const char *key);
// None for null or missing; else a JSON number truncated toward zero; throws otherwise.
std::optional<qint64> optionalTruncated(const QJsonObject &o, const char *record, const char *key);
// The text form of the value, `def` for null or missing.
QString text(const QJsonObject &o, const char *key, const QString &def = {});
// The text form must read as a date or date-time; throws otherwise.
QDateTime strictDate(const QJsonObject &o, const char *record, const char *key);
// An invalid QDateTime for null, missing or text that does not read.
QDateTime lenientDate(const QJsonObject &o, const char *key);
// 0 for null or missing, a number as it is, a text parsed as a decimal number (0 when not).
double lenientDecimal(const QJsonObject &o, const char *key);
// The value when it is a JSON boolean, else `def`.
bool flagOr(const QJsonObject &o, const char *key, bool def);
// Throws when the key holds something other than null or a text.
void requireTextOrNull(const QJsonObject &o, const char *record, const char *key);
// Throws when the key holds something other than null or an integer.
void requireIntOrNull(const QJsonObject &o, const char *record, const char *key);
// Throws when the key holds something other than null or a boolean.
void requireBoolOrNull(const QJsonObject &o, const char *record, const char *key);

} // namespace mirvanto::plan_json

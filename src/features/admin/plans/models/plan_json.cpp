/*
 * Reads single fields out of a JSON object for the plan, task and user records. The strict readers
 * and the require checks end in fail(), whose exception abandons the whole record; the lenient
 * ones return a default instead. A missing key arrives as an undefined value, which is why null
 * and undefined are tested together.
 */
#include "features/admin/plans/models/plan_json.h"

#include "core/utils/lenient.h"
#include "platform/user_facing_error.h"

#include <cmath>
#include <limits>

namespace mirvanto::plan_json {

namespace {

// JSON numbers are read as doubles, so 7.0 passes as 7 while 7.5 gives none.
std::optional<qint64> wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // The bound lies inside the qint64 range (about 9.22e18), because casting a double beyond that
    // range is undefined.
    if (d < -9.0e18 || d > 9.0e18) return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

// For record "plan" and key "id" the text ends: sent a plan that could not be read: "id" is not an
// integer.
void fail(const char *record, const QString &key, const char *what)
{
    throw UserFacingError(QStringLiteral("The server sent a %1 that could not be read: \"%2\" %3.")
                              .arg(QLatin1String(record), key, QLatin1String(what)));
}

qint64 strictInt(const QJsonObject &o, const char *record, const char *key)
{
    const auto value = wholeNumber(o.value(QLatin1String(key)));
    if (!value) fail(record, QLatin1String(key), "is not an integer");
    // Reading the value is valid here because fail() does not return.
    return *value;
}

std::optional<qint64> optionalInt(const QJsonObject &o, const char *record, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    return strictInt(o, record, key);
}

std::optional<qint64> optionalTruncated(const QJsonObject &o, const char *record, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    // A value of another type becomes NaN, so the one test below refuses wrong types, non-finite
    // numbers and numbers out of range.
    const double d = v.isDouble() ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(d) || d < -9.0e18 || d > 9.0e18)
        fail(record, QLatin1String(key), "is not a number");
    // Truncation goes toward zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<qint64>(std::trunc(d));
}

QString text(const QJsonObject &o, const char *key, const QString &def)
{
    return lenient::textForm(o.value(QLatin1String(key)), def);
}

QDateTime strictDate(const QJsonObject &o, const char *record, const char *key)
{
    const auto form = lenient::textFormOrNull(o.value(QLatin1String(key)));
    // Null or missing takes the same path as unreadable text: an invalid date, which then throws.
    const QDateTime date = form ? lenient::dateTimeOfText(*form) : QDateTime();
    if (!date.isValid()) fail(record, QLatin1String(key), "is not a date");
    return date;
}

QDateTime lenientDate(const QJsonObject &o, const char *key)
{
    const auto form = lenient::textFormOrNull(o.value(QLatin1String(key)));
    return form ? lenient::dateTimeOfText(*form) : QDateTime();
}

double lenientDecimal(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) return 0.0;
    if (v.isDouble()) return std::isfinite(v.toDouble()) ? v.toDouble() : 0.0;
    const auto form = lenient::textFormOrNull(v);
    // Text that does not parse ends as 0.0, the same as a missing value.
    return form ? lenient::decimalOfText(*form).value_or(0.0) : 0.0;
}

// Numbers and texts are not converted: 1 or "true" gives `def`.
bool flagOr(const QJsonObject &o, const char *key, bool def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : def;
}

void requireTextOrNull(const QJsonObject &o, const char *record, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull() && !v.isString())
        fail(record, QLatin1String(key), "is not a text");
}

void requireIntOrNull(const QJsonObject &o, const char *record, const char *key)
{
    // The result is dropped on purpose; the call is made for the exception it throws on a wrong
    // type.
    optionalInt(o, record, key);
}

void requireBoolOrNull(const QJsonObject &o, const char *record, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull() && !v.isBool())
        fail(record, QLatin1String(key), "is not a flag");
}

} // namespace mirvanto::plan_json

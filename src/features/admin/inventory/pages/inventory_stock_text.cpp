/*
 * Turns loosely typed JSON fields into quantity text, a sign test, display text and ids, leaving
 * the actual parsing to the lenient helpers.
 */
#include "features/admin/inventory/pages/inventory_stock_text.h"

#include "core/money/decimal.h"
#include "core/utils/lenient.h"

namespace mirvanto::inventory_text {

QString quantity(const QJsonValue &value)
{
    return lenient::toDecimal(value).groupedFixed(3);
}

bool isNegative(const QJsonValue &value)
{
    // Below zero at the four decimals stock is kept in.
    return lenient::toDecimalStrippingCommas(value).rounded(4).isNegative();
}

QString textOr(const QJsonObject &row, const QString &key, const QString &fallback)
{
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull()) return fallback;
    // Strings go back untouched, empty ones included; other kinds take the lenient text form,
    // which is also given the fallback.
    if (v.isString()) return v.toString();
    return lenient::textForm(v, fallback);
}

std::optional<qint64> idOf(const QJsonValue &value)
{
    return lenient::toInt64OrNull(value);
}

} // namespace mirvanto::inventory_text

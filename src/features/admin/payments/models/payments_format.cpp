/*
 * Turns loosely typed reply values, decimals and dates into the texts shown on screen, and reads
 * ISO times and ids back out of them. Amounts end in groupedFixed(), while single JSON values and
 * failed reply bodies both become an OrderedJson tree that nestedForm() walks, so they print by
 * one set of rules. Nothing here keeps state, so calls may come in any order.
 */
#include "features/admin/payments/models/payments_format.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "core/utils/ordered_json.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonArray>
#include <QLocale>
#include <QStringList>

namespace mirvanto::payments {

QString groupedFixed(Decimal value, int decimals)
{
    return (value.isValid() ? value : Decimal()).groupedFixed(decimals);
}

QString fmtAccountCurrency(std::optional<Decimal> amount, const QString &code)
{
    // The code is trimmed and upper-cased before the lookup, so " usd " finds the entry of USD.
    const int decimals = TilloraCurrencies::decimalPlacesFor(code.trimmed().toUpper());
    return groupedFixed(amount.value_or(Decimal()), decimals).trimmed();
}

QString pdfDateText(const QDateTime &time)
{
    // The C locale keeps digits and AM/PM the same whatever language the user runs. A bare day
    // arrives here as midnight and so reads 12:00AM.
    return QLocale::c().toString(time, QStringLiteral("yyyy/MM/dd h:mmAP"));
}

QString pdfDateText(const QDate &day)
{
    return pdfDateText(QDateTime(day, QTime(0, 0)));
}

QDateTime parseIso(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty()) return {};
    QString iso = text;
    // Index 10 is the first character after yyyy-MM-dd, so "2025-03-14 15:15" is parsed as
    // "2025-03-14T15:15".
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(iso, Qt::ISODate);
        if (!day.isValid()) return {};
        return QDateTime(day, QTime(0, 0));
    }
    // Only a text that named its zone is converted: "2025-03-14T15:15:00+02:00" becomes 13:15 UTC.
    // A text without one keeps its clock reading as local time.
    if (parsed.timeSpec() == Qt::OffsetFromUTC || parsed.timeSpec() == Qt::UTC)
        return parsed.toUTC();
    return parsed;
}

QString safeStr(const QJsonValue &value)
{
    return lenient::toString(value).trimmed();
}

std::optional<Decimal> amountOf(const QJsonValue &value)
{
    return lenient::toDecimalOrNull(value);
}

std::optional<Decimal> amountStrippingCommas(const QJsonValue &value)
{
    return lenient::toDecimalStrippingCommasOrNull(value);
}

std::optional<qint64> idValue(const QJsonValue &value)
{
    if (value.isObject()) return std::nullopt;
    return lenient::idOf(value);
}

namespace {

QString numberText(double d)
{
    // Seventeen significant digits identify a double exactly, so the fallback loses nothing when
    // no Decimal can be made.
    const auto exact = Decimal::fromDouble(d);
    if (exact) return exact->toText();
    return QString::number(d, 'g', 17);
}

// Recurses through lists and maps; in a map, keys and items run in parallel, so entry i pairs
// keys[i] with items[i]. {"a": [1, true]} gives {a: [1, true]}.
QString nestedForm(const OrderedJson &value)
{
    if (value.isArray()) {
        QStringList items;
        for (const OrderedJson &item : value.items)
            items << nestedForm(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.isObject()) {
        QStringList entries;
        for (qsizetype i = 0; i < value.keys.size(); ++i)
            entries << value.keys.at(i) + QStringLiteral(": ") + nestedForm(value.items.at(i));
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    const QJsonValue &scalar = value.scalar;
    switch (scalar.type()) {
    case QJsonValue::Bool:
        return scalar.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return numberText(scalar.toDouble());
    case QJsonValue::String:
        return scalar.toString();
    default:
        return QStringLiteral("null");
    }
}

} // namespace

QString textForm(const QJsonValue &value)
{
    return nestedForm(OrderedJson::fromJson(value));
}

QString failureTextForm(std::exception_ptr error)
{
    try {
        // Rethrowing is how the concrete type behind the pointer is recovered. A null pointer
        // throws nothing and, like other exception types, falls through to failureOwnText().
        if (error) std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        const QJsonValue &body = failure.body();
        if (!body.isNull() && !body.isUndefined())
            return nestedForm(OrderedJson::body(failure.rawBody(), body));
        return failureOwnText(error);
    } catch (...) {
    }
    return failureOwnText(error);
}

} // namespace mirvanto::payments

#include "shared/data/tillora_currency_display_data.h"

#include "core/utils/number_format.h"
#include "shared/data/tillora_currencies.h"

namespace mirvanto {

namespace {

bool isNormalCode(QStringView code)
{
    if (code.isEmpty()) return false;
    for (const QChar c : code)
        if (c.isSpace() || c.isLower()) return false;
    return true;
}

QString upperTrimmed(const QString &code)
{
    return isNormalCode(code) ? code : code.trimmed().toUpper();
}

// A numeric text with every "," removed, trimmed; 0 when it does not parse.
double parseAmountText(QStringView text)
{
    if (!text.contains(u',')) return NumberFormat::parseDecimal(text).value_or(0.0);
    QString stripped = text.toString();
    stripped.remove(u',');
    return NumberFormat::parseDecimal(stripped).value_or(0.0);
}

// A few entries: a scan with string compares is cheaper than hashing the code.
template <typename Map> auto findCode(const Map &map, const QString &code)
{
    if (map.size() > 12) return map.constFind(code);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (it.key() == code) return it;
    return map.constEnd();
}

double positiveRate(const QHash<QString, double> &rates, const QString &code)
{
    const auto it = findCode(rates, code);
    return it == rates.constEnd() || !(it.value() > 0) ? 0.0 : it.value();
}

} // namespace

TilloraAmount::TilloraAmount(const QString &text)
    : m_value(parseAmountText(text))
{}

TilloraAmount::TilloraAmount(QStringView text)
    : m_value(parseAmountText(text))
{}

TilloraAmount::TilloraAmount(const QJsonValue &value)
{
    if (value.isDouble())
        m_value = value.toDouble();
    else if (value.isString())
        m_value = parseAmountText(value.toString());
}

TilloraAmount::TilloraAmount(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        m_value = value.toDouble();
        break;
    case QMetaType::QString:
        m_value = parseAmountText(value.toString());
        break;
    case QMetaType::QJsonValue:
        m_value = TilloraAmount(value.toJsonValue()).value();
        break;
    default:
        m_value = value.canConvert<QString>() ? parseAmountText(value.toString()) : 0.0;
        break;
    }
}

QString TilloraCurrencyDisplayData::normalizeCode(const QString &code) const
{
    const QString normal = upperTrimmed(code);
    if (!normal.isEmpty()) return normal;
    // Blank while the business's base is not known: amounts then name no currency.
    return upperTrimmed(baseCurrency);
}

QString TilloraCurrencyDisplayData::displayCurrencyLabel() const
{
    return autoExchange ? normalizeCode(displayCurrency) : baseCurrencyLabel();
}

QString TilloraCurrencyDisplayData::baseCurrencyLabel() const
{
    return normalizeCode(baseCurrency);
}

QString TilloraCurrencyDisplayData::symbolFor(const QString &code) const
{
    const QString normal = normalizeCode(code);
    const auto it = findCode(symbols, normal);
    if (it != symbols.constEnd()) {
        const QString symbol = it.value().trimmed();
        if (!symbol.isEmpty()) return symbol;
    }
    return TilloraCurrencies::defaultSymbolFor(normal);
}

QString TilloraCurrencyDisplayData::columnLabel(const QString &heading) const
{
    const QString code = displayCurrencyLabel();
    if (code.isEmpty()) return heading;
    return heading + QStringLiteral(" (") + code + u')';
}

bool TilloraCurrencyDisplayData::canConvert(const QString &source, const QString &target) const
{
    return convertNormalized(1.0, normalizeCode(source), normalizeCode(target), baseCurrencyLabel())
        .has_value();
}

std::optional<double> TilloraCurrencyDisplayData::convert(TilloraAmount amount,
                                                          const QString &source,
                                                          const QString &target) const
{
    return convertNormalized(amount.value(), normalizeCode(source), normalizeCode(target),
                             baseCurrencyLabel());
}

std::optional<double> TilloraCurrencyDisplayData::convertNormalized(double value,
                                                                    const QString &from,
                                                                    const QString &to,
                                                                    const QString &base) const
{
    if (from == to) return value;
    double inBase = value;
    if (from != base) {
        const double rate = positiveRate(rates, from);
        if (rate <= 0) return std::nullopt;
        inBase = value / rate;
    }
    if (to == base) return inBase;
    const double rate = positiveRate(rates, to);
    if (rate <= 0) return std::nullopt;
    return inBase * rate;
}

double TilloraCurrencyDisplayData::valueInCurrency(TilloraAmount amount, const QString &source,
                                                   const QString &target) const
{
    const double value = amount.value();
    const QString from = normalizeCode(source);
    const QString to = normalizeCode(target);
    if (from == to) return value;
    const QString base = baseCurrencyLabel();

    double inBase = value;
    if (from != base) {
        const double rate = positiveRate(rates, from);
        if (rate <= 0) return value;
        inBase = value / rate;
        if (to == base) return inBase;
    }
    const double rate = positiveRate(rates, to);
    return rate > 0 ? inBase * rate : inBase;
}

double TilloraCurrencyDisplayData::valueInDisplayCurrency(TilloraAmount amount,
                                                          const QString &source) const
{
    return valueInCurrency(amount, source, displayCurrencyLabel());
}

QString TilloraCurrencyDisplayData::money(TilloraAmount amount, const QString &sourceCurrency,
                                          bool compactRequested) const
{
    if (!loaded) return QStringLiteral("...");

    // Codes are normalised once here; the routines below take them as they are.
    const QString base = baseCurrencyLabel();
    const QString source = sourceCurrency.isEmpty() ? base : normalizeCode(sourceCurrency);
    const QString &label = autoExchange ? normalizeCode(displayCurrency) : base;
    const std::optional<double> converted = convertNormalized(amount.value(), source, label, base);
    // No rate to convert with: the amount keeps its own currency rather than borrowing the
    // display currency's symbol.
    const QString &code = converted ? label : source;
    const double value = converted ? *converted : amount.value();

    QString text;
    text.reserve(32);
    std::optional<QString> compactText;
    if (compactRequested && compact) compactText = NumberFormat::compact(value);
    const TilloraCurrencyOption *row = TilloraCurrencies::findBuiltIn(code);
    if (compactText)
        text = *compactText;
    else
        NumberFormat::fixed(row ? row->decimalPlaces : 2).appendTo(text, value);

    const auto own = findCode(symbols, code);
    const QString ownSymbol = own != symbols.constEnd() ? own.value().trimmed() : QString();
    if (!ownSymbol.isEmpty())
        text += ownSymbol;
    else if (row && !row->symbol.isEmpty())
        text += row->symbol;
    else
        text += code;
    return text;
}

QString TilloraCurrencyDisplayData::moneyFromBase(TilloraAmount amount, bool compactRequested) const
{
    return money(amount, baseCurrencyLabel(), compactRequested);
}

} // namespace mirvanto

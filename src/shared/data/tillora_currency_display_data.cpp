/*
 * Turns amounts of several input types into exact values, converts them between currencies and
 * writes them as money texts. An amount is read once into a TilloraAmount, which holds either a
 * Decimal or, for numbers too large for one, a double. Conversions go through the base currency:
 * divide by the source's rate, then multiply by the target's. Codes are normalised before the
 * symbols and rates are looked up, so both maps must be keyed by trimmed, upper-case codes.
 * Nothing here changes the display data, and money() writes a placeholder until the loaded flag is
 * set.
 */
#include "shared/data/tillora_currency_display_data.h"

#include "core/utils/number_format.h"
#include "shared/data/tillora_currencies.h"

#include <cmath>

namespace mirvanto {

namespace {

// True when trimming and upper-casing would leave the code as it is, which lets upperTrimmed hand
// back the same string without building a new one. An empty code is not normal and takes the
// slower path, which also gives an empty result.
bool isNormalCode(QStringView code)
{
    if (code.isEmpty()) return false;
    for (const QChar c : code)
        if (c.isSpace() || c.isLower()) return false;
    return true;
}

// What a money text writes after the amount: the business's symbol of the code (blank ones
// ignored), else the built-in one, else the code.
QString moneySuffix(const QHash<QString, QString> &symbols, const QString &code,
                    const TilloraCurrencyOption *row)
{
    // The lookup is exact, so the code must already be normalised. A blank code without a symbol
    // of its own and without a built-in row gives an empty suffix, and the amount then stands
    // alone.
    const auto own = symbols.constFind(code);
    const QString ownSymbol = own != symbols.constEnd() ? own.value().trimmed() : QString();
    if (!ownSymbol.isEmpty()) return ownSymbol;
    if (row && !row->symbol.isEmpty()) return row->symbol;
    return code;
}

QString upperTrimmed(const QString &code)
{
    return isNormalCode(code) ? code : code.trimmed().toUpper();
}

// A plain decimal text cut after its twelfth decimal: cutting keeps every rounding to twelve
// decimals or fewer exact, where reading would round twice (0.0049999999999999 to 0.005).
QStringView cutPastTwelveDecimals(QStringView text)
{
    const qsizetype point = text.indexOf(u'.');
    // Nothing is cut unless the fraction is longer than Decimal keeps: "1.25" passes through,
    // while a fraction of fourteen digits loses its last two. Commas in the whole part do not
    // matter, since only what follows the point is examined.
    if (point < 0 || text.size() - point - 1 <= Decimal::kDecimals) return text;
    for (qsizetype i = point + 1; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return text; // an exponent or trailing blanks: read it whole
    }
    return text.left(point + 1 + Decimal::kDecimals);
}

// The rate of `code` when it is above 0.
std::optional<Decimal> positiveRate(const QHash<QString, Decimal> &rates, const QString &code)
{
    // A rate of zero or less counts as missing, so no caller divides by zero or flips the sign of
    // an amount.
    const auto it = rates.constFind(code);
    if (it == rates.constEnd() || !it.value().isPositive()) return std::nullopt;
    return it.value();
}

} // namespace

TilloraAmount::TilloraAmount(double number, std::optional<Decimal> exact)
{
    // The exact value wins whenever there is a valid one. Otherwise only a finite number of at
    // least 1e15 in size, of either sign, is kept as a double; NaN, infinity and smaller numbers
    // leave the amount at its default value.
    if (exact && exact->isValid())
        m_value = *exact;
    else if (std::isfinite(number) && std::fabs(number) >= 1e15)
        m_outside = number;
}

void TilloraAmount::readText(QStringView text)
{
    // Trimming comes before cutting, because a trailing blank would look like a non-digit in the
    // fraction and stop the cut.
    const QStringView trimmed = text.trimmed();
    const std::optional<Decimal> v =
        Decimal::parse(cutPastTwelveDecimals(trimmed), Decimal::Commas::Strip);
    if (v && v->isValid()) {
        m_value = *v;
        return;
    }
    // Reached when Decimal cannot take the text. The double read here is passed on without an
    // exact value, so it counts only from 1e15 up: "2,000,000,000,000,000" can survive as 2e15,
    // while a smaller number ends as the default amount.
    QString stripped = trimmed.toString();
    stripped.remove(u',');
    if (const std::optional<double> number = NumberFormat::parseDecimal(stripped))
        *this = TilloraAmount(*number, std::nullopt);
}

TilloraAmount::TilloraAmount(const QString &text)
{
    readText(text);
}

TilloraAmount::TilloraAmount(QStringView text)
{
    readText(text);
}

// Numbers and texts are read; a bool, null, array or object leaves the default amount.
TilloraAmount::TilloraAmount(const QJsonValue &value)
{
    if (value.isDouble())
        *this = TilloraAmount(value.toDouble());
    else if (value.isString())
        readText(value.toString());
}

TilloraAmount::TilloraAmount(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        *this = TilloraAmount(value.toDouble());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        m_value = Decimal::fromInt(value.toLongLong());
        break;
    // Unsigned 64-bit values can exceed what toLongLong holds, so they are read through their
    // decimal text instead.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        readText(value.toString());
        break;
    case QMetaType::QString:
        readText(value.toString());
        break;
    case QMetaType::QJsonValue:
        *this = TilloraAmount(value.toJsonValue());
        break;
    default:
        // Other types are read through their text form when they have one; an invalid variant has
        // none and keeps the default amount.
        if (value.canConvert<QString>()) readText(value.toString());
        break;
    }
}

// A blank code falls back to the base, so callers can pass an empty source or target to mean the
// base currency.
QString TilloraCurrencyDisplayData::normalizeCode(const QString &code) const
{
    const QString normal = upperTrimmed(code);
    if (!normal.isEmpty()) return normal;
    // Blank while the business's base is not known: amounts then name no currency.
    return upperTrimmed(baseCurrency);
}

// With automatic exchange on but no display currency set, normalizeCode falls back to the base, so
// the label is blank only when the base is blank too.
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
    const auto it = symbols.constFind(normal);
    // A symbol made of blanks counts as not set and falls through to the default one.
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
    // Runs a conversion of 1 and looks only at whether a result came back, so this answer and
    // convert() cannot disagree about which rates are needed.
    return convertNormalized(Decimal::fromInt(1), normalizeCode(source), normalizeCode(target),
                             baseCurrencyLabel())
        .has_value();
}

std::optional<Decimal> TilloraCurrencyDisplayData::convert(TilloraAmount amount,
                                                           const QString &source,
                                                           const QString &target) const
{
    return convertNormalized(amount.value(), normalizeCode(source), normalizeCode(target),
                             baseCurrencyLabel());
}

// Takes codes already normalised and the base's label. With a source rate of 4 and a target rate
// of 10, 20 becomes 20 / 4 = 5 in the base, then 5 * 10 = 50. The base's own rate is not looked
// up, so the map need not hold it, and equal codes need no rate at all.
std::optional<Decimal> TilloraCurrencyDisplayData::convertNormalized(const Decimal &value,
                                                                     const QString &from,
                                                                     const QString &to,
                                                                     const QString &base) const
{
    if (from == to) return value;
    Decimal inBase = value;
    if (from != base) {
        const std::optional<Decimal> rate = positiveRate(rates, from);
        if (!rate) return std::nullopt;
        inBase = Decimal::convert(value, *rate, Decimal::RateDirection::Divide);
    }
    if (to == base) return inBase;
    const std::optional<Decimal> rate = positiveRate(rates, to);
    if (!rate) return std::nullopt;
    return Decimal::convert(inBase, *rate, Decimal::RateDirection::Multiply);
}

// Follows the same two steps as convertNormalized but returns the last value reached instead of
// none. With a source rate of 4, an amount of 20 and no target rate, the result is 5, in the base;
// with no source rate it stays 20. The caller is not told which currency it got.
Decimal TilloraCurrencyDisplayData::valueInCurrency(TilloraAmount amount, const QString &source,
                                                    const QString &target) const
{
    const Decimal &value = amount.value();
    const QString from = normalizeCode(source);
    const QString to = normalizeCode(target);
    if (from == to) return value;
    const QString base = baseCurrencyLabel();

    Decimal inBase = value;
    if (from != base) {
        const std::optional<Decimal> rate = positiveRate(rates, from);
        if (!rate) return value;
        inBase = Decimal::convert(value, *rate, Decimal::RateDirection::Divide);
        if (to == base) return inBase;
    }
    const std::optional<Decimal> rate = positiveRate(rates, to);
    return rate ? Decimal::convert(inBase, *rate, Decimal::RateDirection::Multiply) : inBase;
}

Decimal TilloraCurrencyDisplayData::valueInDisplayCurrency(TilloraAmount amount,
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
    // The short form needs both the caller's request and the user's setting; either one alone
    // gives the full amount.
    const bool shortForm = compactRequested && compact;

    QString text;
    // The code starts as the source and changes to the label only once a conversion succeeds, so
    // the decimals and suffix chosen below match the currency the number is really in.
    QString code = source;
    const TilloraCurrencyOption *row = nullptr;
    if (const std::optional<double> outside = amount.outside()) {
        // Past Decimal's range only a double can hold the amount; it is shown as such.
        double value = *outside;
        // Gives 0 for a missing rate, which the check below takes as "cannot convert".
        const auto rateOf = [this](const QString &c) {
            const std::optional<Decimal> r = positiveRate(rates, c);
            return r ? r->toDouble() : 0.0;
        };
        const double from = source == base ? 1.0 : rateOf(source);
        const double to = label == base ? 1.0 : rateOf(label);
        // The same divide and multiply as in convertNormalized, on doubles: 2e15 with rates 4 and
        // 10 gives 2e15 / 4 * 10 = 5e15. Without both rates, value and code stay those of the
        // source.
        if (source == label || (from > 0 && to > 0)) {
            if (source != label) value = value / from * to;
            code = label;
        }
        row = TilloraCurrencies::findBuiltIn(code);
        const std::optional<QString> compactText =
            shortForm ? NumberFormat::compact(value) : std::nullopt;
        if (compactText)
            text = *compactText;
        else
            NumberFormat::fixed(row ? row->decimalPlaces : 2).appendTo(text, value);
    } else {
        const std::optional<Decimal> converted =
            convertNormalized(amount.value(), source, label, base);
        // No rate to convert with: the amount keeps its own currency rather than borrowing the
        // display currency's symbol.
        if (converted && converted->isValid()) code = label;
        // A conversion whose result is not a valid Decimal is handled like a missing rate: the
        // original amount is shown with its own code. Value and code must switch under the same
        // condition.
        const Decimal value = converted && converted->isValid() ? *converted : amount.value();
        row = TilloraCurrencies::findBuiltIn(code);
        // The short form ("1.2K") only abbreviates; the amount itself stays exact.
        const std::optional<QString> compactText =
            shortForm ? NumberFormat::compact(value) : std::nullopt;
        text = compactText ? *compactText : value.groupedFixed(row ? row->decimalPlaces : 2);
    }

    return text + moneySuffix(symbols, code, row);
}

// Does the work that depends only on the currency, so a column of amounts does not repeat the code
// and symbol lookups for each one. The request is stored as given, because a form that is not
// direct replays it through the full money().
TilloraCurrencyDisplayData::MoneyForm
TilloraCurrencyDisplayData::moneyForm(const QString &sourceCurrency, bool compactRequested) const
{
    MoneyForm form;
    form.sourceCurrency = sourceCurrency;
    form.compact = compactRequested;
    if (!loaded) return form;
    // As money() takes an amount that needs no conversion: in its own code.
    const QString base = baseCurrencyLabel();
    const QString source = sourceCurrency.isEmpty() ? base : normalizeCode(sourceCurrency);
    const QString label = autoExchange ? normalizeCode(displayCurrency) : base;
    // A conversion or a short form depends on the amount itself, so neither can be prepared here
    // and the form stays not direct.
    if (source != label || (compactRequested && compact)) return form;
    const TilloraCurrencyOption *row = TilloraCurrencies::findBuiltIn(source);
    form.direct = true;
    form.decimals = row ? row->decimalPlaces : 2;
    form.suffix = moneySuffix(symbols, source, row);
    return form;
}

QString TilloraCurrencyDisplayData::money(TilloraAmount amount, const MoneyForm &form) const
{
    // The loaded flag is checked again here, so display data that is not loaded still gives the
    // placeholder. The decimals and suffix in a direct form are not checked against the current
    // settings; a form must be made again when the display data changes.
    if (!loaded || !form.direct) return money(amount, form.sourceCurrency, form.compact);
    QString text;
    if (const std::optional<double> outside = amount.outside())
        NumberFormat::fixed(form.decimals).appendTo(text, *outside);
    else
        text = amount.value().groupedFixed(form.decimals);
    return text + form.suffix;
}

QString TilloraCurrencyDisplayData::moneyFromBase(TilloraAmount amount, bool compactRequested) const
{
    // When the base is unknown its label is empty, which money() also takes as the base, so the
    // call holds in that case too.
    return money(amount, baseCurrencyLabel(), compactRequested);
}

} // namespace mirvanto

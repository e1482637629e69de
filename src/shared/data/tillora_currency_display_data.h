#pragma once

// The money formatter that every money screen reads from the nearest currency display scope
// (`TilloraCurrencyDisplayData`): the business's base currency, the display currency, the
// business's symbols and the exchange rates, with the conversions and the money texts built on
// them ("1,234.50$", "12.3MSLSH", "Total (USD)").

#include "core/money/decimal.h"

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>
#include <type_traits>

namespace mirvanto {

// An amount as screens hold it, exactly: a number, a Decimal, or a numeric text from the server
// ("1,250.50"). A text has every "," removed and is trimmed; what does not parse counts as 0.
// A floating-point number counts as its shortest decimal text. Digits past the twelfth decimal
// are cut, so a shown amount is rounded once. A number of 10^15 or more, past what Decimal
// holds, is kept as the nearest double and shown as such rather than as 0.
class TilloraAmount
{
public:
    template <typename T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)TilloraAmount(T value)
        : TilloraAmount(static_cast<double>(value), Decimal::fromInt(static_cast<qint64>(value)))
    {}
    template <typename T>
    requires std::is_floating_point_v<T> TilloraAmount(T value)
        : TilloraAmount(static_cast<double>(value), Decimal::fromDouble(static_cast<double>(value)))
    {}
    TilloraAmount(const Decimal &value)
        : m_value(value.isValid() ? value : Decimal())
    {}
    TilloraAmount(const QString &text);
    TilloraAmount(QStringView text);
    TilloraAmount(const char *text)
        : TilloraAmount(QString::fromUtf8(text))
    {}
    TilloraAmount(const QJsonValue &value);
    TilloraAmount(const QVariant &value);

    const Decimal &value() const { return m_value; }
    // The amount past Decimal's range, if it is one.
    std::optional<double> outside() const { return m_outside; }

private:
    TilloraAmount(double number, std::optional<Decimal> exact);
    void readText(QStringView text);

    Decimal m_value;
    std::optional<double> m_outside;
};

struct TilloraCurrencyDisplayData
{
    bool loaded = false;
    // Amounts are converted into displayCurrency (the business allows it and the user wants it).
    bool autoExchange = false;
    // The user's compact-money setting.
    bool compact = false;
    // Blank when the business's base is not known (no settings read, none on the device): the
    // money texts then show the amount alone and headings no code.
    QString baseCurrency;
    QString displayCurrency;
    // Symbol per currency code.
    QHash<QString, QString> symbols;
    // Units of a currency for one unit of the base currency; the base maps to 1.
    QHash<QString, Decimal> rates;

    // The amount, given in `sourceCurrency` (the base when empty), converted into the display
    // currency and formatted with its decimals and symbol: "1,234.50$", "12,345,000SLSH", and
    // with `compact` (honoured only when the user's setting is on) "1.2K$". An amount that
    // cannot be converted (a rate is missing) is shown in its own currency instead:
    // "5,000.00KSh". Before the settings are loaded: "...".
    QString money(TilloraAmount amount, const QString &sourceCurrency = {},
                  bool compact = false) const;
    // money() of an amount in the base currency.
    QString moneyFromBase(TilloraAmount amount, bool compact = false) const;
    // What money() of amounts in one currency works out from the currency alone, once for
    // many amounts of it (a report column's): money(amount, form) is money(amount,
    // sourceCurrency, compact) for the display data the form was made from.
    struct MoneyForm
    {
        QString sourceCurrency;
        bool compact = false;
        // Shown in their own currency, no conversion in between: the code's decimals and what
        // is written after the amount.
        bool direct = false;
        int decimals = 2;
        QString suffix;
    };
    MoneyForm moneyForm(const QString &sourceCurrency = {}, bool compact = false) const;
    QString money(TilloraAmount amount, const MoneyForm &form) const;

    // Converts from `source` (the base when empty) to `target` through the base currency. A
    // missing source rate leaves the value as it was; a missing target rate leaves it in the
    // base currency. Use convert() to know whether the conversion really happened.
    Decimal valueInCurrency(TilloraAmount amount, const QString &source,
                            const QString &target) const;
    // valueInCurrency into the display currency.
    Decimal valueInDisplayCurrency(TilloraAmount amount, const QString &source = {}) const;
    // The converted value, or none when a rate that the conversion needs is missing.
    std::optional<Decimal> convert(TilloraAmount amount, const QString &source,
                                   const QString &target) const;
    bool canConvert(const QString &source, const QString &target) const;

    // "Total (USD)": the heading followed by the display currency code; the heading alone when
    // no code is known.
    QString columnLabel(const QString &heading) const;
    // The business's symbol of a code (blank ones ignored), else the built-in one.
    QString symbolFor(const QString &code) const;
    // The code amounts are shown in: the display currency with automatic exchange, else the base.
    QString displayCurrencyLabel() const;
    QString baseCurrencyLabel() const;

    // Trimmed and upper-cased; empty gives the base currency (blank when that is unknown).
    QString normalizeCode(const QString &code) const;

    bool operator==(const TilloraCurrencyDisplayData &other) const = default;

private:
    // The conversion of normalised codes; none when a rate it needs is missing.
    std::optional<Decimal> convertNormalized(const Decimal &value, const QString &from,
                                             const QString &to, const QString &base) const;
};

} // namespace mirvanto

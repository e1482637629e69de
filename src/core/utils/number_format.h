#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace mirvanto {

class Decimal;

// The client's one number formatter. Output never depends on the system locale: "," between
// groups of three digits, "." before the decimals, a leading "-" for negative values (never
// "-0.00"), and halves rounded away from zero on the value's shortest decimal form, so 1.005
// gives "1.01" and 2.675 gives "2.68" although neither is exact as a binary double.
//
// Patterns follow the usual notation: "0" is a digit always shown, "#" a digit shown when
// needed, "," turns grouping on, "." starts the decimals. Examples: "#,##0.00" (two decimals),
// "#,##0.####" (up to four), "#,##0" (whole numbers), "0.00" (no grouping). Text before the
// first and after the last pattern character is kept as a literal prefix and suffix.
//
// Non-finite values (NaN, infinities) are shown as zero.
class NumberFormat
{
public:
    // "#,##0.00".
    NumberFormat();
    explicit NumberFormat(QStringView pattern);

    // A grouped format with `minDecimals` to `maxDecimals` digits after the point.
    static NumberFormat decimals(int minDecimals, int maxDecimals, bool grouping = true);
    // The shared grouped format with exactly `decimals` digits ("#,##0" for 0, "#,##0.00" for
    // 2); decimals are clamped to 0..20.
    static const NumberFormat &fixed(int decimals);
    // The pattern text of `fixed(decimals)`: "#,##0" or "#,##0." followed by that many "0".
    static QString fixedPattern(int decimals);

    QString format(double value) const;
    // Appends the formatted value to `out` (no temporary string).
    void appendTo(QString &out, double value) const;

    int minDecimals() const { return m_minFraction; }
    int maxDecimals() const { return m_maxFraction; }
    bool grouping() const { return m_grouping; }

    // Formats with a pattern given as text (parsed each call; keep a NumberFormat for loops).
    static QString formatPattern(double value, QStringView pattern);
    // `fixed(decimals).format(value)`.
    static QString formatFixed(double value, int decimals);

    // Compact amounts: 1,000 or more in absolute size becomes thousands "K", millions "M" or
    // billions "B" ("1.2K", "-2.5K", "250M"), with one optional decimal below 100 of the unit
    // and none from 100 on ("1,000K" for 999,999). Smaller values give no value.
    static std::optional<QString> compact(double value);
    // The same for an exact amount, divided and rounded exactly; none for the invalid value.
    static std::optional<QString> compact(const Decimal &value);

    // A decimal number as a program writes it, blanks around it allowed: an optional sign,
    // digits with at most one ".", an optional exponent ("1e3"). "5." and ".5" are accepted.
    // No value for anything else, for non-finite results and for empty text.
    static std::optional<double> parseDecimal(QStringView text);
    // An amount as a person types it: like parseDecimal after every "," and every blank
    // (spaces, tabs, no-break spaces) is dropped, and with "−" (U+2212) read as "-". So
    // "1,234.50", " 1 234.5 " and "-2,500" are read; "12abc", "1.2.3" and "" are not.
    static std::optional<double> parseAmount(QStringView text);
    // parseAmount, or `fallback` when it gives no value.
    static double parseAmountOr(QStringView text, double fallback = 0.0);

private:
    QString m_prefix;
    QString m_suffix;
    int m_minInteger = 1;
    int m_minFraction = 2;
    int m_maxFraction = 2;
    bool m_grouping = true;
};

} // namespace mirvanto

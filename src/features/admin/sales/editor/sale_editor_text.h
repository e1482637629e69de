#pragma once

#include "core/money/decimal.h"

#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

namespace mirvanto {

// The small text functions every part of the sale editor uses. Amounts are shown from their
// exact values: a text the editor writes into an input reads back as the same amount.
class SaleEditorText
{
public:
    SaleEditorText() = delete;

    static QString str(const QJsonValue &v);
    // An integer, or a text of a whole number (blanks around it allowed); else none.
    static std::optional<qint64> toInt(const QJsonValue &v);
    // A number; a text with its "," removed; 0 for anything else.
    static Decimal toDecimal(const QJsonValue &v);
    // Rounded half away from zero to `maxDecimals`, trailing zeros dropped down to `minDecimals`,
    // "," between groups of three digits; "" for the invalid value.
    static QString grouped(Decimal v, int minDecimals, int maxDecimals);
    static QString fmt2(Decimal v);
    // 1,500 -> "1.5K", 150,000 -> "150K", -2,500,000 -> "-2.5M"; none below 1,000.
    static std::optional<QString> compactNativeAmount(Decimal v);
    // The amount followed by `label` with no blank ("1,234.50$"); compact when asked and the
    // amount is 1,000 or more; whole amounts for a currency without decimal places.
    static QString moneyText(Decimal v, const QString &currency, const QString &label,
                             bool compact);
    // The same number for an input field: no label, never compact.
    static QString moneyInputText(Decimal v, const QString &currency);
    // The decimals an amount of the currency is typed and shown with: none for a currency
    // without decimal places, else its own and at least 2.
    static int inputDecimals(const QString &currency);
    // An amount of the currency as a body sends it: rounded once to the currency's decimals, at
    // least 2 ("17200.00", "1.005" in a currency of three decimals).
    static QString wireAmount(Decimal v, const QString &currency);
    // The places a converted or typed amount keeps beyond its currency's own, so that it still
    // stands for the same value in the base: a price converted at a rate, a payment typed to
    // the hundredth of a cent.
    static constexpr int kExactDecimals = 6;
    // An amount for an input field that keeps up to kExactDecimals places (at least the
    // currency's own): "0.5279", "105.57", "1,200".
    static QString exactInputText(Decimal v, const QString &currency);
    // The same amount as a body sends it: "0.5279", "17200.00".
    static QString wireExact(Decimal v, const QString &currency);
    // "#,##0.####".
    static QString quantityText(Decimal v);
    // "#,##0.##" and "%".
    static QString fmtPercent(Decimal v);
    // The user-facing text of a failed server call.
    static QString apiErrorText(const std::exception_ptr &error);
};

} // namespace mirvanto

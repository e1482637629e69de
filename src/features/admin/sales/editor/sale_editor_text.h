#pragma once

#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

namespace mirvanto {

// The small text functions every part of the sale editor uses.
class SaleEditorText
{
public:
    SaleEditorText() = delete;

    static QString str(const QJsonValue &v);
    // An integer, or a text of a whole number (blanks around it allowed); else none.
    static std::optional<qint64> toInt(const QJsonValue &v);
    // A number; a text with its "," removed; 0 for anything else.
    static double toDouble(const QJsonValue &v);
    static QString fmt2(double v);
    // 1,500 -> "1.5K", 150,000 -> "150K", -2,500,000 -> "-2.5M"; none below 1,000.
    static std::optional<QString> compactNativeAmount(double v);
    // The amount followed by `label` with no blank ("1,234.50$"); compact when asked and the
    // amount is 1,000 or more; whole amounts for a currency without decimal places.
    static QString moneyText(double v, const QString &currency, const QString &label, bool compact);
    // The same number for an input field: no label, never compact.
    static QString moneyInputText(double v, const QString &currency);
    // "#,##0.####".
    static QString quantityText(double v);
    // "#,##0.##" and "%".
    static QString fmtPercent(double v);
    // The user-facing text of a failed server call.
    static QString apiErrorText(const std::exception_ptr &error);
};

} // namespace mirvanto

#include "features/admin/sales/editor/sale_editor_text.h"

#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "shared/data/tillora_currencies.h"

#include <cmath>

namespace mirvanto {

QString SaleEditorText::str(const QJsonValue &v)
{
    return lenient::textForm(v);
}

std::optional<qint64> SaleEditorText::toInt(const QJsonValue &v)
{
    return lenient::toInt64OrNull(v);
}

double SaleEditorText::toDouble(const QJsonValue &v)
{
    return lenient::toDoubleStrippingCommas(v, 0.0);
}

QString SaleEditorText::fmt2(double v)
{
    return NumberFormat::formatFixed(v, 2);
}

std::optional<QString> SaleEditorText::compactNativeAmount(double v)
{
    const double a = std::abs(v);
    double divisor = 0;
    QChar suffix;
    if (a >= 1e9) {
        divisor = 1e9;
        suffix = u'B';
    } else if (a >= 1e6) {
        divisor = 1e6;
        suffix = u'M';
    } else if (a >= 1e3) {
        divisor = 1e3;
        suffix = u'K';
    } else {
        return std::nullopt;
    }
    const double q = v / divisor;
    const QString number = std::abs(q) >= 100 ? NumberFormat::formatPattern(q, u"#,##0")
                                              : NumberFormat::formatPattern(q, u"#,##0.#");
    return number + suffix;
}

QString SaleEditorText::moneyText(double v, const QString &currency, const QString &label,
                                  bool compact)
{
    const QString code = currency.trimmed().toUpper();
    const QString shown = label.trimmed().isEmpty() ? code : label;
    if (compact)
        if (const auto c = compactNativeAmount(v)) return *c + shown;
    return moneyInputText(v, code) + shown;
}

QString SaleEditorText::moneyInputText(double v, const QString &currency)
{
    return TilloraCurrencies::decimalPlacesFor(currency) == 0 ? NumberFormat::formatFixed(v, 0)
                                                              : NumberFormat::formatFixed(v, 2);
}

QString SaleEditorText::quantityText(double v)
{
    static const NumberFormat format(u"#,##0.####");
    return format.format(v);
}

QString SaleEditorText::fmtPercent(double v)
{
    static const NumberFormat format(u"#,##0.##");
    return format.format(v) + u'%';
}

QString SaleEditorText::apiErrorText(const std::exception_ptr &error)
{
    return tilloraErrorMessage(error, QStringLiteral("Something went wrong."));
}

} // namespace mirvanto

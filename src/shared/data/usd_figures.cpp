#include "shared/data/usd_figures.h"

namespace mirvanto {

namespace {

QString normalized(const QString &code)
{
    return code.trimmed().toUpper();
}

bool usable(const std::optional<Decimal> &rate)
{
    return rate && rate->isValid() && rate->isPositive();
}

std::optional<Decimal> valid(Decimal value)
{
    if (!value.isValid()) return std::nullopt;
    return value;
}

} // namespace

QString UsdFigures::currency()
{
    return QStringLiteral("USD");
}

bool UsdFigures::canConvert() const
{
    if (normalized(baseCurrency) == currency()) return true;
    return usable(usdPerBase) || usable(basePerUsd);
}

std::optional<Decimal> UsdFigures::toBase(Decimal usd) const
{
    if (!usd.isValid()) return std::nullopt;
    if (normalized(baseCurrency) == currency()) return usd;
    if (usable(usdPerBase))
        return valid(Decimal::convert(usd, *usdPerBase, Decimal::RateDirection::Divide));
    if (usable(basePerUsd))
        return valid(Decimal::convert(usd, *basePerUsd, Decimal::RateDirection::Multiply));
    return std::nullopt;
}

std::optional<Decimal> UsdFigures::toUsd(Decimal base) const
{
    if (!base.isValid()) return std::nullopt;
    if (normalized(baseCurrency) == currency()) return base;
    if (usable(usdPerBase))
        return valid(Decimal::convert(base, *usdPerBase, Decimal::RateDirection::Multiply));
    if (usable(basePerUsd))
        return valid(Decimal::convert(base, *basePerUsd, Decimal::RateDirection::Divide));
    return std::nullopt;
}

std::optional<Decimal> UsdFigures::baseOf(const QJsonValue &usdFigure) const
{
    if (usdFigure.isString() && QStringView(usdFigure.toString()).trimmed().isEmpty())
        return std::nullopt;
    const std::optional<Decimal> usd = Decimal::fromJson(usdFigure, Decimal::Commas::Strip);
    if (!usd) return std::nullopt;
    return toBase(*usd);
}

} // namespace mirvanto

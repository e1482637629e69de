/*
 * Reads a JSON figure as an exact Decimal without converting it; blank text and invalid results
 * count as no figure, which readOr0 turns into 0.
 */
#include "shared/data/usd_figures.h"

namespace mirvanto::usd_figures {

std::optional<Decimal> read(const QJsonValue &figure)
{
    if (figure.isString() && QStringView(figure.toString()).trimmed().isEmpty())
        return std::nullopt;
    std::optional<Decimal> value = Decimal::fromJson(figure, Decimal::Commas::Strip);
    if (value && !value->isValid()) return std::nullopt;
    return value;
}

Decimal readOr0(const QJsonValue &figure)
{
    return read(figure).value_or(Decimal());
}

} // namespace mirvanto::usd_figures

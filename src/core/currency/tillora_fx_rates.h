#pragma once

// The latest exchange rate between two currencies, as the server's "payments/fxrates/latest/"
// gives it: the quote currency's units for one unit of the base currency.

#include "core/money/decimal.h"

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraFxRates
{
public:
    TilloraFxRates() = delete;

    // GET "fxrates/latest/" on the client scoped to "payments/" with "base" and "quote", the
    // rate kept as the server wrote it. Gives no rate when the request fails or the reply holds
    // no positive rate; never throws.
    static QCoro::Task<std::optional<Decimal>> latestExactRate(QString base, QString quote);
    // The base at 1 and the latest exact rate of every other code, all asked at the same time; a
    // code whose rate cannot be read is left out. Never throws.
    static QCoro::Task<QHash<QString, Decimal>> latestExactRates(QString base, QStringList codes);
    // The rate of a reply: "rate" when the reply has it, else "fx_rate"; a number or a decimal
    // text without commas; none for a reply that is not a map, a missing or unreadable value,
    // 0 or a negative.
    static std::optional<Decimal> exactRateFromReply(const QJsonValue &reply);
};

} // namespace mirvanto

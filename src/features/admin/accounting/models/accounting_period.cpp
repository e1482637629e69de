/*
 * Reads an accounting period from JSON and works out how near its end date is. Parsing refuses a
 * period without two valid dates, and the closing notice relies on that.
 */
#include "features/admin/accounting/models/accounting_period.h"

#include "platform/user_facing_error.h"

namespace mirvanto {

using namespace accounting_read;

int AccountingPeriod::closingDaysLeft(const QDate &today) const
{
    return int(today.daysTo(endDate));
}

bool AccountingPeriod::showClosingNotice(const QDate &today) const
{
    // With an end date of 31 March, 24 March gives 7 and shows the notice, while 23 March gives 8
    // and does not.
    return isOpen() && closingDaysLeft(today) < 8;
}

AccountingPeriod AccountingPeriod::fromJson(const AccountingJson &v, const QString &base)
{
    AccountingPeriod p;
    p.id = asInt(v[QStringLiteral("id")]);
    p.business = asInt(v[QStringLiteral("business")]);
    p.name = asText(v[QStringLiteral("name")]);
    p.startDate = asDate(v[QStringLiteral("start_date")]);
    p.endDate = asDate(v[QStringLiteral("end_date")]);
    // QDate::daysTo returns 0 for an invalid date, so an undated period would look as if it ended
    // today.
    if (!p.startDate.isValid() || !p.endDate.isValid())
        throw UserFacingError(QStringLiteral("An accounting period came without valid dates."));
    p.status = asText(v[QStringLiteral("status")], kOpen);
    p.openedAt = asDateTime(v[QStringLiteral("opened_at")]);
    p.closedAt = asDateTime(v[QStringLiteral("closed_at")]);
    p.openedByName = asNullableString(v[QStringLiteral("opened_by_name")]);
    p.closedByName = asNullableString(v[QStringLiteral("closed_by_name")]);
    p.openingSnapshot =
        AccountingBalancesSnapshot::fromJson(v[QStringLiteral("opening_snapshot")], base);
    return p;
}

} // namespace mirvanto

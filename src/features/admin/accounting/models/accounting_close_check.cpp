/*
 * Reads one closing check from JSON, keeping its records as raw objects and refusing the check
 * when one of them is not an object.
 */
#include "features/admin/accounting/models/accounting_close_check.h"

#include "platform/user_facing_error.h"

namespace mirvanto {

using namespace accounting_read;

AccountingCloseCheck AccountingCloseCheck::fromJson(const AccountingJson &v)
{
    AccountingCloseCheck c;
    c.code = asText(v[QStringLiteral("code")]);
    c.label = asText(v[QStringLiteral("label")]);
    c.severity = asText(v[QStringLiteral("severity")], QStringLiteral("INFO"));
    c.count = asInt(v[QStringLiteral("count")]);
    c.cleared = isTrue(v[QStringLiteral("cleared")]);
    c.detail = asText(v[QStringLiteral("detail")]);
    for (const AccountingJson &record : v[QStringLiteral("records")].elements()) {
        // Throws instead of skipping, since a dropped record would leave the list silently shorter
        // than what the server sent. The partly filled check is discarded with the exception.
        if (!record.isObject())
            throw UserFacingError(QStringLiteral("The closing review holds a record that could "
                                                 "not be read."));
        c.records.push_back(record.toJson().toObject());
    }
    return c;
}

} // namespace mirvanto

/*
 * Reads the pre-close checklist from JSON and serves its checks split by severity. The three
 * getters filter the stored list on each call and return copies, so a list taken earlier does not
 * follow later changes.
 */
#include "features/admin/accounting/models/accounting_pre_close_checklist.h"

namespace mirvanto {

using namespace accounting_read;

namespace {

QList<AccountingCloseCheck> withSeverity(const QList<AccountingCloseCheck> &checks,
                                         const QString &severity, bool includeCleared)
{
    QList<AccountingCloseCheck> out;
    // Severity is compared exactly, so a check with another spelling shows up in none of the three
    // groups.
    for (const AccountingCloseCheck &check : checks)
        if (check.severity == severity && (includeCleared || !check.cleared)) out.push_back(check);
    return out;
}

} // namespace

QList<AccountingCloseCheck> AccountingPreCloseChecklist::blockers() const
{
    return withSeverity(checks, QStringLiteral("BLOCKER"), false);
}

QList<AccountingCloseCheck> AccountingPreCloseChecklist::warnings() const
{
    return withSeverity(checks, QStringLiteral("WARNING"), false);
}

QList<AccountingCloseCheck> AccountingPreCloseChecklist::informational() const
{
    return withSeverity(checks, QStringLiteral("INFO"), true);
}

AccountingPreCloseChecklist AccountingPreCloseChecklist::fromJson(const AccountingJson &v,
                                                                  const QString &base)
{
    AccountingPreCloseChecklist c;
    // Taken from the JSON and not derived from the checks, so the two can disagree.
    c.canClose = isTrue(v[QStringLiteral("can_close")]);
    c.blockerRecords = asInt(v[QStringLiteral("blocker_records")]);
    // Entries that are not objects are skipped here, so they do not reach
    // AccountingCloseCheck::fromJson.
    for (const AccountingJson &element : v[QStringLiteral("checks")].elements())
        if (element.isObject()) c.checks.push_back(AccountingCloseCheck::fromJson(element));
    c.previewReport = AccountingClosingReport::fromJson(v[QStringLiteral("preview_report")], base);
    return c;
}

} // namespace mirvanto

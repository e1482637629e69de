#pragma once

#include "features/admin/accounting/models/accounting_close_check.h"
#include "features/admin/accounting/models/accounting_closing_report.h"

#include <QList>

namespace mirvanto {

// The server's verdict on whether a period may close, with the figures it would close with.
struct AccountingPreCloseChecklist
{
    bool canClose = false;
    int blockerRecords = 0;
    QList<AccountingCloseCheck> checks;
    AccountingClosingReport previewReport;

    // Uncleared checks of severity "BLOCKER", in order.
    QList<AccountingCloseCheck> blockers() const;
    // Uncleared checks of severity "WARNING", in order.
    QList<AccountingCloseCheck> warnings() const;
    // Checks of severity "INFO", cleared or not, in order.
    QList<AccountingCloseCheck> informational() const;

    static AccountingPreCloseChecklist fromJson(const AccountingJson &v, const QString &base);
};

} // namespace mirvanto

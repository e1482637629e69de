#pragma once

#include "features/admin/accounting/accounting_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace mirvanto {

// One check of the pre-close review (also a row of a report's audit list).
struct AccountingCloseCheck
{
    QString code;
    QString label;
    QString severity = QStringLiteral("INFO");
    int count = 0;
    bool cleared = false;
    QString detail;
    QList<QJsonObject> records;

    static inline const QString kFixedAssetDepreciationDue =
        QStringLiteral("FIXED_ASSET_DEPRECIATION_DUE");
    static inline const QString kInconsistentApprovedSales =
        QStringLiteral("INCONSISTENT_APPROVED_SALES");
    static inline const QString kNegativeStockBalances = QStringLiteral("NEGATIVE_STOCK_BALANCES");

    // Throws UserFacingError when a record is not an object (the whole reply is refused).
    static AccountingCloseCheck fromJson(const AccountingJson &v);
};

} // namespace mirvanto

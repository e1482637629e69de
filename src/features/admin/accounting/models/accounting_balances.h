#pragma once

#include "features/admin/accounting/accounting_json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace mirvanto {

// The financial position of a balances snapshot: every amount the server's decimal text in the
// base currency ("0" when missing), with the fallbacks older replies need.
struct AccountingFinancialPosition
{
    QString accountBalancesUsd = QStringLiteral("0");
    AccountingAmountMap accountTypeTotalsUsd;
    QString receivablesUsd = QStringLiteral("0");
    QString customerCreditsUsd = QStringLiteral("0");
    QString inventoryValueUsd = QStringLiteral("0");
    QString fixedAssetsValueUsd = QStringLiteral("0");
    QString supplierPayablesUsd = QStringLiteral("0");
    QString netPositionUsd = QStringLiteral("0");
    int unconvertedCurrencyCount = 0;

    // `v` is the "financial_position" member; the rest are the enclosing snapshot's figures
    // that fill the gaps of older replies.
    static AccountingFinancialPosition
    fromJson(const AccountingJson &v, const AccountingAmountMap &moneyTotalsByCurrency,
             const QString &receivableTotalUsd, const QString &creditTotalUsd,
             const QString &valuationTotalUsd,
             const AccountingAmountMap &supplierPayablesByCurrency, const QString &base);
};

// The balances the server captured: a period's opening snapshot, or a report's balances. The
// rows themselves are only counted.
struct AccountingBalancesSnapshot
{
    QString baseCurrency;
    std::optional<QDateTime> capturedAt;
    int moneyAccountCount = 0;
    AccountingAmountMap moneyTotalsByCurrency;
    int stockItemCount = 0;
    QString valuationTotalUsd = QStringLiteral("0");
    int negativeStockCount = 0;
    QString receivableTotalUsd = QStringLiteral("0");
    QString creditTotalUsd = QStringLiteral("0");
    int supplierPayableCount = 0;
    AccountingAmountMap supplierPayablesByCurrency;
    int fxRateCount = 0;
    AccountingFinancialPosition financialPosition;

    // Any value; an object whose "balances" is an object is read from that inner object.
    // `base` is the business's base currency, used when the reply names none.
    static AccountingBalancesSnapshot fromJson(const AccountingJson &v, const QString &base);
};

} // namespace mirvanto

#pragma once

// The rules of approving a money expense with payments from money accounts in their own
// currencies: the conversions through the base currency at the server's rates, the account
// proposed, and the balance check.

#include "core/money/decimal.h"
#include "features/admin/expenses/expenses_api.h"
#include "shared/data/tillora_currencies.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

#include <optional>

namespace mirvanto {

struct ExpenseApprovalRates
{
    QString base = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    // Units of a currency for one base unit; never the base itself.
    QHash<QString, Decimal> rates;
    QList<QJsonObject> accounts;

    QString normalize(const QString &code) const;
    std::optional<Decimal> rateFor(const QString &code) const;
    // Not above 0 gives 0; the base gives the amount; a known rate multiplies; else none.
    std::optional<Decimal> baseToNative(const QString &code, Decimal base) const;
    std::optional<Decimal> nativeToBase(const QString &code, Decimal amount) const;
    // The currency of an account id (the base for none or an unknown id).
    QString accountCurrency(std::optional<qint64> id) const;
    std::optional<QJsonObject> account(qint64 id) const;

    // The row's own account, else the first active one whose balance covers the expense, else
    // the first active one.
    std::optional<QJsonObject> preferredAccount(const QJsonObject &row, Decimal baseAmount) const;
    // "Insufficient balance: …" for the first account that would pay more than it holds.
    std::optional<QString>
    balanceProblem(const QList<ExpensePayment> &payments,
                   const std::function<QString(Decimal, QString)> &moneyText) const;
};

} // namespace mirvanto

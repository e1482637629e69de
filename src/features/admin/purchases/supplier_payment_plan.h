#pragma once

#include "core/money/decimal.h"
#include "features/admin/purchases/purchases_api.h"
#include "shared/data/tillora_currencies.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

// Rates of the supplier payment: units of a currency per one unit of the base currency
// (native = base × rate). The base currency is always 1 and never looked up.
struct SupplierPaymentRates
{
    QString baseCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    QHash<QString, Decimal> rates; // positive rates only, never the base

    // Trimmed and upper-cased; empty gives the base currency.
    QString normalize(const QString &code) const;
    bool isBase(const QString &code) const;
    std::optional<Decimal> rateFor(const QString &code) const;
    std::optional<Decimal> nativeToBase(const QString &code, const Decimal &amount) const;
    std::optional<Decimal> baseToNative(const QString &code, const Decimal &amount) const;
    // Through the base currency; 0 when a rate is missing.
    Decimal convert(const Decimal &amount, const QString &from, const QString &to) const;
    // Keeps a rate read from a "latest rate" reply ("rate", else "fx_rate"; commas dropped);
    // false when it gives no rate above 0.
    bool keepRate(const QString &code, const QJsonObject &reply);
};

// One part of a confirmed payment: an amount in an account's currency.
struct SupplierPaymentInput
{
    qint64 accountId = 0;
    QString currency;
    Decimal amount;
};

// One cash payment the run will post.
struct SupplierPaymentPost
{
    qint64 accountId = 0;
    qint64 purchaseId = 0;
    Decimal amount; // in the account's currency
};

// What the supplier payment screen computes from the payables, accounts and rates it holds.
namespace supplier_payment {

// A payable's "purchase" as a whole number (0 when unreadable).
qint64 purchaseIdOf(const QJsonObject &payable);
// "remaining_amount": a number, or a text with "," removed; 0 when unreadable.
Decimal remainingOf(const QJsonObject &payable);
// The payable's currency, normalised (empty = base).
QString currencyOf(const QJsonObject &payable, const SupplierPaymentRates &rates);
// An account's "balance" as an amount (0 when unreadable).
Decimal balanceOf(const PurchaseMoneyAccount &account);

// Every payable's remaining amount converted into `code` (0 for one without a rate).
Decimal supplierBalance(const QList<QJsonObject> &payables, const QString &code,
                        const SupplierPaymentRates &rates);
// The account a payment starts from: a base account that covers the balance, else any that
// covers it in its own currency, else the first base account, else the first one.
std::optional<qint64> defaultAccountId(const QList<PurchaseMoneyAccount> &accounts,
                                       const QList<QJsonObject> &payables,
                                       const SupplierPaymentRates &rates);
// "Insufficient balance: USD 20.00" for the first account whose inputs exceed its balance.
std::optional<QString> validateBalances(const QList<SupplierPaymentInput> &inputs,
                                        const QList<PurchaseMoneyAccount> &accounts,
                                        const SupplierPaymentRates &rates);
// Spreads the inputs over the payables in their order (oldest first). What is left of an input
// when the payables run out is not posted.
QList<SupplierPaymentPost> allocate(const QList<SupplierPaymentInput> &inputs,
                                    const QList<QJsonObject> &payables,
                                    const SupplierPaymentRates &rates);

// "#,##0" with the currency's decimals (0 to 4).
QString formatMoney(const Decimal &amount, const QString &code);
// "USD 1,250.00".
QString moneyText(const Decimal &amount, const QString &code, const SupplierPaymentRates &rates);

} // namespace supplier_payment

} // namespace mirvanto

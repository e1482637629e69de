#pragma once

// The pure rules of the service expense editor: currency codes, amount texts and
// the money payments' summary and notes.

#include "core/money/decimal.h"
#include "shared/ui/tillora_toasts.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// A rate of a currency against the business's base currency, as the server gave it: `rate`
// units of the currency per unit of the base, or (inverse) units of the base per unit of the
// currency. toBase and fromBase turn an amount into the base and back.
struct UsdFxRate
{
    Decimal rate;
    bool inverse = false;

    // An amount of the currency in the base, and back.
    Decimal toBase(Decimal amount) const;
    Decimal fromBase(Decimal base) const;
    bool operator==(const UsdFxRate &other) const = default;
};

// One payment of a money expense.
struct MoneyPaymentEntry
{
    QJsonObject account;
    std::optional<qint64> accountId;
    QString currency;
    Decimal amount;
    // Created on the server by an earlier try of this save.
    bool posted = false;
    // Sent by an earlier try that got no answer: looked for on the server before it is sent
    // again.
    bool unconfirmed = false;
};

namespace services_expense_rules {

// Each value's text trimmed and upper-cased; empties and repeats dropped, first kept.
QStringList uniqueCurrencyCodes(const QList<QJsonValue> &values);
// "currency", "currency_kind", "account_currency", "bucket_currency" (the first present),
// upper-cased; `fallback` (the business's base currency) when none.
QString accountCurrency(const QJsonObject &account, const QString &fallback);
// "USD 1,234.50", "SOS 12,000"; a blank code is left out.
QString moneyText(Decimal amount, const QString &code);
// Digits only, leading zeros dropped (the last kept), grouped: "0012345" -> "12,345".
QString formatWholeDigits(const QString &text);
// "1234.5" -> "1,234.50", ".5" -> "0.50", "12.345" -> "12.34", "7" -> "7.00".
QString formatUsdInput(const QString &text);
// The amount field text of a payment: two decimals, or whole (rounded) in a 0-decimal currency.
QString amountInputText(Decimal amount, const QString &code);
bool zeroDecimalCurrency(const QString &code);
// "No payments added", or "3 payments  |  USD 14.00  |  SOS 5,000  |  Ref: R1".
QString paymentSummary(const QList<MoneyPaymentEntry> &entries, const QString &reference);
// The note of payment j (from 1) of n: the reference, "Payment j/n: <money>" with more than one,
// "<BASE> equivalent <x.xx>" for a currency other than the base whose base value is known;
// joined by " | ", cut to 255.
QString paymentNote(const QString &reference, int j, int n, Decimal amount, const QString &currency,
                    const QString &baseCurrency, std::optional<Decimal> baseEquivalent);
// The name of an account for the lists: "name" trimmed, else "<CODE> Account".
QString accountName(const QJsonObject &account, const QString &fallbackCurrency);

} // namespace services_expense_rules

} // namespace mirvanto

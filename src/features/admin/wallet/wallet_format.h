#pragma once

// How the wallet writes accounts and transactions: amounts in their currency, account names,
// the path of a transaction, its coloured amount runs, the masked account number and the
// balance texts of a card. The business's base currency is the one shown with its symbol; the
// "conversion currency" is the one the latest rate converts the base into.

#include "core/money/decimal.h"
#include "features/admin/payments/models/txn_display.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace mirvanto::wallet {

struct Currencies
{
    QString base;
    QString baseSymbol;
    QString conversion;          // empty when the business uses one currency only
    std::optional<Decimal> rate; // units of `conversion` for one unit of `base`

    // The base and its symbol; the secondary currency, else the first other enabled one.
    static Currencies fromSettings(const TilloraBusinessCurrencySettings &settings);
    // A rate known and above 0.
    bool hasRate() const;
};

// Decimals of a code written exactly as the built-in table writes it (upper case); 2 otherwise.
int decimalsFor(const QString &code);
// A row's number: absent or null is 0, a number as it is, a text parsed, 0 when it does not.
Decimal numberOf(const QJsonValue &value);
// The amount with grouping in the code's decimals, no symbol.
QString fmtByCcy(const QJsonValue &amount, const QString &code);

// "External" for no id; the account's name when the list has it; else "#" and the id.
QString accountName(const QList<QJsonObject> &accounts, const QJsonValue &id);
// "Source: … • To: …", "From: … • Destination: …" or "From: … → To: …".
QString pathLine(const QList<QJsonObject> &accounts, const QJsonObject &row);
// "<path>  •  Created: <created_at or ->".
QString detailLine(const QList<QJsonObject> &accounts, const QJsonObject &row);
// A draft's path with the accounts by id: "Source: External/Customer  →  To: #5" and the like.
QString draftPathLine(const QJsonObject &row);
QString draftDetailLine(const QJsonObject &row);
// "+ 250,000 SLSH" in green, "- 10.00 USD" in red, or both joined by a grey arrow.
QList<txn_display::Run> amountRuns(const QJsonObject &row);
QString amountText(const QJsonObject &row);
// The amounts as the server sent them, unformatted: "- 100.5 USD   →   + 1100000 SLSH".
QString plainAmountLine(const QJsonObject &row);

// "**** **** **** " and the last four characters of "code" (else "id"), "0"-padded.
QString maskedNumber(const QJsonObject &account);

struct BalanceTexts
{
    QString primary;
    QString secondary; // empty: none
};
// The base currency with its symbol; the conversion currency with its base value beside it
// when the rate is known; any other in its decimals.
BalanceTexts balanceTexts(const QJsonObject &account, const Currencies &currencies);
// An account choice's balance: the base with its symbol, any other followed by its code.
QString accountBalanceText(const QJsonObject &account, const Currencies &currencies);
// The account's "currency" as text; empty when absent.
QString currencyOf(const QJsonObject &account);
// What a failed request says, as the payments screens write it; "Error" when it says nothing.
QString failureText(std::exception_ptr error);

} // namespace mirvanto::wallet

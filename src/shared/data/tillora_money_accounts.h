#pragma once

// Lenient readers of money-account rows as the server sends them in several shapes (a row of
// "payments/accounts/", a cash-count bucket, an account nested in a payment line), and the rule
// for the accounts that may receive an invoice's payment.

#include "core/money/decimal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace mirvanto {

class TilloraMoneyAccounts
{
public:
    TilloraMoneyAccounts() = delete;

    // The account's currency, upper-case ("currency", "currency_code", "currency_kind",
    // "account_currency", "bucket_currency", "ui_currency", also inside "account",
    // "money_account" and "bucket"); `fallback` upper-cased when there is none; "null" reads as
    // empty.
    static QString currencyCode(const std::optional<QJsonObject> &account,
                                const QString &fallback = {});
    // "type", "account_type", "accountType", "kind", "account_kind" (also nested), trimmed and
    // upper-cased; empty when there is none.
    static QString accountType(const QJsonObject &account);
    // "is_active": absent, null or blank reads as active; false, 0, "false", "0", "no",
    // "inactive" as not. No account: false.
    static bool isActive(const std::optional<QJsonObject> &account);
    // "is_shared" true, 1, "true", "1", "yes", "shared"; otherwise shared exactly when the
    // account has no branch. No account: false.
    static bool isShared(const std::optional<QJsonObject> &account);
    // "branch", "branch_id", "branchId" (a nested map gives its "id"): a whole number of 1 or
    // more, or none.
    static std::optional<qint64> branchId(const QJsonObject &account);
    // "balance", "amount", "current_balance", "available_balance": a number, or a text with ","
    // removed, read exactly; 0 when there is none or it does not parse.
    static Decimal balance(const std::optional<QJsonObject> &account);
    // Safes, vaults and saving accounts, whatever the case, blanks or hyphens of the type.
    static bool isSavingOrVault(const QJsonObject &account);
    // Active, bound to a branch and not shared, not a safe or saving account, with a currency.
    static bool isInvoiceReceiptSelectable(const QJsonObject &account);
    // A copy of the account with "id", "account", "name", "currency", "currency_kind",
    // "bucket_currency", "is_active" and "is_shared" set; a blank name becomes "Account #<id>".
    static QJsonObject paymentBucketFromAccount(const QJsonObject &account);
    // The payment buckets of the accounts that may receive an invoice's payment, in order.
    // Elements that are not maps are skipped.
    static QList<QJsonObject>
    invoiceReceiptAccountsFromAccounts(const QList<QJsonObject> &accounts);
    static QList<QJsonObject> invoiceReceiptAccountsFromAccounts(const QJsonArray &accounts);
};

} // namespace mirvanto

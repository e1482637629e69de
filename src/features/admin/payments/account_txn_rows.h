#pragma once

// How one money transaction reads on an account's page and its statement: the two sides'
// names and the signed amount as it affects the account.

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace mirvanto::account_txns {

// The first non-empty of "customer_name", "counterparty_name", "party_name", "note"; else "—".
QString customerName(const QJsonObject &row);
// A receipt's source is its customer; otherwise "from_account_name" (or "—").
QString fromName(const QJsonObject &row);
// A payment's destination is its customer; otherwise "to_account_name" (or "—").
QString toName(const QJsonObject &row);
// "+ 1,234.50 USD" for money into the account, "- 10 SLSH" for money out of it, "—" when the
// row names the account on neither side. Receipts are always in, payments always out.
QString amountLineForAccount(const QJsonObject &row, std::optional<qint64> accountId);
// Green for "+", red for "-", blue-grey otherwise.
QColor amountColor(const QString &line);
// "Ref: <reference or ->" and " | " and the time in the statement's form (or as written).
QString subtitleOf(const QJsonObject &row);

} // namespace mirvanto::account_txns

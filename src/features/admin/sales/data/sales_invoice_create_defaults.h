#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The starting values of a new sales invoice: the accounts to offer, the default money account
// and currency, the warehouse, the number of active warehouses and the next invoice number.
// cached() reads the offline store only, so the create dialog opens at once and offline; load()
// asks the server and never fails (every source has a fallback).
struct SalesInvoiceCreateDefaults
{
    QList<QJsonObject> accounts; // active accounts that may receive invoice payments
    QString baseCurrency;        // trimmed, upper-case; blank while the business's is not known
    QString currency; // the account's currency, else the business's default one; may be blank
    std::optional<QJsonObject> account;
    std::optional<QString> nextInvoiceNumber;
    std::optional<QJsonObject> warehouse;
    int warehouseCount = 0;
    // The sale editor's own form: "Create Sale Invoice", "Invoice No", "Back", "Create Invoice".
    bool editorForm = false;

    static SalesInvoiceCreateDefaults cached();
    static QCoro::Task<SalesInvoiceCreateDefaults> load();

    // "is_active" missing, true, 1, or the text "true", "1" or "yes" (any case).
    static bool isActive(const QJsonObject &row);
};

} // namespace mirvanto

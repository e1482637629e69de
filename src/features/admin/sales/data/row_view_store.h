#pragma once

#include <QString>

#include <optional>

namespace mirvanto {

// Per-invoice choices remembered on this device: the default money account and currency
// chosen when the invoice was made, kept under "sale:<id>:invoice:account" and
// "sale:<id>:invoice:currency" (the id may be an offline invoice's negative local id), and the
// removal of the per-line currency keys.
class RowViewStore
{
public:
    RowViewStore() = delete;

    // Stores the account (removed when none or below 1) and the currency trimmed and
    // upper-cased (removed when blank).
    static void setInvoiceDefault(qint64 saleId, std::optional<qint64> accountId,
                                  const QString &currency);
    static std::optional<qint64> getInvoiceDefaultAccountId(qint64 saleId);
    static std::optional<QString> getInvoiceDefaultCurrency(qint64 saleId);
    // Removes "sale:<id>:product:<product id>:ccy".
    static void delProduct(qint64 saleId, qint64 productId);
    // Removes "sale:<id>:item:<item id>:ccy".
    static void delItem(qint64 saleId, qint64 itemId);

private:
    static QString keyInvoiceAccount(qint64 saleId);
    static QString keyInvoiceCurrency(qint64 saleId);
    static QString keyProduct(qint64 saleId, qint64 productId);
    static QString keyItem(qint64 saleId, qint64 itemId);
};

} // namespace mirvanto

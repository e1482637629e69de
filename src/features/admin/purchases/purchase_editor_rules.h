#pragma once

#include "core/money/decimal.h"
#include "features/admin/purchases/purchase_draft_line.h"
#include "shared/data/tillora_currencies.h"
#include "shared/widgets/document_editor/tillora_document_status.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// The currencies of one open purchase document: the base currency, the enabled ones and the
// rates cached for the life of the editor (units of a currency per one base unit).
struct PurchaseCurrencies
{
    QString baseCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    QStringList enabledCurrencies = TilloraBusinessCurrencySettings::defaults().enabledCurrencies;
    QHash<QString, Decimal> rates;

    // Trimmed and upper-cased; empty or not enabled gives the base currency.
    QString normalize(const QString &code) const;
    bool isBase(const QString &code) const;
    // 1 for the base currency, else the cached rate above 0, else none.
    std::optional<Decimal> fxRateForCurrency(const QString &code) const;
    // The rate a line converts with: 1 for a base line, its own rate text above 0, else the
    // cached rate of its currency; none when there is none.
    std::optional<Decimal> lineFxRate(const PurchaseDraftLine &line) const;
    // The base currency, the enabled ones, then the lines' currencies, each once.
    QStringList lineCurrencyOptions(const QList<const PurchaseDraftLine *> &lines) const;
    // The lines converted into `currency` (lines without a rate count nothing).
    Decimal invoiceTotalForCurrency(const QList<const PurchaseDraftLine *> &lines,
                                    const QString &currency) const;
    // "USD 1,250.00".
    QString moneyText(const Decimal &value, const QString &currency) const;
    // An amount of `code` in the base currency and back, at the cached rate; none without one.
    std::optional<Decimal> nativeToBase(const QString &code, const Decimal &amount) const;
    std::optional<Decimal> baseToNative(const QString &code, const Decimal &amount) const;
};

// One money movement to post: a payment out of, or a refund into, a money account, in that
// account's currency.
struct PurchasePaymentInput
{
    qint64 accountId = 0;
    Decimal amount;
    bool fullPaid = false;

    bool operator==(const PurchasePaymentInput &) const = default;
};

// Where the money of a return to draft comes back to; the total in the base currency.
struct PurchaseReturnRefundPlan
{
    QList<PurchasePaymentInput> refunds;
    QString reference;
    Decimal total;
};

namespace purchase_editor {

// The status text by containment: RECEIVED or COMPLETE completed, APPROVED or PARTIAL
// approved, CANCEL cancelled, PENDING pending, else draft.
TilloraDocumentStatus documentStatus(const QString &status);
QString statusLabel(TilloraDocumentStatus status);
// The shown name of a saved item ("Product #12", "Fixed asset" when it has none).
QString lineItemName(const QJsonObject &item);
// A server date or timestamp as its calendar date (as written); invalid for none.
QDate parseApiDate(const QJsonValue &value);
// The order's PO number first, the invoice's supplier number first; "PO<id>" without either.
QString documentNumber(bool isOrder, const QString &poNumber, const QString &supplierInvoiceNo,
                       std::optional<qint64> id);
// What is left to pay counts only above 0.05.
Decimal clampPaymentBalance(const Decimal &value);
// What the record says is paid, in the base currency, against the lines' total.
Decimal paidBaseAmount(const QJsonObject &purchase, const Decimal &total);
// A lookup row's label by id; "-" when there is none.
QString lookupLabel(const QList<PurchaseIdLabel> &rows, std::optional<qint64> id);

} // namespace purchase_editor

} // namespace mirvanto

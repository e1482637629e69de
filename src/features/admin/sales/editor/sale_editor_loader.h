#pragma once

#include "core/money/decimal.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class SaleEditorState;

// The editor's loads: the business currency settings and FX rates, the payment accounts, and
// the invoice itself (from the server or from the offline queue). Each works on the state
// through a guard and changes nothing once the state is gone (the screen closed). None of the
// lookups raises; the invoice loads report their failure text.
class SaleEditorLoader
{
public:
    SaleEditorLoader() = delete;
    using State = QPointer<SaleEditorState>;

    // ---- Currencies and rates ------------------------------------------------------------
    static QCoro::Task<> loadBusinessSettings(State state);
    // The rate of the effective secondary currency.
    static QCoro::Task<> loadFxRate(State state);
    // The known rate, else the server's (the server answers from the offline cache itself when
    // it cannot be reached). With `notify` the state redraws when a new rate arrives.
    static QCoro::Task<std::optional<Decimal>> loadFxRateForCurrency(State state, QString code,
                                                                     bool notify = true);
    // Always asks the server; falls back to the known rate.
    static QCoro::Task<std::optional<Decimal>> reloadFxRateForCurrency(State state, QString code);
    // The known rate, else the offline rate cache; never asks the server.
    static std::optional<Decimal> loadCachedFxRateForCurrency(State state, const QString &code);
    // The rate of a stored item of an offline invoice: the rate it was saved with, or the one
    // its totals or prices imply.
    static std::optional<Decimal> offlineSavedItemFx(const SaleEditorState &state,
                                                     const QJsonObject &item,
                                                     const QString &currency);

    // ---- Payment accounts ------------------------------------------------------------------
    static QCoro::Task<> loadPaymentBuckets(State state);
    static void loadCachedPaymentBuckets(State state);
    static QCoro::Task<> restoreInvoiceDefaultMoneyAccount(State state, qint64 saleId);

    // ---- The invoice -----------------------------------------------------------------------
    // The failure text, or none when the invoice loaded.
    static QCoro::Task<std::optional<QString>> loadSale(State state);
    // A draft without a number gets the suggested one (the preview, the server's next number,
    // else "INV-" and its id in six digits) and it is saved on the invoice, once per editor.
    static QCoro::Task<> ensureInvoiceNoSuggestedAndSaved(State state);
    // The failure text ("Offline invoice was not found." when there is no such record).
    static QCoro::Task<std::optional<QString>> loadOfflineSale(State state);
    static QCoro::Task<> rebuildRowsFromSale(State state);
    // Fetches the invoice again for the server's totals; failures are ignored.
    static QCoro::Task<> refreshSaleTotals(State state);
    // The currency of new lines: the default account's, else the invoice's.
    static QString invoiceDefaultLineCurrency(const SaleEditorState &state);

private:
    // Header texts, warehouse and customer from the loaded invoice.
    static void applyHeaderFromSale(SaleEditorState &state);
};

} // namespace mirvanto

#pragma once

#include "core/money/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace mirvanto {

class SaleEditorState;

// One way the customer pays the invoice as a whole: an amount in a money account's currency.
// Entries read from the invoice keep the server line's id and the rate it was saved with.
struct DraftPaymentEntry
{
    std::optional<qint64> id;
    QJsonValue bucket;                    // the account id as the line or the dialog gave it
    std::optional<QJsonObject> bucketMap; // the account itself
    QString currency;                     // upper case; empty: the account's
    Decimal amountNative;
    std::optional<Decimal> fxRateUsed;
};

// The invoice's payment notes: the draft payments recorded before approval (invoice-level
// "DRAFT" payment lines on the server), their figures in base units, the payment-note dialog
// and the writing of the notes at a draft save. A rate is units of a currency per base unit;
// a payment whose rate is unknown is "not convertible" and makes totals that need it none.
class SaleEditorPaymentNotes
{
public:
    SaleEditorPaymentNotes() = delete;
    using Entries = QList<DraftPaymentEntry>;
    using State = QPointer<SaleEditorState>;

    // ---- Rates and conversions ---------------------------------------------------------------
    static std::optional<Decimal> fxRateForCurrency(const SaleEditorState &s, const QString &code);
    static std::optional<Decimal> nativeToBase(const SaleEditorState &s, Decimal amount,
                                               const QString &code);
    static std::optional<Decimal> baseToNative(const SaleEditorState &s, Decimal amount,
                                               const QString &code);

    // ---- One entry -------------------------------------------------------------------------
    static std::optional<QJsonObject> entryBucket(const SaleEditorState &s,
                                                  const DraftPaymentEntry &e);
    static QString entryCurrency(const SaleEditorState &s, const DraftPaymentEntry &e);
    // None when the entry's currency has no usable rate.
    static std::optional<Decimal> entryUsd(const SaleEditorState &s, const DraftPaymentEntry &e);
    // None as soon as one entry is not convertible.
    static std::optional<Decimal> entriesUsd(const SaleEditorState &s, const Entries &entries);
    static std::optional<Decimal> entriesUsd(const SaleEditorState &s);
    // The base value of the entries that can be converted; the others count 0.
    static Decimal convertibleEntriesUsd(const SaleEditorState &s);
    // The account id of an entry: its account's "id", else its "bucket".
    static std::optional<qint64> entryAccountId(const DraftPaymentEntry &e);

    // ---- From the invoice ------------------------------------------------------------------
    static bool isInvoiceDraftLine(const QJsonObject &line);
    static QList<QJsonObject> invoiceDraftLines(const SaleEditorState &s);
    static Entries entriesFromSale(const SaleEditorState &s);
    static std::optional<QJsonObject> draftLineForCurrency(const SaleEditorState &s,
                                                           const QString &code);
    static QString referenceFromLines(const SaleEditorState &s);
    // "Reference: ABC" -> "ABC"; "Invoice payment note" -> "".
    static QString referenceFromNote(const QString &note);
    static Decimal draftLineUsd(const SaleEditorState &s);
    // Takes the entries, the reference and the saved snapshot from the invoice.
    static void syncFromSale(SaleEditorState &s);

    // ---- Figures ---------------------------------------------------------------------------
    // What the open invoice's payments already pay in the base currency, its own payment notes
    // left out (the server's "amount_paid_usd" counts them too): payments made and the payments
    // of single lines. The one "paid before the notes" figure of the footer, the approval
    // summary and the draft save; 0 without an invoice.
    static Decimal heldPaidUsd(const SaleEditorState &s);
    // Grand total less what is paid, never below 0: of `sale` when given, else of the lines.
    static Decimal availableUsd(const SaleEditorState &s,
                                const std::optional<QJsonObject> &sale = std::nullopt);
    // Within 0.05 of the available amount gives the available amount.
    static Decimal snapUsd(const SaleEditorState &s, Decimal amount,
                           std::optional<Decimal> available = std::nullopt);
    static bool isFull(const SaleEditorState &s);
    // The amount in `code` that pays `restBase` as the server counts it (the amount through the
    // rate, to the base's smallest unit): with the currency's own decimals when they do, else
    // with the fewest more places that do (0.5279 USD for 68.31 KES at 129.4). None without a
    // rate, or when no such amount is found.
    static std::optional<Decimal> settlingNative(const SaleEditorState &s, Decimal restBase,
                                                 const QString &code);
    // How far the payments may pass the balance and still pay it: 0.05, or one smallest unit
    // of a payment's currency in the base when that is more (a cent of a dollar is 1.29 KES).
    static Decimal overTolerance(const SaleEditorState &s, const Entries &entries);
    // A payment meant to pay the whole `balance`: the last payment takes what the others leave,
    // in its own currency (settlingNative); without a payment, one base payment on the default
    // base account.
    static void settleFull(SaleEditorState &s, Decimal balance);
    static std::optional<Decimal> amountPaidUsdForSave(const SaleEditorState &s);
    static Decimal invoiceDraftAmountPaidUsd(const SaleEditorState &s);
    static Decimal customerPreviousBalanceUsd(const SaleEditorState &s);
    // The sum of the non-base entries' amounts ("" when not above 0).
    static QString otherCurrencyText(const SaleEditorState &s);

    // ---- Changes ---------------------------------------------------------------------------
    // One base-currency payment of `amount` on the default base account (none for 0).
    static void replaceWithBaseAmount(SaleEditorState &s, Decimal amount);
    static bool hasUnsavedChanges(const SaleEditorState &s);
    static QString signature(const SaleEditorState &s, const Entries &entries);
    static QString summaryText(const SaleEditorState &s);

    // ---- Dialog and server -----------------------------------------------------------------
    // Opens the payment-note dialog; Done keeps its rows at once, before the dialog closes: on
    // a server invoice they are written as its payment lines, on an offline invoice `keepOffline`
    // writes the invoice to the offline store. A failure keeps the dialog open with the rows as
    // typed, and the entries as they were.
    using KeepOffline = std::function<QCoro::Task<bool>()>;
    static QCoro::Task<> openDialog(QPointer<QWidget> screen, State state,
                                    KeepOffline keepOffline = {});
    // Writes the entries as the invoice's draft payment lines; throws UserFacingError or the
    // server's failure.
    static QCoro::Task<> save(State state, Decimal balance);
    static QCoro::Task<> deleteDraftLines(State state);
};

} // namespace mirvanto

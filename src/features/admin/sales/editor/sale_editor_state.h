#pragma once

#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/sale_editor_currencies.h"
#include "features/admin/sales/editor/sale_editor_line_maps.h"
#include "features/admin/sales/editor/sale_editor_payment_buckets.h"
#include "features/admin/sales/editor/sale_editor_payment_notes.h"
#include "shared/widgets/document_editor/tillora_document_status.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QTextDocument;

namespace mirvanto {

// Everything the sale editor knows about the open invoice: the invoice as the server (or the
// offline store) gave it, the header inputs, the currencies and rates, the lines and the
// payment accounts. Every operation of the editor reads and writes this one object and calls
// `redraw()` when the screen must show a change; the screen listens to `changed`.
class SaleEditorState : public QObject
{
    Q_OBJECT
public:
    enum class Mode { server, offline, newInvoice };

    explicit SaleEditorState(QObject *parent = nullptr);
    ~SaleEditorState() override;

    Mode mode = Mode::newInvoice;
    std::optional<qint64> saleId;
    QString offlineClientId;

    std::optional<QJsonObject> sale;
    bool busy = false;
    bool downloading = false; // one invoice download at a time
    bool loadingOffline = false;
    bool offlineNotFound = false;
    // The last load failed before an invoice was shown; the screen offers a retry.
    std::optional<QString> loadError;

    std::optional<QJsonObject> warehouse;
    std::optional<QJsonObject> customer;
    QString issueDate;
    QString dueDate;
    QString invoiceNo;
    QTextDocument *note = nullptr; // owned

    SaleEditorCurrencies currencies;
    SaleEditorPaymentBuckets payments;
    QList<CombinedRow> rows;
    // The line the till's line keys act on (its key); none: the last line.
    std::optional<quint64> selectedLineKey;

    // The invoice's payment notes as edited, and as last loaded or saved.
    QList<DraftPaymentEntry> draftPaymentEntries;
    bool draftPaymentFullPaid = false;
    QString draftPaymentReference;
    Decimal cleanDraftPaymentUsd;
    QString cleanDraftPaymentNote;

    // Suggested number of the next invoice (a new invoice's header).
    std::optional<QString> nextInvoiceNoPreview;
    // The invoice whose missing number this editor has already filled in.
    std::optional<qint64> invoiceNoSuggestedFor;

    // Saved lines changed since their last save; a line's existing draft payment line follows
    // its changes.
    QSet<qint64> dirtyItemIds;
    // Saved lines whose payment the cashier chose (the account, the paid-at time): the only lines
    // that get a payment line made for them. A change of quantity, price, unit or currency never
    // makes one.
    QSet<qint64> paymentChosenItemIds;
    QSet<qint64> paidAtEditedItemIds;
    SaleEditorLineMaps lineMaps;

    // New-invoice flow.
    bool checkingSession = false;
    bool sessionReady = true;

    // The user's compact money display setting.
    bool compactMoney = false;

    // Header snapshot as last loaded or saved.
    std::optional<qint64> cleanCustomerId;
    QString cleanIssueDate;
    QString cleanDueDate;
    QString cleanNote;
    QString cleanInvoiceNo;

    void redraw() { Q_EMIT changed(); }

    // ---- Readers -------------------------------------------------------------------------
    bool hasInvoice() const { return sale.has_value(); }
    bool isOfflineDraft() const;
    bool isApprovedInvoice() const;
    TilloraDocumentStatus documentStatus() const;
    // A line that names a catalogue item but has no quantity or no price.
    bool rowInvalid(const CombinedRow &row) const;
    CombinedRow *rowByKey(quint64 key);
    QString noteText() const;

    void markHeaderClean();
    bool hasUnsavedHeaderChanges() const;
    bool hasUnsavedItems() const;

    // ---- Totals (base units unless named native) ------------------------------------------
    // Exact sums; a line in a currency without a rate counts 0 in base units.
    Decimal lineNativeTotal(const CombinedRow &row) const;
    Decimal lineUsdTotal(const CombinedRow &row) const;
    Decimal editorGrandUsd() const;
    Decimal editorDiscountUsd() const;
    Decimal editorSubtotalUsd() const;
    Decimal editorDiscountPercent() const;
    Decimal editorNativeTotal(const QString &code) const;
    QString lineDiscountDisplay(const CombinedRow &row) const;
    QString moneyText(Decimal amount, const QString &currency) const;
    // The same, never compact: a figure the cashier collects or confirms (the totals, the
    // payment dialog, the approval summary) reads in full whatever the user's setting.
    QString wholeMoneyText(Decimal amount, const QString &currency) const;

    // The totals list figures of the side rail.
    struct Figures
    {
        Decimal grand;
        Decimal paid;
        Decimal draftPaid;
        Decimal balance;
        Decimal subtotal;
        Decimal discountPercent;
        QStringList currencies; // the currencies some line uses, in line-currency order
    };
    Figures figures() const;
    // "Total <code>" of one currency: from the saved items when approved, else from the lines.
    Decimal currencyTotal(const QString &code) const;

Q_SIGNALS:
    void changed();
};

} // namespace mirvanto

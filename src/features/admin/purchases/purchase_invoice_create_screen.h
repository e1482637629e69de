#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/purchases/purchase_draft_line.h"
#include "features/admin/purchases/purchase_editor_rules.h"
#include "features/admin/purchases/purchase_fixed_asset_dialog.h"
#include "features/admin/purchases/purchases_api.h"
#include "shared/data/tillora_currencies.h"
#include "shared/widgets/document_editor/tillora_document_action.h"
#include "shared/widgets/document_editor/tillora_document_line.h"
#include "shared/widgets/document_editor/tillora_document_side_section.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QTextDocument;
class QVBoxLayout;

namespace mirvanto {

class TilloraDocumentEditor;
class TilloraLabel;
class TilloraLoadFailurePanel;

// The one editor of purchase orders and purchase invoices: it loads the look-ups and the
// document, edits the header in a dialog, shows the lines, the totals per currency with their
// rates, what is paid and what is left, and the footer actions of the document's state.
class PurchaseInvoiceCreateScreen : public QWidget
{
    Q_OBJECT
public:
    struct Args
    {
        std::optional<qint64> purchaseId;
        bool readOnly = false;
        bool canReceive = false;
        bool canPay = false;
        bool canEditApproved = false;
        QString documentType = QStringLiteral("INVOICE");
        // Awaited after each change the server accepted.
        std::function<QCoro::Task<>()> onChanged;
        std::function<void(qint64 invoiceId)> onOrderConverted;
        std::function<void()> onBack;
    };

    explicit PurchaseInvoiceCreateScreen(Args args, QWidget *parent = nullptr);
    ~PurchaseInvoiceCreateScreen() override;

    // ---- State, for the view and tests ----------------------------------------------------
    bool isLoading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    std::optional<qint64> purchaseId() const { return m_purchaseId; }
    std::optional<qint64> supplierId() const { return m_supplierId; }
    std::optional<qint64> warehouseId() const { return m_warehouseId; }
    QString status() const { return m_status; }
    QString documentType() const { return m_documentType; }
    bool isOrder() const { return m_documentType == QStringLiteral("ORDER"); }
    QString invoiceCurrency() const { return m_invoiceCurrency; }
    QString currencyField() const { return m_currencyField; }
    QString invoiceFxRateText() const { return m_invoiceFxRateText; }
    QDate invoiceDate() const { return m_invoiceDate; }
    std::optional<QDate> dueDate() const { return m_dueDate; }
    QString poNumber() const { return m_poNumber; }
    QString supplierInvoiceNo() const { return m_supplierInvoiceNo; }
    QString note() const;
    const PurchaseCurrencies &currencies() const { return m_currencies; }
    const QList<PurchaseIdLabel> &suppliers() const { return m_suppliers; }
    const QList<PurchaseIdLabel> &warehouses() const { return m_warehouses; }
    const QList<PurchaseMoneyAccount> &moneyAccounts() const { return m_accounts; }
    const QList<QJsonObject> &assetCategories() const { return m_assetCategories; }
    QString assetCategoriesFailure() const { return m_assetCategoriesFailure; }
    const std::optional<QJsonObject> &purchase() const { return m_purchase; }
    const QList<std::shared_ptr<PurchaseDraftLine>> &savedLines() const { return m_savedLines; }
    const QList<std::shared_ptr<PurchaseDraftLine>> &pendingLines() const { return m_pendingLines; }
    QList<const PurchaseDraftLine *> allLines() const;
    bool isBusy() const;
    bool isSavingHeader() const { return m_savingHeader; }

    // ---- Rules -------------------------------------------------------------------------------
    TilloraDocumentStatus documentStatus() const;
    bool canEditDraftInvoice() const;
    bool hasInventoryLines() const;
    bool canReceiveItemsOnly() const;
    bool canReturnToDraft() const;
    QString documentNumber() const;
    QString documentSingular() const;
    Decimal invoiceTotalUsd() const;
    Decimal paidBaseAmount() const;
    Decimal paymentBalanceBase() const;
    bool canAddPaymentFromFooter() const;

    // ---- What the view shows -----------------------------------------------------------------
    QList<TilloraDocumentLine> documentLines() const;
    QString lineSubtitle(const PurchaseDraftLine &line) const;
    QList<TilloraDocumentAction> footerActions(bool narrow, bool readOnly) const;
    // The totals rows: label and value.
    QList<QPair<QString, QString>> totalRows() const;
    TilloraDocumentEditor *documentEditor() const { return m_editor; }

    // ---- Operations --------------------------------------------------------------------------
    QCoro::Task<> loadLookups();
    QCoro::Task<> loadPurchase(qint64 id, bool showLoader = true);
    QCoro::Task<> reloadItems();
    QCoro::Task<> ensureFxRateForCurrency(QString code);
    QCoro::Task<std::optional<Decimal>> lookupFxRate(QString base, QString quote);
    QCoro::Task<> openCreateDialog();
    // The header as the dialog holds it; saveHeader sends it.
    struct HeaderForm
    {
        std::optional<qint64> supplierId;
        std::optional<qint64> warehouseId;
        QString supplierInvoiceNo;
        QDate invoiceDate;
        std::optional<QDate> dueDate;
        QString poNumber;
        QString currency;
        QString note;
    };
    HeaderForm headerForm() const;
    // Takes the dialog's values (choosing another warehouse drops the unsaved lines).
    void applyHeaderForm(const HeaderForm &form);
    QCoro::Task<bool> saveHeader();
    // A supplier added from the header dialog: selected whether or not the list reloads.
    QCoro::Task<> adoptNewSupplier(qint64 id, QString name);

    // ---- Lines ---------------------------------------------------------------------------------
    static bool isWholeQuantity(const Decimal &q);
    bool lineInvalid(const PurchaseDraftLine &line) const;
    // The line at a position of allLines(), or none.
    std::shared_ptr<PurchaseDraftLine> lineAt(int index) const;
    void changeDraftUnit(PurchaseDraftLine &line, const QString &code);
    QCoro::Task<> changeDraftCurrency(std::shared_ptr<PurchaseDraftLine> line, QString currency);
    QCoro::Task<bool> openLineEditor(std::shared_ptr<PurchaseDraftLine> line, bool addMode);
    QCoro::Task<> editDocumentLine(int index);
    QCoro::Task<> changeDocumentLineCurrency(int index, QString currency);
    QCoro::Task<> removeDocumentLine(int index);
    QCoro::Task<> pickProduct();
    // Fixed-asset lines: the picker's "Asset" tab asks for the dialog; its values, checked,
    // become a pending line that is saved at once.
    QCoro::Task<> openFixedAssetLineDialog();
    // True once the line is on the server.
    QCoro::Task<bool> addFixedAssetLine(PurchaseAssetValues values);
    QCoro::Task<> addPickedProduct(QJsonObject picked);
    // True once every line is on the server.
    QCoro::Task<bool> saveLines();
    // A line the user added, not saved yet.
    void appendPendingLine(std::shared_ptr<PurchaseDraftLine> line);
    QCoro::Task<> handleBarcodeScan(QString code);
    // Keys are taken as a scan only while the editor is the top page, no text field has the
    // focus, the draft is saved and editable and nothing else runs.
    bool barcodeCaptureAllowed() const;
    bool isScanning() const { return m_scanning; }
    TilloraKeyboardWedge *barcodeWedge() const { return m_wedge; }
    static TilloraKeyboardWedge::Settings barcodeWedgeSettings();
    // The product a scanned code names: the search row that matches, with its detail; none when
    // the search answered and nothing matched. Throws when the products could not be searched.
    QCoro::Task<std::optional<QJsonObject>> lookupProductByBarcode(QString code,
                                                                   std::optional<qint64> warehouse);
    // The picked-product map of a matched row and its detail (none when it could not be read).
    static QJsonObject scannedProduct(const QJsonObject &row,
                                      const std::optional<QJsonObject> &detail,
                                      const std::optional<QString> &unitCode,
                                      const QString &baseCurrency,
                                      const std::optional<Decimal> &fxRate);
    // Redraws the lines and totals (the line editor calls it while the user types).
    void refreshLines();

    // ---- Approval, receiving and conversion -------------------------------------------------
    bool isPosting() const { return m_posting; }
    bool isConverting() const { return m_converting; }
    bool isReturningToDraft() const { return m_returningToDraft; }
    bool isExporting() const { return m_exporting; }
    QCoro::Task<> openApproveDialog();
    QCoro::Task<> approvePurchase(bool receiveAfterApproval);
    QCoro::Task<> openReceiveItemsDialog();
    QCoro::Task<> receiveItemsOnly();
    QCoro::Task<> convertOrderToInvoice();

    // ---- Payments ------------------------------------------------------------------------------
    QString displayBaseMoney(const Decimal &value) const;
    std::optional<PurchaseMoneyAccount> accountById(qint64 id) const;
    QString accountCurrency(std::optional<qint64> id) const;
    Decimal accountBalance(std::optional<qint64> id) const;
    QString paymentAccountName(const PurchaseMoneyAccount &account) const;
    QString paymentAccountLabel(const std::optional<PurchaseMoneyAccount> &account) const;
    std::optional<qint64> defaultPaymentAccountId() const;
    std::optional<QString> validatePaymentBalances(const QList<PurchasePaymentInput> &inputs) const;
    // The dialog's rows as the payments to post; none (after its warning) when nothing is left.
    std::optional<QList<PurchasePaymentInput>>
    paymentInputsFromResult(const PaymentNoteEditorResult &result, const Decimal &available);
    QCoro::Task<std::optional<PurchaseMoneyAccount>> chooseAnyPaymentAccount();
    QCoro::Task<> openPaidDialog();
    QCoro::Task<> savePurchasePayments(QList<PurchasePaymentInput> inputs, QString reference);

    // ---- Return to draft -----------------------------------------------------------------------
    QCoro::Task<> openInvoiceSettingsDialog();
    QCoro::Task<> openReturnToDraftDialog();
    QCoro::Task<std::optional<PurchaseReturnRefundPlan>> openPurchaseReturnRefundDialog();
    std::optional<qint64> defaultRefundAccountId() const;
    // The refund dialog's rows as a plan; none (after its warning) when they do not make one.
    std::optional<PurchaseReturnRefundPlan>
    refundPlanFromResult(const PaymentNoteEditorResult &result, const Decimal &paid);
    QCoro::Task<> returnToDraft(QString reference, QList<PurchasePaymentInput> refunds);

    // ---- Export
    // ---------------------------------------------------------------------------------- The PDF
    // shared through a save dialog (and opened), or the PNG of its first page.
    QCoro::Task<> exportDocument(bool png);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshEditor();
    QWidget *buildNewDocumentPage();
    QList<TilloraDocumentSideSection> sideSections(bool readOnly) const;
    QWidget *itemsHeaderInfo() const;
    QWidget *itemsFooter(bool narrow, bool readOnly) const;
    QWidget *downloadMenu(bool compact, const QString &label, QWidget *parent) const;
    int screenWidth() const;
    void maybeOpenCreatePrompt();
    void openDetailsSheet();
    void leaveEditor();
    void applyRecord(const QJsonObject &record);
    QJsonObject resultRow(const QJsonObject &reply, const PurchaseDraftLine &line,
                          bool updated) const;
    // What a save sends for the line.
    QJsonObject lineBodyJson(const PurchaseDraftLine &line) const;
    // Checks and saves every changed line (saved ones first); throws what stopped it.
    QCoro::Task<> persistLines();
    // Saves the lines when there are any; throws when one could not be saved.
    QCoro::Task<> saveLinesFirst();
    QCoro::Task<bool> ensureMoneyAccounts(const QString &failurePrefix);
    PaymentNoteDraftEntry startingEntry(const PurchaseMoneyAccount &account,
                                        const QString &currency, const Decimal &base) const;
    PaymentNoteEditorOptions paymentDialogOptions(const Decimal &available,
                                                  const std::optional<PurchaseMoneyAccount> &d);

    Args m_args;
    bool m_loading = true;
    QString m_loadError;
    bool m_savingHeader = false;
    bool m_addingItems = false;
    bool m_removingLine = false;
    bool m_posting = false;
    bool m_exporting = false;
    bool m_returningToDraft = false;
    bool m_converting = false;
    bool m_createPromptOpened = false;
    std::optional<QJsonObject> m_purchase;
    std::optional<qint64> m_purchaseId;
    std::optional<qint64> m_supplierId;
    std::optional<qint64> m_warehouseId;
    QString m_invoiceCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    QString m_currencyField = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    QString m_invoiceFxRateText;
    QString m_status = QStringLiteral("DRAFT");
    QString m_documentType = QStringLiteral("INVOICE");
    QDate m_invoiceDate = QDate::currentDate();
    std::optional<QDate> m_dueDate;
    QString m_poNumber;
    QString m_supplierInvoiceNo;
    QTextDocument *m_note = nullptr;
    PurchaseCurrencies m_currencies;
    QList<PurchaseIdLabel> m_suppliers;
    QList<PurchaseIdLabel> m_warehouses;
    QList<PurchaseMoneyAccount> m_accounts;
    QList<QJsonObject> m_assetCategories;
    QString m_assetCategoriesFailure;
    QList<std::shared_ptr<PurchaseDraftLine>> m_savedLines;
    QList<std::shared_ptr<PurchaseDraftLine>> m_pendingLines;
    LoadSerial m_loads;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingPage = nullptr;
    TilloraLoadFailurePanel *m_failurePanel = nullptr;
    QWidget *m_newPage = nullptr;
    QPointer<TilloraButton> m_toolbarCreate;
    TilloraDocumentEditor *m_editor = nullptr;
    TilloraLabel *m_loadingLabel = nullptr;
    int m_lastWidthBand = -1;
    bool m_scanning = false;
    TilloraKeyboardWedge *m_wedge = nullptr;
};

} // namespace mirvanto

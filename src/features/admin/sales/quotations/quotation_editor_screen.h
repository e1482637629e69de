#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/sales/quotations/quotation_editor_state.h"
#include "features/admin/sales/quotations/quotation_header_dialog.h"

#include <QJsonObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QTextDocument;

namespace mirvanto {

class QuotationHeaderDialog;
class TilloraDocumentDetailsList;
class TilloraDocumentEditor;
class TilloraDocumentNotesPanel;
class TilloraLoadingPanel;

// The quotation editor on the shared document editor. A new quotation first gets its header
// (warehouse, customer, dates, note) created on the server through the header dialog, which
// opens by itself once; then lines are picked, set up in the line dialog, saved, downloaded and
// a draft is converted into an invoice. Saves and the conversion run one at a time; a load that
// a later one overtook changes nothing.
class QuotationEditorScreen : public QWidget
{
    Q_OBJECT
public:
    // Opens the add-customer dialog over the context for a business; the created customer, or
    // none. Without one the header dialog tells the user where customers are added.
    using AddCustomerDialog =
        std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget *context, qint64 business)>;
    static void setAddCustomerDialog(AddCustomerDialog dialog);

    explicit QuotationEditorScreen(std::optional<qint64> quotationId, QWidget *parent = nullptr);
    ~QuotationEditorScreen() override;

    // The "quotationId" of the "/quotation-editor" route's arguments.
    static std::optional<qint64> idFromRouteArgs(const QVariantMap &args);

    QuotationEditorState &state() { return m_state; }
    const QuotationEditorState &state() const { return m_state; }
    TilloraDocumentEditor *editor() const { return m_editor; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool isConverting() const { return m_converting; }
    bool isDownloading() const { return m_downloading; }
    bool isHeaderDialogOpen() const { return m_headerDialogOpen; }
    QuotationHeaderDialog *headerDialog() const { return m_headerDialog; }

    QCoro::Task<> loadQuotation(qint64 quotationId);
    QCoro::Task<> loadBusinessContext();
    QCoro::Task<std::optional<Decimal>> loadFxRateForCurrency(QString code, bool notify = true);

    // The header dialog (the automatic opening and "Create Header").
    QCoro::Task<> openHeaderDialog();
    QCoro::Task<bool> createQuotationHeader();
    QCoro::Task<> pickWarehouse();
    QCoro::Task<> pickCustomer();
    QCoro::Task<> addNewCustomer();

    QCoro::Task<bool> saveQuotation(bool showSuccess = true);
    QCoro::Task<> convertToInvoice();

    // "Add Item": the picker, then the line dialog.
    QCoro::Task<> pickLineItem();
    // What the picker gave: a line set up in the line dialog, then appended.
    QCoro::Task<> addPickedItem(QJsonObject picked);
    // The line dialog of a line; its result replaces that line.
    QCoro::Task<> openLineDialog(quint64 key);
    void removeLine(quint64 key);
    // "pdf", "png", "pdf_images" or "png_images".
    QCoro::Task<> downloadQuotation(QString value);

    // Redraws now instead of after the current event (tests).
    void redrawNow();
    // The line texts shown, built from the lines.
    QList<QStringList> lineTexts() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<bool> save(bool showSuccess);
    void scheduleRedraw();
    void redraw();
    void scheduleHeaderDialog();
    void leave();
    QWidget *itemsFooter();
    QWidget *downloadMenu();
    QList<struct TilloraDocumentSideSection> sideSections();
    QList<struct TilloraDocumentAction> footerActions();
    QList<struct TilloraDocumentDetail> detailRows() const;

    QuotationEditorState m_state;
    const bool m_openedWithId;
    bool m_loading = false;
    bool m_busy = false;
    bool m_converting = false;
    bool m_downloading = false;
    bool m_headerDialogScheduled = false;
    bool m_headerDialogOpen = false;
    bool m_redrawPending = false;
    LoadSerial m_loads;
    TilloraDocumentEditor *m_editor = nullptr;
    TilloraLoadingPanel *m_loadingPanel = nullptr;
    QTextDocument *m_noteDocument = nullptr;
    QPointer<TilloraDocumentNotesPanel> m_notes;
    QPointer<TilloraDocumentDetailsList> m_details;
    QPointer<QuotationHeaderDialog> m_headerDialog;
    bool m_notesEnabled = true;
};

} // namespace mirvanto

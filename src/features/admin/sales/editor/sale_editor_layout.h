#pragma once

#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/sale_editor_currencies.h"
#include "features/admin/sales/sales_access.h"
#include "shared/ui/tillora_till_keys.h"
#include "shared/widgets/document_editor/tillora_document_detail_row.h"
#include "shared/widgets/document_editor/tillora_document_editor_inputs.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <optional>

namespace mirvanto {

class SaleEditorState;
class TilloraDocumentDetailsList;
class TilloraDocumentNotesPanel;
class TilloraButton;
class TilloraDocumentPartySummaryPanel;

// What the sale editor shows on the shared document editor, worked out from the editor's state,
// the user's rights and the window's width: titles, lines, header information, the totals and
// the other side sections, the items footer and the footer actions. Holds no state of its own;
// every redraw asks again.
class SaleEditorLayout
{
public:
    // Narrower than this the window is compact (no header information).
    static constexpr int kCompactWidth = 1000;
    // Narrower than this the window is narrow (no side rail, compact footer).
    static constexpr int kNarrowWidth = 1440;

    // What the screen does for each control. An empty one leaves its control disabled.
    struct Actions
    {
        std::function<void()> leave;
        std::function<void()> pickProduct; // "Add Item": adds lines from the picker
        std::function<void()> openPaymentNotes;
        std::function<void()> approve; // approves a server draft, syncs an offline one
        std::function<void()> create;  // the create-invoice dialog
        std::function<void()> unapprove;
        std::function<void()> convertToQuotation;
        std::function<void()> editInvoiceInfo;
        // "Download Invoice": "pdf", "png", "pdf_images" or "png_images"; "receipt_pdf" and
        // "receipt_printer" for the receipt.
        std::function<void(const QString &choice)> download;
        // "Print receipt" of an approved or offline invoice.
        std::function<void()> printReceipt;
        DocumentLineCallback openLine;
        DocumentLineFieldCallback editLineField;
        DocumentLineCallback removeLine;
        DocumentLineCurrencyCallback changeLineCurrency;
    };

    // Widgets kept from one redraw to the next, so the notes keep their caret and the totals
    // list is only refilled. The document editor owns them while it shows them.
    struct Kept
    {
        QPointer<TilloraDocumentNotesPanel> notes;
        QPointer<TilloraDocumentDetailsList> totals;
        bool notesEnabled = true;
        // Rebuilt only when what they show changes.
        QPointer<TilloraDocumentPartySummaryPanel> party;
        QStringList partyKey;
        QPointer<QWidget> headerInfo;
        QStringList headerInfoKey;
        QPointer<QWidget> itemsFooter;
        QStringList itemsFooterKey;
        QPointer<QWidget> totalsBar;
        QStringList totalsBarKey;
        QPointer<QWidget> download;
        QStringList downloadKey;
        // The lines as last shown, by position, with what each was worked out from: a line
        // whose row and marks are the same is shown again as it was.
        struct Line
        {
            CombinedRow row;
            std::optional<QString> saveError;
            std::optional<int> feedback;
            TilloraDocumentLine line;
        };
        QList<Line> lines;
        SaleEditorCurrencies linesCurrencies;
        bool linesCompactMoney = false;
        QColor linesPrimary;
    };

    SaleEditorLayout(const SaleEditorState &state, SalesAccessPtr access, int windowWidth,
                     QColor primary);

    bool compact() const { return m_width < kCompactWidth; }
    bool narrow() const { return m_width < kNarrowWidth; }
    // The editor's own width (the window's less the module's sidebar): the side rail stands
    // beside the lines only from the document editor's wide width; narrower, the totals show
    // under the lines and the side sections open from "Invoice Details".
    void setEditorWidth(int width) { m_editorWidth = width; }
    bool sideRailShown() const;
    bool canEdit() const;

    TilloraDocumentEditorInputs inputs(const Actions &actions, Kept &kept) const;
    // The invoice's totals, amount paid and balance in a bar the screen pins above the document
    // wherever no side rail shows them, so they stay in sight however long the lines; none
    // beside the rail or before there is an invoice. The screen owns the bar it places.
    QWidget *totalsBar(Kept &kept) const;

    QList<TilloraDocumentLine> documentLines() const;
    // The same, reusing the lines `kept` holds where nothing they show changed.
    QList<TilloraDocumentLine> documentLines(Kept &kept) const;
    QList<TilloraDocumentDetail> totalsRows() const;
    QList<TilloraDocumentAction> footerActions(const Actions &actions) const;
    // The till key that reaches a footer action (its tooltip names it), if any.
    static std::optional<TilloraTillKey> tillKeyOf(const TilloraDocumentAction &action);
    // The four label and value pairs above the lines.
    QList<QPair<QString, QString>> headerInfo() const;
    // The side sections again, for the details sheet of a narrow window (its own kept widgets).
    QList<TilloraDocumentSideSection> detailSheetSections(const Actions &actions, Kept &kept) const
    {
        return sideSections(actions, kept);
    }
    QString title() const;
    QString subtitle() const;
    QString statusText() const;

private:
    QWidget *buildHeaderInfo() const;
    QWidget *buildItemsFooter(const Actions &actions) const;
    // "Total <code>", "Amount Paid" and "Balance", in that order, from the editor's figures.
    QList<QPair<QString, QString>> totalsStrip() const;
    // The pairs of totalsStrip in one wrapping row.
    QWidget *buildTotalsStrip(QWidget *parent) const;
    // Narrower than this the totals bar packs its pairs closer.
    static constexpr int kTotalsBarStackWidth = 600;
    QWidget *buildDownloadMenu(const Actions &actions) const;
    // The download button's label and whether it opens its menu, from the editor's state.
    void showDownloadState(TilloraButton *button, const Actions &actions) const;
    TilloraDocumentLine documentLine(const CombinedRow &row, const QString &invoiceCurrency) const;
    QWidget *keptHeaderInfo(Kept &kept) const;
    QWidget *keptItemsFooter(const Actions &actions, Kept &kept) const;
    QList<TilloraDocumentSideSection> sideSections(const Actions &actions, Kept &kept) const;
    bool can(const char *code) const;

    const SaleEditorState &m_state;
    SalesAccessPtr m_access;
    int m_width;
    int m_editorWidth = -1;
    QColor m_primary;
};

} // namespace mirvanto

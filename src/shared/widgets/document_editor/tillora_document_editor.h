#pragma once

#include "shared/widgets/document_editor/document_editor_widths.h"
#include "shared/widgets/document_editor/tillora_document_editor_inputs.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QScrollArea;

namespace mirvanto {

class DocumentDetailsSheet;
class TilloraButton;
class TilloraDocumentEditorFooter;
class TilloraDocumentItemsPanel;
class TilloraDocumentSideRail;

// The shared page of the sale invoice, quotation, purchase and product-expense editors: the
// items panel (header, busy bar, lines as a table or a narrow list, empty state, add control),
// the caller's side sections in a side rail (wide) or behind an "Invoice Details" button that
// opens them in a sheet, and the footer bar of the caller's actions.
//
// A pure view: it shows exactly the inputs it is given, reports every tap through the inputs'
// callbacks, and changes nothing itself; what it shows changes only when the caller passes new
// inputs. The page measures its own width W: below 720 it is narrow (padding 12, and with
// compact layouts allowed no details button and no bare items header), from 1440 wide (the side
// rail beside the lines).
class TilloraDocumentEditor : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraDocumentEditor(QWidget *parent = nullptr);
    explicit TilloraDocumentEditor(TilloraDocumentEditorInputs inputs, QWidget *parent = nullptr);
    ~TilloraDocumentEditor() override;

    const TilloraDocumentEditorInputs &inputs() const { return m_inputs; }
    // Redraws the page from new inputs (the caller's document changed).
    void setInputs(TilloraDocumentEditorInputs inputs);
    // Shorthands that replace one input and redraw.
    void setLines(const QList<TilloraDocumentLine> &lines);
    void setBusy(bool busy);
    void setFooterActions(const QList<TilloraDocumentAction> &actions);
    void setSideSections(const QList<TilloraDocumentSideSection> &sections);

    DocumentEditorWidths::Page page() const;
    bool showsSideRail() const;
    bool showsDetailsButton() const;
    bool showsItemsHeader() const;

    TilloraDocumentItemsPanel *itemsPanel() const { return m_panel; }
    TilloraDocumentEditorFooter *footer() const { return m_footer; }
    TilloraDocumentSideRail *sideRail() const { return m_rail; }
    TilloraButton *detailsButton() const { return m_detailsButton; }
    QScrollArea *body() const { return m_body; }
    // The details sheet while it is open.
    DocumentDetailsSheet *detailsSheet() const;

    // Opens the side sections in the details sheet; completes when it closes.
    QCoro::Task<> openDetails();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void applyPage(bool force);
    void reclaimSections();

    TilloraDocumentEditorInputs m_inputs;
    DocumentEditorWidths::Page m_page;
    bool m_pageApplied = false;

    QScrollArea *m_body = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_detailsRow = nullptr;
    QWidget *m_detailsGap = nullptr;
    TilloraButton *m_detailsButton = nullptr;
    TilloraDocumentItemsPanel *m_panel = nullptr;
    QWidget *m_railGap = nullptr;
    QWidget *m_railBox = nullptr;
    TilloraDocumentSideRail *m_rail = nullptr;
    TilloraDocumentEditorFooter *m_footer = nullptr;
    QPointer<DocumentDetailsSheet> m_sheet;
};

} // namespace mirvanto

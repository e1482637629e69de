#pragma once

#include "shared/widgets/document_editor/tillora_document_editor_inputs.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace mirvanto {

class DocumentDesktopLines;
class DocumentHighlightFades;
class DocumentLinesModel;
class DocumentMobileLines;
class TilloraLabel;
class TilloraLoadingBar;

// The items panel of the document editor: the items header (kind and status, or the caller's
// header content, and the add link), the busy bar, the lines as a table or as a narrow list (or
// the empty state), and the items footer (the add control and the caller's footer content).
//
// It measures its own width: below 720 (1000 with the invoice concept) the lines are the narrow
// list, else the table. It shows exactly the lines it is given.
class TilloraDocumentItemsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraDocumentItemsPanel(QWidget *parent = nullptr);

    // Takes what the panel reads from the editor's inputs; the header info and the items footer
    // content are taken over (a replaced one is deleted). `showHeader`: the page's decision.
    void setInputs(const TilloraDocumentEditorInputs &inputs, bool showHeader);
    void setHeaderShown(bool shown);

    DocumentLinesModel *model() const { return m_model; }
    DocumentHighlightFades *fades() const { return m_fades; }
    DocumentDesktopLines *table() const { return m_table; }
    DocumentMobileLines *list() const { return m_list; }
    QWidget *header() const { return m_header; }
    QWidget *emptyState() const { return m_empty; }
    QWidget *itemsFooter() const { return m_footer; }
    TilloraLoadingBar *busyBar() const { return m_busy; }

    // What is drawn now.
    bool showsNarrowLines() const;
    bool showsTable() const;
    bool showsHeader() const;
    bool showsItemsFooter() const;
    // The add control of the header / of the items footer, when present.
    QAbstractButton *headerAddLink() const;
    QAbstractButton *footerAddControl() const;
    // The kind and status labels of the header.
    QString kindLabel() const;
    QString statusLabel() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateLinesForm();

    TilloraDocumentEditorInputs m_inputs;
    bool m_showHeader = true;
    DocumentLinesModel *m_model = nullptr;
    DocumentHighlightFades *m_fades = nullptr;
    QWidget *m_header = nullptr;
    TilloraLoadingBar *m_busy = nullptr;
    QWidget *m_empty = nullptr;
    TilloraLabel *m_emptyText = nullptr;
    DocumentDesktopLines *m_table = nullptr;
    DocumentMobileLines *m_list = nullptr;
    QWidget *m_footer = nullptr;
};

} // namespace mirvanto

#pragma once

#include "shared/ui/tillora_dialog_shell.h"
#include "shared/widgets/document_editor/tillora_document_side_section.h"

#include <QList>

#include <QCoroTask>

namespace mirvanto {

class TilloraDocumentSideRail;

// The "Invoice Details" sheet: rises from the bottom of the window, 92 % of its height and at
// most 620 wide, with a header row (title and close button), a divider and the side rail of the
// sections in a scrolling area. Open it with awaitDialog().
//
// The sheet's rail takes the sections' controls while it shows them; whoever opened the sheet
// takes them back when it finishes (see showDocumentSideRail).
class DocumentDetailsSheet : public TilloraDialogShell
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 620;
    static constexpr double kHeightShare = 0.92;

    DocumentDetailsSheet(QWidget *context, const QList<TilloraDocumentSideSection> &sections);

    TilloraDocumentSideRail *rail() const { return m_rail; }

    // The card's box for a window size: bottom-centred, 92 % high, at most 620 wide.
    static QSize cardSizeFor(const QSize &window);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToHost(const QSize &window);
    void placeAtBottom();

    QWidget *m_body = nullptr;
    TilloraDocumentSideRail *m_rail = nullptr;
};

// Opens the details sheet of `sections` over `context`'s window and completes, with no result,
// when it closes. The sections' controls come back to the parents they had before.
QCoro::Task<> showDocumentSideRail(QWidget *context, QList<TilloraDocumentSideSection> sections);

} // namespace mirvanto

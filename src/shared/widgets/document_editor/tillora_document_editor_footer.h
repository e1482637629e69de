#pragma once

#include "shared/widgets/document_editor/document_editor_widths.h"
#include "shared/widgets/document_editor/tillora_document_action.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace mirvanto {

// The footer bar of the document editor: the caller's actions under the page, in a left group
// (the `leading` ones) and a right group, drawn as one row (bar at least 720 wide), as wraps
// (narrower), or with a bottom action bar when every right-group action is compact (the gradient
// bar below 720; with a compact footer the navigation-style bar, or the concept bar with the
// invoice concept). No actions: no bar at all.
//
// The bar measures its own width (the compact bars the window's) and lays its actions out anew
// when the form changes, or when given actions that look different: the controls of actions
// that look the same stay (a redraw repaints nothing there) and call the latest callbacks.
// Each action's control is found by the action's control name.
class TilloraDocumentEditorFooter : public QWidget
{
    Q_OBJECT
public:
    using FooterForm = DocumentEditorWidths::FooterForm;

    explicit TilloraDocumentEditorFooter(QWidget *parent = nullptr);

    void setActions(const QList<TilloraDocumentAction> &actions, bool compactFooter,
                    bool invoiceConcept);
    const QList<TilloraDocumentAction> &actions() const { return m_actions; }

    QList<TilloraDocumentAction> leftGroup() const;
    QList<TilloraDocumentAction> rightGroup() const;
    // The right group is not empty and every action in it is compact.
    bool allCompact() const;
    FooterForm form() const { return m_form; }

    // The control drawn for an action in a row or wrap (the rules of `actionButton`).
    static QWidget *actionButton(const TilloraDocumentAction &action, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FooterForm currentForm() const;
    void relayout(bool force);
    // The actions as the controls get them: each press calls the callback of the action in the
    // same place in the latest actions.
    QList<TilloraDocumentAction> forwardedGroup(bool leading) const;
    void watchWindow();

    QList<TilloraDocumentAction> m_actions;
    bool m_compactFooter = false;
    bool m_invoiceConcept = false;
    FooterForm m_form = FooterForm::none;
    bool m_narrowWindow = false;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_window;
};

} // namespace mirvanto

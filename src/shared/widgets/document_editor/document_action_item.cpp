/*
 * Holds the state and behaviour shared by the footer's action items, while the subclasses do the
 * painting. The constructor copies name, texts and enabled state from the action once; after that
 * hover changes trigger repaints, and the spin phase runs only while a loading item is shown.
 */
#include "shared/widgets/document_editor/document_action_item.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/document_editor/document_editor_widths.h"
#include "shared/widgets/document_editor/document_spinner.h"

namespace mirvanto {

DocumentActionItem::DocumentActionItem(const TilloraDocumentAction &action, QWidget *parent)
    : QAbstractButton(parent)
    , m_action(action)
    , m_spin(new DocumentSpinPhase(this))
{
    setObjectName(action.controlName());
    setText(action.label);
    setAccessibleName(action.label);
    if (action.tooltip) setToolTip(*action.tooltip);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setEnabled(action.isEnabled());
    setCursor(action.isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Asks the action itself, since the widget's own enabled flag can be changed from outside
        // through setEnabled().
        if (!m_action.isEnabled()) return;
        // The copy keeps the function alive during the call even if the handler deletes this item
        // and m_action with it.
        const std::function<void()> onPressed = m_action.onPressed;
        onPressed();
    });
    followTheme(this);
}

bool DocumentActionItem::narrowWindow() const
{
    return DocumentEditorWidths::narrowWindow(this);
}

qreal DocumentActionItem::spinPhase() const
{
    return m_spin->phase();
}

void DocumentActionItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DocumentActionItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DocumentActionItem::showEvent(QShowEvent *event)
{
    m_spin->setRunning(m_action.loading);
    QAbstractButton::showEvent(event);
}

void DocumentActionItem::hideEvent(QHideEvent *event)
{
    m_spin->setRunning(false);
    QAbstractButton::hideEvent(event);
}

} // namespace mirvanto

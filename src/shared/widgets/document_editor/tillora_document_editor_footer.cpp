/*
 * Keeps the footer's controls in step with the actions, its own width and the window's width. New
 * actions, a resize of the footer and a resize of the window all end in relayout, which works out
 * the form and builds one content widget for it, or returns early when the present one still fits.
 * The controls hold forwarding callbacks that look their action up in m_actions at press time, so
 * actions that look the same can be swapped without a rebuild.
 */
#include "shared/widgets/document_editor/tillora_document_editor_footer.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/document_editor/compact_document_action_bar.h"
#include "shared/widgets/document_editor/compact_document_action_button.h"
#include "shared/widgets/document_editor/document_spinner.h"
#include "shared/widgets/document_editor/document_theme.h"
#include "shared/widgets/document_editor/invoice_concept_document_action_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

QWidget *flowOf(const QList<TilloraDocumentAction> &actions, Qt::Alignment alignment,
                QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(alignment == Qt::AlignRight ? QStringLiteral("documentFooterRightWrap")
                                                   : QStringLiteral("documentFooterLeftWrap"));
    auto *flow = new TilloraFlowLayout(box, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setRowAlignment(alignment);
    QList<QWidget *> controls;
    int rowHeight = 0;
    // First pass: the row height is known only once every control exists, so placing them waits
    // for the second loop.
    for (const TilloraDocumentAction &action : actions) {
        QWidget *control = TilloraDocumentEditorFooter::actionButton(action, box);
        controls.append(control);
        rowHeight = std::max(rowHeight, control->sizeHint().height());
    }
    // Lower controls (icon buttons beside text buttons) sit in the middle of their run.
    for (QWidget *control : std::as_const(controls)) {
        if (control->sizeHint().height() >= rowHeight) {
            flow->addWidget(control);
            continue;
        }
        // With size hints of 32 and 40, the lower control gets a holder 40 high and sits with 4
        // free above and below it.
        auto *holder = new QWidget(box);
        holder->setFixedHeight(rowHeight);
        auto *centre = new QVBoxLayout(holder);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(control, 0, Qt::AlignCenter);
        flow->addWidget(holder);
    }
    return box;
}

} // namespace

TilloraDocumentEditorFooter::TilloraDocumentEditorFooter(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("documentEditorFooter"));
    // As tall as its actions need at its width (a second row once they wrap), never taller:
    // the page above takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(16, 9, 16, 8);
    // Starts hidden to match the initial form, none; relayout shows the bar once there is content.
    hide();
    followTheme(this);
}

void TilloraDocumentEditorFooter::setActions(const QList<TilloraDocumentAction> &actions,
                                             bool compactFooter, bool invoiceConcept)
{
    // Without content (before the first layout, or after the form was none) nothing can be kept,
    // so the comparison fails and a rebuild is forced.
    bool same = m_content && compactFooter == m_compactFooter &&
                invoiceConcept == m_invoiceConcept && actions.size() == m_actions.size();
    for (qsizetype i = 0; same && i < actions.size(); ++i)
        same = actions[i].looksLike(m_actions[i]);
    // Stored even when nothing looks different: the existing controls read their callbacks from
    // this list, and relayout works out the form from it.
    m_actions = actions;
    m_compactFooter = compactFooter;
    m_invoiceConcept = invoiceConcept;
    relayout(!same);
}

// Each forwarder keeps the action's index in the whole list, not in its group: of the actions A
// (leading), B, C (leading), the leading group holds A with 0 and C with 2.
QList<TilloraDocumentAction> TilloraDocumentEditorFooter::forwardedGroup(bool leading) const
{
    QList<TilloraDocumentAction> out;
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i].leading != leading) continue;
        TilloraDocumentAction action = m_actions[i];
        // An action without a callback gets no forwarder, so its control is still built as one
        // that has none.
        if (action.onPressed) {
            action.onPressed = [self = QPointer<const TilloraDocumentEditorFooter>(this), i] {
                // The footer may be gone by the time of the press, and the list may have become
                // shorter while an old control waits for its deletion.
                if (!self || i >= self->m_actions.size()) return;
                // A copy: the callback may give the footer new actions.
                const std::function<void()> call = self->m_actions[i].onPressed;
                if (call) call();
            };
        }
        out.append(action);
    }
    return out;
}

QList<TilloraDocumentAction> TilloraDocumentEditorFooter::leftGroup() const
{
    QList<TilloraDocumentAction> out;
    for (const TilloraDocumentAction &a : m_actions)
        if (a.leading) out.append(a);
    return out;
}

QList<TilloraDocumentAction> TilloraDocumentEditorFooter::rightGroup() const
{
    QList<TilloraDocumentAction> out;
    for (const TilloraDocumentAction &a : m_actions)
        if (!a.leading) out.append(a);
    return out;
}

bool TilloraDocumentEditorFooter::allCompact() const
{
    const QList<TilloraDocumentAction> right = rightGroup();
    // Needed because the loop below would report true for an empty group.
    if (right.isEmpty()) return false;
    for (const TilloraDocumentAction &a : right)
        if (!a.compact) return false;
    return true;
}

TilloraDocumentEditorFooter::FooterForm TilloraDocumentEditorFooter::currentForm() const
{
    return DocumentEditorWidths::footerForm(DocumentEditorWidths::ownWidth(this),
                                            !m_actions.isEmpty(), m_compactFooter, m_invoiceConcept,
                                            allCompact());
}

// The first match wins: a builder, then compact, then icon only, then the text button. An
// icon-only action with an empty icon falls through to the text button, so it still shows its
// label.
QWidget *TilloraDocumentEditorFooter::actionButton(const TilloraDocumentAction &action,
                                                   QWidget *parent)
{
    if (action.builder) {
        QWidget *control = action.builder(parent);
        // A builder may ignore the parent it was given; reparenting ties the control's lifetime to
        // the content, which is deleted as a whole on a rebuild.
        if (control && control->parentWidget() != parent) control->setParent(parent);
        if (control && control->objectName().isEmpty())
            control->setObjectName(action.controlName());
        // An empty widget stands in for a null result, so callers can add what they get without a
        // check.
        return control ? control : new QWidget(parent);
    }
    if (action.compact) return new CompactDocumentActionButton(action, parent);
    if (action.iconOnly && !action.icon.isEmpty()) {
        // The spinner is not given onPressed, so a loading icon action cannot be pressed again.
        if (action.loading) {
            auto *spinner = new DocumentSpinner(
                32, 16, 2, [] { return DocumentTheme::current().primary; }, parent);
            spinner->setObjectName(action.controlName());
            return spinner;
        }
        const std::function<void()> onPressed = action.onPressed;
        auto *button = new TilloraIconButton(action.icon, action.tooltip.value_or(action.label),
                                             onPressed ? std::function<void()>([onPressed] {
                                                 // Called through a local copy because the press may
                                                 // delete the button, and with it this lambda and its
                                                 // capture, while the callback still runs. An action
                                                 // without a callback passes an empty function
                                                 // instead, since a wrapper would throw when it
                                                 // called nothing.
                                                 const auto call = onPressed;
                                                 call();
                                             })
                                                       : std::function<void()>(),
                                             parent);
        button->setObjectName(action.controlName());
        button->setActive(false);
        button->setDanger(action.variant == TilloraButtonVariant::danger);
        button->setBoxSize(32);
        button->setGlyphSize(17);
        return button;
    }
    const std::function<void()> onPressed = action.onPressed;
    auto *button = new TilloraButton(action.label,
                                     onPressed ? std::function<void()>([onPressed] {
                                         const auto call = onPressed;
                                         call();
                                     })
                                               : std::function<void()>(),
                                     action.variant, action.icon, parent);
    button->setObjectName(action.controlName());
    if (action.tooltip) button->setToolTip(*action.tooltip);
    button->setLoading(action.loading);
    button->setButtonHeight(40);
    button->setExpanded(false);
    return button;
}

void TilloraDocumentEditorFooter::relayout(bool force)
{
    const FooterForm form = currentForm();
    const bool narrow = DocumentEditorWidths::narrowWindow(this);
    const bool barForm = form == FooterForm::gradientBar || form == FooterForm::navigationBar ||
                         form == FooterForm::conceptBar;
    // The window's width counts only for the bar forms. In the row form a window that turns narrow
    // changes nothing here, while the gradient bar is rebuilt even though its form is the same.
    if (!force && form == m_form && (!barForm || narrow == m_narrowWindow)) return;
    // Set before any widget changes, so that a resize arriving during the rebuild finds the form
    // up to date and returns above.
    m_form = form;
    m_narrowWindow = narrow;

    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (m_content) {
        // The old content lives on until the event loop deletes it, so it must leave the layout
        // and the screen now or it would take up room beside the new one.
        layout->removeWidget(m_content);
        m_content->hide();
        // Later: the control being clicked may be the one that asked for new actions.
        m_content->deleteLater();
        m_content = nullptr;
    }
    if (form == FooterForm::none) {
        hide();
        return;
    }
    const int vertical = m_compactFooter ? 4 : 8;
    // The extra pixel at the top is for the border line that paintEvent draws: 5 over 4 with a
    // compact footer, 9 over 8 otherwise.
    layout->setContentsMargins(16, vertical + 1, 16, vertical);

    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("documentFooterContent"));
    const QList<TilloraDocumentAction> left = forwardedGroup(true);
    const QList<TilloraDocumentAction> right = forwardedGroup(false);
    if (form == FooterForm::row) {
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (const TilloraDocumentAction &a : left)
            row->addWidget(actionButton(a, content), 0, Qt::AlignVCenter);
        // The stretch takes the spare width and pushes the right group to the far edge, also when
        // the left group is empty.
        row->addStretch(1);
        for (const TilloraDocumentAction &a : right)
            row->addWidget(actionButton(a, content), 0, Qt::AlignVCenter);
    } else {
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // In the wrap and bar forms the left group wraps on top; only the right group turns into a
        // bar. The gap of 8 is added only between two groups that both exist.
        if (!left.isEmpty()) column->addWidget(flowOf(left, Qt::AlignLeft, content));
        if (!left.isEmpty() && !right.isEmpty()) column->addSpacing(8);
        if (!right.isEmpty()) {
            switch (form) {
            case FooterForm::conceptBar:
                column->addWidget(new InvoiceConceptDocumentActionBar(right, content));
                break;
            case FooterForm::navigationBar:
                column->addWidget(new CompactDocumentActionBar(
                    right, CompactDocumentActionBar::Style::navigation, content));
                break;
            case FooterForm::gradientBar:
                column->addWidget(new CompactDocumentActionBar(
                    right, CompactDocumentActionBar::Style::bar, content));
                break;
            default:
                column->addWidget(flowOf(right, Qt::AlignRight, content));
                break;
            }
        }
    }
    layout->addWidget(content);
    m_content = content;
    // A child created under a visible parent starts hidden. The footer itself may also be hidden
    // from an earlier form of none.
    content->show();
    show();
    updateGeometry();
}

void TilloraDocumentEditorFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout(false);
}

bool TilloraDocumentEditorFooter::event(QEvent *event)
{
    // ParentChange reaches only the widget that was itself moved; Show also covers an ancestor
    // that was moved to another window and shown again.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) watchWindow();
    return QWidget::event(event);
}

// Keeps the event filter on one window at a time, taking it off the old one if that still exists.
// When the footer is its own window no filter is needed, as resizeEvent already sees the change.
void TilloraDocumentEditorFooter::watchWindow()
{
    QWidget *w = window();
    if (w == m_window) return;
    if (m_window) m_window->removeEventFilter(this);
    m_window = w;
    if (m_window && m_window != this) m_window->installEventFilter(this);
}

bool TilloraDocumentEditorFooter::eventFilter(QObject *watched, QEvent *event)
{
    // The compact bars follow the window's width.
    if (watched == m_window && event->type() == QEvent::Resize) relayout(false);
    // The event is passed on, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TilloraDocumentEditorFooter::paintEvent(QPaintEvent *)
{
    const DocumentTheme theme = DocumentTheme::current();
    QPainter p(this);
    p.fillRect(rect(), theme.surface);
    // Drawn after the surface fill, which would otherwise cover the line.
    p.fillRect(QRect(0, 0, width(), 1), theme.border);
}

} // namespace mirvanto

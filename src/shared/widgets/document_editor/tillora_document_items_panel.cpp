/*
 * Builds the items area as one column: header, busy bar, then the empty state, the table or the
 * narrow list, and last the footer. Data comes in through setInputs(), which stores the inputs,
 * lets the header and footer rearrange themselves, hands the lines to the model and the fades that
 * both line views share, and finally picks the view to show. Width changes come through
 * resizeEvent() and end in the same choice. Header and footer keep their widgets while their
 * arrangement stays the same and only swap the callback, so an add control that is hovered,
 * focused or pressed survives new inputs.
 */
#include "shared/widgets/document_editor/tillora_document_items_panel.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/widgets/document_editor/document_desktop_lines.h"
#include "shared/widgets/document_editor/document_editor_widths.h"
#include "shared/widgets/document_editor/document_highlight_fades.h"
#include "shared/widgets/document_editor/document_lines_model.h"
#include "shared/widgets/document_editor/document_mobile_lines.h"
#include "shared/widgets/document_editor/document_text.h"
#include "shared/widgets/document_editor/document_theme.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace mirvanto {

namespace {

// Calls a copy of the caller's add callback.
std::function<void()> addCallback(const std::function<void()> &onAddItem)
{
    // An absent callback gives an empty function, not a wrapper, because the header's link and the
    // footer test the result with bool() to enable or leave out the add control.
    if (!onAddItem) return {};
    return [onAddItem] {
        // The call may set new inputs, and setOnPressed() then replaces the function that is
        // running together with its captured copy. The local copy stays alive until the call
        // returns.
        const auto call = onAddItem;
        call();
    };
}

// Puts the next widget into the slot and disposes of the one it held. Passing the same widget
// again must do nothing, or the one still in use would be deleted. A widget destroyed elsewhere
// has already turned the QPointer null, so it is not deleted twice.
void replaceWidget(QPointer<QWidget> &slot, QWidget *next)
{
    if (slot == next) return;
    if (slot) {
        // deleteLater() waits for the event loop, so the old widget is hidden now and does not
        // show beside its successor.
        slot->hide();
        slot->deleteLater();
    }
    slot = next;
}

// The add link: primary text, 4 px padding across, at least 30 high, one line with an ellipsis.
class DocumentAddItemLink : public QAbstractButton
{
public:
    DocumentAddItemLink(const QString &label, std::function<void()> onPressed, QWidget *parent)
        : QAbstractButton(parent)
        , m_onPressed(std::move(onPressed))
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Without a callback the link stays in place but takes neither clicks nor focus.
        setEnabled(bool(m_onPressed));
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_onPressed) m_onPressed();
        });
        followTheme(this);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(AppTextStyles::body().font());
        // The 8 is the 4 px on each side that paintEvent() takes off again, and the 1 is spare
        // room against rounding. A text 61.3 px wide gives 62 + 8 + 1 = 71, which leaves 63 px for
        // drawing, so no ellipsis appears.
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 8 + 1,
                     std::max(30, AppTextStyles::body().lineHeightPx()));
    }
    // A tight row may squeeze the link to 24 px; paintEvent() then shortens the text.
    QSize minimumSizeHint() const override { return QSize(24, 30); }

    // Swaps the action on the live link, so a new callback needs no new widget, and the enabled
    // state follows it.
    void setOnPressed(std::function<void()> onPressed)
    {
        m_onPressed = std::move(onPressed);
        setEnabled(bool(m_onPressed));
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        update();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const QColor primary = DocumentTheme::current().primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hovered || isDown()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), AppRadii::menuItem, AppRadii::menuItem);
            p.fillPath(path, withAlpha(primary, isDown() ? 0.12 : 0.06));
        }
        const QFont font = AppTextStyles::body().font();
        p.setFont(font);
        p.setPen(primary);
        const QRect inner = rect().adjusted(4, 0, -4, 0);
        p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(font).elidedText(text(), Qt::ElideRight, inner.width()));
    }

private:
    std::function<void()> m_onPressed;
    bool m_hovered = false;
};

// The items header: the kind and status labels (or the caller's content) and the add link, on
// a faint primary band with a primary bottom line.
class DocumentItemsHeader : public QWidget
{
public:
    explicit DocumentItemsHeader(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("documentItemsHeader"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        const TilloraTextStyle style = AppTextStyles::subtitle().withWeight(700);
        // Handed over as a function, not as a colour, so the labels can ask for the current
        // theme's colour again.
        const auto primary = [] { return DocumentTheme::current().primary; };
        m_kind = new DocumentText({}, style, primary, this);
        m_kind->setObjectName(QStringLiteral("documentKindLabel"));
        m_kind->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_status = new DocumentText({}, style, primary, this);
        m_status->setObjectName(QStringLiteral("documentStatusLabel"));
        m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        followTheme(this);
    }

    // The labels and the content widget are updated on every call, but the row is rebuilt only
    // when the content, the presence of the link or its text has changed. The first call finds no
    // layout and so always builds one.
    void apply(const TilloraDocumentEditorInputs &inputs)
    {
        m_kind->setText(label(inputs.kind));
        m_status->setText(label(inputs.status));
        // Must follow setText(), since the size hint belongs to the new text. The fixed width
        // keeps a tight row from cutting the status; the kind label gives way instead.
        m_status->setFixedWidth(m_status->sizeHint().width());
        // Compared before replaceWidget() overwrites m_info; afterwards the two would be equal
        // every time.
        const bool infoSame = m_info == inputs.itemsHeaderInfo;
        replaceWidget(m_info, inputs.itemsHeaderInfo);
        // Moving a widget to a new parent hides it; the rebuild shows it again.
        if (m_info && m_info->parentWidget() != this) m_info->setParent(this);

        // The footer asks for the opposite of addItemInHeader, so at most one of the two add
        // controls exists.
        const bool linkPresent = inputs.addItemInHeader && !inputs.readOnly && inputs.onAddItem;
        // The same arrangement as before: only the link's callback is new.
        if (layout() && infoSame && bool(m_link) == linkPresent &&
            (!m_link || m_link->text() == inputs.addItemLabel)) {
            if (m_link) m_link->setOnPressed(addCallback(inputs.onAddItem));
            if (m_link) m_link->setToolTip(inputs.addItemTooltip);
            return;
        }
        QWidget *oldLink = m_link;
        // The member is cleared first and the old link deleted later, because this can run inside
        // that link's own click when its callback sets new inputs.
        m_link = nullptr;
        if (oldLink) {
            oldLink->hide();
            oldLink->deleteLater();
        }
        if (linkPresent) {
            m_link =
                new DocumentAddItemLink(inputs.addItemLabel, addCallback(inputs.onAddItem), this);
            m_link->setObjectName(QStringLiteral("documentAddItemLink"));
            m_link->setToolTip(inputs.addItemTooltip);
        }

        // A widget takes no second layout while it still has one. Deleting the layout does not
        // delete the labels or the content, which remain children of the header.
        delete layout();
        auto *row = new QHBoxLayout(this);
        // The bottom margin is 8 px plus the one pixel row where paintEvent() draws the line.
        row->setContentsMargins(12, 8, 12, 9);
        row->setSpacing(0);
        if (m_info) {
            m_kind->hide();
            m_status->hide();
            if (m_link) {
                row->addWidget(m_link);
                row->addSpacing(12);
            }
            row->addWidget(m_info, 1);
            m_info->show();
        } else {
            m_kind->show();
            m_status->show();
            if (!m_link) {
                // Centred.
                row->addStretch(1);
                row->addWidget(m_kind, 0);
                row->addSpacing(8);
                row->addWidget(m_status);
                row->addStretch(1);
            } else {
                // Spread from start to end, the free space shared between the children.
                row->addWidget(m_kind, 0);
                // Two of the three stretches lie before the status and one after it. With 90 px
                // left over each takes 30, so the gap before the status is 30 + 8 + 30 = 68 px and
                // the gap before the link is 30 px.
                row->addStretch(1);
                row->addSpacing(8);
                row->addStretch(1);
                row->addWidget(m_status);
                row->addStretch(1);
                row->addWidget(m_link);
            }
        }
        if (m_link) m_link->show();
    }

    QAbstractButton *link() const { return m_link; }
    // Empty while the caller's header content replaces the labels.
    QString kindText() const { return m_info ? QString() : m_kind->text(); }
    QString statusText() const { return m_info ? QString() : m_status->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor primary = DocumentTheme::current().primary;
        QPainter p(this);
        p.fillRect(rect(), withAlpha(primary, 0.06));
        p.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(primary, 0.22));
    }

private:
    DocumentText *m_kind = nullptr;
    DocumentText *m_status = nullptr;
    // Guarded, since the widget comes from the caller and may be destroyed outside the header.
    QPointer<QWidget> m_info;
    DocumentAddItemLink *m_link = nullptr;
};

// The items footer: the add control and the caller's content, in one row from 680 px, else in
// a column.
class DocumentItemsFooter : public QWidget
{
public:
    explicit DocumentItemsFooter(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("documentItemsFooter"));
        followTheme(this);
    }

    // Follows the same plan as the header's apply(), but also keeps the label, tooltip and button
    // form in members, because resizeEvent() can rebuild later without the inputs at hand.
    void apply(const TilloraDocumentEditorInputs &inputs)
    {
        const bool contentSame = m_content == inputs.itemsFooter;
        replaceWidget(m_content, inputs.itemsFooter);
        if (m_content && m_content->parentWidget() != this) m_content->setParent(this);
        const bool addApplies =
            inputs.showFooterAddItem && !inputs.addItemInHeader && !inputs.readOnly;
        // Read before m_onAdd is replaced: a control that appears or disappears needs a rebuild, a
        // mere change of callback does not.
        const bool hadAdd = bool(m_onAdd);
        m_onAdd = addApplies ? addCallback(inputs.onAddItem) : std::function<void()>();
        // The same arrangement as before: the add control only takes the new callback.
        if (m_built && contentSame && hadAdd == bool(m_onAdd) && m_label == inputs.addItemLabel &&
            m_wideButton == inputs.wideFooterAddButton) {
            // The link class has no Q_OBJECT macro, so qobject_cast cannot be used for it as it is
            // for the button.
            if (auto *link = dynamic_cast<DocumentAddItemLink *>(m_add))
                link->setOnPressed(m_onAdd);
            else if (auto *button = qobject_cast<TilloraButton *>(m_add))
                button->setOnPressed(m_onAdd);
            if (m_add) m_add->setToolTip(inputs.addItemTooltip);
            return;
        }
        m_tooltip = inputs.addItemTooltip;
        m_label = inputs.addItemLabel;
        m_wideButton = inputs.wideFooterAddButton;
        rebuild();
    }

    // m_onAdd is empty whenever the add control does not apply, so testing it covers the read-only
    // and header cases too.
    bool applies() const { return m_content || m_onAdd; }
    QAbstractButton *addControl() const { return m_add; }
    bool rowForm() const { return m_row; }

    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Only a change between row and column rebuilds; other resizes leave the widgets alone.
        // This also corrects a form chosen before the footer had its real width.
        if (DocumentEditorWidths::itemsFooterRow(width()) != m_row) rebuild();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 1), DocumentTheme::current().border);
    }

private:
    // Makes the add control and the layout anew from the members. In a row the control is 220 px
    // wide, either a plain link or, with m_wideButton, a button 46 px high. In a column it is a
    // button 38 px high at its own width, whatever m_wideButton says.
    void rebuild()
    {
        m_built = true;
        m_row = DocumentEditorWidths::itemsFooterRow(width());
        if (m_add) {
            m_add->hide();
            // Deferred for the same reason as in the header: a click on this control can lead back
            // here.
            m_add->deleteLater();
            m_add = nullptr;
        }
        delete layout();
        if (m_onAdd) {
            if (m_row && !m_wideButton) {
                auto *link = new DocumentAddItemLink(m_label, m_onAdd, this);
                link->setFixedWidth(220);
                m_add = link;
            } else {
                auto *button = new TilloraButton(m_label, m_onAdd, TilloraButtonVariant::outline,
                                                 QStringLiteral("add"), this);
                button->setButtonHeight(m_row ? 46 : 38);
                if (m_row) {
                    button->setExpanded(true);
                    button->setFixedWidth(220);
                }
                m_add = button;
            }
            m_add->setObjectName(QStringLiteral("documentFooterAddItem"));
            m_add->setToolTip(m_tooltip);
            m_add->show();
        }
        if (m_row) {
            auto *row = new QHBoxLayout(this);
            // The top margin is 12 px plus the one pixel row of the line that paintEvent() draws.
            row->setContentsMargins(12, 13, 12, 12);
            row->setSpacing(0);
            if (m_add) row->addWidget(m_add, 0, Qt::AlignVCenter);
            // The gap and the content have equal stretch and share the free width. In a 1000 px
            // row, 1000 - 24 - 220 = 756 px remain, so each gets 378 px unless the content needs
            // more.
            if (m_add && m_content) row->addStretch(1);
            if (m_content) row->addWidget(m_content, 1);
        } else {
            auto *column = new QVBoxLayout(this);
            column->setContentsMargins(12, 13, 12, 12);
            column->setSpacing(0);
            if (m_add) column->addWidget(m_add, 0, Qt::AlignLeft);
            if (m_add && m_content) column->addSpacing(8);
            if (m_content) column->addWidget(m_content);
        }
        if (m_content) m_content->show();
    }

    QPointer<QWidget> m_content;
    std::function<void()> m_onAdd;
    QString m_label;
    QString m_tooltip;
    bool m_wideButton = true;
    // The form the present layout was built in; resizeEvent() compares the new width against it.
    bool m_row = true;
    // False until the first rebuild, which keeps apply() from taking its short path with no layout
    // in place.
    bool m_built = false;
    QAbstractButton *m_add = nullptr;
};

// Draws only the glyph. The text under it is a label that the panel's constructor lays out, with a
// top margin that has to match the glyph's place and size here.
class DocumentItemsEmptyState : public QWidget
{
public:
    explicit DocumentItemsEmptyState(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("documentItemsEmpty"));
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor muted = DocumentTheme::current().muted;
        const QRect inner = rect().adjusted(24, 24, -24, -24);
        paintGlyph(p, QRectF(inner.center().x() - 15, inner.top(), 30, 30),
                   QStringLiteral("inventory_2"), muted, 30);
    }
};

} // namespace

// Creates all children once; later changes only show, hide or update them. The model and the fades
// come first, in the initializer list, because both line views take them in their constructors.
TilloraDocumentItemsPanel::TilloraDocumentItemsPanel(QWidget *parent)
    : QWidget(parent)
    , m_model(new DocumentLinesModel(this))
    , m_fades(new DocumentHighlightFades(this))
{
    setObjectName(QStringLiteral("documentItemsPanel"));
    // Lines added at the bottom leave everything above them as painted.
    setAttribute(Qt::WA_StaticContents);
    auto *column = new QVBoxLayout(this);
    // Leaves the top and bottom pixel rows free of children, so the borders from paintEvent() stay
    // visible.
    column->setContentsMargins(0, 1, 0, 1);
    column->setSpacing(0);

    m_header = new DocumentItemsHeader(this);
    column->addWidget(m_header);
    m_busy = new TilloraLoadingBar(2, std::nullopt, this);
    m_busy->setObjectName(QStringLiteral("documentItemsBusy"));
    m_busy->hide();
    column->addWidget(m_busy);

    m_empty = new DocumentItemsEmptyState(this);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    // The top margin of 62 px is the 24 px padding, the 30 px glyph painted by the empty state and
    // a gap of 8 px.
    emptyColumn->setContentsMargins(24, 24 + 30 + 8, 24, 24);
    m_emptyText = new TilloraLabel(
        {}, AppTextStyles::body(), [] { return DocumentTheme::current().muted; }, m_empty);
    m_emptyText->setObjectName(QStringLiteral("documentItemsEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyColumn->addWidget(m_emptyText);
    column->addWidget(m_empty);

    // The table and the list get the same model and fades, so switching between them needs no
    // copying of lines.
    m_table = new DocumentDesktopLines(m_model, m_fades, this);
    column->addWidget(m_table);
    m_list = new DocumentMobileLines(m_model, m_fades, this);
    column->addWidget(m_list);

    m_footer = new DocumentItemsFooter(this);
    column->addWidget(m_footer);
    followTheme(this);
    // Runs the default inputs through the normal path, which gives the header and footer their
    // first layout and settles which children are visible.
    setInputs(m_inputs, true);
}

// The inputs are stored first because updateLinesForm() reads the lines and the invoice concept
// from m_inputs, and it runs last.
void TilloraDocumentItemsPanel::setInputs(const TilloraDocumentEditorInputs &inputs,
                                          bool showHeader)
{
    m_inputs = inputs;
    m_showHeader = showHeader;
    // The member is a plain QWidget because the header class is local to this source file. The
    // cast holds because only the constructor assigns the member, with exactly this type; the same
    // goes for the footer.
    static_cast<DocumentItemsHeader *>(m_header)->apply(inputs);
    m_header->setVisible(showHeader);
    m_busy->setVisible(inputs.busy);
    m_emptyText->setPlainText(inputs.emptyItemsText);

    // Fades and actions are brought up to date before the lines are set, so a view that reacts to
    // setLines() finds both matching.
    m_fades->sync(inputs.lines);
    m_model->setActions(DocumentLineActions::from(inputs));
    m_model->setLines(inputs.lines);
    m_table->setStripedRows(inputs.stripedRows);
    m_list->setLineStyle(
        DocumentMobileLines::styleFor(inputs.invoiceConcept, inputs.cardMobileLines));

    auto *footer = static_cast<DocumentItemsFooter *>(m_footer);
    footer->apply(inputs);
    // Asked after apply(), which decides whether there is content or an add control; an empty
    // footer would otherwise leave its margins and line on screen.
    footer->setVisible(footer->applies());
    updateLinesForm();
}

void TilloraDocumentItemsPanel::setHeaderShown(bool shown)
{
    m_showHeader = shown;
    m_header->setVisible(shown);
}

bool TilloraDocumentItemsPanel::showsNarrowLines() const
{
    return DocumentEditorWidths::narrowLines(width(), m_inputs.invoiceConcept);
}

// Shows exactly one of the three: the empty state when there are no lines, whatever the width,
// else the list or the table. It runs after new inputs and after each resize, the two things the
// choice depends on.
void TilloraDocumentItemsPanel::updateLinesForm()
{
    const bool empty = m_inputs.lines.isEmpty();
    const bool narrow = showsNarrowLines();
    m_empty->setVisible(empty);
    m_table->setVisible(!empty && !narrow);
    m_list->setVisible(!empty && narrow);
    // isVisible() is also false while the panel itself is hidden, so the columns are worked out
    // only for a table that is on screen.
    if (m_table->isVisible()) m_table->updateColumns();
}

// Worked out from the inputs and the width, not from the widget's visibility, so the answer holds
// even before the panel is shown.
bool TilloraDocumentItemsPanel::showsTable() const
{
    return !m_inputs.lines.isEmpty() && !showsNarrowLines();
}

// Returns the stored decision, since isVisible() on the header would be false whenever the panel
// is hidden.
bool TilloraDocumentItemsPanel::showsHeader() const
{
    return m_showHeader;
}

bool TilloraDocumentItemsPanel::showsItemsFooter() const
{
    return static_cast<DocumentItemsFooter *>(m_footer)->applies();
}

// Null when there is no link. A rebuild replaces the link, so the pointer should not be kept
// across setInputs(); for the footer's control a resize can replace it too.
QAbstractButton *TilloraDocumentItemsPanel::headerAddLink() const
{
    return static_cast<DocumentItemsHeader *>(m_header)->link();
}

QAbstractButton *TilloraDocumentItemsPanel::footerAddControl() const
{
    return static_cast<DocumentItemsFooter *>(m_footer)->addControl();
}

QString TilloraDocumentItemsPanel::kindLabel() const
{
    return static_cast<DocumentItemsHeader *>(m_header)->kindText();
}

QString TilloraDocumentItemsPanel::statusLabel() const
{
    return static_cast<DocumentItemsHeader *>(m_header)->statusText();
}

void TilloraDocumentItemsPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The contents are static: a new height leaves the bottom border where it was drawn.
    const int before = event->oldSize().height();
    // The first resize has no valid old size and is skipped. Growing from 300 to 340 px repaints
    // row 299, to wipe the old border, and row 339, to draw the new one.
    if (before >= 0 && before != height()) {
        update(QRect(0, before - 1, width(), 1));
        update(QRect(0, height() - 1, width(), 1));
    }
    updateLinesForm();
}

void TilloraDocumentItemsPanel::paintEvent(QPaintEvent *)
{
    const DocumentTheme theme = DocumentTheme::current();
    QPainter p(this);
    p.fillRect(rect(), theme.surface);
    p.fillRect(QRect(0, 0, width(), 1), theme.border);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme.border);
}

} // namespace mirvanto

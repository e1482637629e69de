/*
 * Draws a compact bottom bar and its buttons by hand. The bar makes one button per action, owns
 * them as child widgets and places them itself in resizeEvent, side by side in a box centred in
 * its width. A button paints a column of bubble, gap and label: bubbleSize gives the bubble, and
 * bubbleRect and paintEvent both work out the column from it, so the gaps and label heights in the
 * two must stay equal. Theme colours are read while painting, not stored.
 */
#include "shared/widgets/document_editor/invoice_concept_document_action_bar.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/document_editor/document_editor_widths.h"
#include "shared/widgets/document_editor/document_spinner.h"
#include "shared/widgets/document_editor/document_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace mirvanto {

// --- button ------------------------------------------------------------------------------------

InvoiceConceptDocumentActionButton::InvoiceConceptDocumentActionButton(
    const TilloraDocumentAction &action, int verticalPadding, int horizontalPadding,
    QWidget *parent)
    : DocumentActionItem(action, parent)
    , m_padY(verticalPadding)
    , m_padX(horizontalPadding)
{}

QColor InvoiceConceptDocumentActionButton::accent() const
{
    if (action().variant == TilloraButtonVariant::danger) return kTilloraDanger;
    return DocumentTheme::current().primary;
}

QColor InvoiceConceptDocumentActionButton::labelColor() const
{
    const QColor onSurface = DocumentTheme::current().onSurface;
    // Being disabled comes first, so a disabled featured button greys out too; an enabled plain
    // one keeps a surface colour and leaves the accent to its bubble.
    if (!isEnabled()) return withAlpha(onSurface, 0.38);
    if (isFeatured()) return accent();
    return withAlpha(onSurface, 0.86);
}

QSizeF InvoiceConceptDocumentActionButton::bubbleSize() const
{
    const bool narrow = narrowWindow();
    // Loading is tested before the icon, so an action without an icon still gets a bubble for its
    // spinner. This size ignores the window: a featured bubble goes from 39 to 42 when loading
    // starts in a wide window, and from 43 to 42 in a narrow one.
    if (action().loading) return isFeatured() ? QSizeF(42, 42) : QSizeF(36, 36);
    if (action().icon.isEmpty()) return QSizeF(0, 0);
    if (isFeatured()) return narrow ? QSizeF(43, 43) : QSizeF(39, 39);
    return narrow ? QSizeF(36, 36) : QSizeF(32, 32);
}

QRectF InvoiceConceptDocumentActionButton::bubbleRect() const
{
    const QSizeF bubble = bubbleSize();
    if (bubble.isEmpty()) return {};
    const bool narrow = narrowWindow();
    const TilloraTextStyle labelStyle = AppTextStyles::caption().withSize(narrow ? 11 : 10);
    const qreal labelHeight = labelStyle.size * 1.0 + 2;
    const qreal gap = isFeatured() ? 1 : 3;
    const qreal column = bubble.height() + gap + labelHeight;
    // The column is centred in the height. A plain button 58 high in a wide window has 32 + 3 + 12
    // = 47, so its bubble starts at 29 - 23.5 = 5.5. A featured one has 39 + 1 + 12 = 52 and would
    // start at 3; the lift below brings it to 0.
    qreal top = height() / 2.0 - column / 2;
    if (isFeatured()) top -= 3;
    return QRectF(width() / 2.0 - bubble.width() / 2, top, bubble.width(), bubble.height());
}

void InvoiceConceptDocumentActionButton::paintBubble(QPainter &p, const QRectF &box) const
{
    const DocumentTheme theme = DocumentTheme::current();
    const bool narrow = narrowWindow();
    const QColor accentColor = accent();
    const QColor disabled = withAlpha(theme.onSurface, 0.38);
    // A loading action shows its spinner in place of the icon and returns before the enabled state
    // is looked at, so bubble and spinner keep the accent.
    if (action().loading) {
        QPainterPath path;
        if (isFeatured())
            path.addEllipse(box);
        else
            path.addRoundedRect(box, 14, 14);
        p.fillPath(path, withAlpha(accentColor, isFeatured() ? 0.12 : 0.04));
        DocumentSpinner::paint(p, QRectF(box.center().x() - 9, box.center().y() - 9, 18, 18),
                               accentColor, 2, spinPhase());
        return;
    }
    if (isFeatured()) {
        QPainterPath circle;
        circle.addEllipse(box);
        QColor iconColor;
        if (isEnabled()) {
            paintBoxShadow(p, box, box.width() / 2, withAlpha(accentColor, 0.28), QPointF(0, 5),
                           12);
            p.fillPath(circle, QBrush(theme.brandGradient.toLinearGradient(box)));
            iconColor = QColor(0xFFFFFFFF);
        } else {
            p.fillPath(circle, withAlpha(theme.containerHighest, 0.72));
            iconColor = disabled;
        }
        const int iconSize = narrow ? 23 : 21;
        paintGlyph(p, box, action().icon, iconColor, iconSize);
        return;
    }
    QPainterPath square;
    square.addRoundedRect(box, 14, 14);
    p.fillPath(square, withAlpha(accentColor, isEnabled() ? 0.08 : 0.04));
    paintGlyph(p, box, action().icon, isEnabled() ? accentColor : disabled, narrow ? 21 : 19);
}

void InvoiceConceptDocumentActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(m_padX, m_padY, -m_padX, -m_padY);
    const QColor accentColor = accent();
    if (isEnabled() && (hovered() || isDown())) {
        QPainterPath path;
        path.addRoundedRect(area, 18, 18);
        p.fillPath(path, withAlpha(accentColor, isDown() ? 0.08 : 0.05));
    }
    const bool narrow = narrowWindow();
    const QSizeF bubble = bubbleSize();
    const qreal gap = isFeatured() ? 1 : 3;
    const QFont font = AppTextStyles::caption()
                           .withSize(narrow ? 11 : 10)
                           .withWeight(isFeatured() ? 700 : 500)
                           .font();
    const qreal labelHeight = (narrow ? 11 : 10) + 2;
    const qreal column = bubble.height() + gap + labelHeight;
    // The 3 px lift of bubbleRect is left out here: the bubble rises, the label does not. In a
    // button 58 high in a wide window the label starts at 5.5 + 32 + 3 = 40.5 when plain and at 3
    // + 39 + 1 = 43 when featured.
    qreal labelTop = height() / 2.0 - column / 2 + bubble.height() + gap;
    const QRectF bubbleBox = bubbleRect();
    if (!bubbleBox.isEmpty()) paintBubble(p, bubbleBox);
    const QRectF labelBox(area.left() + 2, labelTop, area.width() - 4, labelHeight);
    p.setFont(font);
    p.setPen(labelColor());
    // A button narrower than its padding would give a negative width, hence the floor at 0. At 135
    // px wide with a padding of 4 the label has 135 - 8 - 4 = 123 px before it is elided.
    const QString shown = QFontMetricsF(font).elidedText(action().label, Qt::ElideRight,
                                                         std::max<qreal>(0, labelBox.width()));
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// --- bar ---------------------------------------------------------------------------------------

InvoiceConceptDocumentActionBar::InvoiceConceptDocumentActionBar(
    const QList<TilloraDocumentAction> &actions, QWidget *parent)
    : QWidget(parent)
    , m_narrow(DocumentEditorWidths::narrowWindow(parent ? parent : this))
{
    setObjectName(QStringLiteral("documentConceptBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int padY = m_narrow ? 5 : 4;
    const int padX = m_narrow ? 2 : 4;
    for (const TilloraDocumentAction &action : actions)
        m_buttons.append(new InvoiceConceptDocumentActionButton(action, padY, padX, this));
    setFixedHeight(barHeight());
    followTheme(this);
}

int InvoiceConceptDocumentActionBar::barHeight() const
{
    return m_narrow ? 66 : 58;
}

QRect InvoiceConceptDocumentActionBar::boxRect() const
{
    const int w = std::min(width(), kMaxWidth);
    return QRect((width() - w) / 2, 0, w, height());
}

QSize InvoiceConceptDocumentActionBar::sizeHint() const
{
    return QSize(kMaxWidth, barHeight());
}

QSize InvoiceConceptDocumentActionBar::minimumSizeHint() const
{
    return QSize(int(m_buttons.size()) * 40, barHeight());
}

void InvoiceConceptDocumentActionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect box = boxRect();
    const int padX = m_narrow ? 8 : 10;
    const QRect inner = box.adjusted(padX, 0, -padX, 0);
    const int n = int(m_buttons.size());
    if (n == 0) return;
    // The cell width stays fractional and each left edge is taken from the index, so rounding
    // errors do not add up. With four buttons in an 800 px wide bar and a padding of 10, the inner
    // box starts at 130 and is 540 wide, giving 135 px cells at 130, 265, 400 and 535.
    const qreal w = inner.width() / qreal(n);
    for (int i = 0; i < n; ++i)
        m_buttons[i]->setGeometry(
            QRectF(inner.left() + i * w, inner.top(), w, inner.height()).toRect());
}

void InvoiceConceptDocumentActionBar::paintEvent(QPaintEvent *)
{
    const DocumentTheme theme = DocumentTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the 1 px border on pixel centres, so its straight edges stay
    // crisp and inside the widget.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintBoxShadow(p, box, 24, withAlpha(QColor(Qt::black), 0.10), QPointF(0, 7), 18);
    QPainterPath shape;
    shape.addRoundedRect(box, 24, 24);
    p.fillPath(shape, TilloraKitColors::current().surface);
    p.setPen(QPen(withAlpha(theme.primary, 0.16), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

} // namespace mirvanto

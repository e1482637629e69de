/*
 * Lays out and paints a row of action items in two styles, navigation pills or a gradient box with
 * separators. The constructor creates one child item per action, and layoutItems() places them
 * inside the centred boxRect() on each resize. The bar itself paints only the gradient style's
 * shadow, box and separators; the items, being children, draw on top. In that style layoutItems()
 * and paintEvent() each work out the same item width, so a change to one formula must be made in
 * the other too.
 */
#include "shared/widgets/document_editor/compact_document_action_bar.h"

#include "shared/ui/tillora_kit_style.h"
#include "shared/widgets/document_editor/document_editor_widths.h"
#include "shared/widgets/document_editor/document_spinner.h"
#include "shared/widgets/document_editor/document_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace mirvanto {

namespace {

// Draws one line of text, cut with an ellipsis at the right. The width is clamped at zero because
// the callers pass the item's width less 4, which is negative for an item narrower than that.
void drawElided(QPainter &p, const QRectF &rect, const QFont &font, const QColor &color,
                const QString &text, Qt::Alignment alignment)
{
    p.setFont(font);
    p.setPen(color);
    const QString shown =
        QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max<qreal>(0, rect.width()));
    p.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
}

} // namespace

// --- navigation item ---------------------------------------------------------------------------

CompactDocumentNavigationItem::CompactDocumentNavigationItem(const TilloraDocumentAction &action,
                                                             bool first, QWidget *parent)
    : DocumentActionItem(action, parent)
    , m_first(first)
{}

QColor CompactDocumentNavigationItem::contentColor() const
{
    // A disabled item keeps the theme colour and only loses opacity, so spinner, icon and label
    // fade together.
    return withAlpha(DocumentTheme::current().onSurface, isEnabled() ? 0.92 : 0.38);
}

void CompactDocumentNavigationItem::paintEvent(QPaintEvent *)
{
    const DocumentTheme theme = DocumentTheme::current();
    const bool narrow = narrowWindow();
    const QColor content = contentColor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    const bool feedback = isEnabled() && (hovered() || isDown());
    // The pressed strength wins when an item is both hovered and held down.
    const QColor overlay = withAlpha(theme.onSurface, isDown() ? 0.06 : 0.04);

    if (isFeatured()) {
        const qreal down = narrow ? 7 : 5;
        const QRectF pill = area.adjusted(5, down, -5, -down);
        QPainterPath path;
        path.addRoundedRect(pill, 16, 16);
        p.fillPath(path, withAlpha(theme.primary, 0.10));
        if (feedback) p.fillPath(path, overlay);
        const QFont font = AppTextStyles::body().withSize(narrow ? 13 : 12).withWeight(700).font();
        const int iconSize = action().loading ? 18 : (narrow ? 20 : 18);
        // Loading counts as having an icon even when the action has none, so the spinner gets its
        // room and the label moves aside for it.
        const bool hasIcon = action().loading || !action().icon.isEmpty();
        const QFontMetricsF metrics(font);
        // 8 px stay free at each end of the pill. An item 120 wide in a wide window has a pill of
        // 110, and with an icon the label may take 110 - 16 - 24 = 70.
        const qreal room = pill.width() - 16 - (hasIcon ? iconSize + 6 : 0);
        const QString label =
            metrics.elidedText(action().label, Qt::ElideRight, std::max<qreal>(0, room));
        // Measured after eliding, so that the icon and the text really shown are centred as one
        // group.
        const qreal contentWidth = (hasIcon ? iconSize + 6 : 0) + metrics.horizontalAdvance(label);
        qreal x = pill.center().x() - contentWidth / 2;
        const QRectF icon(x, pill.center().y() - iconSize / 2.0, iconSize, iconSize);
        if (action().loading)
            DocumentSpinner::paint(p, icon, content, 2, spinPhase());
        else if (hasIcon)
            paintGlyph(p, icon, action().icon, content, iconSize);
        if (hasIcon) x += iconSize + 6;
        p.setFont(font);
        p.setPen(content);
        p.drawText(QRectF(x, pill.top(), pill.right() - x, pill.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
        return;
    }

    const QSizeF pillSize = narrow ? QSizeF(58, 34) : QSizeF(46, 28);
    const int gap = narrow ? 3 : 1;
    const TilloraTextStyle labelStyle =
        AppTextStyles::caption().withSize(narrow ? 12 : 11).withWeight(m_first ? 700 : 500);
    const int labelHeight = labelStyle.lineHeightPx();
    const qreal columnHeight = pillSize.height() + gap + labelHeight;
    // Pill, gap and label are centred as one column, so a taller label line moves the pill up.
    const qreal top = area.center().y() - columnHeight / 2;
    const QRectF pill(area.center().x() - pillSize.width() / 2, top, pillSize.width(),
                      pillSize.height());
    // The overlay covers nearly the whole item, label included, and goes down before the pill so
    // that the pill's tint lies on top of it.
    if (feedback) {
        QPainterPath path;
        path.addRoundedRect(area.adjusted(2, 2, -2, -2), 18, 18);
        p.fillPath(path, overlay);
    }
    QPainterPath pillPath;
    // The radius is more than half the pill's height (14 or 17), and Qt limits it to that half, so
    // the ends are round with no straight part.
    pillPath.addRoundedRect(pill, 18, 18);
    p.fillPath(pillPath, withAlpha(theme.primary, m_first ? 0.12 : 0.07));
    if (action().loading) {
        DocumentSpinner::paint(p, QRectF(pill.center().x() - 8.5, pill.center().y() - 8.5, 17, 17),
                               content, 2, spinPhase());
    } else if (!action().icon.isEmpty()) {
        const int iconSize = narrow ? 22 : 18;
        paintGlyph(p, pill, action().icon, content, iconSize);
    }
    drawElided(p, QRectF(area.left() + 2, pill.bottom() + gap, area.width() - 4, labelHeight),
               labelStyle.font(), content, action().label, Qt::AlignHCenter | Qt::AlignVCenter);
}

// --- gradient bar item -------------------------------------------------------------------------

CompactDocumentActionBarItem::CompactDocumentActionBarItem(const TilloraDocumentAction &action,
                                                           QWidget *parent)
    : DocumentActionItem(action, parent)
{}

bool CompactDocumentActionBarItem::showsIndicator() const
{
    // A disabled primary action gives false and is painted like the other disabled items, without
    // tint or indicator.
    return isEnabled() && action().variant == TilloraButtonVariant::primary;
}

void CompactDocumentActionBarItem::setClipBox(const QRectF &box)
{
    // The box is relative to this item's top left corner, so it has to be set again whenever the
    // item moves; layoutItems() does so right after setGeometry().
    m_clipBox = box;
    update();
}

void CompactDocumentActionBarItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    // Until the first layout the box is empty and nothing is clipped. Afterwards the clip holds
    // for the whole paint and keeps the square tint and hover fills of the end items inside the
    // bar's rounded corners.
    if (!m_clipBox.isEmpty()) {
        QPainterPath clip;
        clip.addRoundedRect(m_clipBox, 8, 8);
        p.setClipPath(clip);
    }
    const QColor white(0xFFFFFFFF);
    const QColor content = withAlpha(white, isEnabled() ? 1.0 : 0.38);
    if (showsIndicator()) {
        p.fillRect(area, withAlpha(white, 0.18));
        // 3 px high, inset 18 from both sides, fully rounded bottom corners.
        const QRectF bar(18, 0, std::max<qreal>(0, area.width() - 36), 3);
        // The 1.5 in the curves is half the bar's height, so each bottom corner starts to bend at
        // mid-height. The top corners stay square against the item's edge.
        QPainterPath indicator;
        indicator.moveTo(bar.topLeft());
        indicator.lineTo(bar.topRight());
        indicator.lineTo(bar.right(), bar.bottom() - 1.5);
        indicator.quadTo(bar.bottomRight(), QPointF(bar.right() - 1.5, bar.bottom()));
        indicator.lineTo(bar.left() + 1.5, bar.bottom());
        indicator.quadTo(bar.bottomLeft(), QPointF(bar.left(), bar.bottom() - 1.5));
        indicator.closeSubpath();
        p.fillPath(indicator, white);
    }
    if (isEnabled() && (hovered() || isDown()))
        p.fillRect(area, withAlpha(white, isDown() ? 0.08 : 0.05));
    // The spinner replaces both icon and label here, whereas a loading navigation item keeps its
    // label.
    if (action().loading) {
        DocumentSpinner::paint(p, QRectF(area.center().x() - 8, area.center().y() - 8, 16, 16),
                               content, 2, spinPhase());
        return;
    }
    const TilloraTextStyle labelStyle = AppTextStyles::caption().withSize(8).withWeight(700);
    const int labelHeight = labelStyle.lineHeightPx();
    const bool hasIcon = !action().icon.isEmpty();
    const qreal columnHeight = (hasIcon ? 17 + 2 : 0) + labelHeight;
    // With a label line of 10 px the column is 17 + 2 + 10 = 29 high. In a 48 px bar it starts at
    // 24 - 14.5 = 9.5, and the label at 28.5.
    qreal top = area.center().y() - columnHeight / 2;
    if (hasIcon) {
        paintGlyph(p, QRectF(area.center().x() - 8.5, top, 17, 17), action().icon, content, 17);
        top += 17 + 2;
    }
    // Upper-cased before eliding, because capitals are wider and the cut must be measured on the
    // text that is drawn.
    drawElided(p, QRectF(area.left() + 2, top, area.width() - 4, labelHeight), labelStyle.font(),
               content, action().label.toUpper(), Qt::AlignHCenter | Qt::AlignVCenter);
}

// --- the bar -----------------------------------------------------------------------------------

CompactDocumentActionBar::CompactDocumentActionBar(const QList<TilloraDocumentAction> &actions,
                                                   Style style, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
{
    setObjectName(style == Style::navigation ? QStringLiteral("documentNavigationBar")
                                             : QStringLiteral("documentGradientBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The items are children of the bar, so Qt deletes them with it and m_items holds plain
    // pointers. Their order is the order from left to right.
    for (int i = 0; i < actions.size(); ++i) {
        DocumentActionItem *item = nullptr;
        if (style == Style::navigation)
            item = new CompactDocumentNavigationItem(actions[i], i == 0, this);
        else
            item = new CompactDocumentActionBarItem(actions[i], this);
        m_items.append(item);
    }
    setFixedHeight(barHeight());
    followTheme(this);
}

int CompactDocumentActionBar::maxBoxWidth() const
{
    return m_style == Style::navigation ? 520 : 420;
}

int CompactDocumentActionBar::barHeight() const
{
    if (m_style == Style::bar) return 48;
    return DocumentEditorWidths::narrowWindow(this) ? 60 : 50;
}

QRect CompactDocumentActionBar::boxRect() const
{
    // Spare width is split between the two sides: a navigation bar 600 wide gets a box of 520
    // starting at x = 40. A bar below the maximum is filled completely.
    const int w = std::min(width(), maxBoxWidth());
    return QRect((width() - w) / 2, 0, w, height());
}

QSize CompactDocumentActionBar::sizeHint() const
{
    return QSize(maxBoxWidth(), barHeight());
}

QSize CompactDocumentActionBar::minimumSizeHint() const
{
    // Reserves 40 px per item, so five items ask for at least 200.
    return QSize(int(m_items.size()) * 40, barHeight());
}

bool CompactDocumentActionBar::event(QEvent *event)
{
    // In the navigation style the height depends on the window, which can be another one after the
    // constructor has run. It is therefore worked out again when the bar gets a new parent or is
    // shown.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        if (height() != barHeight()) setFixedHeight(barHeight());
    }
    return QWidget::event(event);
}

void CompactDocumentActionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutItems();
}

void CompactDocumentActionBar::layoutItems()
{
    const QRect box = boxRect();
    // Also protects the divisions below, by shares and by n, from a zero.
    if (m_items.isEmpty()) return;
    if (m_style == Style::navigation) {
        // With one featured item among three in a box of 520 there are 4 shares of 130, so the
        // featured item gets 260 and the others 130 each.
        int shares = 0;
        for (DocumentActionItem *item : m_items)
            shares += item->isFeatured() ? 2 : 1;
        // x stays fractional and only each geometry is rounded, so rounding errors do not add up
        // along the row.
        qreal x = box.left();
        for (DocumentActionItem *item : m_items) {
            const qreal w = box.width() * (item->isFeatured() ? 2.0 : 1.0) / shares;
            item->setGeometry(QRectF(x, box.top(), w, box.height()).toRect());
            x += w;
        }
        return;
    }
    const int n = int(m_items.size());
    // One pixel between neighbours is kept for the separator. Three items in a box of 420 get (420
    // - 2) / 3 = 139.33 each, and x advances by 140.33.
    const qreal w = (box.width() - (n - 1)) / qreal(n);
    qreal x = box.left();
    for (DocumentActionItem *item : m_items) {
        const QRect geometry = QRectF(x, box.top(), w, box.height()).toRect();
        item->setGeometry(geometry);
        if (auto *barItem = qobject_cast<CompactDocumentActionBarItem *>(item))
            barItem->setClipBox(QRectF(box.translated(-geometry.topLeft())));
        x += w + 1;
    }
}

void CompactDocumentActionBar::paintEvent(QPaintEvent *)
{
    // The navigation style has no background of its own.
    if (m_style == Style::navigation) return;
    const DocumentTheme theme = DocumentTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(boxRect());
    paintBoxShadow(p, box, 8, withAlpha(QColor(Qt::black), 0.18), QPointF(0, 8), 14);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.fillPath(shape, QBrush(theme.brandGradient.toLinearGradient(box)));
    const QColor faint = withAlpha(QColor(0xFFFFFFFF), 0.08);
    // Separators between neighbours.
    const int n = int(m_items.size());
    // There is no early return for an empty bar here, so the divisor is kept at 1 or more; the
    // loop then draws nothing.
    const qreal w = (box.width() - (n - 1)) / qreal(std::max(1, n));
    for (int i = 1; i < n; ++i) {
        // Separator i comes after i items and i - 1 earlier separators. With items of 139.33 the
        // first is at 139.33 and the second at 279.67 from the box's left edge, in the gaps left
        // by layoutItems().
        const qreal x = box.left() + i * w + (i - 1);
        p.fillRect(QRectF(x, box.center().y() - 14, 1, 28), faint);
    }
    p.setPen(QPen(faint, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px stroke inside the box, and the radius shrinks by the same
    // half to stay parallel to the fill's edge.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}

} // namespace mirvanto

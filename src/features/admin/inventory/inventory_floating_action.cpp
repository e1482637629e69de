/*
 * Draws and sizes a floating button in two shapes: a pill with icon and label, or a circle with
 * the icon alone. setRound() switches between them and resizes the button to sizeHint().
 * paintEvent() lays out the same constants that sizeHint() adds up, so the two must be changed
 * together. Colours are read from the palette at each paint.
 */
#include "features/admin/inventory/inventory_floating_action.h"

#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_kit_style.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QPainter>

namespace mirvanto {

namespace {

constexpr int kHeight = 48;
constexpr int kPadding = 18;
constexpr int kIconSize = 19;
constexpr int kGap = 8;
constexpr int kRoundDiameter = 56;
constexpr int kRoundIconSize = 24;

} // namespace

InventoryFloatingAction::InventoryFloatingAction(const QString &icon, const QString &label,
                                                 std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setObjectName(QStringLiteral("inventoryFloatingAction"));
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Must come before resize() at the end, since sizeHint() measures the label in this font.
    setFont(tilloraFont(14, 600));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    // The callback is copied into the connection and may be empty; a click then does nothing.
    connect(this, &QAbstractButton::clicked, this, [onPressed] {
        if (onPressed) onPressed();
    });
    followTheme(this);
    resize(sizeHint());
}

void InventoryFloatingAction::setRound(bool round)
{
    if (round == m_round) return;
    m_round = round;
    // The circle does not paint the label, so the tooltip takes over showing it.
    if (round) setToolTip(text());
    updateGeometry();
    // updateGeometry() only informs a layout; without one the button has to resize itself. Its top
    // left corner stays in place, so whoever positions it by another edge must move it again.
    resize(sizeHint());
    update();
}

QSize InventoryFloatingAction::sizeHint() const
{
    if (m_round) return QSize(kRoundDiameter, kRoundDiameter);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // A label 60 px wide gives 18 + 19 + 8 + 60 + 18 + 4 = 127. paintEvent() then leaves 127 - 37
    // - 8 - 18 = 64 for the text, 4 more than it needs, so it is not cut off.
    return QSize(kPadding + kIconSize + kGap + textWidth + kPadding + 4, kHeight);
}

void InventoryFloatingAction::paintEvent(QPaintEvent *)
{
    const TilloraThemePalette &palette = ThemeController::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed wins over hovered, as a pressed button is usually under the mouse too.
    QColor fill = palette.fabBackground;
    if (isDown())
        fill = fill.darker(110);
    else if (underMouse())
        fill = fill.darker(105);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF box = QRectF(rect());
    if (m_round) {
        p.drawEllipse(box);
        const QRectF iconBox((width() - kRoundIconSize) / 2.0, (height() - kRoundIconSize) / 2.0,
                             kRoundIconSize, kRoundIconSize);
        paintGlyph(p, iconBox, m_icon, palette.fabForeground, kRoundIconSize);
        return;
    }
    // A radius of half the height, 24 at the normal 48, makes the ends full half circles.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QRectF iconBox(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    paintGlyph(p, iconBox, m_icon, palette.fabForeground, kIconSize);
    p.setPen(palette.fabForeground);
    p.setFont(font());
    const QRectF textBox(iconBox.right() + kGap, 0, width() - iconBox.right() - kGap - kPadding,
                         height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
}

void InventoryFloatingAction::enterEvent(QEnterEvent *)
{
    // The hover shade is worked out while painting, so entering and leaving each have to ask for a
    // repaint.
    update();
}

void InventoryFloatingAction::leaveEvent(QEvent *)
{
    update();
}

} // namespace mirvanto

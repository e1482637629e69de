/*
 * Draws a round button as fill, border and glyph, and hands clicks to a callback that may be
 * empty. Pressed and hovered are read from the widget at paint time instead of being stored, so
 * the enter and leave handlers only ask for a repaint.
 */
#include "shared/ui/tillora_floating_button.h"

#include "core/theme/theme_controller.h"
#include "shared/ui/tillora_drop_shadow_effect.h"
#include "shared/ui/tillora_kit_style.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

namespace mirvanto {

TilloraFloatingButton::TilloraFloatingButton(const QString &label, const QString &icon,
                                             int diameter, std::function<void()> onTap,
                                             QWidget *parent, TilloraSurfaceColors colors)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_colors(std::move(colors))
{
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(diameter, diameter);
    auto *shadow = new TilloraDropShadowEffect(this);
    // A 56 px button gets blur 16 and offset 4, a 40 px one 14 and 3. paintEvent() switches the
    // glyph size at the same 48 px.
    shadow->setBlurRadius(diameter >= 48 ? 16 : 14);
    shadow->setOffset(0, diameter >= 48 ? 4 : 3);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, [onTap] {
        if (onTap) onTap();
    });
    followTheme(this);
}

void TilloraFloatingButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_colors.border(), 1));
    QColor fill = m_colors.surface();
    // Pressed is tested first, since the mouse is usually still over a button that is held down.
    if (isDown())
        fill = fill.darker(106);
    else if (underMouse())
        fill = fill.darker(103);
    p.setBrush(fill);
    // The pen is centred on the outline, so the 1 px inset keeps the whole border inside the
    // widget.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    paintGlyph(p, QRectF(rect()), m_icon, tilloraPalette().primary, width() >= 48 ? 24 : 22);
}

void TilloraFloatingButton::enterEvent(QEnterEvent *)
{
    update();
}

void TilloraFloatingButton::leaveEvent(QEvent *)
{
    update();
}

} // namespace mirvanto

/*
 * Draws a checkable button as a rounded track with a white knob. The base class keeps the checked
 * state and handles input; this code only paints from it.
 */
#include "shared/ui/tillora_switch.h"

#include "core/theme/theme_controller.h"

#include <QPainter>

namespace mirvanto {

TilloraSwitch::TilloraSwitch(bool checked, QWidget *parent, TilloraSurfaceColors colors)
    : QAbstractButton(parent)
    , m_colors(std::move(colors))
{
    setCheckable(true);
    setChecked(checked);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void TilloraSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At 44 by 24 the track is 42 by 20 and the knob 16 wide, starting at x = 3 when off and x =
    // 25 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    QColor on = tilloraPalette().primary;
    QColor off = m_colors.border();
    if (!isEnabled()) {
        on.setAlphaF(0.45);
        off.setAlphaF(0.6);
    }
    p.setPen(Qt::NoPen);
    // Only the off track darkens under the pointer.
    p.setBrush(isChecked() ? on : off.darker(underMouse() ? 112 : 104));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double d = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (hasFocus()) {
        p.setPen(QPen(on, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px ring on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0,
                          height() / 2.0);
    }
}

void TilloraSwitch::enterEvent(QEnterEvent *)
{
    // The off shade depends on underMouse(), so entering and leaving both need a repaint.
    update();
}

void TilloraSwitch::leaveEvent(QEvent *)
{
    update();
}

} // namespace mirvanto

/*
 * Paints a round icon button by hand, fetching its colours from the products theme and the palette
 * on each paint rather than storing them. The constructor fixes the size, tooltip, shadow and
 * click callback, while entering and leaving with the mouse only ask for a repaint, in which
 * paintEvent works out the shade.
 */
#include "features/admin/products/products_floating_button.h"

#include "core/theme/theme_controller.h"
#include "features/admin/products/products_theme.h"
#include "shared/ui/tillora_kit_style.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

namespace mirvanto {

ProductsFloatingButton::ProductsFloatingButton(const QString &label, const QString &icon,
                                               int diameter, std::function<void()> onTap,
                                               QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(diameter, diameter);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    // Diameters from 48 up get the larger shadow: 56 gives blur 16 and offset 4, 40 gives 14 and
    // 3. The glyph size in paintEvent switches at the same limit.
    shadow->setBlurRadius(diameter >= 48 ? 16 : 14);
    shadow->setOffset(0, diameter >= 48 ? 4 : 3);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, [onTap] {
        if (onTap) onTap();
    });
    followTheme(this);
}

void ProductsFloatingButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ProductsThemeColors::border(), 1));
    QColor fill = ProductsThemeColors::surface();
    if (isDown())
        fill = fill.darker(106);
    else if (underMouse())
        fill = fill.darker(103);
    p.setBrush(fill);
    // The inset leaves room for the outline, which would otherwise be cut at the widget's edge.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    paintGlyph(p, QRectF(rect()), m_icon, tilloraPalette().primary, width() >= 48 ? 24 : 22);
}

void ProductsFloatingButton::enterEvent(QEnterEvent *)
{
    update();
}

void ProductsFloatingButton::leaveEvent(QEvent *)
{
    update();
}

} // namespace mirvanto

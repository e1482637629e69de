/*
 * Paints a rounded, bordered box and stacks its children in one padded column; a colour that was
 * never set stays invalid, which makes paintEvent ask the theme instead.
 */
#include "shared/ui/tillora_panel.h"

#include "core/theme/operations_theme_colors.h"

#include <QPainter>
#include <QPen>
#include <QVBoxLayout>

namespace mirvanto {

TilloraPanel::TilloraPanel(QWidget *parent, int padding, int spacing)
    : QFrame(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
}

void TilloraPanel::setBorderColor(const QColor &color)
{
    m_border = color;
    update();
}

void TilloraPanel::setFill(const QColor &color)
{
    m_fill = color;
    update();
}

void TilloraPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border.isValid() ? m_border : OperationsThemeColors::operationsBorder(), 1));
    p.setBrush(m_fill.isValid() ? m_fill : OperationsThemeColors::operationsSurface());
    // A 1 px pen is centred on its path, so the half-pixel inset lands the stroke on whole pixels:
    // at width 100 the path runs from 0.5 to 99.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace mirvanto

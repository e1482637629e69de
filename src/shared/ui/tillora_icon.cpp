/*
 * Paints one glyph in a colour looked up from the current theme at each paint. The setters
 * therefore only store their value and ask for a repaint.
 */
#include "shared/ui/tillora_icon.h"

#include "shared/ui/tillora_kit_style.h"

#include <QPainter>

namespace mirvanto {

TilloraIcon::TilloraIcon(const QString &icon, int size, bool muted, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_size(size)
    , m_muted(muted)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events pass to what lies beneath, so an icon inside a button or a row doesn't take its
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followTheme(this);
}

void TilloraIcon::setIconName(const QString &name)
{
    m_icon = name;
    update();
}

void TilloraIcon::setMuted(bool muted)
{
    m_muted = muted;
    update();
}

QColor TilloraIcon::color() const
{
    const TilloraKitColors colors = TilloraKitColors::current();
    return m_muted ? colors.onSurfaceVariant : colors.onSurface;
}

void TilloraIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintGlyph(p, QRectF(rect()), m_icon, color(), m_size);
}

} // namespace mirvanto

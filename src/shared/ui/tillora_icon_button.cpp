/*
 * Runs a square glyph button whose look follows its state. The setters store a value and ask for a
 * repaint, and painting then works out the tint and the glyph colour from what is stored. Setting
 * a callback also decides whether the button is enabled.
 */
#include "shared/ui/tillora_icon_button.h"

#include "shared/ui/tillora_kit_style.h"

#include <QPainter>
#include <QPainterPath>

namespace mirvanto {

TilloraIconButton::TilloraIconButton(const QString &icon, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    // setOnPressed() isn't called here, so the button stays enabled without a callback and can be
    // used through its clicked() signal.
    init(tooltip);
}

TilloraIconButton::TilloraIconButton(const QString &icon, const QString &tooltip,
                                     std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    init(tooltip);
    setOnPressed(std::move(onPressed));
}

void TilloraIconButton::init(const QString &tooltip)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a mouse click doesn't focus it, so the focus tint doesn't linger
    // after a click.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(m_size, m_size);
    // The callback is looked up at each click, so setOnPressed() can replace it without connecting
    // again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) m_onPressed();
    });
    followTheme(this);
}

void TilloraIconButton::setIconName(const QString &name)
{
    m_icon = name;
    update();
}

void TilloraIconButton::setActive(bool active)
{
    m_active = active;
    update();
}

void TilloraIconButton::setDanger(bool danger)
{
    m_danger = danger;
    update();
}

void TilloraIconButton::setBoxSize(int size)
{
    m_size = size;
    setFixedSize(size, size);
    update();
}

void TilloraIconButton::setGlyphSize(int size)
{
    m_iconSize = size;
    update();
}

void TilloraIconButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // An empty function disables the button and a real one enables it, overriding an earlier
    // setEnabled() either way.
    setEnabled(bool(m_onPressed));
}

void TilloraIconButton::setGlyphColorOverride(const QColor &color)
{
    m_colorOverride = color;
    update();
}

QColor TilloraIconButton::glyphColor() const
{
    const TilloraKitColors colors = TilloraKitColors::current();
    // The first match wins: a disabled button ignores the override colour, and one that is both
    // active and dangerous takes the active colour.
    if (!isEnabled()) return colors.onSurfaceVariant;
    if (m_colorOverride.isValid()) return m_colorOverride;
    if (m_active) return colors.palette.icon;
    if (m_danger) return kTilloraDanger;
    return colors.onSurface;
}

QSize TilloraIconButton::sizeHint() const
{
    return QSize(m_size, m_size);
}

void TilloraIconButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TilloraIconButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TilloraIconButton::paintEvent(QPaintEvent *)
{
    const TilloraKitColors colors = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // A disabled button gets no tint. Pressed comes before hover and focus because they often hold
    // together, and the stronger 0.08 should then show.
    if (isEnabled()) {
        QPainterPath shape;
        shape.addRoundedRect(box, AppRadii::menuItem, AppRadii::menuItem);
        if (isDown())
            p.fillPath(shape, withAlpha(colors.palette.primary, 0.08));
        else if (m_hovered || hasFocus())
            p.fillPath(shape, withAlpha(colors.palette.primary, 0.06));
    }
    paintGlyph(p, box, m_icon, glyphColor(), m_iconSize);
}

} // namespace mirvanto

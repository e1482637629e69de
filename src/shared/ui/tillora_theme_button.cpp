/*
 * Paints and sizes a push button in three kinds on top of QAbstractButton, which supplies the
 * click handling. Mouse, keyboard and programmatic clicks all arrive at the clicked signal, and
 * the stored action runs from there. Colours are worked out at each paint from the current theme,
 * the enabled state and any override, so none of them is cached. The size hint and the painting
 * use the same font, paddings and icon gap, and must be changed together.
 */
#include "shared/ui/tillora_theme_button.h"

#include "shared/ui/tillora_kit_style.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace mirvanto {

namespace {

QFont labelFont()
{
    return tilloraFont(14, 500);
}

} // namespace

TilloraThemeButton::TilloraThemeButton(Kind kind, const QString &label,
                                       std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_onPressed(std::move(onPressed))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) m_onPressed();
    });
    followTheme(this);
}

void TilloraThemeButton::setIconName(const QString &name, int size)
{
    m_icon = name;
    m_iconSize = size;
    updateGeometry();
    update();
}

void TilloraThemeButton::setColors(const QColor &background, const QColor &foreground)
{
    m_background = background;
    m_foreground = foreground;
    update();
}

// Disabled comes first, so an override colour does not show on a disabled button.
QColor TilloraThemeButton::foreground() const
{
    const TilloraKitColors colors = TilloraKitColors::current();
    if (!isEnabled()) return withAlpha(colors.onSurface, 0.38);
    if (m_foreground.isValid()) return m_foreground;
    return m_kind == Kind::filled ? colors.palette.buttonForeground : colors.palette.primary;
}

QColor TilloraThemeButton::background() const
{
    const TilloraKitColors colors = TilloraKitColors::current();
    // Outlined and text buttons stay transparent, so a background given to setColors shows on the
    // filled kind only.
    if (m_kind != Kind::filled) return QColor(Qt::transparent);
    if (!isEnabled()) return withAlpha(colors.onSurface, 0.12);
    return m_background.isValid() ? m_background : colors.palette.buttonBackground;
}

QSize TilloraThemeButton::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const int padX = m_kind == Kind::text ? 12 : 16;
    // A text button with a 40 px label and an 18 px icon asks for 24 + 40 + 18 + 8 = 90; the other
    // kinds ask for 98.
    qreal width = padX * 2 + fm.horizontalAdvance(text());
    if (!m_icon.isEmpty()) width += m_iconSize + 8;
    return QSize(int(std::ceil(width)), 44);
}

void TilloraThemeButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TilloraThemeButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TilloraThemeButton::keyPressEvent(QKeyEvent *event)
{
    // The base class leaves Enter to others, so it is turned into a click here; other keys, such
    // as Space, take the base path.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TilloraThemeButton::paintEvent(QPaintEvent *)
{
    const TilloraKitColors colors = TilloraKitColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 1.4 px border, since a pen is centred on its path and the outer half
    // would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
    QPainterPath shape;
    shape.addRoundedRect(box, AppRadii::button, AppRadii::button);
    p.fillPath(shape, background());
    const QColor fg = foreground();
    if (isEnabled()) {
        // The pressed tint takes precedence over the hover and focus one; they are not added
        // together.
        if (isDown())
            p.fillPath(shape, withAlpha(fg, 0.12));
        else if (m_hovered || hasFocus())
            p.fillPath(shape, withAlpha(fg, 0.08));
    }
    if (m_kind == Kind::outlined) {
        p.setPen(QPen(isEnabled() ? (m_foreground.isValid() ? m_foreground : colors.palette.primary)
                                  : withAlpha(colors.onSurface, 0.12),
                      1.4));
        p.drawPath(shape);
    }
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const qreal iconPart = m_icon.isEmpty() ? 0 : m_iconSize + 8;
    const int padX = m_kind == Kind::text ? 12 : 16;
    // In a filled button 120 wide with an 18 px icon, 120 - 32 - 26 = 62 is left for the label. A
    // 40 px label makes the content 66 wide, so the icon starts at 60 - 33 = 27 and the label at
    // 53.
    const qreal available = width() - padX * 2 - iconPart;
    const QString label = fm.elidedText(text(), Qt::ElideRight, available);
    const qreal content = iconPart + fm.horizontalAdvance(label);
    qreal x = width() / 2.0 - content / 2;
    if (!m_icon.isEmpty()) {
        paintGlyph(p, QRectF(x, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize), m_icon, fg,
                   m_iconSize);
        x += iconPart;
    }
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace mirvanto

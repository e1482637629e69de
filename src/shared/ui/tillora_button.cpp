/*
 * Resolves, measures and paints the kit's text button and decides when it reacts. The look is
 * worked out from the theme, the variant and isActionable(), and painting resolves it afresh,
 * while refreshLook() carries its shadow over to a graphics effect that lasts between paints. An
 * action can be a stored callback or an outside slot, which connectNotify() notices. Loading swaps
 * the leading glyph for a spinner and shuts out mouse and activation keys, without changing the
 * enabled state. sizeHint() and paintEvent() share the same paddings, gaps and caption font, so a
 * change to one must be made in the other.
 */
#include "shared/ui/tillora_button.h"

#include "shared/ui/tillora_drop_shadow_effect.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>

namespace mirvanto {

namespace {

constexpr int kPaddingX = 14;
constexpr int kGap = 8;
constexpr int kIconSize = 18;
constexpr int kSpinnerSize = 16;

} // namespace

TilloraButtonVisual TilloraButtonVisual::resolve(const TilloraKitColors &colors, bool enabled,
                                                 TilloraButtonVariant variant)
{
    TilloraButtonVisual v;
    v.radius = AppRadii::button;
    const QColor disabledBackground = compositeOver(colors.onSurface, 0.08, colors.surface);
    const QColor disabledForeground =
        withAlpha(readableForeground(disabledBackground, colors.onSurfaceVariant), 0.78);
    // Set ahead of the branch because both outcomes carry it: paintEvent picks it whenever the
    // button has no action.
    v.disabledForeground = disabledForeground;

    if (!enabled) {
        v.background = disabledBackground;
        v.foreground = disabledForeground;
        v.highlightBase = colors.onSurfaceVariant;
        // Returning before the switch leaves gradient, shadow and border unset, so a disabled
        // button is flat whatever its variant.
        return v;
    }

    const auto &palette = colors.palette;
    const QColor accent = accentOnSurface(colors);
    switch (variant) {
    case TilloraButtonVariant::primary:
        v.gradient = palette.actionGradient;
        // paintEvent prefers the gradient when one is set; this solid colour is for readers of
        // `background`.
        v.background = palette.actionGradient.first();
        v.shadow = Shadow{withAlpha(palette.primary, 0.14), QPointF(0, 5), 12};
        v.foreground = palette.onActionGradient;
        break;
    case TilloraButtonVariant::secondary:
        v.background = palette.actionGradient.last();
        v.shadow = Shadow{withAlpha(palette.secondary, 0.12), QPointF(0, 4), 10};
        v.foreground = palette.onActionGradient;
        break;
    case TilloraButtonVariant::outline:
        v.background = colors.surface;
        v.borderWidth = 1.2;
        v.borderColor = withAlpha(accent, 0.48);
        v.foreground = accent;
        break;
    case TilloraButtonVariant::danger:
        v.background = kTilloraDanger;
        v.shadow = Shadow{withAlpha(kTilloraDanger, 0.12), QPointF(0, 4), 10};
        v.foreground = QColor(0xFFFFFFFF);
        break;
    case TilloraButtonVariant::ghost:
        v.background = QColor(Qt::transparent);
        v.foreground = accent;
        break;
    }
    // Hover and press tint the button with its own caption colour, so the overlay shows on dark
    // and light fills alike.
    v.highlightBase = v.foreground;
    return v;
}

TilloraButton::TilloraButton(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    init();
}

TilloraButton::TilloraButton(const QString &label, std::function<void()> onPressed,
                             TilloraButtonVariant variant, const QString &icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_variant(variant)
{
    // The variant and icon are already set by the initialiser list, because init() resolves a look
    // from them.
    setText(label);
    init();
    setOnPressed(std::move(onPressed));
}

void TilloraButton::init()
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(1.0);
    m_spin.setDuration(1400);
    // Loops until stop() is called; each step repaints the button, and paintEvent reads the
    // spinner's position from the current value.
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // connect() calls connectNotify() at once. Without this flag the button's own slot would count
    // as an outside listener, and a button made with a label alone would look live.
    m_ownConnections = true;
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The loading test is needed here too: click() called from code does not go through
        // hitButton() or the key handler.
        if (m_onPressed && !m_loading) m_onPressed();
    });
    m_ownConnections = false;
    followTheme(this, [this] { refreshLook(); });
    refreshLook();
}

void TilloraButton::setLabel(const QString &label)
{
    setText(label);
    updateGeometry();
    update();
}

void TilloraButton::setIconName(const QString &name)
{
    m_icon = name;
    updateGeometry();
    update();
}

void TilloraButton::setTrailingIconName(const QString &name)
{
    m_trailingIcon = name;
    updateGeometry();
    update();
}

void TilloraButton::setVariant(TilloraButtonVariant variant)
{
    m_variant = variant;
    refreshLook();
}

void TilloraButton::setLoading(bool loading)
{
    // Setting the same state again must not restart a spinner that is already turning.
    if (m_loading == loading) return;
    m_loading = loading;
    if (loading) {
        // Drops a press held at the moment loading starts, so letting go of the mouse does not
        // count as a click.
        setDown(false);
        m_spin.start();
    } else {
        m_spin.stop();
    }
    setCursor(loading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The width can change: a button without an icon grows by 24 (spinner 16 and gap 8), one with
    // an icon shrinks by 2.
    updateGeometry();
    update();
}

void TilloraButton::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // Maximum lets the button shrink below its size hint but not grow past it; Expanding takes the
    // spare width. The height stays fixed either way.
    setSizePolicy(expanded ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

void TilloraButton::setButtonHeight(int height)
{
    m_height = height;
    updateGeometry();
}

void TilloraButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    setEnabled(bool(m_onPressed));
}

TilloraButtonVisual TilloraButton::visual() const
{
    // Nothing is cached, so a caller gets the look for the theme, state and variant of this
    // moment.
    return TilloraButtonVisual::resolve(TilloraKitColors::current(), isActionable(), m_variant);
}

bool TilloraButton::isActionable() const
{
    return isEnabled() && (m_onPressed || m_connected);
}

void TilloraButton::connectNotify(const QMetaMethod &signal)
{
    QAbstractButton::connectNotify(signal);
    // One outside connection is enough. The flag stays set from then on, also after a disconnect.
    if (m_ownConnections || m_connected) return;
    static const QMetaMethod clicked = QMetaMethod::fromSignal(&QAbstractButton::clicked);
    static const QMetaMethod pressed = QMetaMethod::fromSignal(&QAbstractButton::pressed);
    static const QMetaMethod released = QMetaMethod::fromSignal(&QAbstractButton::released);
    static const QMetaMethod toggled = QMetaMethod::fromSignal(&QAbstractButton::toggled);
    // Only the signals of a press count as something to do; a slot on destroyed(), say, does not
    // make the button live.
    if (signal != clicked && signal != pressed && signal != released && signal != toggled) return;
    m_connected = true;
    refreshLook();
}

void TilloraButton::refreshLook()
{
    const TilloraButtonVisual v = visual();
    if (v.shadow) {
        if (!m_shadow) {
            // Made at the first look that needs a shadow. setGraphicsEffect() hands it to the
            // widget, which would delete it if another effect were set, leaving m_shadow dangling.
            m_shadow = new TilloraDropShadowEffect(this);
            setGraphicsEffect(m_shadow);
        }
        m_shadow->setColor(v.shadow->color);
        m_shadow->setOffset(v.shadow->offset);
        // The look's blur is widened for the effect: 12 becomes 19.2 and 10 becomes 16.
        m_shadow->setBlurRadius(v.shadow->blur * 1.6);
        m_shadow->setEnabled(true);
    } else if (m_shadow) {
        // Switched off rather than removed, so the pointer stays valid and a later variant can
        // reuse it.
        m_shadow->setEnabled(false);
    }
    update();
}

QFont TilloraButton::captionFont() const
{
    return tilloraFont(13, 400);
}

QSize TilloraButton::sizeHint() const
{
    const QFontMetricsF metrics(captionFont());
    // Rounded up so that a fractional advance does not cut the caption. A caption 50.3 wide with a
    // leading icon gives 28 + 51 + 26 = 105.
    qreal width = kPaddingX * 2 + std::ceil(metrics.horizontalAdvance(text()));
    if (m_loading)
        width += kSpinnerSize + kGap;
    else if (!m_icon.isEmpty())
        width += kIconSize + kGap;
    if (!m_trailingIcon.isEmpty()) width += kIconSize + kGap;
    return QSize(int(std::ceil(width)), m_height);
}

QSize TilloraButton::minimumSizeHint() const
{
    const QFontMetricsF metrics(captionFont());
    // Room for one wide letter and the ellipsis; paintEvent cuts a longer caption to fit.
    qreal width = kPaddingX * 2 + metrics.horizontalAdvance(QStringLiteral("W…"));
    if (m_loading || !m_icon.isEmpty()) width += kIconSize + kGap;
    if (!m_trailingIcon.isEmpty()) width += kIconSize + kGap;
    return QSize(int(std::ceil(width)), m_height);
}

void TilloraButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The shadow lives in the effect, outside paintEvent, so a repaint alone would not update it
    // when the enabled state changes.
    if (event->type() == QEvent::EnabledChange) refreshLook();
}

void TilloraButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TilloraButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TilloraButton::keyPressEvent(QKeyEvent *event)
{
    // The keys are accepted, not ignored, while loading; otherwise they would travel on to the
    // parent, where a dialog could act on them.
    if (m_loading && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                      event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    // Return and Enter click at once, on the press. Space goes on to the base class, which clicks
    // when the key is released.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool TilloraButton::hitButton(const QPoint &pos) const
{
    // The base class asks this before it takes a mouse press, so answering false makes a loading
    // button deaf to the mouse while it stays enabled.
    return !m_loading && QAbstractButton::hitButton(pos);
}

void TilloraButton::paintEvent(QPaintEvent *)
{
    const TilloraButtonVisual v = visual();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, v.radius, v.radius);

    if (v.gradient)
        p.fillPath(shape, QBrush(v.gradient->toLinearGradient(box)));
    else
        p.fillPath(shape, v.background);

    const bool interactive = isActionable() && !m_loading;
    if (interactive) {
        // Press wins over hover and focus; the overlays are never added together.
        if (isDown())
            p.fillPath(shape, withAlpha(v.highlightBase, 0.14));
        else if (m_hovered || hasFocus())
            p.fillPath(shape, withAlpha(v.highlightBase, 0.09));
    }
    if (v.borderWidth > 0) {
        // A stroke is centred on its path, so the outline moves in by half its width (0.6 for 1.2)
        // to stay whole inside the widget.
        const qreal half = v.borderWidth / 2;
        p.setPen(QPen(v.borderColor, v.borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(half, half, -half, -half), v.radius - half, v.radius - half);
    }

    // A loading button keeps its full-strength caption; only a button without action dims.
    const QColor fg = isActionable() ? v.foreground : v.disabledForeground;
    const QFont font = captionFont();
    const QFontMetricsF metrics(font);
    const bool hasLead = m_loading || !m_icon.isEmpty();
    const qreal leadWidth = m_loading ? kSpinnerSize : kIconSize;
    const bool hasTrail = !m_trailingIcon.isEmpty();
    // What is left for the caption: a button 120 wide with a leading icon has 120 - 28 - 26 = 66.
    // It can fall below zero on a very narrow button, hence the clamp when eliding.
    const qreal available = box.width() - kPaddingX * 2 - (hasLead ? leadWidth + kGap : 0) -
                            (hasTrail ? kIconSize + kGap : 0);
    const QString caption =
        metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, available));
    const qreal captionWidth = std::min(metrics.horizontalAdvance(caption), available);
    const qreal contentWidth =
        (hasLead ? leadWidth + kGap : 0) + captionWidth + (hasTrail ? kGap + kIconSize : 0);
    // Glyphs and caption are centred as one group. At width 120, an icon and a caption 40 wide
    // make 66, so the group starts at 60 - 33 = 27.
    qreal x = box.center().x() - contentWidth / 2;
    const qreal cy = box.center().y();
    if (m_loading) {
        paintSpinner(p, QRectF(x, cy - kSpinnerSize / 2.0, kSpinnerSize, kSpinnerSize), fg, 2,
                     m_spin.currentValue().toReal());
        x += kSpinnerSize + kGap;
    } else if (!m_icon.isEmpty()) {
        paintGlyph(p, QRectF(x, cy - kIconSize / 2.0, kIconSize, kIconSize), m_icon, fg, kIconSize);
        x += kIconSize + kGap;
    }
    p.setFont(font);
    p.setPen(fg);
    // Before a trailing glyph the caption's box ends 2 past the text, inside the gap of 8; without
    // one it runs to the right edge.
    p.drawText(QRectF(x, box.top(), hasTrail ? captionWidth + 2 : box.right() - x, box.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    if (hasTrail) {
        x += captionWidth + kGap;
        paintGlyph(p, QRectF(x, cy - kIconSize / 2.0, kIconSize, kIconSize), m_trailingIcon, fg,
                   kIconSize);
    }
}

} // namespace mirvanto

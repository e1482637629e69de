/*
 * Builds the widgets, layouts and painted shapes that the public pages are put together from. Free
 * functions return ready-made labels, bands, pills and scroll views, while the custom layouts
 * place tiles and centred content by height for width. A frame's shadow falls outside its own box,
 * so the frame registers with an ancestor, which paints the shadow between its own background and
 * its children. That link is renewed when the frame is shown, reparented or given a new look, and
 * the frame's moves, resizes, shows and hides make the ancestor repaint. Icon names from callers
 * pass through one translation just before a glyph is drawn.
 */
#include "features/landing/landing_kit.h"

#include "core/theme/app_text_styles.h"
#include "features/landing/landing_palette.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_label.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

// Starts from the theme's body style, so whatever is not set here, such as the type family,
// follows the theme. A line height of 0 keeps the body style's own.
TilloraTextStyle landingStyle(double size, int weight, double lineHeight)
{
    TilloraTextStyle s = AppTextStyles::body();
    s.size = size;
    s.weight = weight;
    if (lineHeight > 0) s.lineHeight = lineHeight;
    return s;
}

// A soft shadow: a few widening, fading rounded rectangles under the box.
void paintShadow(QPainter &p, const QRectF &box, qreal radius, const LandingShadow &shadow)
{
    if (shadow.blur <= 0 || shadow.color.alpha() == 0) return;
    const int steps = 6;
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        // With a blur of 24 the six spreads are 12, 10, 8, 6, 4 and 2 px. The layers overlap under
        // the box, where their sixths of the alpha add up to roughly the full shadow colour, and
        // thin out towards the edge.
        const qreal spread = shadow.blur * qreal(i) / steps / 2.0;
        QColor c = shadow.color;
        c.setAlphaF(float(shadow.color.alphaF() / steps));
        p.setBrush(c);
        // The radius grows by the same spread as the box, so the corners of the layers stay
        // concentric.
        p.drawRoundedRect(box.translated(0, shadow.dy).adjusted(-spread, -spread, spread, spread),
                          radius + spread, radius + spread);
    }
    p.restore();
}

} // namespace

QString landingIconName(const QString &name)
{
    // The suffixes go first, because the replacements below compare bare names: "shelves_rounded"
    // becomes "shelves" and then "inventory". A name with neither suffix nor replacement comes
    // back unchanged.
    QString base = name;
    for (const char *suffix : {"_rounded", "_outlined"}) {
        if (base.endsWith(QLatin1String(suffix))) base.chop(int(qstrlen(suffix)));
    }
    if (base == QStringLiteral("shelves")) return QStringLiteral("inventory");
    if (base == QStringLiteral("groups_2")) return QStringLiteral("groups");
    return base;
}

TilloraLabel *landingText(const QString &text, double size, int weight, const QColor &color,
                          QWidget *parent, double lineHeight, Qt::Alignment alignment)
{
    auto *label =
        new TilloraLabel(text, landingStyle(size, weight, 0), TilloraLabel::fixed(color), parent);
    // The line height is set on the label and not in the style, so that 0 leaves the label with
    // what the body style gives it.
    if (lineHeight > 0) label->setLineHeight(lineHeight);
    // Wrapping makes the label's height depend on its width, which is why the layouts in this kit
    // pass height for width on. A caller that needs a single line turns it off again, as
    // landingPill does.
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// ---- LandingFrame ----------------------------------------------------------------------------

namespace {

constexpr const char *kShadowsName = "landingFrameShadows";

// Paints, under a widget's children, the shadows of the shadowed frames laid out in it: a frame
// cannot paint outside its own box. One a host, found among the host's children by its name.
class FrameShadows : public QObject
{
public:
    // Finds the host's painter or creates it on first use. The painter is a child of the host and
    // dies with it. The cast rests on the object name alone, so no other child of a host may carry
    // that name.
    static FrameShadows *of(QWidget *host)
    {
        for (QObject *child : host->children()) {
            if (child->objectName() == QLatin1String(kShadowsName))
                return static_cast<FrameShadows *>(child);
        }
        auto *shadows = new FrameShadows(host);
        host->installEventFilter(shadows);
        return shadows;
    }

    // Adding a frame twice keeps one entry, and installing the same filter again on a widget does
    // not make it run twice. The host itself is left out of the loop, since of() already installed
    // the filter there.
    void add(LandingFrame *frame)
    {
        if (!m_frames.contains(frame)) m_frames.append(frame);
        // A widget between the frame and the host that moves takes the shadow with it.
        for (QWidget *w = frame->parentWidget(); w && w != parent(); w = w->parentWidget())
            w->installEventFilter(this);
    }
    void remove(LandingFrame *frame) { m_frames.removeAll(frame); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *host = static_cast<QWidget *>(parent());
        // Widgets between frame and host are only watched: their event goes on to them as usual,
        // and the host repaints because the shadow's place has changed with them.
        if (watched != host) {
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize) host->update();
            return false;
        }
        // Calling event() directly skips the event filters, so this does not call itself again.
        // The cast to QObject is needed because event() is protected in QWidget. Returning true at
        // the end keeps the host from painting a second time over the shadows.
        if (event->type() != QEvent::Paint) return false;
        // The host's own painting first, then the shadows, then (as ever) the children.
        static_cast<QObject *>(host)->event(event);
        QPainter p(host);
        p.setRenderHint(QPainter::Antialiasing);
        // Frames that were destroyed leave null pointers behind. They are dropped before the loop,
        // which dereferences each entry unchecked.
        m_frames.removeAll(nullptr);
        for (const QPointer<LandingFrame> &frame : std::as_const(m_frames)) {
            // A hidden frame stays registered, so visibility is tested here at each paint.
            if (!frame->look().shadow || !frame->isVisibleTo(host)) continue;
            const qreal half = frame->look().borderWidth / 2.0;
            // Position and size are read afresh at each paint, so nothing about the frame's
            // geometry has to be kept up to date here. mapTo needs the host to be an ancestor of
            // the frame.
            const QRectF box(QPointF(frame->mapTo(host, QPoint())), QSizeF(frame->size()));
            paintShadow(p, box.adjusted(half, half, -half, -half), frame->look().radius,
                        *frame->look().shadow);
        }
        return true;
    }

private:
    explicit FrameShadows(QObject *host)
        : QObject(host)
    {
        setObjectName(QLatin1String(kShadowsName));
    }

    QList<QPointer<LandingFrame>> m_frames;
};

// The widget that paints a frame's shadow: the nearest one up that paints a background of its own
// (a frame, a filled or styled widget, a window) or, failing that, the scrolled content.
QWidget *shadowHost(QWidget *frame)
{
    // Climbing past plain widgets matters because a shadow painted too low would be cut at the
    // edge of a tight holder, and one painted too high would be covered by the next filled
    // background. A frame without a parent gets no host.
    QWidget *host = frame->parentWidget();
    while (host && dynamic_cast<LandingFrame *>(host) == nullptr && !host->autoFillBackground() &&
           !host->testAttribute(Qt::WA_StyledBackground) && !host->isWindow()) {
        QWidget *up = host->parentWidget();
        // Here `up` is a scroll area's viewport and `host` the content inside it. Stopping at the
        // content makes the shadows scroll along with the frames.
        if (!up || qobject_cast<QAbstractScrollArea *>(up->parentWidget())) break;
        host = up;
    }
    return host;
}

} // namespace

LandingFrame::LandingFrame(const Look &look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void LandingFrame::setLook(const Look &look)
{
    // The look must be stored first, since findShadowHost reads the shadow from it.
    m_look = look;
    findShadowHost();
    if (m_shadowHost) m_shadowHost->update();
    update();
}

// Keeps the rule that m_shadowHost is set only while the look has a shadow; event() relies on it
// when it dereferences the shadow unchecked. A frame that is not visible gets no host here and
// finds one at its next Show event.
void LandingFrame::findShadowHost()
{
    QWidget *host = m_look.shadow && isVisible() ? shadowHost(this) : nullptr;
    if (host == m_shadowHost) return;
    if (m_shadowHost) FrameShadows::of(m_shadowHost)->remove(this);
    m_shadowHost = host;
    if (host) FrameShadows::of(host)->add(this);
}

bool LandingFrame::event(QEvent *event)
{
    // The host is looked up before the repaint below, so that a frame being shown already has one
    // to update.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        findShadowHost();
        break;
    default:
        break;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The shadow reaches past the box: the host repaints where it was and where it goes.
        if (m_shadowHost) {
            // The widest shadow layer spreads half the blur, and one more pixel covers rounding.
            // With a blur of 24 and a dy of 10, the repainted area reaches 13 px past the box at
            // the left, top and right and 23 px at the bottom.
            const int reach = m_look.shadow->blur / 2 + 1;
            const QMargins around(reach, reach, reach, reach + std::abs(m_look.shadow->dy));
            // The old box in the frame's present coordinates. After a move from y 100 to y 120 it
            // lies 20 px above the current one, and the union of the two clears the old shadow and
            // paints the new.
            QRect was = rect();
            if (event->type() == QEvent::Move)
                was.translate(static_cast<QMoveEvent *>(event)->oldPos() - pos());
            else if (event->type() == QEvent::Resize)
                was.setSize(static_cast<QResizeEvent *>(event)->oldSize());
            const QPoint at = mapTo(m_shadowHost, QPoint());
            m_shadowHost->update(((was | rect()) + around).translated(at));
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void LandingFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path is drawn in by half the border width to keep the
    // whole stroke inside the widget.
    const qreal half = m_look.borderWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setBrush(m_look.fill);
    // The width is tested as well as the colour, because a QPen of width 0 would still draw a
    // one-pixel line.
    if (m_look.borderWidth > 0 && m_look.border.isValid())
        p.setPen(QPen(m_look.border, m_look.borderWidth));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, m_look.radius, m_look.radius);
}

// ---- LandingHeroCard ----------------------------------------------------------------------------

LandingHeroCard::LandingHeroCard(bool compact, QPoint lowCircle, QWidget *parent)
    : LandingFrame({Qt::white, landing_palette::brand(0.08), 1, 30,
                    LandingShadow{QColor(0, 0, 0, 8), 10, 24}},
                   parent)
    , m_compact(compact)
    , m_lowCircle(lowCircle)
{}

void LandingHeroCard::paintEvent(QPaintEvent *event)
{
    // The frame's fill goes first, or it would cover the circles. The text consists of child
    // widgets, which are painted after this and so lie on top.
    LandingFrame::paintEvent(event);
    // The circles lie behind the text block and are cut at its own box, inside the padding.
    const QRect block = layout() ? rect().marginsRemoved(layout()->contentsMargins()) : rect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(block);
    p.setPen(Qt::NoPen);
    const int big = m_compact ? 110 : 150;
    const int small = m_compact ? 90 : 120;
    p.setBrush(landing_palette::brand(0.05));
    // In the wide form the 150 px circle starts 140 px from the block's right edge and 20 px above
    // its top, so the clip takes 10 px off its right and 20 px off its top.
    p.drawEllipse(QRect(block.x() + block.width() - big + 10, block.y() - 20, big, big));
    p.setBrush(landing_palette::brand(0.03));
    // With a low circle of (20, 30), the circle starts 20 px left of the block and ends 30 px
    // below it, and both overhangs are clipped.
    p.drawEllipse(QRect(block.x() - m_lowCircle.x(),
                        block.y() + block.height() - small + m_lowCircle.y(), small, small));
}

// ---- bands -----------------------------------------------------------------------------------

namespace {

// One item, as wide as the space up to a greatest width, centred across it.
class CentredLayout : public QLayout
{
public:
    CentredLayout(QWidget *parent, int maxWidth)
        : QLayout(parent)
        , m_max(maxWidth)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // A QLayout leaves its items to the subclass, so the item is deleted here. The widget in it
    // belongs to its parent widget and is not deleted with it.
    ~CentredLayout() override { delete m_item; }
    // Holds a single item: adding a second one deletes the first item.
    void addItem(QLayoutItem *item) override
    {
        delete m_item;
        m_item = item;
    }
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem *itemAt(int i) const override { return i == 0 ? m_item : nullptr; }
    // Gives the item up to the caller, who must delete it. Clearing m_item keeps the destructor
    // from deleting it again.
    QLayoutItem *takeAt(int i) override
    {
        if (i != 0) return nullptr;
        QLayoutItem *item = m_item;
        m_item = nullptr;
        return item;
    }
    // The one place where the greatest width is applied for both measuring and placing; 0 or less
    // means no limit.
    int widthFor(int width) const { return m_max > 0 ? std::min(width, m_max) : width; }
    QSize sizeHint() const override
    {
        if (!m_item) return {};
        const QSize s = m_item->sizeHint();
        return {m_max > 0 ? std::min(s.width(), m_max) : s.width(), s.height()};
    }
    QSize minimumSize() const override { return m_item ? m_item->minimumSize() : QSize(); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return m_item && m_item->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        // Asks for the height at the limited width, not the full one: wrapped text needs more
        // lines at 760 px than at 1400, and measuring at 1400 would cut it off.
        return m_item ? m_item->heightForWidth(widthFor(width)) : 0;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        if (!m_item) return;
        // At a width of 1000 with a limit of 760, the item is 760 wide and starts 120 px from the
        // left.
        const int w = widthFor(rect.width());
        m_item->setGeometry(
            QRect(rect.left() + (rect.width() - w) / 2, rect.top(), w, rect.height()));
    }

private:
    int m_max;
    QLayoutItem *m_item = nullptr;
};

} // namespace

QWidget *landingCentred(QWidget *content, int maxWidth, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new CentredLayout(holder, maxWidth);
    // Adding the content to the layout also makes it a child of the holder, whatever its parent
    // was before.
    layout->addWidget(content);
    return holder;
}

QVBoxLayout *landingColumn(QWidget *owner, int spacing)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QBoxLayout *landingFlow(QWidget *owner, bool column)
{
    QBoxLayout *layout = column ? static_cast<QBoxLayout *>(new QVBoxLayout(owner))
                                : static_cast<QBoxLayout *>(new QHBoxLayout(owner));
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QWidget *landingBand(const QColor &color, QWidget *content, const QMargins &insets, int maxWidth,
                     QWidget *parent)
{
    // The band is a frame, so shadowHost stops at it: cards inside a band have their shadows
    // painted by the band, over its colour. It has no shadow, border or rounding of its own.
    auto *band = new LandingFrame({color, QColor(), 0, 0, std::nullopt}, parent);
    auto *layout = new QVBoxLayout(band);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    layout->addWidget(landingCentred(content, maxWidth, band));
    return band;
}

// ---- LandingIconBox ----------------------------------------------------------------------------

LandingIconBox::LandingIconBox(const QString &icon, int box, int iconSize, const QColor &fill,
                               const QColor &iconColor, qreal radius, QWidget *parent,
                               const QColor &border)
    : QWidget(parent)
    , m_icon(icon)
    , m_iconSize(iconSize)
    , m_fill(fill)
    , m_iconColor(iconColor)
    , m_border(border)
    , m_radius(radius)
{
    // Fixed both ways, so a layout neither stretches nor squeezes the tile.
    setFixedSize(box, box);
}

void LandingIconBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_border.isValid() ? QPen(m_border, 1) : QPen(Qt::NoPen));
    p.setBrush(m_fill);
    // The half-pixel inset fits the border's one-pixel pen and is kept when there is no border.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    const QPixmap glyph = TilloraIcons::pixmap(landingIconName(m_icon), m_iconColor, m_iconSize);
    // Without a glyph the tile alone is drawn. Otherwise the glyph is drawn into a rectangle of
    // the icon size, so a pixmap with more pixels is scaled to fit.
    if (!glyph.isNull()) {
        const int x = (width() - m_iconSize) / 2;
        const int y = (height() - m_iconSize) / 2;
        p.drawPixmap(QRect(x, y, m_iconSize, m_iconSize), glyph);
    }
}

// ---- LandingButton -----------------------------------------------------------------------------

LandingButton::LandingButton(const QString &label, const Look &look,
                             std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    // The height is fixed to the size hint in both cases; only the width may grow, and only for a
    // full-width look.
    setSizePolicy(look.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty function is not connected, since calling one throws.
    if (onPressed) connect(this, &QAbstractButton::clicked, this, std::move(onPressed));
}

LandingButton::Look LandingButton::primary(const QString &icon, bool iconAfter)
{
    Look l;
    l.fill = landing_palette::brand();
    l.foreground = Qt::white;
    l.icon = icon;
    l.iconAfter = iconAfter;
    return l;
}

LandingButton::Look LandingButton::secondary(const QString &icon)
{
    Look l;
    l.fill = Qt::white;
    l.border = landing_palette::cardBorder();
    l.borderWidth = 1;
    l.foreground = landing_palette::headingInk();
    l.icon = icon;
    l.iconAfter = false;
    return l;
}

// Shared by sizeHint and paintEvent, so the caption is measured in the font it is drawn in.
QFont LandingButton::captionFont() const
{
    return landingStyle(m_look.textSize, m_look.weight, 0).font();
}

// A caption 100 px wide with an icon and the default look gives 100 + 18 + 10 + 36 = 164 px. The
// height takes the taller of text and icon, plus the padding.
QSize LandingButton::sizeHint() const
{
    const QFontMetrics fm(captionFont());
    int w = fm.horizontalAdvance(text());
    if (!m_look.icon.isEmpty()) w += m_look.iconSize + m_look.gap;
    const int h = std::max(fm.height(), m_look.icon.isEmpty() ? 0 : m_look.iconSize);
    return {w + m_look.padding.left() + m_look.padding.right(),
            h + m_look.padding.top() + m_look.padding.bottom()};
}

void LandingButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LandingButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LandingButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = m_look.borderWidth / 2.0;
    QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    if (m_look.shadow) {
        // Unlike a frame, the button paints its shadow within its own widget, so the box gives up
        // dy pixels at the bottom to leave room for the offset.
        box.adjust(0, 0, 0, -m_look.shadow->dy);
        paintShadow(p, box, m_look.radius, *m_look.shadow);
    }
    p.setPen(m_look.borderWidth > 0 ? QPen(m_look.border, m_look.borderWidth) : QPen(Qt::NoPen));
    p.setBrush(m_look.fill);
    p.drawRoundedRect(box, m_look.radius, m_look.radius);
    // One tint serves for hover and keyboard focus, and a stronger one for a pressed button. It
    // uses the foreground colour, so it darkens a white button and lightens a filled one with
    // white text.
    if (m_hover || isDown() || hasFocus()) {
        QColor ink = m_look.foreground;
        ink.setAlphaF(isDown() ? 0.14f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(box, m_look.radius, m_look.radius);
    }
    const QFont font = captionFont();
    const QFontMetrics fm(font);
    const int textWidth = fm.horizontalAdvance(text());
    const bool icon = !m_look.icon.isEmpty();
    const int content = textWidth + (icon ? m_look.iconSize + m_look.gap : 0);
    // Icon, gap and caption are centred as one block. In a 164 px box with a 100 px caption, the
    // block is 128 px and starts at 18. With the icon after the caption, the text runs to 118 and
    // the icon from 128 to 146.
    int x = int(box.left() + (box.width() - content) / 2);
    const int cy = int(box.center().y());
    auto drawIcon = [&] {
        p.drawPixmap(
            QRect(x, cy - m_look.iconSize / 2, m_look.iconSize, m_look.iconSize),
            TilloraIcons::pixmap(landingIconName(m_look.icon), m_look.foreground, m_look.iconSize));
        // Moving x on places the caption when the icon comes first; after a trailing icon the new
        // value is not used.
        x += m_look.iconSize + m_look.gap;
    };
    if (icon && !m_look.iconAfter) drawIcon();
    p.setFont(font);
    p.setPen(m_look.foreground);
    // The two spare pixels widen only the rectangle the text is drawn in; x moves on by the
    // measured width alone.
    p.drawText(QRect(x, int(box.top()), textWidth + 2, int(box.height())),
               Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth;
    if (icon && m_look.iconAfter) {
        x += m_look.gap;
        drawIcon();
    }
}

// ---- pill --------------------------------------------------------------------------------------

QWidget *landingPill(const QString &icon, const QString &text, QWidget *parent)
{
    auto *pill = new LandingFrame(
        {landing_palette::brand(0.10), landing_palette::brand(0.20), 1, 8, std::nullopt}, parent);
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    row->addWidget(
        new LandingIconBox(icon, 16, 16, Qt::transparent, landing_palette::brand(), 0, pill));
    auto *label = landingText(text, 13, 800, landing_palette::brand(), pill);
    // landingText turns wrapping on, which would let the pill's text break into several lines.
    label->setWordWrap(false);
    row->addWidget(label);
    // Maximum keeps the pill from being stretched beyond its size hint in a wide column.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

// ---- grid --------------------------------------------------------------------------------------

int landingGridColumns(int width, int minTile)
{
    // Guards the division below against zero.
    if (minTile <= 0) return 1;
    // With a minimum of 300, a width of 250 gives 1 column, 700 gives 2, and 1400 gives 3 because
    // of the upper limit.
    return std::clamp(width / minTile, 1, 3);
}

LandingGridLayout::LandingGridLayout(Mode mode, int tileWidth, QWidget *parent, int spacing)
    : QLayout(parent)
    , m_mode(mode)
    , m_tileWidth(tileWidth)
    , m_gap(spacing)
{
    // arrange() uses the rectangle it is given and does not subtract margins, so they are kept at
    // 0.
    setContentsMargins(0, 0, 0, 0);
}

LandingGridLayout::~LandingGridLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. Only the layout items are
    // deleted; the tiles belong to their parent widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

int LandingGridLayout::columnsAt(int width) const
{
    if (m_mode == Mode::MinimumWidth) return landingGridColumns(width, m_tileWidth);
    // One gap is added to the width because n tiles have only n - 1 gaps. With 300 px tiles and 18
    // px gaps, 936 px gives 954 / 318 = 3 columns, and 935 px gives 2. The result is at least 1,
    // which the division in tileWidthAt and the loop step in arrange need.
    return std::max(1, (width + m_gap) / (m_tileWidth + m_gap));
}

int LandingGridLayout::tileWidthAt(int width) const
{
    // A space narrower than one tile shrinks the tile to fit.
    if (m_mode == Mode::FixedWidth) return std::min(m_tileWidth, width);
    const int columns = columnsAt(width);
    // The gaps come out of the shared width: 1000 px in 3 columns gives (1000 - 36) / 3 = 321 px a
    // tile, and the rounding remainder stays free at the right.
    return (width - (columns - 1) * m_gap) / columns;
}

void LandingGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *LandingGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *LandingGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize LandingGridLayout::sizeHint() const
{
    // Asks for three tiles and the two gaps between them, with the height that this width leads
    // to.
    const int w = m_tileWidth * 3 + 2 * m_gap;
    return {w, heightForWidth(w)};
}

QSize LandingGridLayout::minimumSize() const
{
    // Allows a width of 200 px or less, so the grid can be narrowed below its tile width. The
    // minimum height is 0 because the real height depends on the width and comes from
    // heightForWidth.
    return {std::min(m_tileWidth, 200), 0};
}

int LandingGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void LandingGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Measuring and placing share this one walk, so the height reported always matches the rows laid
// out. Only `apply` moves the items.
int LandingGridLayout::arrange(const QRect &rect, bool apply) const
{
    const int columns = columnsAt(rect.width());
    const int tile = tileWidthAt(rect.width());
    int y = rect.top();
    int total = 0;
    for (int start = 0; start < m_items.size(); start += columns) {
        int rowHeight = 0;
        for (int c = 0; c < columns && start + c < m_items.size(); ++c) {
            QLayoutItem *item = m_items.at(start + c);
            const int h =
                item->hasHeightForWidth() ? item->heightForWidth(tile) : item->sizeHint().height();
            if (apply) item->setGeometry(QRect(rect.left() + c * (tile + m_gap), y, tile, h));
            rowHeight = std::max(rowHeight, h);
        }
        y += rowHeight + m_gap;
        // The gap counts only when another row follows. Five tiles in 3 columns, with rows 100 and
        // 80 px high, give 100 + 18 + 80 = 198. An empty grid gives 0.
        total += rowHeight + (start + columns < m_items.size() ? m_gap : 0);
    }
    return total;
}

// ---- scroll ------------------------------------------------------------------------------------

QScrollArea *landingScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the view's width, so its text wraps to fit and the horizontal bar can
    // stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns this property on for the content.
    content->setAutoFillBackground(false);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport "
                       "{ background: transparent; border: none; }"));
    return scroll;
}

// ---- LandingFaqTile ----------------------------------------------------------------------------

LandingFaqTile::LandingFaqTile(const QString &question, const QString &answer, const Look &look,
                               QWidget *parent)
    : QWidget(parent)
    , m_look(look)
{
    setObjectName(QStringLiteral("landingFaqTile"));
    setCursor(Qt::PointingHandCursor);
    auto *column = landingColumn(this, 0);
    auto *head = new QWidget(this);
    head->setObjectName(QStringLiteral("landingFaqQuestion"));
    auto *row = new QHBoxLayout(head);
    // The question gets 10 px above and below on top of the look's padding: the default 6 becomes
    // 16.
    row->setContentsMargins(look.questionPadding.left(), look.questionPadding.top() + 10,
                            look.questionPadding.right(), look.questionPadding.bottom() + 10);
    row->setSpacing(12);
    // The stretch gives the question all the spare width and so keeps the arrow at the right edge.
    row->addWidget(
        landingText(question, look.questionSize, look.questionWeight, look.questionColor, head), 1);
    m_arrow = new LandingIconBox(QStringLiteral("expand_more"), 24, 24, Qt::transparent,
                                 look.arrowColor, 0, head);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    column->addWidget(head);
    auto *answerBox = new QWidget(this);
    auto *answerLayout = new QVBoxLayout(answerBox);
    answerLayout->setContentsMargins(look.answerPadding);
    auto *text =
        landingText(answer, look.answerSize, 500, look.answerColor, answerBox,
                    look.answerLineHeight, look.answerCentred ? Qt::AlignHCenter : Qt::AlignLeft);
    text->setObjectName(QStringLiteral("landingFaqAnswer"));
    answerLayout->addWidget(text);
    m_answer = answerBox;
    // Starts closed, in step with m_open. A hidden widget takes no room in the column, so a closed
    // tile is only as high as its question.
    m_answer->setVisible(false);
    column->addWidget(m_answer);
}

void LandingFaqTile::setOpen(bool open)
{
    if (open == m_open) return;
    m_open = open;
    m_answer->setVisible(open);
    auto *arrow = static_cast<LandingIconBox *>(m_arrow);
    auto *layout = m_arrow->parentWidget()->layout();
    // An icon box has no way to change its icon or colour, so a new one takes the old one's place
    // in the row.
    auto *replacement =
        new LandingIconBox(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 24,
                           24, Qt::transparent, open ? landing_palette::brand() : m_look.arrowColor,
                           0, m_arrow->parentWidget());
    layout->replaceWidget(arrow, replacement);
    // Deleted later and not at once, since this can run while a mouse event is still being
    // handled.
    arrow->deleteLater();
    m_arrow = replacement;
    updateGeometry();
}

void LandingFaqTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The arrow's parent is the question row, which lies at the top of the tile, so its height
    // marks where the answer begins. Clicks on the answer do not close the tile.
    if (event->button() == Qt::LeftButton &&
        event->position().y() <= m_arrow->parentWidget()->height())
        toggle();
    QWidget::mouseReleaseEvent(event);
}

} // namespace mirvanto

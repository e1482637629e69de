/*
 * Draws the module navigation as a column of rows and runs their actions. rebuildEntries turns the
 * item list into tiles, which share one row painter with the pop-up's header and sub-rows; tiles
 * and sub-rows feed it the strength of two fades, highlight and hover. A click on a tile runs its
 * action or opens a pop-up, and a sub-entry's action waits until that pop-up has closed. Tiles at
 * rest are drawn from a shared pixmap cache, which relies on the opaque surface colour the sidebar
 * fills itself with. The drawer at the end holds such a column over a window.
 */
#include "shared/widgets/tillora_sidebar.h"

#include "platform/app_fonts.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_panel_shadow_effect.h"
#include "shared/ui/tillora_plain_label.h"
#include "shared/ui/tillora_popup_panel.h"
#include "shared/ui/tillora_scroll_bar.h"
#include "shared/widgets/tillora_profile_hooks.h"
#include "shared/widgets/tillora_user_profile_button.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace mirvanto {

namespace {

// Clamps `t` first, so a strength outside 0..1 (a fade's unset -1, say) gives one of the two end
// colours instead of a colour beyond them.
QColor lerp(const QColor &a, const QColor &b, qreal t)
{
    return lerpColor(a, b, std::clamp<qreal>(t, 0, 1));
}

// A highlight that fades in and out over `durationMs`.
class Highlight : public QObject
{
public:
    Highlight(QWidget *owner, int durationMs)
        : QObject(owner)
    {
        m_animation.setDuration(durationMs);
        // The owner is the connection's context, so the link ends with it. Each step of the fade
        // repaints the whole owner, which reads value() again in its paintEvent.
        connect(&m_animation, &QVariantAnimation::valueChanged, owner,
                [owner] { owner->update(); });
    }
    void setOn(bool on)
    {
        const qreal target = on ? 1.0 : 0.0;
        // Repeated calls with the same state leave a running fade alone, so callers may report
        // their state as often as they like.
        if (m_target == target) return;
        // The first state is taken at once: nothing fades in a new row.
        const qreal from = m_target < 0 ? target : value();
        // `from` was read before this line because value() depends on both the animation and
        // m_target. A fade turned round midway starts from where it stands: switched off at 0.6,
        // it runs from 0.6 to 0 without a jump.
        m_target = target;
        m_animation.stop();
        if (from == target) return;
        m_animation.setStartValue(from);
        m_animation.setEndValue(target);
        m_animation.start();
    }
    // The animated value while a fade runs, else the target itself, so a finished fade gives
    // exactly 0 or 1. SidebarTile compares against those exact numbers to know that a row is at
    // rest.
    qreal value() const
    {
        return m_animation.state() == QAbstractAnimation::Running
                   ? m_animation.currentValue().toReal()
                   : m_target;
    }

private:
    QVariantAnimation m_animation;
    // -1 means that no state was set yet. Owners call setOn once in their constructor, which
    // replaces it without an animation.
    qreal m_target = -1;
};

// A row's title as last cut to its room and laid out: rows paint again on every hover, and with
// whatever is painted under the sidebar's shadow.
struct RowTitle
{
    QString title;
    // Starts at a width that no normal row has, so the first paint fills the entry.
    qreal room = -1;
    QFont font;
    QString shown;
    TilloraTextLine line;
};

// The row's background: `hover` (0..1) a light tint of the accent under the pointer, `t` (0..1)
// the full highlight of the selected row (or the one whose pop-up is open) over it.
void paintHighlightRow(QPainter &p, const QRectF &box, qreal t, qreal hover, const QString &icon,
                       const QString &title, qreal textLeft, bool chevron, RowTitle &kept)
{
    const TilloraKitColors colors = TilloraKitColors::current();
    // At t = 1 the gradient below covers the same box, so the tint is left out. During the fade
    // both are painted, the gradient growing over the tint.
    if (hover > 0 && t < 1) {
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        const bool dark = colors.surface.lightnessF() < 0.5;
        p.fillPath(path, withAlpha(colors.palette.primary, (dark ? 0.18 : 0.09) * hover));
    }
    if (t > 0) {
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        p.setOpacity(t);
        p.fillPath(path, QBrush(colors.palette.actionGradient.toLinearGradient(box)));
        // Back to full opacity before the icon and the title: they show the fade through their
        // mixed colour and must not turn transparent.
        p.setOpacity(1);
    }
    const QColor fg = lerp(colors.onSurface, colors.palette.onActionGradient, t);
    qreal x = box.left() + 14;
    if (!icon.isEmpty()) {
        paintGlyph(p, QRectF(x, box.center().y() - 10, 20, 20), icon, fg, 20);
        x += 20 + 14;
    }
    // `textLeft` is a least distance from the box's left edge. With an icon the title starts at 14
    // + 20 + 14 = 48; sub-rows have no icon and pass 48, so their titles line up with the title of
    // the pop-up's header.
    x = std::max(x, box.left() + textLeft);
    // Leaves 14 at the right edge, and with a chevron 19 for the glyph and 8 before it. In a box
    // 234 wide, a title after an icon gets 234 - 48 - 14 = 172, or 145 with a chevron.
    const qreal right = box.right() - 14 - (chevron ? 19 + 8 : 0);
    const QFont font = tilloraFont(15, 400);
    p.setFont(font);
    p.setPen(fg);
    // Measuring and cutting is repeated only when the title, the room or the font differs from the
    // last paint. Colour is not compared, since it does not change where the text is cut.
    if (kept.title != title || kept.room != right - x || kept.font != font) {
        kept.shown = QFontMetricsF(font).elidedText(title, Qt::ElideRight, right - x);
        kept.title = title;
        kept.room = right - x;
        kept.font = font;
    }
    kept.line.draw(p, QRectF(x, box.top(), right - x, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, kept.shown);
    if (chevron)
        paintGlyph(p, QRectF(box.right() - 14 - 19, box.center().y() - 9.5, 19, 19),
                   QStringLiteral("chevron_right"), fg, 19);
}

// Height of the highlighted box: the taller of the 20 px icon and the text line, with 10 above and
// below, so at least 40. The widgets add their outer gaps to it, and their paint code takes the
// same gaps off again; change both together.
int rowHeight()
{
    return 10 + std::max(20, int(std::ceil(QFontMetricsF(tilloraFont(15, 400)).height()))) + 10;
}

// The brand logo, read from the resources on each paint so that it follows the theme. When neither
// folder has the theme's picture, the name is drawn as text instead.
class SidebarLogo : public QWidget
{
public:
    SidebarLogo()
    {
        setObjectName(QStringLiteral("sidebarLogo"));
        setFixedSize(132, 28);
        setAccessibleName(QStringLiteral("Mirvanto"));
        initAssetResources();
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TilloraKitColors colors = TilloraKitColors::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const char *name = colors.dark ? "brand_logo_dark.png" : "brand_logo.png";
        for (const QString &folder :
             {QStringLiteral(":/assets/"), QStringLiteral(":/assets/images/")}) {
            const QString path = folder + QString::fromLatin1(name);
            if (QFile::exists(path)) {
                const QPixmap logo(path);
                // Fits the picture into 132 x 28 without distortion: one of 400 x 100 becomes 112
                // x 28. It stays at the left edge, and a flatter picture is centred vertically.
                const QSizeF fitted =
                    QSizeF(logo.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
                p.drawPixmap(QRectF(QPointF(0, (height() - fitted.height()) / 2), fitted), logo,
                             QRectF(logo.rect()));
                return;
            }
        }
        // No logo of the theme: the light logo's mark (its square tile at the left), then the
        // name in the theme's text colour, so the dark theme keeps its "M".
        qreal left = 0;
        const QPixmap light(QStringLiteral(":/assets/brand_logo.png"));
        if (colors.dark && !light.isNull()) {
            // The copied square has the picture's full height as its side. Drawn 28 px wide and
            // followed by a gap of 6, it puts the text at 34.
            const QPixmap mark = light.copy(0, 0, light.height(), light.height());
            const qreal side = height();
            p.drawPixmap(QRectF(0, 0, side, side), mark, QRectF(mark.rect()));
            left = side + 6;
        }
        const QFont font = tilloraFont(20, 700);
        p.setFont(font);
        QPainterPath text;
        // addText takes the baseline, not the top, so the font's ascent is added; the line then
        // begins 2 px below the widget's top.
        text.addText(left, QFontMetricsF(font).ascent() + 2, font, QStringLiteral("Mirvanto"));
        // A glyph's contours may overlap (the font's strokes cross in "t"): filled even-odd,
        // each crossing would be a hole.
        text.setFillRule(Qt::WindingFill);
        if (left > 0)
            p.fillPath(text, colors.onSurface);
        else
            p.fillPath(text, QBrush(brandGradientShader(text.boundingRect())));
    }
};

// One child entry in the pop-up. It draws itself and reports clicks, but does not run the item's
// action: SidebarTile::openPopup connects the click, because the pop-up has to close first.
class SidebarSubRow : public QAbstractButton
{
public:
    explicit SidebarSubRow(const TilloraSidebarItem &item)
        : m_item(item)
        , m_highlight(this, 160)
        , m_hover(this, 160)
    {
        setText(item.title);
        setAccessibleName(item.title);
        setObjectName(QStringLiteral("sidebarSubItem_") + item.title);
        // The 6 extra pixels are the 3 above and 3 below that paintEvent takes off, which separate
        // the highlights of neighbouring rows.
        setFixedHeight(rowHeight() + 6);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        // Gives both fades their first state, so a new row appears at once as selected or plain.
        m_highlight.setOn(item.selected);
        m_hover.setOn(false);
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hover.setOn(true);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hover.setOn(false);
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(8, 3, -8, -3);
        paintHighlightRow(p, box, m_highlight.value(), m_hover.value(), QString(), m_item.title, 48,
                          false, m_title);
    }

private:
    TilloraSidebarItem m_item;
    Highlight m_highlight;
    Highlight m_hover;
    RowTitle m_title;
};

// Repeats the opened entry at the top of its pop-up, at full highlight and without a chevron. It
// takes no mouse events and needs no fades.
class SidebarPopupHeader : public QWidget
{
public:
    explicit SidebarPopupHeader(const TilloraSidebarItem &item)
        : m_item(item)
    {
        // 8 above and 3 below the box, matching the adjustment in paintEvent, so the box keeps
        // exactly rowHeight().
        setFixedHeight(rowHeight() + 8 + 3);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintHighlightRow(p, QRectF(rect()).adjusted(8, 8, -8, -3), 1.0, 0.0, m_item.icon,
                          m_item.title, 0, false, m_title);
    }

private:
    TilloraSidebarItem m_item;
    RowTitle m_title;
};

// One entry of the sidebar. Its look follows from m_item.selected, m_popupOpen and m_hovered; code
// that changes one of the two flags must call refreshHighlight afterwards, or the fades keep the
// old state.
class SidebarTile : public QAbstractButton
{
public:
    explicit SidebarTile(const TilloraSidebarItem &item)
        : m_item(item)
        , m_highlight(this, 180)
        , m_hover(this, 180)
    {
        setText(item.title);
        setAccessibleName(item.title);
        setObjectName(QStringLiteral("sidebarItem_") + item.title);
        setFixedHeight(rowHeight() + 6);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        refreshHighlight();
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_item.children.isEmpty()) {
                if (m_item.onTap) m_item.onTap();
            } else {
                openPopup();
            }
        });
        followTheme(this);
    }

    bool isPopupOpen() const { return m_popupOpen; }
    // Painted as the selected entry: selected, or its pop-up open. Under the pointer an entry
    // takes a lighter tint, so the selected one stays the one that looks selected.
    bool isHighlighted() const { return m_popupOpen || m_item.selected; }
    bool isHovered() const { return m_hovered; }

    // Builds and shows the pop-up of the children. A second call while it is open returns the same
    // panel, so a tile has at most one.
    TilloraPopupPanel *openPopup()
    {
        if (m_item.children.isEmpty()) return nullptr;
        if (m_popup) return m_popup;
        // Set before the panel is built, so the tile begins to light up as the selected entry
        // while its pop-up opens.
        m_popupOpen = true;
        refreshHighlight();
        auto *popup = new TilloraPopupPanel(this);
        popup->setObjectName(QStringLiteral("sidebarPopup"));
        auto *column = new QVBoxLayout(popup->card());
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        column->addWidget(new SidebarPopupHeader(m_item));
        // Shared by the row clicks and the closed handler. A click stores its action here and
        // closes the panel; a pop-up closed without a choice leaves it empty, and then nothing
        // runs.
        auto chosen = std::make_shared<std::function<void()>>();
        for (const TilloraSidebarItem &child : m_item.children) {
            auto *row = new SidebarSubRow(child);
            column->addWidget(row);
            const auto onTap = child.onTap;
            connect(row, &QAbstractButton::clicked, popup, [popup, chosen, onTap] {
                *chosen = onTap;
                popup->close();
            });
        }
        QPointer<SidebarTile> self(this);
        connect(popup, &TilloraPopupPanel::closed, this, [self, chosen] {
            if (!self) return;
            self->m_popupOpen = false;
            // Lets the next openPopup build a new panel instead of returning this one.
            self->m_popup = nullptr;
            self->refreshHighlight();
            if (*chosen) {
                const auto action = *chosen;
                // Runs the action from the event loop, after the panel's closing has returned,
                // since an action may well replace the sidebar's entries. With the tile as
                // context, the call is dropped if the tile is destroyed first.
                QTimer::singleShot(0, self, [action] { action(); });
            }
        });
        // Kept before the panel is shown: were it closed during popupAt, the handler's reset would
        // otherwise be overwritten with the closed panel.
        m_popup = popup;
        // The tile's width cancels out: 234 wide gives 234 + 236 - 226 = 244, within the limits of
        // 218 and 260. The panel then starts 8 px inside the tile's right edge, overlapping it a
        // little, and 4 px below its top.
        const int width = std::clamp(this->width() + 236 - (this->width() - 8), 218, 260);
        popup->popupAt(mapToGlobal(QPoint(this->width() - 8, 4)), width);
        return popup;
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        refreshHighlight();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        refreshHighlight();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const qreal highlight = m_highlight.value();
        // The focus mark is a faint tint for keyboard users, left out where the highlight or the
        // pointer's tint already marks the row.
        const bool focusMark = hasFocus() && !isHighlighted() && !m_hovered;
        const QColor ground = groundColour();
        QPainter p(this);
        // Takes the cached picture only when both fades rest. A running fade is painted directly,
        // because each of its steps would otherwise put another picture into the cache.
        if (!focusMark && m_hover.value() == 0 && (highlight == 0 || highlight == 1) &&
            ground.isValid()) {
            p.drawPixmap(0, 0, restingPicture(highlight, ground));
            return;
        }
        paintRow(p, highlight);
        if (focusMark) {
            QPainterPath path;
            path.addRoundedRect(rowBox(), 8, 8);
            p.fillPath(path, withAlpha(TilloraKitColors::current().onSurface, 0.05));
        }
    }

private:
    QRectF rowBox() const { return QRectF(rect()).adjusted(0, 3, 0, -3); }

    void paintRow(QPainter &p, qreal highlight)
    {
        p.setRenderHint(QPainter::Antialiasing);
        paintHighlightRow(p, rowBox(), highlight, m_hover.value(), m_item.icon, m_item.title, 0,
                          !m_item.children.isEmpty(), m_title);
    }

    // The flat colour the row lies on: that of the nearest panel below it that fills itself
    // (the sidebar), or none when what lies below is not one flat colour.
    QColor groundColour() const
    {
        // Starts at the parent and skips widgets that do not fill themselves, such as plain
        // containers. In this sidebar the search can end at TilloraSidebar, whose paintSurface
        // turns the filling on.
        for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (!w->autoFillBackground()) continue;
            const QBrush &brush = w->palette().brush(w->backgroundRole());
            // The cached picture is opaque and covers what lies below, so a gradient, a pattern or
            // a translucent colour gives an invalid colour, and paintEvent then paints the row
            // directly.
            if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255) return {};
            return brush.color();
        }
        return {};
    }

    // A row at rest (its highlight on or off, no fade running, no pointer over it, no focus
    // mark) as a picture on the colour below it, kept for every row alike: a sidebar's rows are
    // painted with each of its frames, its glyphs, texts and the selected row's gradient each
    // time, and the same sidebar is built again with each screen that shows it.
    QPixmap restingPicture(qreal highlight, const QColor &ground)
    {
        const TilloraKitColors colors = TilloraKitColors::current();
        const qreal ratio = devicePixelRatio();
        QString gradient;
        for (const QColor &stop : colors.palette.actionGradient.colors)
            gradient += QString::number(stop.rgba(), 16) + QLatin1Char(',');
        const TilloraGradient &action = colors.palette.actionGradient;
        // Holds whatever changes the picture: texts, chevron, size, pixel ratio, highlight,
        // colours, gradient and font. A new theme therefore leads to new keys without clearing old
        // ones. Anything new that paintHighlightRow depends on for a resting row must be added
        // here, or rows show outdated pictures.
        const QString key =
            QStringLiteral("sidebarTile:%1:%2:%3:%4x%5@%6:%7:%8")
                .arg(m_item.icon, m_item.title,
                     m_item.children.isEmpty() ? QString() : QStringLiteral("+"))
                .arg(width())
                .arg(height())
                .arg(ratio)
                .arg(highlight)
                .arg(QStringList{
                    QString::number(ground.rgba(), 16), QString::number(colors.surface.rgba(), 16),
                    QString::number(colors.onSurface.rgba(), 16),
                    QString::number(colors.palette.onActionGradient.rgba(), 16), gradient,
                    QStringLiteral("%1,%2,%3,%4")
                        .arg(action.begin.x())
                        .arg(action.begin.y())
                        .arg(action.end.x())
                        .arg(action.end.y()),
                    tilloraFont(15, 400).key()}
                         .join(QLatin1Char(';')));
        QPixmap picture;
        if (QPixmapCache::find(key, &picture)) return picture;
        // Sized in device pixels: a row of 234 x 46 at a ratio of 2 needs 468 x 92. Setting the
        // ratio on the picture lets paintRow keep using the widget's own coordinates.
        picture = QPixmap((QSizeF(size()) * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        picture.fill(ground);
        QPainter p(&picture);
        // Reads m_hover itself, so this picture is free of the pointer's tint only because
        // paintEvent checked that the hover value is 0.
        paintRow(p, highlight);
        // Painting must be finished before the picture is shared with the cache and the caller.
        p.end();
        QPixmapCache::insert(key, picture);
        return picture;
    }

    void refreshHighlight()
    {
        m_highlight.setOn(isHighlighted());
        m_hover.setOn(m_hovered);
    }

    // A copy of the caller's entry. The tile does not see later changes to the sidebar's list;
    // rebuildEntries makes new tiles for those.
    TilloraSidebarItem m_item;
    Highlight m_highlight;
    Highlight m_hover;
    bool m_hovered = false;
    bool m_popupOpen = false;
    // Turns null by itself if the panel is destroyed, so openPopup cannot return a dangling
    // pointer.
    QPointer<TilloraPopupPanel> m_popup;
    RowTitle m_title;
};

} // namespace

TilloraSidebar::TilloraSidebar(QList<TilloraSidebarItem> items, const QString &title,
                               QWidget *extra, bool docked, int width, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_title(title)
    , m_docked(docked)
{
    setObjectName(QStringLiteral("tilloraSidebar"));
    setFixedWidth(width);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_StyledBackground, false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 12);
    header->setSpacing(0);
    header->addWidget(new SidebarLogo, 0, Qt::AlignLeft);
    // A title of blanks gets no label and no gap, though title() still returns it as given.
    if (!title.trimmed().isEmpty()) {
        header->addSpacing(7);
        auto *titleLabel =
            new TilloraLabel(title, tilloraTextStyle(11.5, 500), TilloraLabel::onSurfaceVariant());
        titleLabel->setObjectName(QStringLiteral("sidebarTitle"));
        header->addWidget(titleLabel);
    }
    column->addLayout(header);
    column->addWidget(new TilloraDivider(Qt::Horizontal, 16));
    column->addSpacing(7);

    auto *entries = new QWidget;
    m_entriesLayout = new QVBoxLayout(entries);
    m_entriesLayout->setContentsMargins(8, 8, 8, 8);
    m_entriesLayout->setSpacing(0);
    auto *scroll = new TilloraFitScrollArea(entries);
    scroll->setFitHeight(false);
    scroll->setObjectName(QStringLiteral("sidebarEntries"));
    // The bar shows whenever the entries outgrow the window, and is painted with each frame
    // of the sidebar.
    scroll->setVerticalScrollBar(new TilloraScrollBar(Qt::Vertical));
    // The one stretching part of the column: it takes the height that is left, which keeps `extra`
    // and the footer at the bottom.
    column->addWidget(scroll, 1);
    // Needs m_entriesLayout, so it comes after the layout is created.
    rebuildEntries();

    if (extra) column->addWidget(extra);

    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    footerLayout->addWidget(new TilloraDivider);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(6);
    if (!docked) {
        // The hook may be unset and may also return no widget; in both cases m_bell stays null and
        // the footer holds just the profile button.
        if (const auto &factory = TilloraProfileHooks::notificationBellFactory()) {
            m_bell = factory(footer);
            if (m_bell) {
                m_bell->setObjectName(QStringLiteral("sidebarBell"));
                inner->addWidget(m_bell, 0, Qt::AlignLeft);
            }
        }
    }
    m_profile = new TilloraUserProfileButton(false, 44);
    inner->addWidget(m_profile);
    footerLayout->addLayout(inner);
    column->addWidget(footer);

    // The sidebar fills its rect (below), so its shadow is blurred once per size.
    if (docked)
        setGraphicsEffect(new TilloraPanelShadowEffect(withAlpha(kTilloraNearBlack, 0.10),
                                                       QPointF(8, 0), 26, this));
    else
        setGraphicsEffect(new TilloraPanelShadowEffect(withAlpha(kTilloraNearBlack, 0.18),
                                                       QPointF(0, 0), 28, this));

    // Puts the theme's surface into the Window role and fills with it, which is also the colour
    // that SidebarTile::groundColour looks for. Run once directly below, so the fill is in place
    // before the first theme change.
    auto paintSurface = [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, TilloraKitColors::current().surface);
        setPalette(pal);
        setAutoFillBackground(true);
    };
    followTheme(this, paintSurface);
    paintSurface();
}

// Tiles hold copies, so even a mere change of selection builds new ones. Buttons obtained from
// entries() before this call must not be used afterwards.
void TilloraSidebar::setItems(QList<TilloraSidebarItem> items)
{
    m_items = std::move(items);
    rebuildEntries();
}

void TilloraSidebar::rebuildEntries()
{
    for (QAbstractButton *entry : std::as_const(m_entries)) {
        // The call may come from a tile's own click, so the button is deleted later, not under its
        // running handler. Hiding it keeps the old rows from showing until then.
        entry->hide();
        entry->deleteLater();
    }
    m_entries.clear();
    // takeAt hands over the layout item, which is deleted here; that does not delete the widget in
    // it. This also removes the stretch added by the previous run.
    while (QLayoutItem *item = m_entriesLayout->takeAt(0))
        delete item;
    for (const TilloraSidebarItem &item : std::as_const(m_items)) {
        auto *tile = new SidebarTile(item);
        m_entriesLayout->addWidget(tile);
        m_entries.push_back(tile);
    }
    // Takes up the spare height, so a few entries stay together at the top.
    m_entriesLayout->addStretch(1);
}

QList<QAbstractButton *> TilloraSidebar::entries() const
{
    return m_entries;
}

TilloraPopupPanel *TilloraSidebar::openPopup(int index)
{
    if (index < 0 || index >= m_entries.size()) return nullptr;
    // The cast holds because rebuildEntries alone fills the list, and with SidebarTile objects.
    return static_cast<SidebarTile *>(m_entries.at(index))->openPopup();
}

// --- drawer ---

TilloraDrawer::TilloraDrawer(QWidget *window, QWidget *content)
    : QWidget(window)
    , m_content(content)
{
    setObjectName(QStringLiteral("tilloraDrawer"));
    setFocusPolicy(Qt::StrongFocus);
    // Reparenting hides the content until open() shows it, and the drawer then owns it as its
    // child.
    content->setParent(this);
    // The drawer is a plain child, not part of the window's layout, so it has to follow the
    // window's size itself.
    window->installEventFilter(this);
    hide();
}

void TilloraDrawer::open()
{
    place();
    show();
    raise();
    m_content->show();
    // With the focus here, Escape arrives in keyPressEvent without a click first.
    setFocus(Qt::OtherFocusReason);
}

void TilloraDrawer::place()
{
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    // The content keeps its width and takes the full height: a 250 wide sidebar in a 1000 x 700
    // window becomes 250 x 700, with 750 of scrim beside it.
    m_content->setGeometry(0, 0, m_content->width(), height());
}

bool TilloraDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void TilloraDrawer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // 138 of 255 dims the window by about 54 percent.
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void TilloraDrawer::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    finish();
}

void TilloraDrawer::keyPressEvent(QKeyEvent *event)
{
    // Escape is used up here, while the base class ignores other keys and so lets them go on to
    // the window.
    if (event->key() == Qt::Key_Escape) {
        finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Hides the drawer but does not delete it, so open() can show it again. The signal comes last,
// when the drawer is already out of sight.
void TilloraDrawer::finish()
{
    hide();
    Q_EMIT closed();
}

} // namespace mirvanto

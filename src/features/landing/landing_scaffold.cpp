/*
 * Builds the frame around a public page and the menu that opens over it. The scaffold creates a
 * wide and a narrow header once, shows the one that fits the window and turns clicks into
 * Navigator calls. The menu is a child of the window, not of the scaffold; it takes a picture of
 * what lies behind, places its panel and lets one animated value drive fade, backdrop and
 * movement. A choice in the menu goes through close(), which navigates first and fades afterwards,
 * so the menu has to cope with its scaffold vanishing. It deletes itself once the fade is over.
 */
#include "features/landing/landing_scaffold.h"

#include "core/theme/app_text_styles.h"
#include "features/landing/landing_kit.h"
#include "features/landing/landing_palette.h"
#include "platform/bundled_image.h"
#include "platform/navigator.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_label.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

namespace mirvanto {

namespace lp = landing_palette;

// Each entry's index must equal its position in the list, because the headers and the menu look
// entries up with at(index). It must also equal the page's number in LandingPage, which decides
// the highlight. Labels have to stay unique: a menu tile finds its route by its label.
const QList<LandingNavEntry> &landingNavEntries()
{
    static const QList<LandingNavEntry> entries = {
        {QStringLiteral("Home"), QStringLiteral("/landing"), 0, QStringLiteral("home_rounded")},
        {QStringLiteral("Features"), QStringLiteral("/features"), 1,
         QStringLiteral("auto_awesome_rounded")},
        {QStringLiteral("Pricing"), QStringLiteral("/pricing"), 2,
         QStringLiteral("payments_rounded")},
        {QStringLiteral("Solutions"), QStringLiteral("/solutions"), 3,
         QStringLiteral("dashboard_customize_rounded")},
        {QStringLiteral("Industries"), QStringLiteral("/industries"), 4,
         QStringLiteral("storefront_rounded")},
        {QStringLiteral("Security"), QStringLiteral("/security"), 5,
         QStringLiteral("verified_user_rounded")},
        {QStringLiteral("Partners"), QStringLiteral("/partners"), 6,
         QStringLiteral("handshake_rounded")},
        {QStringLiteral("Blog"), QStringLiteral("/blog"), 7, QStringLiteral("article_rounded")},
        {QStringLiteral("Contact"), QStringLiteral("/contact"), 8,
         QStringLiteral("chat_bubble_rounded")},
        {QStringLiteral("FAQ"), QStringLiteral("/faq"), 9, QStringLiteral("help_rounded")},
    };
    return entries;
}

// Together with landingMoreDesktopNav() this covers the indexes 0 to 9 once each; an index left
// out of both could not be reached from the wide header.
QList<int> landingPrimaryDesktopNav()
{
    return {0, 1, 2, 3, 8};
}

QList<int> landingMoreDesktopNav()
{
    return {4, 5, 6, 7, 9};
}

namespace {

// Drops the leading slash and joins the rest with dashes for use in object names: "/landing" gives
// "landing", and "/a/b" would give "a-b".
QString routeSlug(const QString &route)
{
    return route.mid(1).replace(QLatin1Char('/'), QLatin1Char('-'));
}

QWidget *brandLogo(QWidget *parent)
{
    auto *logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("landingBrandLogo"));
    logo->setFixedSize(132, 28);
    // Fitted inside 132 x 28 without distortion, so an image of other proportions leaves part of
    // the label empty.
    logo->setPixmap(bundledPixmap(QStringLiteral(":/assets/brand_logo.png"))
                        .scaled(132, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAccessibleName(QStringLiteral("Mirvanto"));
    return logo;
}

// The full-width form is the menu's last row, the compact one sits in the wide header. Both carry
// the same object name, so a search by name has to start from the right parent.
LandingButton *loginButton(bool fullWidth, std::function<void()> onPressed, QWidget *parent)
{
    LandingButton::Look look = LandingButton::primary(QStringLiteral("login_rounded"), false);
    look.radius = 12;
    look.textSize = 14;
    look.weight = 700;
    look.iconSize = 17;
    look.gap = 8;
    look.padding = fullWidth ? QMargins(16, 12, 16, 12) : QMargins(15, 8, 15, 8);
    look.fullWidth = fullWidth;
    look.shadow = LandingShadow{lp::brand(0.10), 5, 12};
    auto *button = new LandingButton(QStringLiteral("Login"), look, std::move(onPressed), parent);
    button->setObjectName(QStringLiteral("landingLoginButton"));
    return button;
}

// The "More" button (wide) or the menu button (narrow), active or not.
LandingButton::Look menuButtonLook(bool active, bool mobile)
{
    LandingButton::Look look;
    look.fill = active ? lp::palePurple() : lp::tile();
    look.border = active ? lp::palePurpleBorder() : lp::hairline();
    look.borderWidth = 1;
    look.foreground = active ? lp::brand() : lp::ink();
    look.radius = mobile ? 14 : 12;
    look.textSize = 13.5;
    look.weight = 700;
    look.icon =
        mobile ? QStringLiteral("menu_rounded") : QStringLiteral("keyboard_arrow_down_rounded");
    look.iconSize = mobile ? 22 : 18;
    look.iconAfter = true;
    // The narrow form has no caption, so a gap would push its icon off centre.
    look.gap = mobile ? 0 : 4;
    look.padding = mobile ? QMargins(10, 9, 10, 9) : QMargins(14, 9, 10, 9);
    return look;
}

// One tile of the menu.
class MenuTile : public QAbstractButton
{
public:
    MenuTile(const LandingNavEntry &entry, bool active, QWidget *parent)
        : QAbstractButton(parent)
        , m_entry(entry)
        , m_active(active)
    {
        // The text is more than a caption: LandingMenu compares it with the entry labels to find
        // the route of a clicked tile.
        setText(entry.label);
        setObjectName(QStringLiteral("landingMenuTile-") + routeSlug(entry.route));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(58);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setProperty("active", active);
    }
    QSize sizeHint() const override { return {160, 58}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_active ? lp::palePurpleBorder() : lp::hairline(), 1));
        QColor fill = m_active ? lp::palePurple() : lp::tile();
        if (underMouse() && !m_active) fill = fill.darker(103);
        p.setBrush(fill);
        // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        const QColor fg = m_active ? lp::brand() : lp::ink();
        const int cy = height() / 2;
        p.drawPixmap(QRect(12, cy - 10, 19, 19),
                     TilloraIcons::pixmap(landingIconName(m_entry.icon), fg, 19));
        TilloraTextStyle style = AppTextStyles::body();
        style.size = 14;
        style.weight = m_active ? 800 : 600;
        p.setFont(style.font());
        p.setPen(fg);
        // The active tile gives up room at its right for the check mark: 12 margin, 17 icon and 8
        // gap. At 160 px wide the text starts at 41 and ends at 123 when active, or at 148
        // otherwise; longer labels are elided.
        const int right = m_active ? width() - 12 - 17 - 8 : width() - 12;
        const QRect text(12 + 19 + 10, 0, right - (12 + 19 + 10), height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(m_entry.label, Qt::ElideRight, text.width()));
        if (m_active)
            p.drawPixmap(QRect(width() - 12 - 17, cy - 8, 17, 17),
                         TilloraIcons::pixmap(QStringLiteral("check_circle"), lp::brand(), 17));
    }

private:
    LandingNavEntry m_entry;
    bool m_active;
};

LandingButton::Look backLook()
{
    LandingButton::Look look = menuButtonLook(false, true);
    look.icon = QStringLiteral("arrow_back_rounded");
    return look;
}

} // namespace

// ---- LandingScaffold ---------------------------------------------------------------------------

LandingScaffold::LandingScaffold(QWidget *body, int activeIndex, QWidget *parent)
    : QWidget(parent)
    , m_activeIndex(activeIndex)
    , m_body(body)
{
    setObjectName(QStringLiteral("landingScaffold"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, lp::page());
    setPalette(pal);

    auto *column = landingColumn(this, 0);
    m_wide = buildWideHeader();
    m_narrow = buildNarrowHeader();
    column->addWidget(m_wide);
    column->addWidget(m_narrow);
    // The body becomes the scaffold's child here, so it is destroyed together with the scaffold.
    body->setParent(this);
    column->addWidget(body, 1);
    // Both headers must exist by now, since this call touches m_wide and m_narrow.
    updateHeaderForm();

    // The desktop's back action for a page pushed over another.
    auto *back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    // canPop() is checked here because the shortcut stays active on a page with nothing beneath
    // it, where the back buttons are hidden.
    connect(back, &QShortcut::activated, this, [this] {
        if (auto *nav = Navigator::of(this); nav && nav->canPop()) nav->pop();
    });
}

// `fill` runs during this call, after the back button has been added, so what it adds stands to
// the right of that button.
QWidget *LandingScaffold::headerBar(const QString &objectName, const QMargins &margins, int spacing,
                                    const std::function<void(QWidget *, QHBoxLayout *)> &fill)
{
    auto *bar = new LandingFrame({Qt::white, QColor(), 0, 0, std::nullopt}, this);
    bar->setObjectName(objectName);
    auto *outer = landingColumn(bar, 0);
    auto *content = new QWidget(bar);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(margins);
    row->setSpacing(spacing);
    auto *backButton = new LandingButton(
        QString(), backLook(),
        [this] {
            // No canPop() check as in the shortcut: showEvent() shows this button only where there
            // is a page to go back to.
            if (auto *nav = Navigator::of(this)) nav->pop();
        },
        content);
    backButton->setObjectName(QStringLiteral("landingBackButton"));
    backButton->setToolTip(QStringLiteral("Back"));
    // Both headers add their button to this list, so showEvent() can switch the two together.
    m_backButtons.append(backButton);
    row->addWidget(backButton);
    fill(content, row);
    // The row is held to the same 1200 px that wideMenuRightMargin() reckons with; changing one
    // without the other would move the drop-down out of line with the header.
    outer->addWidget(landingCentred(content, 1200, bar));
    auto *line = new LandingFrame({lp::hairline(), QColor(), 0, 0, std::nullopt}, bar);
    line->setFixedHeight(1);
    outer->addWidget(line);
    return bar;
}

QWidget *LandingScaffold::buildWideHeader()
{
    return headerBar(
        QStringLiteral("landingWideHeader"), QMargins(22, 10, 22, 10), 0,
        [this](QWidget *content, QHBoxLayout *row) {
            row->addSpacing(10);
            row->addWidget(brandLogo(content));
            row->addStretch(1);
            // The highlight is set once from m_activeIndex, which the constructor fills before it
            // builds the headers. Moving to another page brings a new scaffold instead of updating
            // this one.
            for (int index : landingPrimaryDesktopNav()) {
                const LandingNavEntry &entry = landingNavEntries().at(index);
                const bool active = index == m_activeIndex;
                LandingButton::Look look;
                look.fill = active ? lp::palePurple() : QColor(Qt::transparent);
                look.foreground = active ? lp::brand() : lp::slate();
                look.radius = 12;
                look.textSize = 13.5;
                look.weight = active ? 700 : 500;
                look.padding = QMargins(12, 8, 12, 8);
                auto *item = new LandingButton(
                    entry.label, look, [this, route = entry.route] { go(route); }, content);
                item->setObjectName(QStringLiteral("landingNav-") + routeSlug(entry.route));
                item->setProperty("active", active);
                row->addWidget(item);
                row->addSpacing(6);
            }
            // "More" lights up for the pages it hides: number 5 (Security) marks it, number 2
            // (Pricing) marks its own item instead.
            const bool moreActive = landingMoreDesktopNav().contains(m_activeIndex);
            auto *more = new LandingButton(
                QStringLiteral("More"), menuButtonLook(moreActive, false), [this] { openMenu(); },
                content);
            more->setObjectName(QStringLiteral("landingMoreButton"));
            more->setProperty("active", moreActive);
            row->addWidget(more);
            row->addSpacing(10);
            // Created without an action; the loop below finds the button by name among the
            // children of `content` and connects it to openLogin().
            row->addWidget(loginButton(false, {}, content));
            // The default action of the compact sign-in button.
            for (auto *b :
                 content->findChildren<LandingButton *>(QStringLiteral("landingLoginButton")))
                connect(b, &QAbstractButton::clicked, this, [this] { openLogin(); });
        });
}

QWidget *LandingScaffold::buildNarrowHeader()
{
    return headerBar(
        QStringLiteral("landingNarrowHeader"), QMargins(12, 8, 12, 8), 8,
        [this](QWidget *content, QHBoxLayout *row) {
            row->addWidget(brandLogo(content));
            row->addStretch(1);
            // The narrow menu holds all the entries, so its button is active for a page number
            // from 0 to 9 and plain for a number outside the list, such as -1.
            const bool active = m_activeIndex >= 0 && m_activeIndex < landingNavEntries().size();
            auto *menuButton = new LandingButton(
                QString(), menuButtonLook(active, true), [this] { openMenu(); }, content);
            menuButton->setObjectName(QStringLiteral("landingMenuButton"));
            menuButton->setProperty("active", active);
            menuButton->setToolTip(QStringLiteral("Menu"));
            row->addWidget(menuButton);
        });
}

// Measures the window, not the scaffold, so a scaffold narrower than its window still follows the
// window's form. 1120 px is wide, 1119 px is narrow.
bool LandingScaffold::hasWideHeader() const
{
    return window()->width() >= kWideHeaderMinWidth;
}

void LandingScaffold::updateHeaderForm()
{
    const bool wide = hasWideHeader();
    m_wide->setVisible(wide);
    m_narrow->setVisible(!wide);
}

void LandingScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateHeaderForm();
}

void LandingScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The scaffold may have been put into its window after construction, when window() was still
    // the scaffold itself, so the form is decided again.
    updateHeaderForm();
    auto *nav = Navigator::of(this);
    QWidget *page = nav ? nav->currentPage() : nullptr;
    // Going back is offered only if the navigator has something to pop and its current page is
    // this scaffold or contains it. Without a navigator the buttons stay hidden.
    const bool canGoBack =
        nav && nav->canPop() && page && (page == this || page->isAncestorOf(this));
    for (QWidget *b : std::as_const(m_backButtons))
        b->setVisible(canGoBack);
}

void LandingScaffold::go(const QString &route)
{
    auto *nav = Navigator::of(this);
    // Names are compared as they stand, and without a navigator the call does nothing.
    if (!nav || nav->currentRouteName() == route) return;
    nav->pushReplacement(route);
}

void LandingScaffold::openLogin()
{
    if (auto *nav = Navigator::of(this)) nav->push(AppRoutes::kLogin);
}

// Above 1248 px this is the space beside the centred 1200 px row plus the row's own right margin
// of 22: a 1440 px window gives 120 + 22 = 142. Up to 1248 px it is a fixed 24.
int LandingScaffold::wideMenuRightMargin(int windowWidth)
{
    return windowWidth > 1248 ? (windowWidth - 1200) / 2 + 22 : 24;
}

LandingMenu *LandingScaffold::openMenu()
{
    // An open menu is returned as it is. One that is fading out no longer counts: a new menu takes
    // its place in m_menu while the old one finishes and deletes itself.
    if (m_menu && !m_menu->isClosing()) return m_menu;
    m_menu = new LandingMenu(this, !hasWideHeader());
    return m_menu;
}

// ---- LandingMenu -------------------------------------------------------------------------------

LandingMenu::LandingMenu(LandingScaffold *scaffold, bool mobile)
    : QWidget(scaffold->window())
    , m_scaffold(scaffold)
    , m_mobile(mobile)
{
    setObjectName(QStringLiteral("landingMenu"));
    setAccessibleName(QStringLiteral("Close menu"));
    setFocusPolicy(Qt::StrongFocus);
    QWidget *window = scaffold->window();
    // What lies behind, blurred: scaled down and up again.
    const QPixmap shot = window->grab();
    // Shrinking to a tenth throws away the detail, and smooth enlarging spreads what is left: 1400
    // x 900 passes through 140 x 90. The lower bound of 1 x 1 keeps a tiny window from giving an
    // empty picture. The menu is not shown yet, so it does not appear in its own backdrop.
    if (!shot.isNull()) {
        const QSize small = (shot.size() / 10).expandedTo(QSize(1, 1));
        m_backdrop = shot.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(shot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    m_panel = new LandingFrame({QColor(255, 255, 255, 245), lp::hairline(), 1,
                                qreal(mobile ? 26 : 20), LandingShadow{lp::ink(31), 18, 28}},
                               this);
    m_panel->setObjectName(QStringLiteral("landingMenuPanel"));
    auto *panelLayout = new QVBoxLayout(m_panel);
    const int inner = mobile ? 14 : 12;
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(inner, inner, inner, inner);
    column->setSpacing(0);
    if (mobile) {
        auto *handle = new LandingFrame({lp::hairline(), QColor(), 0, 2, std::nullopt}, m_content);
        handle->setFixedSize(42, 4);
        column->addWidget(handle, 0, Qt::AlignHCenter);
        column->addSpacing(12);
    }
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    if (mobile) {
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto *title = landingText(QStringLiteral("Menu"), 18, 800, lp::ink(), m_content);
        title->setWordWrap(false);
        titles->addWidget(title);
        auto *subtitle =
            landingText(QStringLiteral("Choose where to go"), 12.5, 500, lp::slate(), m_content);
        subtitle->setWordWrap(false);
        titles->addWidget(subtitle);
        titleRow->addLayout(titles, 1);
    } else {
        titleRow->addWidget(brandLogo(m_content));
        titleRow->addStretch(1);
    }
    LandingButton::Look closeLook;
    closeLook.fill = Qt::transparent;
    closeLook.foreground = lp::ink();
    closeLook.icon = QStringLiteral("close_rounded");
    closeLook.iconSize = 22;
    closeLook.gap = 0;
    closeLook.radius = 18;
    closeLook.padding = QMargins(8, 8, 8, 8);
    auto *closeButton = new LandingButton(
        QString(), closeLook, [this] { close(); }, m_content);
    closeButton->setObjectName(QStringLiteral("landingMenuClose"));
    closeButton->setToolTip(QStringLiteral("Close"));
    titleRow->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(titleRow);
    column->addSpacing(8);

    const int active = scaffold->activeIndex();
    if (mobile) {
        auto *grid = new QGridLayout;
        grid->setSpacing(8);
        for (const LandingNavEntry &entry : landingNavEntries()) {
            auto *tile = new MenuTile(entry, entry.index == active, m_content);
            // Two columns filled row by row: Contact (8) lands in row 4, column 0 and FAQ (9)
            // beside it in column 1.
            grid->addWidget(tile, entry.index / 2, entry.index % 2);
            m_tiles.append(tile);
        }
        column->addLayout(grid);
    } else {
        // Only the pages missing from the wide header's own row are listed here.
        for (int index : landingMoreDesktopNav()) {
            const LandingNavEntry &entry = landingNavEntries().at(index);
            auto *tile = new MenuTile(entry, entry.index == active, m_content);
            column->addWidget(tile);
            column->addSpacing(8);
            m_tiles.append(tile);
        }
    }
    for (QAbstractButton *tile : std::as_const(m_tiles)) {
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            for (const LandingNavEntry &entry : landingNavEntries()) {
                // close() gets the route of the entry with the same label, and the return stops
                // the search there.
                if (tile->text() == entry.label) {
                    close(entry.route);
                    return;
                }
            }
        });
    }
    column->addSpacing(10);
    column->addWidget(loginButton(
        true, [this] { close({}, true); }, m_content));

    auto *scroll = landingScroll(m_content, m_panel);
    panelLayout->addWidget(scroll);

    // The order matters: the menu takes the window's size before place() reckons from it, is
    // raised above its siblings, and takes the focus so that keyPressEvent() receives Escape. The
    // animation comes last because it starts from the placed panel.
    setGeometry(window->rect());
    place();
    show();
    raise();
    setFocus();

    animate(true);
}

// For a wide target of 360 x 400 with its top at 56, t = 0 gives 353 x 392 with the top at 46 and
// the right edge unmoved. A narrow target 500 high starts 490 high, with its bottom edge 40 px
// lower.
QRect LandingMenu::transitionGeometry(const QRect &target, bool mobile, double t)
{
    // Slides from 8 % of its height below (narrow) or 2.5 % above (wide) and grows from 98 %,
    // anchored at its bottom centre (narrow) or its top right corner (wide).
    const double scale = 0.98 + 0.02 * t;
    const int width = int(std::lround(target.width() * scale));
    const int height = int(std::lround(target.height() * scale));
    const int offset = int(std::lround((1.0 - t) * (mobile ? 0.08 : -0.025) * target.height()));
    QRect r(0, 0, width, height);
    if (mobile)
        r.moveBottomLeft(QPoint(target.center().x() - width / 2, target.bottom() + offset));
    else
        r.moveTopRight(QPoint(target.right(), target.top() + offset));
    return r;
}

void LandingMenu::animate(bool in)
{
    // 220 ms both ways: ease-out cubic in, ease-in cubic out. A close during the opening
    // turns back from where the opening has come.
    const double from = in ? 0.0 : m_shown;
    // A running transition is cut off from its handlers before it is stopped, so neither a late
    // value nor its finish can act on the panel after the turn. The pointer is already null if
    // that run ended and was deleted.
    if (m_transition) {
        m_transition->disconnect(this);
        m_transition->stop();
        delete m_transition;
    }
    // Closed before anything became visible: there is nothing to fade, so the menu goes at once.
    if (from <= 0.0 && !in) {
        deleteLater();
        return;
    }
    // Puts the panel back at its full place before its geometry is read as `target` below;
    // otherwise a close in mid-opening would shrink and shift an already moved rectangle.
    place();
    // A close during the opening finds the effect still in place and reuses it; after a finished
    // opening it has been removed and a new one is made. The panel owns it.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_panel->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(m_panel);
        m_panel->setGraphicsEffect(fade);
    }
    fade->setOpacity(from);
    auto *anim = new QVariantAnimation(this);
    m_transition = anim;
    // Closing takes time in proportion to what is showing: from 0.5 it lasts 110 ms.
    anim->setDuration(in ? kTransitionMs : int(std::lround(kTransitionMs * from)));
    anim->setStartValue(from);
    anim->setEndValue(in ? 1.0 : 0.0);
    anim->setEasingCurve(in ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    const QRect target = m_panel->geometry();
    const bool mobile = m_mobile;
    connect(anim, &QVariantAnimation::valueChanged, this,
            [this, fade, target, mobile](const QVariant &v) {
                const double t = v.toDouble();
                fade->setOpacity(t);
                // Kept up to date for paintEvent(), which uses it as the backdrop's opacity, and
                // for a close that has to start from here.
                m_shown = t;
                m_panel->setGeometry(transitionGeometry(target, mobile, t));
                update();
            });
    connect(anim, &QVariantAnimation::finished, this, [this, in] {
        if (!in) {
            deleteLater();
            return;
        }
        m_shown = 1.0;
        // Setting null deletes the effect, so the open panel is painted directly again. place()
        // then replaces the rounded transition rectangle with the exact one.
        m_panel->setGraphicsEffect(nullptr);
        place();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Narrow, 390 x 800 with content 700 high: 366 wide, cut to 624 high (78 %), at x 12 and y 166,
// leaving 10 px below. Wide, 1440 x 900 with content 400 high: 360 x 400 at x 938 and y 56. The 92
// px held back there are the 56 above plus at least 36 below.
QRect LandingMenu::panelGeometry(const QSize &window, bool mobile, int contentHeight)
{
    if (mobile) {
        const int width = std::min(window.width() - 24, 560);
        const int height = std::min(contentHeight, int(window.height() * 0.78));
        return QRect((window.width() - width) / 2, window.height() - 10 - height, width, height);
    }
    const int right = LandingScaffold::wideMenuRightMargin(window.width());
    const int width = std::min(360, window.width() - right - 24);
    const int height = std::min(contentHeight, window.height() - 92);
    return QRect(window.width() - right - width, 56, width, height);
}

void LandingMenu::place()
{
    // A resize event can only be served once the panel and its content exist.
    if (!m_panel || !m_content) return;
    const QSize window = size();
    // The first pass, with an exaggerated height, is only there to learn the panel's width, as the
    // content's height depends on it when text wraps. A layout that does not depend on width
    // reports no positive height, and the size hint is used instead.
    const QRect first = panelGeometry(window, m_mobile, 10000);
    const int contentHeight = m_content->layout()->heightForWidth(first.width()) > 0
                                  ? m_content->layout()->heightForWidth(first.width())
                                  : m_content->sizeHint().height();
    m_panel->setGeometry(panelGeometry(window, m_mobile, contentHeight + 4));
}

void LandingMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void LandingMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The opacity covers picture and tint alike, so at 0 the page shows through unchanged and at 1
    // the blurred picture hides it.
    p.setOpacity(m_shown);
    if (!m_backdrop.isNull()) p.drawPixmap(rect(), m_backdrop);
    p.fillRect(rect(), lp::ink(51));
}

void LandingMenu::mousePressEvent(QMouseEvent *event)
{
    // Presses that the panel's own widgets ignore can reach this handler too, hence the test
    // against the panel. The menu is only marked for deletion later, so the base call below still
    // has a living object.
    if (!m_panel->geometry().contains(event->position().toPoint())) close();
    QWidget::mousePressEvent(event);
}

void LandingMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape ||
        (event->key() == Qt::Key_Left && event->modifiers() & Qt::AltModifier)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LandingMenu::close(const QString &thenGo, bool thenLogin)
{
    // Only the first close counts: a second click during the fade cannot navigate again. The flag
    // also tells openMenu() that this menu is no longer usable.
    if (m_closing) return;
    m_closing = true;
    // The menu is gone for the page at once: the choice runs now, while the panel fades out.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clearFocus();
    Q_EMIT closed();
    // Navigating may destroy the scaffold, the menu or both. These local guarded pointers remain
    // readable even if `this` is gone, so the scaffold is tested before each use and the menu
    // before it touches its members again.
    QPointer<LandingScaffold> scaffold = m_scaffold;
    QPointer<LandingMenu> self(this);
    if (scaffold && !thenGo.isEmpty()) scaffold->go(thenGo);
    if (scaffold && thenLogin) scaffold->openLogin();
    if (!self) return;
    // A page shown by the navigation may lie above the menu, so the menu is lifted again for its
    // fade.
    raise();
    animate(false);
}

} // namespace mirvanto

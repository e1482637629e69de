/*
 * Runs the admin home page, which shows either a scrolling grid of module tiles or an owner's
 * dashboard made by an installed factory. A change in the user settings makes the screen choose
 * between the two again, while a change in the business settings rebuilds the tiles. The window
 * width goes to AdminTileHome, which replaces the header and tiles or only adjusts the grid's
 * measures. A tile click comes back from the grid as a signal one event-loop turn later and ends
 * in a route push or the plans page. The dashboard factory has to be installed before "pro" mode
 * is first shown, since a page already built is kept until the mode changes.
 */
#include "features/admin/home/admin_dashboard_screen.h"

#include "features/admin/home/admin_tile_home.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/user/tillora_user_settings_state.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/dashboard_header.h"
#include "shared/widgets/tillora_profile_hooks.h"
#include "shared/widgets/tillora_theme_mode_button.h"
#include "shared/widgets/tillora_user_profile_button.h"
#include "shared/widgets/tillora_window_size_watch.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace mirvanto {

namespace {

constexpr int kGridBottomSpace = 12;

// Holds the factory in a function-local static, so it exists on first use whichever of
// setProDashboardFactory() and chooseHome() runs first. While it is empty it tests false, and
// chooseHome() then falls back to unwiredProDashboard().
AdminDashboardScreen::ProDashboardFactory &proFactory()
{
    static AdminDashboardScreen::ProDashboardFactory factory;
    return factory;
}

// The order is fixed: theme button first, profile button second, because the compact header picks
// them by index. Neither is given a parent here, so the caller must place both under one or delete
// them.
QList<QWidget *> headerActions(int avatarSize)
{
    auto *theme = new TilloraThemeModeButton(true);
    theme->setObjectName(QStringLiteral("homeThemeModeButton"));
    auto *profile = new TilloraUserProfileButton(true, avatarSize);
    profile->setObjectName(QStringLiteral("homeProfileButton"));
    return {theme, profile};
}

// In place of the owner's dashboard when the app did not install its factory: the fault is
// logged as an error and the page says so under the home's header, whose profile menu still
// switches back to the lite dashboard.
QWidget *unwiredProDashboard(QWidget *parent)
{
    qCritical("home: no owner's dashboard is installed");
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("adminProDashboard"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 24);
    column->addWidget(new DashboardHeader(QStringLiteral("Owner dashboard"), nullptr,
                                          headerActions(32), false, page));
    auto *failure = new TilloraLoadFailurePanel(
        QStringLiteral("The owner's dashboard could not be opened"), 160, page);
    failure->setObjectName(QStringLiteral("proDashboardUnavailable"));
    failure->setMessage(QStringLiteral("Switch to the lite dashboard from your profile menu."));
    // Nothing here is connected to the retry button; a new attempt is made only when chooseHome()
    // builds the page again after "pro" mode was left.
    failure->retryButton()->hide();
    column->addWidget(failure, 1);
    return page;
}

// Accepts only a whole number above 0 after trimming. " 42 " gives 42, while "0", "-3", "4.5",
// "12a", blank text and a number too large for 64 bits all give nothing.
std::optional<qint64> positiveText(const std::optional<QString> &text)
{
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 id = text->trimmed().toLongLong(&ok);
    if (ok && id > 0) return id;
    return std::nullopt;
}

// A missing, blank or malformed value and JSON that is not an object, such as an array, all end as
// nullopt, so callers have one case to handle.
std::optional<QJsonObject> storedBusinessJson()
{
    const QString text =
        PreferencesStore::getString(QStringLiteral("business_json")).value_or(QString());
    if (text.trimmed().isEmpty()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// Loads the user settings first and the business settings second, each in its own try block, so
// that a failure in the first does not stop the second. Both callbacks also run after a failure
// and then work with whatever state is there. The parameters are taken by value because the
// coroutine outlives the call that starts it.
QCoro::Task<> loadSettingsFor(QPointer<AdminDashboardScreen> screen,
                              std::function<void()> userReady, std::function<void()> businessReady)
{
    try {
        co_await TilloraUserSettingsState::restore();
        co_await TilloraUserSettingsState::load();
    } catch (...) {
        // The stored (or default) mode stays.
    }
    // The screen may have been destroyed while an await was suspended, so the pointer is tested
    // again before each callback.
    if (!screen) co_return;
    userReady();
    try {
        co_await TilloraBusinessSettingsState::restore();
        co_await TilloraBusinessSettingsState::load();
    } catch (...) {
        // The stored (or default) services flag stays.
    }
    if (!screen) co_return;
    businessReady();
}

} // namespace

// ---- AdminHomeTile ---------------------------------------------------------------------------

AdminHomeTile::AdminHomeTile(AdminHomeTileEntry entry, double scale, QWidget *parent)
    : QAbstractButton(parent)
    , m_entry(std::move(entry))
    , m_scale(scale)
{
    setObjectName(QStringLiteral("adminTile"));
    setProperty("route", m_entry.route);
    // paintEvent() draws the label from m_entry, so this text only serves code and tools that ask
    // the button for it.
    setText(m_entry.label);
    setAccessibleName(m_entry.label);
    setCursor(Qt::PointingHandCursor);
    followTheme(this);
}

// Only repaints: the tile's size belongs to the grid, which sets it in place().
void AdminHomeTile::setScale(double scale)
{
    m_scale = scale;
    update();
}

// Paints from the back forward: surface, state tint, icon shadow, icon box, glyph, label. The
// inner sizes come from the scale, but the box comes from the grid, so the two have to be changed
// together.
void AdminHomeTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TilloraKitColors colors = TilloraKitColors::current();
    const AdminTileMetrics m = AdminTileMetrics::forScale(m_scale);
    const QRectF box = rect();

    QPainterPath tile;
    tile.addRoundedRect(box, m.radius, m.radius);
    p.fillPath(tile, colors.surface);
    // The press tint replaces the hover tint instead of adding to it. Keyboard focus looks the
    // same as hover, which keeps the focused tile visible without a mouse.
    if (isDown())
        p.fillPath(tile, withAlpha(m_entry.color, 0.07));
    else if (m_hovered || hasFocus())
        p.fillPath(tile, withAlpha(m_entry.color, 0.04));

    const QFont font = tilloraFont(m.labelSize, 700);
    const QFontMetricsF fm(font);
    const double iconBox = m.iconSize + 2 * m.iconPadding;
    const double contentHeight = iconBox + m.gap + fm.height();
    // Centres icon and label as one block, but never starts above the padding. At scale 1.0 the
    // icon box is 48 + 2 x 14 = 76; with a gap of 10 and a label 20 high the block is 106. A tile
    // 200 high starts it at 47, while one 120 high would give 7 and is held at 12.
    const double top = std::max(m.padding, (box.height() - contentHeight) / 2);
    const QRectF iconRect((box.width() - iconBox) / 2, top, iconBox, iconBox);
    paintBoxShadow(p, iconRect, m.iconBoxRadius, withAlpha(m_entry.color, 0.28), QPointF(0, 5),
                   m.iconShadowBlur);
    QPainterPath icon;
    icon.addRoundedRect(iconRect, m.iconBoxRadius, m.iconBoxRadius);
    p.fillPath(icon, withAlpha(m_entry.color, 0.88));
    paintGlyph(p, iconRect, m_entry.icon, Qt::white, int(std::lround(m.iconSize)));

    const QRectF labelRect(m.padding, iconRect.bottom() + m.gap, box.width() - 2 * m.padding,
                           fm.height());
    p.setFont(font);
    p.setPen(colors.onSurface);
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignVCenter,
               fm.elidedText(m_entry.label, Qt::ElideRight, labelRect.width()));
}

void AdminHomeTile::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AdminHomeTile::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- AdminTileGrid ---------------------------------------------------------------------------

AdminTileGrid::AdminTileGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("adminTileGrid"));
    // Tells the surrounding layout that the height depends on the width, in line with the
    // hasHeightForWidth() and heightForWidth() overrides.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList AdminTileGrid::labels() const
{
    QStringList out;
    for (const AdminHomeTile *tile : m_tiles)
        out << tile->entry().label;
    return out;
}

// Replaces every tile, so pointers obtained earlier from tiles() are invalid afterwards. For a
// change of measures alone, setLayoutMeasures() keeps the tiles.
void AdminTileGrid::setTiles(const QList<AdminHomeTileEntry> &entries,
                             const AdminHomeLayout &layout)
{
    // The tiles are destroyed at once, not with deleteLater(), so this must not run inside a
    // tile's own clicked signal. The zero timer below keeps click handlers out of that situation.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    m_layout = layout;
    for (const AdminHomeTileEntry &entry : entries) {
        auto *tile = new AdminHomeTile(entry, layout.scale, this);
        // The entry is captured by value, so a pending click still has its data if the tile has
        // been deleted meanwhile. With the grid as context object, the delayed call is dropped
        // when the grid itself is gone.
        connect(tile, &QAbstractButton::clicked, this, [this, entry] {
            // After the click: the handler may rebuild the grid.
            QTimer::singleShot(0, this, [this, entry] { Q_EMIT tileClicked(entry); });
        });
        m_tiles.push_back(tile);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly, which is the case on each rebuild after the first display.
        tile->show();
    }
    updateGeometry();
    place();
}

// Keeps the tile objects, and with them focus and hover, and only rescales and moves them.
void AdminTileGrid::setLayoutMeasures(const AdminHomeLayout &layout)
{
    m_layout = layout;
    for (AdminHomeTile *tile : m_tiles)
        tile->setScale(layout.scale);
    updateGeometry();
    place();
}

QSizeF AdminTileGrid::tileSize(int width) const
{
    const int columns = std::max(1, m_layout.columns);
    const double inner = std::max(0, width - 2 * m_layout.sidePadding);
    const double tileWidth = std::max(1.0, (inner - m_layout.spacing * (columns - 1)) / columns);
    return QSizeF(tileWidth, tileWidth / m_layout.aspect);
}

// Must use the same arithmetic as place(), or the last row would be cut off or leave a gap. With
// 14 tiles in 4 columns, rows = 17 / 4 = 4; at width 980 that is 18 + ceil(4 x 205.09 + 3 x 18) +
// 12 = 905.
int AdminTileGrid::heightForWidth(int width) const
{
    const int columns = std::max(1, m_layout.columns);
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    // Without this case an empty grid would count -1 gaps and lose one spacing from its height.
    if (rows == 0) return m_layout.headerGap + kGridBottomSpace;
    const QSizeF tile = tileSize(width);
    return m_layout.headerGap +
           int(std::ceil(rows * tile.height() + (rows - 1) * m_layout.spacing)) + kGridBottomSpace;
}

// Assumes a width of at least 320, so a grid that has not been laid out yet does not derive its
// height from a tiny width.
QSize AdminTileGrid::sizeHint() const
{
    const int width = std::max(this->width(), 320);
    return QSize(width, heightForWidth(width));
}

void AdminTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Fills the rows from left to right. With 4 columns, tile 5 lands in row 1, column 1; at width 980
// that is x = 20 + 239.5 and y = 18 + 223.1, rounded to whole pixels.
void AdminTileGrid::place()
{
    const int columns = std::max(1, m_layout.columns);
    const QSizeF tile = tileSize(width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const double x = m_layout.sidePadding + column * (tile.width() + m_layout.spacing);
        const double y = m_layout.headerGap + row * (tile.height() + m_layout.spacing);
        m_tiles.at(i)->setGeometry(QRectF(x, y, tile.width(), tile.height()).toRect());
    }
    // The shadows are painted by the grid at the tiles' positions, so moving the tiles requires a
    // repaint of the grid too.
    update();
}

// A tile cannot paint outside its own rectangle, so its outer shadow is drawn here on the parent,
// and the tile then covers the middle of it.
void AdminTileGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AdminTileMetrics m = AdminTileMetrics::forScale(m_layout.scale);
    for (AdminHomeTile *tile : m_tiles)
        paintBoxShadow(p, tile->geometry(), m.radius, QColor(0, 0, 0, 13), QPointF(0, 6),
                       m.shadowBlur);
}

// ---- ResponsiveAdminDashboardHeader ----------------------------------------------------------

namespace {

// Draws the business name centred on one line and elides it when it does not fit, following the
// width on every repaint.
class CentredName : public QWidget
{
public:
    explicit CentredName(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("homeBusinessName"));
        // With the horizontal hint ignored, a long name cannot widen the header; the label takes
        // just the space the row leaves it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        followTheme(this);
    }
    void setText(const QString &text)
    {
        m_text = text;
        setAccessibleName(text);
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFont font = tilloraFont(16, 700);
        p.setFont(font);
        p.setPen(TilloraKitColors::current().palette.primary);
        p.drawText(rect(), Qt::AlignCenter,
                   QFontMetrics(font).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

} // namespace

ResponsiveAdminDashboardHeader::ResponsiveAdminDashboardHeader(QWidget *parent)
    : ResponsiveAdminDashboardHeader(true, parent)
{}

ResponsiveAdminDashboardHeader::ResponsiveAdminDashboardHeader(bool themeModeButton,
                                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("compactHomeHeader"));
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // The bottom pixel row is kept free for the divider that paintEvent() draws at height() - 1.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);

    auto *bellBox = new QWidget(this);
    // The width is reserved even without a bell, so the name stays in the same place either way.
    bellBox->setFixedWidth(48);
    auto *bellLayout = new QHBoxLayout(bellBox);
    bellLayout->setContentsMargins(0, 0, 0, 0);
    if (const auto &bell = TilloraProfileHooks::notificationBellFactory()) {
        m_bell = bell(bellBox);
        if (m_bell) bellLayout->addWidget(m_bell, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    bellLayout->addStretch(1);
    row->addWidget(bellBox);

    m_nameLabel = new CentredName(this);
    row->addWidget(m_nameLabel, 1);

    auto *actions = new QWidget(this);
    actions->setFixedWidth(82);
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(0);
    actionsLayout->addStretch(1);
    const QList<QWidget *> buttons = headerActions(30);
    buttons.at(0)->setParent(actions);
    buttons.at(1)->setParent(actions);
    if (themeModeButton) {
        actionsLayout->addWidget(buttons.at(0), 0, Qt::AlignVCenter);
        actionsLayout->addSpacing(4);
    } else {
        // headerActions() makes both buttons. Left alive, the unwanted one would still show as a
        // child of this box, outside its layout.
        delete buttons.at(0);
    }
    actionsLayout->addWidget(buttons.at(1), 0, Qt::AlignVCenter);
    row->addWidget(actions);

    followTheme(this);
    refreshName();
}

QString ResponsiveAdminDashboardHeader::loadBusinessName()
{
    const QString stored =
        PreferencesStore::getString(QStringLiteral("business_name")).value_or(QString()).trimmed();
    if (!stored.isEmpty()) return stored;
    if (const auto business = storedBusinessJson()) {
        QJsonValue value = business->value(QStringLiteral("name"));
        // Only a missing or null "name" leads on to "business_name". A "name" that is blank, an
        // object or an array leaves the text empty and ends in the default below.
        if (value.isUndefined() || value.isNull())
            value = business->value(QStringLiteral("business_name"));
        QString text;
        if (value.isString())
            text = value.toString();
        else if (value.isDouble())
            text = QString::number(value.toDouble());
        else if (value.isBool())
            text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        text = text.trimmed();
        if (!text.isEmpty()) return text;
    }
    return QStringLiteral("Business Name");
}

void ResponsiveAdminDashboardHeader::refreshName()
{
    m_name = loadBusinessName();
    // The cast relies on the constructor having stored a CentredName here, and on refreshName()
    // being called only after that.
    static_cast<CentredName *>(m_nameLabel)->setText(m_name);
}

// Reads the name again on each show, so one stored while the header was hidden appears when the
// page returns.
void ResponsiveAdminDashboardHeader::showEvent(QShowEvent *event)
{
    refreshName();
    QWidget::showEvent(event);
}

void ResponsiveAdminDashboardHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TilloraKitColors colors = TilloraKitColors::current();
    p.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(colors.onSurface, 0.12));
}

// ---- AdminDashboardScreen --------------------------------------------------------------------

void AdminDashboardScreen::setProDashboardFactory(ProDashboardFactory factory)
{
    // Takes effect the next time chooseHome() builds the page; a dashboard already held in m_pro
    // stays.
    proFactory() = std::move(factory);
}

AdminDashboardScreen::AdminDashboardScreen(QWidget *parent)
    : QWidget(parent)
{
    // Laid out by the window's width: the tiles follow the window, not this page.
    m_windowSize = new TilloraWindowSizeWatch(this, [this] { relayout(false); });
    setObjectName(QStringLiteral("adminHomePage"));
    m_stack = new QStackedLayout(this);

    // AdminTileHome only stores these callbacks in its constructor. They first run from
    // relayout(true) below, when m_home and m_grid, which rebuildTiles() needs, have been set.
    m_home = new AdminTileHome(
        [](bool compact) -> QWidget * {
            if (compact) return new ResponsiveAdminDashboardHeader;
            return new DashboardHeader(std::nullopt, nullptr, headerActions(32), false);
        },
        [this] { rebuildTiles(); }, this);
    m_home->setObjectName(QStringLiteral("adminHomeScroll"));
    m_home->content()->setObjectName(QStringLiteral("adminLiteHome"));
    m_grid = m_home->grid();
    m_stack->addWidget(m_home);

    auto applyBackground = [this] { m_home->fillBackground(this); };
    applyBackground();
    // The background is copied into the widgets' palettes, so it has to be applied again whenever
    // the theme changes.
    followTheme(this, applyBackground);

    connect(m_grid, &AdminTileGrid::tileClicked, this,
            [this](const AdminHomeTileEntry &entry) { openTile(entry); });
    connect(&TilloraUserSettingsState::changes(), &ChangeCounter::changed, this,
            [this] { chooseHome(); });
    connect(&TilloraBusinessSettingsState::changes(), &ChangeCounter::changed, this,
            [this] { rebuildTiles(); });

    // The first pass is forced to create header and tiles. The page then appears with the settings
    // already in memory, and the load that follows corrects it.
    relayout(true);
    chooseHome();
    // Starts the load from the event loop, after construction has finished. The guarded pointer
    // covers the time after that, when the coroutine may outlive the screen.
    QTimer::singleShot(0, this, [this] {
        QPointer<AdminDashboardScreen> self(this);
        loadSettingsFor(
            self,
            [self] {
                if (self) self->chooseHome();
            },
            [self] {
                if (self) self->rebuildTiles();
            });
    });
}

bool AdminDashboardScreen::isShowingPro() const
{
    return m_pro && m_stack->currentWidget() == m_pro;
}

const AdminHomeLayout &AdminDashboardScreen::currentLayout() const
{
    return m_home->layout();
}

QWidget *AdminDashboardScreen::header() const
{
    return m_home->header();
}

QStringList AdminDashboardScreen::tileLabels() const
{
    return m_grid->labels();
}

// Can be called repeatedly: in "pro" mode an existing dashboard is reused and merely brought to
// the front. It is built on first need and discarded when the mode is left, so a later return
// starts with a new one.
void AdminDashboardScreen::chooseHome()
{
    const bool pro = TilloraUserSettingsState::snapshot().dashboardMode == QStringLiteral("pro");
    if (pro) {
        if (!m_pro) {
            m_pro = proFactory() ? proFactory()(this) : unwiredProDashboard(this);
            m_stack->addWidget(m_pro);
        }
        m_stack->setCurrentWidget(m_pro);
        return;
    }
    m_stack->setCurrentWidget(m_home);
    if (m_pro) {
        m_stack->removeWidget(m_pro);
        // The switch can come from the profile menu inside this very page, so deletion waits until
        // its event handler has returned.
        m_pro->deleteLater();
        m_pro = nullptr;
    }
}

void AdminDashboardScreen::relayout(bool force)
{
    m_home->relayout(m_windowSize->windowWidth(), force);
}

void AdminDashboardScreen::rebuildTiles()
{
    const AdminHomeLayout &layout = m_home->layout();
    m_grid->setTiles(
        adminHomeTiles(layout.compact, TilloraBusinessSettingsState::snapshot().servicesEnabled),
        layout);
}

// The plans flag is tested first because the Plans tile has an empty route and would otherwise be
// dropped by the next check. Without a navigator the click does nothing.
void AdminDashboardScreen::openTile(const AdminHomeTileEntry &entry)
{
    if (entry.opensPlans) {
        openPlansOverview();
        return;
    }
    if (entry.route.isEmpty()) return;
    if (Navigator *navigator = Navigator::of(this)) navigator->push(entry.route);
}

// Tries the sources in turn, and an unusable value passes on to the next one. A stored integer 0,
// no usable text and a business object with "id": "17" give 17.
std::optional<qint64> AdminDashboardScreen::readBusinessId()
{
    if (const auto stored = PreferencesStore::getInt(QStringLiteral("business_id"));
        stored && *stored > 0)
        return stored;
    if (const auto id = positiveText(PreferencesStore::getString(QStringLiteral("business_id"))))
        return id;
    if (const auto business = storedBusinessJson()) {
        const QJsonValue id = business->value(QStringLiteral("id"));
        if (id.isDouble()) {
            const double n = id.toDouble();
            // JSON numbers arrive as doubles, so 12.0 is taken as 12, while 12.5 and 0 are refused
            // instead of being rounded.
            if (n == std::floor(n) && n > 0) return qint64(n);
        } else if (id.isString()) {
            return positiveText(id.toString());
        }
    }
    return std::nullopt;
}

// Needs a business id above 0. Without one it shows a message for four seconds and leaves the
// current page in place.
void AdminDashboardScreen::openPlansOverview()
{
    const std::optional<qint64> businessId = readBusinessId();
    if (!businessId) {
        TilloraSnackBar bar = tilloraSnackBar(
            QStringLiteral("Business ID lama helin. Fadlan dib u gal ama business-ka hubi."));
        bar.durationMs = 4000;
        showTilloraSnackBar(this, bar);
        return;
    }
    // The plans page completes its push only when it is closed; nothing waits for it here.
    pushPlans(this, *businessId);
}

// The page is returned without a parent, so the caller has to take ownership.
QWidget *makeAdminDashboardScreen()
{
    return new AdminDashboardScreen;
}

} // namespace mirvanto

/*
 * Lays out a module screen in one of two forms picked by its own width: header, docked sidebar and
 * content when wide, header and content with a drawer when narrow. Changes that affect geometry
 * end in place(), which works everything out from the current members. Sidebar entries go through
 * wrapped(), which sends their taps to runEntryAction() so that an open drawer closes before the
 * action runs. Scroll bars connected by watchScrolling() feed handleNarrowScroll(), whose
 * animation moves m_headerShift between 0 and 1 and calls place() at each step.
 */
#include "shared/widgets/tillora_module_frame.h"

#include "core/theme/operations_theme_colors.h"
#include "shared/ui/tillora_drop_shadow_effect.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/widgets/tillora_sidebar.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLayout>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace mirvanto {

namespace {

// The height a layout would give the widget at `width`: its size hint (or its height for that
// width) within its limits.
int naturalHeight(QWidget *widget, int width)
{
    // Polishing applies the style's fonts and margins, and activating the layout refreshes stale
    // hints; both must happen before the hints are read.
    widget->ensurePolished();
    if (QLayout *layout = widget->layout()) layout->activate();
    const int hint = qMax(widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                                      : widget->sizeHint().height(),
                          widget->minimumSizeHint().height());
    return qBound(widget->minimumHeight(), hint, widget->maximumHeight());
}

} // namespace

TilloraModuleFrame::TilloraModuleFrame(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(m_options.name + QStringLiteral("Frame"));
    if (m_options.background.isValid()) {
        setAutoFillBackground(true);
        // The page background of the theme follows the theme (a dark theme gets its own); any
        // other colour stays as given.
        const bool themed = m_options.background == OperationsThemeColors::operationsBackground();
        const auto paintBackground = [this, themed] {
            // Stored back so that options() reports the colour in use and the comparison below
            // tests the new one.
            if (themed) m_options.background = OperationsThemeColors::operationsBackground();
            QPalette pal = palette();
            if (pal.color(QPalette::Window) == m_options.background) return;
            pal.setColor(QPalette::Window, m_options.background);
            setPalette(pal);
        };
        paintBackground();
        if (themed) followTheme(this, paintBackground);
    }

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(180);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_headerShift = v.toDouble();
        place();
    });

    // Sets the form without emitting wideChanged. A widget that has not been laid out has Qt's
    // small default size, so with the default breakpoint of 1000 the frame starts narrow and may
    // switch at its first resize.
    m_wide = width() >= m_options.wideBreakpoint;
    place();
}

// A drawer that is a child of the frame is left to Qt's own child deletion. One parented to the
// window needs the explicit delete, and the QPointer is already null if the window deleted it
// first.
TilloraModuleFrame::~TilloraModuleFrame()
{
    // A drawer over the window is not ours to outlive.
    if (m_drawer && m_drawer->parentWidget() != this) delete m_drawer.data();
}

// The docked sidebar and the menu button are made when first needed, so they come after the
// header and the pages in the focus chain.
TilloraSidebar *TilloraModuleFrame::dockedSidebar()
{
    if (!m_docked) {
        // The holder keeps the sidebar's shadow within the gap.
        m_dockedHolder = new QWidget(this);
        m_dockedHolder->setObjectName(m_options.name + QStringLiteral("SidebarColumn"));
        auto *column = new QVBoxLayout(m_dockedHolder);
        // The right margin matches the extra width place() gives the holder: with a sidebar of 250
        // and a gap of 16 the holder is 266 wide and the sidebar keeps its 250.
        column->setContentsMargins(0, 0, m_options.sidebarGap, 0);
        m_docked = new TilloraSidebar(wrapped(m_entries), m_options.sidebarTitle,
                                      m_options.sidebarExtra ? m_options.sidebarExtra() : nullptr,
                                      true, m_options.sidebarWidth);
        m_docked->setObjectName(m_options.name + QStringLiteral("Sidebar"));
        column->addWidget(m_docked);
        // setEntries() makes the sidebar in the narrow form too; the explicit hide keeps it from
        // appearing along with the frame until place() shows it.
        m_dockedHolder->hide();
    }
    return m_docked;
}

// Stays nullptr unless `floatingMenuButton` is set, so callers must test the result. place() asks
// for it in the narrow form only.
QWidget *TilloraModuleFrame::menuButton()
{
    if (!m_menuCard && m_options.floatingMenuButton) {
        // A small raised square over the narrow header.
        auto *card = new QFrame(this);
        const QString cardName = m_options.name + QStringLiteral("Menu");
        card->setObjectName(cardName);
        card->setFixedSize(40, 40);
        module_kit::styleBox(card, 8, module_kit::surface, module_kit::border);
        auto *shadow = new TilloraDropShadowEffect(card);
        shadow->setBlurRadius(10);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 50));
        card->setGraphicsEffect(shadow);
        auto *menu = new TilloraIconButton(
            QStringLiteral("menu"), m_options.menuButtonLabel, [this] { openDrawer(); }, card);
        menu->setObjectName(m_options.name + QStringLiteral("MenuButton"));
        menu->setBoxSize(40);
        menu->move(0, 0);
        m_menuCard = card;
    }
    return m_menuCard;
}

void TilloraModuleFrame::setContent(QWidget *content)
{
    // Without this return, setting the same content again would schedule the widget in use for
    // deletion.
    if (content == m_content) return;
    if (m_content) m_content->deleteLater();
    m_content = content;
    if (content) {
        content->setParent(this);
        // setParent() hides a widget, so it has to be shown again; lowering it then keeps the
        // header, sidebar, menu card and drawer above it.
        content->show();
        content->lower();
    }
    place();
}

QList<TilloraSidebarItem> TilloraModuleFrame::wrapped(const QList<TilloraSidebarItem> &entries)
{
    QList<TilloraSidebarItem> out = entries;
    // The sidebars hold copies of these actions, so each one checks that the frame still exists
    // before using it.
    QPointer<TilloraModuleFrame> self(this);
    for (TilloraSidebarItem &entry : out) {
        entry.children = wrapped(entry.children);
        // An entry without an action keeps an empty onTap instead of a wrapper that does nothing,
        // so it can still be told apart.
        if (!entry.onTap) continue;
        entry.onTap = [self, action = entry.onTap] {
            if (self) self->runEntryAction(action);
        };
    }
    return out;
}

void TilloraModuleFrame::setEntries(QList<TilloraSidebarItem> entries)
{
    // The entries are kept unwrapped: entries() returns the module's own actions, and each sidebar
    // gets freshly wrapped copies.
    m_entries = std::move(entries);
    const QList<TilloraSidebarItem> shown = wrapped(m_entries);
    dockedSidebar()->setItems(shown);
    if (m_drawerSidebar) m_drawerSidebar->setItems(shown);
}

void TilloraModuleFrame::setHeader(QWidget *header)
{
    setHeaders(header, header);
}

void TilloraModuleFrame::setHeaders(QWidget *wide, QWidget *narrow)
{
    // An old header survives if it is passed again for either form. With A and B in place,
    // setHeaders(B, C) deletes A and keeps B, which moves from narrow to wide.
    QWidget *keepWide =
        m_wideHeader == wide || m_wideHeader == narrow ? m_wideHeader.data() : nullptr;
    QWidget *keepNarrow =
        m_narrowHeader == wide || m_narrowHeader == narrow ? m_narrowHeader.data() : nullptr;
    for (QWidget *old : {m_wideHeader.data(), m_narrowHeader.data()}) {
        if (!old || old == keepWide || old == keepNarrow) continue;
        // Not hidden first: a focused header would pass the focus along its chain.
        old->deleteLater();
    }
    m_wideHeader = wide;
    m_narrowHeader = narrow;
    for (QWidget *header : {wide, narrow}) {
        if (!header) continue;
        // Reparenting hides the header; place() then shows the one for the current form.
        if (header->parentWidget() != this) header->setParent(this);
        // A header that changes its size hint (a new size class, say) is placed again.
        header->installEventFilter(this);
    }
    place();
}

// The frame has no layout of its own to react to a header's new size hint, so it does so here.
// Only current headers count, as a replaced one may still send events before its deletion. The
// event is passed on, so the header handles it too.
bool TilloraModuleFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest &&
        (watched == m_wideHeader.data() || watched == m_narrowHeader.data()))
        place();
    return QWidget::eventFilter(watched, event);
}

QWidget *TilloraModuleFrame::header() const
{
    return m_wide ? m_wideHeader.data() : m_narrowHeader.data();
}

void TilloraModuleFrame::setSidebarHidden(bool hidden)
{
    if (hidden == m_sidebarHidden) return;
    m_sidebarHidden = hidden;
    // The docked sidebar is about to show the same entries, so the drawer is no longer needed.
    if (m_wide && !hidden) closeDrawer();
    place();
}

TilloraSidebar *TilloraModuleFrame::drawerSidebar() const
{
    return m_drawerSidebar.data();
}

TilloraDrawer *TilloraModuleFrame::drawer() const
{
    return m_drawer.data();
}

void TilloraModuleFrame::openDrawer()
{
    // Built on the first opening and reused afterwards. If the drawer was deleted with its window,
    // the pointer is null and a new one is built from the current entries.
    if (!m_drawer) {
        m_drawerSidebar =
            new TilloraSidebar(wrapped(m_entries), m_options.sidebarTitle,
                               m_options.sidebarExtra ? m_options.sidebarExtra() : nullptr, false,
                               m_options.sidebarWidth);
        m_drawerSidebar->setObjectName(m_options.name + QStringLiteral("DrawerSidebar"));
        QWidget *drawn = m_drawerSidebar;
        if (!m_options.drawerShadow) {
            // A holder as wide as the sidebar cuts its shadow off.
            drawn = new QWidget;
            drawn->setFixedWidth(m_options.sidebarWidth);
            auto *column = new QVBoxLayout(drawn);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(m_drawerSidebar);
        }
        m_drawer = new TilloraDrawer(m_options.drawerOverWindow ? window() : this, drawn);
        m_drawer->setObjectName(m_options.name + QStringLiteral("Drawer"));
    }
    m_drawer->open();
}

void TilloraModuleFrame::closeDrawer()
{
    if (m_drawer && m_drawer->isVisible()) {
        m_drawer->hide();
        // Emitted after the hide, so listeners already see isDrawerOpen() as false; a drawer that
        // was not visible emits nothing here.
        Q_EMIT m_drawer->closed();
    }
}

bool TilloraModuleFrame::isDrawerOpen() const
{
    return m_drawer && m_drawer->isVisible();
}

void TilloraModuleFrame::runEntryAction(std::function<void()> action)
{
    if (!action) return;
    if (!isDrawerOpen()) {
        action();
        return;
    }
    closeDrawer();
    // With the frame as context object, the pending action is dropped if the frame is destroyed
    // during the delay.
    QTimer::singleShot(m_options.drawerActionDelayMs, this, std::move(action));
}

void TilloraModuleFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= m_options.wideBreakpoint;
    if (wide != m_wide) {
        m_wide = wide;
        if (m_wide) {
            resetNarrowHeader();
            // With the docked sidebar hidden, the drawer is the wide form's only sidebar, so it
            // may stay open.
            if (!m_sidebarHidden) closeDrawer();
        }
        // Placed before the signal, so listeners find the geometry of the new form.
        place();
        Q_EMIT wideChanged(m_wide);
    }
    place();
}

void TilloraModuleFrame::showNarrowHeader()
{
    resetNarrowHeader();
    place();
}

void TilloraModuleFrame::resetNarrowHeader()
{
    // Stopped first, since a running animation would overwrite the reset shift at its next step.
    m_animation->stop();
    m_narrowHeaderVisible = true;
    m_headerShift = 0;
    m_lastScrollOffset = 0;
}

void TilloraModuleFrame::place()
{
    const int w = width();
    const int h = height();
    QWidget *shown = m_wide ? m_wideHeader.data() : m_narrowHeader.data();
    QWidget *other = m_wide ? m_narrowHeader.data() : m_wideHeader.data();
    // When one widget serves both forms, `other` is also the header being shown and must not be
    // hidden.
    if (other && other != shown) other->hide();
    if (m_wide) {
        if (m_menuCard) m_menuCard->hide();
        int headerH = 0;
        if (shown) {
            shown->show();
            headerH = qMax(m_options.wideHeaderMinHeight, naturalHeight(shown, w));
            shown->setGeometry(0, 0, w, headerH);
        }
        int left = 0;
        if (m_sidebarHidden) {
            if (m_dockedHolder) m_dockedHolder->hide();
        } else {
            dockedSidebar();
            left = m_options.sidebarWidth + m_options.sidebarGap;
            m_dockedHolder->setGeometry(0, headerH, left, h - headerH);
            m_dockedHolder->show();
        }
        if (m_content) m_content->setGeometry(left, headerH, w - left, h - headerH);
    } else {
        if (m_dockedHolder) m_dockedHolder->hide();
        if (shown) shown->show();
        const int full = !shown                             ? 0
                         : m_options.narrowHeaderHeight > 0 ? m_options.narrowHeaderHeight
                                                            : naturalHeight(shown, w);
        const int hidden =
            m_options.narrowHeaderHiddenHeight > 0 ? m_options.narrowHeaderHiddenHeight : full;
        // With a full height of 100, a hidden height of 40 and a shift of 0.5, the pages start at
        // 70 and the header sits at -50; at shift 1 they are at 40 and -100. Without a hidden
        // height the pages stay at the full height.
        const int top = qRound(full - m_headerShift * (full - hidden));
        if (m_content) m_content->setGeometry(0, top, w, h - top);
        if (shown) {
            shown->setGeometry(0, qRound(-full * m_headerShift), w, full);
            shown->raise();
        }
        if (menuButton()) {
            m_menuCard->move(10, 8);
            m_menuCard->show();
            m_menuCard->raise();
        }
    }
    // Raised last, because the header and menu card raised above would otherwise cover an open
    // drawer.
    if (m_drawer && m_drawer->isVisible()) m_drawer->raise();
}

void TilloraModuleFrame::setNarrowHeaderVisible(bool visible)
{
    if (visible == m_narrowHeaderVisible) return;
    m_narrowHeaderVisible = visible;
    m_animation->stop();
    // Starting from the current shift lets a slide reverse midway without a jump: turned back at
    // 0.4, it runs from 0.4 to 0. The visible flag already holds the target by then.
    m_animation->setStartValue(m_headerShift);
    m_animation->setEndValue(visible ? 0.0 : 1.0);
    m_animation->start();
}

// Near the top (offset 4 or less) the header is shown whatever the direction. Elsewhere, moving
// from 100 to 103 hides it (+3), 103 to 97 changes nothing (-6), and 97 to 88 shows it (-9). The
// last offset is updated at every report, so without a `delta` small steps do not add up.
void TilloraModuleFrame::handleNarrowScroll(Qt::Orientation orientation, double offset,
                                            std::optional<double> delta)
{
    if (orientation != Qt::Vertical || m_options.narrowHeaderHiddenHeight <= 0) return;
    if (offset <= 4) {
        m_lastScrollOffset = offset;
        setNarrowHeaderVisible(true);
        return;
    }
    const double movement = delta.value_or(offset - m_lastScrollOffset);
    if (movement > 2)
        setNarrowHeaderVisible(false);
    else if (movement < -8)
        setNarrowHeaderVisible(true);
    m_lastScrollOffset = offset;
}

void TilloraModuleFrame::watchScrolling()
{
    // Dropping the earlier connections keeps a repeated call from reporting each scroll twice;
    // bars deleted with their page are null and skipped.
    for (const auto &watched : std::as_const(m_watched))
        if (watched) watched->disconnect(this);
    m_watched.clear();
    if (!m_content || m_options.narrowHeaderHiddenHeight <= 0) return;
    // Finds areas at any depth that exist now; ones created later are followed only after another
    // call.
    const auto areas = m_content->findChildren<QAbstractScrollArea *>();
    for (QAbstractScrollArea *area : areas) {
        QScrollBar *vertical = area->verticalScrollBar();
        connect(vertical, &QScrollBar::valueChanged, this, [this](int value) {
            if (!m_wide) handleNarrowScroll(Qt::Vertical, value);
        });
        m_watched.append(vertical);
    }
}

} // namespace mirvanto

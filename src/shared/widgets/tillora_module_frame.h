#pragma once

#include "shared/widgets/tillora_sidebar_item.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace mirvanto {

class TilloraDrawer;
class TilloraSidebar;

// The one frame every module screen sits in: the module header on top, the module's sidebar
// docked at the left of the pages on wide windows, and on narrow windows the same entries in a
// drawer opened by a menu button. The module fills it; the frame only lays it out and switches
// between the two forms at the breakpoint.
//
// How a module uses it (products and sales are the worked examples):
//
//     TilloraModuleFrame::Options frame;
//     frame.name = QStringLiteral("customers");          // object names: customersSidebar,
//     frame.sidebarTitle = QStringLiteral("Customers");  // customersDrawer, ...
//     m_frame = new TilloraModuleFrame(frame, this);
//     m_frame->setContent(m_navigator);                 // the pages: the nested Navigator
//     m_frame->setEntries(entries());                   // the sidebar entries
//     m_frame->setHeader(new TilloraModuleHeader(...)); // the header (any widget)
//     connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildHeader(); });
//
// - Entries: each entry's action runs as it is; when it is chosen in the open drawer, the
//   drawer closes first and the action runs `drawerActionDelayMs` later. Call setEntries()
//   again for a new selection; both sidebars follow.
// - Header: one widget for both forms (setHeader), rebuilt by the module on wideChanged, or one
//   per form (setHeaders). The frame takes it over and deletes the one it replaces. A narrow
//   header opens the drawer through openDrawer() (a TilloraModuleHeader's onMenu), unless the
//   frame shows its own floating menu button (`floatingMenuButton`).
// - setSidebarHidden(true) hides the docked sidebar on wide windows too (a full-width page);
//   the drawer then serves wide windows as well.
// - The frame's size class is isWide(): width at least `wideBreakpoint`.
class TilloraModuleFrame : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Prefix of the object names: <name>Sidebar, <name>DrawerSidebar, <name>Drawer,
        // <name>MenuButton and <name>Menu (the floating button's card).
        QString name;
        QString sidebarTitle;
        int wideBreakpoint = 1000;
        int sidebarWidth = 250;
        // Space between the docked sidebar and the pages.
        int sidebarGap = 0;
        // Wide form: the header is at least this tall (else its size hint).
        int wideHeaderMinHeight = 0;
        // Narrow form: the header's height (0: its size hint).
        int narrowHeaderHeight = 0;
        // Narrow form: when more than 0, the header slides up while the pages scroll down (see
        // handleNarrowScroll) and the pages then start this far from the top.
        int narrowHeaderHiddenHeight = 0;
        // Narrow form: a raised square menu button at the header's left, over the header.
        bool floatingMenuButton = false;
        QString menuButtonLabel = QStringLiteral("Open menu");
        // The drawer covers the whole window (else only the frame).
        bool drawerOverWindow = false;
        // The drawer's sidebar casts its shadow over the scrim (else the shadow is cut off).
        bool drawerShadow = true;
        int drawerActionDelayMs = 80;
        // Filled behind the pages (none: the parent shows through).
        QColor background;
        // Makes the view shown under the entries of each sidebar (docked and drawer), if any.
        std::function<QWidget *()> sidebarExtra;
    };

    explicit TilloraModuleFrame(Options options, QWidget *parent = nullptr);
    ~TilloraModuleFrame() override;

    const Options &options() const { return m_options; }

    // The pages (a nested Navigator, or the page's body); taken over.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    void setEntries(QList<TilloraSidebarItem> entries);
    const QList<TilloraSidebarItem> &entries() const { return m_entries; }
    // One header for both forms; taken over (nullptr: no header).
    void setHeader(QWidget *header);
    // One header per form; taken over.
    void setHeaders(QWidget *wide, QWidget *narrow);
    QWidget *header() const;
    void setSidebarHidden(bool hidden);
    bool sidebarHidden() const { return m_sidebarHidden; }

    bool isWide() const { return m_wide; }
    TilloraSidebar *dockedSidebar();
    // The drawer and its sidebar once the drawer was first opened, else nullptr.
    TilloraSidebar *drawerSidebar() const;
    TilloraDrawer *drawer() const;
    // The floating menu button's card, or nullptr when the frame has none.
    QWidget *menuButton();

    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;
    // Runs an entry's action: at once, or after closing the open drawer.
    void runEntryAction(std::function<void()> action);

    // Narrow form with a sliding header: one scroll report of the pages (vertical or not, the
    // offset and the movement of an update; none: worked out from the last offset).
    void handleNarrowScroll(Qt::Orientation orientation, double offset,
                            std::optional<double> delta = {});
    bool narrowHeaderVisible() const { return m_narrowHeaderVisible; }
    // Shows the slid-away header again at once (a different page is in front).
    void showNarrowHeader();
    // Follows the scroll areas inside the content (call when the page in front changes).
    void watchScrolling();

Q_SIGNALS:
    // The window crossed the breakpoint.
    void wideChanged(bool wide);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<TilloraSidebarItem> wrapped(const QList<TilloraSidebarItem> &entries);
    void place();
    void setNarrowHeaderVisible(bool visible);
    void resetNarrowHeader();

    Options m_options;
    QPointer<QWidget> m_content;
    QList<TilloraSidebarItem> m_entries;
    QPointer<QWidget> m_wideHeader;
    QPointer<QWidget> m_narrowHeader;
    bool m_sidebarHidden = false;
    bool m_wide = true;
    bool m_narrowHeaderVisible = true;
    double m_lastScrollOffset = 0;
    double m_headerShift = 0; // 0 shown, 1 slid away
    QWidget *m_dockedHolder = nullptr;
    TilloraSidebar *m_docked = nullptr;
    QPointer<TilloraSidebar> m_drawerSidebar;
    QPointer<TilloraDrawer> m_drawer;
    QWidget *m_menuCard = nullptr;
    QVariantAnimation *m_animation = nullptr;
    QList<QPointer<QObject>> m_watched;
};

} // namespace mirvanto

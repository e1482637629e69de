#include "core/theme/operations_theme_colors.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar.h"
#include "support/appearance.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace mirvanto;
using mirvanto::test::click;
using mirvanto::test::findByName;

// The kit's module frame: the docked sidebar on wide windows and the drawer on narrow ones,
// the header of each form, entries that run their page's action (after closing the drawer), and
// the sliding narrow header.
class TestModuleFrame : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    struct Fixture
    {
        QWidget window;
        TilloraModuleFrame *frame = nullptr;
        QLabel *content = nullptr;
        QLabel *wideHeader = nullptr;
        QLabel *narrowHeader = nullptr;
        QStringList opened;
    };

    static TilloraSidebarItem entry(const QString &title, QStringList *opened)
    {
        return sidebarItem(QStringLiteral("home"), title, [opened, title] { *opened << title; });
    }

    std::unique_ptr<Fixture> make(int width, TilloraModuleFrame::Options options = {})
    {
        auto f = std::make_unique<Fixture>();
        if (options.name.isEmpty()) options.name = QStringLiteral("test");
        options.sidebarTitle = QStringLiteral("Test");
        options.sidebarGap = 10;
        options.drawerActionDelayMs = 20;
        f->frame = new TilloraModuleFrame(options, &f->window);
        f->content = new QLabel(QStringLiteral("pages"));
        f->frame->setContent(f->content);
        f->wideHeader = new QLabel(QStringLiteral("wide header"));
        f->wideHeader->setFixedHeight(60);
        f->narrowHeader = new QLabel(QStringLiteral("narrow header"));
        f->narrowHeader->setFixedHeight(64);
        f->frame->setHeaders(f->wideHeader, f->narrowHeader);
        TilloraSidebarItem group = entry(QStringLiteral("Create"), &f->opened);
        group.children = {entry(QStringLiteral("Invoice"), &f->opened)};
        f->frame->setEntries({entry(QStringLiteral("Dashboard"), &f->opened),
                              entry(QStringLiteral("Invoices"), &f->opened), group});
        f->window.resize(width, 700);
        f->frame->resize(width, 700);
        f->window.show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&f->window)); }();
        return f;
    }

private Q_SLOTS:
    // Each form shows its header, the docked sidebar only when wide, and the pages beside or
    // below; crossing the breakpoint either way switches and says so once.
    void formsSwitchAtTheBreakpoint()
    {
        auto f = make(1200);
        TilloraModuleFrame *frame = f->frame;
        QSignalSpy switches(frame, &TilloraModuleFrame::wideChanged);
        QVERIFY(frame->isWide());
        QVERIFY(f->wideHeader->isVisible());
        QVERIFY(!f->narrowHeader->isVisible());
        QVERIFY(frame->dockedSidebar()->isVisible());
        QCOMPARE(frame->dockedSidebar()->objectName(), QStringLiteral("testSidebar"));
        QCOMPARE(f->content->geometry(), QRect(260, 60, 1200 - 260, 700 - 60));

        frame->resize(999, 700);
        QVERIFY(!frame->isWide());
        QCOMPARE(switches.size(), 1);
        QCOMPARE(switches.last().first().toBool(), false);
        QVERIFY(!f->wideHeader->isVisible());
        QVERIFY(f->narrowHeader->isVisible());
        QVERIFY(!frame->dockedSidebar()->isVisible());
        QCOMPARE(f->content->geometry(), QRect(0, 64, 999, 700 - 64));
        QCOMPARE(frame->header(), f->narrowHeader);

        frame->resize(800, 700); // still narrow: no switch
        QCOMPARE(switches.size(), 1);
        frame->resize(1000, 700);
        QVERIFY(frame->isWide());
        QCOMPARE(switches.size(), 2);
        QVERIFY(frame->dockedSidebar()->isVisible());

        // A full-width page hides the docked sidebar on wide windows too.
        frame->setSidebarHidden(true);
        QVERIFY(!frame->dockedSidebar()->isVisible());
        QCOMPARE(f->content->geometry().left(), 0);
    }

    // An entry of the docked sidebar runs its action at once; one chosen in the drawer closes
    // the drawer first and runs after the delay; children run from their pop-up.
    void entriesRunTheirActions()
    {
        auto f = make(1200);
        TilloraModuleFrame *frame = f->frame;
        click(frame->dockedSidebar()->entries().at(1));
        QCOMPARE(f->opened, QStringList{QStringLiteral("Invoices")});

        frame->resize(700, 700);
        QVERIFY(!frame->drawer()); // made when first opened
        frame->openDrawer();
        QVERIFY(frame->isDrawerOpen());
        QCOMPARE(frame->drawer()->objectName(), QStringLiteral("testDrawer"));
        TilloraSidebar *drawn = frame->drawerSidebar();
        QCOMPARE(drawn->items().size(), 3);
        click(drawn->entries().at(0));
        QVERIFY(!frame->isDrawerOpen());
        QCOMPARE(f->opened.size(), 1); // not yet: the drawer closes first
        QTRY_COMPARE(f->opened.last(), QStringLiteral("Dashboard"));

        // New entries reach the drawer too.
        frame->setEntries({entry(QStringLiteral("Only"), &f->opened)});
        QCOMPARE(drawn->items().size(), 1);
        QCOMPARE(frame->dockedSidebar()->items().size(), 1);
        frame->openDrawer();
        drawn->entries().at(0)->click();
        QTRY_COMPARE(f->opened.last(), QStringLiteral("Only"));
    }

    void drawerClosesOnEscapeAndWhenWide()
    {
        auto f = make(700);
        TilloraModuleFrame *frame = f->frame;
        frame->openDrawer();
        QVERIFY(frame->isDrawerOpen());
        QSignalSpy closed(frame->drawer(), &TilloraDrawer::closed);
        QTest::keyClick(frame->drawer(), Qt::Key_Escape);
        QVERIFY(!frame->isDrawerOpen());
        QCOMPARE(closed.size(), 1);
        frame->openDrawer();
        frame->resize(1300, 700); // the docked sidebar takes over
        QVERIFY(!frame->isDrawerOpen());
    }

    // The theme's page background follows the appearance, under the header bar too, at every
    // width; a colour of the module's own stays as given.
    void theThemesBackgroundFollowsTheAppearance_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    void theThemesBackgroundFollowsTheAppearance()
    {
        QFETCH(int, width);
        mirvanto::test::useAppearance(false);
        TilloraModuleFrame::Options themed;
        themed.background = OperationsThemeColors::operationsBackground();
        const QColor light = themed.background;
        auto f = make(width, themed);
        TilloraModuleFrame::Options own;
        own.name = QStringLiteral("own");
        own.background = QColor(0x12, 0x34, 0x56);
        auto g = make(width, own);
        mirvanto::test::useAppearance(true);
        const QColor dark = OperationsThemeColors::operationsBackground();
        QVERIFY(dark != light);
        QTRY_COMPARE(f->frame->palette().color(QPalette::Window), dark);
        QCOMPARE(g->frame->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
        // Where the header bar is (its label draws no background of its own).
        QWidget *header = f->frame->header();
        QVERIFY(header && header->isVisible());
        const QPoint corner = header->mapTo(f->frame, QPoint(header->width() - 2, 2));
        const QImage shot = f->frame->grab().toImage();
        QCOMPARE(shot.pixelColor(corner).rgb(), dark.rgb());
        mirvanto::test::saveScreenshot(&f->window,
                                       QStringLiteral("module_frame_dark_%1").arg(width));
        mirvanto::test::useAppearance(false);
        QTRY_COMPARE(f->frame->palette().color(QPalette::Window), light);
    }

    // One header for both forms is kept across the switch; a replaced one goes.
    void headersAreTakenOver()
    {
        auto f = make(1200);
        QPointer<QLabel> oldWide = f->wideHeader;
        auto *shared = new QLabel(QStringLiteral("one header"));
        f->frame->setHeader(shared);
        QTRY_VERIFY(!oldWide);
        QCOMPARE(f->frame->header(), shared);
        f->frame->resize(600, 700);
        QCOMPARE(f->frame->header(), shared);
        QVERIFY(shared->isVisible());
    }

    // A narrow header's actions that grow after it was laid out (a selector that learns its
    // text) are placed again: each stays whole, inside the header and clear of the other.
    void narrowActionsFollowTheirSizes()
    {
        auto *first = new QLabel(QStringLiteral("B"));
        auto *second = new QLabel(QStringLiteral("K"));
        TilloraModuleHeader::Fields fields;
        fields.title = QStringLiteral("Inventory");
        fields.desktop = false;
        fields.actions = {first, second};
        TilloraModuleHeader header(fields);
        header.resize(800, 80);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        first->setText(QStringLiteral("Main Store (HQ)"));
        second->setText(QStringLiteral("KES - Kenyan Shilling"));
        QWidget *row = header.actionsRow();
        QTRY_COMPARE(row->width(), row->sizeHint().width());
        QVERIFY(first->width() >= first->sizeHint().width());
        QVERIFY(second->width() >= second->sizeHint().width());
        QVERIFY(!first->geometry().intersects(second->geometry()));
        QVERIFY(row->geometry().right() < header.width());
    }

    // The narrow title keeps 58 px clear of each side, 98 when there are actions; a lone refresh
    // button sits at the right without widening that room. The desktop form shows no title view.
    void narrowTitleClearance_data()
    {
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("withRefresh");
        QTest::addColumn<int>("clearance");
        QTest::newRow("nothing on the right") << false << false << 58;
        QTest::newRow("refresh only") << false << true << 58;
        QTest::newRow("an action and refresh") << true << true << 98;
    }
    void narrowTitleClearance()
    {
        QFETCH(bool, withAction);
        QFETCH(bool, withRefresh);
        QFETCH(int, clearance);
        TilloraModuleHeader::Fields fields;
        fields.title = QStringLiteral("Customers");
        fields.subtitle = QStringLiteral("   ");
        fields.desktop = false;
        fields.onMenu = [] {};
        if (withRefresh) fields.onRefresh = [] {};
        if (withAction) fields.actions = {new QLabel(QStringLiteral("B"))};
        TilloraModuleHeader header(fields);
        header.resize(420, 80);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QCOMPARE(header.titleClearance(), clearance);
        QWidget *title = header.titleBlock();
        QVERIFY(title);
        QCOMPARE(title->x(), clearance);
        QCOMPARE(title->parentWidget()->width() - title->geometry().right() - 1, clearance);
        QCOMPARE(header.actionsRow() != nullptr, withAction || withRefresh);
        if (withRefresh) {
            QWidget *refresh = header.refreshButton();
            QCOMPARE(refresh->size(), QSize(42, 42));
            QCOMPARE(refresh->mapTo(&header, QPoint(refresh->width(), 0)).x(), header.width() - 12);
        }
        QVERIFY(header.menuButton()->isVisible());

        // The same fields on the desktop: the title view stays out of sight.
        auto *view = new QLabel(QStringLiteral("custom title"));
        fields.titleView = view;
        fields.actions.clear();
        fields.desktop = true;
        TilloraModuleHeader desktop(fields);
        desktop.resize(1000, 80);
        desktop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));
        QVERIFY(desktop.dashboardHeader());
        QVERIFY(!view->isVisible());
    }

    // The floating menu button opens the drawer; the narrow header slides away while the pages
    // scroll down and comes back when they scroll up or reach the top.
    void narrowMenuAndSlidingHeader()
    {
        TilloraModuleFrame::Options options;
        options.floatingMenuButton = true;
        options.narrowHeaderHeight = 76;
        options.narrowHeaderHiddenHeight = 58;
        auto f = make(700, options);
        TilloraModuleFrame *frame = f->frame;
        QVERIFY(frame->menuButton()->isVisible());
        click(findByName<QAbstractButton>(frame, QStringLiteral("testMenuButton")));
        QVERIFY(frame->isDrawerOpen());
        frame->closeDrawer();

        QCOMPARE(f->content->geometry().top(), 76);
        frame->handleNarrowScroll(Qt::Vertical, 20, 3);
        QVERIFY(!frame->narrowHeaderVisible());
        QTRY_COMPARE(f->content->geometry().top(), 58);
        frame->handleNarrowScroll(Qt::Horizontal, 0);
        QVERIFY(!frame->narrowHeaderVisible());
        frame->handleNarrowScroll(Qt::Vertical, 15, -5); // a small move up: stays away
        QVERIFY(!frame->narrowHeaderVisible());
        frame->handleNarrowScroll(Qt::Vertical, 2);
        QVERIFY(frame->narrowHeaderVisible());
        QTRY_COMPARE(f->content->geometry().top(), 76);

        // Without a hidden height the header never slides.
        auto plain = make(700);
        plain->frame->handleNarrowScroll(Qt::Vertical, 200, 30);
        QVERIFY(plain->frame->narrowHeaderVisible());
        QVERIFY(!plain->frame->menuButton());
    }
};

MIRVANTO_TEST_MAIN(TestModuleFrame)
#include "tst_module_frame.moc"

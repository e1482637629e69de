/*
 * Checks the public landing pages from route name to painted pixels. Tests about navigation open a
 * Site, a Navigator with the app's route table, and look at the LandingScaffold of the page it
 * shows; tests about one page build that page alone at a chosen width. Many checks sit on both
 * sides of a width limit, because the pages change form with the window. A change of route
 * replaces the current page and a change of width may rebuild its widgets, so pointers are looked
 * up again after either one. Waiting checks are used where the result comes through the event
 * loop.
 */
#include "features/landing/landing_contact_page.h"
#include "features/landing/landing_faq_page.h"
#include "features/landing/landing_home_page.h"
#include "features/landing/landing_kit.h"
#include "features/landing/landing_marketing_page.h"
#include "features/landing/landing_palette.h"
#include "features/landing/landing_pricing_page.h"
#include "features/landing/landing_router.h"
#include "features/landing/landing_scaffold.h"
#include "platform/bundled_image.h"
#include "platform/navigator.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_snack_bar.h"
#include "support/appearance.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

using namespace mirvanto;
using namespace mirvanto::test;

// Lets LandingPage values travel in test columns, which are stored in QVariant.
Q_DECLARE_METATYPE(mirvanto::LandingPage)

namespace {

// A navigator in a window of `width` holding the app's route table, opened on `route`.
struct Site
{
    // Owns the window, which closes and is deleted with the Site.
    std::unique_ptr<Navigator> nav;
    // The route table goes in before replaceAll(), which needs it to turn the name into a page.
    // The window has its size by then, so the first page is laid out at the wanted width.
    explicit Site(const QString &route, int width = 1280, int height = 900)
        : nav(std::make_unique<Navigator>())
    {
        AppRouter::install(nav.get());
        nav->resize(width, height);
        nav->show();
        nav->replaceAll(route);
    }
    // Searched anew on each call because navigation replaces the current page, so a kept pointer
    // could dangle. Null before the first page is there and on pages outside the public site, such
    // as the sign-in.
    LandingScaffold *scaffold() const
    {
        return nav->currentPage() ? nav->currentPage()->findChild<LandingScaffold *>() : nullptr;
    }
};

// Callers use the result without a check, so the warning names the missing button before a null
// pointer ends the run.
QAbstractButton *button(QWidget *root, const QString &name)
{
    auto *b = root->findChild<QAbstractButton *>(name);
    if (!b) qWarning("no button %s", qPrintable(name));
    return b;
}

// Keeps the order of tiles(), so a comparison checks the order of the entries as well as their
// wording.
QStringList tileLabels(LandingMenu *menu)
{
    QStringList labels;
    for (QAbstractButton *tile : menu->tiles())
        labels << tile->text();
    return labels;
}

} // namespace

class TestLanding : public TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // The active column is the page's index in the navigation entries, which differs from the
    // order of these rows. A page has two names, "/pricing" and "/landing/pricing", and both have
    // to lead to the same page and entry.
    void routeTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<LandingPage>("page");
        QTest::addColumn<int>("active");
        QTest::newRow("home") << "/landing" << LandingPage::Home << 0;
        QTest::newRow("pricing") << "/pricing" << LandingPage::Pricing << 2;
        QTest::newRow("pricing alias") << "/landing/pricing" << LandingPage::Pricing << 2;
        QTest::newRow("contact alias") << "/landing/contact" << LandingPage::Contact << 8;
        QTest::newRow("faq") << "/faq" << LandingPage::Faq << 9;
        QTest::newRow("faq alias") << "/landing/faq" << LandingPage::Faq << 9;
        QTest::newRow("features") << "/features" << LandingPage::Features << 1;
        QTest::newRow("solutions alias") << "/landing/solutions" << LandingPage::Solutions << 3;
        QTest::newRow("industries") << "/industries" << LandingPage::Industries << 4;
        QTest::newRow("security alias") << "/landing/security" << LandingPage::Security << 5;
        QTest::newRow("partners") << "/partners" << LandingPage::Partners << 6;
        QTest::newRow("blog alias") << "/landing/blog" << LandingPage::Blog << 7;
        QTest::newRow("trailing slash") << "/landing/" << LandingPage::Home << 0;
        // A name under "/landing/" that is not listed falls back to the home page instead of
        // failing.
        QTest::newRow("unlisted sub-path") << "/landing/careers" << LandingPage::Home << 0;
        // Names are matched with their case: "/Pricing" is not "/pricing" and lands on the home
        // page.
        QTest::newRow("capitalised") << "/Pricing" << LandingPage::Home << 0;
        QTest::newRow("unlisted") << "/nowhere" << LandingPage::Home << 0;
        QTest::newRow("missing") << "" << LandingPage::Home << 0;
        // The fallback also covers names that begin like the app's own routes; only listed ones
        // open an app page.
        QTest::newRow("unlisted employee name") << "/employee/nowhere" << LandingPage::Home << 0;
        QTest::newRow("unlisted auth name") << "/auth/nowhere" << LandingPage::Home << 0;
    }
    void routeTable()
    {
        QFETCH(QString, name);
        QFETCH(LandingPage, page);
        QFETCH(int, active);
        // The mapping is checked by itself first, then through the navigator, which tells a wrong
        // table from a wrong hookup.
        QCOMPARE(LandingRouter::pageFor(name), page);
        Site site(name);
        QTRY_VERIFY(site.scaffold());
        QCOMPARE(site.scaffold()->activeIndex(), active);
        // The navigator keeps the name it was asked for, even an alias or an unlisted one; it is
        // not rewritten to the page's main name.
        QCOMPARE(site.nav->currentRouteName(), name);
    }

    // The counterpart of the unlisted "/auth/nowhere" row above: a listed app route has to open
    // its own screen, without the public site's scaffold around it.
    void appKeepsItsOwnNames()
    {
        Site site(QStringLiteral("/auth/login"));
        QTRY_VERIFY(site.nav->currentPage());
        QVERIFY(!site.scaffold());
        QTRY_VERIFY(site.nav->currentPage()->findChild<QWidget *>("loginScreen"));
    }

    void activeEntry_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("activeItem"); // "" none of the inline items
        QTest::addColumn<bool>("moreActive");
        // Home and Contact have a place in the header's row. Security, FAQ and Blog do not, so the
        // More button has to light up in their stead.
        QTest::newRow("home") << "/landing"
                              << "landingNav-landing" << false;
        QTest::newRow("security") << "/security"
                                  << "" << true;
        QTest::newRow("contact") << "/contact"
                                 << "landingNav-contact" << false;
        QTest::newRow("faq") << "/faq"
                             << "" << true;
        QTest::newRow("blog alias") << "/landing/blog"
                                    << "" << true;
    }
    void activeEntry()
    {
        QFETCH(QString, route);
        QFETCH(QString, activeItem);
        QFETCH(bool, moreActive);
        Site site(route, 1280);
        QTRY_VERIFY(site.scaffold());
        LandingScaffold *s = site.scaffold();
        QVERIFY(s->hasWideHeader());
        // The button names are built from the routes without their leading slash: "/contact" gives
        // "landingNav-contact". With an empty activeItem no name can match, so each inline button
        // has to be inactive.
        for (int index : landingPrimaryDesktopNav()) {
            const QString name =
                QStringLiteral("landingNav-") + landingNavEntries().at(index).route.mid(1);
            QCOMPARE(button(s, name)->property("active").toBool(), name == activeItem);
        }
        QCOMPARE(button(s, "landingMoreButton")->property("active").toBool(), moreActive);
        // On a narrow window the menu button shows active on every page.
        site.nav->resize(700, 900);
        // The header changes form in answer to the resize, so the test waits for it before looking
        // at the menu button.
        QTRY_VERIFY(!s->hasWideHeader());
        QVERIFY(button(s, "landingMenuButton")->property("active").toBool());
        QVERIFY(button(s, "landingMenuButton")->isVisible());
    }

    void headerFormFollowsTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The limit is 1120 px: one pixel less gives the narrow header.
        QTest::newRow("1119") << 1119 << false;
        QTest::newRow("1120") << 1120 << true;
        QTest::newRow("420") << 420 << false;
    }
    void headerFormFollowsTheWindow()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        Site site(QStringLiteral("/features"), width);
        QTRY_VERIFY(site.scaffold());
        QTRY_COMPARE(site.scaffold()->hasWideHeader(), wide);
        // Both headers exist at any width and only their visibility changes. Checking the two
        // together rules out a window with both or with neither.
        QCOMPARE(site.scaffold()->findChild<QWidget *>("landingWideHeader")->isVisible(), wide);
        QCOMPARE(site.scaffold()->findChild<QWidget *>("landingNarrowHeader")->isVisible(), !wide);
    }

    void menuEntriesAndPlacement()
    {
        Site wide(QStringLiteral("/security"), 1300);
        QTRY_VERIFY(wide.scaffold());
        LandingMenu *menu = wide.scaffold()->openMenu();
        QVERIFY(!menu->isMobile());
        // The wide menu offers only what the header's row leaves out; the narrow one further down
        // has to offer all ten entries.
        QCOMPARE(tileLabels(menu),
                 (QStringList{"Industries", "Security", "Partners", "Blog", "FAQ"}));
        // Tile 1 is Security, the page this window was opened on.
        QVERIFY(menu->tiles().at(1)->property("active").toBool());
        const QRect panel = menu->panel()->geometry();
        QCOMPARE(panel.top(), 56);
        // QRect::right() is the last pixel inside the panel, one less than its outer edge, hence
        // the extra 1. The margin left over has to be the 72 px that wideMenuRightMargin() gives
        // for 1300.
        QCOMPARE(1300 - panel.right() - 1, 72);
        QVERIFY(panel.width() <= 360);
        QCOMPARE(LandingScaffold::wideMenuRightMargin(1248), 24);
        QCOMPARE(LandingScaffold::wideMenuRightMargin(1300), 72);
        saveScreenshot(wide.nav.get(), QStringLiteral("landing_menu_wide"));
        // Closing: the choice is made at once, while the panel fades and slides back out.
        QPointer<LandingMenu> closing(menu);
        // Closing with a route both shuts the menu and navigates. The guarded pointer turns null
        // when the menu is deleted, which is how the test sees the end of the fade.
        menu->close(QStringLiteral("/faq"));
        QVERIFY(closing && closing->isClosing());
        // While it fades the menu lets mouse events through, so a second click cannot pick another
        // entry.
        QVERIFY(closing->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_COMPARE(wide.nav->currentRouteName(), QStringLiteral("/faq"));
        QTRY_VERIFY(!closing);
        // The panel comes from 98 %, anchored at its top right (wide) or bottom centre (narrow).
        const QRect place(100, 56, 300, 400);
        // A progress of 1.0 has to give the resting place exactly, so the panel does not jump when
        // the movement ends.
        QCOMPARE(LandingMenu::transitionGeometry(place, false, 1.0), place);
        const QRect wideStart = LandingMenu::transitionGeometry(place, false, 0.0);
        // 98 % of 300 by 400 is 294 by 392. The wide panel keeps its right edge and starts 10 px
        // higher; the narrow one keeps its centre and starts 32 px lower.
        QCOMPARE(wideStart.size(), QSize(294, 392));
        QCOMPARE(wideStart.right(), place.right());
        QCOMPARE(wideStart.top(), place.top() - 10);
        const QRect narrowStart = LandingMenu::transitionGeometry(place, true, 0.0);
        // Halving the width lost by the scaling can round, so the centre may be off by one pixel.
        QVERIFY(qAbs(narrowStart.center().x() - place.center().x()) <= 1);
        QCOMPARE(narrowStart.bottom(), place.bottom() + 32);

        Site narrow(QStringLiteral("/faq"), 700, 900);
        QTRY_VERIFY(narrow.scaffold());
        LandingMenu *sheet = narrow.scaffold()->openMenu();
        QVERIFY(sheet->isMobile());
        QCOMPARE(sheet->tiles().size(), 10);
        QStringList expected;
        for (const LandingNavEntry &e : landingNavEntries())
            expected << e.label;
        QCOMPARE(tileLabels(sheet), expected);
        // Two a row: Home and Features first, Contact and FAQ last.
        const auto tiles = sheet->tiles();
        // Equal y values put two tiles in one row; the x values then fix which of them comes
        // first.
        QCOMPARE(tiles[0]->y(), tiles[1]->y());
        QVERIFY(tiles[0]->x() < tiles[1]->x());
        QCOMPARE(tiles[8]->y(), tiles[9]->y());
        QVERIFY(tiles[9]->property("active").toBool());
        // Waits for the sheet to finish sliding up. It then rests 10 px above the window's lower
        // edge; the 1 turns bottom() into the outer edge.
        QTRY_COMPARE(sheet->panel()->geometry().bottom() + 1, 900 - 10);
        // In 700 px the sheet is 560 px wide and centred, which leaves 70 px on each side.
        QCOMPARE(sheet->panel()->geometry().left(), (700 - 560) / 2);
        // A window too narrow for 560 px gets a sheet with 12 px free on each side: 396 px of 420.
        QCOMPARE(LandingMenu::panelGeometry(QSize(420, 800), true, 500).left(), 12);
        QCOMPARE(LandingMenu::panelGeometry(QSize(420, 800), true, 500).width(), 420 - 24);
        // The sheet may take at most 78 % of the window's height, 702 px of 900, however many
        // entries it holds.
        QVERIFY(sheet->panel()->height() <= int(900 * 0.78));
        saveScreenshot(narrow.nav.get(), QStringLiteral("landing_menu_narrow"));
    }

    void navigationNeverDeepensTheStack()
    {
        Site site(QStringLiteral("/landing/features"), 1280);
        QTRY_VERIFY(site.scaffold());
        // The Site opens its first route by replacing, so the stack begins with one page. The
        // count has to stay there through each choice made in the header or the menu.
        QCOMPARE(site.nav->depth(), 1);
        // A header entry replaces the page, even the one of the page shown under its alias.
        button(site.scaffold(), "landingNav-features")->click();
        QTRY_COMPARE(site.nav->currentRouteName(), QString("/features"));
        QCOMPARE(site.nav->depth(), 1);
        QWidget *before = site.nav->currentPage();
        // The page already shown: nothing happens.
        button(site.scaffold(), "landingNav-features")->click();
        // That nothing happens cannot be waited for, so a short pause gives an unwanted
        // replacement time to show. The unchanged page pointer then proves that the page was not
        // rebuilt.
        QTest::qWait(20);
        QCOMPARE(site.nav->currentPage(), before);
        // The menu: closes, then replaces.
        LandingMenu *menu = site.scaffold()->openMenu();
        QPointer<LandingMenu> guard(menu);
        // Index 4 counts the five tiles of the wide menu, where FAQ is the last one.
        menu->tiles().at(4)->click(); // FAQ
        // The menu has to be gone before the route is checked; the new page would otherwise open
        // beneath a menu still on screen.
        QTRY_VERIFY(!guard);
        QTRY_COMPARE(site.nav->currentRouteName(), QString("/faq"));
        QCOMPARE(site.nav->depth(), 1);
        // Login from the menu adds one route; back returns to the public page.
        site.scaffold()->openMenu();
        button(site.scaffold()->menu(), "landingLoginButton")->click();
        // routeNames() lists the stack from the bottom up, so the public page stays below the
        // sign-in and is there to return to.
        QTRY_COMPARE(site.nav->routeNames(), (QStringList{"/faq", "/auth/login"}));
        QTRY_VERIFY(site.nav->currentPage()->findChild<QWidget *>("loginBackButton"));
        // The sign-in's back button needs to be visible as well as present, since it depends on a
        // page lying below.
        QTRY_VERIFY(site.nav->currentPage()->findChild<QWidget *>("loginBackButton")->isVisible());
        qobject_cast<QAbstractButton *>(
            site.nav->currentPage()->findChild<QWidget *>("loginBackButton"))
            ->click();
        QTRY_COMPARE(site.nav->routeNames(), QStringList{"/faq"});
        // The header's sign-in button does the same.
        button(site.scaffold(), "landingLoginButton")->click();
        QTRY_COMPARE(site.nav->depth(), 2);
    }

    void pushedPagesGoBack()
    {
        Site site(QStringLiteral("/landing"), 1280);
        QTRY_VERIFY(site.scaffold());
        QVERIFY(!site.scaffold()->findChild<QWidget *>("landingBackButton")->isVisible());
        // A button inside the page adds a route, unlike the header's entries, which replace the
        // current one.
        button(site.nav->currentPage(), "landingViewPricing")->click();
        QTRY_COMPARE(site.nav->routeNames(), (QStringList{"/landing", "/pricing"}));
        // scaffold() is called again on every try, since the page it belongs to changes while the
        // test waits.
        QTRY_VERIFY(site.scaffold() && site.scaffold()->activeIndex() == 2);
        // A plan opens the contact page on top; back returns to pricing.
        button(site.nav->currentPage(), "landingPlanButton")->click();
        QTRY_COMPARE(site.nav->routeNames(), (QStringList{"/landing", "/pricing", "/contact"}));
        QTRY_VERIFY(site.scaffold() && site.scaffold()->activeIndex() == 8);
        // The back button was hidden on the first page and has to appear here, where two routes
        // lie below.
        QTRY_VERIFY(site.scaffold()->findChild<QWidget *>("landingBackButton")->isVisible());
        site.nav->activateWindow();
        // Qt runs keyboard shortcuts only in the active window, so the Alt+Left below has to wait
        // for activation.
        QVERIFY(QTest::qWaitForWindowActive(site.nav.get()));
        QTest::keyClick(site.nav->currentPage(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(site.nav->routeNames(), (QStringList{"/landing", "/pricing"}));
    }

    // The rows agree with width divided by minTile, rounded down and kept between 1 and 3: 1180 /
    // 310 gives 3, 1180 / 260 would give 4 but stays at 3, and 259 / 260 gives 0 but becomes 1.
    // The gap between tiles plays no part in the count.
    void gridRules_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("minTile");
        QTest::addColumn<int>("columns");
        QTest::newRow("1180 pricing") << 1180 << 310 << 3;
        QTest::newRow("1180 modules") << 1180 << 260 << 3;
        QTest::newRow("652 features") << 652 << 300 << 2;
        QTest::newRow("259 modules") << 259 << 260 << 1;
        QTest::newRow("559 marketing") << 559 << 280 << 1;
        // The gap comes off afterwards, so a tile can end up below its minimum: two columns in 560
        // px are (560 - 18) / 2 = 271 px wide, not 280.
        QTest::newRow("560 marketing") << 560 << 280 << 2;
        QTest::newRow("zero") << 0 << 300 << 1;
    }
    void gridRules()
    {
        QFETCH(int, width);
        QFETCH(int, minTile);
        QFETCH(int, columns);
        QCOMPARE(landingGridColumns(width, minTile), columns);
        LandingGridLayout grid(LandingGridLayout::Mode::MinimumWidth, minTile);
        // The 18 px gaps are taken out before the division, which rounds down: 1180 px in three
        // columns gives (1180 - 36) / 3 = 381. Zero width gives a tile of zero and no division by
        // zero.
        QCOMPARE(grid.tileWidthAt(width), (width - (columns - 1) * 18) / columns);
    }

    // The hero and the footer change form at different widths. At 760 and 780 px the hero is
    // already wide while the footer is still compact, so one shared limit would fail these rows.
    void homeForms_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("heroCompact");
        QTest::addColumn<bool>("footerCompact");
        QTest::newRow("700") << 700 << true << true;
        QTest::newRow("760") << 760 << false << true;
        QTest::newRow("780") << 780 << false << true;
        QTest::newRow("808") << 808 << false << false;
    }
    void homeForms()
    {
        QFETCH(int, width);
        QFETCH(bool, heroCompact);
        QFETCH(bool, footerCompact);
        LandingHomePage page;
        page.resize(width, 900);
        page.show();
        QTRY_COMPARE(page.heroIsCompact(), heroCompact);
        QCOMPARE(page.footerIsCompact(), footerCompact);
        QCOMPARE(page.findChild<QWidget *>("landingHeroCompact")->isVisible(), heroCompact);
    }

    void homePricingCards()
    {
        LandingHomePage page;
        page.resize(1280, 900);
        page.show();
        const auto pill = page.findChildren<QWidget *>("landingBestPill");
        // Exactly one plan is marked as the best, and the next check ties the mark to the
        // Professional card.
        QCOMPARE(pill.size(), 1);
        QVERIFY(page.findChild<QWidget *>("landingHomePlan-Professional")->isAncestorOf(pill[0]));
        auto *enterprise = page.findChild<QWidget *>("landingHomePlan-Enterprise");
        // The largest plan lacks nothing, so its card may not hold a line marked as excluded.
        QVERIFY(enterprise->findChildren<QWidget *>("landingExcluded").isEmpty());
        QCOMPARE(enterprise->findChild<QAbstractButton *>("landingPlanAction")->text(),
                 QStringLiteral("Request pricing"));
        QCOMPARE(page.findChild<QWidget *>("landingHomePlan-Professional")
                     ->findChild<QAbstractButton *>("landingPlanAction")
                     ->text(),
                 QStringLiteral("Talk to sales"));
        // Four cards at 1180 px: three, then the fourth alone at the left.
        auto *grid = page.findChild<QWidget *>("landingPricingGrid");
        // The grid stops growing at 1180 px although the window has 1280, and the positions below
        // are true only once it has reached that width.
        QTRY_COMPARE(grid->width(), 1180);
        auto *starter = page.findChild<QWidget *>("landingHomePlan-Starter");
        // Three columns and four cards: the fourth starts a second row under the first card,
        // sharing its x but not its y.
        QCOMPARE(enterprise->x(), starter->x());
        QVERIFY(enterprise->y() > starter->y());
        // The preview words the Starter plan's reports line in its own way.
        QVERIFY(showsText(starter, QStringLiteral("Basic reports")));
        // The pricing page writes "Basic Reports" for the same plan, so the two texts differ only
        // in case and may not be merged.
        QVERIFY(!showsText(starter, QStringLiteral("Basic Reports")));
    }

    // The screenshot below the first screen is not decoded while the page opens; scrolled near,
    // it is, and it paints the shipped picture, not the band drawn without one.
    void homeScreenshotDecodesWhenNear()
    {
        LandingHomePage page;
        page.resize(1280, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Work queued while the page opened has to run first; a decode started that way would
        // otherwise be missed.
        QCoreApplication::processEvents();
        QVERIFY(!page.screenshotDecodingStarted());
        auto *shot = page.findChild<QWidget *>("landingScreenshot");
        QScrollArea *area = nullptr;
        // Walks up the parents until it meets the scroll area that holds the picture; its viewport
        // is needed to measure distances.
        for (QWidget *w = shot->parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        QVERIFY(area);
        // The distance from the viewport's lower edge down to the top of the picture, positive
        // while the picture is still out of sight.
        const int below =
            shot->mapTo(area->viewport(), QPoint(0, 0)).y() - area->viewport()->height();
        // Guards the test itself: if a new layout brought the picture close to the first screen,
        // the check that nothing is decoded yet would no longer mean anything.
        QVERIFY2(below > area->viewport()->height() / 2, "the screenshot is on the first screen");
        // Stops a quarter of a viewport short of the picture. With a viewport of 800 px and a
        // distance of 600, the scroll goes to 400 and leaves 200 px, so decoding has to start
        // while the picture is still out of sight.
        area->verticalScrollBar()->setValue(below - area->viewport()->height() / 4);
        QVERIFY(page.screenshotDecodingStarted());
        area->ensureWidgetVisible(shot);
        const QImage painted = shot->grab().toImage();
        // The plain band would show its own colour in the middle. A different colour there means
        // that the picture itself was painted.
        QVERIFY(painted.pixelColor(painted.rect().center()) != landing_palette::alternateBand());
    }

    // The pictures shipped with the public pages and the sign-in read the same with their format
    // named as when Qt works it out.
    void bundledPictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("scaledSize");
        QTest::newRow("logo") << ":/assets/brand_logo.png" << QSize();
        QTest::newRow("wordmark") << ":/assets/mirvanto-wordmark.png" << QSize();
        // The height keeps the picture's proportions in whole numbers: 1200 * 811 / 1536 = 633.
        // Multiplying first matters, as 811 / 1536 alone would be 0.
        QTest::newRow("screenshot")
            << ":/assets/landing/mirvanto_screenshot.png" << QSize(1200, 1200 * 811 / 1536);
    }
    void bundledPictures()
    {
        QFETCH(QString, path);
        QFETCH(QSize, scaledSize);
        QImageReader reader(path);
        // A default QSize is not valid, so the logo and the wordmark are read at their natural
        // size.
        if (scaledSize.isValid()) reader.setScaledSize(scaledSize);
        const QImage expected = reader.read();
        QVERIFY(!expected.isNull());
        QCOMPARE(readBundledImage(path, scaledSize), expected);
        // The pixmap is compared with one that Qt loads from the path alone, again without a named
        // format.
        QCOMPARE(bundledPixmap(path).toImage(), QPixmap(path).toImage());
    }

    void ledgerLines()
    {
        // Lines stand 54 px apart from 0 and have to lie below the given height: 120 gives 0, 54
        // and 108, while 108 leaves out the line that would fall on the edge itself. A height of 0
        // gives none.
        QCOMPARE(LandingLedgerGrid::linePositions(120), (QList<int>{0, 54, 108}));
        QCOMPARE(LandingLedgerGrid::linePositions(108), (QList<int>{0, 54}));
        QVERIFY(LandingLedgerGrid::linePositions(0).isEmpty());
    }

    void faqTilesOpenAlone()
    {
        for (int home = 0; home < 2; ++home) {
            // Both branches are cast because the conditional operator needs one common type, and
            // the two page classes are not convertible to each other.
            std::unique_ptr<QWidget> page(home ? static_cast<QWidget *>(new LandingHomePage)
                                               : static_cast<QWidget *>(new LandingFaqPage));
            page->resize(900, 900);
            page->show();
            auto tiles = page->findChildren<LandingFaqTile *>();
            // The home page shows five questions and the FAQ page eight; both use the same tile,
            // so both go through the same steps.
            QCOMPARE(tiles.size(), home ? 5 : 8);
            tiles[1]->toggle();
            QVERIFY(tiles[1]->isOpen());
            // Opening the second tile may open no other. The second toggle then has to close it
            // again.
            for (int i = 0; i < tiles.size(); ++i)
                QCOMPARE(tiles[i]->isOpen(), i == 1);
            tiles[1]->toggle();
            QVERIFY(!tiles[1]->isOpen());
        }
        // The FAQ page keeps which cards are open when the window crosses a width class.
        LandingFaqPage faq;
        faq.resize(900, 900);
        faq.show();
        faq.findChildren<LandingFaqTile *>()[3]->toggle();
        faq.resize(1200, 900);
        QTRY_COMPARE(faq.sizeClass(), 2);
        // The tiles are searched again and counted, because the page may rebuild them on a change
        // of width class. The fourth tile has to be open even if it is a new widget.
        QTRY_VERIFY(faq.findChildren<LandingFaqTile *>().size() == 8);
        QVERIFY(faq.findChildren<LandingFaqTile *>()[3]->isOpen());
        // Widths below 700 are class 0, where 0 as the content width means no limit. From 700 the
        // limit is 980 px and from 1100 it is 1240 px.
        QCOMPARE(LandingFaqPage::maxContentWidth(LandingFaqPage::sizeClassOf(699)), 0);
        QCOMPARE(LandingFaqPage::maxContentWidth(LandingFaqPage::sizeClassOf(700)), 980);
        QCOMPARE(LandingFaqPage::maxContentWidth(LandingFaqPage::sizeClassOf(1100)), 1240);
    }

    // The eyebrow is the page's name in capitals and the call to action uses it in small letters,
    // so each row checks both spellings.
    void marketingPages_data()
    {
        QTest::addColumn<LandingPage>("page");
        QTest::addColumn<QString>("eyebrow");
        QTest::addColumn<QString>("cta");
        QTest::addColumn<int>("cards");
        QTest::newRow("security") << LandingPage::Security << "SECURITY"
                                  << "Ready to improve security?" << 4;
        QTest::newRow("blog") << LandingPage::Blog << "BLOG"
                              << "Ready to improve blog?" << 4;
        QTest::newRow("features") << LandingPage::Features << "FEATURES"
                                  << "Ready to improve features?" << 6;
    }
    void marketingPages()
    {
        QFETCH(LandingPage, page);
        QFETCH(QString, eyebrow);
        QFETCH(QString, cta);
        QFETCH(int, cards);
        LandingMarketingPage p(LandingMarketingSpec::of(page));
        p.resize(800, 900);
        p.show();
        // The page takes its active entry from the same table the router uses, so the header and
        // the routes cannot drift apart.
        QCOMPARE(p.scaffold()->activeIndex(), LandingRouter::navIndexOf(page));
        QCOMPARE(p.findChild<TilloraLabel *>("landingMarketingEyebrow")->plainText(), eyebrow);
        QCOMPARE(p.findChild<TilloraLabel *>("landingCtaTitle")->plainText(), cta);
        QCOMPARE(p.findChildren<QWidget *>("landingMarketingCard").size(), cards * 1);
        // 800 px: wide hero, stacked detail, column call to action.
        QTRY_VERIFY(!p.heroIsCompact());
        QVERIFY(p.detailIsStacked());
        QVERIFY(p.ctaIsColumn());
        // From 800 to 1280 px the detail and the call to action change form, while the hero is
        // wide already at 800.
        p.resize(1280, 900);
        QTRY_VERIFY(!p.detailIsStacked());
        QVERIFY(!p.ctaIsColumn());
    }

    void pricingPlans()
    {
        LandingPricingPage page;
        page.resize(1280, 900);
        page.show();
        QCOMPARE(page.findChildren<QWidget *>("landingPlanRibbon").size(), 1);
        auto *pro = page.findChild<QWidget *>("landingPlan-Professional");
        // The Professional card carries no name chip, unlike the Starter card checked next.
        QVERIFY(!pro->findChild<QWidget *>("landingPlanChip"));
        auto *starter = page.findChild<QWidget *>("landingPlan-Starter");
        QCOMPARE(starter->findChild<QWidget *>("landingPlanChip")
                     ->findChild<TilloraLabel *>()
                     ->plainText(),
                 QStringLiteral("Starter"));
        QVERIFY(showsText(starter, QStringLiteral("Basic Reports")));
        // The button texts are counted instead of read by position, so the order of the cards does
        // not matter: one plan asks for contact and three offer a choice.
        QStringList buttons;
        for (auto *b : page.findChildren<QAbstractButton *>("landingPlanButton"))
            buttons << b->text();
        QCOMPARE(buttons.count(QStringLiteral("Contact Sales")), 1);
        QCOMPARE(buttons.count(QStringLiteral("Choose Plan")), 3);
        QVERIFY(page.findChild<QWidget *>("landingPlan-Enterprise")
                    ->findChildren<QWidget *>("landingPlanExcluded")
                    .isEmpty());
        QCOMPARE(page.findChildren<QWidget *>("landingPlanPeriod").size(), 4);
        // 699 px is the widest window of the narrowest class.
        page.resize(699, 900);
        QTRY_COMPARE(page.sizeClass(), 0);
    }

    void contactChecks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("email");
        QTest::newRow("empty") << ""
                               << "This field is required"
                               << "Email is required";
        // Blanks alone count as empty, and for the email the message about a missing address wins
        // over the one about its form.
        QTest::newRow("blanks") << "   "
                                << "This field is required"
                                << "Email is required";
        QTest::newRow("no at sign") << "ana.example.com"
                                    << ""
                                    << "Enter a valid email";
        QTest::newRow("no dot") << "ana@example"
                                << ""
                                << "Enter a valid email";
        QTest::newRow("valid with blanks") << "  ana@example.com "
                                           << ""
                                           << "";
        // The check only wants an at sign and a dot somewhere in the text, so a dot before the
        // sign passes. It is no full check of an address.
        QTest::newRow("signs in any order") << "a.b@c"
                                            << ""
                                            << "";
    }
    void contactChecks()
    {
        QFETCH(QString, text);
        QFETCH(QString, required);
        QFETCH(QString, email);
        // No value means no complaint, which the columns write as empty text.
        QCOMPARE(LandingContactPage::required(text).value_or(QString()), required);
        QCOMPARE(LandingContactPage::email(text).value_or(QString()), email);
    }

    // Below 700 px the form and the contact cards stack and the send button fills the card; from
    // 700 px they share a row 6 : 4 in a column of at most 980 px, from 1100 px of 1320 px.
    void contactLayoutByWidth_data()
    {
        // A maxList of 0 stands for no limit: the list then takes the whole viewport.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::addColumn<int>("maxList");
        QTest::newRow("699") << 699 << true << 0;
        QTest::newRow("700") << 700 << false << 980;
        QTest::newRow("1099") << 1099 << false << 980;
        QTest::newRow("1100") << 1100 << false << 1320;
        QTest::newRow("1500") << 1500 << false << 1320;
    }
    void contactLayoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        QFETCH(int, maxList);
        LandingContactPage page;
        page.resize(width, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The page settles into its width class after the resize, and the short wait that follows
        // lets the layout finish before positions are read.
        QTRY_COMPARE(page.sizeClass(), LandingSubpage::sizeClassOf(width));
        QTest::qWait(20);
        auto *form = page.findChild<QWidget *>(QStringLiteral("contactForm"));
        QVERIFY(form);
        // The list and the panel are reached as the parents of named widgets. Wrapping the form or
        // an info card in another container would change what is measured here.
        QWidget *list = form->parentWidget();
        QWidget *panel =
            page.findChild<QWidget *>(QStringLiteral("contactInfoCard"))->parentWidget();
        QScrollArea *scroll = nullptr;
        for (QWidget *w = list; w && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QScrollArea *>(w);
        QVERIFY(scroll);
        const int viewport = scroll->viewport()->width();
        // The limit bites only where the viewport is wider. At 1100 px the 1320 px column simply
        // fills the viewport; at 1500 px it stops at 1320.
        QCOMPARE(list->width(), maxList ? std::min(maxList, viewport) : viewport);

        auto *name = page.findChild<QWidget *>(QStringLiteral("contactName"));
        auto *email = page.findChild<QWidget *>(QStringLiteral("contactEmail"));
        auto *send = page.findChild<QWidget *>(QStringLiteral("contactSend"));
        // The form card's inner margin, which is smaller in the stacked form; the send button
        // fills what lies between the two margins.
        const int pad = stacked ? 16 : 22;
        if (stacked) {
            QCOMPARE(panel->width(), form->width());
            QVERIFY(panel->y() >= form->geometry().bottom() + 14);
            QVERIFY(email->mapTo(form, QPoint()).y() > name->mapTo(form, QPoint()).y());
            QCOMPARE(send->width(), form->width() - 2 * pad);
        } else {
            QCOMPARE(panel->y(), form->y());
            // The gap between the form and the contact cards is 18 px; the extra 1 makes up for
            // right() being the last pixel inside.
            QCOMPARE(panel->x() - form->geometry().right() - 1, 18);
            // 6 : 4, but the contact cards never narrower than their one-line values.
            QVERIFY(qAbs(form->width() - (form->width() + panel->width()) * 6 / 10) <= 2 ||
                    panel->width() == panel->minimumSizeHint().width());
            QCOMPARE(email->mapTo(form, QPoint()).y(), name->mapTo(form, QPoint()).y());
            QVERIFY(qAbs(email->width() - name->width()) <= 1);
            QVERIFY(send->width() < form->width() / 2);
        }

        // The introduction shows all its lines, and its circles stay inside the text block.
        auto *text = page.findChild<QLabel *>(QStringLiteral("contactHeroText"));
        // A label lower than this would cut off the last of its wrapped lines.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        auto *hero = page.findChild<QWidget *>(QStringLiteral("contactHero"));
        const QImage shot = hero->grab().toImage();
        const int heroPad = stacked ? 18 : 28;
        // This point lies 12 px from the top right corner, outside the block's padding, and has to
        // stay white. The next one lies 20 px inside the padding, where a circle has to show.
        QCOMPARE(shot.pixelColor(hero->width() - 12, 12), QColor(Qt::white));
        QVERIFY(shot.pixelColor(hero->width() - heroPad - 20, heroPad + 20) != QColor(Qt::white));

        // A card's soft shadow shows beyond its box, not cut square at its edges.
        const QImage whole = page.grab().toImage();
        // Compares a point 3 px left of the card with one 10 px further out. The nearer one has to
        // be darker, which fails if the shadow is clipped at the card's edge.
        const QPoint side = form->mapTo(&page, QPoint(-3, 120));
        QVERIFY(whole.pixelColor(side).lightness() <
                whole.pixelColor(side - QPoint(10, 0)).lightness());
        saveScreenshot(&page, QStringLiteral("landing_contact_layout_%1").arg(width));
    }

    // The fields keep their 14 px (one line) and 16 px (message) inner spacing above and below
    // the text, with room for six lines in the message.
    void contactFieldSpacing()
    {
        LandingContactPage page;
        page.resize(1280, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (const char *name : {"contactName", "contactEmail", "contactBusiness"}) {
            auto *line = page.findChild<QLineEdit *>(QString::fromLatin1(name));
            // Two spacings of 14 px plus one line of text. The line's height comes from the font,
            // so the check holds for whichever font is in use.
            QVERIFY(line->height() >= 2 * 14 + line->fontMetrics().height());
        }
        auto *message = page.findChild<QPlainTextEdit *>(QStringLiteral("contactMessage"));
        QVERIFY(message->viewport()->height() >= 6 * message->fontMetrics().lineSpacing());
        // The viewport is the area the text is drawn in; what the widget has beyond it is the
        // spacing, at least 32 px for both sides together.
        QVERIFY(message->height() - message->viewport()->height() >= 2 * 16);
    }

    // An empty field shows its hint at 13 px in #9CA3AF, smaller and lighter than typed text,
    // which keeps its 14 px in #111827.
    void contactFieldHints_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::newRow("name") << "contactName"
                              << "Enter your full name";
        QTest::newRow("email") << "contactEmail"
                               << "Enter your email";
        QTest::newRow("business") << "contactBusiness"
                                  << "Enter your business name";
        QTest::newRow("message") << "contactMessage"
                                 << "Tell us how we can help";
    }
    void contactFieldHints()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        LandingContactPage page;
        page.resize(1280, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *field = page.findChild<QWidget *>(name);
        QVERIFY(field);
        // A focused field would draw its caret, which would count as ink and spoil both the colour
        // and the width.
        if (QWidget *focused = page.focusWidget()) focused->clearFocus();
        // The darkest pixel inside the field's border and the width of what is drawn there.
        const auto ink = [field] {
            const QImage image = field->grab().toImage();
            const QColor fill = landing_palette::fieldFill();
            QColor darkest = fill;
            // Starting from the wrong ends makes the first inked pixel set both limits. If nothing
            // is drawn, the width comes out negative and the comparison fails.
            int left = image.width(), right = -1;
            // The margins of 10 and 4 px keep the field's border out of the measurement.
            for (int y = 4; y < image.height() - 4; ++y)
                for (int x = 10; x < image.width() - 10; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.lightness() < darkest.lightness()) darkest = c;
                    // Only pixels clearly darker than the fill count towards the width, so the
                    // faint edges of smoothed letters do not widen it.
                    if (fill.lightness() - c.lightness() > 40) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            return std::pair{darkest, right - left + 1};
        };
        const auto near = [](const QColor &a, const QColor &b) {
            // Thin smoothed strokes may not reach the full text colour, so each channel may be off
            // by up to 8.
            return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
                   std::abs(a.blue() - b.blue()) <= 8;
        };
        const auto [hintInk, hintWidth] = ink();
        QVERIFY2(near(hintInk, landing_palette::gray400()), qPrintable(hintInk.name()));
        QFont small = field->font();
        small.setPixelSize(13);
        QFont typed = field->font();
        typed.setPixelSize(14);
        // The bounding rectangle is used because it measures the drawn letters, as ink() does, and
        // not the advance to a following letter.
        const int expected = QFontMetrics(small).boundingRect(hint).width();
        QVERIFY2(std::abs(hintWidth - expected) <= 3,
                 qPrintable(QStringLiteral("%1 drawn, %2 expected").arg(hintWidth).arg(expected)));
        // Guards the size check: the same hint at 14 px has to be more than 3 px wider than what
        // was drawn, or the tolerance above could not tell the two sizes apart.
        QVERIFY(QFontMetrics(typed).boundingRect(hint).width() - hintWidth > 3);
        // The form shows the hints of all four fields at once, so one row's picture is enough.
        if (name == QLatin1String("contactName"))
            saveScreenshot(page.findChild<QWidget *>(QStringLiteral("contactForm")),
                           QStringLiteral("landing_contact_hints"));

        // The hint itself is typed in, so both measurements use the same letters and differ only
        // in size and colour. The message is the one field that is not a line edit, which makes
        // the cast in the other branch valid.
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->setText(hint);
        else
            static_cast<QPlainTextEdit *>(field)->setPlainText(hint);
        const auto [typedInk, typedWidth] = ink();
        QVERIFY2(near(typedInk, landing_palette::gray900()), qPrintable(typedInk.name()));
        QVERIFY(std::abs(typedWidth - QFontMetrics(typed).boundingRect(hint).width()) <= 3);
    }

    void contactFormSaysItSendsNothing()
    {
        LandingContactPage page;
        page.resize(1280, 900);
        page.show();
        // Sending with empty fields is refused. The complaints come in the order name, email,
        // business, message, and only the email has wording of its own.
        QVERIFY(!page.send());
        QCOMPARE(page.errors(), (QStringList{"This field is required", "Email is required",
                                             "This field is required", "This field is required"}));
        page.findChild<QLineEdit *>("contactName")->setText(QStringLiteral("Ana"));
        page.findChild<QLineEdit *>("contactEmail")->setText(QStringLiteral("ana@example.com"));
        page.findChild<QLineEdit *>("contactBusiness")->setText(QStringLiteral("Ana's shop"));
        page.findChild<QPlainTextEdit *>("contactMessage")->setPlainText(QStringLiteral("Hi"));
        // A width class change keeps what was typed.
        page.resize(600, 900);
        // Falling below 700 px changes the form's layout, so the fields are looked up again before
        // their text is read.
        QTRY_COMPARE(page.sizeClass(), 0);
        QCOMPARE(page.findChild<QLineEdit *>("contactName")->text(), QStringLiteral("Ana"));
        button(&page, "contactSend")->click();
        // Each field keeps its place in the list, so a form without complaints gives four empty
        // texts and not an empty list.
        QCOMPARE(page.errors(), (QStringList{"", "", "", ""}));
        QWidget *bar = activeTilloraSnackBar(&page);
        QVERIFY(bar);
        const QString said = bar->property("text").toString();
        // Even a complete form is not sent anywhere. The message has to admit that and give the
        // email address and phone number to use instead.
        QVERIFY(said.contains(QStringLiteral("does not send")));
        QVERIFY(said.contains(LandingContactDetails::email()));
        QVERIFY(said.contains(LandingContactDetails::phone()));
        // What was typed stays in the form, so the visitor can still copy it.
        QCOMPARE(page.findChild<QLineEdit *>("contactEmail")->text(),
                 QStringLiteral("ana@example.com"));
    }

    // The public pages keep their own light look in either theme: a switch to dark and back
    // leaves nothing of either theme behind.
    void followsThemeSwitch_data()
    {
        QTest::addColumn<QString>("route");
        for (const char *route :
             {"/landing", "/features", "/pricing", "/security", "/contact", "/faq"})
            QTest::newRow(route) << QString::fromLatin1(route);
    }
    void followsThemeSwitch()
    {
        QFETCH(QString, route);
        Site site(route, 1280, 900);
        QTRY_VERIFY(site.scaffold());
        // The route without its slash names the pictures, "/faq" giving "landing_faq". The whole
        // window is checked, header and footer included.
        checkFollowsTheme(site.nav.get(), QStringLiteral("landing_") + route.mid(1));
    }

    void screenshots()
    {
        const QStringList routes = {"/landing",  "/features", "/pricing",
                                    "/security", "/contact",  "/faq"};
        // One page a route, laid out at each width in turn: a page follows its window's width,
        // and building it is most of the cost.
        for (const QString &route : routes) {
            // The window opens at the smallest width and only grows from there, through one page
            // for each route.
            Site site(route, 420, 900);
            QTRY_VERIFY(site.scaffold());
            for (int width : {420, 800, 1280}) {
                site.nav->resize(width, 900);
                // The page has to have taken the new width before its picture is saved, or the
                // file would show the layout of the width before.
                QTRY_COMPARE(site.scaffold()->width(), width);
                QTest::qWait(10);
                saveScreenshot(site.nav.get(),
                               QStringLiteral("landing_%1_%2").arg(route.mid(1)).arg(width));
            }
        }
        // The appearance is switched before the dark Site is built, so its page is made in dark
        // from the start, and it is set back to light at the end.
        useAppearance(true);
        Site dark(QStringLiteral("/landing"), 1280, 900);
        QTRY_VERIFY(dark.scaffold());
        saveScreenshot(dark.nav.get(), QStringLiteral("landing_landing_1280_dark"));
        useAppearance(false);
    }

    // The public pages (the landing home, pricing, sign-in, sign-up, forgot password) fit the
    // window at 420, 800 and 1400 px in both appearances.
    void publicPagesFit_data() { addFitRows(FitRows::widthsInOne); }
    void publicPagesFit()
    {
        QFETCH(bool, dark);
        // Set up before any page is built and kept until the end of the test, so all five pages
        // are built in the row's appearance.
        const InAppearance appearance(dark);
        for (const QString &route :
             {QStringLiteral("/landing"), QStringLiteral("/pricing"), AppRoutes::kLogin,
              AppRoutes::kSignup, AppRoutes::kForgotPassword}) {
            Site site(route, 1400, 900);
            QTRY_VERIFY(site.nav->currentPage());
            // The pages include app screens without a scaffold to wait for, so a fixed pause gives
            // them time to settle.
            QTest::qWait(100);
            const QString name =
                QStringLiteral("public") + QString(route).replace(QLatin1Char('/'), '_');
            // A failed check inside a helper only leaves the helper, so the result is tested here
            // to stop at the first page that does not fit.
            if (!checkFitsAtEveryWidth(site.nav.get(), name, 900, dark)) return;
        }
    }
};

// The class is defined in this source file, so its meta-object code has to follow it.
MIRVANTO_TEST_MAIN(TestLanding)
#include "tst_landing.moc"

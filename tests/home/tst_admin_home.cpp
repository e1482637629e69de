/*
 * Drives the admin home and its headers against a local fake server and checks their layout,
 * tiles, navigation and switching between the lite and pro dashboards. A HomeHost puts the real
 * home under /admin in a navigator and answers other routes with a labelled stub page, so a test
 * can see where a tile led. The server, the stored preferences, the appearance and the installed
 * factories are shared between tests. setUp puts back the routes, the request log, the business
 * name and the light appearance, and a test that changes other shared state sets it itself.
 * Replies and preferences that shape the home are set before the HomeHost is built, because
 * opening it starts the reads.
 */
#include "core/business/tillora_business_settings_state.h"
#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "core/user/tillora_user_settings_state.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/home/pro/admin_pro_dashboard_screen.h"
#include "features/admin/notifications/tillora_notification_bell.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/dashboard_header.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_profile_hooks.h"
#include "shared/widgets/tillora_user_profile_button.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QJsonObject>
#include <QLabel>

#include <cmath>
#include <memory>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

namespace {

// A root navigator with the home and stand-ins for the pages its tiles open.
struct HomeHost
{
    // The stub factory holds a pointer to this struct, so a HomeHost must stay where it was built
    // and not be copied or moved.
    Navigator navigator;
    QString lastRoute;
    // Filled when a stub page is built, so it holds the arguments of the last route other than
    // /admin.
    QVariantMap lastArguments;

    // The routes are registered before replaceAll opens /admin, and the window is sized and shown
    // first, so the home is built in a navigator that already has the width under test.
    explicit HomeHost(int width)
    {
        navigator.registerRoute(QStringLiteral("/admin"),
                                [](const RouteArgs &) { return new AdminDashboardScreen; });
        navigator.setUnknownRouteFactory([this](const RouteArgs &args) {
            lastRoute = args.name;
            lastArguments = args.arguments;
            auto *page = new QLabel(args.name);
            page->setObjectName(QStringLiteral("stubPage"));
            return page;
        });
        navigator.resize(width, 860);
        navigator.show();
        navigator.replaceAll(QStringLiteral("/admin"));
    }
    // Looks the home up by type and object name on each call and gives null when there is none,
    // which is why tests verify the result before using it.
    AdminDashboardScreen *home() const
    {
        return navigator.findChild<AdminDashboardScreen *>(QStringLiteral("adminHomePage"));
    }
};

// Counts rows as the number of distinct y positions, and perRow as the tiles that share the first
// tile's y. Fourteen tiles laid out five across have three distinct tops, so the result is 3 with
// perRow 5. The positions mean something only once the grid is laid out, so callers wait for that
// first.
int rowsOf(const AdminTileGrid *grid, int *perRow)
{
    QList<int> tops;
    for (const AdminHomeTile *tile : grid->tiles())
        if (!tops.contains(tile->y())) tops << tile->y();
    if (perRow) {
        *perRow = 0;
        // tops.first() is reached only inside a loop over the tiles, so an empty grid gives 0 rows
        // and 0 per row instead of reading an empty list.
        for (const AdminHomeTile *tile : grid->tiles())
            if (tile->y() == tops.first()) ++*perRow;
    }
    return int(tops.size());
}

} // namespace

// Qt Test calls the private slots as tests in the order they are declared, and a slot named with
// _data supplies the rows for the slot of the same name.
class TestAdminHome : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // One server serves the whole class, so its routes and request log carry over from test to
    // test until setUp clears them.
    FakeServer m_server;

    // Waits for the change to finish, so widgets built after this call start in the new
    // appearance.
    void setAppearance(TilloraAppearanceMode mode)
    {
        waitForTask(ThemeController::instance()->setAppearanceMode(mode));
    }

private Q_SLOTS:
    // Runs once before the tests, since setUp needs the address of a running server.
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        // The headers' bell, as the app wires it.
        TilloraProfileHooks::setNotificationBellFactory(
            [](QWidget *parent) -> QWidget * { return new TilloraNotificationBell(22, parent); });
        ApiClient::setServerAddress(m_server.url());
        m_server.clearRoutes();
        // Tests compare request counts with exact numbers, so requests left from an earlier test
        // would break them.
        m_server.clearRequests();
        m_server.on("GET", "notifications/unread-count/",
                    FakeReply::json(200, R"({"count": 3, "latest_id": 9})"));
        // The home starts in lite mode. Tests that move it to pro bring it back to lite
        // themselves.
        m_server.on("GET", "accounts/profile/",
                    FakeReply::json(200, R"({"username": "owner", "dashboard_mode": "lite"})"));
        // With services off the Services tile is absent by default; the test that needs it
        // replaces this reply before opening the home.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, R"({"services_enabled": false})"));
        m_server.on("GET", "branches/me/",
                    FakeReply::json(200, R"({"branches": [], "primary_branch": null})"));
        // Only business_name is reset here. Tests that depend on business_json store their own
        // value first.
        PreferencesStore::setString(QStringLiteral("business_name"),
                                    QStringLiteral("Demo Traders"));
        // screenAtEveryWidth leaves the dark appearance set after its dark rows, so the light one
        // is put back here.
        setAppearance(TilloraAppearanceMode::light);
    }

private Q_SLOTS:
    // The rows sit on both sides of the limits: 679 is compact and 680 is not, 980 has four
    // columns and 1280 has five. The wide rows' spacing matches 18 + 8 × (scale − 1), so at 2000
    // it is 18 + 8 × 0.32 = 20.56.
    void layoutForWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("aspect");
        QTest::newRow("359") << 359 << true << 3 << 0.96 << 8.0 << 0.72;
        QTest::newRow("679") << 679 << true << 3 << 0.96 << 8.0 << 0.8;
        QTest::newRow("680") << 680 << false << 3 << 1.0 << 18.0 << 1.08;
        QTest::newRow("980") << 980 << false << 4 << 1.0 << 18.0 << 1.08;
        QTest::newRow("1280") << 1280 << false << 5 << 1.1133 << 18.907 << 0.9701;
        QTest::newRow("2000") << 2000 << false << 5 << 1.32 << 20.56 << 0.8710;
    }
    void layoutForWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QFETCH(int, columns);
        QFETCH(double, scale);
        QFETCH(double, spacing);
        QFETCH(double, aspect);
        const AdminHomeLayout layout = AdminHomeLayout::forWidth(width);
        QCOMPARE(layout.compact, compact);
        QCOMPARE(layout.columns, columns);
        // The table's figures are rounded, so they are compared with a margin wider than the
        // rounding: four decimals are off by at most 0.00005, and the three decimals of the
        // spacing by at most 0.0005.
        QVERIFY(std::abs(layout.scale - scale) < 1e-4);
        QVERIFY(std::abs(layout.spacing - spacing) < 1e-3);
        QVERIFY(std::abs(layout.aspect - aspect) < 1e-4);
    }

    // Compares the list with both flags off and both on. With both on, Services enters at index 1
    // and moves the later tiles down by one, so Wallet stands at index 4 where Money Accounts
    // stood at index 3.
    void tileList()
    {
        const auto labels = [](const QList<AdminHomeTileEntry> &tiles) {
            QStringList out;
            for (const auto &t : tiles)
                out << t.label;
            return out;
        };
        const auto wide = adminHomeTiles(false, false);
        // Only the first five labels are compared by name; the count and the last tile cover the
        // rest of the list loosely.
        QCOMPARE(labels(wide).mid(0, 5),
                 QStringList({"Sales", "Purchases", "Customers", "Money Accounts", "Inventory"}));
        QCOMPARE(wide.size(), 14);
        QCOMPARE(wide.first().color, QColor(0xFF3B73D5));
        QCOMPARE(wide.last().label, QStringLiteral("Plans"));
        QVERIFY(wide.last().opensPlans);
        // The Plans colour lies 65 % of the way from the Sales tile's colour to the Services
        // tile's. Red, for example, goes from 59 towards 154 and lands near 121.
        QCOMPARE(wide.last().color, lerpColor(QColor(0xFF3B73D5), QColor(0xFF9A57D3), 0.65));
        const auto compact = adminHomeTiles(true, true);
        QCOMPARE(labels(compact).mid(0, 5),
                 QStringList({"Sales", "Services", "Purchases", "Customers", "Wallet"}));
        QCOMPARE(compact.at(1).color, QColor(0xFF9A57D3));
        QCOMPARE(compact.at(4).route, QStringLiteral("/admin/wallet"));
    }

    void screenAtEveryWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("appearance");
        // Six widths times two appearances give twelve rows, named like "359 light".
        for (int width : {359, 679, 680, 980, 1280, 2000})
            for (const char *appearance : {"light", "dark"})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 %2").arg(width).arg(QLatin1String(appearance))))
                    << width << QString::fromLatin1(appearance);
    }
    void screenAtEveryWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, appearance);
        // Set before the host exists, so the home is built in this appearance and not switched to
        // it.
        setAppearance(appearanceModeFromStorage(appearance));
        HomeHost host(width);
        AdminDashboardScreen *home = host.home();
        QVERIFY(home);
        // setUp emptied the log, so the one request counted here is the read started by opening
        // this home.
        QTRY_COMPARE(m_server.requestsTo("GET", "business-settings/me/").size(), 1);
        const AdminHomeLayout expected = AdminHomeLayout::forWidth(width);
        QCOMPARE(home->isCompact(), expected.compact);
        QCOMPARE(home->currentLayout().columns, expected.columns);
        if (expected.compact) {
            QVERIFY(qobject_cast<ResponsiveAdminDashboardHeader *>(home->header()));
            QVERIFY(home->tileLabels().contains(QStringLiteral("Wallet")));
            QVERIFY(!home->tileLabels().contains(QStringLiteral("Money Accounts")));
        } else {
            QVERIFY(qobject_cast<DashboardHeader *>(home->header()));
            QVERIFY(home->tileLabels().contains(QStringLiteral("Money Accounts")));
        }
        QVERIFY(!home->tileLabels().contains(QStringLiteral("Services")));
        // The checks below read tile positions and divide by a tile's height, so they wait for the
        // grid to give its tiles a size.
        QTRY_VERIFY(home->tileGrid()->tiles().first()->width() > 0);
        int perRow = 0;
        rowsOf(home->tileGrid(), &perRow);
        QCOMPARE(perRow, expected.columns);
        const AdminHomeTile *first = home->tileGrid()->tiles().first();
        // Tiles have whole pixel sizes, so the ratio can only come close. A tile 110 wide at
        // aspect 0.8 would need a height of 137.5, and 137 or 138 gives about 0.803 or 0.797.
        QVERIFY(std::abs(double(first->width()) / first->height() - expected.aspect) < 0.03);
        QVERIFY(first->x() >= expected.sidePadding - 1);
        // Runs the event loop briefly so pending repaints are done before the screenshot.
        QTest::qWait(50);
        test::saveScreenshot(&host.navigator,
                             QStringLiteral("admin_home_%1_%2").arg(width).arg(appearance));
    }

    // Opened in light, the wide and the compact home follow a switch to dark and back.
    void followsThemeSwitch_data()
    {
        // The two widths lie on either side of the 680 limit, so both headers and both tile lists
        // go through the switch.
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("compact") << 420;
    }
    void followsThemeSwitch()
    {
        QFETCH(int, width);
        HomeHost host(width);
        QVERIFY(host.home());
        QTRY_COMPARE(m_server.requestsTo("GET", "business-settings/me/").size(), 1);
        QTRY_VERIFY(host.home()->tileGrid()->tiles().first()->width() > 0);
        test::checkFollowsTheme(&host.navigator, QStringLiteral("admin_home_%1").arg(width));
    }

    // Going from 1280 to 600 crosses the 680 limit, which exchanges the header for one of another
    // class. The header is therefore asked for again on each check and no pointer to it is kept
    // across the resize.
    void resizingSwitchesTheHeaderAndTiles()
    {
        HomeHost host(1280);
        AdminDashboardScreen *home = host.home();
        QVERIFY(home);
        QVERIFY(qobject_cast<DashboardHeader *>(home->header()));
        host.navigator.resize(600, 860);
        QTRY_VERIFY(qobject_cast<ResponsiveAdminDashboardHeader *>(home->header()));
        QVERIFY(home->tileLabels().contains(QStringLiteral("Wallet")));
        QCOMPARE(home->currentLayout().columns, 3);
    }

    // The home first takes the setting from the server's reply, then follows a change applied to
    // the shared state while it is open. With the tile gone, Purchases moves up to index 1.
    void servicesTileFollowsTheBusinessSettings()
    {
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, R"({"services_enabled": true})"));
        HomeHost host(1000);
        AdminDashboardScreen *home = host.home();
        QVERIFY(home);
        // value(1) gives an empty string when the list is too short, so polling while the tiles
        // are rebuilt cannot read past the end.
        QTRY_COMPARE(home->tileLabels().value(1), QStringLiteral("Services"));
        waitForTask(TilloraBusinessSettingsState::apply(QJsonObject{{"services_enabled", false}}));
        QTRY_COMPARE(home->tileLabels().value(1), QStringLiteral("Purchases"));
    }

    // Without the owner's dashboard installed, the pro home logs the fault and says so beside
    // the header, whose profile menu still leads back to the lite home.
    void anUnwiredOwnerDashboardSaysSo()
    {
        // Echoes the mode that was sent, so the reply agrees with the change being stored.
        m_server.on("PATCH", "accounts/profile/", [](const test::FakeRequest &request) {
            return FakeReply::json(
                200, QJsonObject{{"dashboard_mode",
                                  request.jsonObject().value(QStringLiteral("dashboard_mode"))}});
        });
        // The factory is static and outlives this test, so the real one is installed again at the
        // end for the tests that follow.
        AdminDashboardScreen::setProDashboardFactory({});
        // The mode is already pro when the home is built, so it opens straight into the pro form.
        waitForTask(TilloraUserSettingsState::setDashboardMode(QStringLiteral("pro")));
        // Has to be announced before the message is logged. Qt Test also fails the test if the
        // message never comes, so this line checks the logging as well.
        QTest::ignoreMessage(QtCriticalMsg, "home: no owner's dashboard is installed");
        {
            // The inner scope destroys the host before the factory and the mode are put back, so
            // no open home reacts to those changes.
            HomeHost host(1280);
            AdminDashboardScreen *home = host.home();
            QVERIFY(home);
            QTRY_VERIFY(home->isShowingPro());
            QWidget *failure = nullptr;
            // The lookup is repeated on each poll because the widget may not exist yet, and the
            // visibility is read only once it has been found.
            QTRY_VERIFY((failure = home->findChild<QWidget *>(
                             QStringLiteral("proDashboardUnavailable"))) != nullptr &&
                        failure->isVisible());
            QVERIFY(home->findChild<QWidget *>(QStringLiteral("homeProfileButton")));
            test::saveScreenshot(&host.navigator, QStringLiteral("admin_home_pro_unwired"));
        }
        AdminDashboardScreen::setProDashboardFactory(
            [](QWidget *parent) -> QWidget * { return new AdminProDashboardScreen(parent); });
        waitForTask(TilloraUserSettingsState::setDashboardMode(QStringLiteral("lite")));
    }

    // Follows a switch along its whole path: the profile button sends a PATCH, the new mode is
    // stored as a preference, and the open home changes its form. The way back goes through the
    // settings state without the button.
    void dashboardModeToggleIsStored()
    {
        m_server.on("PATCH", "accounts/profile/", [](const test::FakeRequest &request) {
            return FakeReply::json(
                200, QJsonObject{{"dashboard_mode",
                                  request.jsonObject().value(QStringLiteral("dashboard_mode"))}});
        });
        HomeHost host(1280);
        AdminDashboardScreen *home = host.home();
        QVERIFY(home);
        // One read is enough here; the exact number does not matter to this test.
        QTRY_COMPARE(m_server.requestsTo("GET", "accounts/profile/").size() > 0, true);
        QVERIFY(!home->isShowingPro());
        auto *profile =
            test::findByName<TilloraUserProfileButton>(home, QStringLiteral("homeProfileButton"));
        QVERIFY(profile);
        // The button switches from the mode it holds, so it must hold lite before the click for
        // the result to be pro.
        QTRY_COMPARE(profile->dashboardMode(), QStringLiteral("lite"));
        waitForTask(profile->switchDashboardMode());
        QCOMPARE(m_server.requestsTo("PATCH", "accounts/profile/")
                     .last()
                     .jsonObject()
                     .value(QStringLiteral("dashboard_mode"))
                     .toString(),
                 QStringLiteral("pro"));
        // getString returns an optional, so a key that was never written fails this check instead
        // of passing as an empty string.
        QCOMPARE(PreferencesStore::getString(QStringLiteral("user_dashboard_mode")),
                 std::optional<QString>("pro"));
        QTRY_VERIFY(home->isShowingPro());
        test::saveScreenshot(&host.navigator, QStringLiteral("admin_home_pro_placeholder"));

        // Checks the way back and also leaves lite stored for the tests that follow.
        waitForTask(TilloraUserSettingsState::setDashboardMode(QStringLiteral("lite")));
        QCOMPARE(PreferencesStore::getString(QStringLiteral("user_dashboard_mode")),
                 std::optional<QString>("lite"));
        QTRY_VERIFY(!home->isShowingPro());
    }

    void tilesOpenTheirRoutes()
    {
        HomeHost host(1000);
        AdminDashboardScreen *home = host.home();
        QVERIFY(home);
        // first() needs a list that is not empty, so the click waits for tiles.
        QTRY_VERIFY(!home->tileGrid()->tiles().isEmpty());
        test::click(home->tileGrid()->tiles().first());
        QTRY_COMPARE(host.navigator.currentRouteName(), QStringLiteral("/admin/sales"));
    }

    // The id is accepted as text or as a number. An id of "0" and text that is not JSON both count
    // as having no id, which the rows write as 0.
    void plansTileReadsTheBusinessId_data()
    {
        QTest::addColumn<QString>("businessJson");
        QTest::addColumn<qint64>("businessId"); // 0: the snack bar
        QTest::newRow("id text") << QStringLiteral(R"({"id": "12"})") << qint64(12);
        QTest::newRow("id number") << QStringLiteral(R"({"id": 5})") << qint64(5);
        QTest::newRow("id text 0") << QStringLiteral(R"({"id": "0"})") << qint64(0);
        QTest::newRow("not JSON") << QStringLiteral("{oops") << qint64(0);
    }
    void plansTileReadsTheBusinessId()
    {
        QFETCH(QString, businessJson);
        QFETCH(qint64, businessId);
        PreferencesStore::setString(QStringLiteral("business_json"), businessJson);
        HomeHost host(1000);
        AdminDashboardScreen *home = host.home();
        QVERIFY(home);
        // Called directly, so the test does not depend on where the Plans tile stands in the grid.
        home->openPlansOverview();
        if (businessId) {
            QTRY_COMPARE(host.navigator.currentRouteName(), QStringLiteral("/admin/plans"));
            // A missing or unreadable argument converts to 0, which cannot equal the businessId
            // here because this branch runs only for ids other than 0.
            QCOMPARE(host.lastArguments.value(QStringLiteral("businessId")).toLongLong(),
                     businessId);
            QCOMPARE(host.lastArguments.value(QStringLiteral("section")).toString(),
                     QStringLiteral("overview"));
        } else {
            // Looked up without waiting, so the snack bar has to be up by the time
            // openPlansOverview returns, and the navigator has to stay on /admin.
            QWidget *snack = activeTilloraSnackBar(home);
            QVERIFY(snack);
            QCOMPARE(
                snack->property("text").toString(),
                QStringLiteral("Business ID lama helin. Fadlan dib u gal ama business-ka hubi."));
            QCOMPARE(host.navigator.currentRouteName(), QStringLiteral("/admin"));
        }
    }

    // The name falls back in steps. A business_name of only spaces counts as missing, then the
    // name inside business_json is used with its outer spaces removed, and without that the fixed
    // text "Business Name" stands in. The wide header is checked for the last step only.
    void compactHeaderName()
    {
        PreferencesStore::setString(QStringLiteral("business_name"), QStringLiteral("   "));
        PreferencesStore::setString(QStringLiteral("business_json"),
                                    QStringLiteral(R"({"business_name": " Hodan Shop "})"));
        QCOMPARE(ResponsiveAdminDashboardHeader::loadBusinessName(), QStringLiteral("Hodan Shop"));
        PreferencesStore::setString(QStringLiteral("business_json"),
                                    QStringLiteral(R"({"id": 1})"));
        QCOMPARE(ResponsiveAdminDashboardHeader::loadBusinessName(),
                 QStringLiteral("Business Name"));
        QCOMPARE(DashboardHeader::loadBusinessName(), QStringLiteral("Business Name"));
    }

    // 640 is the last compact width and 641 the first with the business chip; at 980 the title and
    // the selector get their larger sizes.
    void dashboardHeaderSizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("titleMax");
        QTest::addColumn<int>("selector");
        QTest::addColumn<bool>("chip");
        QTest::newRow("640") << 640 << 150 << 42 << false;
        QTest::newRow("641") << 641 << 220 << 150 << true;
        QTest::newRow("980") << 980 << 360 << 210 << true;
    }
    void dashboardHeaderSizes()
    {
        QFETCH(int, width);
        QFETCH(int, titleMax);
        QFETCH(int, selector);
        QFETCH(bool, chip);
        QWidget window;
        window.resize(width, 120);
        auto *header = new DashboardHeader(QStringLiteral("Products"), nullptr, {}, false, &window);
        // The window has no layout, so the header is placed by hand and keeps exactly this width.
        header->setGeometry(0, 0, width, 60);
        window.show();
        QTRY_COMPARE(header->branchSelector()->width(), selector);
        QCOMPARE(header->titleWidget()->maximumWidth(), titleMax);
        // A header without room for the chip returns null for it, so the pointer itself tells the
        // two forms apart.
        QCOMPARE(header->businessChip() != nullptr, chip);
        QCOMPARE(header->branchSelector()->isCompact(), !chip);
        // The chip has a limit of its own: 150 at 641 and 200 at 980.
        if (chip) QVERIFY(header->businessChip()->maximumWidth() == (width < 980 ? 150 : 200));
        // The title sits in the middle: both side areas get the same width.
        QTRY_VERIFY(std::abs(header->leftArea()->width() - header->rightArea()->width()) <= 1);
        // No actions: the bell starts the left area.
        QCOMPARE(header->bell()->parentWidget(), header->leftArea());
        // The position is relative to the left area, so 0 means nothing stands before the bell.
        QCOMPARE(header->bell()->x(), 0);
    }

    // With two actions 30 wide, the roomy header leaves 4 between them, so the second starts at
    // 34, and 8 before the bell, which starts at 72. The compact header puts the actions edge to
    // edge and leaves 2 before the bell, so they start at 30 and 62.
    void dashboardHeaderActionSpacing()
    {
        QWidget window;
        window.resize(1000, 120);
        auto *a = new QWidget;
        a->setFixedSize(30, 30);
        auto *b = new QWidget;
        b->setFixedSize(30, 30);
        auto *header = new DashboardHeader(std::nullopt, nullptr, {a, b}, false, &window);
        header->setGeometry(0, 0, 1000, 60);
        window.show();
        QTRY_COMPARE(b->x(), 34);
        QCOMPARE(header->bell()->x(), 30 + 4 + 30 + 4 + 4);
        window.resize(600, 120);
        header->setGeometry(0, 0, 600, 60);
        // The compact form must be in place before positions are read. The bell is then checked
        // without a retry, relying on the wait for b just before it.
        QTRY_COMPARE(header->sizeClass(), DashboardHeader::SizeClass::compact);
        QTRY_COMPARE(b->x(), 30);
        QCOMPARE(header->bell()->x(), 30 + 30 + 2);
    }

    // Builds several headers from one Fields value that is changed along the way, so each header
    // also carries the callbacks set for the earlier ones. The title clearance stays 58 with a
    // refresh button alone and grows to 98 once the caller adds an action.
    void moduleHeaderForms()
    {
        QWidget window;
        window.resize(420, 200);
        window.show();
        TilloraModuleHeader::Fields fields;
        fields.title = QStringLiteral("Products");
        fields.subtitle = QStringLiteral("  ");
        fields.desktop = false;
        auto *plain = new TilloraModuleHeader(fields, &window);
        QCOMPARE(plain->titleClearance(), 58);
        // With neither actions nor a refresh callback there is no row for them, and without a menu
        // callback there is no menu button.
        QVERIFY(!plain->actionsRow());
        QVERIFY(!plain->menuButton());

        bool refreshed = false;
        fields.onRefresh = [&refreshed] { refreshed = true; };
        fields.onMenu = [] {};
        auto *refreshOnly = new TilloraModuleHeader(fields, &window);
        QCOMPARE(refreshOnly->titleClearance(), 58);
        QVERIFY(refreshOnly->actionsRow());
        QVERIFY(refreshOnly->menuButton());
        test::click(refreshOnly->refreshButton());
        QVERIFY(refreshed);

        fields.actions = {new QWidget};
        fields.subtitle = QStringLiteral("Catalogue");
        auto *withActions = new TilloraModuleHeader(fields, &window);
        withActions->setGeometry(0, 0, 420, 72);
        QCOMPARE(withActions->titleClearance(), 98);
        QTRY_COMPARE(withActions->titleBlock()->x(), 98);
        test::saveScreenshot(withActions, QStringLiteral("module_header_narrow"));

        // The desktop form is the dashboard header; the subtitle and title view are not shown.
        fields.titleView = new QLabel(QStringLiteral("custom"));
        // The name lets the later checks find this label under the header, both while it is hidden
        // and after the form changes.
        fields.titleView->setObjectName(QStringLiteral("customTitle"));
        withActions->deleteLater();
        fields.desktop = true;
        // A new widget, so the desktop header does not share one with the header that is about to
        // be deleted.
        fields.actions = {new QWidget};
        auto *desktop = new TilloraModuleHeader(fields, &window);
        desktop->setGeometry(0, 0, 420, 90);
        QVERIFY(desktop->dashboardHeader());
        QCOMPARE(desktop->dashboardHeader()->title(),
                 std::optional<QString>(QStringLiteral("Products")));
        // The label is already a child of the desktop header although it is not shown, so it is
        // there when the form changes.
        QVERIFY(!desktop->findChild<QLabel *>(QStringLiteral("customTitle"))->isVisible());
        QCOMPARE(desktop->dashboardHeader()->actions().size(), 2); // the action and the refresh
        // Switching forms keeps the caller's widgets.
        desktop->setDesktop(false);
        QVERIFY(desktop->findChild<QLabel *>(QStringLiteral("customTitle")));
        // Leaving the desktop form puts the caller's own title view in the title's place, the same
        // widget and not a copy.
        QCOMPARE(desktop->titleBlock(), desktop->fields().titleView);
    }

    // The admin home fits the window at 420, 800 and 1400 px in both appearances.
    void homeFits_data() { mirvanto::test::addFitRows(mirvanto::test::FitRows::widthsInOne); }
    void homeFits()
    {
        QFETCH(bool, dark);
        // A named local declared before the host, so it lasts through the whole check and is
        // destroyed after the host.
        const mirvanto::test::InAppearance appearance(dark);
        HomeHost host(1400);
        QVERIFY(host.home());
        // The fit check needs a grid that has been laid out, so it starts only after the tiles
        // have a width.
        QTRY_VERIFY(host.home()->tileGrid()->tiles().first()->width() > 0);
        QTest::qWait(100); // the business settings' read
        mirvanto::test::checkFitsAtEveryWidth(&host.navigator, QStringLiteral("admin_home"), 860,
                                              dark);
    }
};

MIRVANTO_TEST_MAIN(TestAdminHome)
#include "tst_admin_home.moc"

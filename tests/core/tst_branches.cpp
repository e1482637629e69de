/*
 * Follows a branch selection through all its layers: a FakeServer answers the branch list,
 * BranchController resolves and stores a choice, ApiClient sends it as X-Branch-ID and counts
 * changes, and the selector and listener widgets react. Controller, client and preferences are
 * shared by the process, so the tests change one of them and look for the effect in the others.
 * Throughout, a stored 0 means "all branches" was chosen, while no stored value means nothing was
 * chosen yet. Most state changes are awaited, but some widget reactions arrive later through the
 * event loop and are polled for.
 */
#include "core/branch/branch_controller.h"
#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "platform/preferences_store.h"
#include "shared/widgets/tillora_branch_change_listener.h"
#include "shared/widgets/tillora_branch_selector.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"

#include <QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QWidgetAction>

using namespace mirvanto;
using mirvanto::test::checkFollowsTheme;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

Q_DECLARE_METATYPE(QList<qint64>)

namespace {

// Used both as the path a request is made with and as the path its reply is registered under.
const QString kMine = QStringLiteral("branches/me/");
const QString kProbe = QStringLiteral("probe/");

// Builds one branch in the shape of the server's JSON. An empty code leaves the key out, so these
// branches have no code at all, not a blank one.
QJsonObject branch(qint64 id, const QString &name, bool active = true, bool headOffice = false,
                   const QString &code = {})
{
    QJsonObject o{
        {"id", id}, {"name", name}, {"is_active", active}, {"is_head_office", headOffice}};
    if (!code.isEmpty()) o.insert("code", code);
    return o;
}

// Without a primary the key is left out of the reply, so the tests that omit it also cover a reply
// lacking primary_branch.
QJsonObject reply(const QJsonArray &branches, QJsonValue primary = QJsonValue())
{
    QJsonObject o{{"branches", branches}};
    if (!primary.isNull()) o.insert("primary_branch", primary);
    return o;
}

// The business of the demo: three branches, the third inactive.
QJsonObject threeBranches()
{
    return reply(
        {branch(1, "Main", true, true, "HQ"), branch(2, "Harbour"), branch(3, "Airport", false)});
}

// The environment variable wins over a folder in the temp directory. The folder is created here
// because QPixmap::save() does not make missing directories.
QString screenshotDir()
{
    QString dir = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = QDir::temp().filePath(QStringLiteral("mirvanto-screenshots"));
    QDir().mkpath(dir);
    return dir;
}

// nullopt means nothing is stored, 0 that all branches were chosen; several tests depend on
// telling the two apart.
std::optional<qint64> stored()
{
    return PreferencesStore::getInt(QString::fromLatin1(BranchController::kSelectedBranchKey));
}

} // namespace

class TestBranches : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    // Asked for on each use, not kept in a member, because selectionSurvivesRestart resets the
    // controller halfway through.
    BranchController *controller() { return BranchController::instance(); }

    void load() { waitForTask(controller()->load()); }
    void select(qint64 id) { waitForTask(controller()->selectBranchId(id)); }
    // The X-Branch-ID the next request carries ("" when none).
    QString sentBranchHeader()
    {
        // This empties the server's log, so check earlier requests before calling it. The probe
        // goes through the shared client and thus shows what is really sent, whatever the
        // controller's state says.
        m_server.clearRequests();
        waitForTask(ApiClient::client().get(kProbe));
        return m_server.lastRequest().header("X-Branch-ID");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_server.on("GET", kProbe, FakeReply::json(200, QJsonObject{}));
    }

protected:
    void setUp() override
    {
        ApiClient::setServerAddress(m_server.url());
        m_server.clearRequests();
        // Registered again for each test because many of them replace this reply with errors,
        // delays or other lists.
        m_server.on("GET", kMine, FakeReply::json(200, threeBranches()));
    }

private Q_SLOTS:
    void modelReading()
    {
        // Loosely typed input must still be readable: "7" gives 7, 3.9 is cut to 3, "no" and 1
        // serve as booleans, and the nested business supplies both id and name. A blank name falls
        // back to "Branch", and the text "null" counts as no code.
        const BranchModel b = BranchModel::fromJson(
            QJsonObject{{"id", "7"},
                        {"name", "  "},
                        {"code", "null"},
                        {"is_active", "no"},
                        {"is_head_office", 1},
                        {"business", QJsonObject{{"id", 4}, {"name", "Acme"}}},
                        {"manager", 3.9}});
        QCOMPARE(b.id, 7);
        QCOMPARE(b.name, QStringLiteral("Branch"));
        QCOMPARE(b.code, std::nullopt);
        QCOMPARE(b.displayName(), QStringLiteral("Branch"));
        QVERIFY(!b.isActive);
        QVERIFY(b.isHeadOffice);
        QCOMPARE(b.business, std::optional<qint64>(4));
        QCOMPARE(b.businessName, std::optional<QString>(QStringLiteral("Acme")));
        QCOMPARE(b.manager, std::optional<qint64>(3));
        // With a code, the display name adds it in brackets after trimming: " hq1 " becomes
        // "(hq1)".
        QCOMPARE(BranchModel::fromJson(branch(1, "Main", true, false, " hq1 ")).displayName(),
                 QStringLiteral("Main (hq1)"));
        // A word that is neither yes nor no leaves the branch active, and an unreadable id becomes
        // 0.
        QVERIFY(BranchModel::fromJson(QJsonObject{{"is_active", "maybe"}}).isActive);
        QCOMPARE(BranchModel::fromJson(QJsonObject{{"id", "x"}}).id, 0);

        // "branches" is null, so the list is taken from "results", where 17 is not an object and
        // is skipped, leaving two. As primary_branch is null too, selected_branch_id "5" supplies
        // the primary.
        const BranchSnapshot s = BranchSnapshot::fromReply(
            QJsonObject{{"branches", QJsonValue()},
                        {"results", QJsonArray{branch(5, "A"), 17, branch(6, "B")}},
                        {"primary_branch", QJsonValue()},
                        {"selected_branch_id", "5"}});
        QCOMPARE(s.branches.size(), 2);
        QCOMPARE(s.primaryBranchId, std::optional<qint64>(5));
        // A bare array is accepted as the list itself, with "x" skipped, and a plain text reply
        // gives an empty list.
        const BranchSnapshot bare = BranchSnapshot::fromReply(QJsonArray{branch(9, "C"), "x"});
        QCOMPARE(bare.branches.size(), 1);
        QCOMPARE(bare.primaryBranchId, std::nullopt);
        QVERIFY(BranchSnapshot::fromReply(QJsonValue("text")).branches.isEmpty());
    }

    // The rows pin down an order of preference: the stored branch if active, the primary if
    // active, an active head office, then another active branch. Only when no branch is active do
    // inactive ones count, the head office first and otherwise the first in the list. A stored 0
    // yields none although active branches exist.
    void resolution_data()
    {
        QTest::addColumn<QJsonArray>("branches");
        QTest::addColumn<int>("stored");   // -1: nothing stored
        QTest::addColumn<int>("primary");  // -1: none
        QTest::addColumn<int>("expected"); // -1: none (all branches)
        QTest::newRow("inactive head office, active other")
            << QJsonArray{branch(1, "A", false, true), branch(2, "B")} << -1 << -1 << 2;
        QTest::newRow("all inactive: head office")
            << QJsonArray{branch(1, "A", false), branch(2, "B", false, true)} << -1 << -1 << 2;
        QTest::newRow("all inactive: first")
            << QJsonArray{branch(1, "A", false), branch(2, "B", false)} << -1 << -1 << 1;
        QTest::newRow("stored 0 keeps all branches")
            << QJsonArray{branch(1, "A"), branch(2, "B"), branch(3, "C")} << 0 << -1 << -1;
        QTest::newRow("stored gone, primary active")
            << QJsonArray{branch(1, "A"), branch(3, "C")} << 7 << 3 << 3;
        // Stored and primary are both 1, which is inactive. Head office 4 then beats branch 2,
        // although 2 is active too and comes earlier in the list.
        QTest::newRow("stored inactive, primary inactive, head office")
            << QJsonArray{branch(1, "A", false), branch(2, "B"), branch(4, "D", true, true)} << 1
            << 1 << 4;
        QTest::newRow("stored kept") << QJsonArray{branch(1, "A"), branch(2, "B")} << 2 << 1 << 2;
        // With no branches there is nothing to match, so the stored 5 and the primary 5 both come
        // to nothing.
        QTest::newRow("empty list") << QJsonArray{} << 5 << 5 << -1;
    }
    void resolution()
    {
        QFETCH(QJsonArray, branches);
        QFETCH(int, stored);
        QFETCH(int, primary);
        QFETCH(int, expected);
        const BranchSnapshot s = BranchSnapshot::fromReply(branches);
        // Only negative numbers become nullopt. A 0 must pass through as 0, or the "stored 0" row
        // would look like nothing stored.
        const auto opt = [](int v) { return v < 0 ? std::nullopt : std::optional<qint64>(v); };
        QCOMPARE(BranchController::resolveSelection(s.branches, opt(stored), opt(primary)),
                 opt(expected));
    }

    void loadSelectsStoresAndSendsHeader()
    {
        // The spy is set up before the first load, so the step from no branch to branch 1 is
        // counted as well.
        QSignalSpy changes(&ApiClient::branchChanges(), &ChangeCounter::changed);
        load();
        QCOMPARE(controller()->state().branches.size(), 3);
        // Nothing is stored and the reply names no primary, so the active head office, branch 1,
        // is chosen and then stored.
        QCOMPARE(controller()->state().selectedBranchId, std::optional<qint64>(1));
        QVERIFY(!controller()->state().loading);
        QCOMPARE(stored(), std::optional<qint64>(1));
        QCOMPARE(sentBranchHeader(), QStringLiteral("1"));
        QCOMPARE(changes.count(), 1);

        // Loading again to the same branch, or picking the current one, is no change.
        load();
        select(1);
        QCOMPARE(changes.count(), 1);
        select(2);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(sentBranchHeader(), QStringLiteral("2"));
        // Choosing 0 stores 0 and stops the header. The -4 that follows also means all branches,
        // so the count stays at 3.
        select(0);
        QCOMPARE(changes.count(), 3);
        QCOMPARE(stored(), std::optional<qint64>(0));
        QCOMPARE(sentBranchHeader(), QString());
        select(-4);
        QCOMPARE(changes.count(), 3);
        QCOMPARE(ApiClient::branchChanges().value(), 3);
    }

    void storedZeroMeansAllBranches()
    {
        PreferencesStore::setInt(QStringLiteral("selected_branch_id"), 0);
        m_server.on("GET", kMine,
                    FakeReply::json(200, reply({branch(1, "A"), branch(2, "B"), branch(3, "C")})));
        load();
        QCOMPARE(controller()->state().selectedBranchId, std::nullopt);
        QCOMPARE(stored(), std::optional<qint64>(0));
        // The last request here is the list request itself: a stored 0 must not go out as a header
        // even while the branches are being loaded.
        QVERIFY(!m_server.lastRequest().hasHeader("X-Branch-ID"));
        QCOMPARE(sentBranchHeader(), QString());
    }

    void selectionOfUnknownBranchOnlySetsError()
    {
        load();
        select(2);
        const int before = ApiClient::branchChanges().value();
        select(99);
        // The refused id sets only the error; selection, store and counter keep their values. The
        // next accepted choice clears the error again.
        QCOMPARE(controller()->state().error,
                 std::optional<QString>(QStringLiteral("Selected branch is not available.")));
        QCOMPARE(controller()->state().selectedBranchId, std::optional<qint64>(2));
        QCOMPARE(stored(), std::optional<qint64>(2));
        QCOMPARE(ApiClient::branchChanges().value(), before);
        select(0);
        QCOMPARE(controller()->state().error, std::nullopt);
    }

    // A momentarily empty list must not store "all branches" over the user's choice.
    void emptyListKeepsStoredChoice()
    {
        load();
        select(2);
        m_server.on("GET", kMine, FakeReply::json(200, reply({})));
        load();
        // The selection in memory becomes none, while the stored 2 stays and is picked up as soon
        // as the list is back.
        QCOMPARE(controller()->state().selectedBranchId, std::nullopt);
        QCOMPARE(stored(), std::optional<qint64>(2));
        m_server.on("GET", kMine, FakeReply::json(200, threeBranches()));
        load();
        QCOMPARE(controller()->state().selectedBranchId, std::optional<qint64>(2));
    }

    void failedLoadKeepsListAndFallsBackToStored_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("detail") << 403 << QByteArray(R"({"detail":"No access."})")
                                << QStringLiteral("No access.");
        // An empty expected error means that only the presence of some text is checked, so the
        // wording shown for an HTML body is left open.
        QTest::newRow("html page") << 502 << QByteArray("<html>Bad Gateway</html>") << QString();
    }
    void failedLoadKeepsListAndFallsBackToStored()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        load();
        select(2);
        m_server.on("GET", kMine, FakeReply::json(status, body));
        load();
        const BranchState &s = controller()->state();
        QVERIFY(!s.loading);
        // The three branches of the earlier load stay, and requests still go out for branch 2, so
        // a failed refresh does not change which branch the user works in.
        QCOMPARE(s.branches.size(), 3);
        QCOMPARE(s.selectedBranchId, std::optional<qint64>(2));
        QVERIFY(s.error.has_value());
        QVERIFY(!s.error->isEmpty());
        if (!error.isEmpty()) QCOMPARE(*s.error, error);
        QCOMPARE(sentBranchHeader(), QStringLiteral("2"));
    }

    // The choice is on disk; a restarted client sends it before the branches are loaded again.
    void selectionSurvivesRestart()
    {
        load();
        select(2);
        // Read by file path and literal key, not through PreferencesStore, so a changed key name
        // or format shows up here.
        QSettings onDisk(PreferencesStore::filePath(), QSettings::IniFormat);
        QCOMPARE(onDisk.value(QStringLiteral("selected_branch_id")).toInt(), 2);

        // Client and controller lose their state as in a restart, while the store keeps its
        // values. ensureInitialized() has to bring back the id from there, since no list has been
        // loaded when the header is checked.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        BranchController::resetForTests();
        waitForTask(ApiClient::ensureInitialized());
        QCOMPARE(sentBranchHeader(), QStringLiteral("2"));
        load();
        QCOMPARE(controller()->state().selectedBranchId, std::optional<qint64>(2));
    }

    void clearForgetsSelection()
    {
        load();
        waitForTask(controller()->clear());
        // Choosing all branches stores 0, but clearing removes the value, so a later load resolves
        // the selection afresh.
        QCOMPARE(stored(), std::nullopt);
        QCOMPARE(controller()->state(), BranchState{});
        QCOMPARE(sentBranchHeader(), QString());
    }

    // A load still running at sign-out must not bring the old selection back.
    void clearDropsRunningLoad()
    {
        m_server.on("GET", kMine, FakeReply::json(200, threeBranches()).delayed(300));
        // Not awaited yet. The reply is held back for 300 ms, and waiting for the request to
        // arrive makes sure that clear() runs between request and reply.
        auto running = controller()->load();
        QVERIFY(m_server.waitForRequests(1));
        waitForTask(controller()->clear());
        // Waits for the late reply to be dealt with; checking earlier would pass even if it
        // restored the selection.
        waitForTask(std::move(running));
        QCOMPARE(stored(), std::nullopt);
        QVERIFY(controller()->state().branches.isEmpty());
        QCOMPARE(ApiClient::branchId(), std::nullopt);
    }

    void listenerReloadsOncePerChangeAfterIt()
    {
        load();
        QWidget screen;
        int calls = 0;
        std::optional<qint64> seenState;
        std::optional<qint64> seenStore;
        // The callback records state and store at the moment it runs, which proves that both
        // already hold the new choice when a screen reloads.
        auto *box = TilloraBranchChangeListener::wrap(
            new QWidget,
            [&] {
                ++calls;
                seenState = controller()->state().selectedBranchId;
                seenStore = stored();
            },
            &screen);
        QVERIFY(box);
        select(2);
        QCOMPARE(calls, 0); // not during the change
        QTRY_COMPARE(calls, 1);
        QCOMPARE(seenState, std::optional<qint64>(2));
        QCOMPARE(seenStore, std::optional<qint64>(2));

        select(2); // no change
        load();    // resolves to the same branch
        // A fixed wait is needed to show that nothing comes: QTRY_COMPARE would succeed at once on
        // 1 and miss a late extra call.
        QTest::qWait(20);
        QCOMPARE(calls, 1);

        select(0);
        select(1); // two changes before the next step: two reloads
        QTRY_COMPARE(calls, 3);

        // A listener made after a change is not called for it; one that is gone never is.
        int lateCalls = 0;
        {
            QObject owner;
            TilloraBranchChangeListener listener(&owner, [&] { ++lateCalls; });
            Q_UNUSED(listener);
        }
        TilloraBranchChangeListener late(nullptr, [&] { ++lateCalls; });
        QTest::qWait(20);
        QCOMPARE(lateCalls, 0);
        select(2);
        // Only "late" is still alive at this change, so a total of one also shows that the
        // destroyed listener stayed silent.
        QTRY_COMPARE(lateCalls, 1);
    }

    // Opened in light, the branch menu follows a switch to dark and back.
    void menuFollowsThemeSwitch()
    {
        // The theme is shared by the process, so a switch made earlier would otherwise carry over
        // into this menu.
        ThemeController::resetForTests();
        QWidget window;
        window.resize(420, 360);
        auto *selector = new TilloraBranchSelector(false, 220, false, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        load();
        QMenu *menu = selector->openMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        checkFollowsTheme(menu, QStringLiteral("branch_selector_menu"));
        menu->close();
    }

    // Takes a full and a compact selector, both fed by the one controller, through a chain of
    // states. The blocks build on each other: each starts from the list, selection and error the
    // previous one left, so they cannot be reordered freely.
    void selectorShowsStates()
    {
        ThemeController::resetForTests();
        m_server.on("GET", kMine,
                    FakeReply::json(200, reply({branch(1, "Main", true, true, "HQ"),
                                                branch(2, "Harbour"), branch(3, "Airport")})));
        // The stored 0 makes load() settle on all branches; with nothing stored it would pick the
        // head office, Main.
        PreferencesStore::setInt(QStringLiteral("selected_branch_id"), 0);
        QWidget window;
        window.resize(420, 360);
        auto *selector = new TilloraBranchSelector(false, 220, false, &window);
        selector->move(20, 20);
        auto *compact = new TilloraBranchSelector(true, 220, false, &window);
        compact->move(260, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(selector->sizeHint(), QSize(0, 0)); // nothing loaded: nothing shown

        load();
        // The widgets sit in no layout, so they have to be resized by hand once their content has
        // changed the size hint.
        selector->adjustSize();
        compact->adjustSize();
        QCOMPARE(selector->labelText(), QStringLiteral("All branches"));
        QVERIFY(selector->isInteractive());
        // The full selector shows the choice as its label and keeps a general tooltip, while the
        // compact one gives the choice in the tooltip.
        QCOMPARE(selector->toolTip(), QStringLiteral("Branch"));
        QCOMPARE(compact->toolTip(), QStringLiteral("All branches"));
        QCOMPARE(compact->width(), 42);
        QVERIFY(selector->width() >= 118 && selector->width() <= 220);
        QCOMPARE(selector->height(), 38);

        QTest::mouseClick(selector, Qt::LeftButton);
        QMenu *menu = selector->currentMenu();
        QVERIFY(menu);
        const auto actions = menu->actions();
        QCOMPARE(actions.size(), 5); // header, all branches, three branches
        QVERIFY(!actions.at(0)->isEnabled());
        QCOMPARE(actions.at(1)->text(), QStringLiteral("All branches"));
        QVERIFY(actions.at(1)->isChecked());
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Main"));
        // The entries draw themselves through the default widgets of their QWidgetActions. Waiting
        // for the last one to become visible keeps the height check and the screenshot from seeing
        // a menu still being laid out.
        QTRY_VERIFY(qobject_cast<QWidgetAction *>(actions.at(4))->defaultWidget()->isVisible());
        QVERIFY(menu->height() > 54 + 56 + 48 + 48);
        QTest::qWait(30);
        menu->grab().save(screenshotDir() + QStringLiteral("/branch_selector_menu.png"));

        window.grab().save(screenshotDir() + QStringLiteral("/branch_selector_all.png"));

        // Found by object name, "branchAction_" plus the branch id, so the lookup does not depend
        // on the entry's position.
        auto *harbour = menu->findChild<QWidgetAction *>(QStringLiteral("branchAction_2"));
        QVERIFY(harbour);
        // The click goes to the widget inside the action, as a user's would. Both selectors must
        // then show Harbour although only one of them was used.
        QTest::mouseClick(harbour->defaultWidget(), Qt::LeftButton);
        QCOMPARE(controller()->state().selectedBranchId, std::optional<qint64>(2));
        QCOMPARE(selector->labelText(), QStringLiteral("Harbour"));
        QCOMPARE(compact->toolTip(), QStringLiteral("Harbour"));
        QTRY_VERIFY(!selector->currentMenu());

        // A selection error: the error look and the header text.
        select(77);
        QVERIFY(selector->hasError());
        menu = selector->openMenu();
        QVERIFY(menu);
        QTest::qWait(30);
        menu->grab().save(screenshotDir() + QStringLiteral("/branch_selector_menu_error.png"));
        window.grab().save(screenshotDir() + QStringLiteral("/branch_selector_error.png"));
        menu->close();

        // An inactive branch is listed but cannot be chosen.
        m_server.on("GET", kMine, FakeReply::json(200, threeBranches()));
        load();
        menu = selector->openMenu();
        QVERIFY(menu);
        auto *inactive = menu->findChild<QWidgetAction *>(QStringLiteral("branchAction_3"));
        QVERIFY(inactive && !inactive->isEnabled());
        QTest::qWait(30);
        menu->grab().save(screenshotDir() + QStringLiteral("/branch_selector_menu_inactive.png"));
        menu->close();

        // Two branches, one inactive: nothing to choose, nothing shown.
        m_server.on("GET", kMine,
                    FakeReply::json(200, reply({branch(1, "Main"), branch(2, "Old", false)})));
        load();
        QCOMPARE(selector->sizeHint(), QSize(0, 0));
        // A zero maximum size as well as a zero hint keeps a layout from giving the hidden
        // selector any room.
        QCOMPARE(selector->maximumSize(), QSize(0, 0));
    }

    void lockedSelectorKeepsLockedBranch()
    {
        // The primary is 2, but the stored 1 is active and therefore wins in load(). The locked
        // selector shows the primary, Harbour, so the two disagree at first.
        m_server.on("GET", kMine,
                    FakeReply::json(200, reply({branch(1, "Main"), branch(2, "Harbour")}, 2)));
        PreferencesStore::setInt(QStringLiteral("selected_branch_id"), 1);
        load();
        QCOMPARE(controller()->state().selectedBranchId, std::optional<qint64>(1));
        TilloraBranchSelector selector(false, 220, true);
        selector.show();
        QCOMPARE(selector.labelText(), QStringLiteral("Harbour"));
        QVERIFY(!selector.isInteractive());
        // Two active branches would normally offer a choice; being locked alone is what prevents
        // the menu.
        QVERIFY(!selector.openMenu());
        // The different stored selection is replaced after the current step.
        QCOMPARE(controller()->state().selectedBranchId, std::optional<qint64>(1));
        // Polling runs the event loop, and only then does the selector move controller and store
        // from 1 to its own branch 2.
        QTRY_COMPARE(controller()->state().selectedBranchId, std::optional<qint64>(2));
        QCOMPARE(stored(), std::optional<qint64>(2));
    }

    void failedFirstLoadRetriesOnTap()
    {
        // No list has been loaded before, so the failure leaves nothing to show, unlike a failed
        // refresh, which keeps the earlier branches.
        m_server.on("GET", kMine, FakeReply::json(500, R"({"detail":"Down."})"));
        TilloraBranchSelector selector;
        TilloraBranchSelector compact(true);
        selector.show();
        compact.show();
        load();
        QCOMPARE(selector.labelText(), QStringLiteral("Branches unavailable"));
        QVERIFY(selector.hasError());
        selector.adjustSize();
        selector.grab().save(screenshotDir() + QStringLiteral("/branch_selector_unavailable.png"));

        // The 300 ms delay holds the retry in its loading state long enough for the label, the
        // spinner and the screenshot to be checked.
        m_server.on("GET", kMine, FakeReply::json(200, threeBranches()).delayed(300));
        // Cleared so that the count at the end covers only the requests that follow the click.
        m_server.clearRequests();
        QTest::mouseClick(&selector, Qt::LeftButton);
        QTRY_COMPARE(selector.labelText(), QStringLiteral("Loading branches"));
        QVERIFY(selector.isShowingSpinner());
        // The compact selector watches the same loading controller but shows no spinner.
        QVERIFY(!compact.isShowingSpinner());
        selector.adjustSize();
        selector.grab().save(screenshotDir() + QStringLiteral("/branch_selector_loading.png"));
        // Nothing was stored, so the active head office is chosen, and its label includes the
        // code: "Main (HQ)".
        QTRY_COMPARE(selector.labelText(), QStringLiteral("Main (HQ)"));
        // One tap must lead to one request, even with two selectors on the same controller.
        QCOMPARE(m_server.requestsTo("GET", kMine).size(), 1);
        QVERIFY(!selector.hasError());
    }
};

MIRVANTO_TEST_MAIN(TestBranches)
#include "tst_branches.moc"

/*
 * Drives the notification bell against a scripted HTTP server and checks its polling, badge,
 * announcements, inbox panel and entry actions. A test fills the shared inbox, the route handlers
 * answer from it, and the bell's state, the requests the server recorded and the recorded channel
 * calls or sounds are compared. Most tests set the poll interval to an hour, so that requests come
 * only from the steps they take. The routes, the request log and the inbox are renewed before a
 * test, while the server and the fake clock last for the whole run. Count reads are shared between
 * bells, so a test must let the running one finish before the next begins.
 */
#include "core/network/api_client.h"
#include "features/admin/notifications/tillora_notification_bell.h"
#include "features/auth/auth_notifier.h"
#include "platform/dialogs.h"
#include "platform/native_notification_channel.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "platform/tillora_sound_player.h"
#include "shared/ui/tillora_feedback.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeRequest;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

namespace {

// Builds one notification as the server would send it. The message follows from the title, so
// "Old" gets "Old body", and the type stays empty; tests that need a type write their own object.
QJsonObject entry(qint64 id, const QString &title, const QString &category = {}, bool read = false,
                  QJsonObject metadata = {})
{
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"message", title + QStringLiteral(" body")},
                       {"category", category},
                       {"notification_type", QString()},
                       {"is_read", read},
                       {"metadata", metadata},
                       {"created_at", "2026-03-05T15:07:00"}};
}

// What the scripted server answers; the test changes it between polls.
struct Inbox
{
    // Held by the setters and by the route handlers, so a reply cannot pair a new count with an
    // old latest id.
    std::mutex mutex;
    int count = 0;
    // A JSON value and not a number, because null stands for an inbox with no latest id.
    QJsonValue latest;
    bool failCount = false;
    // Milliseconds by which a successful count reply is held back. setInbox does not reset it, so
    // a delay lasts until the test changes it or ends.
    int countDelayMs = 0;
    QJsonArray unread; // newest first
    // Served when the request does not ask for unread=1. No category filter is applied, so tests
    // check the category in the recorded query instead.
    QJsonArray all;
};

} // namespace

class TestNotificationBell : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;
    // Shared with the route handlers, which hold their own reference; a late request still finds
    // its inbox after the next test has made a new one.
    std::shared_ptr<Inbox> m_inbox;
    // The time TilloraFeedback sees. It moves only when a test adds to it, so sound gaps can be
    // tested without waiting.
    qint64 m_clockMs = 100000;

    // Replaces the whole inbox in one step. Lists left out become empty, and an earlier
    // failCount() is cancelled, so the call also brings the server back up.
    void setInbox(int count, QJsonValue latest, QJsonArray unread = {}, QJsonArray all = {})
    {
        std::lock_guard lock(m_inbox->mutex);
        m_inbox->count = count;
        m_inbox->latest = latest;
        m_inbox->unread = unread;
        m_inbox->all = all;
        m_inbox->failCount = false;
    }
    // Makes the count route answer 500 until the next setInbox.
    void failCount()
    {
        std::lock_guard lock(m_inbox->mutex);
        m_inbox->failCount = true;
    }
    void delayCount(int ms)
    {
        std::lock_guard lock(m_inbox->mutex);
        m_inbox->countDelayMs = ms;
    }
    using Bells = std::vector<std::unique_ptr<TilloraNotificationBell>>;
    // Creates the bells without waiting between them, so that their first count loads overlap. The
    // hour-long interval keeps timer ticks out of the request counts.
    static Bells bellsAtOnce(int n)
    {
        Bells bells;
        for (int i = 0; i < n; ++i) {
            bells.push_back(std::make_unique<TilloraNotificationBell>());
            bells.back()->setPollIntervalMs(3600 * 1000);
        }
        return bells;
    }
    static bool allLoaded(const Bells &bells)
    {
        // Both conditions are needed: a bell stays loaded after its first answer, so only the
        // in-flight flag shows whether a later read has ended.
        return std::all_of(bells.cbegin(), bells.cend(), [](const auto &bell) {
            return bell->isCountLoaded() && !bell->isCountLoadInFlight();
        });
    }
    // Counts from the last clearRequests(), so the bells' first loads are included.
    int countRequests() { return m_server.requestsTo("GET", "notifications/unread-count/").size(); }
    // A bell whose first (silent) count load has finished.
    std::unique_ptr<TilloraNotificationBell> loadedBell()
    {
        auto bell = std::make_unique<TilloraNotificationBell>();
        bell->setPollIntervalMs(3600 * 1000);
        // On a timeout the caller gets null and must check for it before using the bell.
        if (!QTest::qWaitFor([&] { return bell->isCountLoaded(); })) return nullptr;
        return bell;
    }

private Q_SLOTS:
    // The server starts once; setUp only clears its routes and requests.
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        TilloraFeedback::setClockForTests([this] { return m_clockMs; });
        ApiClient::setServerAddress(m_server.url());
        m_server.clearRoutes();
        m_server.clearRequests();
        m_inbox = std::make_shared<Inbox>();
        // The handlers capture this local copy and not the member, which setUp points at a new
        // inbox each time.
        auto inbox = m_inbox;
        m_server.on("GET", "notifications/unread-count/", [inbox](const FakeRequest &) {
            std::lock_guard lock(inbox->mutex);
            // The failure is sent at once; the delay below applies only to good answers.
            if (inbox->failCount) return FakeReply::json(500, R"({"detail": "down"})");
            return FakeReply::json(
                       200, QJsonObject{{"count", inbox->count}, {"latest_id", inbox->latest}})
                .delayed(inbox->countDelayMs);
        });
        m_server.on("GET", "notifications/", [inbox](const FakeRequest &request) {
            std::lock_guard lock(inbox->mutex);
            const bool unread = request.queryValue(QStringLiteral("unread")) == QStringLiteral("1");
            const int size = request.queryValue(QStringLiteral("page_size")).toInt();
            QJsonArray rows;
            // Keeps the first page_size rows, which are the newest given the order of the lists. A
            // request without a page size would read as 0 and get an empty page.
            for (const QJsonValue &row : unread ? inbox->unread : inbox->all)
                if (rows.size() < size) rows.append(row);
            return FakeReply::json(200, QJsonObject{{"results", rows}});
        });
        m_server.on("POST", "notifications/mark-all-read/",
                    FakeReply::json(200, R"({"updated": 1})"));
    }
    // A count read a test left out would answer the next test's bells.
    void tearDown() override
    {
        // The limit of ten seconds leaves room for the longest delay used here, the four seconds
        // of the stalled count.
        QTRY_VERIFY_WITH_TIMEOUT(!TilloraNotificationsService::isCountReadRunning(), 10000);
    }

private Q_SLOTS:
    void pollsOnTheIntervalAndWhenActivated()
    {
        setInbox(2, 7);
        TilloraNotificationBell bell;
        // The default interval is 30 seconds, so the one request counted below comes from creating
        // the bell and not from its timer.
        QCOMPARE(bell.pollIntervalMs(), 30000);
        QVERIFY(bell.isPolling());
        QTRY_VERIFY(bell.isCountLoaded());
        QCOMPARE(bell.unreadCount(), 2);
        QCOMPARE(countRequests(), 1);

        bell.setPollIntervalMs(30);
        // Four means the first load and at least three ticks of the 30 ms timer.
        QTRY_VERIFY(countRequests() >= 4);
        bell.setPollIntervalMs(3600 * 1000);
        QTRY_VERIFY(!bell.isCountLoadInFlight()); // a tick already fired may still answer
        const int before = countRequests();
        // The signal is emitted by hand in place of a real change of focus. Becoming inactive must
        // cause no request; becoming active must cause exactly one, and the hour-long interval
        // rules out the timer as its source.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QTest::qWait(50);
        QCOMPARE(countRequests(), before);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(countRequests(), before + 1);
    }

    // Bells that poll at the same moment share one read of the count, and a poll while a read
    // runs joins it; a read asked after a change of the inbox is its own.
    void pollsShareTheReadInFlight()
    {
        setInbox(3, 4);
        // Keeps the first read open for 300 ms, long enough for the other bells to ask while it
        // runs.
        delayCount(300);
        const Bells bells = bellsAtOnce(4);
        QTRY_VERIFY(allLoaded(bells));
        for (const auto &bell : bells)
            QCOMPARE(bell->unreadCount(), 3);
        QCOMPARE(countRequests(), 1);

        setInbox(5, 6);
        // Both tasks are started before either is awaited. Waiting for the first before starting
        // the second would end the shared read and make the total three instead of two.
        auto first = bells[0]->loadUnreadCount(true);
        auto second = bells[1]->loadUnreadCount(true);
        waitForTask(std::move(first));
        waitForTask(std::move(second));
        QCOMPARE(countRequests(), 2);
        QCOMPARE(bells[1]->unreadCount(), 5);

        // The read that began before the mark-all saw 5; the bell that marked all reads 0.
        auto before = bells[0]->loadUnreadCount(false);
        // Lets the old read reach the server before the inbox changes; otherwise it could belong
        // to the new inbox and prove nothing.
        QTRY_COMPARE(countRequests(), 3);
        setInbox(0, QJsonValue());
        waitForTask(bells[1]->markAllAsRead());
        QTRY_VERIFY(allLoaded(bells));
        waitForTask(std::move(before));
        // Marking all read brought a fourth read of its own instead of joining the third, whose
        // answer was already out of date.
        QCOMPARE(countRequests(), 4);
        QCOMPARE(bells[1]->unreadCount(), 0);
    }

    // On a server that takes connections and answers nothing, the bells' count holds one
    // connection, so another request (the sales link's probe, say) still goes out at once.
    void stalledCountHoldsOneConnection()
    {
        setInbox(1, 1);
        // Four seconds stand for a server that does not answer; the wait for the bells at the end
        // allows eight.
        delayCount(4000);
        m_server.on("GET", "business-settings/me/", FakeReply::json(200, QJsonObject{}));
        const Bells bells = bellsAtOnce(6);
        QTRY_VERIFY(std::all_of(bells.cbegin(), bells.cend(),
                                [](const auto &bell) { return bell->isCountLoadInFlight(); }));
        // Gives the other five bells time to send count requests of their own, which the count of
        // one below would reveal.
        QTest::qWait(100);
        waitForTask(ApiClient::client().get(QStringLiteral("business-settings/me/")));
        // The bells must still be waiting here; this shows that the other request was answered
        // during the stall and not after it.
        QVERIFY(std::all_of(bells.cbegin(), bells.cend(),
                            [](const auto &bell) { return bell->isCountLoadInFlight(); }));
        QCOMPARE(countRequests(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(allLoaded(bells), 8000);
        for (const auto &bell : bells)
            QCOMPARE(bell->unreadCount(), 1);
    }

    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // No unread entries give an empty text, 99 is the last number shown as it is, and from 100
        // on the text stays at 99+.
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("100") << 100 << QStringLiteral("99+");
    }
    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(TilloraNotificationBell::badgeText(count), text);
    }

    void announcesANewNotificationOnce()
    {
        NativeNotificationChannel::Recorder channel;
        TilloraSoundPlayer::Recorder sounds;
        setInbox(1, 5, {entry(5, "Old")});
        auto bell = loadedBell();
        QVERIFY(bell);
        QVERIFY(
            channel.callsOf(QStringLiteral("showNotification")).isEmpty()); // first load is silent

        setInbox(2, 6, {entry(6, "Invoice overdue"), entry(5, "Old")});
        waitForTask(bell->loadUnreadCount(true));
        // The announcement may come after the count has loaded, since the entry has to be fetched
        // first, so the test waits for it.
        QTRY_COMPARE(channel.callsOf(QStringLiteral("showNotification")).size(), 1);
        const auto shown = channel.callsOf(QStringLiteral("showNotification")).first().arguments;
        QCOMPARE(shown.value(QStringLiteral("id")).toLongLong(), 6);
        QCOMPARE(shown.value(QStringLiteral("title")).toString(),
                 QStringLiteral("Invoice overdue"));
        QCOMPARE(shown.value(QStringLiteral("body")).toString(),
                 QStringLiteral("Invoice overdue body"));
        QCOMPARE(sounds.plays().size(), 1);
        QCOMPARE(sounds.plays().first().source,
                 QStringLiteral(":/sounds/MirvantoNotification.mp3"));

        // The same latest id again: nothing new.
        m_clockMs += 10000;
        waitForTask(bell->loadUnreadCount(true));
        // Nothing signals that no announcement is coming, so the test leaves 50 ms for a wrong one
        // to arrive before it counts.
        QTest::qWait(50);
        QCOMPARE(channel.callsOf(QStringLiteral("showNotification")).size(), 1);

        // A failed poll forgets the latest id: the next one announces it again.
        failCount();
        waitForTask(bell->loadUnreadCount(true));
        QCOMPARE(bell->unreadCount(), 0);
        // Zero unread and no latest id: a failed poll does not keep the old values.
        QVERIFY(!bell->latestId());
        setInbox(2, 6, {entry(6, "Invoice overdue")});
        // Id 6 counts as new again although nothing is known to compare it with. The silence of
        // the first load therefore belongs to that load and not to a missing latest id.
        waitForTask(bell->loadUnreadCount(true));
        QTRY_COMPARE(channel.callsOf(QStringLiteral("showNotification")).size(), 2);

        // A new latest id with no unread entries is remembered, not announced.
        setInbox(0, 8);
        // The latest id moves from 6 to 8, but there is no unread entry to name, so the number of
        // announcements stays at two.
        waitForTask(bell->loadUnreadCount(true));
        QCOMPARE(bell->latestId(), std::optional<qint64>(8));
        QTest::qWait(50);
        QCOMPARE(channel.callsOf(QStringLiteral("showNotification")).size(), 2);
    }

    void announcesTheNewestUnreadWhenTheLatestIsNotListed()
    {
        NativeNotificationChannel::Recorder channel;
        setInbox(1, 3, {entry(3, "Three")});
        auto bell = loadedBell();
        QVERIFY(bell);
        // The count names 9, but the unread list holds only 8 and 7. The first lookup gets 8, the
        // second gets 8 and 7, neither finds 9, and so 8, the newest unread entry, is announced.
        setInbox(4, 9, {entry(8, "Eight"), entry(7, "Seven")});
        waitForTask(bell->loadUnreadCount(true));
        QTRY_COMPARE(channel.callsOf(QStringLiteral("showNotification")).size(), 1);
        QCOMPARE(channel.calls().last().arguments.value(QStringLiteral("id")).toLongLong(), 8);
        // Both lookups were made: the newest one, then the five newest.
        const auto lists = m_server.requestsTo("GET", "notifications/");
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists.at(0).queryValue(QStringLiteral("page_size")), QStringLiteral("1"));
        QCOMPARE(lists.at(1).queryValue(QStringLiteral("page_size")), QStringLiteral("5"));
        QCOMPARE(lists.at(1).queryValue(QStringLiteral("unread")), QStringLiteral("1"));
    }

    void soundAtMostOnceInThreeSecondsForTheProgram()
    {
        NativeNotificationChannel::Recorder channel;
        TilloraSoundPlayer::Recorder sounds;
        setInbox(1, 1);
        auto first = loadedBell();
        // Both bells have loaded id 1 before the inbox changes, so id 2 is new to each of them.
        auto second = loadedBell();
        QVERIFY(first && second);

        setInbox(2, 2, {entry(2, "Two")});
        waitForTask(first->loadUnreadCount(true));
        // The second bell finds id 2 at 2.5 s, inside the gap that the first bell's sound opened,
        // so it stays silent.
        m_clockMs += 2500;
        waitForTask(second->loadUnreadCount(true));
        QCOMPARE(sounds.plays().size(), 1); // two bells, 2.5 s apart: one sound
        // Each bell still raises its own system notification.
        QTRY_COMPARE(channel.callsOf(QStringLiteral("showNotification")).size(), 2);

        setInbox(3, 3, {entry(3, "Three")});
        // The clock now stands at 2500 + 500 = 3000 ms, and a gap of exactly three seconds is
        // enough. The silent attempt at 2500 did not restart the gap, or this sound would be
        // suppressed too.
        m_clockMs += 500; // 3 s after the first sound
        waitForTask(first->loadUnreadCount(true));
        QCOMPARE(sounds.plays().size(), 2);
    }

    void markReadAndMarkAllUpdateTheBadge()
    {
        // One inventory entry, one unread alert and one entry already read; the server's count of
        // 2 is set apart from these rows.
        const QJsonArray rows{entry(1, "Stock", QStringLiteral("inventory")), entry(2, "Due"),
                              entry(3, "Read", QString(), true)};
        setInbox(2, 2, {}, rows);
        auto bell = loadedBell();
        QVERIFY(bell);
        waitForTask(bell->loadNotifications());
        QCOMPARE(bell->items().size(), 3);
        m_server.on("POST", "notifications/1/mark-read/", FakeReply::json(200, entry(1, "Stock")));
        m_server.on("POST", "notifications/2/mark-read/", FakeReply::json(200, entry(2, "Due")));

        // An inventory entry (in any case) leaves the badge alone.
        auto inventory = bell->markAsRead(bell->items().at(0));
        QCOMPARE(bell->unreadCount(), 2);
        QVERIFY(bell->items().at(0).isRead);
        waitForTask(std::move(inventory));

        // The server's count is lowered too, so a reload after the mark-read would agree with the
        // badge.
        setInbox(1, 2, {}, rows);
        auto alert = bell->markAsRead(bell->items().at(1));
        QCOMPARE(bell->unreadCount(), 1); // at once, before the server answers
        waitForTask(std::move(alert));
        QCOMPARE(m_server.requestsTo("POST", "notifications/2/mark-read/").size(), 1);

        // A failed mark-read reloads the list and the count from the server.
        m_server.on("POST", "notifications/2/mark-read/", FakeReply::json(500, "{}"));
        // Marking one more entry locally would give 0, so a badge of 5 can only have come from the
        // server.
        setInbox(5, 2, {}, rows);
        const int lists = m_server.requestsTo("GET", "notifications/").size();
        // Built afresh from JSON because the bell's own copy of this entry is already marked as
        // read.
        waitForTask(bell->markAsRead(TilloraNotification::fromJson(entry(2, "Due"))));
        QCOMPARE(m_server.requestsTo("GET", "notifications/").size(), lists + 1);
        QCOMPARE(bell->unreadCount(), 5);

        // Mark all read on alerts: badge 0, no category.
        setInbox(0, QJsonValue(), {}, rows);
        auto all = bell->markAllAsRead();
        // The badge drops before the request is awaited.
        QCOMPARE(bell->unreadCount(), 0);
        waitForTask(std::move(all));
        QVERIFY(m_server.requestsTo("POST", "notifications/mark-all-read/").last().query.isEmpty());
    }

    void inventoryTabLoadsAndMarksItsOwnEntries()
    {
        setInbox(4, 9, {}, {entry(1, "Stock", QStringLiteral("INVENTORY"))});
        auto bell = loadedBell();
        QVERIFY(bell);
        // Drops the first count load from the log, so the zero below speaks only of setting the
        // tab that is already active.
        m_server.clearRequests();
        bell->setActiveTab(NotificationInboxTab::alerts); // already active: nothing
        QTest::qWait(30);
        QCOMPARE(m_server.requestCount(), 0);

        // The old tab's entries go and loading begins within the call itself, so alerts are not
        // left standing under the inventory tab while its list is on the way.
        bell->setActiveTab(NotificationInboxTab::inventory);
        QVERIFY(bell->items().isEmpty());
        QVERIFY(bell->isListLoading());
        QTRY_VERIFY(!bell->isListLoading());
        const auto list = m_server.requestsTo("GET", "notifications/").last();
        QCOMPARE(list.queryValue(QStringLiteral("page_size")), QStringLiteral("20"));
        QCOMPARE(list.queryValue(QStringLiteral("category")), QStringLiteral("INVENTORY"));
        QCOMPARE(bell->items().size(), 1);

        waitForTask(bell->markAllAsRead());
        // The server's count is still 4, and marking the inventory entries takes nothing off it.
        QCOMPARE(bell->unreadCount(), 4); // inventory leaves the badge alone
        QCOMPARE(m_server.requestsTo("POST", "notifications/mark-all-read/")
                     .last()
                     .queryValue(QStringLiteral("category")),
                 QStringLiteral("INVENTORY"));
    }

    void inboxFits_data() { test::addFitRows(test::FitRows::widthsInOne); }
    void inboxFits()
    {
        QFETCH(bool, dark);
        const test::InAppearance appearance(dark);
        NativeNotificationChannel::Recorder channel;
        // One long title that has to fit at narrow widths, beside a short entry that is already
        // read.
        setInbox(3, 2, {},
                 {entry(2, "Invoice INV-1042 of Farah & Sons General Trading is overdue"),
                  entry(1, "Old", QString(), true)});
        QWidget window;
        window.resize(test::fitWidths().first(), 900);
        // The window owns the bell, so it is deleted with the window at the end of the test.
        auto *bell = new TilloraNotificationBell(22, &window);
        bell->setPollIntervalMs(3600 * 1000);
        window.show();
        QTRY_VERIFY(bell->isCountLoaded());
        test::click(bell);
        // The popup is measured only after both entries are laid out; before that an empty panel
        // would be checked.
        QTRY_COMPARE(bell->inboxPanel()->tiles().size(), 2);
        test::checkFitsAtEveryWidth(bell->popup(), QStringLiteral("fit_notification_inbox"), 900,
                                    dark);
    }

    void tapOpensTheInboxAndAsksForPermission()
    {
        NativeNotificationChannel::Recorder channel;
        // 250 is over the badge's limit, so the panel heading can be seen to show the full number
        // while the badge shows 99+.
        setInbox(250, 2, {}, {entry(2, "Due"), entry(1, "Old", QString(), true)});
        QWidget window;
        window.resize(360, 600);
        auto *bell = new TilloraNotificationBell(22, &window);
        bell->setPollIntervalMs(3600 * 1000);
        window.show();
        QTRY_VERIFY(bell->isCountLoaded());
        // The first check does not ask the user.
        QTRY_COMPARE(channel.callsOf(QStringLiteral("ensurePermission")).size(), 1);
        QCOMPARE(channel.calls().first().arguments.value(QStringLiteral("request")).toBool(),
                 false);

        test::click(bell);
        QVERIFY(bell->isPanelOpen());
        QCOMPARE(channel.callsOf(QStringLiteral("ensurePermission"))
                     .last()
                     .arguments.value(QStringLiteral("request")),
                 QVariant(true));
        QTRY_COMPARE(bell->inboxPanel()->tiles().size(), 2);
        // 360 less 328 leaves 32 px for the two sides together.
        QCOMPARE(bell->popup()->card()->width(), 328); // a 360 px window
        QVERIFY(test::showsText(bell->inboxPanel(), QStringLiteral("Alerts 250")));
        QCOMPARE(bell->badgeText(), QStringLiteral("99+"));
        test::saveScreenshot(bell->popup(), QStringLiteral("notification_panel"));

        const int asked = channel.callsOf(QStringLiteral("ensurePermission")).size();
        // The second tap closes the panel and still asks for permission, so the number of calls
        // grows by one on closing too.
        bell->tap();
        QVERIFY(!bell->isPanelOpen());
        QCOMPARE(channel.callsOf(QStringLiteral("ensurePermission")).size(), asked + 1);
    }

    void openingAnEntryRunsItsAction()
    {
        AuthState state;
        state.isAuthenticated = true;
        state.role = QStringLiteral("business_owner");
        // This business id comes back in the arguments of the pushed route, which shows that the
        // action takes it from the signed-in state.
        state.businessId = 3;
        authProvider()->setStateForTests(state);
        // The customer id in the metadata is what the payment action passes on. The type is in
        // lower case here and in upper case in the due date test, and both are understood.
        const QJsonObject overdue{{"id", 4},
                                  {"title", "Invoice overdue"},
                                  {"notification_type", "invoice_overdue"},
                                  {"is_read", false},
                                  {"metadata", QJsonObject{{"sale_id", 41}, {"customer_id", 7}}}};
        setInbox(1, 4, {}, {overdue});
        m_server.on("POST", "notifications/4/mark-read/", FakeReply::json(200, overdue));

        Navigator navigator;
        QVariantMap pushed;
        navigator.registerRoute(QStringLiteral("/host"), [](const RouteArgs &) {
            auto *page = new QWidget;
            auto *bell = new TilloraNotificationBell(22, page);
            bell->setObjectName(QStringLiteral("hostBell"));
            return page;
        });
        // Stands in for the sales page and keeps the arguments it was opened with, so they can be
        // checked after the navigation.
        navigator.registerRoute(QStringLiteral("/admin/sales"), [&pushed](const RouteArgs &args) {
            pushed = args.arguments;
            return new QWidget;
        });
        navigator.resize(800, 600);
        navigator.show();
        navigator.replaceAll(QStringLiteral("/host"));
        auto *bell =
            test::findByName<TilloraNotificationBell>(&navigator, QStringLiteral("hostBell"));
        QVERIFY(bell);
        bell->setPollIntervalMs(3600 * 1000);
        waitForTask(bell->loadNotifications());

        QStringList labels;
        // Answers the sheet while openNotification is still waiting for it; without a responder
        // the task would have nobody to close the dialog. Dialogs of other types are left alone.
        DialogResponder::Scope responder([&labels](QDialog *dialog) {
            auto *sheet = qobject_cast<NotificationActionSheet *>(dialog);
            if (!sheet) return;
            labels = sheet->buttonLabels();
            // The server's reply still says unread, so this state was set by the bell. A failed
            // check here leaves only the lambda, not the test.
            QVERIFY(sheet->notification().isRead);
            for (auto *button : sheet->findChildren<QAbstractButton *>(
                     QStringLiteral("notificationActionButton"))) {
                if (button->text() == QStringLiteral("Record payment")) button->click();
            }
        });
        waitForTask(bell->openNotification(bell->items().first()));
        QCOMPARE(labels,
                 QStringList({QStringLiteral("Set due date"), QStringLiteral("Record payment"),
                              QStringLiteral("Open invoice"), QStringLiteral("Open Customers"),
                              QStringLiteral("Done")}));
        // The route may change after the task has ended, so the test waits for it.
        QTRY_COMPARE(navigator.currentRouteName(), QStringLiteral("/admin/sales"));
        QCOMPARE(pushed.value(QStringLiteral("initialRoute")).toString(),
                 QStringLiteral("/customer-payments"));
        QCOMPARE(pushed.value(QStringLiteral("customerId")).toLongLong(), 7);
        QCOMPARE(pushed.value(QStringLiteral("businessId")).toLongLong(), 3);
        QCOMPARE(pushed.value(QStringLiteral("autoOpenPayment")), QVariant(true));
        QCOMPARE(m_server.requestsTo("POST", "notifications/4/mark-read/").size(), 1);
    }

    void reschedulesTheDueDate()
    {
        const QDate today = QDate::currentDate();
        // The sale id is text here, not a number, and must still lead to the path for sale 41. The
        // due date lies three days back, so it cannot serve as the picker's starting date.
        const auto notification = TilloraNotification::fromJson(QJsonObject{
            {"id", 4},
            {"notification_type", "PAYMENT_DUE_TODAY"},
            {"metadata", QJsonObject{{"sale_id", "41"},
                                     {"due_date", today.addDays(-3).toString(Qt::ISODate)}}}});
        setInbox(0, QJsonValue());
        QWidget window;
        window.resize(900, 700);
        auto *bell = new TilloraNotificationBell(22, &window);
        bell->setPollIntervalMs(3600 * 1000);
        window.show();
        m_server.on("POST", "sales/41/reschedule-due-date/", FakeReply::json(200, "{}"));

        // A fixed date would one day lie in the past, so the later of it and today is chosen: on 1
        // March 2026 that is 5 March, on 1 April 2026 it is 1 April.
        const QDate picked(2026, 3, 5);
        QDate initial;
        QDate last;
        // Stays in force to the end of the test, so it also accepts the picker of the refused
        // attempt below.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            auto *picker = qobject_cast<TilloraDateDialog *>(dialog);
            if (!picker) return;
            // Read before a date is selected, since selectDate would overwrite the starting date.
            initial = picker->selectedDate();
            last = picker->lastDate();
            picker->selectDate(std::max(picked, today));
            picker->accept();
        });
        const int lists = m_server.requestsTo("GET", "notifications/").size();
        waitForTask(bell->promptRescheduleInvoiceDueDate(notification));
        QCOMPARE(initial, today.addDays(1)); // a past due date starts on tomorrow
        // 1095 days are three times 365, counted from today and not from the old due date.
        QCOMPARE(last, today.addDays(1095));
        const QDate sent = std::max(picked, today);
        const auto post = m_server.requestsTo("POST", "sales/41/reschedule-due-date/").last();
        QCOMPARE(post.jsonObject().value(QStringLiteral("due_date")).toString(),
                 sent.toString(Qt::ISODate));
        QWidget *snack = activeTilloraSnackBar(bell);
        QVERIFY(snack);
        // The date is written in the C locale, so the expected text, such as "Mar 5, 2026", does
        // not depend on the machine's language.
        QCOMPARE(snack->property("text").toString(),
                 QStringLiteral("Payment reminder moved to %1.")
                     .arg(QLocale::c().toString(sent, QStringLiteral("MMM d, yyyy"))));
        // A successful move reloads the list exactly once.
        QCOMPARE(m_server.requestsTo("GET", "notifications/").size(), lists + 1);

        // Without a sale id nothing opens.
        waitForTask(bell->promptRescheduleInvoiceDueDate(TilloraNotification::fromJson(
            QJsonObject{{"id", 5}, {"notification_type", "INVOICE_OVERDUE"}})));
        // Without a sale id there is no path to post to, so the prompt ends with this message.
        QCOMPARE(activeTilloraSnackBar(bell)->property("text").toString(),
                 QStringLiteral("Invoice id is missing from this notification."));

        // A refusal shows the server's text.
        m_server.on("POST", "sales/41/reschedule-due-date/",
                    FakeReply::json(400, R"({"detail": "Sale is closed."})"));
        // The picker is accepted again, so the attempt gets as far as the server, and the detail
        // field of its 400 answer becomes the message.
        waitForTask(bell->promptRescheduleInvoiceDueDate(notification));
        QCOMPARE(activeTilloraSnackBar(bell)->property("text").toString(),
                 QStringLiteral("Sale is closed."));
    }
};

MIRVANTO_TEST_MAIN(TestNotificationBell)
#include "tst_notification_bell.moc"

/*
 * Feeds made-up plans and tasks through a fake HTTP server to real plan screens, forms and boards,
 * then checks both what the widgets show and which requests were sent. A test registers its routes
 * first, then puts a screen in a Host window, waits for loading to end and reads child widgets by
 * object name and dynamic property, so those names and properties are part of what is tested.
 * Registering a route again midway changes the next answer, which is how failures and recoveries
 * are staged. The server address, token, status overrides, dialog responder, report opener and
 * request deadline are static state outside any single screen, so tests set and reset them
 * explicitly.
 */
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "features/admin/plans/new_plan_form.h"
#include "features/admin/plans/plan_card.h"
#include "features/admin/plans/plan_report_screen.h"
#include "features/admin/plans/plans_screen.h"
#include "features/admin/plans/plans_ui.h"
#include "features/admin/plans/task_form.h"
#include "features/admin/plans/task_status_overrides.h"
#include "features/admin/plans/tasks_dashboard_screen.h"
#include "features/auth/session_hooks.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <mutex>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets pending layouts settle, then saves the screenshot.
QString shot(QWidget *widget, const QString &name)
{
    QTest::qWait(150);
    return saveScreenshot(widget, name);
}

// Gives zero-padded ISO dates such as 2025-03-05. Both the served JSON and the expected request
// values go through it, so the two sides cannot differ in format.
QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Builds a plan as the server would send it. The default business 1 matches the
// PlansLinks::admin(1) the screens are opened with; another number makes a plan that the screen
// must leave out. is_active follows the status: false for CANCELLED, true for the rest.
QJsonObject plan(int id, const QString &name, const QDate &start, const QDate &end,
                 const QString &status, int business = 1)
{
    return QJsonObject{{"id", id},
                       {"business", business},
                       {"name", name},
                       {"start_date", day(start)},
                       {"end_date", day(end)},
                       {"status", status},
                       {"is_active", status != "CANCELLED"}};
}

// Builds a daily task whose state for a day lives in its log, not in the task itself. With an
// empty logStatus the task has no log at all, which the board treats as pending. Ids double as
// sort_order.
QJsonObject task(int id, int planId, const QString &title, const QString &logStatus = {},
                 const QDate &on = QDate::currentDate(), const QString &priority = "MEDIUM")
{
    QJsonArray logs;
    // The log id is ten times the task id, so task 3 gets log 30 and logs of different tasks do
    // not collide.
    if (!logStatus.isEmpty())
        logs.append(
            QJsonObject{{"id", id * 10}, {"task", id}, {"date", day(on)}, {"status", logStatus}});
    return QJsonObject{{"id", id},
                       {"plan", planId},
                       {"title", title},
                       {"task_type", "DAILY"},
                       {"priority", priority},
                       {"sort_order", id},
                       {"logs", logs}};
}

// A top-level window for one screen. It lives on the test's stack and owns what is put into it, so
// screens made with new need no delete of their own.
struct Host
{
    QWidget window;
    explicit Host(int width, int height = 820)
    {
        window.resize(width, height);
        auto *layout = new QVBoxLayout(&window);
        // Without margins the screen gets the full window width, so the widths in the tests are
        // the widths the screens lay out for.
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Adding to the layout makes the window the widget's parent, and showing the window comes
    // after that, so the screen is shown inside its final window. The same typed pointer comes
    // back for chaining; the window keeps the ownership.
    template <typename T> T *put(T *widget)
    {
        window.layout()->addWidget(widget);
        window.show();
        return widget;
    }
};

// Finds widgets by object name, keeping only those that would be seen with the window open and
// that are not marked "deleting". The mark matters after a rebuild, when outgoing widgets may
// still be in the tree and would be counted twice. A widget without the property passes, since an
// unset property reads as false.
QList<QWidget *> named(const QWidget *root, const QString &name)
{
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (w->isVisibleTo(root->window()) && !w->property("deleting").toBool()) out.push_back(w);
    return out;
}

// Turns widgets into comparable text in the same order, so one comparison checks content, count
// and order together. A widget without the property gives an empty string instead of being
// skipped.
QStringList propertyOf(const QList<QWidget *> &widgets, const char *property)
{
    QStringList out;
    for (const QWidget *w : widgets)
        out.push_back(w->property(property).toString());
    return out;
}

} // namespace

// The plans screen, its cards and new-plan form, and the tasks board, against the fake server.
class TestPlansScreens : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    // The server has to be running before its address is read. The status overrides are static and
    // would otherwise carry ticks from one test into the next.
    void setUp() override
    {
        TaskStatusOverrides::resetForTests();
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
    }
    // One server object serves the whole class, so its routes and its request log are emptied
    // here; a leftover request would upset the tests that count requests exactly. The dialog
    // responder goes as well, because its lambdas hold references to locals of the test that set
    // them.
    void tearDown() override
    {
        DialogResponder::clear();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        TaskStatusOverrides::resetForTests();
    }

    // Called again within a test, it replaces the earlier answer, so the next load sees the new
    // list while the screen still shows the old one.
    void servePlans(const QJsonArray &plans)
    {
        m_server.on("GET", "plans/", FakeReply::json(200, plans));
    }
    // The route names no date, so it answers for whichever day the board asks. Tests that need
    // different answers per day register the path with its date query instead.
    void serveToday(const QJsonArray &tasks)
    {
        m_server.on("GET", "tasks/today/", FakeReply::json(200, tasks));
    }
    // Plans 1 and 3 have names that differ only in surrounding spaces, so the board must put their
    // tasks in one group. All three run from five days ago to five days ahead and so cover today.
    QJsonArray boardPlans()
    {
        const QDate t = QDate::currentDate();
        return {plan(1, "  Shop floor ", t.addDays(-5), t.addDays(5), "ACTIVE"),
                plan(2, "Back office", t.addDays(-5), t.addDays(5), "ACTIVE"),
                plan(3, "Shop floor", t.addDays(-5), t.addDays(5), "ACTIVE")};
    }

    // A create form of either kind ("plan" or "task") open on its screen, with a record typed
    // that the server already holds one of, made earlier with the same values. A create that
    // reaches the server adds `made` to its list; its answer comes too late for the client, or
    // the connection drops instead. `listFails` makes the read-back fail.
    struct LostCreate
    {
        // Set this before serveLostCreate: "plans/" picks the plan form, any other value takes the
        // task branch. The list path and the made record are filled in from it.
        QString post;
        QString list;
        // The route handlers hold their own shared pointer to these flags, so a change made by the
        // test shows in the very next answer, and a handler that outlives this struct still has
        // something valid to read.
        std::shared_ptr<std::atomic<bool>> saved = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<std::atomic<bool>> listFails = std::make_shared<std::atomic<bool>>(false);
        QJsonObject made;
        std::unique_ptr<Host> host = std::make_unique<Host>(1280);
        // Only the screen of the chosen kind is set; the other pointer stays null, and shown()
        // relies on that to know which list to count.
        PlansScreen *plans = nullptr;
        PlanReportScreen *report = nullptr;
        // A closed form may be deleted, so the form and its button are held by guarded pointers
        // that turn null instead of dangling.
        QPointer<QDialog> form;
        QPointer<QPushButton> send;
        QLineEdit *field = nullptr;

        // Deleted and merely hidden both count as closed. It is also true before a form was
        // opened, so it says something only after openLostCreate.
        bool closed() const { return !form || !form->isVisible(); }
        // How many records like the typed one the screen shows.
        int shown() const
        {
            // Counts by the typed text alone, which the earlier record shares. The result is 1
            // before the create and 2 once the made record is listed too; a form that took the
            // earlier record for its own would leave it at 1.
            int n = 0;
            if (plans)
                for (const PlanItem &p : plans->plans())
                    n += p.name == QStringLiteral("Mine");
            if (report)
                for (const TaskItem &t : report->tasks())
                    n += t.title == QStringLiteral("Stretch");
            return n;
        }
    };

    // Registers all routes for one lost create. `arrives` decides whether the POST stores the
    // record, `dropped` whether the client sees a broken connection or an answer that comes too
    // late. The two are independent, because a client cannot tell from the failure whether the
    // record was stored.
    void serveLostCreate(LostCreate &c, bool arrives, bool dropped)
    {
        const QDate t = QDate::currentDate();
        QJsonObject earlier;
        if (c.post == QStringLiteral("plans/")) {
            c.list = QStringLiteral("plans/");
            // Records 7 and 8 agree in name, dates and status, so only the id tells the new plan
            // from the one made earlier.
            earlier = plan(7, "Mine", t, t.addDays(30), "ACTIVE");
            c.made = plan(8, "Mine", t, t.addDays(30), "ACTIVE");
            // Refusing the user list means the form opens without the right to assign, so the
            // typed name is all the test has to supply.
            m_server.on("GET", "plans/assignable-users/", FakeReply::json(403, QJsonObject()));
        } else {
            // The list is asked for with its plan in the query, so this path includes the query,
            // unlike the path the task is posted to.
            c.list = QStringLiteral("tasks/?plan=9");
            m_server.on(
                "GET", "plans/9/",
                FakeReply::json(200, plan(9, "Spring", t.addDays(-5), t.addDays(30), "ACTIVE")));
            const QJsonArray week{"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
            earlier = QJsonObject{{"id", 4},
                                  {"plan", 9},
                                  {"title", "Stretch"},
                                  {"task_type", "DAILY"},
                                  {"status", "ACTIVE"},
                                  {"priority", "MEDIUM"},
                                  {"sort_order", 3},
                                  {"days_of_week", week}};
            // A copy with another id: as with the plans, nothing but the id separates the new task
            // from the earlier one.
            c.made = earlier;
            c.made["id"] = 5;
        }
        // The plan holds another task too: the new one is third in order, like the earlier one.
        QJsonArray before{earlier};
        if (c.post == QStringLiteral("tasks/")) before.prepend(task(3, 9, "Walk"));
        // The answer is worked out per request from the flags, not fixed at registration. That
        // lets one route show the list before the create, after it, and as a failure. The failure
        // flag wins: while it is set, a stored record stays hidden behind the 500.
        m_server.on(
            "GET", c.list,
            [before, saved = c.saved, fails = c.listFails, made = c.made](const FakeRequest &) {
                QJsonArray rows = before;
                if (*saved) rows.append(made);
                return *fails ? FakeReply::json(500, QJsonObject()) : FakeReply::json(200, rows);
            });
        m_server.on("POST", c.post,
                    [arrives, dropped, saved = c.saved, made = c.made](const FakeRequest &) {
                        // The record is stored before the reply is chosen, so it is on the server
                        // even when the client never hears of it.
                        if (arrives) *saved = true;
                        // Six seconds is well past the two-second limit set by
                        // shortenTheClientsDeadline, so the 201 cannot reach the client in time.
                        return dropped ? FakeReply::dropped()
                                       : FakeReply::json(201, made).delayed(6000);
                    });
    }

    // Opens the screen, then its create form, and types the text the earlier record already has.
    // The routes from serveLostCreate must be in place, since the screen loads its list here and
    // that list is what a later read-back is compared with.
    void openLostCreate(LostCreate &c)
    {
        if (c.post == QStringLiteral("plans/")) {
            c.plans = c.host->put(new PlansScreen(PlansLinks::admin(1), QString()));
            QTRY_VERIFY(!c.plans->isLoading());
            c.plans->showPlanForm();
            NewPlanForm *form = nullptr;
            // The form appears only after the assignable users were asked for, so the lookup sits
            // inside the condition and is repeated on every try. The null test comes first and
            // guards the visibility check.
            QTRY_VERIFY((form = c.host->window.findChild<NewPlanForm *>()) && form->isVisible());
            c.form = form;
            c.send = findByName<QPushButton>(form, "planCreate");
            c.field = findByName<QLineEdit>(form, "planNameField");
            c.field->setText("Mine");
        } else {
            c.report = c.host->put(new PlanReportScreen(1, 9));
            QTRY_VERIFY(!c.report->isLoading());
            // Both existing tasks must have been read before the form opens: "Walk" and the
            // earlier "Stretch".
            QCOMPARE(c.report->tasks().size(), 2);
            c.report->showTaskForm();
            TaskForm *form = nullptr;
            QTRY_VERIFY((form = c.host->window.findChild<TaskForm *>()) && form->isVisible());
            c.form = form;
            c.send = form->primaryButton();
            c.field = form->titleField();
            c.field->setText("Stretch");
        }
    }

    // The client gives up on a create after two seconds (its own time-out); the read-back after
    // it is answered within the same limit.
    void shortenTheClientsDeadline()
    {
        // The new limit is set before the client is reset, so that the client starts over with it.
        // The reset is followed by the address and token again, the same values setUp gave. Call
        // this before any screen is built.
        HttpClient::setDefaultDeadlineMs(2000);
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
    }

private Q_SLOTS:
    // ---- Plan card ----------------------------------------------------------------------

    void cardValues_data()
    {
        // Qt runs cardValues once for each row added here. The offsets are days from today, so the
        // rows hold on whatever day the test runs; `shown`, `length`, `left` and `statusText` are
        // the expected results.
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("startOffset");
        QTest::addColumn<int>("endOffset");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("shown");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("statusText");
        // Progress is held between 0 and 100: 130 is shown as 100, and the next row's -5 as 0.
        // From five days ago to five days ahead is a length of 10 with 5 left.
        QTest::newRow("over 100") << "ACTIVE" << -5 << 5 << 130.0 << 100.0 << 10 << 5 << "Running";
        QTest::newRow("below 0") << "ACTIVE" << -5 << 5 << -5.0 << 0.0 << 10 << 5 << "Running";
        // A completed plan reads 100 percent and no days left, although the server says 20 percent
        // and the end is five days away.
        QTest::newRow("completed")
            << "COMPLETED" << -5 << 5 << 20.0 << 100.0 << 10 << 0 << "Completed";
        // Length is end minus start without counting both ends: from -9 to 0 is 9 days. On the
        // last day nothing is left, yet the status text stays "Running", as it also does in the
        // next row, where the end has passed.
        QTest::newRow("ends today") << "ACTIVE" << -9 << 0 << 10.0 << 10.0 << 9 << 0 << "Running";
        QTest::newRow("ended") << "ACTIVE" << -9 << -2 << 10.0 << 10.0 << 7 << 0 << "Running";
        QTest::newRow("one day before end")
            << "ACTIVE" << -9 << 1 << 0.0 << 0.0 << 10 << 1 << "Running";
        // End minus start would be 0 here; the length never goes below 1, which keeps it usable as
        // a day count.
        QTest::newRow("same day") << "ACTIVE" << 0 << 0 << 0.0 << 0.0 << 1 << 0 << "Running";
        // Reversed dates give 0 - 3 = -3 days, which are raised to the same minimum of 1, and the
        // days left stop at 0.
        QTest::newRow("end before start")
            << "ACTIVE" << 0 << -3 << 0.0 << 0.0 << 1 << 0 << "Running";
        // The end is 40 days away but only 30 are left: before its start a plan has its full
        // length left, not the wait plus the length.
        QTest::newRow("starts in ten days")
            << "ACTIVE" << 10 << 40 << 0.0 << 0.0 << 30 << 30 << "Running";
    }
    void cardValues()
    {
        QFETCH(QString, status);
        QFETCH(int, startOffset);
        QFETCH(int, endOffset);
        QFETCH(double, progress);
        QFETCH(double, shown);
        QFETCH(int, length);
        QFETCH(int, left);
        QFETCH(QString, statusText);
        // Today is read once and used both to build the plan and to ask for the days left, so the
        // offsets mean the same on both sides.
        const QDate today = QDate::currentDate();
        QJsonObject json =
            plan(1, "P", today.addDays(startOffset), today.addDays(endOffset), status);
        json["progress_percent"] = progress;
        const PlanItem p = PlanItem::fromMap(json);
        QCOMPARE(PlanCard::shownProgress(p), shown);
        QCOMPARE(PlanCard::durationDays(p), length);
        QCOMPARE(PlanCard::daysLeft(p, today), left);
        QCOMPARE(PlanCard::statusText(p), statusText);
    }

    void cardShowsItsFigures()
    {
        // A "30 Days" plan ends 30 days after its start and reads "of 30 days".
        QJsonObject json = plan(1, "Shop", QDate(2025, 3, 1), QDate(2025, 3, 31), "ACTIVE");
        // 12.5 lies exactly between two whole numbers and must be shown as 13, so this fixes the
        // rounding upwards at a half.
        json["progress_percent"] = 12.5;
        // A description of spaces only counts as none: the card must not build a label for it.
        json["description"] = "   ";
        const PlanItem p = PlanItem::fromMap(json);
        // The day is handed in, so the figures are fixed: from 20 to 31 March is 11 days left. The
        // compact card puts the percentage into the length label and leaves the year off the start
        // date; the full card below does neither.
        PlanCard compact(
            p, true, [] {}, nullptr, QDate(2025, 3, 20));
        QCOMPARE(findByName<QLabel>(&compact, "planCardLength")->text(),
                 QStringLiteral("13% of 30 days"));
        QCOMPARE(findByName<QLabel>(&compact, "planCardDaysLeft")->text(),
                 QStringLiteral("11 days left"));
        QCOMPARE(findByName<QLabel>(&compact, "planCardStart")->text(), QStringLiteral("01 Mar"));
        QCOMPARE(findByName<QLabel>(&compact, "planCardEnd")->text(),
                 QStringLiteral("31 Mar 2025"));
        QVERIFY(!compact.findChild<QLabel *>("planCardDescription"));
        PlanCard full(
            p, false, [] {}, nullptr, QDate(2025, 3, 20));
        QCOMPARE(findByName<QLabel>(&full, "planCardLength")->text(), QStringLiteral("of 30 days"));
        QCOMPARE(findByName<QLabel>(&full, "planCardStart")->text(), QStringLiteral("01 Mar 2025"));
        QVERIFY(!full.findChild<QFrame *>("planCardNote"));
    }

    // ---- Plans screen -------------------------------------------------------------------

    void screenSortsFiltersAndCounts()
    {
        // The five plans each probe a rule: A and B are active with different starts, C is
        // completed, one belongs to business 9 and one is cancelled. The foreign one must vanish
        // completely, which leaves 4.
        const QDate t = QDate::currentDate();
        QJsonObject cancelled = plan(5, "Off", t, t.addDays(9), "CANCELLED");
        servePlans({plan(1, "A", t.addDays(-20), t.addDays(9), "ACTIVE"),
                    plan(2, "B", t.addDays(-11), t.addDays(9), "ACTIVE"),
                    plan(3, "C", t.addDays(-1), t.addDays(9), "COMPLETED"),
                    plan(4, "Other business", t, t.addDays(9), "ACTIVE", 9), cancelled});
        Host host(1280);
        auto *screen = host.put(new PlansScreen(PlansLinks::admin(1), QStringLiteral("overview")));
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->plans().size(), 4);
        // The overview lists the active plans only, and B, which began 11 days ago, comes before
        // A, which began 20 days ago.
        QCOMPARE(propertyOf(named(screen, "planCard"), "planId"), (QStringList{"2", "1"}));
        QStringList counts;
        for (QWidget *card : named(screen, "plansOverviewCard"))
            counts << card->findChild<QLabel *>("plansOverviewValue")->text();
        // The total of 4 includes the cancelled plan, though it has no card; 2 are active and 1 is
        // completed.
        QCOMPARE(counts, (QStringList{"4", "2", "1"}));
        QCOMPARE(screen->columns(), 2);
        shot(&host.window, QStringLiteral("plans_screen_wide_light"));
        useAppearance(true);
        shot(&host.window, QStringLiteral("plans_screen_wide_dark"));
        host.window.resize(420, 820);
        // The switch to the compact form may come some event rounds after the resize, so it is
        // waited for before the next picture is taken.
        QTRY_VERIFY(screen->isCompact());
        shot(&host.window, QStringLiteral("plans_screen_narrow_dark"));
        useAppearance(false);
        shot(&host.window, QStringLiteral("plans_screen_narrow_light"));
    }

    // The section name passed to the constructor decides what opens first. The completed section
    // shows only completed plans and no header with counts; selecting the overview brings the
    // header back and swaps plan 3 for plan 1, without another load being asked for here.
    void completedSectionAndBackToOverview()
    {
        const QDate t = QDate::currentDate();
        servePlans({plan(1, "A", t.addDays(-20), t.addDays(9), "ACTIVE"),
                    plan(3, "C", t.addDays(-1), t.addDays(9), "COMPLETED")});
        Host host(1280);
        auto *screen = host.put(new PlansScreen(PlansLinks::admin(1), QStringLiteral("completed")));
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(named(screen, "plansHeroHeader").isEmpty());
        QCOMPARE(propertyOf(named(screen, "planCard"), "planId"), (QStringList{"3"}));
        screen->selectSection(PlansScreen::Section::Overview);
        QTRY_COMPARE(named(screen, "plansHeroHeader").size(), 1);
        QCOMPARE(propertyOf(named(screen, "planCard"), "planId"), (QStringList{"1"}));
    }

    // Two columns at 999 but one at 1000 is intended: the column count cannot come from a single
    // threshold on the window's width. Keep both rows when changing a breakpoint, because they pin
    // the two sides of that step.
    void columnsByContentWidth_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("columns");
        QTest::newRow("1280") << 1280 << 2;
        QTest::newRow("1000") << 1000 << 1;
        QTest::newRow("999") << 999 << 2;
        QTest::newRow("699") << 699 << 1;
    }
    // An empty list is enough, since the column count depends on width and not on the cards
    // present.
    void columnsByContentWidth()
    {
        QFETCH(int, window);
        QFETCH(int, columns);
        servePlans({});
        Host host(window);
        auto *screen = host.put(new PlansScreen(PlansLinks::admin(1), QString()));
        QTRY_VERIFY(!screen->isLoading());
        QTRY_COMPARE(screen->columns(), columns);
    }

    // A reload that fails after a good load removes the cards and shows the server's own "detail"
    // text, while the counts from the good load stay: the first figure, the total, is still 1.
    void failedReloadKeepsTheCounts()
    {
        const QDate t = QDate::currentDate();
        servePlans({plan(1, "A", t.addDays(-2), t.addDays(9), "ACTIVE")});
        Host host(1280);
        auto *screen = host.put(new PlansScreen(PlansLinks::admin(1), QString()));
        QTRY_VERIFY(!screen->isLoading());
        m_server.on("GET", "plans/", FakeReply::json(500, QJsonObject{{"detail", "Down."}}));
        // Waiting for the load itself to finish means the checks below can look once instead of
        // retrying.
        waitForTask(screen->load());
        QCOMPARE(findByName<TilloraLoadFailurePanel>(screen, "plansErrorCard")->message(),
                 QStringLiteral("Down."));
        QVERIFY(named(screen, "planCard").isEmpty());
        QCOMPARE(named(screen, "plansOverviewValue").first()->property("text").toString(),
                 QStringLiteral("1"));
    }

    // A plans reply that is no list, a 500 or a page of HTML shows the failure with Try again,
    // never "No plans"; Try again loads again.
    void unreadableListShowsAFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Here and in the HTML row the status is 200, so the status alone cannot tell a usable
        // list: the body has to be checked as well.
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("html") << 200 << QByteArray("<html><body>proxy</body></html>");
    }
    void unreadableListShowsAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The body is passed as raw bytes, which lets the route send something that is not JSON at
        // all.
        m_server.on("GET", "plans/", FakeReply::json(status, body));
        Host host(1280);
        auto *screen = host.put(new PlansScreen(PlansLinks::admin(1), QString()));
        QTRY_VERIFY(!screen->isLoading());
        QTRY_VERIFY(findByName<QWidget>(screen, "plansErrorCard")->isVisible());
        // No counts beside the failure: nothing was read to count.
        QVERIFY(named(screen, "plansHeroHeader").isEmpty());
        const QDate t = QDate::currentDate();
        // The route is repaired before the retry is pressed, so the single card and the count of 1
        // can only come from a new request.
        servePlans({plan(1, "A", t.addDays(-2), t.addDays(9), "ACTIVE")});
        click(findByName<QWidget>(screen, "loadFailureRetry"));
        QTRY_COMPARE(named(screen, "planCard").size(), 1);
        QCOMPARE(named(screen, "plansOverviewValue").first()->property("text").toString(),
                 QStringLiteral("1"));
    }

    // "New Plan" pressed twice while the assignable users load opens one form.
    void newPlanOpensOnce()
    {
        // The 300 ms delay keeps the first press waiting for the users while the second one
        // arrives, which is the moment a second form could slip in.
        servePlans({});
        m_server.on("GET", "plans/assignable-users/",
                    FakeReply::json(200, QJsonArray{}).delayed(300));
        Host host(1280);
        auto *screen = host.put(new PlansScreen(PlansLinks::admin(1), QString()));
        QTRY_VERIFY(!screen->isLoading());
        int forms = 0;
        // Each opening dialog is counted and closed at once. The lambda refers to a local, so the
        // responder is cleared before the test returns.
        DialogResponder::set([&forms](QDialog *d) {
            ++forms;
            d->reject();
        });
        click(findByName<QWidget>(screen, "plansNewPlanButton"));
        click(findByName<QWidget>(screen, "plansNewPlanButton"));
        QTRY_COMPARE(forms, 1);
        // Waits longer than the delayed answer took, so a second form from the second press would
        // have shown up by now. One request for the users confirms that the second press started
        // nothing.
        QTest::qWait(400);
        QCOMPARE(forms, 1);
        QCOMPARE(m_server.requestsTo("GET", "plans/assignable-users/").size(), 1);
        // Once closed, it opens again.
        click(findByName<QWidget>(screen, "plansNewPlanButton"));
        QTRY_COMPARE(forms, 2);
        DialogResponder::clear();
    }

    // Replaces the real report by a coroutine that notes the plan id and returns at once, which to
    // the screen is a report that was opened and closed. The screen must then read its list
    // exactly once more.
    void closingTheReportReloads()
    {
        const QDate t = QDate::currentDate();
        servePlans({plan(1, "A", t.addDays(-2), t.addDays(9), "ACTIVE")});
        qint64 opened = 0;
        PlansScreen::setReportOpener([&opened](QWidget *, qint64, qint64 id) -> QCoro::Task<> {
            opened = id;
            co_return;
        });
        Host host(1280);
        auto *screen = host.put(new PlansScreen(PlansLinks::admin(1), QString()));
        QTRY_VERIFY(!screen->isLoading());
        // Counted after the first load has ended, so the one extra request can be put down to the
        // closed report.
        const int before = int(m_server.requestsTo("GET", "plans/").size());
        click(named(screen, "planCard").first());
        QTRY_COMPARE(opened, 1);
        QTRY_COMPARE(int(m_server.requestsTo("GET", "plans/").size()), before + 1);
        // The opener is static and holds a reference to a local of this test, so it is emptied
        // before that local goes away.
        PlansScreen::setReportOpener({});
    }

    // ---- New plan form ------------------------------------------------------------------

    void formDurations()
    {
        // Walks through how start, end and duration depend on each other. While a preset is
        // chosen, moving the start moves the end along; once the end was set by hand the duration
        // is CUSTOM and the end stays where it is.
        Host host(900);
        NewPlanForm::Context context;
        context.businessId = 1;
        // With a fixed today the default of 30 days can be checked as a date: 5 March plus 30 is 4
        // April.
        context.today = QDate(2025, 3, 5);
        auto *form = new NewPlanForm(context, &host.window);
        QCOMPARE(form->startDate(), QDate(2025, 3, 5));
        QCOMPARE(form->endDate(), QDate(2025, 4, 4));
        QCOMPARE(form->duration(), QStringLiteral("30_DAYS"));
        QCOMPARE(findByName<QPushButton>(form, "planStartDate")->text(),
                 QStringLiteral("Start Date: 05 Mar 2025"));
        // A week is start plus 7, so 12 March. Moving the start to the 10th keeps the week and
        // gives the 17th.
        form->applyDuration(QStringLiteral("WEEK"));
        QCOMPARE(form->endDate(), QDate(2025, 3, 12));
        form->setStartDate(QDate(2025, 3, 10));
        QCOMPARE(form->endDate(), QDate(2025, 3, 17));
        // Setting the end by hand leaves the preset, so the move of the start to 1 March below no
        // longer touches the end.
        form->setEndDate(QDate(2025, 3, 31));
        QCOMPARE(form->duration(), QStringLiteral("CUSTOM"));
        form->setStartDate(QDate(2025, 3, 1));
        QCOMPARE(form->endDate(), QDate(2025, 3, 31));
        // Choosing CUSTOM computes nothing and keeps the current end. The 90 days after it are
        // counted from the start, 1 March, and so reach 30 May.
        form->applyDuration(QStringLiteral("CUSTOM"));
        QCOMPARE(form->endDate(), QDate(2025, 3, 31));
        form->applyDuration(QStringLiteral("90_DAYS"));
        QCOMPARE(form->endDate(), QDate(2025, 5, 30));
        // Shown, a chip's change of look fades from the chips as they were.
        form->show();
        QTRY_VERIFY(form->isVisible());
        form->applyDuration(QStringLiteral("WEEK"));
        QVERIFY(form->isChipsFading());
        // The limit is twenty times the length of the fade, so a slow machine does not fail the
        // test, while a fade that never ends does.
        QTRY_VERIFY_WITH_TIMEOUT(!form->isChipsFading(), NewPlanForm::kChipFadeMs * 20);
        delete form;
    }

    // The plans list and the Create Plan dialog (a shared plan with its assignees, the longest
    // form) fit the window at 420, 800 and 1400 px in both appearances.
    void screensFit_data() { addFitRows(); }
    void screensFit()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        Host host(width);
        auto *screen = host.put(new PlansScreen(PlansLinks::admin(1), QString()));
        QTRY_VERIFY(!screen->isLoading());
        // If the list does not fit, the test stops here and does not go on to the dialog.
        if (!checkFits(&host.window, QStringLiteral("plans_list"), width, 820, dark)) return;
        NewPlanForm::Context context;
        context.businessId = 1;
        context.canAssign = true;
        auto *form = new NewPlanForm(context, &host.window);
        form->open();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // The shared scope adds the assignees to the form. It needs canAssign, which is set in the
        // context above.
        form->setScope(QStringLiteral("SHARED"));
        checkFits(form, QStringLiteral("plans_create_dialog"), width, 820, dark);
        delete form;
    }

    // Opened in light, the plans list, the tasks board (wide and narrow), the Create Plan form,
    // the delete confirmation and the date picker follow a switch to dark and back.
    void screensFollowThemeSwitch_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("width");
        QTest::newRow("list") << "list" << 1280;
        QTest::newRow("list narrow") << "list" << 420;
        QTest::newRow("board") << "board" << 1280;
        QTest::newRow("board narrow") << "board" << 600;
        QTest::newRow("create form") << "form" << 900;
        QTest::newRow("confirm") << "confirm" << 900;
        QTest::newRow("date picker") << "date" << 900;
    }
    void screensFollowThemeSwitch()
    {
        QFETCH(QString, screen);
        QFETCH(int, width);
        // Each case starts in light, because the check that follows switches to dark and back
        // again.
        useAppearance(false);
        const QString name = QStringLiteral("plans_switch_%1_%2").arg(screen).arg(width);
        const QDate t = QDate::currentDate();
        servePlans({plan(1, "Shop floor", t.addDays(-20), t.addDays(9), "ACTIVE"),
                    plan(2, "Back office", t.addDays(-3), t.addDays(9), "COMPLETED")});
        // The four tasks cover done, no log, missed and skipped, so every one of these row looks
        // goes through the switch.
        serveToday({task(1, 1, "Open", "DONE"), task(2, 1, "Sweep"), task(3, 2, "Books", "MISSED"),
                    task(4, 2, "Shelves", "SKIPPED")});
        Host host(width);
        if (screen == QStringLiteral("list")) {
            auto *list = host.put(new PlansScreen(PlansLinks::admin(1), QString()));
            QTRY_VERIFY(!list->isLoading());
            checkFollowsTheme(&host.window, name);
        } else if (screen == QStringLiteral("board")) {
            auto *board = host.put(new TasksDashboardScreen(PlansLinks::admin(1)));
            QTRY_VERIFY(!board->isLoading());
            // A picture taken during the fade would mix old and new looks, so the comparison
            // starts only once the fade is over.
            QTRY_VERIFY_WITH_TIMEOUT(!board->isFading(), TasksDashboardScreen::kChoiceFadeMs * 20);
            checkFollowsTheme(&host.window, name);
        } else if (screen == QStringLiteral("form")) {
            host.window.show();
            NewPlanForm::Context context;
            context.businessId = 1;
            context.canAssign = true;
            context.users = {PlanUserItem{7, "ann", "Ann", ""}};
            auto *form = new NewPlanForm(context, &host.window);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form));
            form->setScope(QStringLiteral("SHARED"));
            // The card is checked only when the form as a whole has followed the switch.
            if (checkFollowsTheme(form, name)) checkCardFollowsTheme(form);
            delete form;
        } else if (screen == QStringLiteral("date")) {
            host.window.show();
            QPointer<QDialog> picker;
            // This responder answers nothing: it only keeps hold of the dialog, so the picker
            // stays open while the theme changes.
            DialogResponder::set([&picker](QDialog *d) { picker = d; });
            // The call returns a running task while the dialog is open. The task is kept and
            // waited for after the reject, so it has ended before the window it works with is
            // destroyed; a rejected picker yields no date.
            auto picking = plans_ui::pickDate(&host.window, t, t.addDays(-30), t.addDays(30));
            QTRY_VERIFY(picker && picker->isVisible());
            checkFollowsTheme(picker, name);
            picker->reject();
            QVERIFY(!waitForTask(std::move(picking)));
        } else {
            // The remaining case, "confirm". As with the date picker, the dialog is held open,
            // then rejected, and the waiting task must end with a refusal.
            host.window.show();
            QPointer<QDialog> asked;
            DialogResponder::set([&asked](QDialog *d) { asked = d; });
            auto asking = plans_ui::confirmDanger(&host.window, QStringLiteral("Delete plan"),
                                                  QStringLiteral("This cannot be undone."),
                                                  QStringLiteral("Delete"));
            QTRY_VERIFY(asked && asked->isVisible());
            if (checkFollowsTheme(asked, name))
                checkCardFollowsTheme(qobject_cast<TilloraDialogShell *>(asked.data()));
            asked->reject();
            QVERIFY(!waitForTask(std::move(asking)));
        }
    }

    // The expected text is what check() returns; an empty one means the form may be sent. Every
    // row after the first has a name, and the shared row has a proper end date, so each one
    // reaches the rule it is there for.
    void formChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("endOffset");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("blank name") << "   " << 3 << false << "Please enter a plan name";
        QTest::newRow("end before start")
            << "P" << -1 << false << "End date cannot be before start date.";
        // Start and end on the same day are allowed; one day less, the row above, is refused.
        QTest::newRow("same day") << "P" << 0 << false << "";
        QTest::newRow("shared without users") << "P" << 3 << true
                                              << "Choose at least one assigned user for shared "
                                                 "plans.";
    }
    void formChecks()
    {
        QFETCH(QString, name);
        QFETCH(int, endOffset);
        QFETCH(bool, shared);
        QFETCH(QString, refusal);
        Host host(900);
        NewPlanForm::Context context;
        context.businessId = 1;
        context.canAssign = true;
        auto *form = new NewPlanForm(context, &host.window);
        findByName<QLineEdit>(form, "planNameField")->setText(name);
        // The end is set relative to the form's own start, so the offset holds whatever day the
        // form takes as today.
        form->setEndDate(form->startDate().addDays(endOffset));
        if (shared) form->setScope(QStringLiteral("SHARED"));
        QCOMPARE(form->check(), refusal);
        // No users were given in the context, so the shared scope shows this text where the choice
        // of users would be.
        if (shared) QVERIFY(showsText(form, "No assignable users found."));
        delete form;
    }

    // Compares the JSON that would be sent for a user who may assign others and for one who may
    // not. No request is made: body() is read straight from the form.
    void formBodyWithAndWithoutTheRight()
    {
        Host host(900);
        NewPlanForm::Context context;
        context.businessId = 4;
        context.today = QDate(2025, 3, 5);
        context.canAssign = true;
        context.users = {PlanUserItem{7, "ann", "Ann", ""}, PlanUserItem{9, "bo", "", ""}};
        auto *form = new NewPlanForm(context, &host.window);
        findByName<QLineEdit>(form, "planNameField")->setText("  Week  ");
        findByName<QPlainTextEdit>(form, "planDescriptionField")->setPlainText("   ");
        form->setStatus(QStringLiteral("CANCELLED"));
        QJsonObject body = form->body();
        QCOMPARE(body.value("assigned_users").toArray(), QJsonArray());
        // is_active is derived from the status: cancelled gives false here, while DRAFT gives true
        // in the full body further down.
        QCOMPARE(body.value("is_active").toBool(), false);
        QCOMPARE(body.value("description").toString(), QString());
        form->setScope(QStringLiteral("SHARED"));
        form->toggleUser(9, true);
        form->toggleUser(7, true);
        // The ids come in the order they were ticked, 9 before 7, not in the order of the user
        // list.
        QCOMPARE(form->body().value("assigned_users").toArray(), (QJsonArray{9, 7}));
        // Going to personal and back forgets the ticked users, so nobody stays assigned out of
        // sight. User 7 is ticked again afterwards for the full comparison.
        form->setScope(QStringLiteral("PERSONAL"));
        form->setScope(QStringLiteral("SHARED"));
        QVERIFY(form->chosenUsers().isEmpty());
        form->toggleUser(7, true);
        form->setStatus(QStringLiteral("DRAFT"));
        // Compares the whole object, so an extra or missing key fails too. The name is trimmed, a
        // description of spaces becomes empty, and the end is 30 days after the fixed start.
        QCOMPARE(form->body(), QJsonObject({{"business", 4},
                                            {"name", "Week"},
                                            {"description", ""},
                                            {"start_date", "2025-03-05"},
                                            {"end_date", "2025-04-04"},
                                            {"status", "DRAFT"},
                                            {"scope", "SHARED"},
                                            {"is_active", true},
                                            {"assigned_users", QJsonArray{7}}}));
        host.window.show();
        form->show();
        QVERIFY(findByName<QComboBox>(form, "planScopeField"));
        shot(form, QStringLiteral("plans_new_plan_form_light"));
        delete form;

        // Without the right there is no scope field, the scope is PERSONAL, and the key for
        // assigned users is left out altogether instead of being sent as an empty list.
        context.canAssign = false;
        auto *personal = new NewPlanForm(context, &host.window);
        findByName<QLineEdit>(personal, "planNameField")->setText("Mine");
        QVERIFY(!personal->findChild<QComboBox *>("planScopeField"));
        QVERIFY(!personal->body().contains("assigned_users"));
        QCOMPARE(personal->body().value("scope").toString(), QStringLiteral("PERSONAL"));
        useAppearance(true);
        // Built after the switch to dark, so this picture shows a form that starts out dark, not
        // one that changed.
        auto *dark = new NewPlanForm(context, &host.window);
        dark->show();
        shot(dark, QStringLiteral("plans_new_plan_form_dark"));
        useAppearance(false);
        delete dark;
        delete personal;
    }

    // First the server refuses the plan, then it accepts the same form. The refusal must leave the
    // form open with its values; the success must close it and reload the list once.
    void formSavesThenReloadsAndKeepsValuesOnFailure()
    {
        servePlans({});
        m_server.on("GET", "plans/assignable-users/", FakeReply::json(403, QJsonObject()));
        // The delay leaves time to look at the form while it is saving, when the button is off and
        // closing is refused.
        m_server.on("POST", "plans/",
                    FakeReply::json(400, QJsonObject{{"name", QJsonArray{"Taken."}}}).delayed(300));
        Host host(1280);
        auto *screen = host.put(new PlansScreen(PlansLinks::admin(1), QString()));
        QTRY_VERIFY(!screen->isLoading());
        screen->showPlanForm();
        NewPlanForm *form = nullptr;
        QTRY_VERIFY((form = host.window.findChild<NewPlanForm *>()) && form->isVisible());
        // The 403 counts as an answer: the users are settled as loaded, with no right to assign,
        // and the form opens all the same.
        QVERIFY(screen->assignableLoaded() && !screen->canAssignUsers());
        findByName<QLineEdit>(form, "planNameField")->setText("Mine");
        click(findByName<QPushButton>(form, "planCreate"));
        QTRY_VERIFY(form->isSaving());
        QVERIFY(!findByName<QPushButton>(form, "planCreate")->isEnabled());
        form->reject(); // not while it saves
        QVERIFY(form->isVisible());
        QTRY_VERIFY(!form->isSaving());
        // The message is put together from a prefix, the field's name and the server's text for
        // that field.
        QCOMPARE(activeTilloraSnackBar(form)->property("text").toString(),
                 QStringLiteral("Failed to save plan: Name: Taken."));
        QCOMPARE(findByName<QLineEdit>(form, "planNameField")->text(), QStringLiteral("Mine"));
        QVERIFY(!m_server.lastRequest().jsonObject().contains("assigned_users"));

        const QDate t = QDate::currentDate();
        m_server.on("POST", "plans/",
                    FakeReply::json(201, plan(8, "Mine", t, t.addDays(30), "ACTIVE")));
        const int before = int(m_server.requestsTo("GET", "plans/").size());
        click(findByName<QPushButton>(form, "planCreate"));
        // Accepts both ends of a form, deleted or only hidden, and looks it up anew each time
        // because the old pointer may be gone.
        QTRY_VERIFY(!host.window.findChild<NewPlanForm *>() ||
                    !host.window.findChild<NewPlanForm *>()->isVisible());
        QTRY_COMPARE(int(m_server.requestsTo("GET", "plans/").size()), before + 1);
        // Asked once per screen.
        QCOMPARE(m_server.requestsTo("GET", "plans/assignable-users/").size(), 1);
    }

    // A create whose answer is lost (the client's time-out, a dropped connection) is read back
    // before anything may be sent again: when it reached the server the form closes once as a
    // success and the screen shows the one record it made, never the like record made earlier;
    // when it did not, the form keeps what was typed and says nothing was saved yet; the next
    // press reads back first, so a create that reached the server after the read-back is not
    // made twice, and sends once more only when the record is still not there.
    void lostCreateIsReadBack_data()
    {
        QTest::addColumn<QString>("post");
        QTest::addColumn<bool>("arrives");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("late");
        // The same four cases run for plans and for tasks, eight rows in all. `late` is used only
        // with `arrives` false, since it stands for a record that appears after the first
        // read-back found nothing.
        for (const char *post : {"plans/", "tasks/"}) {
            QTest::addRow("%s made, answered too late", post)
                << QString(post) << true << false << false;
            QTest::addRow("%s made, connection dropped", post)
                << QString(post) << true << true << false;
            QTest::addRow("%s never arrived", post) << QString(post) << false << false << false;
            QTest::addRow("%s made after the read-back", post)
                << QString(post) << false << false << true;
        }
    }
    void lostCreateIsReadBack()
    {
        QFETCH(QString, post);
        QFETCH(bool, arrives);
        QFETCH(bool, dropped);
        QFETCH(bool, late);
        // The short limit comes first, before any screen is built, so that every request of this
        // test runs under it.
        shortenTheClientsDeadline();
        LostCreate c;
        c.post = post;
        serveLostCreate(c, arrives, dropped);
        openLostCreate(c);
        QCOMPARE(c.shown(), 1);
        click(c.send);
        // The wait has to cover the two-second time-out and the read-back after it. Going from 1
        // to 2 shown records proves that the new one was found by more than its name.
        if (arrives) {
            QTRY_VERIFY_WITH_TIMEOUT(c.closed(), 15000);
            QTRY_COMPARE(c.shown(), 2);
        } else {
            // The button comes back once the attempt and its read-back are over; only then is the
            // message looked at.
            QTRY_VERIFY_WITH_TIMEOUT(c.send->isEnabled(), 15000);
            QVERIFY(!c.closed());
            QVERIFY(activeTilloraSnackBar(c.form)->property("text").toString().contains(
                "nothing was saved"));
            QCOMPARE(c.field->text(), QString(post == "plans/" ? "Mine" : "Stretch"));
            // Puts the record on the server between the read-back and the next press, as if the
            // first request had been slow to take effect.
            if (late) *c.saved = true;
            // From now on a POST is stored and answered at once, so a second send, if there is
            // one, succeeds.
            m_server.on("POST", post, [saved = c.saved, made = c.made](const FakeRequest &) {
                *saved = true;
                return FakeReply::json(201, made);
            });
            click(c.send);
            QTRY_VERIFY(c.closed());
            QTRY_COMPARE(c.shown(), 2);
        }
        // One POST is enough when the record was there at either read-back. Only a record that
        // never turned up is sent a second time, which makes two. The server logs each POST, even
        // one that stores nothing.
        QCOMPARE(m_server.requestsTo("POST", post).size(), arrives || late ? 1 : 2);
        HttpClient::setDefaultDeadlineMs(HttpClient::kDefaultDeadlineMs);
    }

    // When the read-back fails too, the form stays open and says it is not known whether the
    // record was saved; the next press reads back first and sends only when the record is not
    // there.
    void unknownCreateIsReadBackBeforeSending_data()
    {
        QTest::addColumn<QString>("post");
        QTest::addColumn<bool>("arrives");
        // With `arrives` the first POST stores the record, but the failing list hides it, so the
        // form sees the same thing in both rows and must say the same.
        for (const char *post : {"plans/", "tasks/"}) {
            QTest::addRow("%s on the server", post) << QString(post) << true;
            QTest::addRow("%s not there", post) << QString(post) << false;
        }
    }
    void unknownCreateIsReadBackBeforeSending()
    {
        QFETCH(QString, post);
        QFETCH(bool, arrives);
        shortenTheClientsDeadline();
        LostCreate c;
        c.post = post;
        serveLostCreate(c, arrives, false);
        openLostCreate(c);
        *c.listFails = true;
        click(c.send);
        // First waits for the button to go off and then for it to come back, so the second wait
        // cannot be met by the state before the press.
        QTRY_VERIFY(!c.send->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(c.send->isEnabled(), 15000);
        QVERIFY(!c.closed());
        QVERIFY(activeTilloraSnackBar(c.form)->property("text").toString().contains("not known"));
        shot(c.form, post == "plans/" ? QStringLiteral("plans_new_plan_unsure")
                                      : QStringLiteral("plans_task_unsure"));
        QCOMPARE(c.field->text(), QString(post == "plans/" ? "Mine" : "Stretch"));

        *c.listFails = false;
        m_server.on("POST", post, [saved = c.saved, made = c.made](const FakeRequest &) {
            *saved = true;
            return FakeReply::json(201, made);
        });
        // Empties the log, so the first entry afterwards is the first request of the second press,
        // and the POST count leaves out the lost one.
        m_server.clearRequests();
        click(c.send);
        QTRY_VERIFY_WITH_TIMEOUT(c.closed(), 10000);
        QTRY_COMPARE(c.shown(), 2);
        const QList<FakeRequest> sent = m_server.requests();
        QVERIFY(!sent.isEmpty());
        // The second press has to begin with the read-back. After that it sends nothing if the
        // record is found, and exactly one POST if it is not.
        QCOMPARE(sent.first().method, QByteArray("GET"));
        QCOMPARE(m_server.requestsTo("POST", post).size(), arrives ? 0 : 1);
        HttpClient::setDefaultDeadlineMs(HttpClient::kDefaultDeadlineMs);
    }

    // ---- Tasks board --------------------------------------------------------------------

    // A box whose wide form is too tall for the view and whose narrow form fits brings the
    // scroll bar up and takes it away again as it switches; at a width within a scroll bar of
    // the breakpoint it must come to rest instead of switching for ever.
    void responsiveBoxComesToRestBesideAScrollBar()
    {
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        // Counts how often the content is built, since each switch between the two forms builds it
        // anew. An endless switch would show as a number that keeps growing.
        int builds = 0;
        auto *box = new plans_ui::ResponsiveBox(
            300,
            [&builds](bool wide, QWidget *host) {
                ++builds;
                auto *content = new QWidget(host);
                // The view is 250 high: the wide form at 400 needs the scroll bar, the narrow one
                // at 100 does not.
                content->setFixedHeight(wide ? 400 : 100);
                return content;
            },
            inner);
        column->addWidget(box);
        area.setWidget(inner);
        const int bar = area.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // With a bar of 16, say, the area is 308 wide. Without the bar the box has 308 and is
        // wide; the wide form brings the bar, which leaves 292, below 300, so it turns narrow; the
        // bar goes and the circle could start again.
        area.resize(300 + bar / 2, 250);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTest::qWait(50);
        QVERIFY2(builds <= 3, qPrintable(QString::number(builds)));
        // Wide enough for the wide form beside the scroll bar, it switches and stays.
        area.resize(300 + 2 * bar + 8, 250);
        // With the same bar of 16 the area is 340, so 324 remain beside it. That is above 300, and
        // the wide form can stay.
        QTest::qWait(50);
        QVERIFY(box->isWide());
        // 280 is below the breakpoint with or without a scroll bar, so the box must be narrow.
        area.resize(280, 250);
        QTest::qWait(50);
        QVERIFY(!box->isWide());
    }

    void boardFiguresGroupsAndFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        // Rows go by group: "Shop floor" holds 2, 5 and 1, with the done task after the open ones,
        // then "Back office" with 3, then task 4 whose plan 7 is not in the list.
        QTest::newRow("all") << "ALL" << QStringList{"2", "5", "1", "3", "4"};
        QTest::newRow("today") << "TODAY" << QStringList{"2", "5", "1", "3", "4"};
        QTest::newRow("completed") << "COMPLETED" << QStringList{"1"};
        // Pending covers a log that says so, task 2, and no log at all, task 4. Missed and skipped
        // tasks belong neither here nor under completed.
        QTest::newRow("pending") << "PENDING" << QStringList{"2", "4"};
    }
    void boardFiguresGroupsAndFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        servePlans(boardPlans());
        // The lower-case "pending" is deliberate: the status must be understood whatever its case.
        serveToday({task(1, 1, "Open", "DONE"), task(2, 1, "Sweep", "pending"),
                    task(3, 2, "Books", "MISSED"), task(4, 7, "Orphan"),
                    task(5, 3, "Shelves", "SKIPPED")});
        Host host(1280);
        auto *board = host.put(new TasksDashboardScreen(PlansLinks::admin(1)));
        QTRY_VERIFY(!board->isLoading());
        const auto f = board->figures();
        // Missed and skipped tasks count in the total only, so 1 done and 2 pending do not add up
        // to 5. The fraction is 1 of 5, or 0.2.
        QCOMPARE(f.total, 5);
        QCOMPARE(f.done, 1);
        QCOMPARE(f.pending, 2);
        QCOMPARE(f.fraction, 0.2);
        // Names that trim alike share a group; a plan missing from the list goes by its id.
        QCOMPARE(propertyOf(named(board, "boardPlanCard"), "title"),
                 (QStringList{"Shop floor", "Back office", "7"}));
        board->setFilter(filter);
        QTRY_COMPARE(propertyOf(named(board, "boardTaskRow"), "taskId"), rows);
        // The filter changes the rows on show but not the figures, which stay those of the whole
        // day.
        QCOMPARE(board->figures().total, 5);
    }

    // The tasks board, its plans and a day's tasks with long titles, fits 420, 800 and 1400 px
    // windows in both themes.
    void boardFits_data() { addFitRows(FitRows::widthsInOne); }
    void boardFits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        servePlans(boardPlans());
        serveToday(
            {task(1, 1, "Open the shop and count every cash drawer before the first sale", "DONE"),
             task(2, 1, "Sweep", "pending"), task(3, 2, "Books", "MISSED"),
             task(5, 3, "Shelves", "SKIPPED")});
        // Opens at the first of the widths to be checked; the check at the end takes the same
        // board through the rest.
        Host host(fitWidths().first(), 900);
        auto *board = host.put(new TasksDashboardScreen(PlansLinks::admin(1)));
        QTRY_VERIFY(!board->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!board->isFading(), TasksDashboardScreen::kChoiceFadeMs * 20);
        checkFitsAtEveryWidth(&host.window, QStringLiteral("fit_plans_tasks_board"), 900, dark);
    }

    // The chosen plan is remembered apart from the one in effect. On a day without tasks for it
    // the choice is set aside and all tasks show; on a day that has some it applies again.
    void boardPlanSelectionFollowsTheDay()
    {
        servePlans(boardPlans());
        serveToday({task(1, 1, "Open"), task(3, 2, "Books")});
        Host host(1280);
        auto *board = host.put(new TasksDashboardScreen(PlansLinks::admin(1)));
        QTRY_VERIFY(!board->isLoading());
        board->selectPlan(QStringLiteral("Back office"));
        // The board's look changes by a short fade from what it showed.
        QVERIFY(board->isFading());
        // Only the chosen plan's task is listed, while the total still counts both tasks of the
        // day.
        QTRY_COMPARE(propertyOf(named(board, "boardTaskRow"), "taskId"), (QStringList{"3"}));
        QCOMPARE(board->figures().total, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!board->isFading(), TasksDashboardScreen::kChoiceFadeMs * 20);
        serveToday({task(1, 1, "Open")});
        waitForTask(board->shiftDate(1));
        // This day has no task for "Back office", so no plan is in effect and task 1 shows instead
        // of an empty board.
        QVERIFY(!board->effectivePlan());
        QTRY_COMPARE(propertyOf(named(board, "boardTaskRow"), "taskId"), (QStringList{"1"}));
        serveToday({task(1, 1, "Open"), task(3, 2, "Books")});
        waitForTask(board->shiftDate(1));
        QCOMPARE(board->effectivePlan(), std::optional<QString>(QStringLiteral("Back office")));
        // Folds the one group on show, so no task row is left although the plan stays chosen.
        board->togglePlan(QStringLiteral("Back office"));
        QTRY_VERIFY(named(board, "boardTaskRow").isEmpty());
    }

    void boardMetricTexts()
    {
        servePlans(boardPlans());
        QJsonArray eight;
        // One done task out of eight is 12.5 percent, which must read 13 in the metric, on the
        // plan card and in the group header alike. A different rounding in one of them would show
        // here.
        for (int i = 1; i <= 8; ++i)
            eight.append(task(i, 1, QStringLiteral("T%1").arg(i), i == 1 ? "DONE" : ""));
        serveToday(eight);
        Host host(1280);
        auto *board = host.put(new TasksDashboardScreen(PlansLinks::admin(1)));
        QTRY_VERIFY(!board->isLoading());
        auto *progress = findByName<QWidget>(board, "boardMetricProgress");
        QCOMPARE(findByName<QLabel>(progress, "boardMetricValue")->text(), QStringLiteral("13%"));
        QCOMPARE(named(board, "boardPlanCard").first()->property("percent").toInt(), 13);
        QCOMPARE(named(board, "boardGroupHeader").first()->property("percent").toInt(), 13);
        auto *done = findByName<QWidget>(board, "boardMetricDone");
        QCOMPARE(findByName<QLabel>(done, "boardMetricValue")->text(), QStringLiteral("1"));
        shot(&host.window, QStringLiteral("plans_board_wide_light"));
        useAppearance(true);
        shot(&host.window, QStringLiteral("plans_board_wide_dark"));
        host.window.resize(600, 900);
        // The narrow board has neither the table header nor the date in each row; widening the
        // window again has to bring the header back.
        QTRY_VERIFY(named(board, "boardTableHeader").isEmpty());
        QTRY_VERIFY(named(board, "boardTaskDate").isEmpty());
        shot(&host.window, QStringLiteral("plans_board_narrow_dark"));
        useAppearance(false);
        shot(&host.window, QStringLiteral("plans_board_narrow_light"));
        host.window.resize(1280, 900);
        QTRY_VERIFY(!named(board, "boardTableHeader").isEmpty());
    }

    void tickShowsAtOnceAndRollsBackOnRefusal()
    {
        servePlans(boardPlans());
        serveToday({task(1, 1, "Open"), task(2, 1, "Sweep", "DONE")});
        // The delay keeps the tick under way long enough to check the board before the refusal
        // arrives.
        m_server.on("POST", "tasks/1/tick/",
                    FakeReply::json(403, QJsonObject{{"detail", "Not yours."}}).delayed(400));
        Host host(1280);
        auto *board = host.put(new TasksDashboardScreen(PlansLinks::admin(1)));
        QTRY_VERIFY(!board->isLoading());
        // A copy, so the task stays usable here whatever the board does to its own list during the
        // ticks.
        const TaskItem first = board->tasks().first();
        // Runs up to its wait for the server and hands back the running task. By then the new
        // status already counts: with task 2 done before, the figure goes to 2.
        auto ticking = board->tickTask(first, QStringLiteral("DONE"));
        QCOMPARE(board->effectiveStatus(first), std::optional<QString>("DONE"));
        QCOMPARE(board->figures().done, 2);
        QVERIFY(board->isBusy(first.id));
        // While it runs the row's checkbox is a spinner; its menu stays usable, and a choice
        // made there is sent once the running tick has ended.
        QWidget *row = nullptr;
        QTRY_VERIFY((row = named(board, "boardTaskRow").first()) &&
                    row->findChild<QWidget *>("plansSpinner"));
        QVERIFY(row->findChild<QToolButton *>("boardTaskMenu")->isEnabled());
        // This second choice for the same task only gets noted, so the wait ends while one POST is
        // still all that was sent.
        waitForTask(board->tickTask(first, QStringLiteral("MISSED")));
        QTRY_COMPARE(m_server.requestsTo("POST", "tasks/1/tick/").size(), 1);
        // The first tick's task also covers the noted choice: when it ends, both requests are
        // through. Both were refused, so the task is back to having no status.
        waitForTask(std::move(ticking));
        QVERIFY(!board->effectiveStatus(first));
        const auto ticks = m_server.requestsTo("POST", "tasks/1/tick/");
        QCOMPARE(ticks.size(), 2);
        // The second request carries the later choice, not a repeat of the first.
        QCOMPARE(ticks.last().jsonObject().value("status").toString(), QStringLiteral("MISSED"));
        QCOMPARE(activeTilloraSnackBar(board)->property("text").toString(),
                 QStringLiteral("Task update failed: Not yours."));
        QVERIFY(!board->isBusy(first.id));
        // The checkbox of a done task sends "PENDING".
        m_server.on("POST", "tasks/2/tick/", FakeReply::json(200, QJsonObject()));
        // Done tasks come after open ones within a group, so the last row is task 2.
        QWidget *doneRow = named(board, "boardTaskRow").last();
        click(doneRow->findChild<QWidget *>("boardTaskCheckbox"));
        QTRY_COMPARE(m_server.requestsTo("POST", "tasks/2/tick/").size(), 1);
        QCOMPARE(m_server.lastRequest().jsonObject().value("status").toString(),
                 QStringLiteral("PENDING"));
        QCOMPARE(m_server.lastRequest().jsonObject().value("date").toString(),
                 day(QDate::currentDate()));
    }

    // A tick is kept outside the board, in the static overrides, until newer data settles the
    // matter. This checks the three stages: it outlives the board, gives way to a later load, and
    // is forgotten at sign-out.
    void overridesGiveWayToLaterLoadsAndTheWipe()
    {
        servePlans(boardPlans());
        serveToday({task(1, 1, "Open")});
        m_server.on("POST", "tasks/1/tick/", FakeReply::json(200, QJsonObject()));
        Host host(1280);
        auto *board = host.put(new TasksDashboardScreen(PlansLinks::admin(1)));
        QTRY_VERIFY(!board->isLoading());
        waitForTask(board->tickTask(board->tasks().first(), QStringLiteral("DONE")));
        QCOMPARE(TaskStatusOverrides::size(), 1);
        // A reopened board still shows the tick until a load after it arrives.
        auto *again = new TasksDashboardScreen(PlansLinks::admin(1));
        // This board was neither shown nor loaded, so the status can come only from the shared
        // overrides.
        QCOMPARE(again->effectiveStatus(board->tasks().first()), std::optional<QString>("DONE"));
        delete again;
        serveToday({task(1, 1, "Open", "MISSED")});
        // The load began after the tick was accepted, so its answer counts as newer: MISSED
        // replaces the ticked DONE, and the override is dropped.
        waitForTask(board->load());
        QCOMPARE(TaskStatusOverrides::size(), 0);
        QCOMPARE(board->effectiveStatus(board->tasks().first()), std::optional<QString>("MISSED"));
        // The sign-out's wipe forgets ticks too.
        waitForTask(board->tickTask(board->tasks().first(), QStringLiteral("DONE")));
        QCOMPARE(TaskStatusOverrides::size(), 1);
        // Sends the same notice as a sign-out. The overrides must react to it without any board
        // taking part.
        SessionHooks::notifyWipe();
        QCOMPARE(TaskStatusOverrides::size(), 0);
    }

    void latestLoadWins()
    {
        servePlans(boardPlans());
        const QDate today = QDate::currentDate();
        // Today's answer takes 500 ms and tomorrow's comes at once, so the older request is the
        // last to be answered.
        m_server.on("GET", "tasks/today/?date=" + day(today),
                    FakeReply::json(200, QJsonArray{task(1, 1, "Today")}).delayed(500));
        m_server.on("GET", "tasks/today/?date=" + day(today.addDays(1)),
                    FakeReply::json(200, QJsonArray{task(2, 1, "Tomorrow")}));
        Host host(1280);
        auto *board = host.put(new TasksDashboardScreen(PlansLinks::admin(1)));
        // Makes sure that a request from the opening load is out before the day is changed.
        QTRY_VERIFY(m_server.requestCount() >= 1);
        waitForTask(board->shiftDate(1));
        // Waits past the slow answer. It has arrived by then and must have been dropped, leaving
        // tomorrow's task 2.
        QTest::qWait(700);
        QCOMPARE(board->tasks().size(), 1);
        QCOMPARE(board->tasks().first().id, 2);
    }

    // Steps through days that are not 24 hours long. In New York 8 March 2026 has 23 hours and 1
    // November 2026 has 25, so stepping by 24 hours could skip a day or stay on the same one; the
    // board has to count calendar days.
    void dateStepsOverAClockChange()
    {
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        // Makes the C library read the changed variable; setting it alone does not promise that.
        tzset();
        servePlans({});
        serveToday({});
        Host host(1280);
        auto *board = host.put(new TasksDashboardScreen(PlansLinks::admin(1)));
        QTRY_VERIFY(!board->isLoading());
        // Answers the date dialog by choosing a day in its calendar and accepting, so the board
        // starts right before the clock change.
        DialogResponder::set([](QDialog *dialog) {
            dialog->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2026, 3, 7));
            dialog->accept();
        });
        waitForTask(board->pickDate());
        QCOMPARE(board->selectedDate(), QDate(2026, 3, 7));
        waitForTask(board->shiftDate(1));
        QCOMPARE(board->selectedDate(), QDate(2026, 3, 8));
        waitForTask(board->shiftDate(1));
        QCOMPARE(board->selectedDate(), QDate(2026, 3, 9));
        // Backwards is the hard direction in spring: 24 hours before midnight on 9 March is 23:00
        // on the 7th, which would skip the 8th.
        waitForTask(board->shiftDate(-1));
        waitForTask(board->shiftDate(-1));
        QCOMPARE(board->selectedDate(), QDate(2026, 3, 7));
        QCOMPARE(m_server.requestsTo("GET", "tasks/today/").last().queryValue("date"),
                 QStringLiteral("2026-03-07"));
        // Autumn: the long day.
        DialogResponder::set([](QDialog *dialog) {
            dialog->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2026, 10, 31));
            dialog->accept();
        });
        waitForTask(board->pickDate());
        waitForTask(board->shiftDate(1));
        // Leaves the 25-hour day: 24 hours after midnight on 1 November is 23:00 on the same date,
        // so a step in hours would not get to the 2nd.
        waitForTask(board->shiftDate(1));
        QCOMPARE(board->selectedDate(), QDate(2026, 11, 2));
        // "Today" reloads even when today is shown.
        waitForTask(board->goToday());
        // The board is already on today at this point, so a higher count shows that the second
        // call loads again.
        const int before = m_server.requestCount();
        waitForTask(board->goToday());
        QVERIFY(m_server.requestCount() > before);
        // A null value means the variable was not set at all, which is not the same as set but
        // empty; each is put back as it was.
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
    }

    // A day without tasks and a day that could not be read must look different. In both cases the
    // board stays usable: after the failure the date selector is still there, so another day can
    // be chosen.
    void emptyDayAndFailedLoad()
    {
        servePlans(boardPlans());
        serveToday({});
        Host host(1280);
        auto *board = host.put(new TasksDashboardScreen(PlansLinks::admin(1)));
        QTRY_VERIFY(!board->isLoading());
        QVERIFY(findByName<QWidget>(board, "boardEmpty"));
        m_server.on("GET", "tasks/today/", FakeReply::json(500, QJsonObject{{"detail", "Oops"}}));
        waitForTask(board->load());
        QCOMPARE(findByName<TilloraLoadFailurePanel>(board, "boardError")->message(),
                 QStringLiteral("Oops"));
        QVERIFY(findByName<QWidget>(board, "boardDateSelector"));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated moc code is included below, after
// the full definition; without it the test slots would have no meta-object to be found by.
MIRVANTO_TEST_MAIN(TestPlansScreens)
#include "tst_plans_screens.moc"

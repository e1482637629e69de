// The plans endpoints of the demo backend through the plans client: the owner's seeded plans,
// the day's tasks with the logs of the day, a tick, a shared plan created and changed, tasks
// added, changed and removed; the employee sees only what is shared with them and may not
// assign users.

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/plans/new_plan_form.h"
#include "features/admin/plans/plan_report_screen.h"
#include "features/admin/plans/plan_report_stats.h"
#include "features/admin/plans/plans_screen.h"
#include "features/admin/plans/plans_service.h"
#include "features/admin/plans/task_form.h"
#include "features/admin/plans/task_status_overrides.h"
#include "features/admin/plans/tasks_dashboard_screen.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace mirvanto;
using namespace mirvanto::test;

// The cases share one signed-in session and its records, and Qt Test runs the slots in the order
// they are declared. The seeded plans have to be counted before later cases add to them, and the
// employee case comes last because its sign-in changes whom the shared service speaks for.
class TestPlansDemo : public TestCase
{
    Q_OBJECT

public:
    TestPlansDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    // Runs from initTestCase to cleanupTestCase, so what one case leaves behind is there for the
    // next: "Walkthrough plan 2", for example, is not removed.
    DemoBackendProcess m_backend;
    DemoBackendProcess m_employeeBackend;
    PlansService m_service;

    // The result points into the caller's list, so that list must be a local that outlives the
    // pointer; a temporary would leave it dangling. The first match wins, and a missing name gives
    // null, which callers check before use.
    static const PlanItem *named(const QList<PlanItem> &plans, const QString &name)
    {
        for (const PlanItem &p : plans)
            if (p.name == name) return &p;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips the test functions, but Qt Test still calls cleanupTestCase, which is
        // why that one asks for the backend again.
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        QString error;
        QVERIFY2(m_backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        if (!DemoBackendProcess::available()) return;
        QVERIFY(m_backend.stop());
        // Only the last case starts this backend, so stop() is also expected to succeed when it
        // never ran, as when a single case is run by name.
        QVERIFY(m_employeeBackend.stop());
    }

    void ownerSeesTheSeededPlans()
    {
        const QList<PlanItem> plans = waitForTask(m_service.listPlans());
        QCOMPARE(plans.size(), 4);
        int running = 0, completed = 0, neither = 0;
        for (const PlanItem &p : plans) {
            running += p.isRunning();
            completed += p.isCompleted();
            // The third counter catches plans that are in neither state. With 2 + 1 + 1 = 4 plans,
            // the counts also show that none is both running and completed.
            neither += !p.isRunning() && !p.isCompleted();
            QVERIFY(p.canEdit && p.canAssignUsers);
        }
        QCOMPARE(running, 2);
        QCOMPARE(completed, 1);
        QCOMPARE(neither, 1);
        const PlanItem *shared = named(plans, QStringLiteral("Team Sales Push"));
        QVERIFY(shared && shared->isShared());
        QCOMPARE(shared->assignedUsers, (QList<qint64>{1, 2, 3}));
        // The distance between the two dates is one less than the number of plan days: 89 steps
        // make 90 days with both ends counted.
        QCOMPARE(shared->startDate.date().daysTo(shared->endDate.date()), 89);

        const QList<TaskItem> tasks = waitForTask(m_service.listTasks(shared->id));
        QCOMPARE(tasks.size(), 7);
        int logs = 0;
        for (const TaskItem &t : tasks)
            logs += int(t.logs.size());
        QVERIFY(logs > 100);
        QVERIFY(waitForTask(m_service.listAssignableUsers(1)).users.size() >= 3);
    }

    void ticksTodaysTasks()
    {
        const QList<TaskItem> today = waitForTask(m_service.listTodayTasks());
        QVERIFY(!today.isEmpty());
        const QDate day = QDate::currentDate();
        for (const TaskItem &t : today)
            for (const TaskLogItem &log : t.logs)
                QCOMPARE(log.date.date(), day);
        const TaskItem &first = today.first();
        waitForTask(m_service.tickTask(first.id, day, QStringLiteral("DONE")));
        // Reads the tasks back from the backend, so the tick is proved by what was stored and not
        // by the answer to the tick itself.
        const QList<TaskItem> again = waitForTask(m_service.listTodayTasks(day));
        bool found = false;
        // The flag stays false both when the task is gone from the new answer and when it has
        // another status, so one check covers the two.
        for (const TaskItem &t : again)
            if (t.id == first.id) found = t.statusOn(day) == QStringLiteral("DONE");
        QVERIFY(found);
        // A day in the past brings that day's logs only.
        const QList<TaskItem> earlier = waitForTask(m_service.listTodayTasks(day.addDays(-3)));
        for (const TaskItem &t : earlier)
            for (const TaskLogItem &log : t.logs)
                QCOMPARE(log.date.date(), day.addDays(-3));
    }

    void createsAndChangesAPlanAndItsTasks()
    {
        const QDate start = QDate::currentDate();
        // Kept as a variable because the end of the case sends it again with the users taken out.
        // Users 2 and 3 are needed here: the backend refuses a shared plan that has none.
        QJsonObject body{{"business", 1},
                         {"name", "Walkthrough plan"},
                         {"description", ""},
                         {"start_date", PlansService::dayForm(start)},
                         {"end_date", PlansService::dayForm(start.addDays(30))},
                         {"status", "ACTIVE"},
                         {"scope", "SHARED"},
                         {"is_active", true},
                         {"assigned_users", QJsonArray{2, 3}}};
        const PlanItem plan = waitForTask(m_service.createPlan(body));
        // Four seeded plans exist already, so the new id must lie above 4. Starting today as
        // ACTIVE, the plan is expected to count as running at once.
        QVERIFY(plan.id > 4);
        QVERIFY(plan.isShared() && plan.isRunning());
        // Sends the name alone. The check on the users below shows that keys left out of an update
        // keep their stored values.
        const PlanItem renamed =
            waitForTask(m_service.updatePlan(plan.id, QJsonObject{{"name", "Walkthrough plan 2"}}));
        QCOMPARE(renamed.name, QStringLiteral("Walkthrough plan 2"));
        QCOMPARE(renamed.assignedUsers, (QList<qint64>{2, 3}));

        const TaskItem task =
            waitForTask(m_service.createTask(QJsonObject{{"plan", plan.id},
                                                         {"title", "Weekly check"},
                                                         {"task_type", "WEEKLY"},
                                                         {"priority", "HIGH"},
                                                         {"days_of_week", QJsonArray{"MON", "FRI"}},
                                                         {"times_per_week", 2}}));
        QCOMPARE(task.daysOfWeek, (QStringList{"MON", "FRI"}));
        const TaskItem changed =
            waitForTask(m_service.updateTask(task.id, QJsonObject{{"title", "Weekly review"}}));
        QCOMPARE(changed.title, QStringLiteral("Weekly review"));
        // The plan is new, so its list holds this one task and is empty again after the delete.
        QCOMPARE(waitForTask(m_service.listTasks(plan.id)).size(), 1);
        waitForTask(m_service.deleteTask(task.id));
        QCOMPARE(waitForTask(m_service.listTasks(plan.id)).size(), 0);

        // A shared plan without users is refused.
        body[QStringLiteral("assigned_users")] = QJsonArray();
        // The empty user list is the only change from the request accepted above, so the refusal
        // can be put down to it.
        QVERIFY_THROWS_EXCEPTION(HttpFailure, waitForTask(m_service.createPlan(body)));
    }

    // The owner creates a shared plan from the plans screen, then ticks today's tasks.
    void ownerCreatesASharedPlanAndTicksToday()
    {
        QWidget host;
        host.resize(1280, 860);
        auto *layout = new QVBoxLayout(&host);
        // The layout makes the host the parent of the screen, so the screen and the board added
        // later go with the host at the end of the case.
        auto *screen = new PlansScreen(PlansLinks::admin(1), QStringLiteral("overview"));
        layout->addWidget(screen);
        host.show();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 20000);
        // Taken as a base because earlier cases have already added plans; a fixed number would
        // depend on which cases ran.
        const qsizetype before = screen->plans().size();
        screen->showPlanForm();
        NewPlanForm *form = nullptr;
        // The form appears some time after the call, so each poll looks for it anew and also waits
        // until it is visible.
        QTRY_VERIFY_WITH_TIMEOUT((form = host.findChild<NewPlanForm *>()) && form->isVisible(),
                                 20000);
        QVERIFY(findByName<QComboBox>(form, "planScopeField"));
        findByName<QLineEdit>(form, "planNameField")->setText(QStringLiteral("Floor team"));
        form->setScope(QStringLiteral("SHARED"));
        // A shared plan needs at least one user, or the create would be refused.
        form->toggleUser(2, true);
        click(findByName<QPushButton>(form, "planCreate"));
        QTRY_COMPARE_WITH_TIMEOUT(screen->plans().size(), before + 1, 20000);

        auto *board = new TasksDashboardScreen(PlansLinks::admin(1));
        layout->addWidget(board);
        screen->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!board->isLoading(), 20000);
        QVERIFY(!board->tasks().isEmpty());
        // Holds a copy, since the reload below renews the board's list while the id is still
        // needed. The loop has no break, so the last task not yet done is taken.
        std::optional<TaskItem> open;
        for (const TaskItem &t : board->tasks())
            if (board->effectiveStatus(t) != QStringLiteral("DONE")) open = t;
        QVERIFY(open);
        waitForTask(board->tickTask(*open, QStringLiteral("DONE")));
        waitForTask(board->load());
        bool done = false;
        for (const TaskItem &t : board->tasks())
            if (t.id == open->id) done = t.todayStatus() == QStringLiteral("DONE");
        QVERIFY(done);
        // After the reload the status comes from the task's own logs, and no local override may be
        // left over in this static store.
        QCOMPARE(TaskStatusOverrides::size(), 0);
    }

    // The report of the shared plan: a weekly task added today, ticked on the board, then
    // found in the dots, the chart and the recent activity.
    void reportFollowsAWeeklyTaskTickedOnTheBoard()
    {
        const QList<PlanItem> plans = waitForTask(m_service.listPlans());
        const PlanItem *shared = named(plans, QStringLiteral("Team Sales Push"));
        QVERIFY(shared);
        QWidget host;
        host.resize(1280, 860);
        auto *layout = new QVBoxLayout(&host);
        auto *report = new PlanReportScreen(1, shared->id);
        layout->addWidget(report);
        host.show();
        // Loading also ends when a request fails, so the plan must be there too before it is read.
        QTRY_VERIFY_WITH_TIMEOUT(!report->isLoading() && report->plan(), 20000);
        // The figures before the tick, kept for comparison with those after it.
        const PlanReportStats before(*report->plan(), report->tasks());
        report->showTaskForm();
        TaskForm *form = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((form = host.findChild<TaskForm *>()) && form->isVisible(), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->titleField()->setText(QStringLiteral("Weekly window display"));
        form->applyTaskType(QStringLiteral("WEEKLY"));
        // Choosing WEEKLY clears the days, so this one toggle makes today the only due day and
        // puts the new task on today's board.
        form->toggleDay(PlanReportStats::dayCode(QDate::currentDate()));
        click(form->primaryButton());
        QTRY_COMPARE_WITH_TIMEOUT(report->tasks().size(), before.tasks().size() + 1, 20000);
        qint64 added = 0;
        for (const TaskItem &t : report->tasks())
            if (t.title == QStringLiteral("Weekly window display")) added = t.id;
        QVERIFY(added > 0);

        // A board made after the task was added loads a list that holds it. It is never shown;
        // loading does not wait for that.
        TasksDashboardScreen board(PlansLinks::admin(1));
        QTRY_VERIFY_WITH_TIMEOUT(!board.isLoading(), 20000);
        std::optional<TaskItem> today;
        for (const TaskItem &t : board.tasks())
            if (t.id == added) today = t;
        QVERIFY(today);
        waitForTask(board.tickTask(*today, QStringLiteral("DONE")));

        // The tick was made on the board, so the report has to load again to learn of it.
        waitForTask(report->load());
        const PlanReportStats after(*report->plan(), report->tasks());
        // Day numbers start at 1 on the start date, hence the + 1: a plan that began 40 days ago
        // is on day 41.
        const int n = int(before.plan().startDate.date().daysTo(QDate::currentDate())) + 1;
        QVERIFY(after.progressUntilDay(n) != before.progressUntilDay(n) ||
                after.doneLogs() == before.doneLogs() + 1);
        QCOMPARE(after.doneLogs(), before.doneLogs() + 1);
        QCOMPARE(after.recentActivity().first().title, QStringLiteral("Weekly window display"));
        for (const TaskItem &t : after.tasks())
            if (t.id == added) QCOMPARE(after.statusOnDate(t, QDate::currentDate()), "DONE");
    }

    void employeeSeesSharedPlansOnly()
    {
        QString error;
        QVERIFY2(m_employeeBackend.startSignedIn(QStringLiteral("employee"), &error),
                 qPrintable(error));
        const QList<PlanItem> plans = waitForTask(m_service.listPlans());
        QCOMPARE(plans.size(), 1);
        const PlanItem &shared = plans.first();
        QVERIFY(!shared.canEdit && !shared.canManageTasks && !shared.canAssignUsers);
        // Missing rights come back as a flag in the answer, so this call does not throw as a
        // refused create does.
        const auto users = waitForTask(m_service.listAssignableUsers(1));
        QVERIFY(!users.allowed);
        for (const TaskItem &t : waitForTask(m_service.listTasks(shared.id)))
            QVERIFY(!t.canEdit && !t.canDelete);
        // A personal plan of their own through the form, which offers no sharing.
        QWidget host;
        host.resize(1100, 800);
        auto *layout = new QVBoxLayout(&host);
        auto *screen = new PlansScreen(PlansLinks::employee(1), QStringLiteral("overview"));
        layout->addWidget(screen);
        host.show();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 20000);
        screen->showPlanForm();
        NewPlanForm *form = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((form = host.findChild<NewPlanForm *>()) && form->isVisible(),
                                 20000);
        // Uses plain findChild because the field is expected to be absent; the owner's case checks
        // that it is there.
        QVERIFY(!form->findChild<QComboBox *>("planScopeField"));
        findByName<QLineEdit>(form, "planNameField")->setText(QStringLiteral("My days"));
        click(findByName<QPushButton>(form, "planCreate"));
        // The one shared plan plus the new personal one.
        QTRY_COMPARE_WITH_TIMEOUT(screen->plans().size(), 2, 20000);
        // And one more straight through the client, without "assigned_users".
        const QDate start = QDate::currentDate();
        const PlanItem own = waitForTask(
            m_service.createPlan(QJsonObject{{"business", 1},
                                             {"name", "My week"},
                                             {"description", ""},
                                             {"start_date", PlansService::dayForm(start)},
                                             {"end_date", PlansService::dayForm(start.addDays(7))},
                                             {"status", "ACTIVE"},
                                             {"scope", "PERSONAL"},
                                             {"is_active", true}}));
        QVERIFY(own.canEdit && !own.isShared());
        // The shared plan, the one from the form and the one sent directly make 3.
        QCOMPARE(waitForTask(m_service.listPlans()).size(), 3);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output is included after it.
MIRVANTO_TEST_MAIN(TestPlansDemo)
#include "tst_plans_demo.moc"

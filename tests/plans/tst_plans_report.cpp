/*
 * Checks the plan report from its date arithmetic up to the finished screen. Small builders make
 * plan and task JSON; the statistics, view and form cases turn it into items and mostly use fixed
 * days in March 2025 with "today" passed in, while the screen cases put such JSON on a fake server
 * and let the report fetch it. The server address, the token, the dialog responder and the light
 * or dark appearance are shared state, so setup, teardown and the cases themselves set them and
 * put them back. Where a dialog is involved, the responder is set before the call that opens it,
 * and the pending task is waited for before the case ends.
 */
#include "core/network/api_client.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/plans/plan_edit_form.h"
#include "features/admin/plans/plan_report_calendar.h"
#include "features/admin/plans/plan_report_charts.h"
#include "features/admin/plans/plan_report_overview.h"
#include "features/admin/plans/plan_report_screen.h"
#include "features/admin/plans/plan_report_stats.h"
#include "features/admin/plans/task_form.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "support/appearance.h"
#include "support/contrast_check.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets pending layouts settle, then saves the screenshot.
QString shot(QWidget *widget, const QString &name)
{
    QTest::qWait(150);
    return saveScreenshot(widget, name);
}

// The date form used in the JSON fixtures. An invalid date gives an empty string.
QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Id 9 ties the fixtures together: the tasks name it as their plan and the server routes are
// "plans/9/" and "tasks/?plan=9". The users are the ids 1 to `users`, filled in whether or not the
// plan is shared, so a case can show that a personal plan ignores them. No edit rights are set;
// serveReport adds those.
QJsonObject planJson(const QDate &start, const QDate &end, bool shared = false, int users = 0,
                     bool canAssign = true)
{
    QJsonArray assigned;
    for (int i = 1; i <= users; ++i)
        assigned.append(i);
    return QJsonObject{{"id", 9},
                       {"business", 1},
                       {"name", "Spring push"},
                       {"description", "Ninety days of habits"},
                       {"start_date", day(start)},
                       {"end_date", day(end)},
                       {"status", "ACTIVE"},
                       {"scope", shared ? "SHARED" : "PERSONAL"},
                       {"assigned_users", assigned},
                       {"can_assign_users", canAssign},
                       {"progress_percent", 37}};
}

// Goes through fromMap, so the cases that use it also cover the parsing of dates, scope and
// rights.
PlanItem planOf(const QDate &start, const QDate &end, bool shared = false, int users = 0,
                bool canAssign = true)
{
    return PlanItem::fromMap(planJson(start, end, shared, users, canAssign));
}

// The sort order equals the id, so tasks line up by id unless `extra` says otherwise.
QJsonObject taskJson(int id, const QString &type, QJsonObject extra = {})
{
    QJsonObject t{{"id", id},
                  {"plan", 9},
                  {"title", QStringLiteral("Task %1").arg(id)},
                  {"task_type", type},
                  {"priority", "MEDIUM"},
                  {"sort_order", id}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        t.insert(it.key(), it.value());
    return t;
}

TaskItem taskOf(int id, const QString &type, QJsonObject extra = {})
{
    return TaskItem::fromMap(taskJson(id, type, std::move(extra)));
}

// Log ids are built from the task's id: the second log of task 2 gets 202. They stay distinct
// between tasks up to 100 entries each. The status is written as given, which lets cases pass
// lower-case ones.
QJsonArray logs(int task, const QList<QPair<QDate, QString>> &entries)
{
    QJsonArray out;
    int n = 0;
    for (const auto &[d, status] : entries)
        out.append(QJsonObject{
            {"id", task * 100 + ++n}, {"task", task}, {"date", day(d)}, {"status", status}});
    return out;
}

// The usual test plan runs from Saturday 1 to Monday 10 March 2025: ten days with both ends
// counted, holding two Mondays and one Thursday.
const QDate kMar1(2025, 3, 1);
const QDate kMar10(2025, 3, 10);

} // namespace

// The plan report: its statistics, views, forms and screen.
class TestPlansReport : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        // ApiClient holds the address and token statically, so they must be set before a case
        // builds a screen or form that sends something.
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
    }
    void tearDown() override
    {
        // Responders capture locals of their case by reference, so none may live on into the next
        // case.
        DialogResponder::clear();
        m_server.stop();
        m_server.clearRoutes();
        // Cases compare the exact number of requests to a path, so the record must start empty
        // each time.
        m_server.clearRequests();
    }

    // A 90-day plan with a task of each type, ticked, on the fake server.
    void serveReport(bool canEdit = true, bool canManage = true)
    {
        const QDate today = QDate::currentDate();
        // 40 days back, today and 49 days ahead make the 90, which puts today on day 41.
        QJsonObject plan = planJson(today.addDays(-40), today.addDays(49), true, 3);
        plan["can_edit"] = canEdit;
        plan["can_manage_tasks"] = canManage;
        // Setting a route again replaces its reply. The failure, delete and overlapping-load cases
        // rely on that to change an answer while the report is open.
        m_server.on("GET", "plans/9/", FakeReply::json(200, plan));
        QJsonArray tasks;
        QList<QPair<QDate, QString>> daily;
        // Every fourth day back is missed, at i = 3, 7 and so on up to 27, so the 30 logs hold 7
        // MISSED and 23 DONE, with today done.
        for (int i = 0; i < 30; ++i)
            daily.push_back({today.addDays(-i), i % 4 == 3 ? "MISSED" : "DONE"});
        tasks.append(taskJson(1, "DAILY", {{"logs", logs(1, daily)}, {"priority", "HIGH"}}));
        tasks.append(taskJson(
            2, "WEEKLY",
            {{"days_of_week", QJsonArray{"MON", "THU"}},
             {"times_per_week", 2},
             {"logs", logs(2, {{today.addDays(-3), "DONE"}, {today.addDays(-10), "SKIPPED"}})}}));
        // The one task that may not be deleted. It comes last by sort order, and the delete case
        // picks it by that place, index 2.
        tasks.append(
            taskJson(3, "ONE_TIME", {{"due_date", day(today.addDays(5))}, {"can_delete", false}}));
        m_server.on("GET", "tasks/?plan=9", FakeReply::json(200, tasks));
    }

private Q_SLOTS:
    // ---- Statistics -----------------------------------------------------------------------

    void daysOfThePlan_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("remaining");
        // Today counts as elapsed, so on 5 March 5 days are gone and 5 remain. Outside the plan
        // the figures are held at its ends: 0 and 10 before it, 10 and 0 after it.
        QTest::newRow("before") << QDate(2025, 2, 28) << 0 << 10;
        QTest::newRow("start") << kMar1 << 1 << 9;
        QTest::newRow("middle") << QDate(2025, 3, 5) << 5 << 5;
        QTest::newRow("end") << kMar10 << 10 << 0;
        QTest::newRow("after") << QDate(2025, 3, 11) << 10 << 0;
    }
    void daysOfThePlan()
    {
        QFETCH(QDate, today);
        QFETCH(int, elapsed);
        QFETCH(int, remaining);
        const PlanReportStats s(planOf(kMar1, kMar10), {}, today);
        QCOMPARE(s.durationDays(), 10);
        QCOMPARE(s.displayDayNumbers().size(), 10);
        QCOMPARE(s.daysElapsed(), elapsed);
        QCOMPARE(s.daysRemaining(), remaining);
        // A plan that ends before it starts counts as one day, not as a negative or zero length.
        QCOMPARE(PlanReportStats(planOf(kMar10, kMar1), {}, today).durationDays(), 1);
    }

    void expectedTicks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("canAssign");
        QTest::addColumn<int>("expected");
        QTest::newRow("daily, no days") << "DAILY" << QJsonObject() << false << true << 10;
        // 1-10 March 2025: Mondays 3 and 10, Thursday 6.
        QTest::newRow("mon and thu")
            << "DAILY" << QJsonObject{{"days_of_week", QJsonArray{"MON", "THU"}}} << false << true
            << 3;
        // Day codes are matched with their case, so "mon" fits no day and nothing is expected.
        QTest::newRow("lower-case codes")
            << "DAILY" << QJsonObject{{"days_of_week", QJsonArray{"mon", "thu"}}} << false << true
            << 0;
        // The expected ticks count due days and leave times_per_week aside. Without chosen days
        // each of the 10 days is due, though the task asks for 3 a week.
        QTest::newRow("weekly without days")
            << "WEEKLY" << QJsonObject{{"times_per_week", 3}} << false << true << 10;
        QTest::newRow("once") << "ONE_TIME" << QJsonObject() << false << true << 1;
        QTest::newRow("once, five ticks")
            << "ONE_TIME" << QJsonObject{{"target_total_ticks", 5}} << false << true << 5;
        // In a shared plan each assigned user is expected to tick, so 10 days for 3 users give 30.
        // The next two rows drop the factor: without the right to assign users, and for a task
        // assigned to one person.
        QTest::newRow("shared, three users") << "DAILY" << QJsonObject() << true << true << 30;
        QTest::newRow("shared, no right") << "DAILY" << QJsonObject() << true << false << 10;
        QTest::newRow("shared, assigned task")
            << "DAILY" << QJsonObject{{"assigned_to", 2}} << true << true << 10;
        // The task's own dates narrow the plan's. Here they cross, from 8 back to 4 March, and
        // leave no day; in the next row 4, 5 and 6 March are left.
        QTest::newRow("end before start")
            << "DAILY" << QJsonObject{{"start_date", "2025-03-08"}, {"end_date", "2025-03-04"}}
            << false << true << 0;
        QTest::newRow("own dates")
            << "DAILY" << QJsonObject{{"start_date", "2025-03-04"}, {"end_date", "2025-03-06"}}
            << false << true << 3;
    }
    void expectedTicks()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, extra);
        QFETCH(bool, shared);
        QFETCH(bool, canAssign);
        QFETCH(int, expected);
        QJsonObject json = extra;
        // This figure from the server should show only where no tick is expected and there is
        // nothing to divide by, as the last check confirms.
        json["progress_percent"] = 42;
        const TaskItem t = taskOf(1, type, json);
        // Three users are passed in every row, so the personal rows also show that assigned users
        // do not multiply the ticks there.
        const PlanReportStats s(planOf(kMar1, kMar10, shared, 3, canAssign), {t}, kMar1);
        QCOMPARE(s.expectedTicks(t), expected);
        if (expected == 0) QCOMPARE(s.taskProgress(t), 42.0);
    }

    void progressAndCounts()
    {
        QList<QPair<QDate, QString>> twelve;
        // Twelve logs on ten days: i = 10 and 11 fall on 1 and 2 March again. 12 of 10 expected
        // ticks would be 120 %, which has to be held at 100. The lower-case status must count as
        // done too.
        for (int i = 0; i < 12; ++i)
            twelve.push_back({kMar1.addDays(i % 10), "done"});
        const TaskItem over = taskOf(1, "DAILY", {{"logs", logs(1, twelve)}});
        const TaskItem half = taskOf(2, "WEEKLY", {{"logs", logs(2, {{kMar1, "DONE"}})}});
        const TaskItem once = taskOf(3, "ONE_TIME");
        const TaskItem other = taskOf(4, "MONTHLY");
        const PlanReportStats s(planOf(kMar1, kMar10), {over, half, once, other}, kMar10);
        QCOMPARE(s.taskProgress(over), 100.0);
        // Only the first task has all its ticks. The weekly one has 1 of 10 and the other two have
        // none.
        QCOMPARE(s.completedTasks(), 1);
        QCOMPARE(s.doneLogs(), 13);
        // Term by term: daily, weekly without chosen days, one-time, and MONTHLY, which is counted
        // by the day like a daily task.
        QCOMPARE(s.expectedLogs(), 10 + 10 + 1 + 10);
        QCOMPARE(s.dailyTasks(), 1);
        QCOMPARE(s.weeklyTasks(), 1);
        QCOMPARE(s.onceTasks(), 1);
        // One more than the three type counts add up to, because MONTHLY belongs to none of them
        // but is still a task of the plan.
        QCOMPARE(s.totalTasks(), 4);
        // Without expected ticks the plan's own figure, held to 0..100.
        QJsonObject json = planJson(kMar1, kMar10);
        json["progress_percent"] = 130;
        QCOMPARE(PlanReportStats(PlanItem::fromMap(json), {}, kMar1).progress(), 100.0);
    }

    void seriesSampling_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("beforeLast");
        // Up to 55 days each day is a point. At 56 every second day is taken: 1, 3, up to 55 are
        // 28 points, and the last day is added to make 29. At 120 every third day is taken: 1, 4,
        // up to 118 are 40 points, and day 120 makes 41.
        QTest::newRow("30") << 30 << 30 << 2 << 29;
        QTest::newRow("55") << 55 << 55 << 2 << 54;
        QTest::newRow("56") << 56 << 29 << 3 << 55;
        QTest::newRow("100") << 100 << 51 << 3 << 99;
        QTest::newRow("120") << 120 << 41 << 4 << 118;
    }
    void seriesSampling()
    {
        QFETCH(int, days);
        QFETCH(int, points);
        QFETCH(int, second);
        QFETCH(int, beforeLast);
        // The end day belongs to the plan, so a plan of `days` days ends days - 1 after its start.
        const PlanReportStats s(planOf(kMar1, kMar1.addDays(days - 1)), {}, kMar1);
        const QList<int> sampled = s.seriesDays();
        QCOMPARE(sampled.size(), points);
        QCOMPARE(sampled.at(1), second);
        // The point before the last shows that the final day is added to the regular steps and
        // does not replace one of them.
        QCOMPARE(sampled.at(sampled.size() - 2), beforeLast);
        QCOMPARE(sampled.last(), days);
        QCOMPARE(s.progressSeries().size(), points);
    }

    void progressUntilADay()
    {
        const TaskItem daily = taskOf(1, "DAILY",
                                      {{"logs", logs(1, {{QDate(2025, 2, 20), "DONE"},
                                                         {kMar1, "DONE"},
                                                         {QDate(2025, 3, 3), "DONE"}})}});
        // A one-time task without a due date has no day to be expected on, so it must not weigh on
        // the curve.
        const TaskItem undated = taskOf(2, "ONE_TIME");
        const PlanReportStats s(planOf(kMar1, kMar10), {daily, undated}, kMar10);
        // Day 2: two days expected, two done logs (one before the task's start).
        QCOMPARE(s.progressUntilDay(2), 100.0);
        // By day 4 there are 3 done logs for 4 expected days: 3 / 4 = 75 %.
        QCOMPARE(s.progressUntilDay(4), 75.0);
        // 3 done of 10 expected on the last day. Had the undated task been counted, it would be 3
        // of 11, about 27.3.
        QCOMPARE(s.progressSeries().last(), 30.0);
    }

    void streak_data()
    {
        QTest::addColumn<QList<int>>("backs");
        QTest::addColumn<int>("streak");
        // The streak is counted back from today and ends at the first day without a done log. {0,
        // 1, 3} has a gap two days back, so it gives 2; without a tick today it is 0; two ticks on
        // one day count once.
        QTest::newRow("today and yesterday") << QList<int>{0, 1, 3} << 2;
        QTest::newRow("yesterday only") << QList<int>{1} << 0;
        QTest::newRow("same day twice") << QList<int>{0, 0} << 1;
    }
    void streak()
    {
        QFETCH(QList<int>, backs);
        QFETCH(int, streak);
        const QDate today(2025, 3, 8);
        QList<QPair<QDate, QString>> entries;
        for (int back : backs)
            entries.push_back({today.addDays(-back), "DONE"});
        const TaskItem t = taskOf(1, "DAILY", {{"logs", logs(1, entries)}});
        QCOMPARE(PlanReportStats(planOf(kMar1, kMar10), {t}, today).currentStreak(), streak);
    }

    void recentActivity()
    {
        QJsonArray seven;
        // Seven logs for 1 to 7 March, to be cut down to five. The first has a late creation time,
        // which must bring it to the top; the others have none and go by their date. The last
        // names task 99, which the plan does not have.
        for (int i = 0; i < 7; ++i)
            seven.append(QJsonObject{{"id", i + 1},
                                     {"task", i == 6 ? 99 : 2},
                                     {"date", day(kMar1.addDays(i))},
                                     {"status", i == 5 ? "MISSED" : "DONE"},
                                     {"created_at", i == 0 ? QJsonValue("2025-03-20T10:00:00")
                                                           : QJsonValue(QJsonValue::Null)}});
        const TaskItem weekly = taskOf(2, "WEEKLY", {{"logs", seven}});
        const PlanReportStats s(planOf(kMar1, kMar10), {weekly}, kMar10);
        const QList<PlanActivityItem> items = s.recentActivity();
        QCOMPARE(items.size(), 5);
        // Sorted by its creation time of 20 March, but shown with the day it was logged for.
        QCOMPARE(items.at(0).dateText, QStringLiteral("01 Mar"));
        // The log of 7 March. Its task is unknown, so general words stand in for the title and the
        // subtitle.
        QCOMPARE(items.at(1).title, QStringLiteral("Task"));
        QCOMPARE(items.at(1).subtitle, QStringLiteral("Task completed"));
        QCOMPARE(items.at(1).color, QColor(0xFF2F7DF6));
        QCOMPARE(items.at(2).subtitle, QStringLiteral("Weekly completed"));
        QCOMPARE(items.at(2).dateText, QStringLiteral("06 Mar"));
        // After 1 March come 7, 6, 5 and 4 March; the logs of 2 and 3 March fall off the end.
        QCOMPARE(items.at(4).dateText, QStringLiteral("04 Mar"));
    }

    void planAcrossAClockChange()
    {
        // A null value means TZ was not set at all, which differs from set but empty. The end of
        // the case needs this to choose between removing and restoring it.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        // The C library keeps the zone it has read, so a change to TZ takes effect only after this
        // call.
        tzset();
        // 1-15 March 2026 holds the spring change (8 March); the plan has 15 calendar days.
        const QDate start(2026, 3, 1);
        QJsonObject json = planJson(start, QDate(2026, 3, 15));
        // With a time of day the clock change matters. The two local midnights are 14 * 24 - 1 =
        // 335 hours apart, which holds only 13 full spans of 24 hours; counting in hours would
        // give 14 plan days instead of 15.
        json["start_date"] = "2026-03-01T00:00:00";
        json["end_date"] = "2026-03-15T00:00:00";
        QList<QPair<QDate, QString>> entries;
        for (int i = 5; i <= 9; ++i)
            entries.push_back({QDate(2026, 3, i), "DONE"});
        const TaskItem t = taskOf(1, "DAILY", {{"logs", logs(1, entries)}});
        const PlanReportStats s(PlanItem::fromMap(json), {t}, QDate(2026, 3, 9));
        QCOMPARE(s.durationDays(), 15);
        QCOMPARE(s.daysElapsed(), 9);
        QCOMPARE(s.expectedTicks(t), 15);
        // Day 8 is the day of the change and day 9 the one after it. Adding hours instead of
        // calendar days could miss one of these.
        QCOMPARE(s.dayDate(8), QDate(2026, 3, 8));
        QCOMPARE(s.dayDate(9), QDate(2026, 3, 9));
        QCOMPARE(s.currentStreak(), 5);
        // Done logs on 5 to 9 March against 9 expected days: 5 / 9 of 100. The value has no exact
        // double form, hence the fuzzy compare.
        QVERIFY(qFuzzyCompare(s.progressUntilDay(9), 500.0 / 9.0));
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
    }

    // ---- Views ----------------------------------------------------------------------------

    void overviewSizing_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("dayWidth");
        QTest::addColumn<double>("tableWidth");
        // The rows agree on 562 px beside the day cells: 1402 - 120 * 7 = 562. For 30 days, (862 -
        // 562) / 30 gives 10. For 120 days it would be 2.5, so the width is raised to 7 and the
        // table grows past the space it has. One day would get 138 and is held at 26.
        QTest::newRow("30 days") << 862.0 << 30 << 10.0 << 862.0;
        QTest::newRow("120 days") << 862.0 << 120 << 7.0 << 1402.0;
        QTest::newRow("one day") << 700.0 << 1 << 26.0 << 700.0;
        QTest::newRow("no days") << 900.0 << 0 << 24.0 << 900.0;
        // With no limit on the space the table takes 956 px, and (956 - 562) / 30 gives 13.13 for
        // each day. An infinite width must not reach the result.
        QTest::newRow("unbounded") << qInf() << 30 << 13.133333333333333 << 956.0;
    }
    void overviewSizing()
    {
        QFETCH(double, available);
        QFETCH(int, days);
        QFETCH(double, dayWidth);
        QFETCH(double, tableWidth);
        QCOMPARE(plan_report::overviewDayWidth(available, days), dayWidth);
        QCOMPARE(plan_report::overviewTableWidth(available, days), tableWidth);
    }

    void dotLooks_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("tinted");
        // The two parts of a dot are independent: the filling follows a done log and the tinted
        // ring follows whether the day is due. A tick on a day that is not due stays visible, but
        // without the tint.
        QTest::newRow("due and done") << true << "DONE" << true << true;
        QTest::newRow("due, missed") << true << "MISSED" << false << true;
        QTest::newRow("not due, done") << false << "DONE" << true << false;
        QTest::newRow("not due, none") << false << "" << false << false;
    }
    void dotLooks()
    {
        QFETCH(bool, scheduled);
        QFETCH(QString, status);
        QFETCH(bool, filled);
        QFETCH(bool, tinted);
        const auto look = plan_report::dotLook(
            scheduled, status.isEmpty() ? std::nullopt : std::optional<QString>(status), 10);
        QCOMPARE(look.filled, filled);
        QCOMPARE(look.tintedRing, tinted);
        QCOMPARE(look.diameter, 7.0);
        QCOMPARE(plan_report::dotLook(true, std::nullopt, 30).diameter, 13.0);
        QCOMPARE(plan_report::dotLook(true, std::nullopt, 5).diameter, 4.0);
    }

    void dotsFollowTheTaskDates()
    {
        // The task is due on 4 and 5 March only, while its one log lies before that, on the 2nd.
        const TaskItem t = taskOf(1, "DAILY",
                                  {{"start_date", "2025-03-04"},
                                   {"end_date", "2025-03-05"},
                                   {"logs", logs(1, {{QDate(2025, 3, 2), "done"}})}});
        const PlanReportStats s(planOf(kMar1, kMar10), {t}, kMar10);
        plan_report::DayDotsView dots(s, t, Qt::blue, plan_report::DayDotsView::Form::Row, 10);
        QCOMPARE(dots.dayCount(), 10);
        // Days are indexed from 0, so index 1 is 2 March: ticked outside the task's dates, hence
        // filled but not tinted. Index 3 is 4 March, due and open, and index 5 is 6 March, the day
        // after the task ends.
        QVERIFY(dots.lookOfDay(1).filled && !dots.lookOfDay(1).tintedRing);
        QVERIFY(!dots.lookOfDay(3).filled && dots.lookOfDay(3).tintedRing);
        QVERIFY(!dots.lookOfDay(5).tintedRing);
    }

    void detailLine_data()
    {
        QTest::addColumn<QJsonObject>("task");
        QTest::addColumn<QString>("line");
        // Chosen days take precedence over the weekly count, which is shown only when there are no
        // days, as in the next row.
        QTest::newRow("days") << taskJson(1, "WEEKLY",
                                          {{"priority", "HIGH"},
                                           {"days_of_week", QJsonArray{"MON", "WED", "FRI"}},
                                           {"times_per_week", 3}})
                              << "Weekly  |  HIGH  |  Mon, Wed, Fri";
        QTest::newRow("count") << taskJson(1, "WEEKLY",
                                           {{"priority", "LOW"}, {"times_per_week", 3}})
                               << "Weekly  |  LOW  |  3 / week";
        QTest::newRow("once") << taskJson(1, "ONE_TIME", {{"due_date", "2025-01-05"}})
                              << "Once  |  MEDIUM  |  Jan 5";
        // An empty priority falls back to "Medium", while a given one is printed as it came. A day
        // code with no known name is passed through unchanged.
        QTest::newRow("no priority")
            << taskJson(1, "DAILY", {{"priority", ""}, {"days_of_week", QJsonArray{"XYZ"}}})
            << "Daily  |  Medium  |  XYZ";
    }
    void detailLine()
    {
        QFETCH(QJsonObject, task);
        QFETCH(QString, line);
        QCOMPARE(plan_report::taskDetailLine(TaskItem::fromMap(task)), line);
    }

    void calendarCells()
    {
        const QDate today(2025, 3, 5);
        QJsonArray tasks;
        // Tasks 1 to 3 end on 5 March and task 4 stays open, so the number of tasks in a cell
        // drops from four to one after that day.
        for (int i = 1; i <= 4; ++i)
            tasks.append(taskJson(
                i, "DAILY", i <= 3 ? QJsonObject{{"end_date", "2025-03-05"}} : QJsonObject()));
        QList<TaskItem> list;
        for (const QJsonValue &v : tasks)
            list.push_back(TaskItem::fromMap(v.toObject()));
        // A log: task 1 done on the 5th, task 2 skipped, task 3 missed.
        list[0].logs = {TaskLogItem::fromMap(logs(1, {{today, "done"}}).first().toObject())};
        list[1].logs = {TaskLogItem::fromMap(logs(2, {{today, "SKIPPED"}}).first().toObject())};
        list[2].logs = {TaskLogItem::fromMap(logs(3, {{today, "MISSED"}}).first().toObject())};
        // The plan starts on a Wednesday and lasts 31 days.
        const PlanReportStats s(planOf(QDate(2025, 1, 1), QDate(2025, 1, 31)), list, today);
        plan_report::CalendarGridView grid(s);
        QCOMPARE(grid.dayCount(), 31);
        // The first cell holds the first day of the plan whatever its weekday; no empty cells are
        // put before it to line up the weeks.
        QCOMPARE(grid.dayAt(0), QDate(2025, 1, 1));
        const PlanReportStats march(planOf(kMar1, kMar10), list, today);
        plan_report::CalendarGridView days(march);
        // The columns and cards depend on the width, so the size is set by hand before they are
        // read; the grid is never shown.
        days.resize(900, days.heightForWidth(900));
        QCOMPARE(days.columns(), 7);
        // Index 4 is the 5th. Of its four tasks two titles fit and the other two go into the
        // "more" count.
        QCOMPARE(days.shownTitles(4).size(), 2); // 4 tasks on the 5th
        QCOMPARE(days.moreCount(4), 2);
        QCOMPARE(days.doneCount(4), 1);
        // The skipped task and the one without a log count neither as done nor as missed.
        QCOMPARE(days.missedCount(4), 1);
        QCOMPARE(days.shownTitles(6).size(), 1); // only task 4 after the 5th
        QCOMPARE(plan_report::calendarStatusColor(QStringLiteral("SKIPPED"), Qt::gray),
                 QColor(0xFFF59E0B));
        QCOMPARE(plan_report::calendarStatusLabel(std::nullopt), QStringLiteral("Pending"));
        // The columns go from 7 at 900 px to 4 at 700 and 1 at 500. In the single column a card
        // shows one title, so three of the four tasks are left for the count.
        days.resize(700, days.heightForWidth(700));
        QCOMPARE(days.columns(), 4);
        days.resize(500, days.heightForWidth(500));
        QCOMPARE(days.columns(), 1);
        QCOMPARE(days.cardRect(0).height(), 84.0);
        QCOMPARE(days.shownTitles(4).size(), 1);
        QCOMPARE(days.moreCount(4), 3);
        // The reversed plan counts as one day here too, so the grid is not empty.
        QCOMPARE(plan_report::CalendarGridView(PlanReportStats(planOf(kMar10, kMar1), {}, today))
                     .dayCount(),
                 1);
        QDate opened;
        days.setOnDay([&opened](const QDate &d) { opened = d; });
        // The click position is read from the card under the current one-column layout; index 2 is
        // 3 March.
        QTest::mouseClick(&days, Qt::LeftButton, {}, days.cardRect(2).center().toPoint());
        QCOMPARE(opened, QDate(2025, 3, 3));
    }

    void chartAndDonutPaintFixedData()
    {
        PlanProgressLineChart chart({0, 20, 35, 120, -5, 60}, QColor(0xFF6D28D9),
                                    QColor(0xFFE5E7EB), QColor(0xFF6B7280));
        // At this height 100 % lies at y = 8 and 0 % at y = 166, so 50 % falls halfway, at 87. A
        // single point has no neighbour to be spaced from and stays at the left edge of the plot.
        QCOMPARE(PlanProgressLineChart::pointAt(0, 1, 50, QSizeF(400, 190)), QPointF(32, 87));
        // Values outside 0 to 100 are drawn on the nearest edge: 120 at the top line, -5 at the
        // bottom one.
        QCOMPARE(PlanProgressLineChart::pointAt(3, 6, 120, QSizeF(400, 190)).y(), 8.0);
        QCOMPARE(PlanProgressLineChart::pointAt(4, 6, -5, QSizeF(400, 190)).y(), 166.0);
        QImage image(400, 190, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it needs a known ground before its colours are
        // compared.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read and saved.
            QPainter p(&image);
            chart.paintOn(p, image.size());
        }
        QVERIFY(QColor(image.pixel(32, 100)) != QColor(Qt::white));  // the axis
        // The second of six points lies 72 px to the right of the first, at x = 32 + 72 = 104. Its
        // 20 % gives y = 166 - 0.2 * 158 = 134.4.
        QCOMPARE(QColor(image.pixel(104, 134)), QColor(0xFF6D28D9)); // the second point's dot
        // The first test of a fresh build folder makes the screenshot folder itself.
        QVERIFY(QDir().mkpath(screenshotFolder()));
        QVERIFY(image.save(screenshotFolder() + QStringLiteral("/plans_report_chart.png")));

        // Three daily and one weekly task. The one-time count is 0 and must give no segment at
        // all, hence the two expected below.
        PlanTypeDonut donut(3, 1, 0, QColor(0xFF6D28D9), QColor(0xFFE5E7EB));
        const auto segments = donut.segments();
        QCOMPARE(segments.size(), 2);
        // 3 of 4 tasks take 270 of the 360 degrees. The arcs run clockwise from twelve o'clock, so
        // the daily one ends at nine and the weekly one fills the last quarter.
        QCOMPARE(segments.at(0).spanDegrees, 270.0);
        QCOMPARE(segments.at(1).startDegrees, 270.0);
        QCOMPARE(segments.at(1).color, QColor(0xFF8B5CF6));
        QImage ring(200, 150, QImage::Format_ARGB32);
        ring.fill(Qt::white);
        {
            QPainter p(&ring);
            donut.paintOn(p, ring.size());
        }
        // Three o'clock lies in the daily arc, half past ten in the weekly one.
        QCOMPARE(QColor(ring.pixel(163, 75)), QColor(0xFF6D28D9));
        QCOMPARE(QColor(ring.pixel(55, 30)), QColor(0xFF8B5CF6));
        QVERIFY(ring.save(screenshotFolder() + QStringLiteral("/plans_report_donut.png")));
        // With no tasks there is no total to share out, and the list of arcs stays empty.
        QVERIFY(PlanTypeDonut(0, 0, 0, Qt::blue, Qt::gray).segments().isEmpty());
    }

    // ---- Task form ------------------------------------------------------------------------

    void taskFormDefaults()
    {
        QWidget host;
        host.resize(900, 800);
        // The second argument is where the new task's sort order starts from: 4 leads to 5 in the
        // field. No task is passed, so the form creates one.
        auto *form = new TaskForm(planOf(kMar1, kMar10), 4, std::nullopt, &host);
        QCOMPARE(form->taskType(), QStringLiteral("DAILY"));
        QCOMPARE(form->selectedDays(), TaskForm::allDays());
        QCOMPARE(form->sortOrderField()->text(), QStringLiteral("5"));
        findByName<QLineEdit>(form, "taskTitleField")->setText("  Sweep ");
        const QJsonObject body = form->body();
        QCOMPARE(body.value("status").toString(), QStringLiteral("ACTIVE"));
        QCOMPARE(body.value("priority").toString(), QStringLiteral("MEDIUM"));
        QCOMPARE(body.value("title").toString(), QStringLiteral("Sweep"));
        // isNull() is true only for a key that is present with a null value; a missing key reads
        // as undefined. This checks that unset dates are sent openly as null.
        QVERIFY(body.value("start_date").isNull() && body.value("due_date").isNull());
        // The number of keys is fixed, so a field that is dropped from the request or added to it
        // shows up here.
        QCOMPARE(body.keys().size(), 13);
        delete form;
    }

    void taskTypeSwitching_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("times");
        // A step is either a task type or, with a plus, a day to toggle. Days stay in the order
        // they were picked, and the times field follows their number: TUE and FRI give "2".
        // Leaving DAILY clears the days, choosing WEEKLY again keeps them, and going back to DAILY
        // selects them all.
        QTest::newRow("to weekly clears days") << QStringList{"WEEKLY"} << QStringList{} << "";
        QTest::newRow("tue then fri")
            << QStringList{"WEEKLY", "+TUE", "+FRI"} << QStringList{"TUE", "FRI"} << "2";
        QTest::newRow("fri then tue")
            << QStringList{"WEEKLY", "+FRI", "+TUE"} << QStringList{"FRI", "TUE"} << "2";
        QTest::newRow("weekly to weekly keeps")
            << QStringList{"WEEKLY", "+MON", "WEEKLY"} << QStringList{"MON"} << "1";
        QTest::newRow("once and back to daily")
            << QStringList{"ONE_TIME", "DAILY"} << TaskForm::allDays() << "";
        QTest::newRow("once clears days") << QStringList{"ONE_TIME"} << QStringList{} << "";
    }
    void taskTypeSwitching()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, days);
        QFETCH(QString, times);
        QWidget host;
        host.resize(900, 800);
        auto *form = new TaskForm(planOf(kMar1, kMar10), 0, std::nullopt, &host);
        for (const QString &step : steps) {
            if (step.startsWith('+'))
                form->toggleDay(step.mid(1));
            else
                form->applyTaskType(step);
        }
        QCOMPARE(form->selectedDays(), days);
        // The field can be missing, depending on the type the steps end with, so the text is
        // compared only when it exists.
        if (form->timesPerWeekField()) QCOMPARE(form->timesPerWeekField()->text(), times);
        if (steps.endsWith("DAILY")) {
            QVERIFY(!form->dueDate());
        }
        delete form;
    }

    void taskFormChecks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        // The start and end are offsets in days from 1 March, with 0 for a date left unset. The
        // plan ends at offset 9, so 10 is the first day beyond it and -1 the last day before it.
        // An empty refusal means that the form accepts the input.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no title") << "DAILY"
                                  << " " << 0 << 0 << ""
                                  << "Please enter a task title";
        QTest::newRow("start before plan") << "DAILY"
                                           << "T" << -1 << 0 << ""
                                           << "Task start date is before plan start.";
        QTest::newRow("end after plan") << "DAILY"
                                        << "T" << 0 << 10 << ""
                                        << "Task end date is after plan end.";
        QTest::newRow("end before start") << "DAILY"
                                          << "T" << 5 << 3 << ""
                                          << "Task end date cannot be before start.";
        QTest::newRow("once without due or ticks") << "ONE_TIME"
                                                   << "T" << 0 << 0 << ""
                                                   << "Choose a due date or target ticks.";
        QTest::newRow("once with ticks") << "ONE_TIME"
                                         << "T" << 0 << 0 << "3"
                                         << "";
        QTest::newRow("weekly without days or count") << "WEEKLY"
                                                      << "T" << 0 << 0 << ""
                                                      << "Weekly task needs days or count.";
        QTest::newRow("weekly with count") << "WEEKLY"
                                           << "T" << 0 << 0 << "2"
                                           << "";
    }
    void taskFormChecks()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, count);
        QFETCH(QString, refusal);
        QWidget host;
        host.resize(900, 800);
        auto *form = new TaskForm(planOf(kMar1, kMar10), 0, std::nullopt, &host);
        form->titleField()->setText(title);
        form->applyTaskType(type);
        if (start) form->setStartDate(kMar1.addDays(start));
        if (end) form->setEndDate(kMar1.addDays(end));
        // One column serves both types: the text goes into the target ticks or the times per week,
        // whichever field the chosen type has.
        if (form->targetTicksField()) form->targetTicksField()->setText(count);
        if (form->timesPerWeekField()) form->timesPerWeekField()->setText(count);
        QCOMPARE(form->check(), refusal);
        // The accepted one-time task has ticks but no due date, so the date must go out as null
        // and no days may be left from the DAILY start.
        if (type == "ONE_TIME" && refusal.isEmpty()) {
            const QJsonObject body = form->body();
            QVERIFY(body.value("due_date").isNull());
            QCOMPARE(body.value("target_total_ticks").toInt(), 3);
            QCOMPARE(body.value("days_of_week").toArray(), QJsonArray());
        }
        delete form;
    }

    void taskFormBodyOfAnEdit()
    {
        QWidget host;
        host.resize(900, 800);
        const TaskItem task =
            taskOf(7, "WEEKLY",
                   {{"days_of_week", QJsonArray{"WED", "MON"}}, {"start_date", "2025-03-02"}});
        // Passing a task turns the form into an edit of it.
        auto *form = new TaskForm(planOf(kMar1, kMar10), 3, task, &host);
        QVERIFY(form->isEditing());
        // Text that is not a number becomes 0 for the sort order, while an emptied weekly count
        // becomes null and not 0.
        form->sortOrderField()->setText("two");
        form->timesPerWeekField()->setText("");
        const QJsonObject body = form->body();
        QCOMPARE(body.value("sort_order").toInt(), 0);
        QVERIFY(body.value("times_per_week").isNull());
        // The days go back in the order in which they were stored, not sorted by weekday.
        QCOMPARE(body.value("days_of_week").toArray(), (QJsonArray{"WED", "MON"}));
        QCOMPARE(body.value("start_date").toString(), QStringLiteral("2025-03-02"));
        QCOMPARE(body.value("plan").toInt(), 9);
        delete form;
    }

    // ---- Plan edit form -------------------------------------------------------------------

    void planFormKeepsTheScopeWithoutTheRight()
    {
        QWidget host;
        host.resize(900, 800);
        const PlanItem shared = planOf(kMar1, kMar10, true, 3);
        PlanEditForm::Context context;
        context.businessId = 1;
        auto *form = new PlanEditForm(shared, context, &host);
        // Without the right to assign users the form offers no scope. It still sends the scope it
        // was given and leaves the users out, so saving other fields does not turn a shared plan
        // into a personal one.
        QVERIFY(!form->findChild<QComboBox *>("planEditScope"));
        QJsonObject body = form->body();
        QCOMPARE(body.value("scope").toString(), QStringLiteral("SHARED"));
        QVERIFY(!body.contains("assigned_users"));
        delete form;

        context.canAssign = true;
        context.users = {PlanUserItem{1, "a", "Ann", ""}, PlanUserItem{5, "e", "Eve", ""}};
        auto *allowed = new PlanEditForm(shared, context, &host);
        // The choice starts from the plan's own users, 2 and 3 included, although the list of
        // users offered holds only 1 and 5.
        QCOMPARE(allowed->chosenUsers(), (QList<qint64>{1, 2, 3}));
        // Switching to personal drops the chosen users, and switching back does not bring them
        // back, so the form now has to ask for at least one.
        allowed->setScope("PERSONAL");
        allowed->setScope("SHARED");
        QVERIFY(allowed->chosenUsers().isEmpty());
        QCOMPARE(allowed->check(),
                 QStringLiteral("Choose at least one assigned user for shared plans."));
        allowed->toggleUser(5, true);
        allowed->nameField()->setText("  New name ");
        allowed->setStatus("CANCELLED");
        // A plan may end on the day it starts. The last check moves the end one day earlier and
        // gets the refusal.
        allowed->setEndDate(kMar1);
        QCOMPARE(allowed->check(), QString());
        body = allowed->body();
        QCOMPARE(body.value("assigned_users").toArray(), QJsonArray{5});
        QCOMPARE(body.value("name").toString(), QStringLiteral("New name"));
        // Follows from the CANCELLED status set above; the case sets no separate switch for it.
        QCOMPARE(body.value("is_active").toBool(), false);
        allowed->setEndDate(kMar1.addDays(-1));
        QCOMPARE(allowed->check(), QStringLiteral("End date cannot be before start date."));
        delete allowed;
    }

    // An edit is sent once: the answer closes the form and hands back the record the server
    // gave; a refusal keeps the form open with what was typed and says why.
    void editFormsCloseOnTheAnswerOrSayWhy_data()
    {
        QTest::addColumn<bool>("task");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("plan saved") << false << true;
        QTest::addRow("plan refused") << false << false;
        QTest::addRow("task saved") << true << true;
        QTest::addRow("task refused") << true << false;
    }

    void editFormsCloseOnTheAnswerOrSayWhy()
    {
        QFETCH(bool, task);
        QFETCH(bool, accepted);
        const QString path = task ? QStringLiteral("tasks/7/") : QStringLiteral("plans/9/");
        QJsonObject answer = task ? taskJson(7, "DAILY") : planJson(kMar1, kMar10);
        answer.insert(task ? "title" : "name", "Renamed");
        m_server.on(
            "PATCH", path,
            accepted
                ? FakeReply::json(200, answer)
                : FakeReply::json(400, QJsonObject{{"name", QJsonArray{"Taken."}}}).delayed(300));
        QWidget host;
        host.resize(900, 800);
        host.show();
        PlanEditForm::Context context;
        context.businessId = 1;
        auto *planForm = task ? nullptr : new PlanEditForm(planOf(kMar1, kMar10), context, &host);
        auto *taskForm =
            task ? new TaskForm(planOf(kMar1, kMar10), 1, taskOf(7, "DAILY"), &host) : nullptr;
        PlanReportDialog *form = task ? static_cast<PlanReportDialog *>(taskForm) : planForm;
        QLineEdit *field = task ? taskForm->titleField() : planForm->nameField();
        field->setText("Renamed");
        // The click waits in the event queue until the code below starts waiting, by which time
        // the form has been opened. With the form as context object the click is dropped if the
        // form is gone before then.
        QTimer::singleShot(0, form, [form] { click(form->primaryButton()); });
        if (accepted) {
            // run() ends with the server's record, or with no value if nothing was saved.
            const QString saved = task ? waitForTask(taskForm->run()).value().title
                                       : waitForTask(planForm->run()).value().name;
            QCOMPARE(saved, QStringLiteral("Renamed"));
        } else {
            form->show();
            // While it saves, a small white spinner stands in place of the button's label.
            QTRY_VERIFY(form->isSaving());
            QVERIFY(form->primaryButton()->text().isEmpty());
            QVERIFY(findByName<QWidget>(form, "planReportDialogSpinner")->isVisible());
            // Waits for the request to reach the server before waiting for the saving state to
            // end.
            QTRY_COMPARE(m_server.requestsTo("PATCH", path).size(), 1);
            QTRY_VERIFY(!form->isSaving());
            QVERIFY(!findByName<QWidget>(form, "planReportDialogSpinner")->isVisible());
            QVERIFY(!form->primaryButton()->text().isEmpty());
            QVERIFY(form->isVisible());
            // The server's {"name": ["Taken."]} is turned into "Name: Taken." and put behind the
            // form's own opening words.
            QCOMPARE(activeTilloraSnackBar(form)->property("text").toString(),
                     (task ? QStringLiteral("Failed to save task: ")
                           : QStringLiteral("Failed to save plan: ")) +
                         QStringLiteral("Name: Taken."));
            QCOMPARE(field->text(), QStringLiteral("Renamed"));
            QVERIFY(form->primaryButton()->isEnabled());
            delete form;
        }
        QCOMPARE(m_server.requestsTo("PATCH", path).size(), 1);
    }

    // What the form itself refuses is not sent: a refusal its field shows stays there, any
    // other comes as a snack.
    void editFormRefusesBeforeSending()
    {
        QWidget host;
        host.resize(900, 800);
        host.show();
        PlanEditForm::Context context;
        context.businessId = 1;
        auto *form = new PlanEditForm(planOf(kMar1, kMar10), context, &host);
        form->show();
        form->nameField()->clear();
        click(form->primaryButton());
        QVERIFY(findByName<QLabel>(form, "planEditNameError")->isVisible());
        QVERIFY(!activeTilloraSnackBar(form));
        QVERIFY(!form->isSaving());
        // The name is made good again so that the end date is the only thing left to refuse. The
        // missing snack has to be checked before this, since the date refusal raises one.
        form->nameField()->setText("Spring push");
        form->setEndDate(kMar1.addDays(-1));
        click(form->primaryButton());
        QCOMPARE(activeTilloraSnackBar(form)->property("text").toString(),
                 QStringLiteral("End date cannot be before start date."));
        QVERIFY(!form->isSaving());
        QCOMPARE(m_server.requestsTo("PATCH", "plans/9/").size(), 0);
        delete form;
    }

    // The kit's paired fields stand side by side from a 640 px window and one under the
    // other below it, when the dialog opens and as the window changes size while it is open.
    void dialogPairsFollowTheWindow_data()
    {
        QTest::addColumn<int>("opensAt");
        QTest::addColumn<int>("turnsTo");
        QTest::addRow("639 to 640") << 639 << 640;
        QTest::addRow("640 to 639") << 640 << 639;
        QTest::addRow("900 to 420") << 900 << 420;
    }

    void dialogPairsFollowTheWindow()
    {
        QFETCH(int, opensAt);
        QFETCH(int, turnsTo);
        QWidget host;
        host.resize(opensAt, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        PlanEditForm::Context context;
        context.businessId = 1;
        auto *plan = new PlanEditForm(planOf(kMar1, kMar10), context, &host);
        auto *task = new TaskForm(planOf(kMar1, kMar10), 0, std::nullopt, &host);
        const auto sideBySide = [](QWidget *dialog, const char *first, const char *second) {
            QWidget *a = dialog->findChild<QWidget *>(QLatin1String(first));
            // The two fields may sit in different parents, so both tops are converted to the
            // dialog's coordinates. Equal heights mean that they share a row.
            QWidget *b = dialog->findChild<QWidget *>(QLatin1String(second));
            return a->mapTo(dialog, QPoint()).y() == b->mapTo(dialog, QPoint()).y();
        };
        for (QWidget *dialog : {static_cast<QWidget *>(plan), static_cast<QWidget *>(task)}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
        }
        // The dialogs are already on screen, so the first layout must be right without further
        // waiting. After the resize the rows are rebuilt through events, and the checks there
        // poll.
        QCOMPARE(sideBySide(plan, "planEditStart", "planEditEnd"), opensAt >= 640);
        QCOMPARE(sideBySide(task, "taskStartDate", "taskEndDate"), opensAt >= 640);
        // Only the host window is resized. The open dialogs have to notice that by themselves.
        host.resize(turnsTo, 800);
        QTRY_COMPARE(sideBySide(plan, "planEditStart", "planEditEnd"), turnsTo >= 640);
        QTRY_COMPARE(sideBySide(task, "taskStartDate", "taskEndDate"), turnsTo >= 640);
        QTRY_COMPARE(sideBySide(task, "taskTypeField", "taskPriorityField"), turnsTo >= 640);
        shot(plan, QStringLiteral("plans_edit_form_%1").arg(turnsTo));
        delete plan;
        delete task;
    }

    // ---- Report screen --------------------------------------------------------------------

    void bodyWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("toolbar");
        QTest::addColumn<int>("panel");
        // Below 780 px the toolbar replaces the side panel; from 780 the panel is there with 300
        // px, and at 1100 it has 330. A width of 0 stands for no panel.
        QTest::newRow("779") << 779 << true << 0;
        QTest::newRow("780") << 780 << false << 300;
        QTest::newRow("1100") << 1100 << false << 330;
    }
    void bodyWidths()
    {
        QFETCH(int, width);
        QFETCH(bool, toolbar);
        QFETCH(int, panel);
        serveReport();
        PlanReportScreen report(1, 9);
        report.show();
        QTRY_VERIFY(!report.isLoading());
        // The body is the scroll area's viewport: size the screen until it is `width` wide.
        auto *scroll = findByName<QScrollArea>(&report, "planReportScroll");
        // Each pass adds what the viewport still lacks: if it is 764 wide and 780 is wanted, the
        // screen grows by 16. The change can switch the layout and so shift the difference, hence
        // the repeats, limited to eight so that the loop ends.
        for (int i = 0; i < 8 && scroll->viewport()->width() != width; ++i) {
            report.resize(report.width() + width - scroll->viewport()->width(), 900);
            QTest::qWait(30);
        }
        QCOMPARE(scroll->viewport()->width(), width);
        // The switch between the layouts may come after the resize, so these checks poll.
        QTRY_COMPARE(report.isNarrow(), toolbar);
        QTRY_COMPARE(bool(report.findChild<QWidget *>("reportMobileToolbar")), toolbar);
        QWidget *side = report.findChild<QWidget *>("reportSidePanel");
        QCOMPARE(side ? side->width() : 0, panel);
    }

    void loadsShowsTabsAndScreenshots()
    {
        serveReport();
        QWidget host;
        host.resize(1280, 900);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *report = new PlanReportScreen(1, 9);
        layout->addWidget(report);
        host.show();
        // The answer can only be handled once events run, so the title must be read before the
        // first wait; it then still shows the general text.
        QCOMPARE(findByName<QLabel>(report, "reportTitle")->toolTip(),
                 QStringLiteral("Plan Report"));
        QTRY_VERIFY(!report->isLoading());
        QTRY_COMPARE(findByName<QLabel>(report, "reportTitle")->toolTip(),
                     QStringLiteral("Spring push"));
        QCOMPARE(report->tasks().size(), 3);
        // Two themes, two widths and four tabs give 16 screenshots, each with its own name.
        for (const bool dark : {false, true}) {
            useAppearance(dark);
            const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const int width : {1280, 560}) {
                host.resize(width, 900);
                const QString size =
                    width > 1000 ? QStringLiteral("wide") : QStringLiteral("narrow");
                for (const auto tab : {plan_report::Tab::Overview, plan_report::Tab::Tasks,
                                       plan_report::Tab::Calendar, plan_report::Tab::Reports}) {
                    report->selectTab(tab);
                    QTest::qWait(50);
                    shot(&host, QStringLiteral("plans_report_%1_%2_%3")
                                    .arg(plan_report::tabLabel(tab).toLower(), size, look));
                }
            }
        }
        // The appearance is shared by the whole program, so it goes back to light before the next
        // cases.
        useAppearance(false);
        host.resize(1280, 900);
        report->selectTab(plan_report::Tab::Overview);
        QTest::qWait(200);
        QWidget *side = nullptr;
        // The search can also return a panel that is not shown, so the visible one is picked for
        // the screenshot.
        for (QWidget *w : report->findChildren<QWidget *>("reportSidePanel"))
            if (w->isVisible()) side = w;
        QVERIFY(side);
        saveScreenshot(side, QStringLiteral("plans_report_side_panel"));
        QTRY_VERIFY(report->findChild<QWidget *>("reportOverviewTable"));
    }

    // Opened in light, each tab of the report, the task and plan forms and a day's sheet (a
    // task of each state) follow a switch to dark and back.
    void screensFollowThemeSwitch_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *screen :
             {"overview", "tasks", "calendar", "reports", "task_form", "plan_form", "day_sheet"})
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }
    void screensFollowThemeSwitch()
    {
        QFETCH(QString, screen);
        useAppearance(false);
        const QString name = QStringLiteral("plans_report_switch_") + screen;
        QWidget host;
        host.resize(1280, 900);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        host.show();
        if (screen.endsWith(QStringLiteral("_form"))) {
            PlanEditForm::Context context;
            context.businessId = 1;
            PlanReportDialog *form =
                screen == QStringLiteral("task_form")
                    ? static_cast<PlanReportDialog *>(
                          new TaskForm(planOf(kMar1, kMar10), 1, taskOf(7, "WEEKLY"), &host))
                    : new PlanEditForm(planOf(kMar1, kMar10, true, 2), context, &host);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form));
            // The card is checked only if the form as a whole passed, so one failure is not
            // reported twice.
            if (checkFollowsTheme(form, name)) checkCardFollowsTheme(form);
            delete form;
            return;
        }
        if (screen == QStringLiteral("day_sheet")) {
            QList<TaskItem> tasks;
            // The empty entry stands for a pending task: it gets no log at all, not a log with an
            // empty status.
            const QList<QString> states{"DONE", "MISSED", "SKIPPED", QString()};
            for (int i = 0; i < states.size(); ++i) {
                // Neither type has chosen days, so all four tasks are due on 10 March and appear
                // on the sheet.
                tasks.push_back(taskOf(i + 1, i == 1 ? "WEEKLY" : "DAILY",
                                       {{"description", "Before opening"}}));
                if (!states.at(i).isEmpty())
                    tasks[i].logs = {TaskLogItem::fromMap(
                        logs(i + 1, {{kMar10, states.at(i)}}).first().toObject())};
            }
            // A QPointer turns null when the dialog is destroyed, so the wait below cannot touch a
            // dead one.
            QPointer<QDialog> sheet;
            // This responder only notes the dialog and leaves it open, so that it can be looked at
            // in both themes.
            DialogResponder::set([&sheet](QDialog *d) { sheet = d; });
            auto showing = plan_report::showDaySheet(
                &host, PlanReportStats(planOf(kMar1, kMar10), tasks, kMar10), kMar10);
            QTRY_VERIFY(sheet && sheet->isVisible());
            if (checkFollowsTheme(sheet, name))
                checkCardFollowsTheme(qobject_cast<TilloraDialogShell *>(sheet.data()));
            // Closing the sheet lets the pending task end. It is waited for because nothing of it
            // may still run when the host and the tasks go out of scope.
            sheet->reject();
            waitForTask(std::move(showing));
            return;
        }
        serveReport();
        auto *report = new PlanReportScreen(1, 9);
        layout->addWidget(report);
        QTRY_VERIFY(!report->isLoading());
        const QMap<QString, plan_report::Tab> tabs{{"overview", plan_report::Tab::Overview},
                                                   {"tasks", plan_report::Tab::Tasks},
                                                   {"calendar", plan_report::Tab::Calendar},
                                                   {"reports", plan_report::Tab::Reports}};
        report->selectTab(tabs.value(screen));
        QTest::qWait(50);
        checkFollowsTheme(&host, name);
    }

    // Each tab of the report, the task form (a weekly task shows its days) and the plan form,
    // and a day's sheet fit 420, 800 and 1400 px windows in both themes.
    void screensFit_data() { addFitRows(FitRows::widthsInOne); }
    void screensFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        serveReport();
        QWidget host;
        host.resize(fitWidths().first(), 900);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *report = new PlanReportScreen(1, 9);
        layout->addWidget(report);
        host.show();
        QTRY_VERIFY(!report->isLoading());
        for (const auto tab : {plan_report::Tab::Overview, plan_report::Tab::Tasks,
                               plan_report::Tab::Calendar, plan_report::Tab::Reports}) {
            // The check of the tab before has been through all widths, so each tab starts again
            // from the first.
            host.resize(fitWidths().first(), 900);
            report->selectTab(tab);
            QTest::qWait(50);
            if (!checkFitsAtEveryWidth(&host,
                                       QStringLiteral("fit_plans_report_") +
                                           plan_report::tabLabel(tab).toLower(),
                                       900, dark))
                return;
        }
        host.resize(fitWidths().first(), 900);
        PlanEditForm::Context context;
        context.businessId = 1;
        const QList<std::pair<QString, PlanReportDialog *>> forms{
            {QStringLiteral("fit_plans_task_form"),
             new TaskForm(planOf(kMar1, kMar10), 1, taskOf(7, "WEEKLY"), &host)},
            {QStringLiteral("fit_plans_plan_form"),
             new PlanEditForm(planOf(kMar1, kMar10, true, 2), context, &host)}};
        for (const auto &[name, form] : forms) {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form));
            // The result is kept so that the form is deleted before a possible return. A form not
            // yet reached then goes with the host, its parent.
            const bool fits = checkFitsAtEveryWidth(form, name, 900, dark);
            delete form;
            if (!fits) return;
        }
        QList<TaskItem> tasks;
        // The long title presses against the narrowest width, where a short one would fit in any
        // case.
        for (int i = 0; i < 3; ++i)
            tasks.push_back(
                taskOf(i + 1, QStringLiteral("DAILY"),
                       {{"title", "Count the cash drawers of every till before opening"},
                        {"description", "Before opening"}}));
        QPointer<QDialog> sheet;
        DialogResponder::set([&sheet](QDialog *d) { sheet = d; });
        auto showing = plan_report::showDaySheet(
            &host, PlanReportStats(planOf(kMar1, kMar10), tasks, kMar10), kMar10);
        QTRY_VERIFY(sheet && sheet->isVisible());
        // The rows stand on the sheet's card, readable in either theme.
        if (checkFitsAtEveryWidth(sheet, QStringLiteral("fit_plans_day_sheet"), 900, dark))
            checkContrast(sheet, QStringLiteral("plans_day_sheet"), dark);
        sheet->reject();
        waitForTask(std::move(showing));
    }

    // A theme change while the report is open reaches its background too.
    void backgroundFollowsTheTheme()
    {
        serveReport();
        useAppearance(false);
        PlanReportScreen report(1, 9);
        report.resize(1200, 800);
        report.show();
        QTRY_VERIFY(report.plan().has_value());
        auto *scroll = findByName<QScrollArea>(&report, "planReportScroll");
        const auto corner = [scroll] {
            // A point 2 px from the lower right corner, where the bare background shows. Each call
            // takes a new picture, so the polling below sees the repaint.
            return scroll->grab().toImage().pixelColor(scroll->width() - 2, scroll->height() - 2);
        };
        QCOMPARE(corner(), OperationsThemeColors::operationsBackground());
        useAppearance(true);
        // The expected colour is asked for again after the switch and is then the dark one, so a
        // background that kept its first colour fails here.
        QTRY_COMPARE(corner(), OperationsThemeColors::operationsBackground());
        useAppearance(false);
    }

    void failedTasksRequestShowsTheError()
    {
        serveReport();
        // Only the tasks request fails; the plan itself is still answered with 200. The report
        // must show neither rather than a plan with no tasks.
        m_server.on("GET", "tasks/?plan=9", FakeReply::json(500, QJsonObject{{"detail", "Down"}}));
        PlanReportScreen report(1, 9);
        report.resize(1200, 800);
        report.show();
        QTRY_VERIFY(!report.isLoading());
        QVERIFY(!report.plan());
        QVERIFY(report.error());
        QCOMPARE(findByName<TilloraLoadFailurePanel>(&report, "reportError")->message(),
                 *report.error());
        // Puts the good answers back, so that the retry button can succeed.
        serveReport();
        click(findByName<QWidget>(&report, "loadFailureRetry"));
        QTRY_VERIFY(report.plan().has_value());
    }

    void deleteFlow()
    {
        serveReport();
        PlanReportScreen report(1, 9);
        report.resize(1200, 800);
        report.show();
        QTRY_VERIFY(!report.isLoading());
        // The task with can_delete set to false. No responder is set yet, so the call has to end
        // by itself with a snack and without asking.
        const TaskItem locked = report.tasks().at(2);
        waitForTask(report.deleteTask(locked));
        QCOMPARE(activeTilloraSnackBar(&report)->property("text").toString(),
                 QStringLiteral("This task can only be deleted by admin."));
        // "Cancel" sends nothing.
        DialogResponder::set([](QDialog *d) {
            QCOMPARE(findByName<QLabel>(d, "plansConfirmText")->text(),
                     QStringLiteral("Do you want to delete \"Task 1\"?"));
            click(findByName<QPushButton>(d, "plansConfirmCancel"));
        });
        waitForTask(report.deleteTask(report.tasks().first()));
        QCOMPARE(m_server.requestsTo("DELETE", "tasks/1/").size(), 0);
        // A refused delete keeps the task.
        m_server.on("DELETE", "tasks/1/", FakeReply::json(500, QJsonObject{{"detail", "No"}}));
        DialogResponder::set(
            [](QDialog *d) { click(findByName<QPushButton>(d, "plansConfirmOk")); });
        waitForTask(report.deleteTask(report.tasks().first()));
        QCOMPARE(report.tasks().size(), 3);
        QVERIFY(activeTilloraSnackBar(&report)->property("text").toString().startsWith(
            QStringLiteral("Delete failed: ")));
        // The responder that presses OK is still in place; only the server's answer changes, and
        // now the list goes from 3 to 2.
        m_server.on("DELETE", "tasks/1/", FakeReply::empty(204));
        waitForTask(report.deleteTask(report.tasks().first()));
        QCOMPARE(report.tasks().size(), 2);
    }

    // A delete asked for twice (a double click) asks once and sends once.
    void deleteRunsOnce()
    {
        serveReport();
        // The delay keeps the first delete on its way while it is asked for again.
        m_server.on("DELETE", "tasks/1/", FakeReply::empty(204).delayed(300));
        PlanReportScreen report(1, 9);
        report.resize(1200, 800);
        report.show();
        QTRY_VERIFY(!report.isLoading());
        int asked = 0;
        QPointer<QDialog> open;
        // Counts the dialogs and leaves them open, so the second call falls into the time when the
        // question is still unanswered.
        DialogResponder::set([&](QDialog *d) {
            ++asked;
            open = d;
        });
        // A copy, since the task leaves the report's list when the delete succeeds and is still
        // passed in after that list may have changed.
        const TaskItem first = report.tasks().first();
        auto deleting = report.deleteTask(first);
        QTRY_VERIFY(open);
        // Has to end at once although the first question is open; if it asked too, the wait would
        // hang on a second dialog.
        waitForTask(report.deleteTask(first));
        click(findByName<QPushButton>(open.data(), "plansConfirmOk"));
        QTRY_COMPARE(m_server.requestsTo("DELETE", "tasks/1/").size(), 1);
        // The third call comes after the request has reached the server but before its delayed
        // answer, the other time when a repeat could slip through.
        waitForTask(report.deleteTask(first));
        waitForTask(std::move(deleting));
        DialogResponder::clear();
        QCOMPARE(asked, 1);
        QCOMPARE(m_server.requestsTo("DELETE", "tasks/1/").size(), 1);
        QCOMPARE(report.tasks().size(), 2);
    }

    // Overlapping loads: the newest answer is shown, whichever arrives last.
    void newestLoadWins()
    {
        serveReport();
        PlanReportScreen report(1, 9);
        report.resize(1200, 800);
        report.show();
        QTRY_VERIFY(!report.isLoading());
        QJsonObject old = planJson(QDate::currentDate(), QDate::currentDate().addDays(9), true, 3);
        old["name"] = "Old name";
        // This load gets the old name, but only after 600 ms, so that the newer one can overtake
        // it.
        m_server.on("GET", "plans/9/", FakeReply::json(200, old).delayed(600));
        auto slow = report.load();
        // The first request came from showing the report. The second must have reached the server
        // before the route changes, or the slow load would be given the new name as well.
        QTRY_COMPARE(m_server.requestsTo("GET", "plans/9/").size(), 2);
        QJsonObject fresh = old;
        fresh["name"] = "New name";
        m_server.on("GET", "plans/9/", FakeReply::json(200, fresh));
        waitForTask(report.load());
        QCOMPARE(report.plan()->name, QStringLiteral("New name"));
        // The old answer arrives now. It must be dropped and must not leave the report in its
        // loading state.
        waitForTask(std::move(slow));
        QCOMPARE(report.plan()->name, QStringLiteral("New name"));
        QVERIFY(!report.isLoading());
    }

    void rightsHideActions()
    {
        serveReport(false, false);
        PlanReportScreen report(1, 9);
        report.resize(1200, 800);
        report.show();
        QTRY_VERIFY(!report.isLoading());
        QVERIFY(!report.findChild<QWidget *>("reportEditPlanButton"));
        QVERIFY(!report.findChild<QWidget *>("reportAddTask"));
        // The missing buttons are not the only guard: called directly, the forms refuse too, and
        // they end at once without a dialog to answer.
        waitForTask(report.showTaskForm());
        QCOMPARE(activeTilloraSnackBar(&report)->property("text").toString(),
                 QStringLiteral("This task can only be edited by admin."));
        waitForTask(report.showPlanForm());
        QCOMPARE(activeTilloraSnackBar(&report)->property("text").toString(),
                 QStringLiteral("This shared plan can only be edited by admin."));
    }

    void savedTaskMovesToItsPlace()
    {
        serveReport();
        PlanReportScreen report(1, 9);
        report.resize(1200, 800);
        report.show();
        QTRY_VERIFY(!report.isLoading());
        // A changed copy with a known id takes the place of the old entry. With sort order 10 it
        // moves behind tasks 2 and 3.
        TaskItem moved = report.tasks().first();
        moved.sortOrder = 10;
        report.upsertTask(moved);
        QCOMPARE(report.tasks().last().id, 1);
        TaskItem added = taskOf(50, "DAILY");
        // Id 50 is new, so the task is added, and 0 puts it in front: the ids now run 50, 2, 3, 1.
        added.sortOrder = 0;
        report.upsertTask(added);
        QCOMPARE(report.tasks().first().id, 50);
    }
};

MIRVANTO_TEST_MAIN(TestPlansReport)
#include "tst_plans_report.moc"

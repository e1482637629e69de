/*
 * Checks how JSON from the plans API becomes plan, task and user records, and what PlansService
 * sends, sorts, accepts and rejects. The reader tests call fromMap() directly on small JSON
 * snippets; the client tests register canned replies on the shared fake server, run a service call
 * to its end with waitForTask(), then look at the result or at the last request received. Most
 * tests are table driven: QTest runs the function ending in _data first and then the function of
 * the same name once per row, so names, column names and column types have to stay in step.
 */
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/plans/plans_service.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// JSON written with single quotes, which read more easily in a test.
QByteArray j(const char *text)
{
    // Every single quote is replaced, so a fixture can't hold an apostrophe inside a text value.
    // Text that already uses double quotes passes through unchanged.
    return QByteArray(text).replace('\'', '"');
}

// A snippet that doesn't parse gives an empty object instead of an error, so a typo in a fixture
// shows up later as missing fields.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// A valid plan in single quotes, so it has to go through j() or obj() before use. It leaves out
// scope, is_active and computed_status, which lets tests add them or rely on the reader's
// defaults.
const char *kPlan = "{'id':7,'business':1,'name':'Shop','start_date':'2025-03-01',"
                    "'end_date':'2025-03-10','status':'ACTIVE'}";

// Builds one task of plan 7 as real JSON: task(2, "LOW", 1) has the title T2, priority LOW,
// sort_order 1 and no logs. The logs go in last, so a percent sign in them is not taken for a
// placeholder, and quotes are replaced after that, so logs may be written with single quotes too.
QByteArray task(int id, const char *priority, int sortOrder, const char *logs = "[]")
{
    return QStringLiteral("{'id':%1,'plan':7,'title':'T%1','priority':'%2','sort_order':%3,"
                          "'logs':%4}")
        .arg(id)
        .arg(QLatin1String(priority))
        .arg(sortOrder)
        .arg(QLatin1String(logs))
        .toUtf8()
        .replace('\'', '"');
}

// Runs the callable and turns a thrown std::exception into its message. An empty result stands for
// success, so the callers depend on the reader's exceptions carrying a non-empty text. Exceptions
// of other types pass through.
template <typename F> QString failureOf(F read)
{
    try {
        read();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Keeps the order of the list, because the sorting tests compare the ids as a sequence.
QList<qint64> idsOf(const QList<TaskItem> &tasks)
{
    QList<qint64> ids;
    for (const TaskItem &t : tasks)
        ids.push_back(t.id);
    return ids;
}

} // namespace

// The plan and task records and the plans client against the fake server.
class TestPlansService : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    void setUp() override
    {
        // The server has to be running before its address is handed to ApiClient. If the start
        // fails, QVERIFY leaves the function here and the address and token are not set.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
    }
    // The server is a member used by all the client tests, so its routes and recorded requests are
    // emptied here; otherwise lastRequest() or an old reply could carry over into another test.
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    // Each failing row spoils one field and keeps the other required ones valid, so the failure
    // can be pinned on that field. Name and status are missing from these rows as well, but the
    // last row, which also lacks them, is read without failure, so their absence is not the cause.
    void planReaderFailsOnBadFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::newRow("whole") << j(kPlan) << false;
        // A plan's own id must be a JSON number. This is stricter than the entries of
        // assigned_users, where the text '3' is read as 3.
        QTest::newRow("id a text") << j("{'id':'7','business':1,'start_date':'2025-03-01',"
                                        "'end_date':'2025-03-01'}")
                                   << true;
        // A fraction is refused here and not cut to 7, since that would point at a different
        // record.
        QTest::newRow("id fraction") << j("{'id':7.5,'business':1,'start_date':'2025-03-01',"
                                          "'end_date':'2025-03-01'}")
                                     << true;
        QTest::newRow("business missing")
            << j("{'id':7,'start_date':'2025-03-01','end_date':'2025-03-01'}") << true;
        QTest::newRow("start missing")
            << j("{'id':7,'business':1,'end_date':'2025-03-01'}") << true;
        QTest::newRow("end unreadable") << j("{'id':7,'business':1,'start_date':'2025-03-01',"
                                             "'end_date':'soon'}")
                                        << true;
        QTest::newRow("created_by a text")
            << j("{'id':7,'business':1,'start_date':'2025-03-01','end_date':'2025-03-01',"
                 "'created_by':'me'}")
            << true;
        QTest::newRow("is_expired a text")
            << j("{'id':7,'business':1,'start_date':'2025-03-01','end_date':'2025-03-01',"
                 "'is_expired':'no'}")
            << true;
        QTest::newRow("created_at a number")
            << j("{'id':7,'business':1,'start_date':'2025-03-01','end_date':'2025-03-01',"
                 "'created_at':5}")
            << true;
        // Null counts as absent for these optional fields, whereas a value of the wrong type, as
        // in the three rows before, fails the whole record.
        QTest::newRow("nullable extras null")
            << j("{'id':7,'business':1,'start_date':'2025-03-01','end_date':'2025-03-01',"
                 "'created_by':null,'assigned_to':null,'is_expired':null,'created_at':null}")
            << false;
    }
    void planReaderFailsOnBadFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        // The lambda discards the record; only whether fromMap() threw matters here.
        const QString failure =
            failureOf([&] { PlanItem::fromMap(QJsonDocument::fromJson(json).object()); });
        QCOMPARE(!failure.isEmpty(), fails);
    }

    // Covers the fields where an odd value is converted, dropped or replaced by a default instead
    // of failing the plan.
    void planReaderLenientFields()
    {
        const PlanItem p = PlanItem::fromMap(
            obj("{'id':7,'business':1,'start_date':'2025-03-01','end_date':'2025-03-10T09:30:00',"
                "'assigned_users':['3',4,2.9,'x',null],'name':12,'progress_percent':'41.5',"
                "'is_active':'true','can_edit':'no','can_assign_users':'true',"
                "'can_manage_tasks':false,'computed_status':null}"));
        // The text '3' is converted, 2.9 is cut to 2, and 'x' and null are dropped without failing
        // the plan.
        QCOMPARE(p.assignedUsers, (QList<qint64>{3, 4, 2}));
        QCOMPARE(p.name, QStringLiteral("12"));
        QCOMPARE(p.description, QString());
        // Scope is absent from the input, so this is the reader's default.
        QCOMPARE(p.scope, QStringLiteral("PERSONAL"));
        QCOMPARE(p.progressPercent, 41.5);
        // Flags written as text are not interpreted: 'true' leaves is_active and can_assign_users
        // false, and 'no' leaves can_edit true. Only the false of can_manage_tasks is a real JSON
        // flag.
        QVERIFY(!p.isActive);
        QVERIFY(p.canEdit);
        QVERIFY(!p.canAssignUsers);
        QVERIFY(!p.canManageTasks);
        QVERIFY(!p.computedStatus);
        // A date without a time is read as midnight in local time, while the end date keeps its
        // 09:30.
        QCOMPARE(p.startDate, QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
        QCOMPARE(p.endDate.time(), QTime(9, 30));
        const PlanItem odd = PlanItem::fromMap(
            obj("{'id':1,'business':1,'start_date':'2025-03-01','end_date':'2025-03-01',"
                "'progress_percent':'lots'}"));
        // Progress that can't be read as a number becomes 0 and doesn't fail the plan, unlike the
        // text 'soon' in a date field.
        QCOMPARE(odd.progressPercent, 0.0);
    }

    // Completed wins over running: a plan flagged active with the computed status ENDED is
    // completed and not running. Otherwise an active status, a computed in_progress or the
    // is_active flag is each enough to make it running. The rows mix upper and lower case because
    // the comparison ignores case.
    void planFlags_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("computed");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("running");
        QTest::newRow("active ended") << "ACTIVE"
                                      << "ENDED" << true << true << false;
        QTest::newRow("completed") << "completed"
                                   << "" << true << true << false;
        QTest::newRow("computed completed") << "DRAFT"
                                            << "completed" << false << true << false;
        QTest::newRow("in progress") << "DRAFT"
                                     << "in_progress" << false << false << true;
        QTest::newRow("active") << "active"
                                << "" << false << false << true;
        QTest::newRow("draft flagged active") << "DRAFT"
                                              << "" << true << false << true;
        QTest::newRow("draft") << "DRAFT"
                               << "" << false << false << false;
        QTest::newRow("cancelled") << "CANCELLED"
                                   << "" << false << false << false;
    }
    void planFlags()
    {
        QFETCH(QString, status);
        QFETCH(QString, computed);
        QFETCH(bool, active);
        QFETCH(bool, completed);
        QFETCH(bool, running);
        // Starts from the valid base plan and overwrites its status, so the row's values are what
        // decide the flags.
        QJsonObject json = obj(kPlan);
        json[QStringLiteral("status")] = status;
        json[QStringLiteral("is_active")] = active;
        // An empty cell leaves the key out altogether, so the reader sees a missing computed
        // status and not an empty text.
        if (!computed.isEmpty()) json[QStringLiteral("computed_status")] = computed;
        const PlanItem p = PlanItem::fromMap(json);
        QCOMPARE(p.isCompleted(), completed);
        QCOMPARE(p.isRunning(), running);
        // The base plan has no scope and therefore counts as personal. The same object with the
        // lower-case 'shared' added must then be recognised as shared.
        QVERIFY(!p.isShared());
        json[QStringLiteral("scope")] = QStringLiteral("shared");
        QVERIFY(PlanItem::fromMap(json).isShared());
    }

    // For rows that are expected to fail, the days and sortOrder cells are only fillers, as
    // taskReader() returns before comparing them. The qint64 casts are needed because QTest checks
    // the type of each cell against its column, and a plain 0 would be an int.
    void taskReader_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<qint64>("sortOrder");
        QTest::newRow("days as list") << j("{'id':1,'plan':7,'days_of_week':['MON','WED']}")
                                      << false << QStringList{"MON", "WED"} << qint64(0);
        // Here the list arrives as a text that itself holds JSON. The escaped quotes become \"
        // after j(), so the value of days_of_week is the string ["MON","WED"], which the reader
        // has to parse a second time.
        QTest::newRow("days as JSON text")
            << j("{'id':1,'plan':7,'days_of_week':'[\\'MON\\',\\'WED\\']'}") << false
            << QStringList{"MON", "WED"} << qint64(0);
        // Text that isn't a JSON list gives no days at all; it is neither split at the commas nor
        // treated as a failure.
        QTest::newRow("days comma text") << j("{'id':1,'plan':7,'days_of_week':'MON,WED'}") << false
                                         << QStringList{} << qint64(0);
        QTest::newRow("days numbers") << j("{'id':1,'plan':7,'days_of_week':[1,3]}") << false
                                      << QStringList{"1", "3"} << qint64(0);
        // Day names keep their case, unlike log statuses, which come back in upper case.
        QTest::newRow("days lower kept") << j("{'id':1,'plan':7,'days_of_week':['mon']}") << false
                                         << QStringList{"mon"} << qint64(0);
        // The two sort order rows mark the boundary: a fractional number is cut, 2.9 to 2, but a
        // number written as text fails the task.
        QTest::newRow("sort order truncated")
            << j("{'id':1,'plan':7,'sort_order':2.9}") << false << QStringList{} << qint64(2);
        QTest::newRow("sort order text")
            << j("{'id':1,'plan':7,'sort_order':'3'}") << true << QStringList{} << qint64(0);
        QTest::newRow("assigned_to text")
            << j("{'id':1,'plan':7,'assigned_to':'2'}") << true << QStringList{} << qint64(0);
        QTest::newRow("times_per_week text")
            << j("{'id':1,'plan':7,'times_per_week':'3'}") << true << QStringList{} << qint64(0);
        QTest::newRow("plan missing") << j("{'id':1}") << true << QStringList{} << qint64(0);
        // A list of logs is read strictly, so one bad entry fails the whole task. A logs value
        // that isn't a list at all, as in the last row, is accepted.
        QTest::newRow("log not an object")
            << j("{'id':1,'plan':7,'logs':[3]}") << true << QStringList{} << qint64(0);
        QTest::newRow("log without date")
            << j("{'id':1,'plan':7,'logs':[{'id':1,'task':1,'status':'DONE'}]}") << true
            << QStringList{} << qint64(0);
        QTest::newRow("log created_at a number")
            << j("{'id':1,'plan':7,'logs':[{'id':1,'task':1,'date':'2025-03-01','created_at':1}]}")
            << true << QStringList{} << qint64(0);
        QTest::newRow("log created_by a text")
            << j("{'id':1,'plan':7,'logs':[{'id':1,'task':1,'date':'2025-03-01',"
                 "'created_by':'x'}]}")
            << true << QStringList{} << qint64(0);
        QTest::newRow("updated_at a flag")
            << j("{'id':1,'plan':7,'updated_at':true}") << true << QStringList{} << qint64(0);
        QTest::newRow("logs not a list")
            << j("{'id':1,'plan':7,'logs':'none'}") << false << QStringList{} << qint64(0);
    }
    void taskReader()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        QFETCH(QStringList, days);
        QFETCH(qint64, sortOrder);
        // Declared outside the lambda so that the record outlives failureOf() and can be compared
        // below.
        TaskItem t;
        const QString failure =
            failureOf([&] { t = TaskItem::fromMap(QJsonDocument::fromJson(json).object()); });
        QCOMPARE(!failure.isEmpty(), fails);
        if (fails) return;
        QCOMPARE(t.daysOfWeek, days);
        QCOMPARE(t.sortOrder, sortOrder);
        // None of the rows carries these two permissions, so this checks that a task may be edited
        // and deleted unless the server says otherwise.
        QVERIFY(t.canEdit && t.canDelete);
    }

    // Two logs fall on today, one missed at 10:00 and one done. The missed one comes first in the
    // list and wins, which also shows that the time part of a log's date is ignored when matching
    // the day. The dates are built from the current date because todayStatus() takes no date.
    void todayStatusTakesFirstLogOfTheDay()
    {
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
        // Both texts are filled in with one arg() call, so %2 is replaced in both of today's logs.
        // The single quotes are left for task() to convert.
        const QByteArray logs =
            QStringLiteral("[{'id':1,'task':1,'date':'%1','status':'done'},"
                           "{'id':2,'task':1,'date':'%2T10:00:00','status':'missed'},"
                           "{'id':3,'task':1,'date':'%2','status':'done'}]")
                .arg(yesterday, today)
                .toUtf8();
        const TaskItem t = TaskItem::fromMap(
            QJsonDocument::fromJson(task(1, "LOW", 0, logs.constData())).object());
        QCOMPARE(t.todayStatus(), std::optional<QString>(QStringLiteral("MISSED")));
        QCOMPARE(t.statusOn(QDate::currentDate().addDays(-1)),
                 std::optional<QString>(QStringLiteral("DONE")));
        // A day without a log gives an empty optional, not an empty status.
        QVERIFY(!t.statusOn(QDate::currentDate().addDays(-2)));
    }

    // The label falls back from full name to user name to e-mail and finally to the id. Values are
    // trimmed first, so a name made of spaces counts as missing: ' ' for the name, '' for the user
    // name and ' ' for the e-mail with id 12 gives "User #12".
    void userLabel_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        QTest::newRow("full name") << j("{'id':1,'full_name':' Ann ','username':'ann'}") << "Ann";
        QTest::newRow("user name") << j("{'id':1,'full_name':'  ','username':' ann '}") << "ann";
        QTest::newRow("e-mail") << j("{'id':1,'email':'a@b.c'}") << "a@b.c";
        QTest::newRow("id only") << j("{'id':12,'full_name':' ','username':'','email':' '}")
                                 << "User #12";
        QTest::newRow("id as text") << j("{'id':'12'}") << "User #12";
        // Unlike a plan or task, a user with an unreadable id doesn't fail; the id becomes 0.
        // listAssignableUsers() later drops such users.
        QTest::newRow("unreadable id") << j("{'id':'x'}") << "User #0";
    }
    void userLabel()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QCOMPARE(PlanUserItem::fromMap(QJsonDocument::fromJson(json).object()).label(), label);
    }

    // The same two tasks are served once inside a results object and once as a bare list. They
    // arrive with sort orders 5 and 1, so the expected ids 2, 1 can't come from keeping the reply
    // order.
    void listTasksSortsEveryShape_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<qint64>>("ids");
        const QByteArray rows = "[" + task(1, "LOW", 5) + "," + task(2, "LOW", 1) + "]";
        QTest::newRow("page") << j("{'results':") + rows + "}" << QList<qint64>{2, 1};
        QTest::newRow("bare list") << rows << QList<qint64>{2, 1};
    }
    void listTasksSortsEveryShape()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<qint64>, ids);
        m_server.on("GET", "tasks/", FakeReply::json(200, reply));
        QCOMPARE(idsOf(waitForTask(PlansService().listTasks(7))), ids);
        // The plan id given to listTasks() has to reach the server as the plan query parameter.
        QCOMPARE(m_server.lastRequest().queryValue(QStringLiteral("plan")), QStringLiteral("7"));
    }

    // A reply that holds no list is a failure to read it, never an empty list.
    void replyWithoutAListFails_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("no results") << j("{'count':2}");
        QTest::newRow("results not a list") << j("{'results':3}");
        QTest::newRow("results an object") << j("{'results':{'id':1}}");
    }
    // The same reply is served for tasks and for plans, since both list calls must refuse it.
    void replyWithoutAListFails()
    {
        QFETCH(QByteArray, reply);
        m_server.on("GET", "tasks/", FakeReply::json(200, reply));
        QVERIFY_THROWS_EXCEPTION(UserFacingError, waitForTask(PlansService().listTasks(7)));
        m_server.on("GET", "plans/", FakeReply::json(200, reply));
        QVERIFY_THROWS_EXCEPTION(UserFacingError, waitForTask(PlansService().listPlans()));
    }

    // Bad rows are not skipped: a list with one good plan still fails if another element is the
    // number 5, or an object with an id but no business and dates. The last case is the reverse
    // mix-up, a list where getPlan() expects a single object.
    void oneBadElementFailsTheList()
    {
        m_server.on("GET", "plans/", FakeReply::json(200, "[" + j(kPlan) + ",5]"));
        QVERIFY_THROWS_EXCEPTION(UserFacingError, waitForTask(PlansService().listPlans()));
        m_server.on("GET", "plans/", FakeReply::json(200, "[" + j(kPlan) + j(",{'id':8}]")));
        QVERIFY_THROWS_EXCEPTION(UserFacingError, waitForTask(PlansService().listPlans()));
        m_server.on("GET", "plans/7/", FakeReply::json(200, "[" + j(kPlan) + "]"));
        QVERIFY_THROWS_EXCEPTION(UserFacingError, waitForTask(PlansService().getPlan(7)));
    }

    // Walks through the service's reads and writes on one set of routes. lastRequest() holds only
    // the newest request, so each check on it must come straight after the call it belongs to,
    // before another call is made.
    void writesEveryRequest()
    {
        const QByteArray oneTask = task(3, "HIGH", 0);
        m_server.on("GET", "plans/", FakeReply::json(200, "[" + j(kPlan) + "]"));
        m_server.on("GET", "plans/7/", FakeReply::json(200, j(kPlan)));
        m_server.on("POST", "plans/", FakeReply::json(201, j(kPlan)));
        m_server.on("PATCH", "plans/7/", FakeReply::json(200, j(kPlan)));
        m_server.on("POST", "tasks/", FakeReply::json(201, oneTask));
        m_server.on("PATCH", "tasks/3/", FakeReply::json(200, oneTask));
        // The delete must succeed although the reply is HTML, so its body can't be parsed as JSON.
        // The tick route likewise answers with no body at all.
        m_server.on("DELETE", "tasks/3/", FakeReply::html(200, "<p>gone</p>"));
        m_server.on("POST", "tasks/3/tick/", FakeReply::empty(204));
        PlansService service;

        QCOMPARE(waitForTask(service.listPlans()).first().id, 7);
        QCOMPARE(waitForTask(service.getPlan(7)).name, QStringLiteral("Shop"));
        const QJsonObject body = obj("{'business':1,'name':'New','assigned_users':[2,3]}");
        waitForTask(service.createPlan(body));
        // The objects are compared whole, so a key added, dropped or changed on the way to the
        // server fails the test.
        QCOMPARE(m_server.lastRequest().json.toObject(), body);
        waitForTask(service.updatePlan(7, body));
        QCOMPARE(m_server.lastRequest().method, QByteArray("PATCH"));
        QCOMPARE(m_server.lastRequest().json.toObject(), body);
        QCOMPARE(waitForTask(service.createTask(obj("{'plan':7}"))).id, 3);
        // The returned task comes from the server's reply, which is titled T3, and not from the
        // 'x' that was sent.
        QCOMPARE(waitForTask(service.updateTask(3, obj("{'title':'x'}"))).title,
                 QStringLiteral("T3"));
        waitForTask(service.deleteTask(3));
        QCOMPARE(m_server.lastRequest().method, QByteArray("DELETE"));
        // Status and note are sent as keys even when there is nothing in them; the note is left
        // out of the call and still appears in the body.
        waitForTask(service.tickTask(3, QDate(2025, 3, 5), QString()));
        QCOMPARE(m_server.lastRequest().json.toObject(),
                 obj("{'date':'2025-03-05','status':'','note':''}"));
        // A year below 1000 must be padded to four digits, so year 999 goes out as 0999-01-02.
        waitForTask(service.tickTask(3, QDate(999, 1, 2), QStringLiteral("DONE")));
        QCOMPARE(m_server.lastRequest().json.toObject(),
                 obj("{'date':'0999-01-02','status':'DONE','note':''}"));
    }

    // Without a date no parameter is sent. The raw path is checked too, because an empty query
    // could still leave a bare question mark at the end of the address.
    void todayQueryOnlyWithADate()
    {
        m_server.on("GET", "tasks/today/", FakeReply::json(200, "[]"));
        PlansService service;
        waitForTask(service.listTodayTasks());
        QVERIFY(m_server.lastRequest().query.isEmpty());
        QVERIFY(!m_server.lastRequest().rawPath.contains('?'));
        waitForTask(service.listTodayTasks(QDate(2025, 3, 5)));
        QCOMPARE(m_server.lastRequest().queryValue(QStringLiteral("date")),
                 QStringLiteral("2025-03-05"));
        waitForTask(service.listTodayTasks(QDate(987, 6, 5)));
        QCOMPARE(m_server.lastRequest().queryValue(QStringLiteral("date")),
                 QStringLiteral("0987-06-05"));
    }

    // The order of the day is built from three keys: tasks not done before done ones, then
    // priority from HIGH through MEDIUM and LOW to anything else, then sort order. The input of
    // each sorting row is arranged so that leaving it unsorted would fail.
    void dayOrder_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QList<qint64>>("ids");
        // The log's date has to match the date that dayOrder() asks for, or task 1 would count as
        // not done and its HIGH priority would put it first.
        const char *doneOn = "[{'id':9,'task':1,'date':'2025-03-05','status':'Done'}]";
        QTest::newRow("not done before done")
            << "[" + task(1, "HIGH", 0, doneOn) + "," + task(2, "LOW", 0) + "]"
            << QList<qint64>{2, 1};
        QTest::newRow("priority ranks")
            << "[" + task(1, "other", 0) + "," + task(2, "LOW", 0) + "," + task(3, "MEDIUM", 0) +
                   "," + task(4, "HIGH", 0) + "]"
            << QList<qint64>{4, 3, 2, 1};
        QTest::newRow("same priority by sort order")
            << "[" + task(1, "MEDIUM", 5) + "," + task(2, "MEDIUM", 2) + "]" << QList<qint64>{2, 1};
        // Mixed case ranks alike and then sorts by sort order, whatever the input order.
        QTest::newRow("mixed case") << "[" + task(1, "HIGH", 3) + "," + task(2, "high", 1) + "," +
                                           task(3, "High", 2) + "," + task(4, "low", 0) + "]"
                                    << QList<qint64>{2, 3, 1, 4};
        // The priorities x and y are both unknown and so rank alike, and the sort orders are
        // equal. The result 5, 3, 4 is neither by id nor by priority text, so the sort has to be
        // stable.
        QTest::newRow("ties keep reply order")
            << "[" + task(5, "x", 1) + "," + task(3, "y", 1) + "," + task(4, "x", 1) + "]"
            << QList<qint64>{5, 3, 4};
    }
    void dayOrder()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QList<qint64>, ids);
        // The rows from task() already hold double quotes, so j() changes nothing in them here.
        m_server.on("GET", "tasks/today/", FakeReply::json(200, j(rows.constData())));
        QCOMPARE(idsOf(waitForTask(PlansService().listTodayTasks(QDate(2025, 3, 5)))), ids);
    }

    // A 403 is an ordinary answer meaning that the user may not assign anybody, and comes back as
    // a result with allowed set to false. Other failures, here 401 and 500, must still reach the
    // caller as HttpFailure.
    void assignableUsers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("throws");
        QTest::newRow("403 is not allowed") << 403 << false;
        QTest::newRow("401 fails") << 401 << true;
        QTest::newRow("500 fails") << 500 << true;
    }
    void assignableUsers()
    {
        QFETCH(int, status);
        QFETCH(bool, throws);
        m_server.on("GET", "plans/assignable-users/",
                    FakeReply::json(status, j("{'detail':'No.'}")));
        PlansService service;
        if (throws) {
            QVERIFY_THROWS_EXCEPTION(HttpFailure, waitForTask(service.listAssignableUsers(1)));
            return;
        }
        const auto result = waitForTask(service.listAssignableUsers(1));
        QVERIFY(!result.allowed);
        QVERIFY(result.users.isEmpty());
    }

    // Users with the id 0 or an unreadable id are left out of the list without failing it. Of the
    // four sent, 4 and the text '5' remain, in reply order.
    void assignableUsersDropsBadIds()
    {
        m_server.on("GET", "plans/assignable-users/",
                    FakeReply::json(200, j("{'results':[{'id':0},{'id':'x'},{'id':4,"
                                           "'username':'ann'},{'id':'5'}]}")));
        const auto result = waitForTask(PlansService().listAssignableUsers(3));
        QCOMPARE(m_server.lastRequest().queryValue(QStringLiteral("business")),
                 QStringLiteral("3"));
        QVERIFY(result.allowed);
        QCOMPARE(result.users.size(), 2);
        QCOMPARE(result.users.at(0).label(), QStringLiteral("ann"));
        QCOMPARE(result.users.at(1).id, 5);
    }

    // A record read back after a lost create is the one the body made: every field the body
    // sent, the days in any order, the users sent among those the server assigned.
    void createdRecordHoldsTheBody_data()
    {
        QTest::addColumn<bool>("isPlan");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("holds");
        // The tail completes the object that the lambda leaves open. The base differs from the
        // body in form only: spaces around the name and a time on the start date must not prevent
        // a match.
        const auto plan = [](const char *tail) {
            return j("{'id':8,'business':1,'name':' Shop ','start_date':'2025-03-01T00:00:00',"
                     "'end_date':'2025-03-10','status':'ACTIVE',") +
                   j(tail);
        };
        // The body asks for user 4 and the record has 9 and 4, so extra users are allowed while a
        // missing one, as in the next row, is not.
        QTest::newRow("plan as sent, the maker assigned too")
            << true << plan("'scope':'SHARED','assigned_users':[9,4]}") << true;
        QTest::newRow("plan without a user sent")
            << true << plan("'scope':'SHARED','assigned_users':[9]}") << false;
        // With no scope in the record the reader falls back to PERSONAL, which differs from the
        // SHARED that was sent.
        QTest::newRow("personal plan") << true << plan("'assigned_users':[4]}") << false;
        // The tail repeats the business key that the base already set to 1. The row relies on the
        // parser keeping the later value, 2; the row for a task of another plan works the same
        // way.
        QTest::newRow("plan of another business")
            << true << plan("'scope':'SHARED','assigned_users':[4],'business':2}") << false;
        QTest::newRow("plan described")
            << true << plan("'scope':'SHARED','assigned_users':[4],'description':'x'}") << false;
        const auto task = [](const char *tail) {
            return j("{'id':8,'plan':7,'title':'Walk','task_type':'WEEKLY','status':'ACTIVE',"
                     "'priority':'HIGH','sort_order':2,") +
                   j(tail);
        };
        // The body lists FRI before TUE, so this match shows that days are compared as a set. The
        // next row has as many days but SAT in place of FRI, and must not match.
        QTest::newRow("task with the days in week order")
            << false << task("'days_of_week':['TUE','FRI'],'times_per_week':2}") << true;
        QTest::newRow("task on another day")
            << false << task("'days_of_week':['TUE','SAT'],'times_per_week':2}") << false;
        QTest::newRow("task of another count")
            << false << task("'days_of_week':['FRI','TUE'],'times_per_week':3}") << false;
        // The body sends due_date as null, which matches a record without one but not a record
        // that has a date.
        QTest::newRow("task with a due date")
            << false
            << task("'days_of_week':['FRI','TUE'],'times_per_week':2,'due_date':'2025-03-04'}")
            << false;
        QTest::newRow("task of another plan")
            << false << task("'days_of_week':['FRI','TUE'],'times_per_week':2,'plan':6}") << false;
    }
    void createdRecordHoldsTheBody()
    {
        QFETCH(bool, isPlan);
        QFETCH(QByteArray, record);
        QFETCH(bool, holds);
        const QJsonObject row = QJsonDocument::fromJson(record).object();
        // Stops on a fixture that doesn't parse, which would otherwise arrive as an empty object
        // and fail in a less obvious way.
        QVERIFY(!row.isEmpty());
        if (isPlan) {
            const QJsonObject body = obj("{'business':1,'name':'Shop','description':'',"
                                         "'start_date':'2025-03-01','end_date':'2025-03-10',"
                                         "'status':'ACTIVE','scope':'SHARED','is_active':true,"
                                         "'assigned_users':[4]}");
            QCOMPARE(PlansService::holdsPlanBody(PlanItem::fromMap(row), body), holds);
        } else {
            // The null fields are part of the comparison: the matching record simply leaves them
            // out, and absent has to equal null.
            const QJsonObject body =
                obj("{'plan':7,'title':'Walk','description':'','task_type':'WEEKLY',"
                    "'status':'ACTIVE','priority':'HIGH','sort_order':2,'start_date':null,"
                    "'end_date':null,'days_of_week':['FRI','TUE'],'times_per_week':2,"
                    "'due_date':null,'target_total_ticks':null}");
            QCOMPARE(PlansService::holdsTaskBody(TaskItem::fromMap(row), body), holds);
        }
    }

    // Of several plans that hold the body, the newest not known before the send.
    void findCreatedPlanSkipsKnownPlans()
    {
        // All three plans, 12, 7 and 9, match the body, so only the set of known ids and the
        // choice of the newest can tell them apart. The records have no scope, which the reader
        // takes as the PERSONAL in the body.
        m_server.on("GET", "plans/",
                    FakeReply::json(200, j("[{'id':12,'business':1,'name':'Shop','start_date':"
                                           "'2025-03-01','end_date':'2025-03-10','status':"
                                           "'ACTIVE'},") +
                                             j(kPlan) + "," +
                                             j("{'id':9,'business':1,'name':'Shop','start_date':"
                                               "'2025-03-01','end_date':'2025-03-10','status':"
                                               "'ACTIVE'}]")));
        const QJsonObject body = obj("{'business':1,'name':'Shop','start_date':'2025-03-01',"
                                     "'end_date':'2025-03-10','status':'ACTIVE',"
                                     "'scope':'PERSONAL'}");
        // With 12 known, 7 and 9 are left and 9 is returned even though 7 comes earlier in the
        // reply. Once all three are known the result is empty and not an error.
        auto found = waitForTask(PlansService().findCreatedPlan(body, {12}));
        QVERIFY(found);
        QCOMPARE(found->id, 9);
        found = waitForTask(PlansService().findCreatedPlan(body, {7, 9, 12}));
        QVERIFY(!found);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output must be included after it for
// the test's meta-object to be linked in.
MIRVANTO_TEST_MAIN(TestPlansService)
#include "tst_plans_service.moc"

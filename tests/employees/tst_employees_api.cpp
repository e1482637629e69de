// The employees REST client against the fake server, and the rules the tabs are built on:
// the weekly schedule, the new-employee checks and the reading of refusals, the catalogue.

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/employees/models/employee_create_rules.h"
#include "features/admin/employees/models/employee_rows.h"
#include "features/admin/employees/models/weekly_schedule.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QTest>
#include <algorithm>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Builds one schedule window with the keys the API uses. The times go in exactly as given, so a
// test can mix "08:00" and "13:00:00" to check how seconds are handled.
QJsonObject window(int day, const char *from, const char *to)
{
    return QJsonObject{{"day_of_week", day}, {"start_time", from}, {"end_time", to}};
}

} // namespace

// The network tests share one pattern: register a route on m_server, run an EmployeesApi call to
// its end with waitForTask, then check the result or the requests the server recorded. The
// schedule, validator and refusal tests call plain functions and send nothing. Slots ending in
// _data fill the table for the slot of the same name, which then runs once per row and reads the
// columns with QFETCH by name and type.
class TestEmployeesApi : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    // The server has to be running before its url() is handed to the client. ApiClient is
    // configured through static calls, so its state outlives a test: the reset comes first, and
    // the address and token are set after it. If the server doesn't start, QVERIFY returns here
    // and the client is left unconfigured.
    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
    }

private Q_SLOTS:
    // Paths, methods and bodies of every call, with the bearer token on each.
    void requestsHaveTheirPathsAndBodies()
    {
        // Nine POST routes give the same empty object, because the test looks at what was sent and
        // not at what came back. Together with the DELETE and the two PATCH routes they serve the
        // twelve calls below.
        for (const char *path :
             {"hr/employees/7/activate/", "hr/employees/7/suspend/", "hr/employees/7/enable-login/",
              "hr/employees/7/disable-login/", "hr/employees/7/set-password/",
              "hr/employees/7/block-until/", "hr/employees/7/unblock/",
              "hr/employees/7/shifts/replace/", "hr/employees/7/shifts/clear/"})
            m_server.on("POST", QString::fromLatin1(path), FakeReply::json(200, QJsonObject{}));
        // The delete is answered with 204 and no body, so remove() has to finish without any JSON
        // to read.
        m_server.on("DELETE", "hr/employees/7/", FakeReply::empty(204));
        m_server.on("PATCH", "hr/employees/7/access-rule/", FakeReply::json(200, QJsonObject{}));
        m_server.on("PATCH", "hr/employees/7/permissions/", FakeReply::json(200, QJsonObject{}));

        waitForTask(EmployeesApi::activate(7));
        waitForTask(EmployeesApi::suspend(7));
        waitForTask(EmployeesApi::enableLogin(7));
        waitForTask(EmployeesApi::disableLogin(7));
        waitForTask(EmployeesApi::remove(7));
        waitForTask(EmployeesApi::setPassword(7, QStringLiteral("secret1")));
        // The date is a text with milliseconds and an offset. The body check below expects the
        // same characters back, so it must not be parsed and written again on the way.
        waitForTask(EmployeesApi::blockUntil(7, QStringLiteral("2026-12-31T23:00:00.000+03:00"),
                                             QStringLiteral("Audit")));
        waitForTask(EmployeesApi::unblock(7));
        waitForTask(EmployeesApi::replaceShifts(7, QJsonArray{window(0, "08:00", "17:00")}));
        waitForTask(EmployeesApi::clearShifts(7));
        waitForTask(EmployeesApi::saveAccessRule(7, QJsonObject{{"mode", "ALWAYS"}}));
        // The codes are handed over out of order. Upper-case "Z" (90) comes before lower-case "c"
        // (99), so "Z.x" leads the expected list; a sort that ignores case would put it last. The
        // std::nullopt means that no role is sent.
        waitForTask(EmployeesApi::savePermissions(
            7,
            {QStringLiteral("sales.view"), QStringLiteral("customers.view"), QStringLiteral("Z.x")},
            std::nullopt));

        // Nine POST, one DELETE and two PATCH requests make 12, one for each call above. A call
        // that sent a second request would break the count.
        const auto all = m_server.requests();
        QCOMPARE(all.size(), 12);
        for (const FakeRequest &r : all)
            QCOMPARE(r.header("Authorization"), QStringLiteral("Bearer token"));
        QCOMPARE(m_server.requestsTo("DELETE", "hr/employees/7/").size(), 1);
        // Whole objects are compared, so an extra key fails as surely as a missing one, while key
        // order doesn't matter. The parentheses around the expected object keep the commas inside
        // its braces from splitting the macro's arguments.
        QCOMPARE(m_server.requestsTo("POST", "hr/employees/7/set-password/").first().jsonObject(),
                 (QJsonObject{{"new_password", "secret1"}}));
        QCOMPARE(
            m_server.requestsTo("POST", "hr/employees/7/block-until/").first().jsonObject(),
            (QJsonObject{{"blocked_until", "2026-12-31T23:00:00.000+03:00"}, {"reason", "Audit"}}));
        QCOMPARE(m_server.requestsTo("POST", "hr/employees/7/shifts/replace/").first().jsonObject(),
                 (QJsonObject{{"windows", QJsonArray{window(0, "08:00", "17:00")}}}));
        // Unblocking sends no body at all; even an empty JSON object would fail here.
        QVERIFY(m_server.requestsTo("POST", "hr/employees/7/unblock/").first().body.isEmpty());
        // Codes sorted by character codes; no "role" without one.
        QCOMPARE(m_server.requestsTo("PATCH", "hr/employees/7/permissions/").first().jsonObject(),
                 (QJsonObject{{"permissions", QJsonArray{"Z.x", "customers.view", "sales.view"}}}));
        // permissionsBody is checked directly, with no request. It sorts the codes in the same way
        // and adds "role" only because one is given here.
        QCOMPARE(EmployeesApi::permissionsBody({QStringLiteral("b"), QStringLiteral("a")},
                                               QStringLiteral("cashier")),
                 (QJsonObject{{"permissions", QJsonArray{"a", "b"}}, {"role", "cashier"}}));
    }

    // Both list shapes; "results" missing or null gives none; a row needs a numeric id.
    void listReadsBothShapes_data()
    {
        // "rows" is the number of employees expected, with -1 for a reply that must be refused as
        // a whole.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");
        QTest::newRow("bare list")
            << QByteArray("[{\"id\":1,\"full_name\":\"A\"},{\"id\":2}]") << 2;
        // The page names a next link, yet one row is expected: list() and rows() read a single
        // page, and following the links is the work of fetchAll().
        QTest::newRow("page") << QByteArray(
                                     "{\"results\":[{\"id\":1}],\"next\":\"http://x/?page=2\"}")
                              << 1;
        // A reply that holds no list is a failure to read it (-1), never "no employees".
        QTest::newRow("null results") << QByteArray("{\"results\":null}") << -1;
        QTest::newRow("no results") << QByteArray("{\"data\":[{\"id\":1}]}") << -1;
        // Elements that aren't objects are passed over, so 1 and "x" leave one row. An object
        // without a usable id is treated more strictly: as the next row shows, it fails the whole
        // reply, even when the other rows are good.
        QTest::newRow("non-objects skipped") << QByteArray("[1,\"x\",{\"id\":3}]") << 1;
        // What the screens' reader (EmployeesApi::rows, which reads a row at a time) must read
        // the same way.
        QTest::newRow("row without an id") << QByteArray("[{\"id\":1},{\"id\":null}]") << -1;
        // The name holds a closing brace, a bracket, an escaped quote and an opening brace. A
        // reader that finds the end of a row by counting brackets must skip over texts and honour
        // the backslash, or it would cut the first row short.
        QTest::newRow("brackets and quotes in texts")
            << QByteArray("[{\"id\":1,\"full_name\":\"A } ] \\\" {\"},{\"id\":2}]") << 2;
        QTest::newRow("spaces between rows") << QByteArray(" [ {\"id\":1} ,\n {\"id\":2} ] ") << 2;
        // An array nested under "x" comes before the real list. Taking the first bracket as the
        // start of the rows would read [1] in place of "results".
        QTest::newRow("results after other keys")
            << QByteArray("{\"count\":1,\"next\":null,\"x\":{\"a\":[1]},\"results\":[{\"id\":4}]}")
            << 1;
        QTest::newRow("empty list") << QByteArray("[]") << 0;
        // The first row is complete and only the second is cut off. The reply still fails as a
        // whole, so a broken transfer can't pass for a shorter list of employees.
        QTest::newRow("truncated") << QByteArray("[{\"id\":1},{\"id\":2") << -1;
    }
    void listReadsBothShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        m_server.on("GET", "hr/employees/", FakeReply::json(200, body));
        // Both ways of reading must refuse the same replies. For list() the check wraps the
        // request and employeeRowsOf together, so it doesn't matter which of the two throws.
        if (rows < 0) {
            QVERIFY_THROWS_EXCEPTION(HttpFailure,
                                     employeeRowsOf(waitForTask(EmployeesApi::list())));
            QVERIFY_THROWS_EXCEPTION(HttpFailure, waitForTask(EmployeesApi::rows()));
            return;
        }
        // The same body is fetched twice, once through list() and once through rows(), and the
        // first result is the measure for the second. The ids and names kept by EmployeeRowList
        // must match what employeeIdOf and employeeNameOf read from the full object, also for a
        // row such as {"id":2} that has no name.
        const QList<QJsonObject> read = employeeRowsOf(waitForTask(EmployeesApi::list()));
        QCOMPARE(read.size(), rows);
        const EmployeeRowList kept = waitForTask(EmployeesApi::rows());
        QCOMPARE(kept.size(), read.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            QCOMPARE(kept.at(i), read.at(i));
            QCOMPARE(kept.idAt(i), employeeIdOf(read.at(i)));
            QCOMPARE(kept.nameAt(i), employeeNameOf(read.at(i)));
        }
    }

    // Failures reach the caller as HttpFailure with what the server said, never a crash.
    void failuresAreHttpFailures_data()
    {
        // "kind" is the status the server answers with, and it also picks the case: 502 sends an
        // HTML page, 200 sends broken JSON, and 0 stands for no answer in time.
        QTest::addColumn<int>("kind");
        QTest::newRow("403") << 403;
        QTest::newRow("500") << 500;
        QTest::newRow("html") << 502;
        QTest::newRow("bad json") << 200;
        QTest::newRow("time-out") << 0;
    }
    void failuresAreHttpFailures()
    {
        QFETCH(int, kind);
        // Only the time-out row gives up early: a reply that a loaded machine serves late must
        // still come as what the server said.
        if (kind == 0) HttpClient::setDefaultDeadlineMs(400);
        // The last branch holds back a valid empty list for 3000 ms, well past the 400 ms deadline
        // set above. The failure can then come only from the waiting and not from the reply
        // itself.
        if (kind == 403)
            m_server.on("GET", "hr/employees/",
                        FakeReply::json(403, QJsonObject{{"detail", "Nope."}}));
        else if (kind == 500)
            m_server.on("GET", "hr/employees/",
                        FakeReply::json(500, QJsonObject{{"error", "boom"}}));
        else if (kind == 502)
            m_server.on("GET", "hr/employees/", FakeReply::htmlErrorPage(502));
        else if (kind == 200)
            m_server.on("GET", "hr/employees/", FakeReply::json(200, "{not json"));
        else
            m_server.on("GET", "hr/employees/", FakeReply::json(200, QJsonArray{}).delayed(3000));
        // The client is reset again once the deadline for this row is in place, and the address is
        // set anew after the reset. The token isn't set again, and no check here looks at it.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        bool failed = false;
        // The flag tells a caught HttpFailure from a call that returned normally. An exception of
        // another type isn't caught here and so can't be counted as the expected failure.
        try {
            waitForTask(EmployeesApi::list());
        } catch (const HttpFailure &failure) {
            failed = true;
            // A status is compared only where the server sent an error status. The other two rows
            // are told apart by kind: broken JSON under a 200 is BadData, and a missed deadline is
            // Timeout.
            if (kind == 403 || kind == 500 || kind == 502) QCOMPARE(failure.status(), kind);
            if (kind == 0) QCOMPARE(failure.kind(), HttpFailure::Kind::Timeout);
            if (kind == 200) QCOMPARE(failure.kind(), HttpFailure::Kind::BadData);
        }
        // The deadline is a static default that would carry over into later tests. It is put back
        // before the last check, because QVERIFY leaves the function at once when it fails.
        HttpClient::setDefaultDeadlineMs(HttpClient::kDefaultDeadlineMs);
        QVERIFY(failed);
    }

    // The availability checks: free only for the JSON true.
    void availabilityIsStrict_data()
    {
        // Replies of the wrong shape, such as the text "true", an object without the key or a bare
        // list, must give false and not an exception. A doubtful answer then reads as a name that
        // is not free.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("available");
        QTest::newRow("true") << QByteArray("{\"available\":true}") << true;
        QTest::newRow("false") << QByteArray("{\"available\":false}") << false;
        QTest::newRow("text true") << QByteArray("{\"available\":\"true\"}") << false;
        QTest::newRow("missing") << QByteArray("{}") << false;
        QTest::newRow("list") << QByteArray("[true]") << false;
    }
    void availabilityIsStrict()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, available);
        // The name travels as the query value "username", and the server must see "ab.c" with its
        // dot unchanged.
        m_server.on("GET", "accounts/check-username/", FakeReply::json(200, body));
        QCOMPARE(waitForTask(EmployeesApi::usernameAvailable(QStringLiteral("ab.c"))), available);
        QCOMPARE(m_server.lastRequest().queryValue("username"), QStringLiteral("ab.c"));
    }

    // A create answered 2xx with a body that is not JSON still counts as created.
    void createWithoutJsonReplyCountsAsCreated()
    {
        // The 201 says that the employee exists, so an unreadable body gives a null value and no
        // exception. Reporting a failure here would invite the user to create the same employee
        // twice. list() differs: its broken JSON under a 200 is a failure.
        m_server.on("POST", "hr/employees/", FakeReply::text(201, "created"));
        const QJsonValue reply =
            waitForTask(EmployeesApi::create(QJsonObject{{"full_name", "A B"}}));
        QVERIFY(reply.isNull());
    }

    // Every page, "next" moved onto the API's address, a repeated link ends the walk, and at
    // most 40 requests.
    void fetchAllFollowsNextSafely_data()
    {
        QTest::addColumn<QString>("next"); // "%1": the page number to come
        QTest::addColumn<int>("requests");
        // Page 1 links to page 2 on another host, and the request has to arrive at the test server
        // instead. Page 2 then gives the same link again, which has already been visited, so the
        // walk ends after two requests.
        QTest::newRow("foreign host rebased, then repeated")
            << QStringLiteral("https://evil.example/api/hr/employees/?page=2") << 2;
        // The first reply links to the address that was just requested. One expected request means
        // that the starting address counts as visited too.
        QTest::newRow("repeated link") << QStringLiteral("SELF") << 1;
        // Each page links to the following one without end: page 1 to 2, page 2 to 3 and so on.
        // Only the limit stops the walk, after page 40, although that page still names page 41.
        QTest::newRow("41 pages capped at 40")
            << QStringLiteral("/api/hr/employees/?page=%1") << 40;
        QTest::newRow("no next") << QString() << 1;
    }
    void fetchAllFollowsNextSafely()
    {
        QFETCH(QString, next);
        QFETCH(int, requests);
        // This has to be the address fetchAll() starts from, page_size included, or the link in
        // the SELF row wouldn't be recognised as a repeat.
        const QString self = m_server.apiUrl() + QStringLiteral("hr/employees/?page_size=500");
        // The handler works out its reply from the request: no "page" means page 1. Each page
        // holds one row whose id is the page number, so the number of rows must equal the number
        // of requests. An empty link is sent as JSON null, which ends the walk. The texts are
        // captured by copy, so the handler doesn't depend on the test's local variables.
        m_server.on("GET", "hr/employees/", [next, self](const FakeRequest &request) {
            const int page =
                request.queryValue("page").isEmpty() ? 1 : request.queryValue("page").toInt();
            QString link = next == QStringLiteral("SELF") ? self : next;
            // arg() is called only when the marker is present, since Qt prints a warning when
            // there is nothing to replace.
            if (link.contains(QStringLiteral("%1"))) link = link.arg(page + 1);
            return FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{QJsonObject{{"id", page}}}},
                                 {"next", link.isEmpty() ? QJsonValue() : QJsonValue(link)}});
        });
        const QList<QJsonObject> rows = waitForTask(EmployeesApi::fetchAll());
        const auto sent = m_server.requestsTo("GET", "hr/employees/");
        QCOMPARE(sent.size(), requests);
        QCOMPARE(rows.size(), requests);
        QCOMPARE(sent.first().queryValue("page_size"), QStringLiteral("500"));
        // Moving the link to the API's address must keep its query: the second request still asks
        // for page 2.
        if (requests == 2) QCOMPARE(sent.at(1).queryValue("page"), QStringLiteral("2"));
    }

    // The catalogue: fallback labels, roles' codes, the hidden code.
    void catalogueReadsLeniently()
    {
        // The groups come wrapped in "results" and the roles as a bare list, so one reply covers
        // both shapes.
        const QJsonValue reply =
            QJsonDocument::fromJson(
                QByteArray("{ \"groups\": {\"results\": [{\"key\": \"sales\", \"permissions\": "
                           "[{\"code\": \"sales.view\"}, {\"label\": \"No code\"}]}]}, \"roles\": "
                           "[{\"value\": \"cashier\", \"permissions\": [\"sales.view\", 5]}, "
                           "{\"value\": \"x\", \"permissions\": \"nope\"}]}"))
                .object();
        const PermissionCatalog catalog = PermissionCatalog::fromJson(reply);
        QCOMPARE(catalog.groups.size(), 1);
        // Missing labels are filled in differently. A group gets "Permissions" and a role gets
        // "Role", even though "key" and "value" are present, while a permission shows its own
        // code. A permission without a code is kept with an empty one, so users of the catalogue
        // have to expect that.
        QCOMPARE(catalog.groups.first().label, QStringLiteral("Permissions"));
        QCOMPARE(catalog.groups.first().permissions.at(0).label, QStringLiteral("sales.view"));
        QVERIFY(catalog.groups.first().permissions.at(1).code.isEmpty());
        QCOMPARE(catalog.roles.first().label, QStringLiteral("Role"));
        // The codes of a role are turned into text, so the number 5 becomes "5". A value that
        // isn't a list, such as "nope" in the second role, gives no codes and leaves the role in
        // place.
        QCOMPARE(catalog.roles.first().permissions, (QStringList{"sales.view", "5"}));
        QVERIFY(catalog.roles.at(1).permissions.isEmpty());
        // The two codes share the ending ".payments" and only the sales one is hidden, so the
        // ending alone must not decide.
        QVERIFY(isHiddenPermissionCode(QStringLiteral("sales.payments")));
        QVERIFY(!isHiddenPermissionCode(QStringLiteral("customers.payments")));
        // An empty role text is read as no role at all, so callers need to test only one case.
        const EmployeePermissionSet set = EmployeePermissionSet::fromJson(
            QJsonObject{{"permissions", QJsonArray{"a", "b"}}, {"role", ""}});
        QCOMPARE(set.codes.size(), 2);
        QVERIFY(!set.role);
    }

    // ---- The weekly schedule ----

    void scheduleDefaultsAndSummary()
    {
        // With no windows to load, the defaults apply: six working days of 08:00-17:00 without
        // breaks, which is 6 x 9 = 54 hours. Day 0 is Monday and day 4, Friday, is off. The first
        // working day is 5, Saturday, even though day 0 works as well, so the working week isn't
        // counted from Monday.
        WeeklySchedule s;
        s.loadWindows({});
        QCOMPARE(s.workingDays.size(), 6);
        QVERIFY(!s.isWorking(4));
        QVERIFY(s.followFirstDay);
        QCOMPARE(WeeklySchedule::formatMinutes(s.totalWorkingMinutes()), QStringLiteral("54h 00m"));
        QCOMPARE(WeeklySchedule::formatMinutes(s.totalBreakMinutes()), QStringLiteral("0h 00m"));
        QCOMPARE(WeeklySchedule::displayTime(s.start[0]), QStringLiteral("8:00 AM"));
        QCOMPARE(WeeklySchedule::displayTime(s.end[0]), QStringLiteral("5:00 PM"));
        QCOMPARE(s.firstWorkingDay(), 5);
    }

    // Loading windows: first start, last end, the break between; bad days dropped.
    void scheduleLoadsWindows_data()
    {
        QTest::addColumn<QJsonArray>("windows");
        QTest::addColumn<QString>("expected"); // working days and day 0 as text
        // The windows arrive out of order and one day keeps only a single break. Sorted they are
        // 08:00-10:00, 11:00-12:00 and 13:00-17:00. The break runs from the end of the first to
        // the start of the last, 10:00-13:00, and the window between them is lost. Seconds are
        // dropped from the times.
        QTest::newRow("three windows one day")
            << QJsonArray{window(0, "13:00:00", "17:00:00"), window(0, "08:00:00", "10:00:00"),
                          window(0, "11:00", "12:00")}
            << QStringLiteral("0|08:00-17:00 break 10:00-13:00");
        // The day must be a number from 0 to 6, so "1", 7 and -1 all go. No working day is left,
        // and the six default days don't come back, because the list itself wasn't empty. Day 0
        // keeps its default times.
        QTest::newRow("text and out-of-range days ignored")
            << QJsonArray{QJsonObject{
                              {"day_of_week", "1"}, {"start_time", "08:00"}, {"end_time", "09:00"}},
                          window(7, "08:00", "09:00"), window(-1, "08:00", "09:00")}
            << QStringLiteral("|08:00-17:00");
        // "8:0" is too short for a time and the end is missing, so both sides take their defaults,
        // but the day still counts as working.
        QTest::newRow("short texts fall back")
            << QJsonArray{QJsonObject{{"day_of_week", 0}, {"start_time", "8:0"}}}
            << QStringLiteral("0|08:00-17:00");
    }
    void scheduleLoadsWindows()
    {
        QFETCH(QJsonArray, windows);
        QFETCH(QString, expected);
        WeeklySchedule s;
        s.loadWindows(windows);
        // The days are copied and sorted so that the expected text doesn't depend on the order in
        // which the container gives them.
        QList<int> days(s.workingDays.begin(), s.workingDays.end());
        std::sort(days.begin(), days.end());
        QStringList dayTexts;
        for (int d : days)
            dayTexts << QString::number(d);
        QString text = dayTexts.join(QLatin1Char(',')) + QLatin1Char('|') + s.start[0] +
                       QLatin1Char('-') + s.end[0];
        if (s.hasBreak(0))
            text += QStringLiteral(" break ") + s.breakStart[0] + QLatin1Char('-') + s.breakEnd[0];
        QCOMPARE(text, expected);
        // Following is switched off by any list that isn't empty, even one whose windows were all
        // dropped.
        QVERIFY(!s.followFirstDay);
        // With no working day to choose from, firstWorkingDay() still returns 5, so its result
        // alone doesn't prove that the day is worked.
        if (s.workingDays.isEmpty()) QCOMPARE(s.firstWorkingDay(), 5);
    }

    // Hours per day as a table: overnight, break, a break longer than the day, equal ends.
    void scheduleDayHours_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("breakStart"); // empty: no break
        QTest::addColumn<QString>("breakEnd");
        QTest::addColumn<int>("minutes");
        QTest::newRow("plain") << "08:00"
                               << "17:00"
                               << ""
                               << "" << 540;
        // An end before the start belongs to the next day: 06:00 is 360, 22:00 is 1320, and 360 -
        // 1320 + 1440 = 480 minutes.
        QTest::newRow("overnight") << "22:00"
                                   << "06:00"
                                   << ""
                                   << "" << 480;
        QTest::newRow("with break") << "08:00"
                                    << "17:00"
                                    << "12:00"
                                    << "13:00" << 480;
        // Equal times count as no hours and not as a full day, so the 24 hours are added only when
        // the end is earlier.
        QTest::newRow("equal") << "09:00"
                               << "09:00"
                               << ""
                               << "" << 0;
        QTest::newRow("unparsable") << "9am"
                                    << "17:00"
                                    << ""
                                    << "" << 0;
        // The day has 60 minutes and the break 240, which gives 60 - 240 = -180. workingMinutes
        // doesn't stop at zero, so code that adds up days must allow for negative values.
        QTest::newRow("break longer than day") << "10:00"
                                               << "11:00"
                                               << "08:00"
                                               << "12:00" << -180;
    }
    void scheduleDayHours()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, breakStart);
        QFETCH(QString, breakEnd);
        QFETCH(int, minutes);
        WeeklySchedule s;
        s.start[0] = start;
        s.end[0] = end;
        // The break has to be switched on before its times are written, because toggleBreak fills
        // in times of its own, 12:00-13:00 for a default day.
        if (!breakStart.isEmpty()) {
            s.toggleBreak(0);
            s.breakStart[0] = breakStart;
            s.breakEnd[0] = breakEnd;
        }
        QCOMPARE(s.workingMinutes(0), minutes);
        // The text stops at zero where the number doesn't: -180 minutes are shown as "0h 00m".
        QCOMPARE(WeeklySchedule::formatMinutes(minutes),
                 minutes < 0 ? QStringLiteral("0h 00m") : WeeklySchedule::formatMinutes(minutes));
    }

    // Building windows: Monday first, two per break, refusals named by the earliest day.
    void scheduleBuildsWindows_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        QTest::newRow("defaults") << 0 << QString() << 6;
        QTest::newRow("break adds a window") << 1 << QString() << 7;
        // Setup 2 breaks both Tuesday (1) and Sunday (6), and the error names Tuesday. The check
        // therefore goes through the days from Monday and stops at the first bad one.
        QTest::newRow("equal ends refused")
            << 2 << QStringLiteral("Tuesday start and end times must be different.") << 0;
        // The break added by toggleBreak, 12:00-13:00, lies outside a shift of 22:00-06:00, so the
        // day is refused.
        QTest::newRow("overnight with break refused")
            << 3 << QStringLiteral("Monday break must be between its start and end times.") << 0;
        // Without a break the same shift is accepted and goes out as one window with its end
        // before its start. It isn't split at midnight, so the count stays at six.
        QTest::newRow("overnight alone sent as held") << 4 << QString() << 6;
    }
    void scheduleBuildsWindows()
    {
        QFETCH(int, setup);
        QFETCH(QString, error);
        QFETCH(int, count);
        // A new schedule already holds the six default days, so loadWindows isn't needed before
        // building.
        WeeklySchedule s;
        if (setup == 1) s.toggleBreak(0);
        if (setup == 2) {
            s.end[1] = s.start[1];
            s.end[6] = s.start[6];
        }
        if (setup == 3 || setup == 4) {
            s.start[0] = QStringLiteral("22:00");
            s.end[0] = QStringLiteral("06:00");
            if (setup == 3) s.toggleBreak(0);
        }
        const WeeklySchedule::Windows built = s.buildWindows();
        QCOMPARE(built.error, error);
        // A refusal leaves "windows" without a value, so the error has to be handled before the
        // dereference below.
        if (!error.isEmpty()) {
            QVERIFY(!built.windows);
            return;
        }
        QCOMPARE(built.windows->size(), count);
        // Windows are sent from day 0 onwards, although firstWorkingDay() would give 5 for these
        // days.
        QCOMPARE(built.windows->first().toObject().value("day_of_week").toInt(), 0);
        if (setup == 1) {
            QCOMPARE(built.windows->at(0).toObject(), window(0, "08:00", "12:00"));
            QCOMPARE(built.windows->at(1).toObject(), window(0, "13:00", "17:00"));
        }
        if (setup == 4) QCOMPARE(built.windows->at(0).toObject(), window(0, "22:00", "06:00"));
    }

    // Following the first day: only while no windows were loaded, only for the first working
    // day's start and end.
    void schedulePickFollowsFirstDay()
    {
        // Day 0 isn't the first working day, so its 09:00 stays its own and day 1 keeps 08:00. A
        // start of 07:30 on day 5 is then copied to all seven days: it replaces the 09:00 on day 0
        // and also reaches day 4, which is off.
        WeeklySchedule s;
        s.loadWindows({});
        s.setTime(WeeklySchedule::Slot::Start, 0, QStringLiteral("09:00"));
        QCOMPARE(s.start[1], QStringLiteral("08:00"));
        s.setTime(WeeklySchedule::Slot::Start, 5, QStringLiteral("07:30"));
        for (int d = 0; d < 7; ++d)
            QCOMPARE(s.start[d], d == 0 ? QStringLiteral("07:30") : QStringLiteral("07:30"));
        // Loading a window ends the following. Day 5 is still the first working day, yet its new
        // end of 13:00 stays there and day 0 keeps 17:00.
        s.loadWindows(QJsonArray{window(5, "08:00", "12:00")});
        s.setTime(WeeklySchedule::Slot::End, 5, QStringLiteral("13:00"));
        QCOMPARE(s.end[5], QStringLiteral("13:00"));
        QCOMPARE(s.end[0], QStringLiteral("17:00"));
        // Turning a day off and on loses its break and keeps its times.
        s.toggleBreak(5);
        s.toggleDay(5, false);
        s.toggleDay(5, true);
        QVERIFY(!s.hasBreak(5));
        QCOMPARE(s.end[5], QStringLiteral("13:00"));
    }

    // Quick setup: refusals, the count of removed breaks, days off rewritten.
    void scheduleQuickSetup_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("breaks");
        QTest::addColumn<bool>("noDays");
        QTest::addColumn<QString>("message");
        // This row is refused for having no working days, although its times are good. In the next
        // row the days are fine and equal times are the reason.
        QTest::newRow("no days") << "08:00"
                                 << "17:00" << 0 << true << "Choose at least one working day.";
        QTest::newRow("same times")
            << "08:00"
            << "08:00" << 0 << false << "Choose different start and end times.";
        QTest::newRow("applied") << "09:00"
                                 << "18:00" << 0 << false << "Hours applied to 6 working days.";
        // The breaks sit at 12:00-13:00, before the new start of 13:00, so they no longer fit and
        // are removed. The rows with one and two breaks also check the singular and plural
        // wording.
        QTest::newRow("one break removed")
            << "13:00"
            << "18:00" << 1 << false << "Hours applied to 6 working days. 1 invalid break removed.";
        QTest::newRow("two breaks removed")
            << "13:00"
            << "18:00" << 2 << false
            << "Hours applied to 6 working days. 2 invalid breaks removed.";
    }
    void scheduleQuickSetup()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, breaks);
        QFETCH(bool, noDays);
        QFETCH(QString, message);
        WeeklySchedule s;
        if (noDays) s.workingDays.clear();
        for (int i = 0; i < breaks; ++i)
            s.toggleBreak(i);
        // applyQuickSetup takes its hours from these two fields, so they must be filled before the
        // call.
        s.quickStart = start;
        s.quickEnd = end;
        const WeeklySchedule::Outcome outcome = s.applyQuickSetup();
        QCOMPARE(outcome.message, message);
        if (!outcome.error) QCOMPARE(s.start[4], start); // Friday, a day off, too
    }

    // ---- New employee rules ----

    void usernameSuggestion_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("suggestion");
        // Only the first and last words are used, so "Yusuf" is left out, and the spaces around
        // the name are ignored.
        QTest::newRow("three words") << "  Amina Yusuf Ali "
                                     << "amina.ali";
        QTest::newRow("one word") << "Hodan"
                                  << "hodan";
        // The hyphen stays, while the apostrophe and the exclamation mark are dropped. Two spaces
        // still count as one gap, so just one dot joins the words.
        QTest::newRow("punctuation cleaned") << "Ali-Hassan  O'Brien!"
                                             << "ali-hassan.obrien";
        // When no usable character is left, a numbered name takes over, the same as for an empty
        // name. The fixed numbers passed in by the test make it come out as user347 on every run.
        QTest::newRow("nothing left") << "!!! ???"
                                      << "user347";
        QTest::newRow("empty") << ""
                               << "user347";
    }
    void usernameSuggestion()
    {
        QFETCH(QString, fullName);
        QFETCH(QString, suggestion);
        QCOMPARE(employee_create_rules::suggestUsername(fullName, 1234, 7), suggestion);
    }

    void validators_data()
    {
        // "field" chooses the validator, and "taken" is the username check with its taken flag
        // set. An empty message means that the text is accepted.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("name empty") << "name"
                                    << "  "
                                    << "Please enter the full name (e.g., Amina Yusuf Ali).";
        QTest::newRow("name one word") << "name"
                                       << "Amina"
                                       << "Add at least first & last name.";
        QTest::newRow("name ok") << "name"
                                 << "Amina Ali"
                                 << "";
        // A missing phone is accepted. Once something is typed, the limits apply: six digits are
        // refused and fifteen, the upper limit, pass.
        QTest::newRow("phone empty") << "phone"
                                     << ""
                                     << "";
        QTest::newRow("phone six") << "phone"
                                   << "123456"
                                   << "Digits only, 7-15 numbers (e.g., 63xxxxxxx).";
        QTest::newRow("phone fifteen") << "phone"
                                       << "123456789012345"
                                       << "";
        QTest::newRow("user empty") << "user"
                                    << ""
                                    << "Type a username or tap Suggest.";
        QTest::newRow("user short") << "user"
                                    << "ab"
                                    << "Use 3-24 characters.";
        // Only lower-case letters pass: "Abc" is refused for its capital A alone.
        QTest::newRow("user upper") << "user"
                                    << "Abc"
                                    << "Use letters, numbers, '.' or '_'.";
        QTest::newRow("user edge") << "user"
                                   << "_abc"
                                   << "Don't start or end with '.' or '_'.";
        QTest::newRow("user repeat") << "user"
                                     << "ab..c"
                                     << "Avoid repeating '.' or '_'.";
        // "abc" is well formed, so the message can come only from the flag.
        QTest::newRow("user taken") << "taken"
                                    << "abc"
                                    << "That username is taken. Try another.";
        QTest::newRow("email empty") << "email"
                                     << ""
                                     << "Type an email (e.g., amina@example.com).";
        QTest::newRow("email bad") << "email"
                                   << "a@b"
                                   << "That email format looks off. Try amina@example.com.";
        QTest::newRow("email ok") << "email"
                                  << "a@b.co"
                                  << "";
        // Six blanks have the required length and are still refused, so length alone isn't enough.
        QTest::newRow("password blanks") << "password"
                                         << "      "
                                         << "Use at least 6 characters.";
        QTest::newRow("password ok") << "password"
                                     << "abcdef"
                                     << "";
    }
    void validators()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // A validator returns no value when the text is fine, and value_or turns that into the
        // empty text used in the table.
        std::optional<QString> got;
        if (field == "name") got = employee_create_rules::validateFullName(text);
        if (field == "phone") got = employee_create_rules::validatePhone(text);
        if (field == "user") got = employee_create_rules::validateUsername(text, false);
        if (field == "taken") got = employee_create_rules::validateUsername(text, true);
        if (field == "email") got = employee_create_rules::validateEmail(text, false);
        if (field == "password") got = employee_create_rules::validatePassword(text);
        QCOMPARE(got.value_or(QString()), message);
    }

    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("fields");
        // A 500 is searched as text: "already exists" marks a duplicate, and the words email and
        // username in it name the fields. Without those words, as in the next row, the banner and
        // toast stay the same and no field is marked.
        QTest::newRow("500 both")
            << 500
            << QByteArray("\"duplicate key accounts_user_email_key already exists; username\"")
            << "Please check the highlighted fields."
            << "Some details need your attention."
            << "email,username";
        QTest::newRow("500 neither")
            << 500 << QByteArray("\"already exists\"") << "Please check the highlighted fields."
            << "Some details need your attention."
            << "";
        // The server's own "x" isn't shown; a fixed sentence takes its place. When
        // "non_field_errors" is present as well, as in the next row, its sentence wins over the
        // one for "detail".
        QTest::newRow("detail only")
            << 400 << QByteArray("{\"detail\":\"x\"}") << "Let's fix a couple of things below."
            << "Let's fix a couple of things below."
            << "";
        QTest::newRow("non field wins")
            << 400 << QByteArray("{\"detail\":\"x\",\"non_field_errors\":[\"y\"]}")
            << "Please review the fields below."
            << "Please review the fields below."
            << "";
        QTest::newRow("field errors")
            << 400
            << QByteArray("{\"email\":[\"Enter a valid email address.\"],\"phone\":[\"This field "
                          "may not be blank.\"]}")
            << "Please check the highlighted fields."
            << "Please check the highlighted fields."
            << "email,phone";
        // Status 0 with an empty body stands for a request that got no answer, and it gives the
        // general message with no field marked.
        QTest::newRow("no reply") << 0 << QByteArray()
                                  << "Something didn't go through. Please try again."
                                  << "Something didn't go through. Please try again."
                                  << "";
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        QFETCH(QString, toast);
        QFETCH(QString, fields);
        // QJsonDocument reads only an object or an array at the top level, and the bodies of the
        // 500 rows are bare strings. Wrapping the body in brackets and taking the first element
        // works for both kinds. An empty body becomes a null value.
        const QJsonValue parsed = body.isEmpty()
                                      ? QJsonValue()
                                      : QJsonDocument::fromJson("[" + body + "]").array().first();
        const employee_create_rules::Refusal r =
            employee_create_rules::readRefusal(status, parsed, QString::fromUtf8(body));
        QCOMPARE(r.banner, banner);
        QCOMPARE(r.toast, toast);
        // The keys are joined in the order in which the map gives them, so the table lists its
        // fields alphabetically.
        QCOMPARE(QStringList(r.fieldErrors.keys()).join(QLatin1Char(',')), fields);
        if (fields.contains("email")) QVERIFY(r.emailTaken);
        // Known server texts are replaced by the form's own wording: the invalid address gets the
        // message that validateEmail uses, and the blank phone becomes "This field is required."
        // The email check is limited to status 400 because the duplicate in the 500 row is a
        // different error.
        if (r.fieldErrors.contains("email") && status == 400)
            QCOMPARE(r.fieldErrors.value("email"),
                     QStringLiteral("That email format looks off. Try amina@example.com."));
        if (r.fieldErrors.contains("phone"))
            QCOMPARE(r.fieldErrors.value("phone"), QStringLiteral("This field is required."));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included below, after
// the class is complete; without it the program wouldn't link.
MIRVANTO_TEST_MAIN(TestEmployeesApi)
#include "tst_employees_api.moc"

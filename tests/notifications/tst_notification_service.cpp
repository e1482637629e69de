/*
 * Runs the notification parsing and the notifications service against a local fake server. The
 * server starts once for the whole class, and setUp points the ApiClient at it and empties its
 * routes and recorded requests, so lastRequest() speaks of the running test. Most tests follow one
 * path: register a reply, wait for the service's task, then look at the value returned and at the
 * request that went out. Failures are turned into text by failureText(), so that the words a user
 * would read can be compared directly.
 */
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/notifications/tillora_notification.h"
#include "features/admin/notifications/tillora_notifications_service.h"
#include "platform/preferences_store.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

namespace {

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Turns the outcome of a call into one string. A user-facing message comes back as it is, another
// standard exception gets a prefix so that it cannot pass for such a message, and a call that
// returns normally gives "no failure". The narrower catch has to stand first.
QString failureText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const UserFacingError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

} // namespace

class TestNotificationService : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    FakeServer m_server;

private Q_SLOTS:
    // Runs once before the tests; when the start fails here, Qt Test does not go on to the test
    // functions.
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    void setUp() override
    {
        ApiClient::setServerAddress(m_server.url());
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    void notificationFromJson()
    {
        // Nearly every field here has an awkward form: numbers as text, a null, a list where an
        // object belongs, padding, a time that is no time. Parsing must not fail on them; each
        // falls back on its own.
        const auto n = TilloraNotification::fromJson(parse(R"({
            "id": "17", "business": 0, "branch": "4", "branch_name": "  Main  ",
            "notification_type": "invoice_overdue", "category": null, "priority": "Critical",
            "message": "Pay up", "metadata": [1, 2], "avatar_url": null,
            "customer_avatar_url": "  /media/c.png  ", "is_read": "true",
            "created_at": "yesterday", "read_at": "2026-03-05T15:07:00Z",
            "accounting_period_end_date": "2026-03-31"})"));
        QCOMPARE(n.id, 17);
        QVERIFY(!n.businessId); // a real 0 reads as none
        QCOMPARE(n.branchId, std::optional<qint64>(4));
        QCOMPARE(n.branchName, std::optional<QString>(QStringLiteral("Main")));
        // A missing title gets this default, while an empty title that was sent stays empty, as
        // the second notification shows.
        QCOMPARE(n.title, QStringLiteral("Notification"));
        QCOMPARE(n.category, QString());
        QCOMPARE(n.typeKey(), QStringLiteral("INVOICE_OVERDUE"));
        QVERIFY(n.metadata.isEmpty());
        // A null avatar_url passes the choice on to the customer's picture, whose path is trimmed.
        // An empty one does not pass it on.
        QCOMPARE(n.avatarUrl, std::optional<QString>(QStringLiteral("/media/c.png")));
        // The text "true" does not count here, just the JSON boolean does.
        QVERIFY(!n.isRead);
        QVERIFY(!n.createdAt);
        QVERIFY(n.readAt && n.readAt->timeSpec() == Qt::UTC);
        QCOMPARE(n.accountingPeriodEndDate->date(), QDate(2026, 3, 31));

        const auto other = TilloraNotification::fromJson(
            parse(R"({"title": "", "avatar_url": "", "customer_avatar_url": "/x.png",
                      "is_read": true, "metadata": {"sale_id": 4}})"));
        QCOMPARE(other.title, QString());
        QVERIFY(!other.avatarUrl); // an empty avatar_url wins over the customer's
        QVERIFY(other.isRead);
        QCOMPARE(other.metadata.value(QStringLiteral("sale_id")).toInt(), 4);

        // n is const, so markedRead() gives a changed copy; title and metadata must come along
        // unchanged.
        const auto read = n.markedRead();
        QVERIFY(read.isRead && read.readAt);
        QCOMPARE(read.title, n.title);
        QCOMPARE(read.metadata, n.metadata);
    }

    void summaryFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("latest"); // 0: none
        QTest::newRow("text count, zero latest")
            << QByteArray(R"({"count":"3","latest_id":0})") << 3 << qint64(0);
        // A number is cut to its whole part, 2.9 to 2. Text is stricter: "3" reads as 3, but "2.5"
        // in the last row gives 0.
        QTest::newRow("fraction") << QByteArray(R"({"count":2.9,"latest_id":"12"})") << 2
                                  << qint64(12);
        QTest::newRow("array") << QByteArray("[1,2]") << 0 << qint64(0);
        QTest::newRow("bad text") << QByteArray(R"({"count":"2.5","latest_id":null})") << 0
                                  << qint64(0);
    }
    void summaryFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        QFETCH(qint64, latest);
        // QJsonValue has no constructor from a document, so the literal is taken as a list or an
        // object by what it holds. A list must give an empty summary, not an error.
        const auto summary = TilloraNotificationSummary::fromJson(
            QJsonDocument::fromJson(json).isArray()
                ? QJsonValue(QJsonDocument::fromJson(json).array())
                : QJsonValue(QJsonDocument::fromJson(json).object()));
        QCOMPARE(summary.count, count);
        // A missing id is turned into 0 for the comparison, because the column holds a plain
        // number.
        QCOMPARE(summary.latestId.value_or(0), latest);
    }

    void listSendsQueryAndSkipsNonObjects()
    {
        // Two of the three results are not objects and are skipped, leaving the one with id 5.
        m_server.on("GET", "notifications/",
                    FakeReply::json(200, R"({"results": [{"id": 5, "title": "A"}, "text", 3]})"));
        TilloraNotificationsService service;
        // The category is trimmed and put in upper case before it is sent. A false unread flag is
        // left out of the query altogether, not sent as 0.
        const auto items = waitForTask(service.list(20, false, QStringLiteral("  inventory ")));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().id, 5);
        const auto request = m_server.lastRequest();
        QCOMPARE(request.queryValue(QStringLiteral("page_size")), QStringLiteral("20"));
        QCOMPARE(request.queryValue(QStringLiteral("category")), QStringLiteral("INVENTORY"));
        QVERIFY(!request.hasQuery(QStringLiteral("unread")));

        // A bare list is accepted as well as one under "results". A category of blanks counts as
        // none.
        m_server.on("GET", "notifications/", FakeReply::json(200, R"([{"id": 1}, {"id": 2}])"));
        QCOMPARE(waitForTask(service.list(5, true, QStringLiteral("  "))).size(), 2);
        QCOMPARE(m_server.lastRequest().queryValue(QStringLiteral("unread")), QStringLiteral("1"));
        QVERIFY(!m_server.lastRequest().hasQuery(QStringLiteral("category")));

        // An object without "results" gives an empty list here and no failure.
        m_server.on("GET", "notifications/", FakeReply::json(200, R"({"detail": "odd"})"));
        QVERIFY(waitForTask(service.list(10)).isEmpty());
    }

    void markCalls()
    {
        m_server.on("POST", "notifications/9/mark-read/",
                    FakeReply::json(200, R"({"id": 9, "is_read": true})"));
        m_server.on("POST", "notifications/mark-all-read/",
                    FakeReply::json(200, R"({"updated": "4"})"));
        TilloraNotificationsService service;
        QVERIFY(waitForTask(service.markAsRead(9)).isRead);
        QVERIFY(m_server.lastRequest().body.isEmpty());

        // The count arrives as the text "4" and is read as a number. The category travels in the
        // query and the body stays empty.
        QCOMPARE(waitForTask(service.markAllAsRead(QStringLiteral("INVENTORY"))), 4);
        auto request = m_server.lastRequest();
        QCOMPARE(request.path, QStringLiteral("/api/notifications/mark-all-read/"));
        QCOMPARE(request.queryValue(QStringLiteral("category")), QStringLiteral("INVENTORY"));
        QVERIFY(request.body.isEmpty());
        QCOMPARE(waitForTask(service.markAllAsRead()), 4);
        // Without a category the request has no query at all, which stands for every category.
        QVERIFY(m_server.lastRequest().query.isEmpty());

        // A mark-read reply that is not an object fails; a mark-all reply that is not one is 0.
        m_server.on("POST", "notifications/9/mark-read/", FakeReply::json(200, "[1]"));
        QCOMPARE(failureText([&] { waitForTask(service.markAsRead(9)); }),
                 QStringLiteral("Unable to mark notification as read."));
        m_server.on("POST", "notifications/mark-all-read/", FakeReply::json(200, "[1]"));
        QCOMPARE(waitForTask(service.markAllAsRead()), 0);
    }

    void reschedulePostsDueDate()
    {
        // 204 brings no body, and the call must take that as success without trying to read JSON.
        m_server.on("POST", "sales/41/reschedule-due-date/", FakeReply::empty(204));
        TilloraNotificationsService service;
        waitForTask(service.rescheduleInvoiceDueDate(41, QStringLiteral("2026-03-05")));
        QCOMPARE(m_server.lastRequest().jsonObject().value(QStringLiteral("due_date")).toString(),
                 QStringLiteral("2026-03-05"));
    }

    void failureTexts_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        // The first of the known keys that is not null decides, even when its text is blank:
        // detail " " leads to the general sentence and not to "M". With detail null the search
        // goes on and finds "M".
        QTest::newRow("blank detail decides")
            << FakeReply::json(400, R"({"detail": " ", "message": "M"})")
            << QStringLiteral("Unable to update the due date.");
        QTest::newRow("null detail skipped")
            << FakeReply::json(400, R"({"detail": null, "message": "M"})") << QStringLiteral("M");
        QTest::newRow("error only") << FakeReply::json(400, R"({"error": "Sale is closed"})")
                                    << QStringLiteral("Sale is closed");
        // Neither a page of markup nor a dropped connection gives words fit for the user, so both
        // end in the same general sentence.
        QTest::newRow("html page")
            << FakeReply::htmlErrorPage(502) << QStringLiteral("Unable to update the due date.");
        QTest::newRow("no reply") << FakeReply::dropped()
                                  << QStringLiteral("Unable to update the due date.");
    }
    void failureTexts()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        m_server.on("POST", "sales/41/reschedule-due-date/", reply);
        TilloraNotificationsService service;
        QCOMPARE(failureText([&] {
                     waitForTask(
                         service.rescheduleInvoiceDueDate(41, QStringLiteral("2026-03-05")));
                 }),
                 text);
    }

    void loadFailureText()
    {
        // The body has none of the known message keys, so the sentence for loading is used, a
        // different one from that for the due date.
        m_server.on("GET", "notifications/unread-count/", FakeReply::json(500, R"({"x": 1})"));
        TilloraNotificationsService service;
        QCOMPARE(failureText([&] { waitForTask(service.unreadSummary()); }),
                 QStringLiteral("Unable to load notifications."));
        // Asked a second time because std::current_exception() holds something only while a
        // handler is running, and failureText() has already left its own.
        try {
            waitForTask(service.unreadSummary());
        } catch (...) {
            QCOMPARE(notificationFailureText(std::current_exception()),
                     QStringLiteral("Unable to load notifications."));
        }
    }
};

MIRVANTO_TEST_MAIN(TestNotificationService)
#include "tst_notification_service.moc"

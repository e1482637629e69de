// The daily cash calls against the demo backend: what a session should hold follows the day's
// payments booked on it, and approving its count closes it with exact figures.

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/daily_cash/daily_cash_api.h"
#include "features/admin/daily_cash/daily_count_figures.h"
#include "support/demo_backend_process.h"
#include "support/test_main.h"

#include <QJsonArray>

using namespace mirvanto;
using namespace mirvanto::test;

// The cases share one backend and its session 1, and they run in declaration order, so each builds
// on the last: the three payment rows feed the sums in summaryBreaksDown, and
// countDraftApproveCloses ends the session those cases need open. Moving a case or running it
// alone changes the figures.
class TestDailyCashDemo : public TestCase
{
    Q_OBJECT

public:
    TestDailyCashDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    qint64 m_sale = 0;

    // Reads what session 1 should hold as whole US cents, so two readings can be subtracted and
    // compared without rounding.
    qint64 expectedCents()
    {
        const QJsonValue reply = waitForTask(DailyCashApi::expectedPreview(1));
        return DailyCountFigures::amountOf(reply.toObject().value("expected_usd")).toMinorUnits(2);
    }

private Q_SLOTS:
    // A failure here keeps the other cases from running. The sale shows that new sales land on
    // session 1, the id written into the calls below.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.startSignedIn(QStringLiteral("cashier"), &error), qPrintable(error));
        const auto sale = waitForTask(ApiClient::client().post(
            QStringLiteral("sales/"), QJsonObject{{"warehouse", 1}, {"currency", "USD"}}));
        m_sale = sale.object().value("id").toInteger();
        QCOMPARE(sale.object().value("session").toInt(), 1);
    }

    void cleanupTestCase() { QVERIFY(m_backend.stop()); }

    void currentSessionAndShifts()
    {
        const auto session = waitForTask(DailyCashApi::currentSession());
        // Checked before the session is dereferenced in the lines that follow.
        QVERIFY(session);
        QCOMPARE(session->id, 1);
        QCOMPARE(session->shiftName.value_or(QString()), QStringLiteral("Morning"));
        QCOMPARE(session->shiftStartTime.value_or(QString()), QStringLiteral("08:00"));
        const auto shifts = waitForTask(DailyCashApi::shifts(false));
        QCOMPARE(shifts.size(), 3);
        // The list asked for with false still carries the inactive shift, in third place.
        QVERIFY(!shifts[2].isActive);
    }

    // The fixtures book an approved customer payment of 40.00, a draft one of 85,000 SLSH (10.00,
    // not in the drawer until approved) and a 7.50 return. An invoice's payments count once the
    // invoice is approved.
    void expectedFollowsPayments_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("rate");
        // The rise in US cents once the invoice is approved, whatever currency the payment was
        // made in.
        QTest::addColumn<qint64>("added");
        QTest::newRow("dollars") << "USD"
                                 << "19.99"
                                 << "1" << qint64(1999);
        // 42,500 shillings at 8,500 to the dollar are 5.00 dollars, so 500 cents.
        QTest::newRow("shillings") << "SLSH"
                                   << "42500"
                                   << "8500" << qint64(500);
        // 0.10 has no exact binary form, so this row would show a sum kept in floating point.
        QTest::newRow("cents add exactly") << "USD"
                                           << "0.10"
                                           << "1" << qint64(10);
    }
    void expectedFollowsPayments()
    {
        QFETCH(QString, currency);
        QFETCH(QString, amount);
        QFETCH(QString, rate);
        QFETCH(qint64, added);
        // Earlier rows leave their payments on the session, so each row measures its own rise and
        // not a fixed total.
        const qint64 before = expectedCents();
        const qint64 sale = waitForTask(ApiClient::client().post(
                                            QStringLiteral("sales/"),
                                            QJsonObject{{"warehouse", 1}, {"currency", "USD"}}))
                                .object()
                                .value("id")
                                .toInteger();
        // One product at 20 dollars covers the payment of each row, the largest being 19.99.
        waitForTask(ApiClient::client().post(
            QStringLiteral("sales/%1/add_item/").arg(sale),
            QJsonObject{
                {"line_type", "PRODUCT"}, {"product", 1}, {"qty", "1"}, {"unit_price_usd", "20"}}));
        // Dollars go to account 1 and shillings to account 2, the same two accounts that are
        // counted in countDraftApproveCloses.
        waitForTask(ApiClient::client().post(QStringLiteral("sale-payment-lines/"),
                                             QJsonObject{{"sale", sale},
                                                         {"account", currency == "USD" ? 1 : 2},
                                                         {"currency", currency},
                                                         {"amount_native", amount},
                                                         {"fx_rate_used", rate}}));
        // The payment is booked but its invoice is still a draft, so the expected sum must not
        // have moved yet.
        QCOMPARE(expectedCents(), before);
        waitForTask(ApiClient::client().post(QStringLiteral("sales/%1/approve/").arg(sale)));
        QCOMPARE(expectedCents() - before, added);
    }

    void summaryBreaksDown()
    {
        const QJsonObject summary =
            waitForTask(DailyCashApi::expectedPreview(1)).toObject().value("summary").toObject();
        // 40.00 with a count of one shows that the draft payment, worth 10.00, is left out.
        QCOMPARE(summary.value("customer_debt_payments_usd").toString(), QStringLiteral("40.00"));
        QCOMPARE(summary.value("customer_payment_count").toInt(), 1);
        QCOMPARE(summary.value("sales_returns_usd").toString(), QStringLiteral("7.50"));
        // The three rows of expectedFollowsPayments together: 19.99 + 5.00 + 0.10 = 25.09.
        QCOMPARE(summary.value("invoice_paid_usd").toString(), QStringLiteral("25.09"));
        // 40.00 of customer payments plus 25.09 from invoices less the 7.50 return gives 57.59.
        QCOMPARE(summary.value("expected_usd").toString(), QStringLiteral("57.59"));
    }

    void countDraftApproveCloses()
    {
        // The counted drawer: 50.00 dollars and 68,000 shillings, which at the rate of 8,500 below
        // are worth 8.00.
        const QJsonArray lines{QJsonObject{{"account", 1}, {"amount_native", 50.0}, {"note", ""}},
                               QJsonObject{{"account", 2}, {"amount_native", 68000}, {"note", ""}}};
        QJsonObject body{{"date", "2024-05-01"},
                         {"session", 1},
                         {"fx_rates_used", QJsonObject{{"SLSH", 8500}}},
                         {"expected_usd", "57.59"},
                         {"lines", lines}};
        const QJsonObject draft = waitForTask(DailyCashApi::createCount(body));
        QCOMPARE(draft.value("status").toString(), QStringLiteral("DRAFT"));
        // A second draft for the same session is refused.
        try {
            waitForTask(DailyCashApi::createCount(body));
            QFAIL("a second draft was accepted");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.status(), 400);
        }
        const qint64 id = draft.value("id").toInteger();
        // The refused draft left nothing behind: the session still has a single count.
        QCOMPARE(waitForTask(DailyCashApi::counts(QStringLiteral("session_id"), "1")).size(), 1);
        // The note is blank on purpose; the closed session must then carry a null note, not two
        // spaces.
        waitForTask(DailyCashApi::approveCount(id, 1, QStringLiteral("  ")));
        // Approving the count closed the session, so there is no current one any more.
        QVERIFY(!waitForTask(DailyCashApi::currentSession()));
        auto rows = DailyCashApi::sessionRows(
            waitForTask(ApiClient::client().get(QStringLiteral("sessions/"))).json());
        // The demo's closed history sessions (the sales list's) stand beside the one closed here.
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [](const auto &r) { return r.value("id").toInt() != 1; }),
                   rows.end());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("status").toString(), QStringLiteral("CLOSED"));
        // 50.00 + 68,000 / 8,500 = 58.00, and less the expected 57.59 that leaves a surplus of
        // 0.41.
        QCOMPARE(rows[0].value("closing_total_counted_usd").toString(), QStringLiteral("58.00"));
        QCOMPARE(rows[0].value("closing_difference_usd").toString(), QStringLiteral("0.41"));
        QVERIFY(rows[0].value("closing_note").isNull());
    }

    void bucketsKeepInactiveAndRefuseBlankNames()
    {
        // Five active buckets, the Harbour drawer among them, and the inactive "Old Safe".
        QCOMPARE(waitForTask(DailyCashApi::buckets()).size(), 6);
        // Only the changed field is sent.
        QJsonObject body;
        body.insert("is_active", true);
        waitForTask(DailyCashApi::updateBucket(5, body));
        // The list is fetched again, so the check reads what the backend stored and not the reply
        // to the update.
        for (const QJsonObject &b : waitForTask(DailyCashApi::buckets())) {
            if (b.value("id").toInt() == 5) QVERIFY(b.value("is_active").toBool());
        }
        try {
            // A name of spaces alone counts as blank and is refused with status 400.
            waitForTask(DailyCashApi::createBucket(QJsonObject{{"name", "  "}}));
            QFAIL("a blank bucket name was accepted");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.status(), 400);
        }
    }
};

MIRVANTO_TEST_MAIN(TestDailyCashDemo)
#include "tst_daily_cash_demo.moc"

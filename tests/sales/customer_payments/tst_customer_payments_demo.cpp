// The customer payments calls against the demo backend: the fixture receipts of the month, a
// payment in shillings recorded and approved, which lowers the customer's balance once.

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/sales/customer_payments/costumer_payment_rows.h"
#include "features/admin/sales/customer_payments/costumer_payments_api.h"
#include "support/demo_backend_process.h"
#include "support/test_main.h"

#include <QJsonArray>

using namespace mirvanto;
using namespace mirvanto::test;
namespace rows = mirvanto::costumer_payment_rows;

// Calls CostumerPaymentsApi and the row helpers directly, with no page. One backend process serves
// all the tests, so its data carries over and their order matters: fixtureReceipts() needs the
// untouched fixture, and recordAndApprove() then adds a payment to it.
class TestCustomerPaymentsDemo : public TestCase
{
    Q_OBJECT

public:
    // The sign-in and base currency set in initTestCase() have to last through all the tests,
    // hence one reset for the whole case.
    TestCustomerPaymentsDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;

    // Fetches the customers again on every call, so two calls around an approval show its effect.
    // A customer who is not listed gives an invalid decimal rather than zero.
    Decimal balanceOf(qint64 customerId)
    {
        for (const QJsonObject &c : waitForTask(CostumerPaymentsApi::customers()))
            if (rows::asIntOrNull(c.value("id")) == customerId)
                return rows::pickCustomerBalanceUsd(c);
        return Decimal::invalid();
    }

    // Asks for the first to the last day of the current month. The last day is found by going one
    // month on and one day back, which copes with every month length: 1 February 2024 gives 1
    // March, then 29 February.
    QList<QJsonObject> thisMonth()
    {
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        return waitForTask(
            CostumerPaymentsApi::payments(first, first.addMonths(1).addDays(-1), {}));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The demo business's base, as the page sets it once the settings are read.
        rows::setBaseCurrency(QStringLiteral("USD"));
        QString error;
        QVERIFY2(m_backend.startSignedIn(QStringLiteral("cashier"), &error), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY(m_backend.stop()); }

    // The two drafts of Amina at the counter form one receipt; the approved one stands alone.
    void fixtureReceipts()
    {
        const auto groups = rows::paymentHistoryGroups(thisMonth());
        QCOMPARE(groups.size(), 2);
        int drafts = 0;
        for (const auto &g : groups) {
            if (rows::paymentGroupStatus(g) != QStringLiteral("DRAFT")) continue;
            ++drafts;
            QCOMPARE(rows::draftPaymentIds(g), (QList<qint64>{3, 2}));
            QCOMPARE(rows::paymentGroupBreakdown(g), QStringLiteral("5.00USD  |  85,000SLSH"));
            // The 85,000 SLSH count as 10 USD, at 8500 per USD, and with the 5.00 USD make 15.
            QCOMPARE(rows::paymentGroupUsd(g).toText(), QStringLiteral("15"));
        }
        // Without this count, a history with no draft receipt would skip the checks in the loop
        // and still pass.
        QCOMPARE(drafts, 1);
        const auto session = waitForTask(CostumerPaymentsApi::openCashSession(0));
        QCOMPARE(session.sessionId.value_or(0), 1);
        QVERIFY(!session.error);
    }

    void recordAndApprove()
    {
        const Decimal before = balanceOf(2);
        // The payment takes 5 USD off, so at least that much has to be owed for the subtraction
        // below to hold.
        QVERIFY(before >= Decimal::fromInt(5));
        // 42500 SLSH at 8500 per USD is 5.00 USD, the amount_usd expected in the reply.
        const QJsonObject created = waitForTask(
            CostumerPaymentsApi::createPayment(QJsonObject{{"customer", 2},
                                                           {"drawer_session", 1},
                                                           {"account", 2},
                                                           {"currency", "SLSH"},
                                                           {"amount", "42500"},
                                                           {"note", "Evening"},
                                                           {"fx_rate_used", "8500.0"}}));
        QCOMPARE(created.value("status").toString(), QStringLiteral("DRAFT"));
        QCOMPARE(created.value("amount_usd").toString(), QStringLiteral("5.00"));
        // A draft leaves the balance alone; only the approval lowers it.
        QCOMPARE(balanceOf(2), before);
        const qint64 id = created.value("id").toInteger();
        waitForTask(CostumerPaymentsApi::approvePayment(id));
        QCOMPARE(balanceOf(2), before - Decimal::fromInt(5));
        try {
            waitForTask(CostumerPaymentsApi::approvePayment(id));
            QFAIL("a second approval was accepted");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.status(), 400);
        }
        // Still 5 less and not 10: the refused second approval changed nothing.
        QCOMPARE(balanceOf(2), before - Decimal::fromInt(5));
        // The three fixture payments plus the one recorded here. The refused approval added no
        // row.
        QCOMPARE(thisMonth().size(), 4);
    }

    // A closed or unknown cash session is refused with the field's message.
    void refusesAClosedSession()
    {
        // Session 9 is not the open one, which fixtureReceipts() found to be 1.
        try {
            waitForTask(CostumerPaymentsApi::createPayment(QJsonObject{{"customer", 2},
                                                                       {"drawer_session", 9},
                                                                       {"account", 1},
                                                                       {"currency", "USD"},
                                                                       {"amount", "1.00"}}));
            QFAIL("a payment without an open session was accepted");
        } catch (...) {
            // std::current_exception() is null outside a handler, so the text has to be taken
            // inside the catch block. It joins the field's name to the server's list of messages.
            QCOMPARE(rows::errText(std::current_exception()),
                     QStringLiteral("drawer_session: [The cash session is not open.]"));
        }
    }
};

MIRVANTO_TEST_MAIN(TestCustomerPaymentsDemo)
#include "tst_customer_payments_demo.moc"

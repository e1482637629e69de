// Sales returns against the demo backend: a return of all that is left of an invoice line is
// created, listed and approved; the line then has nothing left, and a second return of it is
// refused with the line's field named.

#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/sales/returns/sales_return_line.h"
#include "features/admin/sales/returns/sales_return_texts.h"
#include "features/admin/sales/returns/sales_returns_api.h"
#include "sales/sales_test_support.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"

#include <QJsonArray>

using namespace mirvanto;
using namespace mirvanto::test;

// Drives the sales returns API functions against a real backend process, with no screen involved.
// Setup starts the backend, resets its sales data and logs in, and the token stored in ApiClient
// then serves the calls of the case. The case hands one state along: the invoice and line it finds
// give the request body, the id from creating that body is looked up, approved and read back, and
// the same body is sent again to be refused. Each step needs the one before it, so they stay in
// one function.
class TestSalesReturnsDemo : public TestCase
{
    Q_OBJECT

public:
    TestSalesReturnsDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;

private Q_SLOTS:
    // Qt Test runs this once before the first case, and a failed check here keeps the cases from
    // running. The order matters: the reset needs the url of a started backend, and the calls of
    // the case need the token.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        resetSales(m_backend.url(), 1, 5000);
        const auto reply = waitForTask(ApiClient::client().post(
            QStringLiteral("accounts/login/"),
            QJsonObject{{"identity", "cashier"}, {"password", "demo-cashier"}}));
        const QString token = reply.object().value("access").toString();
        // A missing or non-text access value reads as an empty string, so this stops a login reply
        // that holds no token.
        QVERIFY(!token.isEmpty());
        ApiClient::setAuthToken(token);
    }

    void cleanupTestCase() { QVERIFY(m_backend.stop()); }

    void returnOfAllThatIsLeft()
    {
        // An approved invoice with a line.
        std::optional<QJsonObject> invoice;
        QList<SalesReturnLine> lines;
        for (const QJsonObject &row :
             waitForTask(SalesReturnsApi::listApprovedInvoices(std::nullopt, {}, {}))) {
            const QJsonObject detail =
                waitForTask(SalesReturnsApi::getInvoice(row.value("id").toInteger()));
            // Overwritten on each pass; the break leaves lines and invoice describing the same
            // sale. Only the first line is asked, so an invoice whose first line is used up is
            // passed over.
            lines = SalesReturnLine::fromInvoice(detail);
            if (!lines.isEmpty() && lines.first().returnable()) {
                invoice = row;
                break;
            }
        }
        // Must stay ahead of lines.first(): with no match, lines holds what the last invoice gave,
        // which may be nothing.
        QVERIFY2(invoice, "the demo data has no approved invoice with a line");
        const SalesReturnLine line = lines.first();
        const auto accounts = waitForTask(SalesReturnsApi::listRefundAccounts());
        QVERIFY(!accounts.isEmpty());
        const auto session = waitForTask(SalesReturnsApi::currentSession());
        QVERIFY(session);

        // The quantity is the whole remainder with three decimals, so approval must leave exactly
        // zero. The body is kept unchanged for the second attempt.
        QJsonObject body{{"sale", invoice->value("id")},
                         {"warehouse", invoice->value("warehouse")},
                         {"refund_account", accounts.first().value("id")},
                         {"drawer_session", session->value("id")},
                         {"return_date", QDate::currentDate().toString(Qt::ISODate)},
                         {"items", QJsonArray{QJsonObject{{"sale_item", line.saleItemId},
                                                          {"qty", line.remaining.fixed(3)},
                                                          {"note", ""}}}}};
        const qint64 id = waitForTask(SalesReturnsApi::createReturn(body));
        QVERIFY(id > 0);

        const auto listed =
            waitForTask(SalesReturnsApi::listReturns(QDate::currentDate(), QDate::currentDate()));
        const auto mine = std::find_if(listed.begin(), listed.end(), [id](const QJsonObject &r) {
            return SalesReturnTexts::id(r) == id;
        });
        QVERIFY(mine != listed.end());
        QVERIFY(SalesReturnTexts::isDraft(*mine));
        QCOMPARE(SalesReturnTexts::itemsCount(*mine), 1);

        waitForTask(SalesReturnsApi::approveReturn(id));
        QCOMPARE(SalesReturnTexts::status(waitForTask(SalesReturnsApi::getReturn(id))),
                 QStringLiteral("APPROVED"));

        // Nothing is left of the line now: 0, not the whole sold quantity again.
        const QList<SalesReturnLine> after = SalesReturnLine::fromInvoice(
            waitForTask(SalesReturnsApi::getInvoice(invoice->value("id").toInteger())));
        // Shows that first() is still the line that was returned; otherwise the two checks below
        // could pass on another line.
        QCOMPARE(after.first().saleItemId, line.saleItemId);
        QCOMPARE(after.first().remaining, Decimal());
        QVERIFY(!after.first().returnable());

        try {
            waitForTask(SalesReturnsApi::createReturn(body));
            QFAIL("a second return of the same quantity was accepted");
        } catch (const HttpFailure &failure) {
            // The status alone would also fit a refusal for another reason, so the text is checked
            // for the field, qty, as well.
            QCOMPARE(failure.status(), 400);
            QVERIFY2(SalesReturnTexts::saveError(std::make_exception_ptr(failure))
                         .contains(QStringLiteral("qty: More than is left to return.")),
                     qPrintable(QString::fromUtf8(failure.rawBody())));
        }
    }
};

MIRVANTO_TEST_MAIN(TestSalesReturnsDemo)
#include "tst_sales_returns_demo.moc"

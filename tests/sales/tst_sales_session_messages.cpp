/*
 * Checks which text a failed request's reply body yields. A data table pairs raw bodies with the
 * message expected, and one test wraps each body in an HttpFailure and passes it to
 * SalesInvoiceSessionGuard::extractErrorMessage with a fallback text.
 */
#include "core/network/http_failure.h"
#include "features/admin/sales/sales_invoice_session_guard.h"
#include "support/test_main.h"

using namespace mirvanto;

// The failure text of the sales workspace's session and shift calls: a message key that holds
// null or a blank text never makes a blank toast.
class TestSalesSessionMessages : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void messages_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("detail") << QByteArray(R"({"detail":"Shift is closed"})")
                                << "Shift is closed";
        QTest::newRow("null detail, message")
            << QByteArray(R"({"detail":null,"message":"No open session"})") << "No open session";
        QTest::newRow("blank detail, error")
            << QByteArray(R"({"detail":"  ","error":"Not allowed"})") << "Not allowed";
        // The key holds a list here, and its first text stands for the whole.
        QTest::newRow("list") << QByteArray(R"({"non_field_errors":["One","Two"]})") << "One";
        QTest::newRow("only nulls")
            << QByteArray(R"({"detail":null,"message":null})") << "Could not load shifts.";
        // The body is not JSON, so the fallback is expected and no markup may show.
        QTest::newRow("page") << QByteArray("<html><body>502</body></html>")
                              << "Could not load shifts.";
    }
    void messages()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The failure's own text differs from all the expected ones, so a result taken from it
        // would fail the row.
        const auto error = std::make_exception_ptr(
            HttpFailure(HttpFailure::Kind::BadResponse, QStringLiteral("The server answered 400."),
                        400, body, QStringLiteral("GET"), QStringLiteral("http://x/api/shifts/")));
        QCOMPARE(SalesInvoiceSessionGuard::extractErrorMessage(
                     error, QStringLiteral("Could not load shifts.")),
                 expected);
    }
};

MIRVANTO_TEST_MAIN(TestSalesSessionMessages)
#include "tst_sales_session_messages.moc"

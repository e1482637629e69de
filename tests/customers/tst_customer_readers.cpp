/*
 * Checks the customer feature's reading and formatting helpers on fixed inputs, with no server and
 * no window shown. Sample rows written as single-quoted JSON pass through obj() or doc() into the
 * readers, and the results are compared with exact texts, numbers or optionals. Amounts are often
 * compared through toMinorUnits(4), as whole ten-thousandths, so 50 appears as 500000. The later
 * tests cover the panel's strict reply check and status colours, and the module's routes and
 * titles. The tests share no state and can run in any order.
 */
#include "features/admin/customers/customer_invoices_panel.h"
#include "features/admin/customers/customer_readers.h"
#include "features/admin/customers/customers_module.h"
#include "features/admin/customers/customers_nav.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::customer_readers;

namespace {
// JSON written with single quotes, for readability in the tables.
QJsonObject obj(const char *json)
{
    // Invalid JSON or a top-level array gives an empty object here without an error, so a typing
    // slip in a table behaves like "{}". Each single quote is replaced, so a value cannot contain
    // an apostrophe.
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}
// Keeps the top level as it is, for tests that need a list as well as an object.
QJsonDocument doc(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"'));
}
} // namespace

class TestCustomerReaders : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Numbers that reduce to eight or nine local digits get +252 and are grouped from the right:
    // 634567890 gives 63 456 7890 and 63456789 gives 6 345 6789. The other lengths are grouped in
    // threes from the left.
    void phoneDisplay_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("+252 nine") << "+252 63 4567890"
                                   << "+252 63 456 7890";
        QTest::newRow("00 252") << "00 252 634567890"
                                << "+252 63 456 7890";
        QTest::newRow("leading 0") << "0 634567890"
                                   << "+252 63 456 7890";
        QTest::newRow("nine digits") << "634567890"
                                     << "+252 63 456 7890";
        QTest::newRow("eight digits") << "63456789"
                                      << "+252 6 345 6789";
        // Even a short number keeps 252 as its country code when it starts with it; the remaining
        // 1234 is cut in threes as 123 4.
        QTest::newRow("252 short") << "252 1234"
                                   << "+252 123 4";
        QTest::newRow("252 alone") << "252"
                                   << "+252";
        // Only six digits follow the 0, too few for a local number, so the 0 stays and no country
        // code is added.
        QTest::newRow("0 seven") << "0 634567"
                                 << "063 456 7";
        QTest::newRow("ten digits") << "6345678901"
                                    << "634 567 890 1";
        // A plus with another code is kept, but the country code is not set apart: 442079460958 is
        // simply cut in threes.
        QTest::newRow("other country") << "+44 20 7946 0958"
                                       << "+442 079 460 958";
        QTest::newRow("five digits") << "12345"
                                     << "123 45";
        QTest::newRow("no digits") << "n/a"
                                   << "-";
        QTest::newRow("empty") << ""
                               << "-";
    }
    void phoneDisplay()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // The second argument is the text to return when the stored value has no digits, as in the
        // last two rows.
        QCOMPARE(formatPhone(QJsonValue(stored), QStringLiteral("-")), shown);
    }

    // A code of the row's own wins, then the id, then the position in the list. The detail code
    // has no position to fall back on and gives "-".
    void customerCodes_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("detail");
        QTest::newRow("own code") << "{'id':7,'code':'C-7'}" << 1 << "C-7"
                                  << "C-7";
        // Padding to three digits is a minimum width: 7 becomes 007, while 12345 in the next row
        // is not cut.
        QTest::newRow("id padded") << "{'id':7}" << 1 << "CUST-007"
                                   << "CUST-007";
        QTest::newRow("long id") << "{'id':12345}" << 1 << "CUST-12345"
                                 << "CUST-12345";
        // A code of spaces counts as no code, and with no id either the position 23 gives
        // CUST-023.
        QTest::newRow("position") << "{'code':' '}" << 23 << "CUST-023"
                                  << "-";
    }
    void customerCodes()
    {
        QFETCH(QString, row);
        QFETCH(int, position);
        // The temporary byte array lives until the end of this statement, which is long enough
        // because obj() copies the text.
        const QJsonObject o = obj(row.toUtf8().constData());
        // QTEST compares with the named column of the current row, so the expected values need no
        // QFETCH.
        QTEST(code(o, position), "code");
        QTEST(detailCode(o), "detail");
    }

    // Amounts due never go below zero and the overdue part never exceeds what is due.
    void dueAndOverdue_data()
    {
        // Qt Test needs each value to have exactly its column's type, hence the qint64 casts in
        // the rows.
        QTest::addColumn<QString>("row");
        QTest::addColumn<qint64>("due");
        QTest::addColumn<qint64>("overdue");
        QTest::newRow("in credit") << "{'balance_usd':'-50'}" << qint64(0) << qint64(0);
        // An overdue of 80 against a balance of 50 is cut to 50, which is 500000 ten-thousandths.
        QTest::newRow("overdue capped")
            << "{'balance_usd':'50','overdue_usd':'80'}" << qint64(500000) << qint64(500000);
        // The cap applies only when something is due: with a balance of 0, the stated overdue of
        // 80 stays as 800000.
        QTest::newRow("nothing due")
            << "{'balance_usd':0,'overdue_usd':80}" << qint64(0) << qint64(800000);
        // With no "balance_usd" the reader takes "balance", and the comma is dropped: 1250.5 times
        // 10000 is 12505000.
        QTest::newRow("commas") << "{'balance':'1,250.5'}" << qint64(12505000) << qint64(0);
    }
    void dueAndOverdue()
    {
        QFETCH(QString, row);
        const QJsonObject o = obj(row.toUtf8().constData());
        QTEST(due(o).toMinorUnits(4), "due");
        QTEST(overdue(o).toMinorUnits(4), "overdue");
    }

    void rowTexts()
    {
        QCOMPARE(status(obj("{'is_active':false}")), QStringLiteral("Inactive"));
        // Only a JSON false makes a customer inactive here; the string 'false' does not.
        QCOMPARE(status(obj("{'is_active':'false'}")), QStringLiteral("Active"));
        // A category given as a bare number is shown by that number, while 0 counts as no
        // category.
        QCOMPARE(category(obj("{'category':4}")), QStringLiteral("Category #4"));
        QCOMPARE(category(obj("{'category':0}")), QStringLiteral("-"));
        QCOMPARE(address(obj("{'area':'Burao','country':'Somaliland'}")),
                 QStringLiteral("Burao, Somaliland"));
        // Takes the first letters of the first and last words, so the middle name and the repeated
        // spaces leave no trace.
        QCOMPARE(initials(QStringLiteral("Amina   Hassan  Warsame")), QStringLiteral("AW"));
        QCOMPARE(initials(QStringLiteral("  ")), QStringLiteral("?"));
        // The name is cut to its first 24 characters with no ellipsis: two words of ten, their two
        // spaces and "Uv".
        QCOMPARE(mobileName(QStringLiteral("Abcdefghij Klmnopqrst Uvwxyz1234")),
                 QStringLiteral("Abcdefghij Klmnopqrst Uv"));
    }

    // Money sums are exact: a hundred 0.10 add up to 10.00, and texts round half away from zero.
    void exactAmounts()
    {
        Decimal sum;
        // 0.1 has no exact binary form, so adding doubles would drift; each value is turned into a
        // decimal before it is added.
        for (int i = 0; i < 100; ++i)
            sum += customerAmount(QJsonValue(0.1));
        QCOMPARE(sum.fixed(2), QStringLiteral("10.00"));
        QCOMPARE(groupedAmount2(customerAmount(QJsonValue("1,250.5"))), QStringLiteral("1,250.50"));
        // Text that is not a number reads as zero when it comes from the server, while typed text
        // such as "12abc" below gives an empty optional, so a form can tell a bad entry from 0.
        QCOMPARE(groupedAmount2(customerAmount(QJsonValue("abc"))), QStringLiteral("0.00"));
        QCOMPARE(typedCustomerAmount(QStringLiteral("2.675"))->fixed(2), QStringLiteral("2.68"));
        // A negative amount that rounds to zero loses its sign and does not show as "-0.00".
        QCOMPARE(typedCustomerAmount(QStringLiteral("-0.004"))->fixed(2), QStringLiteral("0.00"));
        QVERIFY(!typedCustomerAmount(QStringLiteral("12abc")));
        // Rounded once, from the amount as the server gave it: 0.00495 is below half a cent.
        // (Held in ten-thousandths first, it became 0.0050 and then showed as 0.01.)
        QCOMPARE(customerAmount(QJsonValue("0.00495")).fixed(2), QStringLiteral("0.00"));
        // The double nearest to 1.005 lies slightly below it, so rounding its binary value would
        // give 1.00; 1.01 needs the short decimal form.
        QCOMPARE(customerAmount(QJsonValue(1.005)).fixed(2), QStringLiteral("1.01"));
        // Typed amounts may contain spaces and an exponent: 1250.5 times 10 is 12505.
        QCOMPARE(typedCustomerAmount(QStringLiteral("1 250.5e1"))->toText(),
                 QStringLiteral("12505"));
        // The invoices panel does not strip commas.
        QCOMPARE(customerAmount(QJsonValue("1,250.5"), false).toMinorUnits(4), qint64(0));
    }

    void invoiceRows()
    {
        const QJsonObject selected = obj("{'name':'Selected'}");
        // The nested customer's name wins over the flat field, and a row with neither takes the
        // name of the selected customer.
        QCOMPARE(
            rowCustomerName(obj("{'customer':{'name':'Obj'},'customer_name':'Flat'}"), selected),
            QStringLiteral("Obj"));
        QCOMPARE(rowCustomerName(obj("{}"), selected), QStringLiteral("Selected"));
        // The row date is cut to its day, while the due date below is returned just as it was
        // sent.
        QCOMPARE(rowDate(obj("{'issue_date':'2026-05-01T10:00:00Z'}")),
                 QStringLiteral("2026-05-01"));
        QCOMPARE(dueDate(obj("{'due_date':'2026-05-01T10:00:00Z'}")),
                 QStringLiteral("2026-05-01T10:00:00Z"));
        QCOMPARE(invoiceNo(obj("{'invoice':'X-1'}")), QStringLiteral("X-1"));
        QCOMPARE(invoiceNo(obj("{}")), QStringLiteral("-"));
        QCOMPARE(paid(obj("{'paid_usd':'4'}")).toMinorUnits(4), qint64(40000));
        // An id may arrive as a string. A sale of 0 is not an id, so the next row falls back to
        // its own id 5, and with neither the result is empty.
        QCOMPARE(saleId(obj("{'sale':'12'}")), std::optional<qint64>(12));
        QCOMPARE(saleId(obj("{'sale':0,'id':5}")), std::optional<qint64>(5));
        QCOMPARE(saleId(obj("{'invoice_no':'A'}")), std::nullopt);
        const QString both = QStringLiteral("PARTIAL UNPAID");
        // The two predicates can both hold for one status, so code that chooses between them
        // depends on which it tests first.
        QVERIFY(isNotPaidStatus(both) && isPartialStatus(both));
    }

    void invoicePages()
    {
        // This reader is lenient: the entry 5 is not an object and is skipped, leaving two rows.
        // Without "count" the total stays 0 and is not taken from the rows, and the "next" link
        // alone says that more follow.
        InvoicePage page = readInvoicePage(
            doc("{'results':[{'id':1},5,{'id':2}],'next':'http://x/?page=2'}").object());
        QCOMPARE(page.rows.size(), 2);
        QCOMPARE(page.total, 0); // no "count"
        QVERIFY(page.hasNext);
        // A bare list is taken as the whole result, so its length of 3 is the total and no page
        // follows.
        page = readInvoicePage(doc("[{'id':1},{'id':2},{'id':3}]").array());
        QCOMPARE(page.total, 3);
        QVERIFY(!page.hasNext);
    }

    // The invoices panel reads its reply strictly: anything off-shape fails the load.
    void strictInvoicesReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::newRow("page") << QByteArray("{'count':21,'results':[{'id':1}]}") << true;
        // A missing count is accepted; the strictness concerns values that are present in the
        // wrong shape.
        QTest::newRow("no count") << QByteArray("{'results':[]}") << true;
        QTest::newRow("bare list") << QByteArray("[{'id':1}]") << false;
        QTest::newRow("decimal count") << QByteArray("{'count':'3'}") << false;
        QTest::newRow("bad entry") << QByteArray("{'count':1,'results':[5]}") << false;
    }
    void strictInvoicesReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        const QJsonDocument d = doc(reply.constData());
        // The value has to keep the document's own shape: calling object() on a list would give an
        // empty object, and the "bare list" row would then test something else.
        const QJsonValue value = d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
        bool read = true;
        // The reader reports a bad reply by throwing, so only whether it threw matters and its
        // result is dropped.
        try {
            CustomerInvoicesPanel::readReply(value);
        } catch (const std::exception &) {
            read = false;
        }
        QCOMPARE(read, ok);
    }

    void statusTones()
    {
        // UNPAID and overdue share a tone whatever their letter case. PARTIALLY_PAID has a
        // different tone from PARTIAL, and an empty status gets a neutral one.
        QCOMPARE(CustomerInvoicesPanel::statusTone("UNPAID"), QColor(0xFFC62828));
        QCOMPARE(CustomerInvoicesPanel::statusTone("overdue"), QColor(0xFFC62828));
        QCOMPARE(CustomerInvoicesPanel::statusTone("PARTIALLY_PAID"), QColor(0xFF388E3C));
        QCOMPARE(CustomerInvoicesPanel::statusTone("PARTIAL"), QColor(0xFFEF6C00));
        QCOMPARE(CustomerInvoicesPanel::statusTone(QString()), QColor(0xFF455A64));
    }

    // Routes the rights refuse show the directory; titles follow the arguments.
    void routesAndTitles()
    {
        // A default CustomersAccess grants none of the three routes tried next, yet the history
        // route stays open to it.
        CustomersAccess none;
        QCOMPARE(CustomersModule::resolveRoute(none, CustomersNav::kPayment), CustomersNav::kList);
        QCOMPARE(CustomersModule::resolveRoute(none, CustomersNav::kNew), CustomersNav::kList);
        QCOMPARE(CustomersModule::resolveRoute(none, QStringLiteral("/quotation-editor")),
                 CustomersNav::kList);
        QCOMPARE(CustomersModule::resolveRoute(none, CustomersNav::kHistory),
                 CustomersNav::kHistory);
        const CustomersAccess admin = CustomersAccess::admin();
        QCOMPARE(CustomersModule::resolveRoute(admin, CustomersNav::kSaleEditor),
                 CustomersNav::kSaleEditor);
        // The sale id must be a whole number to count as editing an existing invoice: "12" does,
        // while "1.5" gives the title for a new one.
        QCOMPARE(CustomersModule::titleFor(CustomersNav::kNewInvoice, {{"saleId", "12"}}),
                 QStringLiteral("Invoice Editor"));
        QCOMPARE(CustomersModule::titleFor(CustomersNav::kNewInvoice, {{"saleId", "1.5"}}),
                 QStringLiteral("New Invoice"));
        // A name that is present but null is passed over for full_name; with no customer argument
        // at all the title is the plain "Statement".
        QVariantMap customer{{"name", QVariant()}, {"full_name", "Full Name"}};
        QCOMPARE(CustomersModule::titleFor(CustomersNav::kHistoryDetail, {{"customer", customer}}),
                 QStringLiteral("Full Name"));
        QCOMPARE(CustomersModule::titleFor(CustomersNav::kHistoryDetail, {}),
                 QStringLiteral("Statement"));
        // Commas are dropped before parsing, and text that is no number gives an empty optional
        // and not zero.
        QCOMPARE(CustomersModule::decimalOrNull(QStringLiteral("1,250.5"))->toText(),
                 QStringLiteral("1250.5"));
        QCOMPARE(CustomersModule::decimalOrNull(QStringLiteral("abc")), std::nullopt);
    }
};

MIRVANTO_TEST_MAIN(TestCustomerReaders)
#include "tst_customer_readers.moc"

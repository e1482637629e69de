/*
 * Checks the functions that turn payment rows, customers, accounts, errors and route arguments
 * from the server's JSON into what the page shows and posts, without a server or a page. Most
 * tests build objects from JSON text with the small helpers below, pass them to one function and
 * compare the resulting text or ids. The row functions share one base currency, which
 * initTestCase() sets to USD before the other tests run; the totals and the order of the breakdown
 * depend on it.
 */
#include "core/network/http_failure.h"
#include "features/admin/sales/customer_payments/costumer_payment_rows.h"
#include "features/admin/sales/customer_payments/costumer_payments_api.h"
#include "features/admin/sales/customer_payments/costumer_payments_page.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace mirvanto;
namespace rows = mirvanto::costumer_payment_rows;

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a test's JSON shows up
// as missing fields.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// An element that is not an object becomes an empty one, so the positions in the list stay those
// of the JSON array.
QList<QJsonObject> list(const char *json)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out << v.toObject();
    return out;
}

// Packs the failure the way errText() takes it, as an exception pointer. The kind is the same for
// all cases; message and body decide the text.
std::exception_ptr failure(int status, const QByteArray &body, const QString &message = {})
{
    return std::make_exception_ptr(
        HttpFailure(HttpFailure::Kind::BadResponse, message, status, body));
}

} // namespace

class TestCustomerPaymentsRows : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    // The rows of a dollar business.
    void initTestCase() { rows::setBaseCurrency(QStringLiteral("USD")); }

    // Rows fall into one receipt only with the same customer, status, payment date, reference
    // (blank and case ignored) and creation minute; newest receipt first, untimed last.
    void grouping()
    {
        // Rows 1 and 2 share the minute 10:05 and the reference "cash" once blanks and case are
        // dropped. Row 3 comes one second after row 2 but in the next minute, and row 4 differs by
        // its status alone. Rows 5 and 6 have no time, and a missing note equals a blank one.
        const auto groups = rows::paymentHistoryGroups(list(R"([
            {"id": 1, "customer": 7, "payment_date": "2024-05-02", "note": "Cash ", "created_at": "2024-05-02T10:05:10Z"},
            {"id": 2, "customer": 7, "payment_date": "2024-05-02", "note": "cash", "created_at": "2024-05-02T10:05:59Z"},
            {"id": 3, "customer": 7, "payment_date": "2024-05-02", "note": "cash", "created_at": "2024-05-02T10:06:00Z"},
            {"id": 4, "customer": 7, "payment_date": "2024-05-02", "note": "cash", "status": "APPROVED", "created_at": "2024-05-02T10:05:30Z"},
            {"id": 5, "customer": 8},
            {"id": 6, "customer": 8, "note": " "},
            {"id": 7, "customer": 9, "created_at": "2024-06-01T08:00:00Z"}
        ])"));
        // Reduces the groups to their ids, so that one comparison covers the order of the receipts
        // and the order of the rows inside them.
        QList<QList<int>> ids;
        for (const auto &g : groups) {
            QList<int> in;
            for (const auto &r : g.rows)
                in << r.value("id").toInt();
            ids << in;
        }
        const QList<QList<int>> expected = {{7}, {3}, {1, 2}, {4}, {5, 6}};
        QCOMPARE(ids, expected);
        // Index 3 is the receipt with row 4 alone. Rows 1 and 2 carry no status and still count as
        // drafts, so a missing status means draft.
        QCOMPARE(rows::paymentGroupStatus(groups[3]), QStringLiteral("APPROVED"));
        QCOMPARE(rows::draftPaymentIds(groups[2]), (QList<qint64>{1, 2}));
        QVERIFY(rows::draftPaymentIds(groups[3]).isEmpty());
    }

    // USD first, other codes in order, totals above 0 only; sums are exact.
    void breakdownAndTotals_data()
    {
        // The usd column is the plain decimal text of the sum, without grouping or padding, so
        // lost or surplus digits are visible in it.
        QTest::addColumn<QString>("rowsJson");
        QTest::addColumn<QString>("breakdown");
        QTest::addColumn<QString>("usd");
        QTest::addColumn<QString>("number");
        // Row 43 names no currency and counts as dollars: 2.35 + 10 = 12.35. Without payment
        // numbers the first row's id is used, and the second row adds no "+1".
        QTest::newRow("usd and slsh")
            << R"([{"id": 42, "currency": "SLSH", "amount": "20000", "amount_usd": "2.35"},
                   {"id": 43, "amount": "10"}])"
            << "10.00USD  |  20,000SLSH"
            << "12.35"
            << "#42";
        // The currency may also come as currency_kind in small letters. A foreign row without
        // amount_usd adds 0 to the dollar total; it is not converted here.
        QTest::newRow("slsh without usd figure")
            << R"([{"id": 5, "currency_kind": "slsh", "amount": 50000}])"
            << "50,000SLSH"
            << "0"
            << "#5";
        // A negative total is left out like a zero one, and with neither a number nor an id the
        // receipt shows a dash.
        QTest::newRow("nothing above zero")
            << R"([{"amount": "0"}, {"currency": "EUR", "amount": "-3"}])"
            << "-"
            << "0"
            << "-";
        // 0.1 + 0.2 + 0.7 + 1000 = 1001, with the comma in the last amount read as grouping. The
        // blank payment number is skipped, leaving three: the first is shown and the other two are
        // counted as "+2".
        QTest::newRow("tenths add up exactly")
            << R"([{"amount": "0.1", "payment_no": "P-1"}, {"amount": "0.2", "payment_no": "P-2"},
                   {"amount": "0.7", "payment_no": " "}, {"amount": "1,000.00", "payment_no": "P-4"}])"
            << "1,001.00USD"
            << "1001"
            << "P-1 +2";
        // Past what millionths in 64 bits hold (9.2 * 10^12), and digits a double cannot keep.
        QTest::newRow("large sums")
            << R"([{"id": 8, "currency": "SLSH", "amount": "6000000000000", "amount_usd": "46367851.6"},
                   {"id": 9, "currency": "SLSH", "amount": "6000000000000", "amount_usd": "0.000001"},
                   {"id": 10, "amount": "1234567890123.004999"}])"
            << "1,234,567,890,123.00USD  |  12,000,000,000,000SLSH"
            << "1234614257974.605"
            << "#8";
    }
    void breakdownAndTotals()
    {
        QFETCH(QString, rowsJson);
        QFETCH(QString, breakdown);
        QFETCH(QString, usd);
        QFETCH(QString, number);
        // The bytes from toUtf8() live until the end of this statement, and list() has parsed them
        // by then.
        PaymentHistoryGroup group{list(rowsJson.toUtf8().constData())};
        QCOMPARE(rows::paymentGroupBreakdown(group), breakdown);
        // In the large row the sum is 46367851.6 + 0.000001 + 1234567890123.004999 =
        // 1234614257974.605, so the smallest part must survive beside the largest.
        QCOMPARE(rows::paymentGroupUsd(group).toText(), usd);
        QCOMPARE(rows::paymentGroupPaymentNo(group), number);
    }

    void customerFields()
    {
        // The two customers use different keys for the same things, "name" and "customer_name" for
        // example, and the lookups have to cope with both.
        const QList<QJsonObject> customers = list(R"([
            {"id": 7, "name": "Zeta", "mobile": "555", "avatar_url": "https:\/\/x\/a.png"},
            {"id": 1234, "customer_name": "Big Co", "code": "-", "mail": "b@c.d"}])");
        // The row gives the customer's id as text while the list has the number 7; they must still
        // match.
        const QJsonObject byId = obj(R"({"customer": "7", "customer_avatar_url": "  "})");
        QCOMPARE(rows::paymentCustomerName(byId, customers), QStringLiteral("Zeta"));
        QCOMPARE(rows::paymentCustomerPhone(byId, customers), QStringLiteral("555"));
        QCOMPARE(rows::paymentCustomerEmail(byId, customers), QStringLiteral("-"));
        // The id of a customer without a code is padded to three digits, 7 to "CUST-007", and this
        // goes before the fallback passed in.
        QCOMPARE(rows::paymentCustomerCode(byId, QStringLiteral("#1"), customers),
                 QStringLiteral("CUST-007"));
        // A blank own picture takes the customer's, not the row's next key.
        QCOMPARE(rows::paymentCustomerAvatarUrl(byId, customers).value_or(QString()),
                 QStringLiteral("https://x/a.png"));
        // Here the customer is an object inside the row. The dash stored as the code in the list
        // counts as no code, and an id longer than three digits is kept whole.
        const QJsonObject nested = obj(R"({"customer": {"id": 1234, "customer_name": "Big Co"}})");
        QCOMPARE(rows::paymentCustomerCode(nested, QString(), customers),
                 QStringLiteral("CUST-1234"));
        // An id that is not in the list gives a dash, not an empty name.
        QCOMPARE(rows::paymentCustomerName(obj(R"({"customer": 99})"), customers),
                 QStringLiteral("-"));
        // With no customer at all there is no id to build a code from, so the fallback is used.
        QCOMPARE(rows::paymentCustomerCode(obj("{}"), QStringLiteral("CUST-9"), customers),
                 QStringLiteral("CUST-9"));
        // A balance that cannot be read does not end the search: "n/a" is passed over and the next
        // key is taken, with its comma dropped.
        QCOMPARE(rows::pickCustomerBalanceUsd(
                     obj(R"({"account_balance": "n/a", "balance": "1,250.5"})")),
                 *Decimal::parse(u"1250.5"));
        // The filter sheet finds codes, the payment picker balances as written.
        const QJsonObject owing =
            obj(R"({"id": 3, "name": "Ali", "code": "C-77", "balance_usd": 1234.5})");
        // Blanks around the search text and the case of its letters do not matter.
        QVERIFY(rows::matchesFilterSearch(owing, QStringLiteral(" c-77 ")));
        QVERIFY(!rows::matchesFilterSearch(owing, QStringLiteral("1,234.50")));
        // The balance arrives as the number 1234.5 but is searched in the form shown to the user,
        // "1,234.50".
        QVERIFY(rows::matchesPickerSearch(owing, QStringLiteral("1,234.50")));
        QVERIFY(!rows::matchesPickerSearch(owing, QStringLiteral("c-77")));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // A name with no letters to take from gets the fixed "CP", while the dash used for an
        // unknown customer stays a dash.
        QTest::newRow("blank") << "   "
                               << "CP";
        QTest::newRow("dash") << "-"
                              << "-";
        QTest::newRow("one letter") << "z"
                                    << "Z";
        QTest::newRow("one word") << "zeta"
                                  << "ZE";
        // Runs of spaces make no empty words, and words after the second are ignored.
        QTest::newRow("spaces") << "  north   star  trading "
                                << "NS";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(rows::paymentInitials(name), initials);
    }

    // What is posted: the currency's decimals for amounts, the shortest rate with ".0".
    void postedTexts()
    {
        // Dereferences the parse result without a check, so the literals passed in must be valid
        // decimals.
        const auto d = [](const char *text) { return *Decimal::parse(QString::fromLatin1(text)); };
        // The currency code is accepted in small letters too.
        QCOMPARE(rows::postedAmountText(d("12.5"), QStringLiteral("usd")), QStringLiteral("12.50"));
        QCOMPARE(rows::postedAmountText(d("85000"), QStringLiteral("SLSH")),
                 QStringLiteral("85000"));
        QCOMPARE(rows::postedAmountText(d("1.005"), QStringLiteral("USD")), QStringLiteral("1.01"));
        QCOMPARE(rows::postedRateText(d("8500")), QStringLiteral("8500.0"));
        QCOMPARE(rows::postedRateText(d("0.1")), QStringLiteral("0.1"));
        // Text for display has group separators, text for posting has none: 50000 is shown as
        // "50,000", but 85000 is posted as it is.
        QCOMPARE(rows::fmtCurrencyMoney(d("50000"), QStringLiteral("SLSH")),
                 QStringLiteral("50,000"));
        QCOMPARE(rows::fmtCurrencyMoney(d("1234.5"), QStringLiteral("USD")),
                 QStringLiteral("1,234.50"));
        // A displayed rate drops the ".0" that the posted one needs, and trailing zeros with it.
        QCOMPARE(rows::fmtFx(d("8500")), QStringLiteral("8,500"));
        QCOMPARE(rows::fmtFx(d("129.40")), QStringLiteral("129.4"));
        // Six decimals are kept at most: 0.0000004 vanishes into 0, and .1234565 in the next check
        // is rounded to .123457.
        QCOMPARE(rows::fmtFx(d("0.0000004")), QStringLiteral("0"));
        QCOMPARE(rows::fmtFx(d("1234567890.1234565")), QStringLiteral("1,234,567,890.123457"));
    }

    void errorText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // The message "x" is passed along to show that a readable body is preferred to it.
        QTest::newRow("detail") << QByteArray(R"({"detail": "Session closed"})") << "x"
                                << "Session closed";
        // A general error hides the errors of single fields: "amount" does not appear in the text.
        QTest::newRow("non field")
            << QByteArray(R"({"non_field_errors": ["Too much"], "amount": ["bad"]})") << "x"
            << "Too much";
        // The fields keep the order of the body. A QJsonObject sorts its keys, so walking through
        // one would put account before amount.
        QTest::newRow("fields") << QByteArray(R"({"amount": "bad", "account": "gone"})") << "x"
                                << "amount: bad | account: gone";
        // Lists are written in brackets, and an empty one still appears as "[]" instead of being
        // left out.
        QTest::newRow("list values")
            << QByteArray(R"({"amount": ["bad", "too big"], "account": "gone", "lines": []})")
            << "x"
            << "amount: [bad, too big] | account: gone | lines: []";
        // The body is not JSON and the message is empty, so the fixed text is the last resort.
        QTest::newRow("no map, no message") << QByteArray("<html>") << ""
                                            << "Request failed";
        QTest::newRow("no map") << QByteArray() << "Timed out"
                                << "Timed out";
    }
    void errorText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(rows::errText(failure(400, body, message)), text);
    }

    void listExtraction()
    {
        // The list may be wrapped in an object under "data".
        QCOMPARE(CostumerPaymentsApi::extractList(
                     QJsonDocument::fromJson(R"({"data": [{"id": 1}]})").object())
                     .size(),
                 1);
        // A reply that holds no list is a failure to read it, never an empty list.
        QVERIFY_THROWS_EXCEPTION(HttpFailure,
                                 CostumerPaymentsApi::extractList(QJsonValue(QStringLiteral("x"))));
        // The right key with a single object under it is still not a list and must not be read as
        // one payment.
        QVERIFY_THROWS_EXCEPTION(
            HttpFailure, CostumerPaymentsApi::extractList(
                             QJsonDocument::fromJson(R"({"results": {"id": 1}})").object()));
        // A list whose elements are not objects is refused as a whole, not returned with the odd
        // ones dropped.
        QVERIFY_THROWS_EXCEPTION(
            HttpFailure, CostumerPaymentsApi::extractList(QJsonDocument::fromJson("[1]").array()));
        // Normalizing fills the gaps: the name is made from the id, the currency is put in
        // capitals and the id is repeated under "account".
        const QJsonObject account =
            CostumerPaymentsApi::normalizeAccount(obj(R"({"id": 4, "currency_kind": "slsh"})"));
        QCOMPARE(account.value("name").toString(), QStringLiteral("Account #4"));
        QCOMPARE(account.value("currency_kind").toString(), QStringLiteral("SLSH"));
        QCOMPARE(account.value("account").toInt(), 4);
        // Inactive accounts and accounts without a currency are never offered.
        const auto offered = rows::accountBuckets(
            {CostumerPaymentsApi::normalizeAccount(
                 obj(R"({"id": 1, "currency": "USD", "is_active": false})")),
             CostumerPaymentsApi::normalizeAccount(obj(R"({"id": 2})")),
             CostumerPaymentsApi::normalizeAccount(obj(R"({"id": 3, "currency": "USD"})"))});
        // Account 1 is switched off and account 2 has no currency. Account 3 says nothing about
        // being active, and that counts as active.
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.first().value("id").toInt(), 3);
    }

    // Only the boolean true turns a flag on; a balance text with commas reads; ids are whole.
    void routeArguments()
    {
        // An empty map gives a business id of 0 and no customer, not a customer with the id 0.
        const auto none = CostumerPaymentsPageArgs::fromRouteArgs({});
        QCOMPARE(none.businessId, 0);
        QVERIFY(!none.customerId && !none.autoOpenPayment && !none.filterHistoryBySelectedCustomer);
        // The customer's id is accepted as text, "12", but the flag is not: "true" as a string
        // leaves autoOpenPayment off.
        const auto some =
            CostumerPaymentsPageArgs::fromRouteArgs({{"businessId", 3},
                                                     {"customerId", "12"},
                                                     {"customerName", "Ali"},
                                                     {"customerBalanceUsd", "1,250.50"},
                                                     {"autoOpenPayment", "true"},
                                                     {"filterHistoryBySelectedCustomer", true}});
        QCOMPARE(some.businessId, 3);
        QCOMPARE(some.customerId.value_or(0), 12);
        QCOMPARE(some.customerName.value_or(QString()), QStringLiteral("Ali"));
        // With value_or() a balance that was not read becomes a default Decimal and fails the
        // comparison, instead of an empty optional being dereferenced.
        QCOMPARE(some.customerBalanceUsd.value_or(Decimal()), *Decimal::parse(u"1250.5"));
        QVERIFY(!some.autoOpenPayment);
        QVERIFY(some.filterHistoryBySelectedCustomer);
        // An unreadable balance is left unset, since a 0 would claim that the customer owes
        // nothing.
        QVERIFY(!CostumerPaymentsPageArgs::fromRouteArgs({{"customerBalanceUsd", "abc"}})
                     .customerBalanceUsd);
        // An id that is not a whole number names no customer: never the one it rounds to.
        const auto fractional =
            CostumerPaymentsPageArgs::fromRouteArgs({{"businessId", 3.0}, {"customerId", 12.7}});
        QVERIFY(!fractional.customerId);
        // Even 3.0 gives 0 because it is held as a double; the integer 3 was accepted above.
        QCOMPARE(fractional.businessId, 0);
    }
};

MIRVANTO_TEST_MAIN(TestCustomerPaymentsRows)
#include "tst_customer_payments_rows.moc"

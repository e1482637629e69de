/*
 * Checks how supplier JSON becomes Supplier and SupplierBalance values, how a Supplier is written
 * back, how its fields are worded for display, and what SuppliersApi sends and makes of each
 * reply. Record and display tests call functions on literals. Client tests register a reply on
 * m_server, run the call through waitForTask and then read the recorded request; registering the
 * same route again sets the reply for the next call. Failures are compared as text through
 * failureText, which stands on the exceptions the tasks throw.
 */
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/suppliers/supplier.h"
#include "features/admin/suppliers/supplier_display.h"
#include "features/admin/suppliers/suppliers_api.h"
#include "platform/user_facing_error.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// JSON written with single quotes, which read more easily in a test.
QByteArray j(const char *text)
{
    // Every single quote is swapped, so a value with an apostrophe can't be written this way.
    return QByteArray(text).replace('\'', '"');
}

// Broken JSON, or JSON that is not an object, gives an empty object, so a comparison against a
// mistyped literal fails on its fields and not on the syntax.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// Runs a task to its end and gives the text of the std::exception it throws. The value of a task
// that succeeds is dropped and "no failure" returned, so tests that care just about failing
// compare against that text.
template <typename T> QString failureText(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// A supplier with its main fields filled, used as the state before an edit. The second phone is
// left blank on purpose of the update test, which expects blank fields to stay out of the body,
// and id 9 matches the suppliers/9/ routes.
Supplier fullSupplier()
{
    Supplier s;
    s.id = 9;
    s.companyName = QStringLiteral("Acme");
    s.contactName = QStringLiteral("Ali");
    s.phone = QStringLiteral("063 1234567");
    s.email = QStringLiteral("a@acme.example");
    s.payTermDays = 30;
    s.note = QStringLiteral("weekly");
    return s;
}

} // namespace

// The supplier record (reading, the request bodies, balances, display rules) and the suppliers
// REST client against the fake server.
class TestSuppliersApi : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        // listsSuppliers expects this value back in the Authorization header as "Bearer token".
        ApiClient::setAuthToken(QStringLiteral("token"));
    }
    // Dropping the recorded requests matters to listsSuppliers, which expects the count to be
    // exactly one after its first call.
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    // Odd values in these fields fall back instead of failing the record: an unreadable pay term
    // becomes none, a null name becomes empty and a null active flag means active.
    // refusesBrokenRecords holds the cases that do fail.
    void readsLenientFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("payTerm"); // -1: none
        QTest::addColumn<bool>("active");
        QTest::newRow("plain")
            << j("{'id':1,'company_name':'A','pay_term_days':30,'is_active':true}") << "A" << 30
            << true;
        // Text is accepted when it is a plain whole number. "30.0", 30.5 and "30 days" below are
        // not, and they give no term at all, not a rounded one.
        QTest::newRow("term as text") << j("{'id':1,'pay_term_days':'30'}") << "" << 30 << true;
        QTest::newRow("term 30.0 text") << j("{'id':1,'pay_term_days':'30.0'}") << "" << -1 << true;
        QTest::newRow("term 30.5") << j("{'id':1,'pay_term_days':30.5}") << "" << -1 << true;
        QTest::newRow("term word") << j("{'id':1,'pay_term_days':'30 days'}") << "" << -1 << true;
        QTest::newRow("term empty") << j("{'id':1,'pay_term_days':''}") << "" << -1 << true;
        QTest::newRow("name null") << j("{'id':1,'company_name':null}") << "" << -1 << true;
        QTest::newRow("active null") << j("{'id':1,'is_active':null}") << "" << -1 << true;
        QTest::newRow("active false") << j("{'id':1,'is_active':false}") << "" << -1 << false;
        // Flags as other servers write them are read as what they say.
        QTest::newRow("active text true") << j("{'id':1,'is_active':'true'}") << "" << -1 << true;
        QTest::newRow("active 1") << j("{'id':1,'is_active':1}") << "" << -1 << true;
        QTest::newRow("active 0") << j("{'id':1,'is_active':0}") << "" << -1 << false;
        QTest::newRow("active text no") << j("{'id':1,'is_active':'no'}") << "" << -1 << false;
    }
    void readsLenientFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(int, payTerm);
        QFETCH(bool, active);
        const Supplier s = Supplier::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(s.companyName, name);
        // Presence is compared before the value, since -1 in the data stands for none and there is
        // then nothing to dereference.
        QCOMPARE(s.payTermDays.has_value(), payTerm >= 0);
        if (payTerm >= 0) QCOMPARE(*s.payTermDays, qint64(payTerm));
        QCOMPARE(s.isActive, active);
        // What was read as active is written back as active.
        QCOMPARE(s.toPayload().value("is_active").toBool(), active);
    }

    // The id must be a JSON number without a fraction, and text fields must hold text. This is
    // stricter than the pay term, which may come as text: here '7' is refused where a term of '30'
    // is read.
    void refusesBrokenRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no id") << j("{'company_name':'A'}");
        QTest::newRow("id as text") << j("{'id':'7'}");
        QTest::newRow("fractional id") << j("{'id':7.5}");
        QTest::newRow("phone as number") << j("{'id':7,'phone':631234}");
        QTest::newRow("note as object") << j("{'id':7,'note':{}}");
        QTest::newRow("name as number") << j("{'id':7,'company_name':5}");
    }
    void refusesBrokenRecords()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(UserFacingError,
                                 Supplier::fromJson(QJsonDocument::fromJson(json).object()));
    }

    void writesCreateAndUpdateBodies()
    {
        Supplier s;
        s.companyName = QStringLiteral("  Acme  ");
        s.contactName = QStringLiteral("   ");
        s.phone = QStringLiteral(" 063 123 ");
        s.payTermDays = 0;
        s.isActive = false;
        const QJsonObject body = s.toPayload();
        // Fields that are blank, like the contact name of three spaces, are left out, while filled
        // ones keep their outer blanks. A pay term of 0 is a value and is sent, and so is a false
        // active flag.
        QCOMPARE(body, obj("{'company_name':'  Acme  ','is_active':false,'phone':' 063 123 ',"
                           "'pay_term_days':0}"));

        // An update sends what the user cleared, and leaves alone what was blank before.
        Supplier before = fullSupplier();
        Supplier after = before;
        // A null string and a string of blanks both count as cleared, and both go out as empty
        // text below.
        after.contactName = QString();
        after.email = QStringLiteral("  ");
        after.payTermDays.reset();
        const QJsonObject update = after.toUpdatePayload(before);
        // A QJsonValue made from a null QString is an empty JSON string, not a JSON null, so
        // cleared text fields are sent as "".
        QCOMPARE(update.value("contact_name"), QJsonValue(QString()));
        QCOMPARE(update.value("email"), QJsonValue(QString()));
        // A number has no empty form, so a cleared pay term goes out as null. The key has to be
        // there, since leaving it out would tell the server nothing about the change.
        QVERIFY(update.contains("pay_term_days") && update.value("pay_term_days").isNull());
        // The body is not a bare difference: the note is the same before and after, and is sent
        // all the same.
        QCOMPARE(update.value("note").toString(), QStringLiteral("weekly"));
        // Blank before and blank after, so it is left out.
        QVERIFY(!update.contains("phone_alt"));
        QVERIFY(!update.contains("id"));
        QCOMPARE(after.copyWith(44).id, qint64(44));
    }

    // Expected values are in cents. They cover which key supplies the balance, how totals fill in
    // for a missing one, and that the conversion is exact.
    void readsBalances_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<qint64>("original");
        QTest::addColumn<qint64>("settled");
        QTest::newRow("text with comma")
            << j("{'balance':'1,234.50'}") << qint64(123450) << qint64(0) << qint64(0);
        // The first key that is present decides, even when its value is null: amount_due gives 0
        // and the 5 under due is not used.
        QTest::newRow("first present key wins")
            << j("{'amount_due':null,'due':5}") << qint64(0) << qint64(0) << qint64(0);
        // With no balance in the reply it is worked out as purchases minus payments, 100 - 40 =
        // 60, and the two amounts also serve as the totals.
        QTest::newRow("difference") << j("{'total_purchases':100,'total_paid':40}") << qint64(6000)
                                    << qint64(10000) << qint64(4000);
        // The settled total of 30 is kept as given, but the balance still uses total_paid: 100 -
        // 40 = 60, not 100 - 30 = 70. The original total takes the place of the missing
        // total_purchases.
        QTest::newRow("difference keeps the reply's totals")
            << j("{'original_total':100,'settled_total':30,'total_paid':40}") << qint64(6000)
            << qint64(10000) << qint64(3000);
        QTest::newRow("empty") << j("{}") << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("cents exact")
            << j("{'balance':0.1,'original_total':'0.2'}") << qint64(10) << qint64(20) << qint64(0);
        // 1.005 has to round up to 101 cents. As a double it lies slightly below 1.005, so
        // multiplying by 100 and rounding would give 100; the conversion has to work on the
        // decimal digits.
        QTest::newRow("past a double's digits")
            << j("{'balance':'12,345,678,901,234.56','original_total':1.005}")
            << qint64(1234567890123456) << qint64(101) << qint64(0);
    }
    void readsBalances()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, balance);
        QFETCH(qint64, original);
        QFETCH(qint64, settled);
        const SupplierBalance b =
            SupplierBalance::fromJson(3, QJsonDocument::fromJson(json).object());
        QCOMPARE(b.balanceCents, balance);
        QCOMPARE(b.originalTotalCents, original);
        QCOMPARE(b.settledTotalCents, settled);
    }

    void wordsFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // A detail text is used alone, even when field errors stand beside it.
        QTest::newRow("detail wins") << 400 << j("{'phone':['bad'],'detail':'Nope'}") << "Nope";
        // Phone comes before email as in the body, although QJsonObject sorts its keys and would
        // put email first, so the order can't be taken from a parsed QJsonObject. Texts of one
        // field are joined with a blank, and x is skipped because its value is no text.
        QTest::newRow("field lines in the server's order")
            << 400 << j("{'phone':['Too long.','Digits only.'],'email':'Invalid.','x':3}")
            << "phone: Too long.\nemail: Invalid.";
        // When nothing in the body is text, the body itself, in compact form, becomes the message.
        QTest::newRow("only a number") << 400 << j("{'code':5}") << "{\"code\":5}";
        QTest::newRow("list body") << 400 << j("['One','Two']") << "One, Two";
        // The fixed sentence about logging in stands in for a missing body. The next row shows
        // that a detail from the server takes its place.
        QTest::newRow("401 without body")
            << 401 << QByteArray() << "401 Unauthorized - please log in again.";
        QTest::newRow("401 with detail")
            << 401 << j("{'detail':'Token expired'}") << "Token expired";
    }
    void wordsFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // An empty column value picks a reply with no body at all, which is a different case from
        // an empty JSON value.
        m_server.on("GET", "suppliers/",
                    body.isEmpty() ? FakeReply::empty(status) : FakeReply::json(status, body));
        QCOMPARE(failureText(SuppliersApi::fetchSuppliers()), text);
    }

    // The server is stopped before the call, so there is no reply to take words from. The exact
    // text is left open; it must not be empty or start with the name of the exception type.
    void noConnectionIsWorded()
    {
        m_server.stop();
        const QString text = failureText(SuppliersApi::fetchSuppliers());
        QVERIFY2(!text.isEmpty() && text != QStringLiteral("no failure"), qPrintable(text));
        QVERIFY(!text.startsWith(QStringLiteral("HttpFailure")));
    }

    void listsSuppliers()
    {
        m_server.on("GET", "suppliers/",
                    FakeReply::json(200, j("{'results':[{'id':2,'company_name':'B'},"
                                           "{'id':1,'company_name':'A'}],"
                                           "'next':'http://x/api/suppliers/?page=2'}")));
        // The term is trimmed before it is sent. The rows keep the order of the reply, B before A,
        // so sorting is left to the server through the ordering parameter.
        const auto rows = waitForTask(SuppliersApi::fetchSuppliers(QStringLiteral("  acme  ")));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).companyName, QStringLiteral("B"));
        QCOMPARE(m_server.requestCount(), 1); // the "next" link is not followed
        const FakeRequest req = m_server.lastRequest();
        QCOMPARE(req.path, QStringLiteral("/api/suppliers/"));
        QCOMPARE(req.queryValue("ordering"), QStringLiteral("company_name"));
        QCOMPARE(req.queryValue("q"), QStringLiteral("acme"));
        QCOMPARE(req.header("Authorization"), QStringLiteral("Bearer token"));

        // A term of blanks leaves out the q parameter altogether instead of sending it empty.
        waitForTask(SuppliersApi::fetchSuppliers(QStringLiteral("   ")));
        QVERIFY(!m_server.lastRequest().hasQuery("q"));
    }

    void readsListShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: the call fails
        QTest::newRow("bare list") << j("[{'id':1},{'id':2}]") << 2;
        QTest::newRow("page") << j("{'results':[{'id':1}],'next':null}") << 1;
        // A reply that holds no list is a failure to read it, never "no suppliers".
        QTest::newRow("under data") << j("{'data':[{'id':1}]}") << -1;
        QTest::newRow("results an object") << j("{'results':{'id':1}}") << -1;
        // One bad element fails the whole list; the good rows beside it are not returned on their
        // own.
        QTest::newRow("an element that is no object") << j("[{'id':1},3]") << -1;
        QTest::newRow("a row without id") << j("[{'id':1},{'company_name':'x'}]") << -1;
        QTest::newRow("not json") << QByteArray("<html>oops</html>") << -1;
    }
    void readsListShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        m_server.on("GET", "suppliers/", FakeReply::json(200, body));
        // The wording is not fixed for these replies, just that the call fails.
        if (count < 0) {
            QVERIFY(failureText(SuppliersApi::fetchSuppliers()) != QStringLiteral("no failure"));
            return;
        }
        QCOMPARE(waitForTask(SuppliersApi::fetchSuppliers()).size(), count);
    }

    // Goes through one call of each kind, checking the method, path and body sent and the supplier
    // read from the reply. The last two steps repeat the update and the create with replies that
    // must fail.
    void getsCreatesAndUpdates()
    {
        m_server.on("GET", "suppliers/9/",
                    FakeReply::json(200, j("{'id':9,'company_name':'Acme'}")));
        QCOMPARE(waitForTask(SuppliersApi::fetchSupplier(9)).companyName, QStringLiteral("Acme"));

        m_server.on("POST", "suppliers/",
                    FakeReply::json(201, j("{'id':12,'company_name':'New'}")));
        Supplier fresh;
        fresh.companyName = QStringLiteral("New");
        const Supplier created = waitForTask(SuppliersApi::createSupplier(fresh));
        // The id comes from the reply; the supplier that was passed in had none set.
        QCOMPARE(created.id, qint64(12));
        FakeRequest req = m_server.lastRequest();
        QCOMPARE(req.method, QByteArray("POST"));
        // An otherwise empty supplier sends its name and the active flag, which is true by
        // default. The id is not part of the body.
        QCOMPARE(req.jsonObject(), obj("{'company_name':'New','is_active':true}"));

        m_server.on("PATCH", "suppliers/9/",
                    FakeReply::json(200, j("{'id':9,'company_name':'Acme'}")));
        // Differs from the earlier state in the note alone, so the body must carry the note as
        // empty text for the server to clear it.
        Supplier edited = fullSupplier();
        edited.note = QString();
        waitForTask(SuppliersApi::updateSupplier(edited, fullSupplier()));
        req = m_server.lastRequest();
        QCOMPARE(req.method, QByteArray("PATCH"));
        QCOMPARE(req.path, QStringLiteral("/api/suppliers/9/"));
        QCOMPARE(req.jsonObject().value("note"), QJsonValue(QString()));

        // A successful status is not enough: an update whose reply is not an object fails.
        m_server.on("PATCH", "suppliers/9/", FakeReply::json(200, j("[1]")));
        QVERIFY(failureText(SuppliersApi::updateSupplier(edited)) != QStringLiteral("no failure"));
        // Field errors on a create are worded by the same rules as in wordsFailures, with the
        // field name in front.
        m_server.on("POST", "suppliers/",
                    FakeReply::json(400, j("{'company_name':['This field may not be blank.']}")));
        QCOMPARE(failureText(SuppliersApi::createSupplier(fresh)),
                 QStringLiteral("company_name: This field may not be blank."));
    }

    // An HTTP error does not throw here but gives a zero balance with the server's text in the
    // note, so a caller tells a failed lookup from a real zero by the note. A 200 reply of the
    // wrong shape, such as the empty list at the end, still fails.
    void balanceNeverFailsOnHttp()
    {
        m_server.on("GET", "suppliers/4/balance/", FakeReply::json(200, j("{'balance':'12.5'}")));
        QCOMPARE(waitForTask(SuppliersApi::fetchSupplierBalance(4)).balanceCents, qint64(1250));

        m_server.on("GET", "suppliers/4/balance/", FakeReply::json(500, j("{'detail':'Boom'}")));
        const SupplierBalance failed = waitForTask(SuppliersApi::fetchSupplierBalance(4));
        QCOMPARE(failed.supplierId, qint64(4));
        QCOMPARE(failed.balanceCents, qint64(0));
        QCOMPARE(failed.note.value_or(QString()), QStringLiteral("Boom"));

        m_server.on("GET", "suppliers/4/balance/", FakeReply::json(200, j("[]")));
        QVERIFY(failureText(SuppliersApi::fetchSupplierBalance(4)) != QStringLiteral("no failure"));
    }

    // Each row names the function to call in `kind`. Phone numbers are reduced to their digits and
    // grouped again, and how they are grouped depends on whether a 252 number can be made out.
    void displayRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shown");
        QTest::newRow("phone +252") << "phone"
                                    << "+252 63 4123456"
                                    << "+252 63 412 3456";
        // A leading 00 is read like a plus sign, so 00 252 and +252 give the same text.
        QTest::newRow("phone 00 252") << "phone"
                                      << "00 252 634123456"
                                      << "+252 63 412 3456";
        // A single leading 0 in front of nine digits is dropped and replaced by +252.
        QTest::newRow("phone leading 0") << "phone"
                                         << "0 634123456"
                                         << "+252 63 412 3456";
        QTest::newRow("phone nine digits") << "phone"
                                           << "634123456"
                                           << "+252 63 412 3456";
        // The groups are taken from the end, four digits and then three, with the rest in front:
        // 63412345 becomes 6 341 2345, and nine digits give 63 412 3456.
        QTest::newRow("phone eight digits") << "phone"
                                            << "63412345"
                                            << "+252 6 341 2345";
        // Too few digits after 252 for that pattern, so they are grouped in threes from the left.
        QTest::newRow("phone 252 short") << "phone"
                                         << "252 1234"
                                         << "+252 123 4";
        QTest::newRow("phone 252 alone") << "phone"
                                         << "252"
                                         << "+252";
        // Too short to be completed with a country code, so the leading 0 stays and the seven
        // digits are grouped in threes.
        QTest::newRow("phone short with 0") << "phone"
                                            << "0 631234"
                                            << "063 123 4";
        QTest::newRow("phone ten digits") << "phone"
                                          << "6312345678"
                                          << "631 234 567 8";
        // Other country codes keep the plus but are not split off: all twelve digits are grouped
        // in threes, giving +441 and not +44.
        QTest::newRow("phone other country") << "phone"
                                             << "+44 12 3456 7890"
                                             << "+441 234 567 890";
        QTest::newRow("phone no digits") << "phone"
                                         << "n/a"
                                         << "-";
        QTest::newRow("initials one word") << "initials"
                                           << "acme"
                                           << "A";
        QTest::newRow("initials blanks") << "initials"
                                         << "   "
                                         << "?";
        // Initials use the first and the last word, so "sea" and "fish" add nothing.
        QTest::newRow("initials four words") << "initials"
                                             << "red sea fish co"
                                             << "RC";
        // The 23 letters kept are followed by two blanks in the input, and the result must not end
        // in one.
        QTest::newRow("mobile name cut") << "mobile"
                                         << "Abcdefghijklmnopqrstuvw  xyz1234"
                                         << "Abcdefghijklmnopqrstuvw";
    }
    void displayRules()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, shown);
        // A new kind needs a line of its own here.
        if (kind == QStringLiteral("phone")) QCOMPARE(supplier_display::phone(input), shown);
        if (kind == QStringLiteral("initials")) QCOMPARE(supplier_display::initials(input), shown);
        if (kind == QStringLiteral("mobile")) QCOMPARE(supplier_display::mobileName(input), shown);
    }

    // One supplier is changed step by step, so each check builds on the fields set before it.
    void codesAndAddresses()
    {
        Supplier s;
        s.id = 7;
        // The id is padded to three digits, and a longer one such as 1234 below is not cut. The
        // second argument plays no part while the supplier has an id.
        QCOMPARE(supplier_display::code(s, 1), QStringLiteral("SUP-007"));
        s.id = 1234;
        QCOMPARE(supplier_display::code(s, 1), QStringLiteral("SUP-1234"));
        // Without an id the second argument takes its place: 3 gives SUP-003.
        s.id = 0;
        QCOMPARE(supplier_display::code(s, 3), QStringLiteral("SUP-003"));
        // A code of the supplier's own, trimmed, wins over both the id and the second argument.
        s.code = QStringLiteral("  S-9 ");
        QCOMPARE(supplier_display::code(s, 3), QStringLiteral("S-9"));
        QCOMPARE(supplier_display::address(s), QStringLiteral("-"));
        // Blank parts are skipped and the others trimmed before they are joined, so no stray comma
        // stands in front of Hargeisa.
        s.address = QStringLiteral("  ");
        s.area = QStringLiteral(" Hargeisa ");
        s.country = QStringLiteral("Somaliland");
        QCOMPARE(supplier_display::address(s), QStringLiteral("Hargeisa, Somaliland"));
    }
};

MIRVANTO_TEST_MAIN(TestSuppliersApi)
#include "tst_suppliers_api.moc"

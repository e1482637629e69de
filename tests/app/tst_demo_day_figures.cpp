// A day of the demo business whose base currency is the Kenyan shilling, as the client speaks
// to the server: the cashier opens a session on a fresh backend, sells with a discount, sells on
// credit and takes the debt later, turns a quotation into an invoice and counts the drawer. The
// list, the customer's balance and the session's expected cash must add up to what was sold
// and paid; the owner's money figures come in the business's own base.

#include "support/demo_backend_process.h"
#include "support/test_main.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <memory>

using namespace mirvanto::test;

namespace {

// Takes an amount as a JSON number or as a decimal string such as "17.14". A missing field, or
// text that is not a number, comes out as 0, so a sum over rows treats it as nothing and the
// totals compared later show the gap.
double amountOf(const QJsonValue &v)
{
    return v.isDouble() ? v.toDouble() : v.toString().toDouble();
}

// Rows of a reply that is a list or a page of one.
QJsonArray rowsOf(const QJsonValue &body)
{
    // An object without "results" gives an empty array, so a loop over the rows of an error reply
    // runs zero times and the caller must notice that nothing was found.
    return body.isArray() ? body.toArray() : body.toObject().value("results").toArray();
}

} // namespace

// The slots are one story told in order: Qt Test runs them as declared, and later ones use the
// session, customer and starting balance that earlier ones stored. Moving a slot, or running one
// alone, leaves those fields at 0.
class TestDemoDayFigures : public mirvanto::test::TestCase
{
    Q_OBJECT

public:
    TestDemoDayFigures()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    QNetworkAccessManager m_network;
    // Bearer token of whoever signed in last; while it is empty, send() leaves the Authorization
    // header out.
    QByteArray m_token;
    // Branch id sent as X-Branch-ID. Empty means that the header is left out, which is how the
    // owner's request at the end is made.
    QByteArray m_branch;
    // Id of the session opened by the first slot; 0 means none was opened, and the sales slot
    // checks for that before it goes on.
    qint64 m_session = 0;
    qint64 m_customer = 0;
    // The customer's balance before the credit sale. It is kept across slots because the later
    // payment must bring the balance back to exactly this value.
    double m_balanceBefore = 0;

    // What send() returns. A body that is not JSON becomes an empty object, so field lookups on it
    // give empty strings and zeros instead of failing.
    struct Reply
    {
        int status = 0;
        QJsonValue body;
    };

    // One blocking request with the current token and branch. The default body is a JSON null, not
    // an undefined value, and its toObject() is empty, so a POST without a body carries "{}"; a
    // GET is sent with no bytes. `path` follows "/api/" directly, so it has no leading slash and
    // may end in a query string.
    Reply send(const QByteArray &verb, const QString &path, const QJsonValue &body = {})
    {
        QNetworkRequest request(QUrl(m_backend.url() + QStringLiteral("/api/") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!m_token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + m_token);
        if (!m_branch.isEmpty()) request.setRawHeader("X-Branch-ID", m_branch);
        const QByteArray bytes =
            body.isUndefined() ? QByteArray()
            : body.isArray()   ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        // The reply is owned here and deleted on return, so its status and bytes are copied into
        // `out` before that.
        std::unique_ptr<QNetworkReply> reply(
            m_network.sendCustomRequest(request, verb, verb == "GET" ? QByteArray() : bytes));
        // The server's answer, not time, ends the wait.
        QEventLoop loop;
        // Connected before the finished check, and the loop is entered just when the reply is
        // still running: exec() on a reply that had already finished would wait for a signal that
        // has already passed.
        connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        out.body = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        return out;
    }

    bool signIn(const QString &user)
    {
        // The previous user's token is dropped first, so the login request goes out without an
        // Authorization header and a refused login cannot leave the old user signed in.
        m_token.clear();
        // The demo accounts' passwords follow their names: "cashier" signs in with "demo-cashier".
        const Reply login = send("POST", "accounts/login/",
                                 QJsonObject{{"identity", user}, {"password", "demo-" + user}});
        m_token = login.body.toObject().value("access").toString().toUtf8();
        return login.status == 200 && !m_token.isEmpty();
    }

    // A draft of the session with one line, approved after its payment (none: on credit).
    qint64 sell(const QJsonObject &line, const QString &paid, qint64 customer = 0)
    {
        QJsonObject draft{{"warehouse", 1}};
        // The key is left out for customer 0, which makes the sale one without a named customer.
        if (customer > 0) draft.insert("customer", customer);
        const Reply made = send("POST", "sales/", draft);
        // 0 stands for failure throughout this method; callers check for an id above 0.
        if (made.status != 201) return 0;
        const qint64 id = made.body.toObject().value("id").toInteger();
        if (send("POST", QStringLiteral("sales/%1/add_item/").arg(id), line).status >= 300)
            return 0;
        // The payment is recorded while the sale is still a draft. With an empty `paid` the step
        // is skipped and the whole total stays due after approval.
        if (!paid.isEmpty() && !pay(id, paid)) return 0;
        return send("POST", QStringLiteral("sales/%1/approve/").arg(id)).status == 200 ? id : 0;
    }

    // Records a payment in shillings against a sale that is not yet approved. The rate is "1"
    // because the payment currency is the base currency itself.
    bool pay(qint64 sale, const QString &amount)
    {
        return send("POST", "sale-payment-lines/",
                    QJsonObject{{"sale", sale},
                                {"account", 1},
                                {"currency", "KES"},
                                {"amount_native", amount},
                                {"fx_rate_used", "1"}})
                   .status < 300;
    }

    // Reads the balance from the customer list; the large page size is there to get the customer
    // on the first page. Despite its name, "balance_usd" holds base currency here: a payment of
    // 25.00 KES later cancels a rise of 25.00 in it.
    double balanceOf(qint64 customer)
    {
        for (const QJsonValue &v : rowsOf(send("GET", "customers/?page_size=1000").body))
            if (v.toObject().value("id").toInteger() == customer)
                return amountOf(v.toObject().value("balance_usd"));
        // Not found. A real 0 balance stays distinct from this, and the sales slot rejects a
        // negative starting balance.
        return -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() skips the test slots of the class as well, so they need no
        // check of their own.
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(
            m_backend.start(&error, {QStringLiteral("--base-currency"), QStringLiteral("KES")}),
            qPrintable(error));
    }

    void cleanupTestCase()
    {
        // Kept-alive connections are closed before the server is asked to stop.
        m_network.clearConnectionCache();
        // cleanupTestCase() also runs after a skip, when no backend was started, hence the
        // condition.
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    // The owner's seeded session is open in another branch: the cashier's branch has none, and
    // the cashier opens one.
    void aCashierOpensASessionOnAFreshBackend()
    {
        QVERIFY(signIn("cashier"));
        // Set after the sign-in, so the login itself carries no branch; the requests that follow
        // are made in branch 2.
        m_branch = "2";
        QCOMPARE(send("GET", "sessions/current/").status, 404);
        // The opening 10.00 is the first part of the 108.89 expected when the drawer is counted.
        const Reply opened = send("POST", "sessions/open/",
                                  QJsonObject{{"shift", 1}, {"opening_expected_usd", "10.00"}});
        QCOMPARE(opened.status, 201);
        m_session = opened.body.toObject().value("id").toInteger();
        QCOMPARE(send("GET", "sessions/current/").body.toObject().value("id").toInteger(),
                 m_session);
        // One open session a branch: a second is refused.
        QCOMPARE(send("POST", "sessions/open/", QJsonObject{{"shift", 1}}).status, 400);
    }

    void theDaysSalesAddUp()
    {
        // Qt Test goes on to the next slot after a failed one, so this stops the sales from
        // running without a session.
        QVERIFY(m_session > 0);
        // 2 x 9.52 less 10 % is 17.136: 17.14, paid in full.
        const qint64 discounted = sell(QJsonObject{{"line_type", "PRODUCT"},
                                                   {"product", 1},
                                                   {"qty", "2"},
                                                   {"unit_price_usd", "9.52"},
                                                   {"discount_percent", "10"}},
                                       "17.14");
        QVERIFY(discounted > 0);

        m_customer = 2;
        // Read before the credit sale, since the sale's effect is checked as a difference and not
        // as a fixed balance.
        m_balanceBefore = balanceOf(m_customer);
        QVERIFY(m_balanceBefore >= 0);
        const qint64 credit = sell(QJsonObject{{"line_type", "PRODUCT"},
                                               {"product", 1},
                                               {"qty", "1"},
                                               {"unit_price_usd", "25.00"}},
                                   QString(), m_customer);
        QVERIFY(credit > 0);
        // The till's invoice is the customer's debt at once.
        QCOMPARE(balanceOf(m_customer), m_balanceBefore + 25.0);

        // The quotation is for customer 1, so it does not disturb the balance of customer 2 that
        // is being followed. It names no unit and no session; the checks below show that the
        // invoice gets both.
        const Reply quote =
            send("POST", "sales/quotations/",
                 QJsonObject{{"warehouse", 1},
                             {"customer", 1},
                             {"items", QJsonArray{QJsonObject{{"source", "PRODUCT"},
                                                              {"product", 1},
                                                              {"qty", "1"},
                                                              {"unit_price", "56.75"},
                                                              {"unit_currency", "KES"}}}}});
        QCOMPARE(quote.status, 201);
        const Reply invoice = send("POST", QStringLiteral("sales/quotations/%1/to-invoice/")
                                               .arg(quote.body.toObject().value("id").toInteger()));
        QCOMPARE(invoice.status, 201);
        const qint64 fromQuote = invoice.body.toObject().value("id").toInteger();
        // The invoice must belong to the open session, otherwise the session's list below would
        // hold two sales and not three.
        QCOMPARE(invoice.body.toObject().value("session").toInteger(), m_session);
        // The sale is fetched again by its id to read its items. If there are none, first() gives
        // an undefined value and the unit check below fails.
        const QJsonObject full =
            send("GET", QStringLiteral("sales/%1/").arg(fromQuote)).body.toObject();
        const QJsonObject quotedLine = full.value("items").toArray().first().toObject();
        QVERIFY(!quotedLine.value("unit_code").toString().isEmpty());
        QCOMPARE(quotedLine.value("unit_factor_to_base").toString(), QStringLiteral("1"));
        // Paid before approval, in the same order as in sell(), so this sale adds nothing to what
        // is due.
        QVERIFY(pay(fromQuote, "56.75"));
        QCOMPARE(send("POST", QStringLiteral("sales/%1/approve/").arg(fromQuote)).status, 200);

        // The list of the session: its totals and balances are what was sold and paid.
        const QJsonArray listed =
            rowsOf(send("GET", QStringLiteral("sales/?session=%1").arg(m_session)).body);
        // The discounted sale, the credit sale and the invoice made from the quotation.
        QCOMPARE(listed.size(), 3);
        double total = 0, paid = 0, due = 0;
        for (const QJsonValue &v : listed) {
            const QJsonObject sale = v.toObject();
            total += amountOf(sale.value("grand_total_usd"));
            paid += amountOf(sale.value("amount_paid_usd"));
            due += amountOf(sale.value("amount_due_usd"));
            if (sale.value("id").toInteger() == discounted) {
                // Compared as text, so the two decimals count too: "17.1" or "0" would fail.
                QCOMPARE(sale.value("grand_total_usd").toString(), QStringLiteral("17.14"));
                QCOMPARE(sale.value("amount_due_usd").toString(), QStringLiteral("0.00"));
            }
        }
        // Compared in whole cents because sums of doubles can be off in the last bits. Total 17.14
        // + 25.00 + 56.75 = 98.89; paid 17.14 + 56.75 = 73.89; due 25.00, the credit sale alone.
        QCOMPARE(qRound64(total * 100), qint64(9889));
        QCOMPARE(qRound64(paid * 100), qint64(7389));
        QCOMPARE(qRound64(due * 100), qint64(2500));
    }

    // The debt is paid into the session later the same day.
    void theCreditSaleIsPaidLater()
    {
        // Naming the drawer session is what ties this money to the day's cash; the expected amount
        // checked in the next slot includes it.
        const Reply made = send("POST", "customer-payments/",
                                QJsonObject{{"customer", m_customer},
                                            {"drawer_session", m_session},
                                            {"account", 1},
                                            {"currency", "KES"},
                                            {"amount", "25.00"}});
        QCOMPARE(made.status, 201);
        const qint64 id = made.body.toObject().value("id").toInteger();
        // Creating the payment and approving it are separate requests; the balance is compared
        // after both.
        QCOMPARE(send("POST", QStringLiteral("customer-payments/%1/approve/").arg(id)).status, 200);
        QCOMPARE(balanceOf(m_customer), m_balanceBefore);
    }

    // Expected: the opening 10.00, the sales' payments 73.89 and the debt paid 25.00.
    void theCloseBalancesWhatWasTaken()
    {
        const QJsonObject preview =
            send("GET", QStringLiteral("expected-preview/?session_id=%1").arg(m_session))
                .body.toObject();
        QCOMPARE(preview.value("expected_usd").toString(), QStringLiteral("108.89"));
        // Takes the first bucket in shillings; once an id is set, later matches are passed over.
        // The id then serves as the "account" of the count line.
        qint64 bucket = 0;
        for (const QJsonValue &v : rowsOf(send("GET", "buckets/").body))
            if (bucket == 0 && v.toObject().value("currency_kind").toString() == "KES")
                bucket = v.toObject().value("id").toInteger();
        QVERIFY(bucket > 0);
        // Counts exactly the expected 108.89, so the difference must be "0.00". The rates are
        // empty because the one line is already in the base currency.
        const Reply count =
            send("POST", "counts/",
                 QJsonObject{{"session", m_session},
                             {"date", QDate::currentDate().toString(Qt::ISODate)},
                             {"expected_usd", "108.89"},
                             {"fx_rates_used", QJsonObject{}},
                             {"lines", QJsonArray{QJsonObject{{"account", bucket},
                                                              {"amount_native", "108.89"}}}}});
        QCOMPARE(count.status, 201);
        QCOMPARE(count.body.toObject().value("base_currency").toString(), QStringLiteral("KES"));
        QCOMPARE(count.body.toObject().value("difference_usd").toString(), QStringLiteral("0.00"));
        const qint64 id = count.body.toObject().value("id").toInteger();
        // Approving the count closes the session, which is why the request for the current one
        // answers 404 afterwards, as it did before the opening.
        QCOMPARE(send("POST", QStringLiteral("counts/%1/approve/").arg(id), QJsonObject{}).status,
                 200);
        QCOMPARE(send("GET", "sessions/current/").status, 404);
    }

    // The owner's purchases are summed in the business's base: a shilling invoice of 1,275,000
    // at 8,500 a base unit is 150.00 KES.
    void theOwnersFiguresAreInTheBase()
    {
        QVERIFY(signIn("owner"));
        // Drops the cashier's branch, so the purchases are asked for without X-Branch-ID.
        m_branch.clear();
        const QJsonObject page = send("GET", "purchases/?page_size=1000").body.toObject();
        QCOMPARE(page.value("summary").toObject().value("base_currency").toString(),
                 QStringLiteral("KES"));
        bool found = false;
        for (const QJsonValue &v : rowsOf(page)) {
            const QJsonObject p = v.toObject();
            // No purchase may be in dollars in a shilling business; a failure prints the number of
            // the purchase concerned.
            QVERIFY2(p.value("currency").toString() != "USD",
                     qPrintable(p.value("po_number").toString()));
            if (p.value("po_number").toString() == "PO-SL-201") {
                found = true;
                QCOMPARE(p.value("grand_total_base").toString(), QStringLiteral("150.00"));
            }
        }
        // Without this, a list that lacks the purchase would pass, since its total is compared
        // just when the row turns up.
        QVERIFY(found);
    }
};

MIRVANTO_TEST_MAIN(TestDemoDayFigures)
#include "tst_demo_day_figures.moc"

// A day of the demo business in shillings, recorded over HTTP against the demo backend alone:
// sales in two currencies, a return, a customer's payment, a purchase with a dollar line and its
// payment, stock moved, adjusted and counted, a service usage, a money expense and a disposal.
// Then every report, dashboard and list that shows a figure of the day is read: each shows the
// same figure to the cent, and each moved by exactly what the day recorded.

#include "core/money/decimal.h"
#include "platform/loadable_module.h"
#include "platform/xlsx/zip_archive_api.h"
#include "support/demo_backend_process.h"
#include "support/test_main.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using mirvanto::Decimal;
using mirvanto::test::DemoBackendProcess;

namespace {

// A field that is missing or cannot be read becomes an invalid Decimal rather than zero, so
// theBooksAgree() can tell an absent figure from a real 0.00.
Decimal amount(const QJsonValue &v)
{
    return Decimal::fromJson(v).value_or(Decimal::invalid());
}

// Builds an expected amount from a whole number of cents, so no binary fraction is involved:
// cents(41260) is 412.60.
Decimal cents(qint64 c)
{
    return Decimal::fromMinorUnits(c, 2);
}

// Lists arrive either as a bare array or as an object with its rows under "results"; both end up
// as one array. An error object without "results" gives an empty array, so callers that need rows
// must check for that themselves.
QJsonArray rowsOf(const QJsonValue &body)
{
    return body.isArray() ? body.toArray() : body.toObject().value("results").toArray();
}

// A report's summary figure by its label.
Decimal summaryOf(const QJsonObject &report, const QString &label)
{
    // The label must match exactly and the first match wins. Renaming a label in a report
    // therefore shows up here as an invalid figure.
    for (const QJsonValue &v : report.value("summary").toArray())
        if (v.toObject().value("label").toString() == label)
            return amount(v.toObject().value("value"));
    return Decimal::invalid();
}

// Every figure of the books that the day's records should move, as the replies show them.
struct Figures
{
    // Names ending in a report, list or dashboard are separate readings of overlapping facts, kept
    // apart so theBooksAgree_data() can set one against the other. The members that figures() sums
    // row by row start from a default Decimal.
    Decimal plRevenue, plExpenses, expensesReport, salesReport;
    Decimal expensesList, reportMoneyExpenses, servicesRevenue, servicesExpenses;
    Decimal dashboardSales, dashboardServices, dashboardReturns, dashboardDebts, dashboardSpent;
    Decimal purchasesTotal, purchasesOpen, reportPurchases, reportPayables;
    Decimal drawerBalance, drawerTransactions, expectedCash;
};

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one backend and the
// members below. initTestCase() takes the figures before the day, theDayIsRecorded() writes the
// documents, and the later slots compare what the backend then shows. Moving a check above
// theDayIsRecorded(), or recording another document in it, changes the differences expected
// further down.
class TestDemoBooks : public mirvanto::test::TestCase
{
    Q_OBJECT

public:
    TestDemoBooks()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;
    QNetworkAccessManager m_network;
    // Empty until the login reply is read; send() adds the Authorization header only once it is
    // set, so the login request itself goes out without one.
    QByteArray m_token;
    // The open session whose expected cash is followed. The refund and the customer's payment name
    // it explicitly.
    qint64 m_session = 0;
    // A USD account of branch 1, looked up at the start because its id is not fixed here as that
    // of the shilling drawer, account 1, is.
    qint64 m_dollarDrawer = 0;
    // The figures as they stood before the day. The demo data already holds documents of its own,
    // so what the day did is seen as the difference from these.
    Figures m_before;
    // What the day recorded.
    qint64 m_dollarSale = 0;
    // Set by theDayIsRecorded() once the backend has given the product its id.
    qint64 m_newProduct = 0;
    Decimal m_costBefore;
    int m_lowInHarbour = -1;

    // Counts the low stock items of warehouse 2. A missing figure gives -1, and since the later
    // check expects the first reading plus one, a figure missing both times fails (-1 against 0)
    // instead of passing.
    int lowInHarbour()
    {
        return get("inventory/dashboard/summary/?warehouse=2")
            .value("kpis")
            .toObject()
            .value("low_stock_items")
            .toInt(-1);
    }

    // The raw bytes are kept beside the parsed body because the exported sheet and the backup are
    // not plain JSON documents; for those the body is just an empty object.
    struct Reply
    {
        int status = 0;
        QJsonValue body;
        QByteArray bytes;
    };

    // Makes the asynchronous network call behave as a blocking one: a local event loop runs until
    // the reply finishes, so each step of the day is done before the next begins. The unique_ptr
    // frees the reply on return, after its status and bytes have been copied out.
    Reply send(const QByteArray &verb, const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(QUrl(m_backend.url() + QStringLiteral("/api/") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!m_token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + m_token);
        // A GET carries no payload; the other verbs send at least an empty JSON object.
        const QByteArray bytes =
            verb == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, verb, bytes));
        QEventLoop loop;
        connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished will not emit finished() again, so entering the loop
        // then would wait for a signal that has passed.
        if (!reply->isFinished()) loop.exec();
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.bytes = reply->readAll();
        const QJsonDocument doc = QJsonDocument::fromJson(out.bytes);
        // Bytes that do not parse leave a null document, whose object() is empty. Lookups on the
        // body then yield undefined values rather than failing.
        out.body = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        return out;
    }

    // For replies whose top level is an object. A bare array would come back as an empty object,
    // which is why lists are read with send() and rowsOf().
    QJsonObject get(const QString &path) { return send("GET", path).body.toObject(); }

    // The id of what a POST made; 0 (and a warning with the reply) when it failed.
    qint64 made(const QString &path, const QJsonObject &body)
    {
        const Reply reply = send("POST", path, body);
        // The check in the calling slot shows only its own expression, so the path, status and
        // reply are logged here, where they are still known.
        if (reply.status >= 300) qWarning() << path << reply.status << reply.bytes;
        return reply.status < 300 ? reply.body.toObject().value("id").toInteger() : 0;
    }

    // For actions such as approve or apply, and for edits, where the caller needs no id from the
    // reply.
    bool ok(const QByteArray &verb, const QString &path, const QJsonObject &body = {})
    {
        const Reply reply = send(verb, path, body);
        if (reply.status >= 300) qWarning() << path << reply.status << reply.bytes;
        return reply.status < 300;
    }

    static QString today() { return QDate::currentDate().toString(Qt::ISODate); }
    // The first day of the current month; on 17 May 2024 this is 2024-05-01.
    static QString monthStart()
    {
        const QDate d = QDate::currentDate();
        return QDate(d.year(), d.month(), 1).toString(Qt::ISODate);
    }
    // The month to date, as the reports take it. The figures from before the day use the same
    // range, so earlier documents of the month cancel out in the differences.
    static QString period()
    {
        return QStringLiteral("start_date=%1&end_date=%2").arg(monthStart(), today());
    }

    // An approved sale of one line with one payment line (none: on credit).
    qint64 sell(const QJsonObject &line, const QJsonObject &payment = {}, qint64 customer = 0)
    {
        // The order of the steps matters: the draft must exist before a line or payment can refer
        // to it, and both are added before the approval. Any step that fails ends the sale with 0,
        // and callers check for an id above 0.
        QJsonObject draft{{"warehouse", 1}};
        // Without a customer the key is left out altogether instead of being sent as 0.
        if (customer > 0) draft.insert("customer", customer);
        const qint64 id = made("sales/", draft);
        if (id <= 0 || !ok("POST", QStringLiteral("sales/%1/add_item/").arg(id), line)) return 0;
        if (!payment.isEmpty()) {
            // The payment is described before the sale exists, so its sale id is added to a copy
            // here.
            QJsonObject paid = payment;
            paid.insert("sale", id);
            if (made("sale-payment-lines/", paid) <= 0) return 0;
        }
        return ok("POST", QStringLiteral("sales/%1/approve/").arg(id)) ? id : 0;
    }

    // A payment into account 1, the shilling drawer. The rate is 1 because the backend is started
    // with KES as its base currency.
    static QJsonObject shillings(const QString &paid)
    {
        return QJsonObject{
            {"account", 1}, {"currency", "KES"}, {"amount_native", paid}, {"fx_rate_used", "1"}};
    }

    // Finds the account in the accounts list and takes the balance shown there. An id that is not
    // among the rows returned gives an invalid amount.
    Decimal accountBalance(qint64 id)
    {
        for (const QJsonValue &v : rowsOf(send("GET", "payments/accounts/?page_size=200").body))
            if (v.toObject().value("id").toInteger() == id)
                return amount(v.toObject().value("balance"));
        return Decimal::invalid();
    }

    // Reads the same period from several reports, dashboards and lists and records nothing itself,
    // so it can be called before, during and after the day. It needs the login token and m_session
    // to be set first. Fields whose names end in _usd hold base currency amounts, shillings in
    // this run: the sale of 10 dollars reads 1294.00 in such a field.
    Figures figures()
    {
        Figures f;
        const QJsonObject pl = get("reports/profit-loss/?" + period());
        f.plRevenue = summaryOf(pl, "Net revenue");
        f.plExpenses = summaryOf(pl, "Operating expenses");
        const QJsonObject expenses = get("reports/expenses/?" + period());
        f.expensesReport = summaryOf(expenses, "Approved expenses");
        // The report mixes several kinds of spending in its first section. Only rows of kind
        // EXPENSE belong to the Expenses module, so of the day's spending this sum takes the
        // 412.60 for water but not the 60.00 of the car wash.
        for (const QJsonValue &v :
             expenses.value("sections").toArray().first().toObject().value("rows").toArray())
            if (v.toObject().value("kind").toString() == "EXPENSE")
                f.reportMoneyExpenses += amount(v.toObject().value("amount_usd"));
        // The sales report's own total, compared later with the P&L revenue and with the sales
        // dashboard.
        f.salesReport = summaryOf(get("reports/sales/?" + period()), "Net sales");
        for (const QJsonValue &v :
             rowsOf(send("GET",
                         QStringLiteral("expenses/?from=%1&to=%2&status=APPROVED&page_size=1000")
                             .arg(monthStart(), today()))
                        .body))
            // A row the server gives no base figure for is converted by the client: left out.
            if (const QJsonValue base = v.toObject().value("amount_base"); base.isString())
                f.expensesList += amount(base);
        const QJsonObject services =
            get(QStringLiteral("dashboard/overview/?from=%1&to=%2").arg(monthStart(), today()))
                .value("kpis")
                .toObject();
        f.servicesRevenue = amount(services.value("revenue_usd"));
        f.servicesExpenses = amount(services.value("expenses_usd"));
        const QJsonObject sales = get(QStringLiteral("sales/dashboard/?range=custom&start_date=%1"
                                                     "&end_date=%2")
                                          .arg(monthStart(), today()));
        const QJsonObject salesSummary = sales.value("sales_summary").toObject();
        f.dashboardSales = amount(salesSummary.value("total_sales_usd"));
        f.dashboardReturns = amount(salesSummary.value("sales_returns_usd"));
        f.dashboardDebts = amount(salesSummary.value("customer_payments_usd"));
        f.dashboardServices =
            amount(sales.value("service_summary").toObject().value("revenue_usd"));
        // The dashboard's spending is added up item by item, so that theBooksAgree_data() can hold
        // the sum against the services dashboard's single total.
        for (const QJsonValue &v : sales.value("service_expenses_by_item").toArray())
            f.dashboardSpent += amount(v.toObject().value("expenses_usd"));
        // The list's own summary is used rather than its rows, limited to invoices so that it
        // covers what the report calls "Purchase Invoices".
        const QJsonObject purchases =
            get(QStringLiteral("purchases/?document_type=INVOICE&date_from=%1&date_to=%2")
                    .arg(monthStart(), today()))
                .value("summary")
                .toObject();
        f.purchasesTotal = amount(purchases.value("total_base"));
        f.purchasesOpen = amount(purchases.value("balance_base"));
        const QJsonObject payables = get("reports/purchases-payables/?" + period());
        f.reportPurchases = summaryOf(payables, "Purchase Invoices");
        f.reportPayables = summaryOf(payables, "Outstanding payables");
        f.drawerBalance = accountBalance(1);
        // Rebuilds the drawer's movement from its transactions, to be compared with the balance
        // the account itself shows. Each transaction has two sides with an amount of their own:
        // amount_to is added when account 1 receives and amount_from is taken off when it pays.
        for (const QJsonValue &v :
             rowsOf(send("GET", "payments/transactions/?page_size=1000").body)) {
            const QJsonObject t = v.toObject();
            // Only approved transactions count towards the sum; one in any other state is passed
            // over.
            if (t.value("status").toString() != "APPROVED") continue;
            if (t.value("to_account").toInteger() == 1)
                f.drawerTransactions += amount(t.value("amount_to"));
            if (t.value("from_account").toInteger() == 1)
                f.drawerTransactions -= amount(t.value("amount_from"));
        }
        f.expectedCash =
            amount(get(QStringLiteral("expected-preview/?session_id=%1").arg(m_session))
                       .value("expected_usd"));
        return f;
    }

private Q_SLOTS:
    // The order is fixed by what each step needs: the backend runs before the login, the token
    // comes before the other reads, and m_session is known before figures() asks for its expected
    // cash. Without the demo backend the whole case is skipped.
    void initTestCase()
    {
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(
            m_backend.start(&error, {QStringLiteral("--base-currency"), QStringLiteral("KES")}),
            qPrintable(error));
        // The token becomes a member at once, so the requests that follow are sent as the
        // logged-in owner.
        m_token = send("POST", "accounts/login/",
                       QJsonObject{{"identity", "owner"}, {"password", "demo-owner"}})
                      .body.toObject()
                      .value("access")
                      .toString()
                      .toUtf8();
        QVERIFY(!m_token.isEmpty());
        m_session = get("sessions/current/").value("id").toInteger();
        QVERIFY(m_session > 0);
        // The loop does not stop at a match, so with several USD accounts in branch 1 the last one
        // listed is used.
        for (const QJsonValue &v : rowsOf(send("GET", "payments/accounts/?page_size=200").body))
            if (v.toObject().value("currency").toString() == "USD" &&
                v.toObject().value("branch").toInteger() == 1)
                m_dollarDrawer = v.toObject().value("id").toInteger();
        QVERIFY(m_dollarDrawer > 0);
        // Read now because the goods receipt of the day changes this product's average cost, and
        // stockFollowsItsDocuments() needs the cost from before.
        m_costBefore = amount(get("products/products/1/").value("avg_cost"));
        m_lowInHarbour = lowInHarbour();
        // The last step of the setup: anything recorded before this call would not show as part of
        // the day.
        m_before = figures();
    }

    void cleanupTestCase()
    {
        // Drops the cached keep-alive connections before the backend is asked to stop.
        m_network.clearConnectionCache();
        // Qt Test calls this slot even after initTestCase() has skipped, when no backend was
        // started, so availability is asked again.
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    // The amounts recorded here are the source of the totals in theBooksAgree_data(); changing one
    // means working out those totals again. A failed check leaves the slot at once, and the
    // documents after it are then missing from the later figures.
    void theDayIsRecorded()
    {
        // 2 x 9.52 less 10 % is 17.136: 17.14 in shillings, paid in full.
        QVERIFY(sell(QJsonObject{{"line_type", "PRODUCT"},
                                 {"product", 1},
                                 {"qty", "2"},
                                 {"unit_price_usd", "9.52"},
                                 {"discount_percent", "10"}},
                     shillings("17.14")) > 0);
        // A line of 10 dollars (1,294.00 at 129.40), paid in dollars into the dollar drawer.
        m_dollarSale = sell(QJsonObject{{"line_type", "PRODUCT"},
                                        {"product", 2},
                                        {"qty", "1"},
                                        {"unit_currency", "USD"},
                                        {"unit_price", "10"}},
                            QJsonObject{{"account", m_dollarDrawer},
                                        {"currency", "USD"},
                                        {"amount_native", "10"},
                                        {"fx_rate_used", "0.0077279753"}});
        // The payment's rate is given as dollars per shilling: 1 / 129.40 is 0.0077279753, so 10
        // dollars settle the 1,294.00 in full. The id is kept for the checks of the dollar line
        // and of the backup.
        QVERIFY(m_dollarSale > 0);
        // 2 x 5.00, one of them brought back: 5.00 refunded from the drawer.
        const qint64 returned = sell(
            QJsonObject{
                {"line_type", "PRODUCT"}, {"product", 3}, {"qty", "2"}, {"unit_price_usd", "5"}},
            shillings("10.00"));
        QVERIFY(returned > 0);
        // A return names the sold line, not the product, so the sale is read back for the id the
        // backend gave that line.
        const QJsonArray lines =
            get(QStringLiteral("sales/%1/").arg(returned)).value("items").toArray();
        QVERIFY(!lines.isEmpty());
        // Refunded from account 1 within the session, so the session's expected cash drops by 5.00
        // once the return is approved.
        const qint64 refund = made(
            "sale-returns/",
            QJsonObject{{"sale", returned},
                        {"refund_account", 1},
                        {"drawer_session", m_session},
                        {"items",
                         QJsonArray{QJsonObject{{"sale_item", lines.first().toObject().value("id")},
                                                {"qty", "1"}}}}});
        QVERIFY(refund > 0);
        QVERIFY(ok("POST", QStringLiteral("sale-returns/%1/approve/").arg(refund)));
        // A sale on credit, paid later into the session.
        QVERIFY(sell(QJsonObject{{"line_type", "PRODUCT"},
                                 {"product", 1},
                                 {"qty", "1"},
                                 {"unit_price_usd", "31.27"}},
                     {}, 2) > 0);
        // The payment covers the whole sale on credit. Because it names the session, its 31.27 is
        // part of the cash expected there.
        const qint64 receipt = made("customer-payments/", QJsonObject{{"customer", 2},
                                                                      {"drawer_session", m_session},
                                                                      {"account", 1},
                                                                      {"currency", "KES"},
                                                                      {"amount", "31.27"}});
        QVERIFY(receipt > 0);
        QVERIFY(ok("POST", QStringLiteral("customer-payments/%1/approve/").arg(receipt)));
        // A draft's payment is not in the drawer yet.
        const Decimal expected = figures().expectedCash;
        // This sale is never approved. It stays a draft for the rest of the run, and its 3.00 is
        // in none of the totals expected later.
        const qint64 draft = made("sales/", QJsonObject{{"warehouse", 1}});
        QVERIFY(draft > 0);
        QVERIFY(ok(
            "POST", QStringLiteral("sales/%1/add_item/").arg(draft),
            QJsonObject{
                {"line_type", "PRODUCT"}, {"product", 1}, {"qty", "1"}, {"unit_price_usd", "3"}}));
        QJsonObject draftPayment = shillings("3.00");
        draftPayment.insert("sale", draft);
        QVERIFY(made("sale-payment-lines/", draftPayment) > 0);
        // All figures are read again only for this one; it must equal the reading taken just
        // before the draft.
        QCOMPARE(figures().expectedCash, expected);

        // A purchase in shillings with a line of 10 dollars, paid 500.00 from the drawer, and its
        // dollar line received.
        const qint64 purchase =
            made("purchases/", QJsonObject{{"supplier", 1}, {"warehouse", 1}, {"currency", "KES"}});
        QVERIFY(purchase > 0);
        // The line keeps its own currency inside a shilling purchase: 10 dollars at 129.40 enter
        // the books as 1,294.00.
        const qint64 line = made("purchase-items/", QJsonObject{{"purchase", purchase},
                                                                {"item_kind", "PRODUCT"},
                                                                {"product", 1},
                                                                {"qty_ordered", "1"},
                                                                {"unit_cost_native", "10.00"},
                                                                {"currency", "USD"}});
        QVERIFY(line > 0);
        QVERIFY(ok("POST", QStringLiteral("purchases/%1/approve/").arg(purchase)));
        // The payment is a document of its own and is approved separately. Paying 500.00 of
        // 1,294.00 leaves 794.00 open, which is the movement expected of the payables.
        const qint64 payment = made(QStringLiteral("purchases/%1/cash_payment/").arg(purchase),
                                    QJsonObject{{"money_account", 1}, {"amount", "500.00"}});
        QVERIFY(payment > 0);
        QVERIFY(ok("POST", QStringLiteral("purchase-payments/%1/approve/").arg(payment)));
        // Receiving is separate from buying: the receipt is made, given its line and then applied.
        // stockFollowsItsDocuments() checks the product's cost after it.
        const qint64 goods =
            made("goods-receipts/", QJsonObject{{"purchase", purchase}, {"warehouse", 1}});
        QVERIFY(goods > 0);
        QVERIFY(made("goods-receipt-items/",
                     QJsonObject{{"receipt", goods}, {"purchase_item", line}, {"qty", "1"}}) > 0);
        QVERIFY(ok("POST", QStringLiteral("goods-receipts/%1/apply/").arg(goods)));

        // A new product: 10 in by an adjustment, 3 moved to the other store, 6 counted of 7.
        m_newProduct = made(
            "products/products/",
            QJsonObject{{"name", "Books test kettle"}, {"sku", "BTK-1"}, {"selling_price", "12"}});
        QVERIFY(m_newProduct > 0);
        // A new product has no balance row until something moves it, so the rows found later come
        // from the documents below.
        QCOMPARE(rowsOf(send("GET", "inventory/balances/?search=BTK-1").body).size(), 0);
        // The draft is made empty, its items are set by a PATCH, and the approval comes last; the
        // transfer below takes the same three steps.
        const qint64 adjustment = made("inventory/adjustments/", QJsonObject{{"warehouse", 1}});
        QVERIFY(ok("PATCH", QStringLiteral("inventory/adjustments/%1/").arg(adjustment),
                   QJsonObject{{"items", QJsonArray{QJsonObject{{"product", m_newProduct},
                                                                {"qty_delta", "10"}}}}}));
        QVERIFY(ok("POST", QStringLiteral("inventory/adjustments/%1/approve/").arg(adjustment)));
        // Takes 3 of the 10 out of warehouse 1, leaving 7 there for the count to be compared with.
        const qint64 transfer =
            made("inventory/transfers/", QJsonObject{{"warehouse_from", 1}, {"warehouse_to", 2}});
        QVERIFY(ok("PATCH", QStringLiteral("inventory/transfers/%1/").arg(transfer),
                   QJsonObject{{"items", QJsonArray{QJsonObject{{"product", m_newProduct},
                                                                {"qty", "3"}}}}}));
        QVERIFY(ok("POST", QStringLiteral("inventory/transfers/%1/approve/").arg(transfer)));
        // A count states what was found, not a change: 6 counted where 7 are on the books takes 1
        // off.
        const qint64 count = made("inventory/counts/", QJsonObject{{"warehouse", 1}});
        QVERIFY(ok("POST", QStringLiteral("inventory/counts/%1/add_item/").arg(count),
                   QJsonObject{{"product", m_newProduct}, {"qty_counted", "6"}}));
        // The count is put into REVIEW before it is applied.
        QVERIFY(ok("PATCH", QStringLiteral("inventory/counts/%1/").arg(count),
                   QJsonObject{{"status", "REVIEW"}}));
        QVERIFY(ok("POST", QStringLiteral("inventory/counts/%1/apply/").arg(count)));

        // 2 x 4.375 of products used, and a car wash that used 12.40 of them.
        for (const QJsonObject &used :
             {QJsonObject{
                  {"product", 1}, {"warehouse", 1}, {"qty", "2"}, {"unit_cost_usd", "4.375"}},
              QJsonObject{{"product", 2},
                          {"warehouse", 1},
                          {"service_item", 1},
                          {"qty", "1"},
                          {"unit_cost_usd", "12.40"}}}) {
            // Each round records one usage with a single line. Only the second line names a
            // service item; the first is products used with no service attached, yet both are
            // expected in the services' costs.
            const qint64 usage = made(
                "service-usages/", QJsonObject{{"title", "Books test"}, {"performed_at", today()}});
            QVERIFY(usage > 0);
            // The loop's object is const and the usage's id is only known now, so the id goes into
            // a copy.
            QJsonObject withUsage = used;
            withUsage.insert("usage", usage);
            QVERIFY(made("service-usage-lines/", withUsage) > 0);
            QVERIFY(ok("POST", QStringLiteral("service-usages/%1/approve/").arg(usage)));
        }

        // 412.60 for water from the drawer.
        const QJsonArray categories = rowsOf(send("GET", "expense-categories/").body);
        // Which category is used does not matter to the totals, so the first one listed serves
        // both this expense and the service's.
        QVERIFY(!categories.isEmpty());
        // This goes through the Expenses module, so it moves both that module's list and the
        // report's EXPENSE rows by 412.60.
        const qint64 expense =
            made("expenses/", QJsonObject{{"category", categories.first().toObject().value("id")},
                                          {"amount", "412.60"},
                                          {"currency", "KES"},
                                          {"pay_from", 1},
                                          {"vendor", "Nairobi Water"},
                                          {"expense_date", today()}});
        QVERIFY(expense > 0);
        QVERIFY(ok("POST", QStringLiteral("expenses/%1/approve/").arg(expense), QJsonObject{}));

        // 60.00 paid from the drawer for the car wash's water.
        const qint64 serviceExpense =
            made("service-expenses/",
                 QJsonObject{{"service_item", 1},
                             {"category", categories.first().toObject().value("id")},
                             {"description", "Water for the car wash"},
                             {"amount", "60.00"},
                             {"currency", "KES"},
                             {"pay_from_account", 1}});
        QVERIFY(serviceExpense > 0);
        // This amount counts among the services' expenses and not in the Expenses module's list,
        // which is expected to move by 412.60 alone.
        QVERIFY(ok("POST", QStringLiteral("service-expenses/%1/approve/").arg(serviceExpense)));

        // An asset sold for 700.00 into the drawer.
        qint64 asset = 0;
        // Takes the first active asset; the test on asset keeps a later one from replacing it.
        for (const QJsonValue &v : rowsOf(send("GET", "fixed-assets/?page_size=200").body))
            if (!asset && v.toObject().value("status").toString() == "ACTIVE")
                asset = v.toObject().value("id").toInteger();
        QVERIFY(asset > 0);
        // The proceeds are the one amount expected to come into the drawer's own balance: the
        // sales, the refund and the customer's payment are followed through the session instead.
        QVERIFY(ok("POST", QStringLiteral("fixed-assets/%1/dispose/").arg(asset),
                   QJsonObject{
                       {"proceeds", "700.00"}, {"money_account", 1}, {"effective_date", today()}}));
    }

    // Each figure as every reply shows it, and what the day moved it by.
    void theBooksAgree_data()
    {
        // "shown" and "alsoShown" are one figure from two places, while "moved" and "expected" are
        // the day's change and its known amount. Qt Test calls this function when theBooksAgree()
        // is due, after the day has been recorded, so the rows can be built from live replies.
        QTest::addColumn<QString>("figure");
        QTest::addColumn<Decimal>("shown");
        QTest::addColumn<Decimal>("alsoShown");
        QTest::addColumn<Decimal>("moved");
        QTest::addColumn<Decimal>("expected");
        const Figures now = figures();
        const Figures &was = m_before;
        // 17.14 + 1,294.00 + 10.00 + 31.27 of sales.
        const Decimal sold = cents(135241);
        // Compares full totals, including what the demo data held before. The sale of 10.00 counts
        // in full: the 5.00 brought back is not taken off the expected 1,352.41.
        QTest::newRow("P&L revenue is the sales report's")
            << "revenue" << now.plRevenue << now.salesReport << now.plRevenue - was.plRevenue
            << sold;
        // Here both sides are differences from before the day, so the row checks only that the two
        // places moved alike.
        QTest::newRow("the sales dashboard counts the same sales")
            << "dashboard sales" << now.dashboardSales - was.dashboardSales
            << now.salesReport - was.salesReport << now.dashboardSales - was.dashboardSales << sold;
        // 412.60 of money, 60.00 for a service, 8.75 + 12.40 of products used.
        QTest::newRow("P&L expenses are the Expenses report's")
            << "expenses" << now.plExpenses << now.expensesReport << now.plExpenses - was.plExpenses
            << cents(49375);
        // The Expenses module's share moved in its own list as in the report.
        QTest::newRow("P&L expenses are the Expenses module's and the services dashboard's")
            << "expenses by module" << now.plExpenses
            << now.reportMoneyExpenses + now.servicesExpenses << now.expensesList - was.expensesList
            << cents(41260);
        // The services' costs moved by the products the usages took and the service's water.
        QTest::newRow("the sales dashboard's services are the services dashboard's")
            << "service revenue" << now.dashboardServices << now.servicesRevenue
            << now.servicesExpenses - was.servicesExpenses << cents(8115);
        // Two ways to the same cost: 60.00 of water + 8.75 + 12.40 of products is 81.15.
        QTest::newRow("the sales dashboard's spending by item is the services dashboard's")
            << "service spending" << now.dashboardSpent << now.servicesExpenses
            << now.dashboardSpent - was.dashboardSpent << cents(8115);
        // The total rises by the whole dollar line, 1,294.00, whatever has been paid on it.
        QTest::newRow("purchases list total is the purchases report's")
            << "purchases" << now.purchasesTotal << now.reportPurchases
            << now.purchasesTotal - was.purchasesTotal << cents(129400);
        // Only the unpaid part is left here: 1,294.00 - 500.00 = 794.00.
        QTest::newRow("open payables are the purchases report's")
            << "payables" << now.purchasesOpen << now.reportPayables
            << now.purchasesOpen - was.purchasesOpen << cents(79400);
        // Out: the expenses and the supplier payment; in: the disposal's proceeds.
        QTest::newRow("the drawer moves by its transactions")
            << "drawer" << now.drawerBalance - was.drawerBalance
            << now.drawerTransactions - was.drawerTransactions
            << now.drawerBalance - was.drawerBalance << cents(-27260);
        // 17.14 + 1,294.00 + 10.00 paid, 31.27 of debt paid, 5.00 refunded.
        QTest::newRow("the session expects what was approved")
            << "expected cash" << now.expectedCash - was.expectedCash
            << now.dashboardDebts - was.dashboardDebts + cents(132114) -
                   (now.dashboardReturns - was.dashboardReturns)
            << now.expectedCash - was.expectedCash << cents(134741);
    }
    void theBooksAgree()
    {
        QFETCH(Decimal, shown);
        QFETCH(Decimal, alsoShown);
        QFETCH(Decimal, moved);
        QFETCH(Decimal, expected);
        // Must come before the comparisons: two missing figures would both be invalid, give the
        // same text and so appear to agree.
        QVERIFY2(shown.isValid() && alsoShown.isValid(), "a figure is missing from a reply");
        // Comparing texts makes a failure print both amounts as they read.
        QCOMPARE(shown.toText(), alsoShown.toText());
        QCOMPARE(moved.toText(), expected.toText());
    }

    // Checks that the sale keeps both currencies side by side. unit_price_slsh and line_total hold
    // the line's own 10 dollars, while the fields ending in _usd hold the shilling value.
    void aDollarLineKeepsItsFigures()
    {
        const QJsonObject sale = get(QStringLiteral("sales/%1/").arg(m_dollarSale));
        const QJsonObject line = sale.value("items").toArray().first().toObject();
        QCOMPARE(line.value("unit_currency").toString(), QStringLiteral("USD"));
        QCOMPARE(amount(line.value("unit_price_slsh")), Decimal::fromInt(10));
        QCOMPARE(amount(line.value("line_total")), Decimal::fromInt(10));
        // Compared as strings, so the two decimals of the reply are checked as well as its value.
        QCOMPARE(line.value("line_total_usd").toString(), QStringLiteral("1294.00"));
        QCOMPARE(sale.value("grand_total_usd").toString(), QStringLiteral("1294.00"));
        QCOMPARE(sale.value("payment_status").toString(), QStringLiteral("PAID"));
    }

    void stockFollowsItsDocuments()
    {
        Decimal first, second;
        // The search finds one row for each warehouse that holds the product; a row from any
        // warehouse other than 1 goes into the second figure.
        for (const QJsonValue &v : rowsOf(send("GET", "inventory/balances/?search=BTK-1").body)) {
            const QJsonObject row = v.toObject();
            (row.value("warehouse").toInteger() == 1 ? first : second) = amount(row.value("qty"));
        }
        // 10 adjusted in, 3 moved out and 1 lost to the count leave 6.
        QCOMPARE(first.toText(), QStringLiteral("6"));
        QCOMPARE(second.toText(), QStringLiteral("3"));
        bool named = false;
        // A higher limit is asked for so that the new product's moves are within the list even
        // though other documents of the day moved stock too.
        const QJsonObject dashboard = get("inventory/dashboard/summary/?recent_limit=50");
        for (const QJsonValue &v : dashboard.value("recent_moves").toArray())
            named = named || v.toObject().value("product_name").toString() == "Books test kettle";
        QVERIFY2(named, "the new product's moves are not named after it");
        // The dashboard counts the balances' stock: the 3 moved to the Harbour store are low.
        QCOMPARE(lowInHarbour(), m_lowInHarbour + 1);
        // The dollar line came in at 1,294.00: the cost follows it.
        const QJsonObject product = get("products/products/1/");
        // The cost is in shillings though the line was bought in dollars: 10 x 129.40 = 1,294.00
        // for the single unit received.
        QCOMPARE(amount(product.value("last_purchase_cost")), cents(129400));
        QVERIFY(amount(product.value("avg_cost")) > m_costBefore);
    }

    // The statements value stock and assets as the modules that keep them do.
    void theStatementsValueWhatIsHeld()
    {
        const Decimal stock = amount(get("inventory/dashboard/summary/")
                                         .value("kpis")
                                         .toObject()
                                         .value("total_stock_value"));
        // Rules out an agreement of two zeros, which would say nothing about the valuation; the
        // assets get the same check below.
        QVERIFY(stock.isPositive());
        QCOMPARE(summaryOf(get("reports/inventory/?" + period()), "Inventory value").toText(),
                 stock.toText());
        const Decimal assets = amount(
            get("fixed-assets/dashboard/").value("position").toObject().value("carrying_amount"));
        QVERIFY(assets.isPositive());
        const QJsonObject position = get("reports/financial-position/?" + period());
        QCOMPARE(summaryOf(position, "Non-current assets").toText(), assets.toText());
        // This holds only while the supplier payables are the sole liability in the demo books;
        // recording any other kind of debt would make the two differ.
        QCOMPARE(summaryOf(position, "Total liabilities").toText(),
                 figures().reportPayables.toText());
    }

    void eachBranchCountsItsDollars()
    {
        // Collects the branches that have a USD account to be counted. The set drops repeats, so
        // several such accounts in one branch count once.
        QSet<qint64> branches;
        QHash<qint64, qint64> branchOfAccount;
        // The branch is taken from the accounts list, through the account id that a countable
        // account refers to. An account missing from this map would give branch 0 and fail the
        // final comparison.
        for (const QJsonValue &v : rowsOf(send("GET", "payments/accounts/?page_size=200").body))
            branchOfAccount.insert(v.toObject().value("id").toInteger(),
                                   v.toObject().value("branch").toInteger());
        for (const QJsonValue &v : rowsOf(send("GET", "countable-accounts/").body))
            if (v.toObject().value("currency_kind").toString() == "USD")
                branches.insert(branchOfAccount.value(v.toObject().value("account").toInteger()));
        // The parentheses keep the comma inside the braces from being read as a further argument
        // of the macro.
        QCOMPARE(branches, (QSet<qint64>{1, 2}));
    }

    // The P&L's export holds its amounts as the report states them, to the cent: no digits of
    // binary noise in the sheet's cells.
    void theExportHoldsExactAmounts()
    {
        // The export is asked for the same period as the report it is compared with below.
        const Reply sheet = send("GET", "reports/profit-loss/export/?" + period());
        QCOMPARE(sheet.status, 200);
        // The zip reader comes from a module loaded at run time, so the pointer is checked before
        // use.
        const auto *zip = mirvanto::loadableModule<mirvanto::ZipArchiveApi>(
            mirvanto::kZipArchiveModule, mirvanto::kZipArchiveEntry);
        QVERIFY(zip);
        void *archive = zip->open(sheet.bytes);
        QVERIFY(archive);
        QByteArray xml;
        const auto read = zip->entry(archive, "xl/worksheets/sheet1.xml", 1 << 24, nullptr, &xml);
        // Closed before the result is checked: a failing QCOMPARE returns from the slot and would
        // leave the archive open.
        zip->close(archive);
        QCOMPARE(read, mirvanto::ZipArchiveApi::Read);
        // Matches a cell value with three or more decimals: 17.139999 is caught, 17.14 and 17 are
        // not.
        static const QRegularExpression noise(QStringLiteral("<v>-?[0-9]+\\.[0-9]{3,}</v>"));
        QVERIFY2(!QString::fromUtf8(xml).contains(noise),
                 qPrintable(noise.match(QString::fromUtf8(xml)).captured()));
        const QJsonObject pl = get("reports/profit-loss/?" + period());
        for (const char *label : {"Net revenue", "Gross profit", "Profit for the period"}) {
            // The report's amount must stand in a cell exactly as its text reads, so a rounded or
            // reformatted number is not found.
            const QString cell = QStringLiteral("<v>%1</v>").arg(summaryOf(pl, label).toText());
            QVERIFY2(xml.contains(cell.toUtf8()), qPrintable(cell));
        }
    }

    void theBackupHoldsTheDay()
    {
        const Reply backup = send("GET", "accounts/backup/export/");
        QCOMPARE(backup.status, 200);
        // The backup has a line of its own ahead of the JSON, so parsing starts after the first
        // line break. With no line break, indexOf() gives -1 and the whole reply is parsed from 0.
        const qsizetype body = backup.bytes.indexOf('\n') + 1;
        const QJsonObject file = QJsonDocument::fromJson(backup.bytes.mid(body)).object();
        // The default of true makes a missing flag fail like a set one. The tables below can only
        // be read from a file that is not encrypted.
        QCOMPARE(file.value("encrypted").toBool(true), false);
        const QJsonObject tables = file.value("tables").toObject();
        bool hasDollarSale = false;
        // Looks for one particular sale of the day, which shows that the backup was made from the
        // current data and not just that the table has rows.
        for (const QJsonValue &v : tables.value("sales").toArray())
            hasDollarSale = hasDollarSale || v.toObject().value("id").toInteger() == m_dollarSale;
        QVERIFY(hasDollarSale);
        // For these tables it is enough that they hold some rows; their contents are not compared.
        for (const char *table : {"sale_items", "sale_payment_lines", "expenses", "purchases",
                                  "purchase_items", "money_accounts", "money_transactions",
                                  "service_usages", "service_usage_lines", "products"})
            QVERIFY2(!tables.value(QLatin1String(table)).toArray().isEmpty(), table);
        // The export must leave the user accounts out.
        QVERIFY(!tables.contains("users"));
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included here at the end, after the declaration.
MIRVANTO_TEST_MAIN(TestDemoBooks)
#include "tst_demo_books.moc"

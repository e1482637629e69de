// The purchases REST client against the fake server (paths, queries, bodies and their number
// forms, reply shapes, converted failures, the receive-all and ensure-payable sequences, the
// product look-ups), and the supplier payment's rates and allocation.

#include "core/money/decimal.h"
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/utils/lenient.h"
#include "features/admin/purchases/purchases_api.h"
#include "features/admin/purchases/supplier_payment_plan.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets JSON be written in C++ literals without escapes: every single quote becomes a double quote.
// A value that holds an apostrophe would therefore break the JSON, so the sample texts have none.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Wraps the text in brackets and takes the first element, so a bare value such as 'odd' or a
// number can be given as well as an object or a list. Text that does not parse yields an undefined
// value, not an error, and would show up as an empty result further on.
QJsonValue val(const char *text)
{
    return QJsonDocument::fromJson("[" + j(text) + "]").array().first();
}

// The parse result is dereferenced unchecked, so the text has to be a valid decimal.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Runs the task to its end and turns its outcome into text. The value of a task that succeeds is
// dropped and the marker "no failure" comes back, which the tests compare against when the exact
// message does not matter.
template <typename T> QString failureText(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// An element that is not an object becomes an empty object instead of being left out, and text
// that is not a list gives an empty list.
QList<QJsonObject> objects(const char *text)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : val(text).toArray())
        out << v.toObject();
    return out;
}

} // namespace

// Each server test registers replies on the fake server, runs a PurchasesApi task to completion
// with waitForTask or failureText, and then checks both the result and the requests the server
// recorded. Registering a method and path again replaces the earlier reply, which many tests use
// to walk through several cases in one slot. The row parsers and the supplier payment functions
// are called directly, with no request.
class TestPurchasesApi : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    // The server is started before its URL is handed to ApiClient. Address and token are set
    // through static calls, so they belong to the client as a whole and not to one test.
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
    }
    // Routes and recorded requests are both dropped, because the tests compare exact request
    // counts and some rely on a path having no route.
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    // Covers the two reply shapes, a bare list and an object with "results", and the replies that
    // must be refused.
    void listPageQueryAndShapes()
    {
        m_server.on("GET", "purchases/", FakeReply::json(200, j("[{'id':1},{'id':2},3]")));
        // Supplier 0 and a blank document type mean no filter: the checks below expect both keys
        // to be missing from the query, not sent empty.
        PurchasePage page = waitForTask(
            PurchasesApi::listPage(QDate(2026, 1, 1), QDate(2026, 1, 31), 1, 50, 0, " "));
        // For a bare list the count is the number of entries received, 3, while the entry that is
        // no object is left out of the results, which leaves 2.
        QCOMPARE(page.count, 3);
        QCOMPARE(page.results.size(), 2);
        QVERIFY(!page.summary);
        QVERIFY(page.next.isNull() && !page.hasNext());
        FakeRequest req = m_server.lastRequest();
        QVERIFY(!req.hasQuery("supplier"));
        QVERIFY(!req.hasQuery("document_type"));
        QCOMPARE(req.queryValue("date_from"), QStringLiteral("2026-01-01"));
        QCOMPARE(req.queryValue("date_to"), QStringLiteral("2026-01-31"));
        QCOMPARE(req.queryValue("ordering"), QStringLiteral("-created_at"));
        QCOMPARE(req.queryValue("page_size"), QStringLiteral("50"));

        // The object form brings its own count, 21, which is independent of the single row on this
        // page.
        m_server.on(
            "GET", "purchases/",
            FakeReply::json(200, j("{'count':21,'next':'http://x/?page=2','results':[{'id':5}]}")));
        page = waitForTask(
            PurchasesApi::listPage(QDate(2026, 1, 1), QDate(2026, 1, 31), 2, 20, 7, " invoice "));
        QCOMPARE(page.count, 21);
        // An object reply without "summary" gives an empty summary, whereas the bare list above
        // gives none at all; callers can tell the two apart.
        QVERIFY(page.summary && page.summary->isEmpty());
        // Page 2 was asked for, yet there is no previous page: the answer follows the links in the
        // reply, and this one has just "next".
        QVERIFY(page.hasNext() && !page.hasPrevious());
        req = m_server.lastRequest();
        QCOMPARE(req.queryValue("supplier"), QStringLiteral("7"));
        // The document type is trimmed and put in upper case before it is sent, so " invoice "
        // becomes INVOICE.
        QCOMPARE(req.queryValue("document_type"), QStringLiteral("INVOICE"));
        QCOMPARE(req.queryValue("page"), QStringLiteral("2"));

        // A reply that holds no list is a failure to read it, never "no purchases".
        // A row without a valid id, or a summary of nulls, is one too.
        for (const char *odd : {"'odd'", "{'count':3}", "{'results':{'id':1}}", "{'results':[{}]}",
                                "{'results':[{'id':null,'grand_total':null}]}",
                                "{'results':[],'summary':{'total_base':null}}"}) {
            // All of these come with status 200, so the failure has to arise from reading the
            // body. The last one shows that a broken summary fails the page even when its list is
            // valid and empty.
            m_server.on("GET", "purchases/", FakeReply::json(200, j(odd)));
            QVERIFY_THROWS_EXCEPTION(
                HttpFailure,
                waitForTask(PurchasesApi::listPage(QDate(2026, 1, 1), QDate(2026, 1, 2), 1, 20)));
        }
    }

    // Of five entries two survive. '7' under "pk" is read as 7 and 12.9 under "value" is cut to
    // 12; the row without an id, the row with an empty name and the bare number 4 are dropped.
    void idLabelRows()
    {
        const QList<PurchaseIdLabel> rows = PurchasesApi::idLabelRows(
            val("{'data':[{'pk':'7','company_name':'Acme'},{'label':'No id'},{'id':3,'name':''},"
                "{'value':12.9,'title':' T '},4]}"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0), (PurchaseIdLabel{7, QStringLiteral("Acme")}));
        // The label is kept as the server wrote it.
        QCOMPARE(rows.at(1), (PurchaseIdLabel{12, QStringLiteral(" T ")}));
    }

    // The label is the name followed by the currency in upper case, with the balance added as the
    // server wrote it. Without a currency the balance is left out as well, so the label is the
    // plain name.
    void moneyAccountLabels_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("currency");
        QTest::newRow("currency") << j("{'id':3,'name':'Safe','currency':'usd'}") << "Safe (USD)"
                                  << "USD";
        QTest::newRow("balance") << j("{'id':3,'name':'Safe','currency':'usd','balance':'15.00'}")
                                 << "Safe (USD - 15.00)"
                                 << "USD";
        QTest::newRow("no currency") << j("{'id':3,'name':'Safe','balance':5}") << "Safe"
                                     << "";
    }
    void moneyAccountLabels()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QFETCH(QString, currency);
        const auto a = PurchaseMoneyAccount::fromJson(QJsonDocument::fromJson(row).object());
        // The parse gives an optional, so it is checked before the fields are read through it.
        QVERIFY(a);
        QCOMPARE(a->label, label);
        QCOMPARE(a->name, QStringLiteral("Safe"));
        QCOMPARE(a->currency, currency);
    }

    // Look-ups read every page the server links, so a 21st supplier is not lost.
    void lookupsFollowNextPages()
    {
        // The link is absolute, built on the fake server's own address, so following it comes back
        // to this server.
        const QString next = m_server.apiUrl() + QStringLiteral("suppliers/?offset=20");
        m_server.on(
            "GET", "suppliers/",
            FakeReply::json(
                200, QJsonObject{{"next", next},
                                 {"results", QJsonArray{QJsonObject{{"id", 1}, {"label", "A"}}}}}));
        // The second page has a route of its own, with the query as part of the path. Its null
        // "next" ends the walk, and its row joins the first one for a total of 2.
        m_server.on("GET", "suppliers/?offset=20",
                    FakeReply::json(200, j("{'next':null,'results':[{'id':2,'label':'B'}]}")));
        const auto rows = waitForTask(PurchasesApi::suppliers(QStringLiteral(" ac ")));
        QCOMPARE(rows.size(), 2);
        // The first request is picked because the last one is the linked page, whose query is that
        // of the link. The trimmed term goes out under both "search" and "q".
        const FakeRequest first = m_server.requestsTo("GET", "suppliers/").first();
        QCOMPARE(first.queryValue("search"), QStringLiteral("ac"));
        QCOMPARE(first.queryValue("q"), QStringLiteral("ac"));
        QCOMPARE(first.queryValue("limit"), QStringLiteral("20"));
        QCOMPARE(first.queryValue("ordering"), QStringLiteral("company_name"));

        // A server that links a page to itself ends the walk.
        const QString self = m_server.apiUrl() + QStringLiteral("inventory/warehouses/?page=2");
        // The route has no query, so it answers the first request and the linked page 2 alike, and
        // page 2 links to itself. The walk stops when the link repeats: two requests and two rows.
        // The rows are the same one twice, since rows are not merged by id.
        m_server.on(
            "GET", "inventory/warehouses/",
            FakeReply::json(
                200, QJsonObject{{"next", self},
                                 {"results", QJsonArray{QJsonObject{{"id", 1}, {"name", "W"}}}}}));
        QCOMPARE(waitForTask(PurchasesApi::warehouses()).size(), 2);
        QCOMPARE(m_server.requestsTo("GET", "inventory/warehouses/").size(), 2);
    }

    // Checks the body of one purchase line, first as a product line and then, with the same object
    // changed, as a fixed asset.
    void lineBodies()
    {
        PurchaseLineBody line;
        line.purchaseId = 5;
        line.productId = 9;
        line.qty = Decimal::fromInt(3);
        line.unitCode = QStringLiteral(" BOX ");
        line.unitName = QStringLiteral(" Box ");
        // A default Decimal as unit factor stands for "not given": the key is missing from the
        // body below, not sent as a zero.
        line.unitFactor = Decimal();
        line.unitCost = dec("2.5");
        line.unitCostNative = dec("2.5");
        line.currency = QStringLiteral(" slsh ");
        line.fxRate = dec("8500");
        // Set on purpose although the line is a product line, to show that asset fields are left
        // out unless the item kind asks for them.
        line.assetName = QStringLiteral("ignored");
        QJsonObject body = line.toJson();
        // Numbers travel as text, each with its own form: a quantity has at least one decimal (3
        // gives "3.0"), a unit cost four and a rate six. Changing one of these forms changes what
        // the server receives.
        QCOMPARE(body.value("qty_ordered").toString(), QStringLiteral("3.0"));
        QCOMPARE(body.value("unit_cost").toString(), QStringLiteral("2.5000"));
        QCOMPARE(body.value("unit_cost_native").toString(), QStringLiteral("2.5000"));
        QCOMPARE(body.value("fx_rate_used").toString(), QStringLiteral("8500.000000"));
        // The unit code is trimmed and put in lower case, the unit name is just trimmed, and the
        // currency is trimmed and put in upper case.
        QCOMPARE(body.value("unit_code").toString(), QStringLiteral("box"));
        QCOMPARE(body.value("unit_name").toString(), QStringLiteral("Box"));
        QCOMPARE(body.value("currency").toString(), QStringLiteral("SLSH"));
        QCOMPARE(body.value("product").toInt(), 9);
        QCOMPARE(body.value("discount_percent").toString(), QStringLiteral("0.0"));
        QVERIFY(!body.contains("unit_factor_to_base"));
        QVERIFY(!body.contains("asset_name"));

        // The product id is still 9 on this object, but a fixed asset must not send it. The kind
        // is normalised before it is compared, so " fixed_asset " is enough to switch the body
        // over.
        line.itemKind = QStringLiteral(" fixed_asset ");
        line.unitFactor = dec("12");
        line.assetCategory = 4;
        line.assetUsefulLifeMonths = 36;
        line.assetResidualValue = dec("10");
        line.assetDepreciationMethod = QStringLiteral("straight_line");
        body = line.toJson();
        QCOMPARE(body.value("item_kind").toString(), QStringLiteral("FIXED_ASSET"));
        QVERIFY(!body.contains("product"));
        QCOMPARE(body.value("unit_factor_to_base").toString(), QStringLiteral("12.000000"));
        QCOMPARE(body.value("asset_category").toInt(), 4);
        // The residual value is sent with two decimals, unlike the four of the unit costs.
        QCOMPARE(body.value("asset_residual_value").toString(), QStringLiteral("10.00"));
        QCOMPARE(body.value("asset_depreciation_method").toString(),
                 QStringLiteral("STRAIGHT_LINE"));

        // A reply that is a list instead of an object is not treated as a failure here; the update
        // gives back an empty object. The item id goes into the path and the purchase id into the
        // body.
        m_server.on("PATCH", "purchase-items/11/", FakeReply::json(200, j("[]")));
        QVERIFY(waitForTask(PurchasesApi::updateItem(11, line)).isEmpty());
        QCOMPARE(m_server.lastRequest().jsonObject().value("purchase").toInt(), 5);
    }

    void paymentBody()
    {
        // The purchase id 8 of the payment selects the path.
        m_server.on("POST", "purchases/8/cash_payment/", FakeReply::json(201, j("{'id':1}")));
        PurchaseCashPayment p;
        p.moneyAccount = 2;
        p.purchaseId = 8;
        p.amount = dec("12500");
        // A reference of blanks counts as none, so its key is left out in the same way as that of
        // the note, which was not set.
        p.reference = QStringLiteral("  ");
        waitForTask(PurchasesApi::postCashPayment(p));
        QJsonObject body = m_server.lastRequest().jsonObject();
        // The amount gets at least one decimal but is not rounded to money: 12500 becomes
        // "12500.0", and 0.125 further down keeps its three decimals.
        QCOMPARE(body.value("amount").toString(), QStringLiteral("12500.0"));
        QCOMPARE(body.value("money_account").toInt(), 2);
        // The default of true makes this check fail if the key is missing, so it proves that false
        // is sent explicitly.
        QCOMPARE(body.value("approve_now").toBool(true), false);
        QVERIFY(!body.contains("reference") && !body.contains("note"));
        // "full_paid" is left out while it is false and appears once it is set, unlike
        // "approve_now", which is sent as false.
        QVERIFY(!body.contains("full_paid"));
        p.amount = dec("0.125");
        p.note = QStringLiteral(" n ");
        p.fullPaid = true;
        waitForTask(PurchasesApi::postCashPayment(p));
        body = m_server.lastRequest().jsonObject();
        QCOMPARE(body.value("amount").toString(), QStringLiteral("0.125"));
        QCOMPARE(body.value("note").toString(), QStringLiteral("n"));
        QCOMPARE(body.value("full_paid").toBool(), true);
    }

    // The text is the status, then a bullet and the fields joined by " | ". Lists go in square
    // brackets, nested objects in braces, and a null is written out. With no body, or an empty
    // object, the status stands alone.
    void convertedFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("detail") << 400 << j("{'detail':'Not allowed'}")
                                << "HTTP 400 • detail: Not allowed";
        // QJsonObject sorts its keys, which would put "detail" before "qty". The expected text
        // keeps the order the server sent, so it cannot be built from a parsed QJsonObject.
        QTest::newRow("server order") << 400 << j("{'qty':['Too many'],'detail':'No'}")
                                      << "HTTP 400 • qty: [Too many] | detail: No";
        QTest::newRow("empty") << 500 << QByteArray() << "HTTP 500";
        QTest::newRow("empty object") << 409 << j("{}") << "HTTP 409";
        QTest::newRow("nested") << 400 << j("{'a':{'b':1.5,'c':null}}")
                                << "HTTP 400 • a: {b: 1.5, c: null}";
    }
    void convertedFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        m_server.on("POST", "purchases/3/approve/",
                    body.isEmpty() ? FakeReply::empty(status) : FakeReply::json(status, body));
        // The blank note matters as well: the next check expects the request body to be an empty
        // object, with no "note" key.
        QCOMPARE(failureText(PurchasesApi::approve(3, QStringLiteral("  "))), text);
        QCOMPARE(m_server.lastRequest().jsonObject(), QJsonObject());
    }

    // Notes and references are trimmed, and whatever is empty is left out of the body.
    void workflowBodies()
    {
        m_server.on("POST", "purchases/3/approve/", FakeReply::json(200, j("{'id':3}")));
        m_server.on("POST", "purchases/3/return-to-draft/", FakeReply::json(200, j("{}")));
        waitForTask(PurchasesApi::approve(3, QStringLiteral(" ok ")));
        QCOMPARE(m_server.lastRequest().jsonObject().value("note").toString(),
                 QStringLiteral("ok"));
        waitForTask(PurchasesApi::returnToDraft(3, {{4, dec("10")}}, QStringLiteral(" R1 ")));
        const QJsonObject body = m_server.lastRequest().jsonObject();
        QCOMPARE(body.value("refund_reference").toString(), QStringLiteral("R1"));
        QCOMPARE(body.value("refunds").toArray().first().toObject().value("amount").toString(),
                 QStringLiteral("10.0"));
        // With no refunds and no reference the body is an empty object; "refunds" is not sent as
        // an empty list.
        waitForTask(PurchasesApi::returnToDraft(3, {}, {}));
        QCOMPARE(m_server.lastRequest().jsonObject(), QJsonObject());
    }

    // Receiving: the open quantity of each product line, a receipt with its lines, applied, and
    // then the payable.
    void receiveAllPostsOpenLines()
    {
        m_server.on("GET", "purchases/5/", FakeReply::json(200, j("{'id':5,'warehouse':2}")));
        m_server.on(
            "GET", "purchase-items/",
            FakeReply::json(200, j("[{'id':1,'product':9,'qty_remaining':0,"
                                   "'qty_ordered':'10','qty_received':4},"
                                   "{'id':2,'item_kind':'FIXED_ASSET','qty_ordered':1},"
                                   "{'id':3,'product':8,'qty_to_receive':'2.5'},"
                                   "{'id':4,'product':7,'qty_ordered':3,'qty_received':3}]")));
        // The id comes as text and must be read as the number 40, since it is used both in the
        // apply path and in the "receipt" field of each line.
        m_server.on("POST", "goods-receipts/", FakeReply::json(201, j("{'id':'40'}")));
        m_server.on("POST", "goods-receipt-items/", FakeReply::json(201, j("{}")));
        m_server.on("POST", "goods-receipts/40/apply/", FakeReply::json(200, j("{}")));
        // A payable is already there, so the run ends with this look-up and needs no call to open
        // or sync one.
        m_server.on("GET", "purchase-payables/", FakeReply::json(200, j("[{'id':70}]")));
        waitForTask(PurchasesApi::receiveAll(5));
        const QJsonObject receipt =
            m_server.requestsTo("POST", "goods-receipts/").first().jsonObject();
        QCOMPARE(receipt.value("warehouse").toInt(), 2);
        QCOMPARE(receipt.value("note").toString(), QStringLiteral("Receive All (App)"));
        const auto lines = m_server.requestsTo("POST", "goods-receipt-items/");
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).jsonObject().value("qty").toString(), QStringLiteral("6.0"));
        QCOMPARE(lines.at(0).jsonObject().value("purchase_item").toInt(), 1);
        QCOMPARE(lines.at(1).jsonObject().value("qty").toString(), QStringLiteral("2.5"));
        QCOMPARE(lines.at(1).jsonObject().value("receipt").toInt(), 40);
        QCOMPARE(m_server.requestsTo("POST", "goods-receipts/40/apply/").size(), 1);
        // The last request is the payable look-up, which shows that it comes after the receipt has
        // been applied.
        QCOMPARE(m_server.lastRequest().queryValue("purchase"), QStringLiteral("5"));
    }

    // A receipt an earlier attempt created but did not apply is continued: only the lines it
    // lacks are posted, then it is applied; no second receipt.
    void receiveAllContinuesUnappliedReceipt()
    {
        m_server.on("GET", "purchases/5/", FakeReply::json(200, j("{'id':5,'warehouse':2}")));
        m_server.on("GET", "purchase-items/",
                    FakeReply::json(200, j("[{'id':1,'product':9,'qty_ordered':2},"
                                           "{'id':3,'product':8,'qty_ordered':4}]")));
        // Just 41 qualifies: 38 is already applied and 44 belongs to purchase 6. The client has to
        // check status and purchase itself, as the reply contains receipts that do not match.
        m_server.on("GET", "goods-receipts/",
                    FakeReply::json(200, j("[{'id':38,'purchase':5,'status':'APPLIED'},"
                                           "{'id':41,'purchase':5,'status':'DRAFT'},"
                                           "{'id':44,'purchase':6,'status':'DRAFT'}]")));
        // Item 1 is on the receipt with its full open quantity of 2, so item 3 with its 4 is the
        // one line left to post. Posting item 1 again would receive it twice.
        m_server.on("GET", "goods-receipt-items/",
                    FakeReply::json(200, j("[{'receipt':41,'purchase_item':1,'qty':'2.0'}]")));
        m_server.on("POST", "goods-receipt-items/", FakeReply::json(201, j("{}")));
        m_server.on("POST", "goods-receipts/41/apply/", FakeReply::json(200, j("{}")));
        m_server.on("GET", "purchase-payables/", FakeReply::json(200, j("[{'id':70}]")));
        waitForTask(PurchasesApi::receiveAll(5));
        // The unapplied receipt is reused, so none may be created.
        QCOMPARE(m_server.requestsTo("POST", "goods-receipts/").size(), 0);
        const auto lines = m_server.requestsTo("POST", "goods-receipt-items/");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).jsonObject().value("purchase_item").toInt(), 3);
        QCOMPARE(lines.at(0).jsonObject().value("receipt").toInt(), 41);
        QCOMPARE(m_server.requestsTo("POST", "goods-receipts/41/apply/").size(), 1);
    }

    // With 2 ordered and 2 received there is no line to put on a receipt, so the purchase is
    // marked as received instead. The payable is still looked up afterwards, just as on the normal
    // path.
    void receiveAllNothingOpenMarksReceived()
    {
        m_server.on("GET", "purchases/5/", FakeReply::json(200, j("{'warehouse':2}")));
        m_server.on("GET", "purchase-items/",
                    FakeReply::json(200, j("{'results':[{'id':1,'product':9,'qty_ordered':2,"
                                           "'qty_received':2}]}")));
        m_server.on("POST", "purchases/5/mark_received/", FakeReply::json(200, j("{}")));
        m_server.on("GET", "purchase-payables/", FakeReply::json(200, j("[{'id':70}]")));
        waitForTask(PurchasesApi::receiveAll(5));
        QCOMPARE(m_server.requestsTo("POST", "goods-receipts/").size(), 0);
        QCOMPARE(m_server.requestsTo("POST", "purchases/5/mark_received/").size(), 1);
        QCOMPARE(m_server.requestsTo("GET", "purchase-payables/").size(), 1);
    }

    // The request counts follow the sequence: 1 purchase, 2 lines, 3 look-up of an unapplied
    // receipt, 4 new receipt, 5 its line, 6 apply, 7 payable look-up, 8 credit_open, 9
    // credit_sync. Adding or moving a step in receiveAll shifts these numbers. An empty message
    // accepts any failure text.
    void receiveAllStopsAtFailure_data()
    {
        QTest::addColumn<QString>("failing"); // "METHOD path"
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("document") << "GET purchases/5/"
                                  << "" << 1;
        QTest::newRow("lines") << "GET purchase-items/"
                               << "" << 2;
        // (the look-up of an unapplied receipt is answered 404, so a new one is made)
        QTest::newRow("receipt") << "POST goods-receipts/"
                                 << "" << 4;
        QTest::newRow("receipt line") << "POST goods-receipt-items/"
                                      << "" << 5;
        QTest::newRow("apply") << "POST goods-receipts/40/apply/"
                               << "" << 6;
        QTest::newRow("sync") << "POST purchases/5/credit_sync/"
                              << "HTTP 500" << 9;
    }
    void receiveAllStopsAtFailure()
    {
        QFETCH(QString, failing);
        QFETCH(QString, message);
        QFETCH(int, requests);
        // The good replies for the whole run come first; there is no GET route for
        // goods-receipts/, which gives the 404 the data rows count on. The payable list is empty
        // so that the run goes on to credit_open and credit_sync.
        m_server.on("GET", "purchases/5/", FakeReply::json(200, j("{'warehouse':2}")));
        m_server.on("GET", "purchase-items/",
                    FakeReply::json(200, j("[{'id':1,'product':9,'qty_ordered':2}]")));
        m_server.on("POST", "goods-receipts/", FakeReply::json(201, j("{'id':40}")));
        m_server.on("POST", "goods-receipt-items/", FakeReply::json(201, j("{}")));
        m_server.on("POST", "goods-receipts/40/apply/", FakeReply::json(200, j("{}")));
        m_server.on("GET", "purchase-payables/", FakeReply::json(200, j("[]")));
        m_server.on("POST", "purchases/5/credit_open/", FakeReply::json(200, j("{}")));
        m_server.on("POST", "purchases/5/credit_sync/", FakeReply::json(200, j("{}")));
        const QStringList parts = failing.split(' ');
        // Registered last so that it replaces the good reply of that one step.
        m_server.on(parts.at(0).toLatin1(), parts.at(1), FakeReply::empty(500));
        const QString text = failureText(PurchasesApi::receiveAll(5));
        QVERIFY2(text != QStringLiteral("no failure"), qPrintable(failing));
        if (!message.isEmpty()) QCOMPARE(text, message);
        // An exact count shows that nothing is sent after the failing step, and that the failed
        // request itself is not repeated.
        QCOMPARE(m_server.requestCount(), requests);
    }

    // A null warehouse ends the run right after the purchase is read: one request, and no receipt
    // that would lack its warehouse.
    void receiveAllNeedsWarehouse()
    {
        m_server.on("GET", "purchases/5/", FakeReply::json(200, j("{'warehouse':null}")));
        QCOMPARE(failureText(PurchasesApi::receiveAll(5)),
                 QStringLiteral("Warehouse is missing on this PO."));
        QCOMPARE(m_server.requestCount(), 1);
    }

    void ensurePayable()
    {
        // The handler refers to this local counter. The first look-up finds nothing and later ones
        // find payable 9, as if the sync had created it in between.
        int lookups = 0;
        m_server.on("GET", "purchase-payables/", [&lookups](const FakeRequest &) {
            return ++lookups == 1 ? FakeReply::json(200, j("{'results':[]}"))
                                  : FakeReply::json(200, j("{'results':[{'id':9}]}"));
        });
        // A refused credit_open does not end the sequence: credit_sync still runs, and the look-up
        // after it decides the outcome.
        m_server.on("POST", "purchases/5/credit_open/", FakeReply::json(400, j("{'detail':'x'}")));
        m_server.on("POST", "purchases/5/credit_sync/", FakeReply::json(200, j("{}")));
        QCOMPARE(waitForTask(PurchasesApi::ensurePayable(5)).value("id").toInt(), 9);
        FakeRequest first = m_server.requestsTo("GET", "purchase-payables/").first();
        // One row ordered by descending id is asked for, which is the payable with the highest id.
        QCOMPARE(first.queryValue("limit"), QStringLiteral("1"));
        QCOMPARE(first.queryValue("ordering"), QStringLiteral("-id"));

        // Both calls are done and the list is still empty, so the caller gets a failure with its
        // own message instead of an empty payable.
        m_server.on("GET", "purchase-payables/", FakeReply::json(200, j("[]")));
        QCOMPARE(failureText(PurchasesApi::ensurePayable(5)),
                 QStringLiteral("Payable still missing after sync."));
    }

    // A missing rate is a normal answer here. An error page and a list in place of an object both
    // give an empty optional; an exception from waitForTask would fail the test.
    void fxRateNeverFails()
    {
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(200, j("{'rate':'8500'}")));
        const auto rate = waitForTask(PurchasesApi::latestFxRate("USD", "SLSH"));
        QVERIFY(rate);
        QCOMPARE(m_server.lastRequest().queryValue("quote"), QStringLiteral("SLSH"));
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::htmlErrorPage(502));
        QVERIFY(!waitForTask(PurchasesApi::latestFxRate("USD", "SLSH")));
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(200, j("[1]")));
        QVERIFY(!waitForTask(PurchasesApi::latestFxRate("USD", "SLSH")));
    }

    // Nine entries give seven rows: the one without an id and the one with the id 'abc' are
    // dropped. The id may come under "product" or "id", as text or as a number.
    void productRows()
    {
        const QList<QJsonObject> rows = PurchasesApi::productRows(
            val("{'results':[{'product':'17','product_name':'Rice 5kg','qty':12},{'id':5},"
                "{'id':6,'sku':'A-1'},{'id':7,'sku':''},{'x':1},{'id':'abc'},"
                "{'id':12.9,'last_purchase_cost':'  ','avg_cost':2.5},"
                "{'id':13,'unit_cost':'n/a','cost':'4'},"
                "{'id':14,'avg_cost':' 12345678901234.5678 '}]}"));
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.at(0).value("id").toInt(), 17);
        QCOMPARE(rows.at(0).value("name").toString(), QStringLiteral("Rice 5kg"));
        QCOMPARE(rows.at(0).value("onhand").toInt(), 12);
        QCOMPARE(rows.at(0).value("sku").toString(), QString());
        // A cost the server did not send stays null, so that it can be told from a cost of zero.
        QVERIFY(rows.at(0).value("cost_price").isNull());
        // The source row had three fields. Each row is filled up to the same set of 15 keys, so a
        // new key has to be counted here.
        QCOMPARE(rows.at(0).size(), 15);
        // Without a name the sku is used, and without an sku the text "Product #" and the id. An
        // sku that is present but empty is taken as it is, so row 3 gets an empty label and not
        // "Product #7".
        QCOMPARE(rows.at(1).value("label").toString(), QStringLiteral("Product #5"));
        QCOMPARE(rows.at(2).value("name").toString(), QStringLiteral("A-1"));
        QCOMPARE(rows.at(3).value("label").toString(), QString());
        QCOMPARE(rows.at(4).value("id").toInt(), 12);
        // A blank cost becomes null and the search moves on to the next cost field, so the unit
        // cost is the average, 2.5.
        QVERIFY(rows.at(4).value("last_purchase_cost").isNull());
        QCOMPARE(rows.at(4).value("unit_cost").toDouble(), 2.5);
        // The same goes for text that is no number: 'n/a' is passed over and the '4' under "cost"
        // is used.
        QCOMPARE(lenient::toDecimal(rows.at(5).value("cost_price")), Decimal::fromInt(4));
        // A cost sent as text keeps every digit, past what a double holds.
        QCOMPARE(lenient::toDecimal(rows.at(6).value("unit_cost")),
                 *Decimal::parse(u"12345678901234.5678"));
        // "data" is not a product list.
        QVERIFY(PurchasesApi::productRows(val("{'data':[{'id':1}]}")).isEmpty());
    }

    // Three paths are tried in turn until one yields rows: here the first is answered 404, the
    // second has an empty list and the third finds product 3.
    void productPathsInOrder()
    {
        m_server.on("GET", "inventory/balances/", FakeReply::json(404, j("{}")));
        m_server.on("GET", "products/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "products/products/", FakeReply::json(200, j("[{'id':3}]")));
        const auto rows = waitForTask(PurchasesApi::products(QStringLiteral(" 629 "), 2));
        QCOMPARE(rows.size(), 1);
        const auto reqs = m_server.requests();
        QCOMPARE(reqs.size(), 3);
        // The ordering goes through the product relation on the balances path, and "include_units"
        // is asked of the product list but not of the balances.
        QCOMPARE(reqs.at(0).queryValue("ordering"), QStringLiteral("product__name"));
        QVERIFY(!reqs.at(0).hasQuery("include_units"));
        QCOMPARE(reqs.at(1).path, QStringLiteral("/api/products/"));
        QCOMPARE(reqs.at(1).queryValue("include_units"), QStringLiteral("1"));
        QCOMPARE(reqs.at(2).queryValue("search"), QStringLiteral("629"));
        QCOMPARE(reqs.at(2).queryValue("warehouse"), QStringLiteral("2"));

        // Answered with nothing: empty. Every path failing: the failure reaches the caller.
        m_server.on("GET", "products/products/", FakeReply::json(200, j("[]")));
        QVERIFY(waitForTask(PurchasesApi::products(QStringLiteral("x"), 2)).isEmpty());
        m_server.on("GET", "products/", FakeReply::json(404, j("{}")));
        m_server.on("GET", "products/products/", FakeReply::htmlErrorPage(502));
        QVERIFY(failureText(PurchasesApi::products(QStringLiteral("x"), 2)) !=
                QStringLiteral("no failure"));
    }

    // An id of 0 gives no product and sends no request.
    void productDetail()
    {
        QVERIFY(!waitForTask(PurchasesApi::productDetail(0)));
        QCOMPARE(m_server.requestCount(), 0);
        // A reply that is a list holds no product, so the second path is asked and supplies it.
        m_server.on("GET", "products/products/4/", FakeReply::json(200, j("[1]")));
        m_server.on("GET", "products/4/", FakeReply::json(200, j("{'id':4}")));
        QCOMPARE(waitForTask(PurchasesApi::productDetail(4))->value("id").toInt(), 4);
        // A path the server lacks hands over; any other failure is one, not "no product".
        m_server.on("GET", "products/products/4/", FakeReply::json(404, j("{}")));
        QCOMPARE(waitForTask(PurchasesApi::productDetail(4))->value("id").toInt(), 4);
        // The first path still answers 404 from above, so it is the 500 of the second one that
        // must reach the caller.
        m_server.on("GET", "products/4/", FakeReply::json(500, j("{}")));
        QVERIFY(failureText(PurchasesApi::productDetail(4)) != QStringLiteral("no failure"));
        m_server.on("GET", "products/products/4/", FakeReply::json(500, j("{}")));
        QVERIFY(failureText(PurchasesApi::productDetail(4)) != QStringLiteral("no failure"));
    }

    // Only a search the server answered can say "no match": a path that fails any other way
    // than 404 or 405, or answers with something that is no list, makes the search a failure,
    // so a product that exists is never offered for registration.
    void productSearchFailures_data()
    {
        // Positive numbers are sent as the HTTP status; -2 drops the connection. "requests" is the
        // number of different paths reached, so 1 means that the search stopped at the first one.
        QTest::addColumn<int>("balances"); // 0: an empty list
        QTest::addColumn<int>("products"); // 0: an empty list, -1: no list at all
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("requests");
        QTest::newRow("every path answers, nothing matches") << 0 << 0 << false << 3;
        QTest::newRow("404 hands over") << 404 << 0 << false << 3;
        QTest::newRow("405 hands over") << 405 << 0 << false << 3;
        QTest::newRow("500 is a failure") << 500 << 0 << true << 1;
        QTest::newRow("a later 502 is a failure") << 404 << 502 << true << 2;
        QTest::newRow("dropped is a failure") << -2 << 0 << true << 1;
        QTest::newRow("an object without rows is a failure") << 0 << -1 << true << 2;
    }
    void productSearchFailures()
    {
        QFETCH(int, balances);
        QFETCH(int, products);
        QFETCH(bool, fails);
        QFETCH(int, requests);
        // Turns the codes of the data table into replies. The -1 case is a valid object with
        // status 200, so that it is refused for having no rows and not for its status.
        const auto reply = [](int code) {
            if (code == 0) return FakeReply::json(200, j("[]"));
            if (code == -1) return FakeReply::json(200, j("{'detail':'ok'}"));
            if (code == -2) return FakeReply::dropped();
            return FakeReply::json(code, j("{'detail':'x'}"));
        };
        m_server.on("GET", "inventory/balances/", reply(balances));
        m_server.on("GET", "products/", reply(products));
        // The third path answers with an empty list in every row, so a failure can come from the
        // first two alone.
        m_server.on("GET", "products/products/", FakeReply::json(200, j("[]")));
        const QString failed = failureText(PurchasesApi::products(QStringLiteral("629"), 2));
        QCOMPARE(failed != QStringLiteral("no failure"), fails);
        QSet<QString> paths; // a dropped request may be sent again by the client
        for (const FakeRequest &r : m_server.requests())
            paths.insert(r.path);
        QCOMPARE(int(paths.size()), requests);
    }

    // ---- The supplier payment's rates and allocation ----------------------------------------

    void keepsRates_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("rate"); // empty: none kept
        QTest::newRow("rate") << j("{'rate':8500}") << "8500";
        QTest::newRow("fx_rate with commas") << j("{'fx_rate':'1,250.5'}") << "1250.5";
        QTest::newRow("zero") << j("{'rate':0}") << "";
        QTest::newRow("negative") << j("{'rate':'-2'}") << "";
        QTest::newRow("junk") << j("{'rate':'abc'}") << "";
    }
    // The rate is stored under a trimmed upper-case code, so the reply kept for " slsh " is found
    // as "SLSH". keepRate tells whether it stored anything, and zero, negative or unreadable rates
    // are refused.
    void keepsRates()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, rate);
        SupplierPaymentRates rates;
        QCOMPARE(rates.keepRate(QStringLiteral(" slsh "), QJsonDocument::fromJson(reply).object()),
                 !rate.isEmpty());
        QCOMPARE(rates.rateFor(QStringLiteral("SLSH")).has_value(), !rate.isEmpty());
        if (!rate.isEmpty()) QCOMPARE(rates.rateFor(QStringLiteral("SLSH"))->toText(), rate);
        // An empty currency has the rate 1 whether or not a rate was kept; payables without a
        // currency rely on this.
        QCOMPARE(rates.rateFor(QString())->toText(), QStringLiteral("1"));
    }

    // Payables are settled in the order listed, and each post takes the smaller of what the
    // account still has and what the payable still needs.
    void allocatesOldestFirst_data()
    {
        QTest::addColumn<QByteArray>("payables");
        QTest::addColumn<QByteArray>("inputs"); // [[account, currency, amount], ...]
        QTest::addColumn<QStringList>("posts"); // "account:purchase:amount"
        const QByteArray two = j("[{'purchase':1,'remaining_amount':'100','currency':''},"
                                 "{'purchase':2,'remaining_amount':'1,000','currency':'USD'}]");
        // 150 pays the first payable's 100 in full and puts the remaining 50 towards the second.
        QTest::newRow("partial") << two << j("[[1,'USD','150']]")
                                 << QStringList{"1:1:100", "1:2:50"};
        // Only the 1100 due is posted; the other 3900 is not allocated to anything.
        QTest::newRow("more than due")
            << two << j("[[1,'USD','5000']]") << QStringList{"1:1:100", "1:2:1000"};
        // Account 1 leaves 40 of the first payable open. Account 2 starts there and not at the
        // full 100, then puts its other 60 on the second payable.
        QTest::newRow("two accounts continue") << two << j("[[1,'USD','60'],[2,'USD','100']]")
                                               << QStringList{"1:1:60", "2:1:40", "2:2:60"};
        // At 8500 per dollar, 1275000 shillings are worth 150 dollars: 100 cost 850000 and the
        // other 50 cost 425000. Posts are in the currency of the paying account, not that of the
        // payable.
        QTest::newRow("shillings into dollars")
            << two << j("[[3,'SLSH','1275000']]") << QStringList{"3:1:850000", "3:2:425000"};
        // There is no rate for KES, so that payable is passed over and the next one, which has no
        // currency and counts as base, gets its 10.
        QTest::newRow("no rate is never paid")
            << j("[{'purchase':1,'remaining_amount':50,'currency':'KES'},"
                 "{'purchase':2,'remaining_amount':10}]")
            << j("[[1,'USD','100']]") << QStringList{"1:2:10"};
        QTest::newRow("no purchase id") << j("[{'purchase':0,'remaining_amount':50}]")
                                        << j("[[1,'USD','10']]") << QStringList{};
        // 0.01 dollars at 8500 are exactly 85 shillings; the rest of the 1000 stays unposted.
        QTest::newRow("zero decimal fraction")
            << j("[{'purchase':1,'remaining_amount':'0.01','currency':'USD'}]")
            << j("[[3,'SLSH','1000']]") << QStringList{"3:1:85"};
    }
    void allocatesOldestFirst()
    {
        QFETCH(QByteArray, payables);
        QFETCH(QByteArray, inputs);
        QFETCH(QStringList, posts);
        SupplierPaymentRates rates;
        rates.baseCurrency = QStringLiteral("USD");
        rates.rates.insert(QStringLiteral("SLSH"), Decimal::fromInt(8500));
        QList<SupplierPaymentInput> in;
        // Amounts are written as text in the table, so they become exact decimals without passing
        // through a double.
        for (const QJsonValue &v : QJsonDocument::fromJson(inputs).array()) {
            const QJsonArray a = v.toArray();
            in.append(
                {a.at(0).toInteger(), a.at(1).toString(), *Decimal::parse(a.at(2).toString())});
        }
        QStringList out;
        // The payables have already been through j(), and running them through it again inside
        // objects() changes nothing. Writing each post as text lets the whole list, including its
        // order, be compared at once.
        for (const SupplierPaymentPost &p :
             supplier_payment::allocate(in, objects(payables.constData()), rates))
            out << QStringLiteral("%1:%2:%3")
                       .arg(p.accountId)
                       .arg(p.purchaseId)
                       .arg(p.amount.toText());
        QCOMPARE(out, posts);
    }

    void balancesAndDefaults()
    {
        SupplierPaymentRates rates;
        rates.baseCurrency = QStringLiteral("USD");
        rates.rates.insert(QStringLiteral("SLSH"), Decimal::fromInt(8500));
        // In dollars this is 100 plus 850000 / 8500 = 100, so 200. The KES payable has no rate and
        // adds nothing. In shillings the same debt is 200 * 8500 = 1700000.
        const QList<QJsonObject> payables =
            objects("[{'purchase':1,'remaining_amount':'100'},"
                    "{'purchase':2,'remaining_amount':'850000','currency':'slsh'},"
                    "{'purchase':3,'remaining_amount':'5','currency':'KES'}]");
        QCOMPARE(supplier_payment::supplierBalance(payables, "USD", rates).toText(),
                 QStringLiteral("200"));
        QCOMPARE(supplier_payment::supplierBalance(payables, "SLSH", rates).toText(),
                 QStringLiteral("1700000"));

        // Builds the account through fromJson, the same way as a server reply, with the balance as
        // text.
        auto account = [](qint64 id, const char *currency, const char *balance) {
            return *PurchaseMoneyAccount::fromJson(QJsonObject{
                {"id", id}, {"name", "A"}, {"currency", currency}, {"balance", balance}});
        };
        // At the first load nothing is due: the first base account with 0 or more.
        QCOMPARE(supplier_payment::defaultAccountId(
                     {account(1, "USD", "-10"), account(2, "USD", "50")}, {}, rates),
                 std::optional<qint64>(2));
        // A base account that covers the balance wins over an earlier one that does not.
        QCOMPARE(
            supplier_payment::defaultAccountId(
                {account(1, "USD", "150"), account(2, "SLSH", "9000000"), account(3, "USD", "300")},
                payables, rates),
            std::optional<qint64>(3));
        // Else one that covers it in its own currency; else the first base one.
        QCOMPARE(supplier_payment::defaultAccountId(
                     {account(1, "USD", "150"), account(2, "SLSH", "9000000")}, payables, rates),
                 std::optional<qint64>(2));
        // Neither account covers the 200 due: 10 shillings are far too little and 150 dollars fall
        // short. The base account is chosen although it is listed second.
        QCOMPARE(supplier_payment::defaultAccountId(
                     {account(2, "SLSH", "10"), account(1, "USD", "150")}, payables, rates),
                 std::optional<qint64>(1));
        QVERIFY(!supplier_payment::defaultAccountId({}, payables, rates));

        // Two inputs on one account are checked together; an equal balance passes.
        const QList<PurchaseMoneyAccount> accounts{account(1, "USD", "100"),
                                                   account(2, "SLSH", "8500")};
        // 60 and 50 would each fit into the balance of 100, but their sum of 110 does not.
        QCOMPARE(supplier_payment::validateBalances({{1, "USD", dec("60")}, {1, "USD", dec("50")}},
                                                    accounts, rates)
                     .value_or(QString()),
                 QStringLiteral("Insufficient balance: USD 100.00"));
        QVERIFY(!supplier_payment::validateBalances({{1, "USD", dec("60")}, {1, "USD", dec("40")}},
                                                    accounts, rates));
        // The message formats the balance by currency: dollars with two decimals, shillings with
        // grouped thousands and no decimals.
        QCOMPARE(supplier_payment::validateBalances({{2, "SLSH", dec("9000")}}, accounts, rates)
                     .value_or(QString()),
                 QStringLiteral("Insufficient balance: SLSH 8,500"));
    }
};

// The class has Q_OBJECT and is declared in a .cpp, so the moc include that follows must stay;
// without it the slots have no meta-object code to link against.
MIRVANTO_TEST_MAIN(TestPurchasesApi)
#include "tst_purchases_api.moc"

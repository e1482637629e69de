/*
 * Checks the products service from both ends: a test registers replies on the fake server, runs a
 * service call to its end with waitForTask, then compares the parsed result, the recorded request
 * or the failure text. One server and one service object are shared by the tests, so a test
 * registers the replies it needs, and registering the same method and path again has to replace
 * the earlier reply. Failures are turned into plain strings, so a data table can hold success and
 * rejection side by side. The tables also fix the service's limits and fallbacks: where paging
 * stops, which statuses count as success, and what stands in for a missing currency.
 */
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "features/admin/products/products_service.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"
#include "products/products_test_support.h"
#include "support/fake_server.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace mirvanto;
using mirvanto::test::FakeReply;
using mirvanto::test::FakeRequest;
using mirvanto::test::FakeServer;
using mirvanto::test::waitForTask;

namespace {

// JSON written with single quotes, which read more easily in a test.
QByteArray j(const char *text)
{
    // Replaces each single quote, so the text cannot hold an apostrophe as data: {'id':1} becomes
    // {"id":1}, but a name such as O'Neil would break the JSON.
    return QByteArray(text).replace('\'', '"');
}

// Without a name the product is called after its id, so productJson(7) is named P7.
QJsonObject productJson(int id, const QString &name = {})
{
    return QJsonObject{{"id", id}, {"name", name.isEmpty() ? QStringLiteral("P%1").arg(id) : name}};
}

// Ids run on from the first one: products(251, 250) holds 251 to 500, which lets a paged reply
// give different rows on each page.
QJsonArray products(int from, int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(productJson(from + i));
    return out;
}

// Runs the task and reduces its outcome to one string, dropping the value on success. A worded
// error gives its bare message, an HttpFailure gives its status behind a fixed prefix, so a test
// can tell whether the service reworded a failure or let it through. An exception of another type
// is not caught here and leaves the function.
template <typename T> QString failureText(QCoro::Task<T> task)
{
    try {
        // A QCoro task can be moved but not copied, hence the move out of the by-value parameter.
        waitForTask(std::move(task));
    } catch (const UserFacingError &e) {
        return e.message();
    } catch (const HttpFailure &e) {
        return QStringLiteral("HttpFailure %1").arg(e.status());
    }
    return QStringLiteral("no failure");
}

} // namespace

// Lets a ProductFilters value be a column in a Qt Test data table and be read back with QFETCH.
// The macro specialises a Qt template, so it has to stand at global scope, after the unnamed
// namespace has closed and with the type's full name.
Q_DECLARE_METATYPE(mirvanto::ProductFilters)

// The products REST service against the fake server: the requests it sends (paths, query,
// headers, bodies), how it reads every reply shape, and how it words rejected requests.
class TestProductsService : public mirvanto::test::TestCase
{
    Q_OBJECT

private:
    // These members live as long as the test object. The service is built before initTestCase
    // starts the server and before the sign-in, so the tests depend on it finding the address and
    // token when it sends a request, not when it is constructed.
    FakeServer m_server;
    QTemporaryDir m_secrets;
    ProductsService m_service;

private Q_SLOTS:
    // Qt Test runs this once before the first test and skips the tests if it fails, so a server
    // that does not start gives one clear failure.
    void initTestCase() { QVERIFY(m_server.start()); }

protected:
    // Source of the "Bearer tok-1" header expected further down; no test here stores a token
    // itself. It sits outside the slots sections because Qt Test would run a private slot of this
    // name as a test.
    void setUp() override { mirvanto::test::signInAgainst(m_server, m_secrets); }

private Q_SLOTS:
    void listSendsTheFiltersAndTheStoredToken_data()
    {
        QTest::addColumn<ProductFilters>("filters");
        QTest::addColumn<QString>("query"); // key=value pairs the request must hold, in order
        // Default filters add nothing to the query, yet include_units=false is still sent.
        ProductFilters none;
        QTest::newRow("nothing") << none << "include_units=false";
        ProductFilters all;
        all.category = 4;
        all.isActive = true;
        // The & would end the value early if it were sent unescaped, and the é needs UTF-8
        // percent-encoding; both must come back whole on the server's side.
        all.search = QStringLiteral("tea & milk+1 é");
        all.ordering = QStringLiteral("-created_at");
        all.page = 3;
        all.pageSize = 50;
        QTest::newRow("every filter")
            << all
            << "category=4&is_active=true&search=tea & milk+1 é&ordering=-created_at&page=3&"
               "page_size=50&include_units=false";
        // An explicit false has to be sent as is_active=false, not treated like an unset filter.
        ProductFilters inactive;
        inactive.isActive = false;
        inactive.page = 0; // not above 0: not sent
        inactive.pageSize = -1;
        QTest::newRow("inactive, no paging") << inactive << "is_active=false&include_units=false";
    }
    void listSendsTheFiltersAndTheStoredToken()
    {
        QFETCH(ProductFilters, filters);
        QFETCH(QString, query);
        // An empty bare list is the smallest reply the service accepts; this test looks at the
        // request alone.
        m_server.on("GET", "products/products/", FakeReply::json(200, QJsonArray()));
        waitForTask(m_service.listProductsPage(filters));
        const FakeRequest request = m_server.lastRequest();
        QCOMPARE(request.path, QStringLiteral("/api/products/products/"));
        QStringList sent;
        // Fully decoded items let the table hold readable text instead of percent escapes. Joining
        // them in the order received makes the comparison depend on parameter order too.
        const auto items = request.query.queryItems(QUrl::FullyDecoded);
        for (const auto &item : items)
            sent << item.first + '=' + item.second;
        QCOMPARE(sent.join('&'), query);
        QCOMPARE(request.header("Authorization"), QStringLiteral("Bearer tok-1"));
    }

    // Fixes how the total is found. A bare list counts its own rows, so three rows give 3, while a
    // page object without a count gives 0 even with a row in it. A count sent as text is parsed,
    // and a fraction is cut off, 120.7 giving 120. In the last column 0 means that the filter's
    // own page size is left alone.
    void readsEveryListShape_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("results");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("pageSize");
        QTest::newRow("bare list")
            << QByteArray(j("[{'id':1},{'id':2},{'id':3}]")) << 3 << 3 << "" << 0;
        QTest::newRow("page without count")
            << QByteArray(j("{'results':[{'id':1}]}")) << 1 << 0 << "" << 0;
        QTest::newRow("count as text")
            << QByteArray(j("{'results':[],'count':'120'}")) << 0 << 120 << "" << 0;
        QTest::newRow("count with fraction")
            << QByteArray(j("{'results':[],'count':120.7}")) << 0 << 120 << "" << 0;
        QTest::newRow("next link") << QByteArray(j("{'results':[],'next':'http://x/?page=2'}")) << 0
                                   << 0 << "http://x/?page=2" << 0;
        // Every row the server gave is kept, even past the page size asked for.
        QTest::newRow("bare list past the page size")
            << QByteArray(j("[{'id':1},{'id':2},{'id':3}]")) << 3 << 3 << "" << 2;
        // The count is the server's total and is independent of the rows: three rows arrive for a
        // page size of 2, and 200000 is still reported.
        QTest::newRow("page past the page size")
            << QByteArray(j("{'results':[{'id':1},{'id':2},{'id':3}],'count':200000,"
                            "'next':'http://x/?page=2'}"))
            << 3 << 200000 << "http://x/?page=2" << 2;
    }
    void readsEveryListShape()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, results);
        QFETCH(int, count);
        QFETCH(QString, next);
        QFETCH(int, pageSize);
        m_server.on("GET", "products/products/", FakeReply::json(200, body));
        ProductFilters filters;
        if (pageSize > 0) filters.pageSize = pageSize;
        const ProductPage page = waitForTask(m_service.listProductsPage(filters));
        QCOMPARE(page.results.size(), results);
        // The guard is needed because first() must not be called on an empty list.
        if (results > 0) QCOMPARE(page.results.first().id, qint64(1));
        QCOMPARE(page.count, count);
        // A missing link is compared as empty text, so this check does not tell an absent link
        // from an empty one.
        QCOMPARE(page.next.value_or(QString()), next);
    }

    void badListRepliesFail()
    {
        // The envelope is right but the rows are numbers instead of objects, which must fail the
        // whole page, not just skip those rows.
        m_server.on("GET", "products/products/", FakeReply::json(200, j("{'results':[1,2]}")));
        QVERIFY(
            failureText(m_service.listProductsPage(ProductFilters())).contains("unexpected form"));
        // A page whose rows are no list is a failure, never an empty catalogue.
        m_server.on("GET", "products/products/",
                    FakeReply::json(200, j("{'results':{'id':1},'count':1}")));
        QVERIFY(
            failureText(m_service.listProductsPage(ProductFilters())).contains("unexpected form"));
        // A server error on a list request keeps its HttpFailure, unlike the rejected writes
        // further down, which are put into words.
        m_server.on("GET", "products/products/", FakeReply::htmlErrorPage(502));
        QCOMPARE(failureText(m_service.listProductsPage(ProductFilters())),
                 QStringLiteral("HttpFailure 502"));
    }

    // Both rows send a next link on each page, so something else has to end the walk. With a count
    // of 500 and 250 rows a page, the second page reaches the total and stops it. With no count,
    // the limit of 80 pages does, after 80 * 250 = 20000 products.
    void listAllStopsAtTheCountOrThePageLimit_data()
    {
        QTest::addColumn<int>("count"); // 0: the server sends no count
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("products");
        QTest::newRow("count reached with a next link") << 500 << 2 << 500;
        QTest::newRow("endless next links") << 0 << 80 << 80 * 250;
    }
    void listAllStopsAtTheCountOrThePageLimit()
    {
        QFETCH(int, count);
        QFETCH(int, pages);
        QFETCH(int, products);
        // The count is captured by value because the handler is handed to m_server, which outlives
        // this function's locals.
        m_server.on("GET", "products/products/", [count](const FakeRequest &r) {
            const int page = r.queryValue("page").toInt();
            // The leading :: reaches the helper function, as the local int named products hides it
            // here. Page 2 starts at (2 - 1) * 250 + 1 = 251. The link names another host, yet the
            // requests have to arrive at this server for the counts below to match.
            QJsonObject body{
                {"results", ::products((page - 1) * 250 + 1, 250)},
                {"next", QStringLiteral("http://elsewhere/next/?page=%1").arg(page + 1)}};
            if (count > 0) body.insert("count", count);
            return FakeReply::json(200, body);
        });
        // Up to 80 requests run one after another here, so the wait gets its own, explicit limit.
        const QList<Product> all = waitForTask(m_service.listAllProducts(), 60000);
        QCOMPARE(all.size(), products);
        const auto requests = m_server.requestsTo("GET", "products/products/");
        QCOMPARE(requests.size(), pages);
        // The page size asked for must agree with the 250 rows the handler builds; otherwise the
        // expected page counts no longer follow.
        QCOMPARE(requests.first().queryValue("ordering"), QStringLiteral("name"));
        QCOMPARE(requests.first().queryValue("page_size"), QStringLiteral("250"));
    }

    // A single product is asked for with its units, where the list request turns them off. The
    // second reply is valid JSON with status 200 but an array, which has to be refused as the
    // wrong form.
    void getProductAsksForUnits()
    {
        m_server.on("GET", "products/products/7/",
                    FakeReply::json(200, QJsonObject{{"id", 7}, {"units", QJsonArray{}}}));
        QCOMPARE(waitForTask(m_service.getProduct(7)).id, 7);
        QCOMPARE(m_server.lastRequest().queryValue("include_units"), QStringLiteral("true"));
        m_server.on("GET", "products/products/7/", FakeReply::json(200, "[1]"));
        QVERIFY(failureText(m_service.getProduct(7)).contains("unexpected form"));
    }

    // Categories are read past the first page: "next" is followed on the configured server,
    // and a repeated link or the page limit ends the walk.
    void categoriesFollowNextLinks()
    {
        m_server.on("GET", "products/categories/", [](const FakeRequest &r) {
            // The first request carries no page parameter, so its absence stands for page 1.
            const int page = r.hasQuery("page") ? r.queryValue("page").toInt() : 1;
            QJsonObject body{
                {"results",
                 QJsonArray{QJsonObject{{"id", page}, {"name", QStringLiteral("C%1").arg(page)}}}}};
            // A foreign host in the links, as a server behind a proxy sends them; page 3 points
            // back at page 2.
            const int next = page < 3 ? page + 1 : 2;
            // The links lead 1 to 2, 2 to 3 and 3 back to 2. That last link has been followed
            // before, so the walk ends after three requests, with three categories and no
            // duplicate.
            body.insert(
                "next",
                QStringLiteral("http://internal:9000/api/products/categories/?page=%1").arg(next));
            return FakeReply::json(200, body);
        });
        const QList<Category> categories = waitForTask(m_service.listCategories());
        QCOMPARE(categories.size(), 3);
        QCOMPARE(categories.last().name, QStringLiteral("C3"));
        const auto requests = m_server.requestsTo("GET", "products/categories/");
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.first().queryValue("is_active"), QStringLiteral("true"));
        QCOMPARE(requests.first().queryValue("ordering"), QStringLiteral("name"));
        QCOMPARE(requests.first().queryValue("page_size"), QStringLiteral("200"));
        // This is the first request made from a next link, and it has to carry the token just as
        // the opening request does.
        QCOMPARE(requests.at(1).header("Authorization"), QStringLiteral("Bearer tok-1"));
    }

    // Here the links are relative and do not repeat, so the page limit is what ends the walk. With
    // one row a page, the number of categories equals the number of pages read. The replies after
    // that show that a bare list is accepted and that an object without results is a failure, not
    // an empty list.
    void categoriesStopAtTheirPageLimit()
    {
        m_server.on("GET", "products/categories/", [](const FakeRequest &r) {
            const int page = r.hasQuery("page") ? r.queryValue("page").toInt() : 1;
            return FakeReply::json(
                200,
                QJsonObject{
                    {"results", QJsonArray{QJsonObject{{"id", page}}}},
                    {"next", QStringLiteral("/api/products/categories/?page=%1").arg(page + 1)}});
        });
        QCOMPARE(waitForTask(m_service.listCategories(), 60000).size(),
                 ProductsService::kCategoryMaxPages);
        m_server.on("GET", "products/categories/", FakeReply::json(200, j("[{'id':1},{'id':2}]")));
        QCOMPARE(waitForTask(m_service.listCategories()).size(), 2);
        m_server.on("GET", "products/categories/", FakeReply::json(200, j("{'detail':'x'}")));
        QVERIFY(failureText(m_service.listCategories()).contains("unexpected form"));
    }

    void createCategorySendsTheName()
    {
        m_server.on("POST", "products/categories/",
                    FakeReply::json(201, j("{'id':9,'name':'Tea'}")));
        QCOMPARE(waitForTask(m_service.createCategory(QStringLiteral("Tea"))).id, 9);
        // The service adds is_active itself. The whole object is compared, so an extra or missing
        // key fails as well.
        QCOMPARE(m_server.lastRequest().jsonObject(),
                 (QJsonObject{{"name", "Tea"}, {"is_active", true}}));
    }

    // The expected form is the action, the status in brackets, then whatever text can be drawn
    // from the body. A usable detail is shown alone; other entries are shown as "key: value", with
    // list items joined by commas.
    void rejectedRequestsAreWorded_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("field list") << 400 << QByteArray(j("{'name':['This field is required.']}"))
                                    << "Create product failed (400): name: This field is required.";
        QTest::newRow("detail") << 400 << QByteArray(j("{'detail':'Nope.'}"))
                                << "Create product failed (400): Nope.";
        // A detail of blanks does not count as one, so the entries are listed instead, joined by
        // semicolons, and the null entry is left out. The order is the one in the reply:
        // QJsonObject sorts its keys and would put barcode first, so the service cannot take the
        // order from there.
        QTest::newRow("blank detail lists the entries in order")
            << 400 << QByteArray(j("{'sku':'taken','detail':' ','barcode':['a','b'],'x':null}"))
            << "Create product failed (400): sku: taken; detail:  ; barcode: a, b";
        QTest::newRow("plain text")
            << 409 << QByteArray("  conflict \n") << "Create product failed (409): conflict";
        QTest::newRow("json string")
            << 400 << QByteArray("\"bad\"") << "Create product failed (400): bad";
        // Bytes that do not decode as UTF-8 are left out of the message, leaving just the status,
        // as with an empty body.
        QTest::newRow("not utf-8")
            << 400 << QByteArray("\xff\xfe\xfd") << "Create product failed (400)";
        QTest::newRow("empty body") << 404 << QByteArray() << "Create product failed (404)";
        // For this status the body is ignored and a fixed sentence is used, even though the reply
        // has a usable detail.
        QTest::newRow("413 whatever the body")
            << 413 << QByteArray(j("{'detail':'big'}"))
            << "Create product failed (413): Image is too large for the online server. Choose a "
               "smaller image.";
    }
    void rejectedRequestsAreWorded()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // The plain text and undecodable bodies are labelled as JSON too, so the wording must
        // follow from the bytes and not from the content type.
        m_server.on("POST", "products/products/",
                    FakeReply::bytes(status, body, "application/json"));
        QCOMPARE(failureText(m_service.createProduct(QJsonObject{{"name", "x"}})), text);
    }

    void writesSendTheBodyUnchanged()
    {
        m_server.on("PATCH", "products/products/5/",
                    FakeReply::json(200, j("{'id':5,'name':'New'}")));
        const QJsonObject body{{"name", "New"}, {"selling_price", 2.5}};
        QCOMPARE(waitForTask(m_service.updateProduct(5, body)).name, QStringLiteral("New"));
        QCOMPARE(m_server.lastRequest().jsonObject(), body);
        m_server.on("PATCH", "products/products/5/", FakeReply::json(400, j("{'detail':'No'}")));
        QCOMPARE(failureText(m_service.updateProduct(5, body)),
                 QStringLiteral("Update product failed (400): No"));
        // No reply at all: the client's own failure, unchanged.
        m_server.on("PATCH", "products/products/5/", FakeReply::dropped());
        // Just the prefix is compared, which leaves open what status a failure without a reply
        // carries.
        QVERIFY(failureText(m_service.updateProduct(5, body)).startsWith("HttpFailure"));
    }

    // The expected type is derived from the file name, as the caller passes none: the ending is
    // matched without regard to case, and a name without a dot falls back to image/jpeg.
    void imageUploads_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text"); // empty: accepted
        QTest::newRow("png in capitals") << "A.PNG"
                                         << "image/png" << 200 << QByteArray(j("{'id':1}")) << "";
        QTest::newRow("no dot") << "photo"
                                << "image/jpeg" << 200 << QByteArray(j("{'id':1}")) << "";
        QTest::newRow("webp") << "a.webp"
                              << "image/webp" << 200 << QByteArray(j("{'id':1}")) << "";
        QTest::newRow("413") << "a.jpg"
                             << "image/jpeg" << 413 << QByteArray()
                             << "Image upload failed (413): Image is too large for the online "
                                "server. Choose a smaller image.";
        QTest::newRow("422 list") << "a.gif"
                                  << "image/gif" << 422
                                  << QByteArray(j("{'image':['Bad type.','Too wide.']}"))
                                  << "Image upload failed (422): image: Bad type., Too wide.";
        // An upload rejected with 500 is worded, whereas the export below leaves a 500 as an
        // HttpFailure.
        QTest::newRow("500 is worded too")
            << "a.jpg"
            << "image/jpeg" << 500 << QByteArray(j("{'detail':'Boom'}"))
            << "Image upload failed (500): Boom";
    }
    void imageUploads()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, type);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        m_server.on("POST", "products/products/1/image/",
                    FakeReply::bytes(status, body, "application/json"));
        const QString got = failureText(m_service.uploadProductImage(1, "IMG", fileName));
        QCOMPARE(got, text.isEmpty() ? QStringLiteral("no failure") : text);
        // The request is checked for the rejected rows as well, since the upload has been sent
        // whatever the answer was.
        const FakeRequest request = m_server.lastRequest();
        // QVERIFY leaves the function when the part is missing, which keeps the dereferences below
        // from being reached.
        QVERIFY(request.part("image"));
        QCOMPARE(request.part("image")->fileName, fileName);
        QCOMPARE(QString::fromLatin1(request.part("image")->contentType), type);
        QCOMPARE(request.part("image")->data, QByteArray("IMG"));
    }

    // Success means exactly 200 here: 201 and 204 are failures although they are in the 2xx range.
    // A 403 is worded with the body as plain text, while a 500 passes through unchanged.
    void exportTakesOnlyStatus200_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("200") << 200 << "XLSX";
        QTest::newRow("204") << 204 << "Export Excel failed (204)";
        QTest::newRow("201") << 201 << "Export Excel failed (201): XLSX";
        QTest::newRow("403") << 403 << "Export Excel failed (403): XLSX";
        QTest::newRow("500 unchanged") << 500 << "HttpFailure 500";
    }
    void exportTakesOnlyStatus200()
    {
        QFETCH(int, status);
        QFETCH(QString, outcome);
        m_server.on("GET", "products/products/export-excel/",
                    status == 204 ? FakeReply::empty(204) : FakeReply::bytes(status, "XLSX"));
        ProductFilters filters;
        filters.category = 2;
        filters.search = QStringLiteral("tea");
        filters.page = 4; // never sent with an export
        filters.pageSize = 50;
        QString got;
        // Written out instead of using failureText because the 200 row needs the returned bytes,
        // which that helper drops.
        try {
            got = QString::fromUtf8(waitForTask(m_service.exportProductsExcel(filters)));
        } catch (const UserFacingError &e) {
            got = e.message();
        } catch (const HttpFailure &e) {
            got = QStringLiteral("HttpFailure %1").arg(e.status());
        }
        QCOMPARE(got, outcome);
        const FakeRequest request = m_server.lastRequest();
        QCOMPARE(request.header("Accept"), QStringLiteral("*/*"));
        QCOMPARE(request.queryValue("category"), QStringLiteral("2"));
        QCOMPARE(request.queryValue("search"), QStringLiteral("tea"));
        // Paging was set in the filters above and must still be missing from the query, as must
        // include_units, which a list request does send.
        QVERIFY(!request.hasQuery("page"));
        QVERIFY(!request.hasQuery("page_size"));
        QVERIFY(!request.hasQuery("include_units"));
    }

    void importUploadsTheFileUnchanged()
    {
        m_server.on("POST", "products/import-excel/",
                    FakeReply::json(200, j("{'created':3,'updated':1,'errors':[]}")));
        // The literal holds control bytes to show that the content is sent as it stands. The space
        // after \x04 matters: a hex escape takes in following hex digits, so it would swallow the
        // b of "bytes".
        const QJsonObject reply =
            waitForTask(m_service.importProductsExcel("PK\x03\x04 bytes", "a.xlsx"));
        QCOMPARE(reply.value("created").toInt(), 3);
        const FakeRequest request = m_server.lastRequest();
        QCOMPARE(request.header("Accept"), QStringLiteral("application/json"));
        QVERIFY(request.part("file"));
        QCOMPARE(request.part("file")->fileName, QStringLiteral("a.xlsx"));
        QCOMPARE(request.part("file")->data, QByteArray("PK\x03\x04 bytes"));

        m_server.on("POST", "products/import-excel/",
                    FakeReply::json(400, j("{'detail':'Bad sheet'}")));
        QCOMPARE(failureText(m_service.importProductsExcel("x", "a.xlsx")),
                 QStringLiteral("Import failed (400): Bad sheet"));
        // The body would be a fine import result, but a 201 is still reported as a failure.
        m_server.on("POST", "products/import-excel/", FakeReply::json(201, j("{'created':1}")));
        QVERIFY(failureText(m_service.importProductsExcel("x", "a.xlsx"))
                    .startsWith("Import failed (201)"));
    }

    // With the business settings failing, the values come from the products config. Codes are put
    // in capitals, and a base missing from the enabled list is added in front: base slsh with
    // [usd] gives SLSH, USD.
    void currencySettingsFallBackToTheConfig()
    {
        m_server.on("GET", "business-settings/me/", FakeReply::json(500, j("{}")));
        m_server.on("GET", "products/products/config/",
                    FakeReply::json(200, j("{'base_currency':'slsh','enabled_currencies':['usd'],"
                                           "'product_images_enabled':true}")));
        const ProductCurrencySettings s = waitForTask(m_service.currencySettings());
        QCOMPARE(s.baseCurrency, QStringLiteral("SLSH"));
        QCOMPARE(s.enabledCurrencies, (QStringList{"SLSH", "USD"}));
        QVERIFY(waitForTask(m_service.productImagesEnabled()));
        // The flag has to be a JSON boolean; the text 'true' counts as off. The changed answer
        // also shows that the config is asked for again instead of being remembered from the call
        // before.
        m_server.on("GET", "products/products/config/",
                    FakeReply::json(200, j("{'product_images_enabled':'true'}")));
        QVERIFY(!waitForTask(m_service.productImagesEnabled()));
    }

    void currencySettingsFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<bool>("exchange");
        // The base is already in the list, so it is not moved to the front: USD stays first.
        QTest::newRow("server order kept")
            << QByteArray(j("{'enabled_currencies':['usd','slsh'],'base_currency':'SLSH'}"))
            << "SLSH" << QStringList{"USD", "SLSH"} << true;
        // Exchange is on when the reply does not mention it. The empty base expected here needs a
        // device without a stored base, because a stored one would be used instead, as the last
        // test shows.
        QTest::newRow("empty: no currency") << QByteArray("{}") << "" << QStringList{} << true;
        // A blank base counts as none. In the list, null and blank entries drop out, and sos and
        // SOS become one code.
        QTest::newRow("blank base, repeats")
            << QByteArray(j("{'base_currency':' ','enabled_currencies':['sos',null,'SOS',' '],"
                            "'auto_currency_exchange_enabled':false}"))
            << "" << QStringList{"SOS"} << false;
        // A text value is not a boolean, so the default of true stays in force.
        QTest::newRow("exchange text is not false")
            << QByteArray(j("{'auto_currency_exchange_enabled':'false'}")) << "" << QStringList{}
            << true;
    }
    void currencySettingsFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, base);
        QFETCH(QStringList, enabled);
        QFETCH(bool, exchange);
        const auto s = ProductCurrencySettings::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(s.baseCurrency, base);
        QCOMPARE(s.enabledCurrencies, enabled);
        QCOMPARE(s.autoCurrencyExchangeEnabled, exchange);
        // None of the rows mentions services, so this checks the default, which is off.
        QVERIFY(!s.servicesEnabled);
    }

    // A reply without a base (the products config) keeps the base the device last read.
    void currencySettingsWithoutABaseKeepTheDevicesBase()
    {
        // The stored text wraps the settings in a "settings" object, unlike the flat object
        // fromJson is given. Its base then also becomes the single enabled currency, although the
        // reply listed none.
        PreferencesStore::setString(QStringLiteral("business_currency_settings_cache"),
                                    R"({"settings":{"base_currency":"KES"}})");
        const auto s = ProductCurrencySettings::fromJson(QJsonObject{});
        QCOMPARE(s.baseCurrency, QStringLiteral("KES"));
        QCOMPARE(s.enabledCurrencies, QStringList{QStringLiteral("KES")});
    }
};

// The .moc include has to come after the class: for a Q_OBJECT class in a .cpp file, moc's
// generated code is compiled as part of that file and needs the full definition.
MIRVANTO_TEST_MAIN(TestProductsService)
#include "tst_products_service.moc"

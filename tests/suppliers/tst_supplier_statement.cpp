/*
 * Runs a SupplierStatementScreen against a FakeServer and checks both what it shows and which
 * requests it sends. setUp registers default supplier and purchase replies; a test may put its own
 * reply over one of them, then builds the screen with showScreen, waits with waitLoaded and reads
 * the screen or the recorded requests. Routes that matter to the first load must therefore be set
 * before showScreen. Dialogs are answered by a DialogResponder, which has to be in place before
 * the call that opens them, since the awaited task ends when the dialog closes. The rowReaders
 * tests need no screen and call the supplier_statement functions on literal rows.
 */
#include "app/module_seams.h"
#include "core/network/api_client.h"
#include "features/admin/suppliers/purchase_screen_hooks.h"
#include "features/admin/suppliers/supplier_statement_screen.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_async_search_picker.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Lets JSON stand in a C++ literal without escaped quotes. Every single quote is swapped, so a
// value that holds an apostrophe can't be written this way.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Text that is not valid JSON, or is not an object, gives an empty object without complaint, so a
// typo in a literal shows up as missing fields.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// Suppliers 1..n named "Supplier 01".. in name order; the first `limit` when one is asked.
FakeReply suppliersReply(const FakeRequest &req, int n)
{
    // toInt() gives 0 for text that is no number, and 0 means no limit in the loop below.
    const int limit = req.queryValue(QStringLiteral("limit")).toInt();
    // The picker sends its term under two names, as pickerSearchesTheServer checks; this fake
    // reads one of them.
    const QString search = req.queryValue(QStringLiteral("q"));
    QJsonArray rows;
    for (int i = 1; i <= n; ++i) {
        // Two digits with a leading zero keep name order equal to id order: id 4 becomes "Supplier
        // 04" and sorts before "Supplier 10".
        const QString name = QStringLiteral("Supplier %1").arg(i, 2, 10, QLatin1Char('0'));
        // The search is applied before the limit, so the limit counts matches. With q=25 the first
        // 24 suppliers are skipped without using it up, and the reply holds one row.
        if (!search.isEmpty() && !name.contains(search)) continue;
        if (limit > 0 && rows.size() >= limit) break;
        rows.append(QJsonObject{{"id", i}, {"company_name", name}});
    }
    return FakeReply::json(200, QJsonObject{{"results", rows}});
}

// Builds `count` purchases with consecutive ids starting at `from`. The amounts come as grouped
// text, as a number and as plain text, and the payment status in either case, so the screen meets
// mixed forms. Both statuses follow the position i, not the id: row 0 is unpaid and APPROVED, row
// 1 is PARTIAL and DRAFT. The editor rights test picks its rows by those positions.
QJsonArray purchaseRows(int from, int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{"id", from + i},
                                {"po_number", QStringLiteral("PO-%1").arg(from + i)},
                                {"created_at", "2026-12-01T10:00:00Z"},
                                {"grand_total", "1,250.50"},
                                {"paid_amount", 250},
                                {"balance_amount", "1000.5"},
                                {"payment_status", i % 3 == 0 ? "unpaid" : "PARTIAL"},
                                {"status", i % 2 ? "DRAFT" : "APPROVED"}});
    return rows;
}

} // namespace

// The supplier statement: what it loads when it opens, its pages and failures, the server
// search of its supplier picker and the rights it hands to the purchase editor.
class TestSupplierStatement : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // The top-level widget of a test. The screen is set as its child in showScreen and is not
    // deleted on its own, so m_screen may be used only until this is reset.
    std::unique_ptr<TilloraCurrencyDisplayScope> m_scope;
    SupplierStatementScreen *m_screen = nullptr;
    // More than the 20 choices the screen loads first, so that suppliers 21 to 25 have to be found
    // in another way.
    int m_suppliers = 25;

protected:
    void setUp() override
    {
        // The server has to be running before its url() is handed to ApiClient.
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        m_suppliers = 25;
        // The lambda reads m_suppliers when a request arrives, so a change made after setUp still
        // counts.
        m_server.on("GET", "suppliers/",
                    [this](const FakeRequest &req) { return suppliersReply(req, m_suppliers); });
        // 21 purchases in total with 20 in the reply is the smallest case that needs a second
        // page.
        m_server.on(
            "GET", "purchases/",
            FakeReply::json(200, QJsonObject{{"count", 21}, {"results", purchaseRows(1, 20)}}));
    }
    // The widgets go before the server, so that no screen is left to send requests to a stopped
    // one. m_screen is cleared along with the scope because it points at the scope's child. Routes
    // and recorded requests are dropped so that counts in the next test start from nothing.
    void tearDown() override
    {
        DialogResponder::clear();
        m_scope.reset();
        m_screen = nullptr;
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Builds a new scope and screen and keeps them in the members that waitLoaded and tearDown
    // use. The size is set before show(), so the first layout already has the width under test:
    // 1100 gives the table, 420 the cards.
    SupplierStatementScreen *showScreen(std::optional<qint64> id,
                                        SuppliersAccess access = SuppliersAccess::admin(),
                                        QSize size = {1100, 700})
    {
        m_scope = std::make_unique<TilloraCurrencyDisplayScope>();
        m_screen = new SupplierStatementScreen(id, access);
        m_scope->setChild(m_screen);
        m_scope->resize(size);
        m_scope->show();
        return m_screen;
    }

    // Waits for the currency display first, then for both loads to end with at least one row
    // present. It can't succeed on an empty or failed statement, so tests that expect no rows wait
    // on conditions of their own.
    bool waitLoaded()
    {
        waitFor([&] { return TilloraCurrencyDisplay::of(m_screen).loaded; });
        return waitFor([&] {
            return m_screen && !m_screen->isLoadingSuppliers() && !m_screen->isLoadingStatement() &&
                   !m_screen->rows().isEmpty();
        });
    }

private Q_SLOTS:
    void rowReaders_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("purchase"); // 0: none
        QTest::addColumn<QString>("editing");
        // A filled invoice number wins over the PO number and loses its outer blanks, and the time
        // is cut off the date. The shown status comes from payment_status, while the status for
        // editing comes from status.
        QTest::newRow("invoice number")
            << j("{'supplier_invoice_no':' INV-9 ','po_number':'PO-1','id':3,"
                 "'created_at':'2026-03-04T10:11:12Z','payment_status':'unpaid','status':'approved'"
                 "}")
            << "INV-9"
            << "2026-03-04"
            << "UNPAID" << qint64(3) << "APPROVED";
        // A blank invoice number counts as missing, so the PO number is the label. The id is
        // accepted as text, and without a payment_status the shown status falls back to status.
        QTest::newRow("po number") << j("{'supplier_invoice_no':' ','po_number':'PO-1','id':'15',"
                                        "'status':'partial'}")
                                   << "PO-1"
                                   << "-"
                                   << "PARTIAL" << qint64(15) << "PARTIAL";
        // With neither number the label is built from the id. A date shorter than a full day is
        // passed on as it is, and a missing status reads "-" when shown but DRAFT for editing.
        QTest::newRow("id only") << j("{'id':15,'created_at':'2026-03'}") << "PO#15"
                                 << "2026-03"
                                 << "-" << qint64(15) << "DRAFT";
        // A purchase of 0 is no usable id, so the reader goes on to purchase_id and drops the
        // fraction, giving 7. The label looks at id alone, which is missing here.
        QTest::newRow("nothing") << j("{'purchase':0,'purchase_id':7.9}") << "PO#-"
                                 << "-"
                                 << "-" << qint64(7) << "DRAFT";
        // Text that is no number and a negative id both give no purchase id, yet the label still
        // prints the -2 it was given.
        QTest::newRow("no usable id") << j("{'purchase':'x','id':-2}") << "PO#-2"
                                      << "-"
                                      << "-" << qint64(0) << "DRAFT";
    }
    void rowReaders()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, label);
        QFETCH(QString, date);
        QFETCH(QString, status);
        QFETCH(qint64, purchase);
        QFETCH(QString, editing);
        const QJsonObject o = QJsonDocument::fromJson(row).object();
        QCOMPARE(supplier_statement::invoiceLabel(o), label);
        QCOMPARE(supplier_statement::dateText(o), date);
        QCOMPARE(supplier_statement::status(o), status);
        QCOMPARE(supplier_statement::purchaseId(o).value_or(0), purchase);
        QCOMPARE(supplier_statement::editingStatus(o), editing);
        // Amounts drop the thousands comma before parsing, and text that is no number counts as
        // zero instead of failing. These two checks do not depend on the data row.
        QCOMPARE(supplier_statement::amount(obj("{'t':'1,250.5'}"), "t"),
                 *Decimal::parse(u"1250.5"));
        QCOMPARE(supplier_statement::amount(obj("{'t':'abc'}"), "t"), Decimal());
    }

    // A supplier given at construction loads its statement straight away, without the filter
    // dialog, with page 1 of 20 rows, newest first. The default range runs from 30 days ago up to
    // today.
    void preselectedSupplierLoadsAtOnce()
    {
        showScreen(4);
        QVERIFY(waitLoaded());
        QCOMPARE(m_screen->selectedSupplier()->label, QStringLiteral("Supplier 04"));
        QCOMPARE(m_screen->filterOpenCount(), 0);
        const FakeRequest req = m_server.requestsTo("GET", "purchases/").last();
        const QDate today = QDate::currentDate();
        QCOMPARE(req.queryValue("supplier"), QStringLiteral("4"));
        QCOMPARE(req.queryValue("date_from"), today.addDays(-30).toString("yyyy-MM-dd"));
        QCOMPARE(req.queryValue("date_to"), today.toString("yyyy-MM-dd"));
        QCOMPARE(req.queryValue("page"), QStringLiteral("1"));
        QCOMPARE(req.queryValue("page_size"), QStringLiteral("20"));
        QCOMPARE(req.queryValue("ordering"), QStringLiteral("-created_at"));
        saveScreenshot(m_scope.get(), QStringLiteral("suppliers_statement_wide"));
    }

    // Supplies the `dark` column that fits() fetches. The widths are not rows of their own but are
    // walked inside each run.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        // Set before the screen is built and kept until the test ends, so the screen and its
        // filter dialog are both checked in the same appearance.
        const InAppearance appearance(dark);
        showScreen(4, SuppliersAccess::admin(), {fitWidths().first(), 900});
        QVERIFY(waitLoaded());
        if (!checkFitsAtEveryWidth(m_scope.get(), QStringLiteral("fit_supplier_statement"), 900,
                                   dark))
            return;
        // The check above is handed the window itself and may leave it at another width, so the
        // dialog is opened from a known one.
        m_scope->resize(fitWidths().first(), 900);
        bool checked = false;
        // `checked` turns true only if the dialog opened and passed. Rejecting it lets
        // openFilterPopup finish, which waitForTask below is waiting for.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            checked = checkFitsAtEveryWidth(dialog, QStringLiteral("fit_supplier_statement_filter"),
                                            900, dark);
            dialog->reject();
        });
        waitForTask(m_screen->openFilterPopup());
        QVERIFY(checked);
    }

    // Opened in light with its rows, as a table and as cards, the statement follows a switch to
    // dark and back.
    void followsThemeSwitch_data()
    {
        // One width for each layout: 1100 shows the table and 420 the cards.
        QTest::addColumn<int>("width");
        QTest::newRow("table") << 1100;
        QTest::newRow("cards") << 420;
    }
    void followsThemeSwitch()
    {
        QFETCH(int, width);
        showScreen(4, SuppliersAccess::admin(), {width, 800});
        QVERIFY(waitLoaded());
        checkFollowsTheme(m_scope.get(), QStringLiteral("suppliers_statement_%1").arg(width));
    }

    // Supplier 23 is not among the first 20 choices, so the screen fetches it alone by its id. The
    // list of choices stays at 20, which shows the fetched supplier is selected without being
    // added to it.
    void supplierBeyondTheFirstChoicesIsFound()
    {
        m_server.on("GET", "suppliers/23/",
                    FakeReply::json(200, j("{'id':23,'company_name':'Supplier 23'}")));
        showScreen(23);
        QVERIFY(waitLoaded());
        QCOMPARE(m_screen->supplierChoices().size(), 20);
        QCOMPARE(m_screen->selectedSupplier()->id, qint64(23));
        QCOMPARE(m_screen->filterOpenCount(), 0);
    }

    void unknownSupplierOpensTheFilterOnce()
    {
        // In place before showScreen, because the screen opens this dialog by itself when the
        // supplier can't be found.
        DialogResponder::Scope responder([](QDialog *dialog) { dialog->reject(); });
        showScreen(99); // GET suppliers/99/ answers 404
        QTRY_COMPARE(m_screen->filterOpenCount(), 1);
        QVERIFY(!m_screen->selectedSupplier());
        QVERIFY(showsText(m_screen,
                          QStringLiteral("Select a supplier and date range to load statement.")));
        // Gives a second opening time to happen before the count is read again. Without a supplier
        // no purchases are asked for either.
        QTest::qWait(50);
        QCOMPARE(m_screen->filterOpenCount(), 1);
        QCOMPARE(m_server.requestsTo("GET", "purchases/").size(), 0);
    }

    // Walks from page 1 to page 2 and back. The default route says 21 purchases, which at 20 a
    // page rounds up to two pages, so page 1 has a next and no previous page.
    void pagerPagesAndKeepsRowsOnFailure()
    {
        showScreen(1);
        QVERIFY(waitLoaded());
        auto *pager = findByName(m_screen, QStringLiteral("statementPager"));
        QVERIFY(pager && pager->isVisible());
        QCOMPARE(findByName<QLabel>(m_screen, "statementPagerText")->text(),
                 QStringLiteral("Showing 1 to 20 of 21 history"));
        QCOMPARE(findByName<QLabel>(m_screen, "statementPageText")->text(),
                 QStringLiteral("1 / 2"));
        auto *prev = findByName<TilloraIconButton>(m_screen, "statementPrevious");
        auto *next = findByName<TilloraIconButton>(m_screen, "statementNext");
        QVERIFY(!prev->isEnabled());
        QVERIFY(next->isEnabled());

        // The query in the route gives page 2 a reply of its own, while the other purchase
        // requests still get the one from setUp.
        m_server.on(
            "GET", "purchases/?page=2",
            FakeReply::json(200, QJsonObject{{"count", 21}, {"results", purchaseRows(21, 1)}}));
        click(next);
        // The count going from 20 to 1 marks the arrival of page 2, whose single row is number (2
        // - 1) * 20 + 1 = 21.
        QTRY_COMPARE(m_screen->rows().size(), 1);
        QTRY_VERIFY(!m_screen->isLoadingStatement());
        QCOMPARE(findByName<QLabel>(m_screen, "statementPagerText")->text(),
                 QStringLiteral("Showing 21 to 21 of 21 history"));
        QVERIFY(prev->isEnabled());
        QVERIFY(!next->isEnabled());

        // A failed page change keeps the rows it had, with the page asked for and the error.
        m_server.on("GET", "purchases/?page=1", FakeReply::json(500, j("{'detail':'x'}")));
        click(prev);
        QTRY_COMPARE(m_screen->errorText(),
                     QStringLiteral("Supplier statement could not be loaded."));
        QCOMPARE(m_screen->rows().size(), 1);
        QCOMPARE(m_screen->page(), 1);
        QVERIFY(findByName(m_screen, "statementError")->isVisible());
    }

    // A load that fails with no rows to keep shows its reason with Retry, never the empty
    // statement's text; Retry loads the same page again.
    void failedLoadWithoutRowsOffersRetry()
    {
        // The route reads this through a reference at each request, so setting it to false brings
        // the server back without a new route.
        bool down = true;
        m_server.on("GET", "purchases/", [&down](const FakeRequest &) {
            return down ? FakeReply::json(500, QJsonObject{{"detail", "x"}})
                        : FakeReply::json(
                              200, QJsonObject{{"count", 1}, {"results", purchaseRows(1, 1)}});
        });
        showScreen(1, SuppliersAccess::admin(), {420, 700});
        // waitLoaded would time out here, since it needs rows. The error text is part of the
        // condition so that an idle screen before the load isn't taken for a failed one.
        QTRY_VERIFY(m_screen->selectedSupplier() && !m_screen->isLoadingStatement() &&
                    !m_screen->errorText().isEmpty());
        auto *failed = findByName<TilloraLoadFailurePanel>(m_screen, "statementLoadFailure");
        // Of the three places for text, just the panel may show. The statementError line belongs
        // to the case where older rows are kept, as in pagerPagesAndKeepsRowsOnFailure.
        QVERIFY(failed->isVisible());
        QVERIFY(!findByName(m_screen, "statementMessage")->isVisible());
        QVERIFY(!findByName(m_screen, "statementError")->isVisible());
        saveScreenshot(m_scope.get(), QStringLiteral("suppliers_statement_failed_420"));
        down = false;
        click(failed->retryButton());
        QTRY_COMPARE(m_screen->rows().size(), 1);
        QTRY_VERIFY(!failed->isVisible());
        QVERIFY(m_screen->errorText().isEmpty());
    }

    // The other side of the page boundary: 20 purchases fill one page of 20 exactly, where 21
    // would bring up the pager.
    void exactlyOnePageShowsNoPager()
    {
        m_server.on(
            "GET", "purchases/",
            FakeReply::json(200, QJsonObject{{"count", 20}, {"results", purchaseRows(1, 20)}}));
        showScreen(1);
        QVERIFY(waitLoaded());
        QVERIFY(!findByName(m_screen, "statementPager")->isVisible());
    }

    void pickerSearchesTheServer()
    {
        showScreen(1);
        QVERIFY(waitLoaded());
        std::optional<SupplierChoice> picked;
        DialogResponder::Scope responder([](QDialog *dialog) {
            // The cast relies on pickSupplier opening a TilloraAsyncSearchPicker and on no other
            // dialog appearing while this responder is set.
            auto *picker = static_cast<TilloraAsyncSearchPicker *>(dialog);
            QVERIFY(waitFor([&] { return !picker->isLoading() && !picker->items().isEmpty(); }));
            QCOMPARE(picker->items().size(), 20);
            // "25" occurs in one padded name only, so the wait for a single item can't be met by
            // the first, unfiltered list of 20.
            typeText(picker->searchField()->lineEdit(), QStringLiteral("25"));
            pressKey(picker->searchField()->lineEdit(), Qt::Key_Return);
            QVERIFY(waitFor([&] { return !picker->isLoading() && picker->items().size() == 1; }));
            picker->pickRow(0);
        });
        // The lambda has a name because a coroutine reaches its captures through the lambda
        // object, which must live until the task has ended.
        auto pick = [&]() -> QCoro::Task<> {
            auto picking = m_screen->pickSupplier();
            picked = co_await std::move(picking);
        };
        waitForTask(pick());
        QVERIFY(picked);
        QCOMPARE(picked->id, qint64(25));
        const FakeRequest req = m_server.requestsTo("GET", "suppliers/").last();
        QCOMPARE(req.queryValue("search"), QStringLiteral("25"));
        QCOMPARE(req.queryValue("q"), QStringLiteral("25"));
    }

    // Clear acts on the screen at once, while the dialog is still open: the supplier and the rows
    // are gone before Apply is pressed. Apply without a supplier then shows the error and leaves
    // the dialog open.
    void filterDialogNeedsASupplierAndClears()
    {
        showScreen(1);
        QVERIFY(waitLoaded());
        bool sawError = false;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            click(findByName<TilloraButton>(dialog, "statementFilterClear"));
            QVERIFY(!m_screen->selectedSupplier());
            QVERIFY(m_screen->rows().isEmpty());
            click(findByName<TilloraButton>(dialog, "statementFilterApply"));
            auto *error = findByName<QLabel>(dialog, "statementFilterError");
            sawError = error && error->isVisible() &&
                       error->text() == QStringLiteral("Select a supplier to load statement.");
            QVERIFY(dialog->isVisible());
            dialog->reject();
        });
        waitForTask(m_screen->openFilterPopup());
        QVERIFY(sawError);
        // Rejecting the dialog does not bring back what Clear removed, so the screen ends with the
        // default range and no supplier.
        QCOMPARE(m_screen->range(), SupplierStatementScreen::defaultRange());
        QVERIFY(showsText(m_screen, QStringLiteral("Select supplier")));
    }

    // The row numbers point into purchaseRows: 0 is APPROVED and opens read-only, 1 is DRAFT and
    // can be edited. The rights are the same for both, so the status alone makes the difference.
    void invoiceEditorGetsTheUsersRights_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("detail");
        QTest::newRow("approved")
            << 0
            << "Purchase 1, type INVOICE, read-only yes, receive no, pay yes, "
               "edit approved no";
        QTest::newRow("draft") << 1
                               << "Purchase 2, type INVOICE, read-only no, receive no, pay yes, "
                                  "edit approved no";
    }
    void invoiceEditorGetsTheUsersRights()
    {
        QFETCH(int, row);
        QFETCH(QString, detail);
        // An employee who holds just the payments right, hence "pay yes" beside "receive no" and
        // "edit approved no" in the expected texts.
        SuppliersAccess access =
            SuppliersAccess::employee({QStringLiteral("purchases.payments")}, false);
        showScreen(1, access);
        QVERIFY(waitLoaded());
        const int before = m_server.requestsTo("GET", "purchases/").size();
        QString shown;
        // Puts a plain widget in place of the real editor and keeps a description of the
        // arguments, so the test sees what the screen hands over without building the editor.
        PurchaseScreenHooks::setEditorFactory(
            [&shown](const PurchaseEditorArgs &args, QWidget *parent) {
                shown = PurchaseScreenHooks::describe(args);
                return new QWidget(parent);
            });
        // The factory outlives this test, so the app's own hooks are wired again even when a check
        // returns early. The guard is declared after `shown` and so runs before that variable,
        // which the factory refers to, goes away.
        const auto restore = qScopeGuard([] { installModuleSeams(); });
        DialogResponder::Scope responder([&](QDialog *dialog) { dialog->reject(); });
        waitForTask(m_screen->openInvoiceEditor(m_screen->rows().at(row)));
        QCOMPARE(shown, detail);
        // Closing the editor reloads the page.
        QTRY_COMPARE(m_server.requestsTo("GET", "purchases/").size(), before + 1);
    }

    // The hooks the app wires at start-up open the purchase editor itself.
    void invoiceOpensThePurchaseEditor()
    {
        showScreen(1);
        QVERIFY(waitLoaded());
        bool sawEditor = false;
        // Finds the real editor by its object name inside the dialog, then rejects the dialog so
        // that openInvoiceEditor can finish.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            sawEditor = dialog->findChild<QWidget *>(QStringLiteral("purchaseInvoiceCreateScreen"));
            dialog->reject();
        });
        waitForTask(m_screen->openInvoiceEditor(m_screen->rows().at(0)));
        QVERIFY(sawEditor);
    }

    // A row without any usable id ends in a snack bar. No responder is set, as no dialog is
    // expected.
    void rowWithoutIdSaysSo()
    {
        showScreen(1);
        QVERIFY(waitLoaded());
        waitForTask(m_screen->openInvoiceEditor(obj("{'po_number':'PO-1'}")));
        QWidget *bar = activeTilloraSnackBar(m_screen);
        QVERIFY(bar);
        QCOMPARE(bar->property("text").toString(), QStringLiteral("Invoice id was not found."));
    }

    // The table keeps at least 980 px of columns (base widths 130, 116, 132, 132, 132, 116
    // with what is left shared equally) and scrolls sideways when narrower.
    void tableColumnsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    void tableColumnsByWidth()
    {
        QFETCH(int, width);
        showScreen(1, SuppliersAccess::admin(), {width, 700});
        QVERIFY(waitLoaded());
        auto *table = findByName<QTableView>(m_screen, "statementTable");
        // The viewport's width is read below, so the table has to be on screen first.
        QTRY_VERIFY(table->isVisible());
        const int total = std::max(980, table->viewport()->width());
        QTRY_COMPARE(table->horizontalHeader()->length(), total);
        // 758 is the sum of the six base widths. At the 980 minimum each column gets (980 - 758) /
        // 6 = 37 more, so the first three measure 167, 153 and 169. The division drops a
        // remainder, and the checks cover three columns without saying where leftover pixels go.
        const int share = (total - 758) / 6;
        QCOMPARE(table->columnWidth(0), 130 + share);
        QCOMPARE(table->columnWidth(1), 116 + share);
        QCOMPARE(table->columnWidth(2), 132 + share);
        // Sideways scrolling must exist exactly when the viewport is narrower than the minimum,
        // and not otherwise.
        QCOMPARE(table->horizontalScrollBar()->maximum() > 0, table->viewport()->width() < 980);
        saveScreenshot(m_scope.get(), QStringLiteral("suppliers_statement_table_%1").arg(width));
    }

    void narrowBodyShowsCards()
    {
        showScreen(1, SuppliersAccess::admin(), {420, 720});
        QVERIFY(waitLoaded());
        QTRY_VERIFY(findByName(m_screen, "statementCards")->isVisible());
        // The cards are shown once the event loop has run after they were laid in.
        QTRY_VERIFY(findByName(m_screen, "statementCard")->isVisible());
        saveScreenshot(m_scope.get(), QStringLiteral("suppliers_statement_narrow"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so moc's output for it has to be included after the
// class, as the next line does.
MIRVANTO_TEST_MAIN(TestSupplierStatement)
#include "tst_supplier_statement.moc"

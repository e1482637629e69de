/*
 * Drives the customer history screen and its PDF statement against a fake server, and checks what
 * shows, which requests go out and what is written. Each test starts with a fresh client and a
 * server that answers the customer list. A test for the screen sets the invoice replies it needs
 * first, then builds the screen in one shared host and picks a customer before it fetches. Calls
 * that return a task are run to their end, while effects of a click or a resize are polled for.
 * Setting a path's reply again replaces the former one, which is how a failure is followed by a
 * good retry.
 */
#include "core/network/api_client.h"
#include "features/admin/customers/customer_history_pdf.h"
#include "features/admin/customers/customer_history_screen.h"
#include "features/admin/sales/sales_access.h"
#include "platform/desktop.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_snack_bar.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Ids run on from first, and the other fields follow from them: invoices(3, 501) gives ids 501 to
// 503, sales 601 to 603 and numbers INV-501 to INV-503. A count of 0 gives an empty list. Callers
// use first to make pages that don't overlap.
QJsonArray invoices(int count, int first = 1)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        // Amounts are strings, one with a grouping comma, so the readers have to parse them. The
        // balance is 1000 on PAID rows too, which keeps expected sums to the row count times 1000.
        // Odd numbers are UNPAID, so the first row of a default list is UNPAID, and the narrow
        // list test relies on that.
        rows.append(QJsonObject{{"id", n},
                                {"sale", 100 + n},
                                {"invoice_no", QStringLiteral("INV-%1").arg(n)},
                                {"issue_date", "2026-11-02T09:30:00Z"},
                                {"due_date", "2026-12-02"},
                                {"grand_total_usd", "1,250.5"},
                                {"amount_paid_usd", "250.5"},
                                {"balance_usd", "1000"},
                                {"payment_status", n % 2 ? "UNPAID" : "PAID"}});
    }
    return rows;
}

// Dialogs are windows of their own, so they are looked up among the application's top-level
// widgets and not under the screen. A hidden one counts as absent, so the same call serves to wait
// for a dialog to open and to wait for it to close. The caller doesn't own the result and should
// look it up again after a close.
QWidget *openDialog(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// Gives an empty string when no snack bar is up, so a missing message fails the comparison with
// the expected text and doesn't crash on a null widget.
QString snackText(QWidget *context)
{
    QWidget *bar = activeTilloraSnackBar(context);
    return bar ? bar->property("text").toString() : QString();
}

// The three sums are taken from the rows with the shared customer readers, as the rows stand at
// this moment. A test that changes in.rows afterwards leaves total, paid and balance as they were.
CustomerHistoryPdfInput pdfInput(int rows)
{
    CustomerHistoryPdfInput in;
    in.currencyCode = QStringLiteral("USD");
    in.currencyLabel = QStringLiteral("$");
    in.customerName = QStringLiteral("Amina Hassan");
    in.rangeLabel = QStringLiteral("Nov 1, 2026 - Dec 1, 2026");
    const QJsonArray list = invoices(rows);
    for (const QJsonValue &v : list) {
        const QJsonObject row = v.toObject();
        in.rows.append(row);
        in.total += customer_readers::totalOrFallback(row);
        in.paid += customer_readers::paid(row);
        in.balance += customer_readers::invoiceBalance(row);
    }
    in.invoiceCount = rows;
    return in;
}

} // namespace

// Each private slot is a test to Qt Test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once for each row. Helpers therefore stay outside the
// slots section.
class TestCustomerHistory : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the whole widget tree, the screen included, so the plain pointers from open() and
    // show() are dead once it is reset. It is declared after m_server and so is destroyed before
    // it.
    std::unique_ptr<QWidget> m_host;

protected:
    // The client's state is static and would carry over from one test to the next. It is reset
    // before the address and token are set, so that those two are the ones in force. Routes and
    // the request log are cleared as well, since tests look at the last request to a path or count
    // them.
    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // A dollar business whose settings the device has read.
        PreferencesStore::setString(QStringLiteral("business_currency_settings_cache"),
                                    R"({"settings":{"base_currency":"USD"}})");
        // The order matters: customers().first() is id 7 and the picker's row 1 is id 8. The reply
        // is a bare list here, while a later test answers the same path with pages under
        // "results", so the screen has to take both shapes.
        m_server.on(
            "GET", "customers/mini/",
            FakeReply::json(200, QJsonArray{QJsonObject{{"id", 7}, {"name", "Amina Hassan"}},
                                            QJsonObject{{"id", 8}, {"name", "Bile"}}}));
    }
    void tearDown() override { m_host.reset(); }

    // The screen inside a currency scope and, when given, a sales access scope.
    CustomerHistoryScreen *open(SalesAccessPtr access, int width = 1200)
    {
        // For tests whose customer list loads. If the filter doesn't open in time the result is
        // null, which is why callers check it with QVERIFY before use. A failed customer list
        // offers no filter, so a test of that failure calls show() instead.
        CustomerHistoryScreen *screen = show(std::move(access), width);
        // The filter opens by itself once the customers are in; close it.
        // Generous: the screen also runs under valgrind.
        if (!waitFor([] { return openDialog("customerHistoryFilterDialog") != nullptr; }, 30000))
            return nullptr;
        // Closing the filter this way picks nobody, so the screen still shows its hint and a test
        // has to call selectCustomer() before it fetches.
        click(findByName<QWidget>(openDialog("customerHistoryFilterDialog"),
                                  "customerHistoryFilterClose"));
        return screen;
    }

    // Nests the screen in the currency scope, with the sales access scope between them when access
    // is given, and returns without waiting for any reply. With null access that scope is left out
    // altogether, which is the case the permission test needs.
    CustomerHistoryScreen *show(SalesAccessPtr access, int width = 1200)
    {
        auto *currency = new TilloraCurrencyDisplayScope();
        auto *screen = new CustomerHistoryScreen;
        if (access) {
            auto *scope = new SalesAccessScope(access);
            scope->layout()->addWidget(screen);
            currency->setChild(scope);
        } else {
            currency->setChild(screen);
        }
        m_host.reset(currency);
        m_host->resize(width, 760);
        m_host->show();
        return screen;
    }

private Q_SLOTS:
    // A page asks for the range with all invoices; the pager shows past 20 rows.
    void pagesOfTheRange()
    {
        // The count of 21 is one more than a page of 20, the smallest that makes a second page. It
        // also tells the reported total apart from the number of rows received.
        m_server.on("GET", "customers/7/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 21},
                                                     {"next", "http://x/?page=2"},
                                                     {"results", invoices(20)}}));
        auto *screen = open(SalesAccess::admin());
        QVERIFY(screen);
        QCOMPARE(screen->customers().size(), 2);
        QVERIFY(
            showsText(screen, QStringLiteral("Select a customer and date range to load history.")));
        screen->selectCustomer(screen->customers().first());
        // Fixed dates keep the request and the label the same on any day; left alone, the range
        // follows the current date.
        screen->setRange(QDate(2026, 11, 1), QDate(2026, 12, 1));
        waitForTask(screen->fetchHistory(1));
        const FakeRequest r = m_server.requestsTo("GET", "customers/7/invoices/").last();
        QCOMPARE(r.queryValue("only_unpaid"), QStringLiteral("0"));
        QCOMPARE(r.queryValue("page_size"), QStringLiteral("20"));
        QCOMPARE(r.queryValue("date_from"), QStringLiteral("2026-11-01"));
        QCOMPARE(r.queryValue("date_to"), QStringLiteral("2026-12-01"));
        QCOMPARE(screen->total(), 21);
        QTRY_VERIFY(findByName<QWidget>(screen, "customerHistoryPagerText")->isVisible());
        QVERIFY(widgetText(findByName<QWidget>(screen, "customerHistoryPagerText"))
                    .startsWith(QStringLiteral("Showing 1 to 20 of 21 history")));
        QCOMPARE(screen->rangeLabel(), QStringLiteral("Nov 1, 2026 - Dec 1, 2026"));
        saveScreenshot(m_host.get(), QStringLiteral("customer_history_wide_light"));

        // The second page now fails. The reply's "detail" text becomes the error, and the 20 rows
        // of page 1 must outlive it.
        m_server.on("GET", "customers/7/invoices/",
                    FakeReply::json(500, QJsonObject{{"detail", "History unavailable"}}));
        waitForTask(screen->fetchHistory(2));
        QCOMPARE(screen->error(), std::optional<QString>(QStringLiteral("History unavailable")));
        QCOMPARE(screen->rows().size(), 20); // the previous rows stay
    }

    // The filter, laid out as the supplier statement's: Apply without a customer says so; the
    // customer comes from the search, and Apply loads that customer's history for the range.
    void filterPicksTheCustomerAndLoads_data()
    {
        // Three widths in two themes make six rows with tags such as 700_dark. The tag goes into
        // the picture's file name, so it has to differ for each row.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (const int width : {700, 1280, 1600})
            for (const bool dark : {false, true})
                QTest::addRow("%d_%s", width, dark ? "dark" : "light") << width << dark;
    }
    void filterPicksTheCustomerAndLoads()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        useAppearance(dark);
        m_server.on("GET", "customers/8/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 3}, {"results", invoices(3)}}));
        // Built by hand because open() would close the very filter under test. No sales access
        // scope is put in: picking a customer and loading the history work without the right to
        // open invoices.
        auto *currency = new TilloraCurrencyDisplayScope();
        auto *screen = new CustomerHistoryScreen;
        currency->setChild(screen);
        m_host.reset(currency);
        m_host->resize(width, 760);
        m_host->show();
        QWidget *dialog = nullptr;
        // The assignment sits inside the macro so that each poll looks the dialog up again and the
        // last result is kept. A lookup made once beforehand could be null, since the filter opens
        // only after the customers have arrived.
        QTRY_VERIFY(dialog = openDialog("customerHistoryFilterDialog"));
        click(findByName<QWidget>(dialog, "customerHistoryFilterApply"));
        QTRY_VERIFY(findByName<QWidget>(dialog, "customerHistoryFilterError")->isVisible());
        // The card grows to the error line: the range field above it keeps its height.
        auto *range = findByName<QWidget>(dialog, "customerHistoryFilterRange");
        QTRY_VERIFY(range->height() >= range->sizeHint().height());
        QTest::qWait(50); // the queued refit, before the picture
        saveScreenshot(dialog,
                       QStringLiteral("customer_history_filter_%1").arg(QTest::currentDataTag()));

        // Into the field's frame, which takes the tap.
        QWidget *field = findByName<QWidget>(dialog, "customerHistoryFilterCustomer");
        QVERIFY(field);
        // childAt() gives null when no child covers the centre; the click then goes to the field
        // itself.
        QWidget *frame = field->childAt(field->rect().center());
        click(frame ? frame : field);
        QWidget *picker = nullptr;
        QTRY_VERIFY(picker = openDialog("asyncSearchPicker"));
        // Picker rows count from 0, so row 1 is the second customer, id 8. That is why the invoice
        // route of this test is for customer 8, not 7.
        QTRY_VERIFY(picker->findChild<QWidget *>("asyncPickerRow_1"));
        click(picker->findChild<QWidget *>("asyncPickerRow_1"));
        QTRY_VERIFY(!openDialog("asyncSearchPicker"));
        QTRY_VERIFY(screen->selected());
        QCOMPARE(screen->selected()->value("id").toInteger(), 8);
        // The error has to go as soon as a customer is picked, before Apply is pressed a second
        // time.
        QTRY_VERIFY(!findByName<QWidget>(dialog, "customerHistoryFilterError")->isVisible());
        click(findByName<QWidget>(dialog, "customerHistoryFilterApply"));
        QTRY_VERIFY(!openDialog("customerHistoryFilterDialog"));
        QTRY_COMPARE(screen->rows().size(), 3);
        const FakeRequest r = m_server.requestsTo("GET", "customers/8/invoices/").last();
        // The range was never touched, so the request carries the default: the 30 days up to
        // today. On 2026-12-15 that is from 2026-11-15 to 2026-12-15.
        QCOMPARE(r.queryValue("date_to"), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(r.queryValue("date_from"),
                 QDate::currentDate().addDays(-30).toString(Qt::ISODate));
    }

    // Opening an invoice needs the right to open it: without a sales scope nothing opens.
    void invoiceEditorNeedsTheRight()
    {
        // Null access leaves the screen without a sales access scope above it. The call must still
        // finish by itself, with a message in the snack bar and no dialog.
        auto *screen = open(nullptr);
        QVERIFY(screen);
        waitForTask(screen->openInvoice(invoices(1).first().toObject()));
        QVERIFY(!openDialog("customerHistoryInvoiceDialog"));
        QCOMPARE(snackText(screen), QStringLiteral("You do not have permission to open invoices."));
        // This row has neither "id" nor "sale". The right is still missing, yet the message is
        // about the id, so the id is looked at before the permission.
        waitForTask(screen->openInvoice(QJsonObject{{"invoice_no", "X"}}));
        QCOMPARE(snackText(screen), QStringLiteral("Invoice id was not found."));
    }

    void invoiceEditorOpensWithTheRight()
    {
        m_server.on("GET", "customers/7/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 1}, {"results", invoices(1)}}));
        auto *screen = open(SalesAccess::admin());
        QVERIFY(screen);
        screen->selectCustomer(screen->customers().first());
        waitForTask(screen->fetchHistory(1));
        // Clears out the first fetch, so that a request for invoices found at the end can only
        // come from after this point.
        m_server.clearRequests();
        // The task is kept, not awaited, because the dialog has to be found and closed while it
        // runs. It is awaited after reject(). Even a rejected editor leads to a reload, so the
        // reload doesn't depend on anything having been saved.
        auto opening = screen->openInvoice(screen->rows().first());
        QTRY_VERIFY(openDialog("customerHistoryInvoiceDialog"));
        QWidget *dialog = openDialog("customerHistoryInvoiceDialog");
        QVERIFY(dialog->findChild<QWidget *>("customerHistorySaleEditor"));
        static_cast<QDialog *>(dialog)->reject();
        waitForTask(std::move(opening));
        // Closing the editor reloads the page shown.
        QTRY_VERIFY(!m_server.requestsTo("GET", "customers/7/invoices/").isEmpty());
    }

    // The export reads every page of 500 until there is no next page, sums all rows and
    // writes the statement.
    void exportReadsEveryPage()
    {
        // One path serves two readers, told apart by page_size: 20 is the page on screen, 500 the
        // export. Export page 1 holds rows 1 to 500 and names a next page; page 2 holds 501 to 503
        // and has a null "next", which ends the reading at 503 rows.
        m_server.on("GET", "customers/7/invoices/", [](const FakeRequest &r) {
            if (r.queryValue("page_size") == QStringLiteral("20"))
                return FakeReply::json(200, QJsonObject{{"count", 3}, {"results", invoices(3)}});
            const int page = r.queryValue("page").toInt();
            return FakeReply::json(
                200,
                QJsonObject{{"count", 503},
                            {"next", page == 1 ? QJsonValue("http://x/?page=2") : QJsonValue()},
                            {"results", invoices(page == 1 ? 500 : 3, page == 1 ? 1 : 501)}});
        });
        auto *screen = open(SalesAccess::admin());
        QVERIFY(screen);
        screen->selectCustomer(screen->customers().first());
        waitForTask(screen->fetchHistory(1));
        const QList<QJsonObject> all = waitForTask(screen->loadAllRows());
        QCOMPARE(all.size(), 503);
        // Collected before exportPdf() runs, since its own page requests would add to the count.
        // Filtering on page_size leaves out the screen's fetch, so two requests remain for the two
        // pages.
        QList<FakeRequest> exports;
        for (const FakeRequest &r : m_server.requestsTo("GET", "customers/7/invoices/"))
            if (r.queryValue("page_size") == QStringLiteral("500")) exports.append(r);
        QCOMPARE(exports.size(), 2);
        // Has to exist before the export starts. The test learns the path of the written file only
        // from what was recorded as opened.
        DesktopLaunchRecorder recorder;
        waitForTask(screen->exportPdf());
        QTRY_VERIFY(!screen->isExporting());
        QCOMPARE(recorder.openedFiles.size(), 1);
        const QString path = recorder.openedFiles.first();
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("customer_history_")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        auto doc = Poppler::Document::loadFromData(file.readAll());
        QVERIFY(doc);
        QVERIFY(doc->numPages() > 1);
        // Poppler counts pages from 0, so the last is numPages() - 1, and an empty rectangle asks
        // for the text of the whole page. The sum is looked for here because it stands at the end
        // of the statement, after all rows.
        const std::unique_ptr<Poppler::Page> last(doc->page(doc->numPages() - 1));
        // 503 rows of 1,000.00 owed each.
        QVERIFY(last->text(QRectF()).contains(QStringLiteral("$ 503,000.00")));
        QFile::remove(path);
    }

    // Opened in light with a customer's invoices, the history (table and narrow list) and its
    // filter follow a switch to dark and back.
    void followsThemeSwitch()
    {
        m_server.on("GET", "customers/7/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 3}, {"results", invoices(3)}}));
        auto *screen = open(SalesAccess::admin(), 1280);
        QVERIFY(screen);
        screen->selectCustomer(screen->customers().first());
        waitForTask(screen->fetchHistory(1));
        QTRY_VERIFY(findByName<QWidget>(screen, "customerHistoryTable")->isVisible());
        // The check reports its own failure, but that ends only the helper. The test has to return
        // by itself or it would go on with a screen already known to be wrong.
        if (!checkFollowsTheme(m_host.get(), QStringLiteral("customer_history"))) return;
        // The same screen is made narrow, not built anew, so the change from table to list happens
        // with the rows already loaded.
        m_host->resize(420, 760);
        QTRY_VERIFY(findByName<QWidget>(screen, "customerHistoryList")->isVisible());
        if (!checkFollowsTheme(m_host.get(), QStringLiteral("customer_history_list"))) return;
        screen->openFilter();
        QWidget *filter = nullptr;
        QTRY_VERIFY((filter = openDialog("customerHistoryFilterDialog")));
        checkFollowsTheme(filter, QStringLiteral("customer_history_filter"));
        filter->close();
    }

    // The history of a customer, table and list, its filter and an invoice opened from it fit 420,
    // 800 and 1400 px windows in both themes.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("GET", "customers/7/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 3}, {"results", invoices(3)}}));
        auto *screen = open(SalesAccess::admin(), fitWidths().first());
        QVERIFY(screen);
        screen->selectCustomer(screen->customers().first());
        waitForTask(screen->fetchHistory(1));
        if (!checkFitsAtEveryWidth(m_host.get(), QStringLiteral("fit_customer_history"), 900, dark))
            return;
        // The check has taken the window through all its widths, so it goes back to the first
        // before the filter opens over it. The filter is a window of its own and gets its own
        // check.
        m_host->resize(fitWidths().first(), 900);
        screen->openFilter();
        QWidget *filter = nullptr;
        QTRY_VERIFY((filter = openDialog("customerHistoryFilterDialog")));
        checkFitsAtEveryWidth(filter, QStringLiteral("fit_customer_history_filter"), 900, dark);
        filter->close();
        // The first row has id 1 and sale 101, and the editor loads the sale by the latter. A
        // change to the numbering in invoices() has to be matched in this path.
        m_server.on(
            "GET", "sales/101/",
            FakeReply::json(
                200, QJsonObject{{"id", 101},
                                 {"status", "DRAFT"},
                                 {"invoice_no", "INV-1"},
                                 {"issue_date", "2026-11-02"},
                                 {"due_date", "2026-12-02"},
                                 {"warehouse", 7},
                                 {"warehouse_name", "Main Store"},
                                 {"customer", 7},
                                 {"customer_name", "Amina Yusuf"},
                                 {"items", QJsonArray{QJsonObject{
                                               {"id", 1},
                                               {"line_type", "PRODUCT"},
                                               {"product", 10},
                                               {"product_name", "Cooking oil, 5 litre jerrycan"},
                                               {"qty", "3"},
                                               {"unit_code", "pcs"},
                                               {"unit_name", "Pieces"},
                                               {"unit_price_usd", "12.5"}}}}}));
        m_host->resize(fitWidths().first(), 900);
        auto opening = screen->openInvoice(screen->rows().first());
        QWidget *invoice = nullptr;
        QTRY_VERIFY((invoice = openDialog("customerHistoryInvoiceDialog")));
        // 3 pieces at 12.5 make 37.50. Waiting for that amount makes sure the sale has loaded and
        // its line is filled in, so the fit check measures a full editor and not an empty one.
        QTRY_VERIFY(showsText(invoice, QStringLiteral("37.50$")));
        checkFitsAtEveryWidth(invoice, QStringLiteral("fit_customer_history_invoice"), 900, dark);
        static_cast<QDialog *>(invoice)->reject();
        waitForTask(std::move(opening));
    }

    // Below 640 px of body the invoices are a list of entries with their position, number,
    // customer, dates, status and balance; a double click opens the invoice. Wider, the table.
    void narrowBodyShowsAList_data()
    {
        // 630 and 800 lie on either side of the 640 px limit, so a limit moved beyond either of
        // them fails here.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("list");
        QTest::newRow("420") << 420 << true;
        QTest::newRow("630") << 630 << true;
        QTest::newRow("800") << 800 << false;
        QTest::newRow("1280") << 1280 << false;
    }
    void narrowBodyShowsAList()
    {
        QFETCH(int, width);
        QFETCH(bool, list);
        m_server.on("GET", "customers/7/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 3}, {"results", invoices(3)}}));
        auto *screen = open(SalesAccess::admin(), width);
        QVERIFY(screen);
        screen->selectCustomer(screen->customers().first());
        waitForTask(screen->fetchHistory(1));
        // The switch follows the layout and is polled for. Once the list's visibility is right,
        // the table's can be compared directly, as exactly one of the two may show.
        QTRY_COMPARE(screen->isNarrow(), list);
        QTRY_COMPARE(findByName<QWidget>(screen, "customerHistoryList")->isVisible(), list);
        QCOMPARE(findByName<QWidget>(screen, "customerHistoryTable")->isVisible(), !list);
        saveScreenshot(m_host.get(), QStringLiteral("customer_history_%1").arg(width));
        if (!list) {
            // The table keeps 1040 px and scrolls sideways in a narrower body; its cells hold
            // one line each and the amounts show whole in their columns.
            auto *table = findByName<QTableView>(screen, "customerHistoryTable");
            // Columns have to fill at least the minimum width together, and the sideways scroll
            // bar may have a range exactly when the viewport is narrower than that. In an 800 px
            // window the viewport can't reach 1040 px, so the table must scroll there.
            int tableWidth = 0;
            for (int c = 0; c < table->model()->columnCount(); ++c)
                tableWidth += table->columnWidth(c);
            QVERIFY2(tableWidth >= CustomerHistoryScreen::kTableMinWidth,
                     qPrintable(QString::number(tableWidth)));
            QCOMPARE(table->horizontalScrollBar()->maximum() > 0,
                     table->viewport()->width() < CustomerHistoryScreen::kTableMinWidth);
            QVERIFY(!table->wordWrap());
            const QFontMetrics metrics(table->font());
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                const QString text = table->model()->index(0, c).data().toString();
                // Measured on the first row in the table's own font, with 12 px to spare. The text
                // is given as the failure message, so a cut cell is named in the output.
                QVERIFY2(metrics.horizontalAdvance(text) + 12 <= table->columnWidth(c),
                         qPrintable(text));
            }
            return;
        }
        // Three rows give three entries in the order of the reply, so the first is INV-1 and,
        // being odd, UNPAID.
        const auto entries = screen->findChildren<QWidget *>("customerHistoryEntry");
        QCOMPARE(entries.size(), 3);
        QVERIFY(showsText(entries.first(), QStringLiteral("INV-1")));
        QVERIFY(showsText(entries.first(), QStringLiteral("UNPAID")));
        QVERIFY(showsText(entries.first(), QStringLiteral("Balance")));
        // geometry() is in the parent's coordinates, so the right edge can be held against the
        // parent's width without mapping.
        for (QWidget *entry : entries)
            QVERIFY(entry->geometry().right() <= entry->parentWidget()->width());
        // The second entry is INV-2, sale 102. No reply is set for that sale: the dialog has to
        // come up without waiting for it.
        QTest::mouseDClick(entries.at(1), Qt::LeftButton);
        QTRY_VERIFY(openDialog("customerHistoryInvoiceDialog"));
        static_cast<QDialog *>(openDialog("customerHistoryInvoiceDialog"))->reject();
    }

    // A page of the wrong shape is a failure with Retry, never "No history found".
    void wrongShapedPageFailsWithRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The first body has a count but no "results", the second has an object where the list
        // belongs, and the third isn't JSON at all. The first two come with status 200, so the
        // status alone can't tell a good page from a bad one.
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"detail":"ok","count":3})");
        QTest::newRow("rows not a list") << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("html 500") << 500 << QByteArray("<html><body>boom</body></html>");
    }
    void wrongShapedPageFailsWithRetry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.on("GET", "customers/7/invoices/", FakeReply::json(status, body));
        auto *screen = open(SalesAccess::admin());
        QVERIFY(screen);
        screen->selectCustomer(screen->customers().first());
        waitForTask(screen->fetchHistory(1));
        QVERIFY(screen->error());
        auto *panel = findByName<TilloraLoadFailurePanel>(screen, "customerHistoryFailure");
        QTRY_VERIFY(panel->isVisible());
        // For the HTML reply the panel must show a message of its own and not the markup from the
        // body.
        QVERIFY(!panel->message().contains(QLatin1Char('<')));
        QVERIFY(!showsText(screen, QStringLiteral("No history found for this date range.")));
        // The good reply has to be in place before the click, as Retry asks the server again.
        // Success must both fill the rows and clear the error.
        m_server.on("GET", "customers/7/invoices/",
                    FakeReply::json(200, QJsonObject{{"count", 2}, {"results", invoices(2)}}));
        click(panel->retryButton());
        QTRY_COMPARE(screen->rows().size(), 2);
        QVERIFY(!screen->error());
    }

    // Without the customer list nothing can be picked: the failure with Retry in place of the
    // hint, and no filter; Retry loads the list and then offers the filter.
    void failedCustomerListShowsRetry()
    {
        // Replaces the list from setUp(), and must do so before show(), because the screen asks
        // for its customers by itself once it is built.
        m_server.on("GET", "customers/mini/",
                    FakeReply::json(500, QJsonObject{{"detail", "Customers unavailable"}}));
        CustomerHistoryScreen *screen = show(SalesAccess::admin());
        auto *panel =
            findByName<TilloraLoadFailurePanel>(screen, "customerHistoryCustomersFailure");
        QTRY_VERIFY(panel->isVisible());
        QCOMPARE(panel->message(), QStringLiteral("Customers unavailable"));
        // The failure has its own panel. The general error widget has to stay hidden, or the same
        // failure would show twice.
        QVERIFY(!findByName<QWidget>(screen, "customerHistoryError")->isVisible());
        QVERIFY(!openDialog("customerHistoryFilterDialog"));
        saveScreenshot(m_host.get(), QStringLiteral("customer_history_customers_failed"));

        m_server.on(
            "GET", "customers/mini/",
            FakeReply::json(200, QJsonArray{QJsonObject{{"id", 7}, {"name", "Amina Hassan"}}}));
        click(panel->retryButton());
        QTRY_COMPARE(screen->customers().size(), 1);
        QVERIFY(!screen->error());
        QTRY_VERIFY(openDialog("customerHistoryFilterDialog"));
        // The filter offered after Retry is closed without a choice, which leaves the screen on
        // its hint with the failure panel gone.
        click(findByName<QWidget>(openDialog("customerHistoryFilterDialog"),
                                  "customerHistoryFilterClose"));
        QTRY_VERIFY(
            showsText(screen, QStringLiteral("Select a customer and date range to load history.")));
        QVERIFY(!panel->isVisible());
    }

    // The export reads on past a hundred pages to the last one.
    void exportReadsPastAHundredPages()
    {
        // Each page holds a single row numbered like the page, so 130 rows ending in INV-130 show
        // that the last page was reached. "next" only says that more follows: its address names no
        // page, and the handler goes by the "page" value the reader counts up itself.
        m_server.on("GET", "customers/7/invoices/", [](const FakeRequest &r) {
            const int page = r.queryValue("page").toInt();
            return FakeReply::json(
                200, QJsonObject{{"count", 130},
                                 {"next", page < 130 ? QJsonValue("http://x/?next") : QJsonValue()},
                                 {"results", invoices(1, page)}});
        });
        auto *screen = open(SalesAccess::admin());
        QVERIFY(screen);
        screen->selectCustomer(screen->customers().first());
        // Given more time than usual because the rows take 130 replies to collect.
        const QList<QJsonObject> all = waitForTask(screen->loadAllRows(), 60000);
        QCOMPARE(all.size(), 130);
        QCOMPARE(all.last().value("invoice_no").toString(), QStringLiteral("INV-130"));
    }

    // A business with more customers than the hundred pages read at opening: the list says it
    // is not whole, and a search in the picker asks the server for the ones beyond.
    void customersPastAHundredPagesAreSearched()
    {
        // Without a search, every page names a next one, so the reading at opening ends only at
        // its own limit: 100 pages of one customer make 100. A search is answered first, with a
        // customer whom none of those pages contains.
        m_server.on("GET", "customers/mini/", [](const FakeRequest &r) {
            if (r.hasQuery("search"))
                return FakeReply::json(
                    200, QJsonObject{{"count", 1},
                                     {"results", QJsonArray{QJsonObject{{"id", 999},
                                                                        {"name", "Zahra Late"}}}}});
            const int page = r.queryValue("page").toInt();
            return FakeReply::json(
                200, QJsonObject{{"count", 30000},
                                 {"next", "http://x/?next"},
                                 {"results",
                                  QJsonArray{QJsonObject{
                                      {"id", page}, {"name", QStringLiteral("C%1").arg(page)}}}}});
        });
        auto *screen = open(SalesAccess::admin());
        QVERIFY(screen);
        QCOMPARE(screen->customers().size(), 100);
        QVERIFY(!screen->customersComplete());

        QTRY_VERIFY(m_host->isVisible());
        screen->openFilter();
        QWidget *dialog = nullptr;
        QTRY_VERIFY(dialog = openDialog("customerHistoryFilterDialog"));
        QWidget *field = findByName<QWidget>(dialog, "customerHistoryFilterCustomer");
        QWidget *frame = field->childAt(field->rect().center());
        click(frame ? frame : field);
        QWidget *picker = nullptr;
        QTRY_VERIFY(picker = openDialog("asyncSearchPicker"));
        // The name may belong to the line edit itself or to a widget around it. findChild()
        // matches type and name together, so the first lookup gives null in the second case and
        // the edit is then taken from inside the named widget.
        auto *search = picker->findChild<QLineEdit *>("asyncPickerSearch");
        if (!search)
            search = picker->findChild<QWidget *>("asyncPickerSearch")->findChild<QLineEdit *>();
        QVERIFY(search);
        QTest::keyClicks(search, "Zahra");
        QTRY_VERIFY(showsText(picker, QStringLiteral("Zahra Late")));
        QVERIFY(
            !m_server.requestsTo("GET", "customers/mini/").last().queryValue("search").isEmpty());
    }

    // Leaving the screen while the export reads its pages: the late replies touch nothing of
    // the closed screen (checked under the address sanitizer) and nothing is written.
    void leavingDuringTheExportIsSafe()
    {
        // Page 1 of the export comes at once and the later ones 150 ms late, which leaves time to
        // close the screen between them. The replies also carry currency settings other than the
        // dollar ones from setUp(), so a late page brings more than rows.
        m_server.on("GET", "customers/7/invoices/", [](const FakeRequest &r) {
            if (r.queryValue("page_size") == QStringLiteral("20"))
                return FakeReply::json(200, QJsonObject{{"count", 3}, {"results", invoices(3)}});
            const int page = r.queryValue("page").toInt();
            return FakeReply::json(200, QJsonObject{{"count", 4},
                                                    {"next", page < 4 ? QJsonValue("http://x/?n")
                                                                      : QJsonValue()},
                                                    {"currency_settings",
                                                     QJsonObject{{"base_currency", "KES"},
                                                                 {"base_currency_symbol", "KSh"}}},
                                                    {"results", invoices(1, page)}})
                .delayed(page == 1 ? 0 : 150);
        });
        auto *screen = open(SalesAccess::admin());
        QVERIFY(screen);
        screen->selectCustomer(screen->customers().first());
        waitForTask(screen->fetchHistory(1));
        DesktopLaunchRecorder recorder;
        auto exporting = screen->exportPdf();
        QTRY_VERIFY_WITH_TIMEOUT(screen->isExporting(), 30000);
        // Counts only the export's requests; the comparison adds 1 for page_size 500 and 0 for the
        // screen's own fetch. It captures the test and not the screen, so it can still be called
        // after the screen is gone.
        auto exportPages = [this] {
            int n = 0;
            for (const FakeRequest &r : m_server.requestsTo("GET", "customers/7/invoices/"))
                n += r.queryValue("page_size") == QStringLiteral("500");
            return n;
        };
        // A second request means that page 1 has been read and page 2 asked for, so the export is
        // surely in the middle of its work when the host is reset. From then on the screen pointer
        // must not be used.
        QTRY_VERIFY_WITH_TIMEOUT(exportPages() >= 2, 30000);
        m_host.reset(); // the screen goes while page 2 is on its way
        waitForTask(std::move(exporting), 60000);
        QCOMPARE(exportPages(), 4); // read to its end, into nothing of the screen's
        QVERIFY(recorder.openedFiles.isEmpty());
    }

    // The document: its texts, the footer on every page, embedded fonts only; and a picture of
    // its first page.
    void pdfTextAndFonts()
    {
        const QDateTime printed(QDate(2026, 12, 15), QTime(14, 5));
        CustomerHistoryPdfInput in = pdfInput(60);
        // Two odd rows. A date that isn't in full ISO form is printed as it came. A row with only
        // "invoice" and an unreadable total takes its number from that field and shows $ 0.00. The
        // sums were made before this and don't change.
        in.rows[1].insert("issue_date", "2026-11-3");
        in.rows[2] = QJsonObject{{"invoice", "ALT-9"}, {"grand_total_usd", "x"}};
        const QByteArray bytes = CustomerHistoryPdf::build(in, QString(), printed);
        auto doc = Poppler::Document::loadFromData(bytes);
        QVERIFY(doc);
        QVERIFY(doc->numPages() >= 2);
        const std::unique_ptr<Poppler::Page> first(doc->page(0));
        // Text taken from a PDF comes with line breaks and runs of spaces; simplified() makes them
        // single spaces, so the expected phrases can be found.
        const QString text = first->text(QRectF()).simplified();
        for (const QString &expected :
             {QStringLiteral("Business Name"), QStringLiteral("Customer History"),
              QStringLiteral("Amina Hassan"), QStringLiteral("Generated: 2026-12-15 2:05 PM"),
              QStringLiteral("INV-1"), QStringLiteral("2026-11-02"), QStringLiteral("2026-11-3"),
              QStringLiteral("ALT-9"), QStringLiteral("$ 1,250.50"), QStringLiteral("$ 0.00"),
              QStringLiteral("UNPAID"), QStringLiteral("DUE DATE"),
              QStringLiteral("Page 1 of %1").arg(doc->numPages())})
            QVERIFY2(text.contains(expected), qPrintable(expected));
        const std::unique_ptr<Poppler::Page> second(doc->page(1));
        QVERIFY(second->text(QRectF()).contains(QStringLiteral("Page 2 of")));
        // The column headings stand on the first page only, while the footer repeats.
        QVERIFY(!second->text(QRectF()).contains(QStringLiteral("DUE DATE")));
        const QList<Poppler::FontInfo> fonts = doc->fonts();
        QVERIFY(!fonts.isEmpty());
        // An embedded font travels with the file, so the statement looks the same on a machine
        // that lacks it.
        for (const Poppler::FontInfo &font : fonts)
            QVERIFY2(font.isEmbedded(), qPrintable(font.name()));
        QCOMPARE(
            CustomerHistoryPdf::qrText(in, QStringLiteral("2026-12-15 2:05 PM")),
            QStringLiteral("Customer Name: Amina Hassan\nBalance: $ %1\nCurrency: USD\n"
                           "Print Date: 2026-12-15 2:05 PM\nDate Range: Nov 1, 2026 - Dec 1, 2026")
                .arg(groupedAmount2(in.balance)));
        // The number in the name is the time in milliseconds since the epoch, so 1234 ms gives
        // customer_history_1234.pdf.
        QCOMPARE(CustomerHistoryPdf::fileName(QDateTime::fromMSecsSinceEpoch(1234)),
                 QStringLiteral("customer_history_1234.pdf"));

        const QImage picture = first->renderToImage(110, 110);
        QVERIFY(!picture.isNull());
        // Falls back to the current directory when the variable isn't set. mkpath() also succeeds
        // for a directory that is already there.
        const QString dir = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR", QDir::currentPath());
        QDir().mkpath(dir);
        QVERIFY(picture.save(dir + QStringLiteral("/customer_history_pdf_page1.png")));
    }
};

// The class with Q_OBJECT is declared in a source file, so moc's output for it has to be included
// below, after the class.
MIRVANTO_TEST_MAIN(TestCustomerHistory)
#include "tst_customer_history.moc"

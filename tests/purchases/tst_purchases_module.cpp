// The purchases module: the start section and sidebar per right, list rows as the table shows
// them, the summary, paging and filters (one reload, latest wins), opening and deleting
// documents, the new-purchase dialog, the supplier chart, and a walk against the demo backend.

#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "features/admin/purchases/purchase_dashboard_screen.h"
#include "features/admin/purchases/purchase_documents_model.h"
#include "features/admin/purchases/purchase_filters_sheet.h"
#include "features/admin/purchases/purchase_invoice_create_screen.h"
#include "features/admin/purchases/purchase_invoice_list_screen.h"
#include "features/admin/purchases/purchase_new_dialog.h"
#include "features/admin/purchases/purchases_module.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/pull_down.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QWheelEvent>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Turns each single quote into a double quote, so a JSON literal can be written without escapes:
// {'id':4} becomes {"id":4}. The swap knows nothing of JSON, so an apostrophe inside a value is
// turned too and breaks the text; a body that must hold one needs a raw literal instead.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Parses a literal written in the single-quote form of j(). Text that does not parse, or whose top
// level is not an object, gives an empty object and no error, so a typo in a test row shows up as
// a row with no fields rather than as a failed parse.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// Reads the message from the toast's dynamic property. With no toast on screen the result is a
// null string, so a comparison with an expected text fails cleanly instead of following a null
// pointer.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Keeps the order of the frame's entries, so a comparison with the expected list checks the order
// as well as which titles are there.
QStringList sidebarTitles(PurchasesModule *module)
{
    QStringList out;
    for (const TilloraSidebarItem &e : module->frame()->entries())
        out << e.title;
    return out;
}

// Builds one page of a paged reply with a summary. The rows vary by their number, so one reply
// holds several kinds: row 3 is Supplier 3, UNPAID with a balance of 120.50 and two items, while
// row 4 is Supplier 4, PAID, with no balance and no items. Tests lean on these patterns and on the
// summary's figures, so a change here reaches many of them.
QByteArray listReply(int count, const char *status = "DRAFT")
{
    QJsonArray rows;
    // Ids start at 1 and run to count without gaps. The supplier number wraps at five, so row 5
    // and row 10 both read Supplier 0.
    for (int i = 1; i <= count; ++i)
        rows.append(QJsonObject{{"id", i},
                                {"supplier_name", QStringLiteral("Supplier %1").arg(i % 5)},
                                {"supplier_invoice_no", QStringLiteral("INV-%1").arg(i)},
                                {"created_at", "2026-12-01T10:00:00Z"},
                                {"status", status},
                                {"payment_status", i % 2 ? "UNPAID" : "PAID"},
                                {"grand_total", "120.50"},
                                {"paid_amount", i % 2 ? "0" : "120.50"},
                                {"balance_amount", i % 2 ? "120.50" : "0"},
                                {"items_count", i % 3 ? 0 : 2}});
    // The summary is the same whatever count is, and mixes the forms an amount may take: grouped
    // text (1,205.00), a plain number (602.5) and plain text. The counts 5, 0 and 5 make ten
    // invoices in all, which the dashboard's percentages are checked against.
    const QJsonObject summary{
        {"base_currency", "usd"},
        {"total_base", "1,205.00"},
        {"paid_base", 602.5},
        {"balance_base", "602.5"},
        {"paid_count", 5},
        {"partial_count", "0"},
        {"unpaid_count", "5"},
        {"top_suppliers", QJsonArray{QJsonObject{{"name", "Acacia"}, {"total_base", "900"}},
                                     QJsonObject{{"name", "Berbera"}, {"total_base", 305}}}}};
    // The total is three times the rows sent, so ten rows come with a count of 30. With next
    // filled in and previous null, the reply reads as the first page of several.
    return QJsonDocument(QJsonObject{{"count", count * 3},
                                     {"next", "http://x/?page=2"},
                                     {"previous", QJsonValue()},
                                     {"results", rows},
                                     {"summary", summary}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Runs the module against a fake server. A test registers the replies it needs, opens the module,
// waits until loading ends, and then reads the module's state, its widgets or the requests the
// server recorded. Modal dialogs are answered through DialogResponder, whose callback has to be
// set before the task that shows the dialog is started. setUp gives working defaults for each
// endpoint the module's start needs, so a test states just what differs.
class TestPurchasesModule : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the top-level widget under test: the module, a bare dashboard or a currency scope
    // around a list screen. Resetting it deletes the widget before, so pointers to that widget and
    // its children are dead afterwards.
    std::unique_ptr<QWidget> m_window;

    // Shows a module of its own for the test and hands its ownership to m_window, so a second call
    // in one test destroys the first module with its pages. The module starts loading without
    // being asked, so replies and preferences that the first load should see have to be in place
    // before the call.
    PurchasesModule *open(PurchasesAccess access, int width = 1300)
    {
        // Not deleted by the caller: m_window takes it on the next line, and the returned pointer
        // is just a view of it.
        auto *module = new PurchasesModule(access, false);
        m_window.reset(module);
        m_window->resize(width, 860);
        m_window->show();
        return module;
    }

protected:
    // Puts the defaults in place. A test that needs another answer registers the same method and
    // path again with its own reply.
    void setUp() override
    {
        QVERIFY(m_server.start());
        // The address and the token are static to ApiClient and outlive a test, so they are set
        // again each time rather than once for the class.
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // No exchange rates, and a business whose base is USD: amounts stay in dollars unless a
        // test supplies a rate and turns the exchange on.
        m_server.on("GET", "currencies/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':"
                                           "['USD','SLSH']}")));
        m_server.on("GET", "payments/fxrates/", FakeReply::json(200, j("[]")));
        // The order matters: tests pick a supplier by its place in the selector, where index 0 is
        // Acacia with id 1 and index 1 is Berbera with id 2.
        m_server.on("GET", "suppliers/",
                    FakeReply::json(200, j("[{'id':1,'company_name':'Acacia'},"
                                           "{'id':2,'company_name':'Berbera'}]")));
        // A single warehouse with id 1, the one the drafts in these tests are read back with.
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, j("[{'id':1,'name':'Main Store'}]")));
        // Ten rows by default, for the dashboard and both lists alike, since they share this
        // endpoint.
        m_server.on("GET", "purchases/", FakeReply::json(200, listReply(10)));
    }
    // Undoes the test from the outside in. The order keeps late work from reaching things that are
    // gone.
    void tearDown() override
    {
        // The callbacks capture locals of the test by reference, and those have ended by now, so
        // the responder goes first.
        DialogResponder::clear();
        // The window goes before the server stops, so no screen is left to send a request to a
        // dead server or to show its failure.
        m_window.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        // Back to light, because some tests switch to dark and leave it so, and the appearance
        // would carry over to the next test.
        useAppearance(false);
    }

private Q_SLOTS:
    // Each row feeds one raw document to all six readers, so the columns a row does not aim at
    // still pin their defaults: a dash for a missing number or date, DRAFT for a missing status,
    // NOT RECEIVED and no items.
    void rowRules_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("received");
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("deletable");
        // An invoice number of blanks counts as missing, so the order number is shown. A draft
        // without items can be deleted.
        QTest::newRow("po when invoice no is blank")
            << j("{'supplier_invoice_no':'  ','po_number':'PO-7','status':'DRAFT'}") << "PO-7"
            << "-"
            << "DRAFT"
            << "NOT RECEIVED" << 0 << true;
        // With neither number the id is used, as PO#12, and the date is the first ten characters
        // of the timestamp. The missing status is read as DRAFT, which also makes the row
        // deletable.
        QTest::newRow("id only") << j("{'id':12,'created_at':'2025-03-04T10:11:12Z'}") << "PO#12"
                                 << "2025-03-04"
                                 << "DRAFT"
                                 << "NOT RECEIVED" << 0 << true;
        // The order date is shown as it was written, 2025-3-4, neither padded nor replaced by
        // created_at. The two entries of the items array are counted when no count field is sent,
        // and a draft with items cannot be deleted.
        QTest::newRow("short po date wins")
            << j("{'po_date':'2025-3-4','created_at':'2025-03-09','items':[1,2]}") << "-"
            << "2025-3-4"
            << "DRAFT"
            << "NOT RECEIVED" << 2 << false;
        // The status is put in capitals and kept; it does not fall back to DRAFT. The count given
        // as text reads as 0, so it is the status alone that rules out deleting.
        QTest::newRow("pending is itself") << j("{'status':'pending','items_count':'0'}") << "-"
                                           << "-"
                                           << "PENDING"
                                           << "NOT RECEIVED" << 0 << false;
        // No items and still not deletable: a cancelled document is not a draft.
        QTest::newRow("cancelled is itself") << j("{'status':'CANCELLED'}") << "-"
                                             << "-"
                                             << "CANCELLED"
                                             << "NOT RECEIVED" << 0 << false;
        // A status of RECEIVED answers two questions at once: the document is APPROVED and its
        // goods are RECEIVED. The count is found under the other key, item_count, and 3.7 is cut
        // to 3, not rounded to 4.
        QTest::newRow("received by status") << j("{'status':'RECEIVED','item_count':3.7}") << "-"
                                            << "-"
                                            << "APPROVED"
                                            << "RECEIVED" << 3 << false;
        // With no receipt status sent, the quantities decide: 4 received of 10 ordered is PARTIAL.
        // One is text and the other a number, and both are read.
        QTest::newRow("partial by quantities")
            << j("{'status':'APPROVED','ordered_qty_total':'10','qty_received_total':4}") << "-"
            << "-"
            << "APPROVED"
            << "PARTIAL" << 0 << false;
        // A receipt status is read by its words, so lower case and a hyphen still mean RECEIVED,
        // with no quantities needed.
        QTest::newRow("receive status words")
            << j("{'status':'APPROVED','receipt_status':'fully-received'}") << "-"
            << "-"
            << "APPROVED"
            << "RECEIVED" << 0 << false;
    }
    // The readers take the raw JSON row, so no module and no server reply is involved, and a
    // failure here points at the reader itself.
    void rowRules()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, number);
        QFETCH(QString, date);
        QFETCH(QString, status);
        QFETCH(QString, received);
        QFETCH(int, items);
        QFETCH(bool, deletable);
        const QJsonObject r = QJsonDocument::fromJson(row).object();
        QCOMPARE(purchase_rows::invoiceNo(r), number);
        QCOMPARE(purchase_rows::shortDate(r), date);
        QCOMPARE(purchase_rows::invoiceStatus(r), status);
        QCOMPARE(purchase_rows::receiveStatus(r), received);
        QCOMPARE(purchase_rows::itemsCount(r), items);
        QCOMPARE(purchase_rows::canDelete(r), deletable);
    }

    // Small rules that need no window: the colour of a balance, the text of the pager and the page
    // size by width.
    void balanceColours()
    {
        // The grouped text 1,000 is read as a thousand; a reader that stopped at the comma would
        // see 1.
        QCOMPARE(purchase_rows::balanceColor(obj("{'balance_amount':'1,000'}")),
                 std::optional<QColor>(QColor::fromRgba(0xFFDC2626)));
        // The balance in the base currency is the one judged: 0.5 gives the second colour although
        // balance_amount says 900.
        QCOMPARE(purchase_rows::balanceColor(obj("{'balance_amount_base':'0.5',"
                                                 "'balance_amount':'900'}")),
                 std::optional<QColor>(QColor::fromRgba(0xFFF59E0B)));
        // A settled document has no colour of its own, which is an empty optional and not some
        // neutral colour.
        QVERIFY(!purchase_rows::balanceColor(obj("{'balance_amount':0}")));
        // Page 3 at 50 a page starts at 2 x 50 + 1 = 101, and its 7 rows end at 107. The end comes
        // from the rows on the page, not from the page size, which would give 150.
        QCOMPARE(PurchaseInvoiceListScreen::pagerText(3, 50, 107, 7),
                 QStringLiteral("101-107 of 107"));
        // An empty list reads 0-0; the plain sum for page 1 would start at 1.
        QCOMPARE(PurchaseInvoiceListScreen::pagerText(1, 50, 0, 0), QStringLiteral("0-0 of 0"));
        // A narrow window asks for 500 rows at once, a wide one for 50. The width 780 already
        // counts as wide, and so does 0.
        QCOMPARE(PurchasesModule::pageSizeFor(700), 500);
        QCOMPARE(PurchasesModule::pageSizeFor(780), 50);
        QCOMPARE(PurchasesModule::pageSizeFor(0), 50);
    }

    // The dashboard, the invoice and order lists and the new purchase dialog fit at every width
    // in both appearances.
    void fits_data() { addFitRows(FitRows::widthsInOne); }
    // Goes through dashboard, invoice list, new-purchase dialog and filter sheet in one run, with
    // the window set back to the narrowest width before each step, since the check before it has
    // been changing the size.
    void fits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        // A name far longer than its selector, registered before the module opens so that the
        // first supplier load already has it.
        m_server.on(
            "GET", "suppliers/",
            FakeReply::json(200, j("[{'id':1,'company_name':'Northern Highlands "
                                   "Agricultural Cooperative and Wholesale Distribution "
                                   "Company Limited'},{'id':2,'company_name':'Berbera'}]")));
        PurchasesModule *module = open(PurchasesAccess::admin(), fitWidths().first());
        QCOMPARE(module->section(), PurchasesModule::Section::dashboard);
        QTRY_VERIFY(!module->invoices().loading);
        // Amounts are written with the currency settings, so the page has not settled until those
        // have loaded as well as the invoices.
        QTRY_VERIFY(TilloraCurrencyDisplayScope::of(module->currentPage()).loaded);
        // A failed QTest check leaves just the function it stands in, so the helper reports by its
        // result and the test has to stop itself here.
        if (!checkFitsAtEveryWidth(module, QStringLiteral("fit_purchases_dashboard"), 900, dark))
            return;
        m_window->resize(fitWidths().first(), 900);
        module->openSection(PurchasesModule::Section::invoices);
        QTRY_VERIFY(!module->invoices().loading);
        if (!checkFitsAtEveryWidth(module, QStringLiteral("fit_purchase_invoices"), 900, dark))
            return;
        m_window->resize(fitWidths().first(), 900);
        // A supplier's long name is cut in its selector; the dialog keeps its width.
        bool checked = false;
        // Called with a dialog once it is shown. It captures locals by reference, so it is cleared
        // below before the test goes on to the next sheet.
        DialogResponder::set([&](QDialog *d) {
            // The responder may be handed other dialogs; those are left alone.
            auto *dialog = qobject_cast<PurchaseNewDialog *>(d);
            if (!dialog) return;
            dialog->supplierBox()->setCurrentIndex(0);
            checked = checkFitsAtEveryWidth(d, QStringLiteral("fit_purchase_new"), 800, dark);
            const auto *add =
                dialog->findChild<QWidget *>(QStringLiteral("purchaseNewAddSupplier"));
            QVERIFY(add->width() >= add->sizeHint().width());
            // The selector cuts the long name, so the whole of it has to be found in the tooltip.
            QVERIFY(dialog->supplierBox()->toolTip().endsWith(QStringLiteral("Company Limited")));
            d->reject();
        });
        waitForTask(module->openNewPurchaseDialog(true));
        // Without this the test would pass if the dialog had never been shown, since the checks
        // inside the callback would not have run.
        QVERIFY(checked);
        DialogResponder::clear();
        m_window->resize(fitWidths().first(), 900);
        // The task ends when the sheet is closed, so it is kept and waited for after the click.
        // Waiting here would never return.
        auto opening = module->openFilters();
        PurchaseFiltersSheet *sheet = nullptr;
        // The assignment is repeated on each try until the sheet is on screen; the extra brackets
        // mark it as meant.
        QTRY_VERIFY((sheet = shownOfType<PurchaseFiltersSheet>()));
        checkFitsAtEveryWidth(sheet, QStringLiteral("fit_purchase_filters"), 900, dark);
        click(sheet->closeButton());
        waitForTask(std::move(opening));
    }

    // Both rows set the three rights together, so they pin the full and the smallest sidebar, and
    // not which entry hangs on which right.
    void startSectionAndSidebar_data()
    {
        QTest::addColumn<bool>("reports");
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("pay");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("owner") << true << true << true
                               << QStringList{"Dashboard",      "New Invoice",
                                              "New Order",      "Purchase Invoices",
                                              "Purchase Order", "Supplier Payment",
                                              "Back Home"};
        // With no rights at all the two lists and the way home remain, so the module still has a
        // section to start on.
        QTest::newRow("clerk") << false << false << false
                               << QStringList{"Purchase Invoices", "Purchase Order", "Back Home"};
    }
    // The same right decides the start section, the dashboard's entry and the summary cards above
    // the invoice list.
    void startSectionAndSidebar()
    {
        QFETCH(bool, reports);
        QFETCH(bool, create);
        QFETCH(bool, pay);
        QFETCH(QStringList, entries);
        PurchasesAccess access;
        access.canViewReports = reports;
        access.canCreate = create;
        access.canPay = pay;
        PurchasesModule *module = open(access);
        QCOMPARE(sidebarTitles(module), entries);
        QCOMPARE(module->section(), reports ? PurchasesModule::Section::dashboard
                                            : PurchasesModule::Section::invoices);
        // Asking for the dashboard directly without the reports right leaves the module on the
        // invoices, so the right holds for code that opens a section and not just for the sidebar.
        module->openSection(PurchasesModule::Section::dashboard);
        QCOMPARE(module->section(), reports ? PurchasesModule::Section::dashboard
                                            : PurchasesModule::Section::invoices);
        QTRY_VERIFY(!module->invoices().loading);
        module->openSection(PurchasesModule::Section::invoices);
        auto *list = findByName<QWidget>(module, "purchaseInvoiceList");
        // Asks whether the cards are hidden within the list, so the answer does not hang on the
        // list itself being on screen.
        QCOMPARE(findByName<QWidget>(list, "purchaseSummaryCards")->isVisibleTo(list), reports);
        // Without the create right the button is not made at all, so the lookup gives null; a
        // hidden button would fail this.
        QCOMPARE(module->findChild<QWidget *>(QStringLiteral("purchaseListCreate")) != nullptr,
                 create);
    }

    // Follows one reply from the server into the module's state: rows, total count, figures and
    // paging flags, and then the requests that fetched it.
    void readsTheSummary()
    {
        PurchasesModule *module = open(PurchasesAccess::admin());
        QTRY_COMPARE(module->invoices().rows.size(), 10);
        // The server's total of 30, not the ten rows that were sent.
        QCOMPARE(module->invoices().count, 30);
        // Read as a decimal from the text 1,205.00, so the grouping and the closing zeros are
        // gone.
        QCOMPARE(module->invoices().total.toText(), QStringLiteral("1205"));
        QCOMPARE(module->invoices().paid.toText(), QStringLiteral("602.5"));
        // The paging flags come from next and previous: a link means there is a page, null means
        // there is none.
        QVERIFY(module->invoices().hasNext && !module->invoices().hasPrevious);
        // The dashboard has loaded the invoices. The page size is 50 because the window is 1300
        // wide, as pageSizeFor says.
        const FakeRequest req = m_server.requestsTo("GET", "purchases/").last();
        QCOMPARE(req.queryValue("document_type"), QStringLiteral("INVOICE"));
        QCOMPARE(req.queryValue("page_size"), QStringLiteral("50"));
        const auto points = PurchaseDashboardScreen::chartPoints(module->summary(), false);
        QCOMPARE(points.size(), 2);
        // The second supplier's total is sent as a number and the first one's as text; both become
        // chart points.
        QCOMPARE(points.at(1).amount, Decimal::fromInt(305));
        module->nextPage(false);
        QTRY_COMPARE(m_server.requestsTo("GET", "purchases/").last().queryValue("page"),
                     QStringLiteral("2"));
        // A reply without a summary zeroes the figures.
        m_server.on("GET", "purchases/", FakeReply::json(200, j("{'count':0,'results':[]}")));
        waitForTask(module->loadInvoices());
        // The earlier 1205 must not stay on screen beside an empty list.
        QCOMPARE(module->invoices().total.toText(), QStringLiteral("0"));
        QVERIFY(module->summary().isEmpty());
    }

    // With the figures shown in another currency, the supplier chart's points (its axis and
    // its labels) are in that currency too: 305 dollars at 10,000 shillings a dollar.
    void supplierChartSpeaksTheDisplayCurrency()
    {
        // Four things are needed for the switch: the business allows the exchange, the profile
        // wants it, a latest rate exists and a display currency is stored. All are set before
        // open(), so the first load already sees them.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':"
                                   "['USD','SLSH'],'auto_currency_exchange_enabled':true}")));
        m_server.on("GET", "accounts/profile/",
                    FakeReply::json(200, j("{'auto_exchange_money_display':true}")));
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(200, j("{'rate':'10000'}")));
        PreferencesStore::setString(TilloraCurrencyState::kStorageKey, QStringLiteral("SLSH"));
        PurchasesModule *module = open(PurchasesAccess::admin());
        QTRY_VERIFY(!module->invoices().loading);
        // The currency scope loads on its own, apart from the invoices, so the label is waited for
        // before the chart is read.
        QTRY_COMPARE(TilloraCurrencyDisplayScope::of(module->currentPage()).displayCurrencyLabel(),
                     QStringLiteral("SLSH"));
        auto *dashboard = qobject_cast<PurchaseDashboardScreen *>(module->currentPage());
        QVERIFY(dashboard && dashboard->chart());
        // The number of points is waited for first, so that at(1) on the next line is not asked of
        // a shorter list.
        QTRY_COMPARE(dashboard->chart()->points().size(), 2);
        // 305 x 10,000 = 3,050,000: the points themselves are converted, not just the text beside
        // them.
        QTRY_COMPARE(dashboard->chart()->points().at(1).amount, Decimal::fromInt(3050000));
    }

    // A list reply that is no list, a 500 or a page of HTML shows the failure with Retry,
    // never "No purchase invoices"; Retry asks again and the rows show.
    void unreadableListShowsAFailure_data()
    {
        // Covers replies that fail as HTTP, as JSON and as a shape. Most of them arrive with a
        // status of 200, so the status alone cannot tell a good load from a bad one.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("html") << 200 << QByteArray("<html><body>proxy</body></html>");
        // The list is a proper array, but its row has no id or amounts, and that is refused too
        // instead of being shown as a blank line.
        QTest::newRow("rows of nulls")
            << 200
            << QByteArray(
                   R"({"results":[{"id":null,"name":null,"amount":null,"status":null}],"next":null})");
        // Sums sent as null are a failure, while a reply with no summary at all is accepted and
        // gives zeros, as readsTheSummary checks.
        QTest::newRow("a summary of nulls")
            << 200
            << QByteArray(R"({"count":0,"results":[],"summary":{"total_base":null,)"
                          R"("paid_base":null,"balance_base":null}})");
        // Cut off in the middle of a key, as when a connection breaks during the body.
        QTest::newRow("truncated json")
            << 200 << QByteArray("{\"count\":3,\"results\":[{\"id\":1,\"gra");
    }
    // Loads the bad reply, checks that the failure stands alone, then retries with a good one and
    // compares the page with that of a fresh module.
    void unreadableListShowsAFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.on("GET", "purchases/", FakeReply::json(status, body));
        PurchasesAccess access = PurchasesAccess::admin();
        // Without the reports right the module starts on the invoice list, so the failure is
        // looked for there and not on the dashboard.
        access.canViewReports = false;
        PurchasesModule *module = open(access);
        QTRY_VERIFY(!module->invoices().error.isEmpty());
        auto *list = findByName<QWidget>(module, "purchaseInvoiceList");
        auto *failure = findByName<TilloraLoadFailurePanel>(list, "purchaseListError");
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(failure->retryButton()->isVisible());
        // No figures beside the failure: the summary cards go with the rows.
        auto *cards = findByName<QWidget>(list, "purchaseSummaryCards");
        QVERIFY(!cards->isVisible());
        // The good reply has to be in place before the click, since Retry sends its request at
        // once.
        m_server.on("GET", "purchases/", FakeReply::json(200, listReply(10)));
        click(failure->retryButton());
        QTRY_COMPARE(module->invoices().rows.size(), 10);
        QVERIFY(module->invoices().error.isEmpty());
        QTRY_VERIFY(!failure->isVisible());
        // Retry shows what a first load of the same reply shows.
        QTRY_VERIFY(!module->invoices().loading);
        // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
        QCoreApplication::sendPostedEvents();
        // The texts are taken before the next open(), which destroys this module together with
        // list and failure.
        const QStringList retried = shownTexts(list);
        PurchasesModule *first = open(access);
        QTRY_VERIFY(!first->invoices().loading && first->invoices().rows.size() == 10);
        // Equal texts mean that the failed load left nothing behind: no stale message, no missing
        // figure.
        QTRY_COMPARE(shownTexts(findByName<QWidget>(first, "purchaseInvoiceList")), retried);
    }

    // Both filters at once: one request, and a slower earlier reply never wins.
    void filtersReloadOnce()
    {
        PurchasesModule *module = open(PurchasesAccess::admin());
        // The module's own first load has to be over, or its request would be counted with those
        // the test causes.
        QTRY_VERIFY(m_server.requestsTo("GET", "purchases/").size() == 1 &&
                    !module->invoices().loading);
        // The slow reply has three rows and the later one has a single row, so the number of rows
        // tells which reply was kept.
        m_server.on("GET", "purchases/", FakeReply::json(200, listReply(3)).delayed(300));
        const int initial = m_server.requestsTo("GET", "purchases/").size();
        // The task is not waited for: this load has to be still running when the filters change.
        module->loadInvoices();
        // The request must have reached the server before the filters are set; otherwise there
        // would be no earlier reply to race with.
        QTRY_COMPARE(m_server.requestsTo("GET", "purchases/").size(), initial + 1);
        // The route with a query answers just the filtered request, so the load already under way
        // keeps its slow reply of three rows.
        m_server.on("GET", "purchases/?supplier=2", FakeReply::json(200, listReply(1)));
        const int before = m_server.requestsTo("GET", "purchases/").size();
        // Both dates and the supplier go in with one call and must give one request, not one for
        // each value.
        waitForTask(module->setFilters(QDate(2026, 11, 1), QDate(2026, 11, 30), 2));
        QCOMPARE(m_server.requestsTo("GET", "purchases/").size(), before + 1);
        // Longer than the 300 ms delay, so the earlier reply has arrived by now. Had it been
        // taken, there would be three rows instead of one.
        QTest::qWait(450);
        QCOMPARE(module->invoices().rows.size(), 1);
        QCOMPARE(m_server.requestsTo("GET", "purchases/").last().queryValue("date_from"),
                 QStringLiteral("2026-11-01"));
    }

    // A pull past the top of the table (wide) or the cards (narrow) loads the invoices again;
    // a second step of the flick while that load runs asks nothing more.
    void pullingDownReloads_data()
    {
        // One width on each side of the change from table to cards.
        QTest::addColumn<int>("width");
        QTest::newRow("table") << 1300;
        QTest::newRow("cards") << 640;
    }
    // Sends two wheel steps in a row and counts the requests they cause.
    void pullingDownReloads()
    {
        QFETCH(int, width);
        PurchasesModule *module = open(PurchasesAccess::admin(), width);
        module->openSection(PurchasesModule::Section::invoices);
        QTRY_VERIFY(!module->invoices().loading);
        auto *list = qobject_cast<PurchaseInvoiceListScreen *>(module->currentPage());
        QVERIFY(list);
        // The cards and the table are different classes; the cast gives both branches the common
        // base, so the rest of the test need not know which one is shown.
        QAbstractScrollArea *rows = list->showsCards()
                                        ? static_cast<QAbstractScrollArea *>(list->cardList())
                                        : list->table();
        QTRY_VERIFY(rows->isVisible());
        // Counted after opening the list has settled, so the loads of the start and of the section
        // are not in the difference.
        const qsizetype before = m_server.requestsTo("GET", "purchases/").size();
        wheelOver(rows);
        // This step falls into the load the first one started and must be dropped, which is why
        // the count below is exactly one more.
        wheelOver(rows);
        QTRY_VERIFY(!module->invoices().loading);
        QCOMPARE(m_server.requestsTo("GET", "purchases/").size(), before + 1);
    }

    // The rows differ in status, id and the right to see approved documents. For rows that do not
    // open, the readOnly value is not looked at.
    void opensDocuments_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("viewApproved");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("draft") << j("{'id':4,'status':'DRAFT'}") << false << true << false;
        // Blanks around the word and lower case do not hide it: a partly received document falls
        // under the right to see approved ones.
        QTest::newRow("partial without right")
            << j("{'id':4,'status':' partial '}") << false << false << false;
        // With the right the document opens, but read-only, even though the user may create
        // purchases.
        QTest::newRow("approved read-only")
            << j("{'id':4,'status':'APPROVED'}") << true << true << true;
        // A document without an id cannot be opened, whatever the rights.
        QTest::newRow("no id") << j("{'status':'DRAFT'}") << true << false << false;
    }
    // Checks the refusal and the editor's effect on the frame in one go: the sidebar and the
    // header's form have to change together with the section.
    void opensDocuments()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, viewApproved);
        QFETCH(bool, opens);
        QFETCH(bool, readOnly);
        PurchasesAccess access;
        access.canCreate = true;
        access.canViewApproved = viewApproved;
        PurchasesModule *module = open(access);
        module->openDocument(QJsonDocument::fromJson(row).object(), false);
        QCOMPARE(module->section() == PurchasesModule::Section::invoiceEditor, opens);
        if (opens) QCOMPARE(module->editorReadOnly(), readOnly);
        // On a wide window an editor has the whole width; its sidebar is the Menu's drawer.
        QVERIFY(module->frame()->isWide());
        // Hidden exactly when the editor opened, so a refused document must leave the frame as it
        // was.
        QCOMPARE(module->frame()->sidebarHidden(), opens);
        auto *header = qobject_cast<TilloraModuleHeader *>(module->frame()->header());
        QVERIFY(header);
        QCOMPARE(header->isDesktop(), !opens);
        if (opens) {
            module->frame()->openDrawer();
            QVERIFY(module->frame()->isDrawerOpen());
            // Leaving the editor with its drawer open has to undo both: the sidebar comes back and
            // the drawer closes.
            module->openSection(PurchasesModule::Section::invoices);
            QVERIFY(!module->frame()->sidebarHidden());
            QVERIFY(!module->frame()->isDrawerOpen());
        }
        // The toast is expected for the refused right. The row without an id is left out here, so
        // its message is not pinned.
        if (!opens && viewApproved == false && row.contains("partial"))
            QCOMPARE(toastText(), QStringLiteral("You do not have access to approved purchases."));
    }

    // Asks for the same deletion twice, first with no rights and then as admin, and counts both
    // the confirmations and the requests.
    void deletesOnlyWithTheCreateRight()
    {
        m_server.on("DELETE", "purchases/3/", FakeReply::empty(204));
        int asked = 0;
        // Accepts each dialog and counts it, so the count tells how often the user was asked.
        DialogResponder::set([&asked](QDialog *d) {
            ++asked;
            d->accept();
        });
        // An access made without setting anything gives no right to create, so the deletion stops
        // before the question and before the request.
        PurchasesAccess clerk;
        PurchasesModule *module = open(clerk);
        waitForTask(module->deleteDocument(obj("{'id':3,'status':'DRAFT'}")));
        QCOMPARE(asked, 0);
        QCOMPARE(m_server.requestsTo("DELETE", "purchases/3/").size(), 0);
        // Destroys the clerk's module, so from here on the toast and the requests belong to the
        // admin's.
        module = open(PurchasesAccess::admin());
        // The row has no status and so counts as a draft. Its document type, in lower case, is
        // what makes the toast say order and not invoice.
        waitForTask(
            module->deleteDocument(obj("{'id':3,'document_type':'order','po_number':'PO-3'}")));
        QCOMPARE(asked, 1);
        QCOMPARE(m_server.requestsTo("DELETE", "purchases/3/").size(), 1);
        QCOMPARE(toastText(), QStringLiteral("Draft order deleted."));
    }

    // Creates an order from the dialog, then checks the body that was sent and that the new
    // document is open in the order editor.
    void newPurchaseDialog()
    {
        useAppearance(true);
        // The create answers with id 55, and the two routes after it are what the editor asks for
        // when it opens that document.
        m_server.on("POST", "purchases/", FakeReply::json(201, j("{'id':55}")));
        m_server.on("GET", "purchases/55/",
                    FakeReply::json(200, j("{'id':55,'document_type':'ORDER'}")));
        m_server.on("GET", "purchase-items/", FakeReply::json(200, j("[]")));
        bool shown = false;
        DialogResponder::set([&shown](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseNewDialog *>(d);
            if (!dialog) return;
            shown = true;
            // No supplier is chosen when the dialog appears, and without one nothing can be
            // created.
            QVERIFY(!dialog->canCreate());
            // Index 1 is Berbera, so the body must carry the supplier id 2 and not the index.
            dialog->supplierBox()->setCurrentIndex(1);
            QVERIFY(dialog->canCreate());
            // The blanks around the number must not be sent: the body is expected to hold PO-77.
            dialog->numberField()->setText(QStringLiteral(" PO-77 "));
            saveScreenshot(dialog, QStringLiteral("purchases_new_order_dialog_dark"));
            click(dialog->createButton());
        });
        PurchasesModule *module = open(PurchasesAccess::admin());
        waitForTask(module->openNewPurchaseDialog(true));
        QVERIFY(shown);
        const QJsonObject body = m_server.requestsTo("POST", "purchases/").first().jsonObject();
        QCOMPARE(body.value("supplier").toInt(), 2);
        QCOMPARE(body.value("document_type").toString(), QStringLiteral("ORDER"));
        // The one number field of the dialog goes to po_number for an order, and to the supplier's
        // invoice number for an invoice.
        QCOMPARE(body.value("po_number").toString(), QStringLiteral("PO-77"));
        // Reading a missing key as text also gives an empty string, so this holds whether the key
        // is absent or empty.
        QCOMPARE(body.value("supplier_invoice_no").toString(), QString());
        // Here the key itself must be absent, since an order has no invoice date to send.
        QVERIFY(!body.contains("invoice_date"));
        QCOMPARE(module->section(), PurchasesModule::Section::orderEditor);
        QCOMPARE(module->editingId(), std::optional<qint64>(55));
    }

    // Without an id in the answer there is nothing to open in the editor, so the user is taken to
    // the list where the draft can be found.
    void createWithoutIdReloadsTheList()
    {
        // A success that lacks the one thing the module needs from it.
        m_server.on("POST", "purchases/", FakeReply::json(201, j("{'status':'DRAFT'}")));
        DialogResponder::set([](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseNewDialog *>(d);
            if (!dialog) return;
            dialog->supplierBox()->setCurrentIndex(0);
            click(dialog->createButton());
        });
        PurchasesModule *module = open(PurchasesAccess::admin());
        QTRY_VERIFY(m_server.requestsTo("GET", "purchases/").size() == 1 &&
                    !module->invoices().loading);
        const int before = m_server.requestsTo("GET", "purchases/").size();
        waitForTask(module->openNewPurchaseDialog(false));
        QCOMPARE(module->section(), PurchasesModule::Section::invoices);
        // Asks for more requests and not for exactly one more, since opening the section may load
        // as well.
        QTRY_VERIFY(m_server.requestsTo("GET", "purchases/").size() > before);
        QVERIFY(toastText().contains(QStringLiteral("find it in the list")));
        // A failed warehouse lookup is said, not swallowed.
        m_server.on("GET", "inventory/warehouses/", FakeReply::json(500, j("{'detail':'Down'}")));
        // The responder is still set, but the warehouses cannot be loaded now. The toast joins a
        // fixed text and the server's own detail, Down.
        waitForTask(module->openNewPurchaseDialog(false));
        QCOMPARE(toastText(), QStringLiteral("Warehouses could not be loaded: Down"));
    }

    // The new-purchase dialog stays open and busy while the draft is created: a failed or
    // unanswered create leaves it open with what was typed, a draft the server made in spite of
    // a lost answer is found and not made again, and a create that succeeds closes it.
    void createKeepsTheDialogUntilTheServerHasIt_data()
    {
        // The two columns are independent: how the create fails as the client sees it, and whether
        // the server holds the draft all the same. A plain 500 appears just with no draft made.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("madeAnyway");
        QTest::newRow("500") << "500" << false;
        QTest::newRow("dropped") << "dropped" << false;
        // The client sees the same lost connection as in the row before; what it reads back from
        // the list makes the difference.
        QTest::newRow("dropped, made") << "dropped" << true;
        QTest::newRow("time-out, not made") << "timeout" << false;
        QTest::newRow("time-out, made") << "timeout" << true;
    }
    // The create is made to fail, and the read-back that follows decides the way: a draft that is
    // found opens in the editor, while none found leaves the dialog open for another try.
    void createKeepsTheDialogUntilTheServerHasIt()
    {
        QFETCH(QString, failure);
        QFETCH(bool, madeAnyway);
        // The wait is static to the module, so it would stay short for later tests. The guard sets
        // it back on every way out, including the early return and a failed check.
        PurchasesModule::setCreateWaitForTests(300);
        const auto restore = qScopeGuard([] { PurchasesModule::setCreateWaitForTests(25000); });
        // The delays stand on either side of the 300 ms wait: the 500 and the dropped connection
        // arrive at 250 ms, within it, and the 201 at 1500 ms, long after the client has given up.
        FakeReply failing =
            failure == "500"       ? FakeReply::json(500, j("{'detail':'Down'}")).delayed(250)
            : failure == "dropped" ? FakeReply::dropped().delayed(250)
                                   : FakeReply::json(201, j("{'id':61}")).delayed(1500);
        m_server.on("POST", "purchases/", failing);
        // The draft is dated now, as one that this very create has just made would be.
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        // The read-back lists what the server holds: the draft when the lost create made it.
        const QJsonObject made{{"id", 61},
                               {"supplier", 2},
                               {"warehouse", 1},
                               {"document_type", "INVOICE"},
                               {"supplier_invoice_no", "INV-9"},
                               {"note", "Rush"},
                               {"created_at", now}};
        // The query sets this route apart from the ordinary list, which keeps its ten rows, so the
        // draft is seen just by a request for this supplier's invoices.
        m_server.on("GET", "purchases/?document_type=INVOICE&supplier=2",
                    FakeReply::json(200, QJsonObject{{"count", madeAnyway ? 1 : 0},
                                                     {"results", madeAnyway ? QJsonArray{made}
                                                                            : QJsonArray{}}}));
        // For the editor, which opens the draft in the rows where it was made.
        m_server.on("GET", "purchases/61/", FakeReply::json(200, made));
        m_server.on("GET", "purchase-items/", FakeReply::json(200, j("[]")));
        // A guarded pointer, because the dialog may be deleted once it closes; it then reads as
        // null instead of dangling.
        QPointer<PurchaseNewDialog> shown;
        // Busy while the create runs: neither Escape nor Cancel closes it. Looked at as soon as
        // Create is pressed, since a loaded machine may end the whole create before the test
        // looks again.
        bool busyAfterCreate = false;
        bool keptOpen = false;
        // The flags are noted here and checked outside, since a failed check in the callback would
        // leave the callback and let the test run on.
        DialogResponder::set([&](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseNewDialog *>(d);
            if (!dialog) return;
            shown = dialog;
            dialog->supplierBox()->setCurrentIndex(1);
            dialog->numberField()->setText(QStringLiteral("INV-9"));
            dialog->findChild<QPlainTextEdit *>(QStringLiteral("purchaseNewNote"))
                ->setPlainText(QStringLiteral("Rush"));
            click(dialog->createButton());
            busyAfterCreate = dialog->isSaving();
            // A reject while saving must have no effect; the next line notes whether the dialog is
            // still there.
            dialog->reject();
            keptOpen = dialog->isVisible();
        });
        PurchasesModule *module = open(PurchasesAccess::admin());
        // Kept without waiting: in the rows where nothing was made, the task goes on until the
        // dialog is closed further down.
        auto task = module->openNewPurchaseDialog(false);
        QTRY_COMPARE(m_server.requestsTo("POST", "purchases/").size(), 1);
        QVERIFY(busyAfterCreate);
        QVERIFY(keptOpen);
        // The draft was found, so the task ends with no further click. The count of one create
        // shows that it was not sent a second time.
        if (madeAnyway) {
            waitForTask(std::move(task));
            QCOMPARE(m_server.requestsTo("POST", "purchases/").size(), 1);
            QCOMPARE(module->section(), PurchasesModule::Section::invoiceEditor);
            QCOMPARE(module->editingId(), std::optional<qint64>(61));
            return;
        }
        // The dialog is free again after the failure and the read-back, and has to be still open.
        QTRY_VERIFY(shown && !shown->isSaving());
        QVERIFY(shown->isVisible());
        // Number, supplier and note are compared with what was typed, because a dialog that was
        // rebuilt would have lost them.
        QCOMPARE(shown->numberField()->text(), QStringLiteral("INV-9"));
        QCOMPARE(shown->supplierBox()->currentData().toLongLong(), 2);
        QCOMPARE(shown->body().value("note").toString(), QStringLiteral("Rush"));
        QVERIFY(!toastText().isEmpty());
        // Sent again once the server answers: one more create, and the dialog closes.
        m_server.on("POST", "purchases/", FakeReply::json(201, j("{'id':61}")));
        click(shown->createButton());
        waitForTask(std::move(task));
        // One create from the failed try and one from this click. A third would mean that the
        // dialog had retried by itself.
        QCOMPARE(m_server.requestsTo("POST", "purchases/").size(), 2);
        QVERIFY(!shown || !shown->isVisible());
        QCOMPARE(module->editingId(), std::optional<qint64>(61));
    }

    // The dashboard: the failure with Retry in place of figures, the loading panel of the
    // first load, the figures with the ring and the recent purchases, at phone and desktop
    // widths.
    void dashboardContents_data()
    {
        // Each row pairs a reply with what the dashboard has to show for it and a width, so that
        // figures and failures are both seen compact and wide.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("width");
        const QByteArray good = listReply(10);
        QTest::newRow("figures 1280")
            << good << int(PurchaseDashboardScreen::Content::figures) << 1280;
        QTest::newRow("figures 420")
            << good << int(PurchaseDashboardScreen::Content::figures) << 420;
        // A reply of the wrong shape is a failure, never a business of zeros.
        QTest::newRow("object for list") << j("{'count':3,'results':{'id':1}}")
                                         << int(PurchaseDashboardScreen::Content::error) << 1280;
        // The list is fine here; an array where the summary object belongs is enough to refuse the
        // whole reply.
        QTest::newRow("list for summary") << j("{'count':0,'results':[],'summary':[1,2]}")
                                          << int(PurchaseDashboardScreen::Content::error) << 420;
        // The empty body is a mark for the test below, which then answers with an HTML page and a
        // status of 500.
        QTest::newRow("html 500") << QByteArray() << int(PurchaseDashboardScreen::Content::error)
                                  << 1280;
        // An empty summary object is valid and means no purchases yet, so figures are shown; sums
        // sent as null, two rows below, are not.
        QTest::newRow("empty business") << j("{'count':0,'results':[],'summary':{}}")
                                        << int(PurchaseDashboardScreen::Content::figures) << 1280;
        QTest::newRow("rows of nulls")
            << QByteArray(R"({"count":1,"results":[{"id":null,"grand_total":null,)"
                          R"("status":null}],"next":null})")
            << int(PurchaseDashboardScreen::Content::error) << 1280;
        QTest::newRow("a summary of nulls")
            << QByteArray(R"({"count":0,"results":[],"summary":{"total_base":null,)"
                          R"("paid_base":null,"balance_base":null}})")
            << int(PurchaseDashboardScreen::Content::error) << 420;
        QTest::newRow("truncated json") << QByteArray("{\"count\":3,\"results\":[{\"id\":1,\"gra")
                                        << int(PurchaseDashboardScreen::Content::error) << 1280;
    }
    // Three ways through: a failure is retried and compared with a fresh load, an empty business
    // stops at its placeholders, and a full reply goes on to the ring, the recent rows and the
    // ways to reload.
    void dashboardContents()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, content);
        QFETCH(int, width);
        m_server.on("GET", "purchases/",
                    reply.isEmpty() ? FakeReply::htmlErrorPage(500) : FakeReply::json(200, reply));
        PurchasesModule *module = open(PurchasesAccess::admin(), width);
        QTRY_VERIFY(!module->invoices().loading);
        QTRY_VERIFY(TilloraCurrencyDisplayScope::of(module->currentPage()).loaded);
        auto *dashboard = qobject_cast<PurchaseDashboardScreen *>(module->currentPage());
        QVERIFY(dashboard);
        QCOMPARE(int(dashboard->content()), content);
        // The same bound of 780 at which pageSizeFor changes, so a compact dashboard goes with the
        // large page.
        QCOMPARE(dashboard->isCompact(), width < 780);
        // The row's name becomes part of the file name, so its spaces are replaced.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        QTest::qWait(50);
        saveScreenshot(m_window.get(), QStringLiteral("purchases_dashboard_") + tag);
        if (content == int(PurchaseDashboardScreen::Content::error)) {
            auto *panel = dashboard->findChild<TilloraLoadFailurePanel *>();
            QVERIFY(panel && panel->isVisible());
            QCOMPARE(panel->title(), QStringLiteral("Unable to load purchases"));
            QVERIFY(!panel->message().isEmpty());
            // Retry loads again, and shows what a first load of the same reply shows.
            m_server.on("GET", "purchases/", FakeReply::json(200, listReply(10)));
            click(panel->retryButton());
            QTRY_COMPARE(int(dashboard->content()), int(PurchaseDashboardScreen::Content::figures));
            QTRY_VERIFY(!module->invoices().loading);
            // Widgets a rebuild laid out are shown by a queued call: deliver it before reading.
            QCoreApplication::sendPostedEvents();
            // Taken from the whole window, and before open() replaces it.
            const QStringList retried = shownTexts(m_window.get());
            PurchasesModule *first = open(PurchasesAccess::admin(), width);
            QTRY_VERIFY(!first->invoices().loading && !first->invoices().rows.isEmpty());
            QTRY_COMPARE(shownTexts(m_window.get()), retried);
            return;
        }
        auto *heading = dashboard->findChild<QWidget *>(QStringLiteral("purchaseRecentHeading"));
        QVERIFY(heading && heading->isVisible());
        // Zero rows: the ring and the recent list have placeholders of their own, and the checks
        // after this block would find nothing to count.
        if (module->invoices().rows.isEmpty()) {
            QVERIFY(dashboard->findChild<QWidget *>(QStringLiteral("purchaseStatusChartEmpty"))
                        ->isVisible());
            QVERIFY(dashboard->findChild<QWidget *>(QStringLiteral("purchaseRecentEmpty")));
            return;
        }
        // Counts 5, 0 and 5 of the summary: two sections of 50%, the legend lists all three.
        QCOMPARE(dashboard->statusRing()->slices().size(), 3);
        // 5 of 10 is 50%; the total is the third argument, not the sum of anything on screen.
        QCOMPARE(PurchaseDashboardScreen::legendText("Paid", 5, 10),
                 QStringLiteral("Paid  5  (50%)"));
        auto *partial =
            dashboard->findChild<TilloraLabel *>(QStringLiteral("purchaseStatusLegendPartial"));
        QCOMPARE(partial->plainText(), QStringLiteral("Partial  0  (0%)"));
        // The reply has ten rows, but the recent list stops at the widget numbered 8.
        QVERIFY(dashboard->findChild<QWidget *>(QStringLiteral("purchaseRecentRow8")));
        QVERIFY(!dashboard->findChild<QWidget *>(QStringLiteral("purchaseRecentRow9")));
        // F5, the Refresh button and a wheel past the top reload; not while loading.
        const int before = m_server.requestsTo("GET", "purchases/").size();
        QTest::keyClick(dashboard, Qt::Key_F5);
        QTRY_VERIFY(m_server.requestsTo("GET", "purchases/").size() == before + 1);
        // A reload asked for during a load is dropped, so the wheel step below would be lost
        // without this wait.
        QTRY_VERIFY(!module->invoices().loading);
        auto *scroll =
            dashboard->findChild<QScrollArea *>(QStringLiteral("purchaseDashboardScroll"));
        // One notch upwards: 120 in the angle delta is one step of a common wheel, and positive
        // means away from the user. The page stands at its top, so there is nothing left to
        // scroll.
        QWheelEvent wheel(QPointF(20, 20), scroll->viewport()->mapToGlobal(QPointF(20, 20)),
                          QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        QTRY_VERIFY(m_server.requestsTo("GET", "purchases/").size() == before + 2);
    }

    // The filter sheet's calendar: the dashboard's from 2020 to the first day of the year after
    // next, the lists' from five years back to the end of next year. Its close button closes it
    // and changes nothing.
    void filterCalendarFollowsTheSection()
    {
        // The bounds are checked once with a fixed day and then, section by section, on the sheet
        // the module really opens.
        PurchasesModule *module = open(PurchasesAccess::admin());
        QTRY_VERIFY(m_server.requestsTo("GET", "purchases/").size() == 1 &&
                    !module->invoices().loading);
        const QDate today = QDate::currentDate();
        // For a day in 2026 the year after next is 2028, so the calendar ends on 1 January 2028.
        QCOMPARE(PurchaseFiltersSheet::calendarBounds(PurchaseFiltersSheet::Calendar::dashboard,
                                                      QDate(2026, 6, 1)),
                 qMakePair(QDate(2020, 1, 1), QDate(2028, 1, 1)));
        // The same module is used for both sections, so the sheet has to pick its bounds anew each
        // time it opens.
        for (const auto section :
             {PurchasesModule::Section::dashboard, PurchasesModule::Section::invoices}) {
            module->openSection(section);
            QTRY_VERIFY(!module->invoices().loading);
            auto opening = module->openFilters();
            PurchaseFiltersSheet *sheet = nullptr;
            QTRY_VERIFY((sheet = shownOfType<PurchaseFiltersSheet>()));
            const auto expected =
                PurchaseFiltersSheet::calendarBounds(section == PurchasesModule::Section::dashboard
                                                         ? PurchaseFiltersSheet::Calendar::dashboard
                                                         : PurchaseFiltersSheet::Calendar::lists,
                                                     today);
            // Compares with the function's own answer for today; its values were pinned above with
            // the fixed day.
            QCOMPARE(sheet->rangeBounds(), expected);
            const qsizetype asked = m_server.requestsTo("GET", "purchases/").size();
            click(sheet->closeButton());
            waitForTask(std::move(opening));
            // Closing without applying must not load anything.
            QCOMPARE(m_server.requestsTo("GET", "purchases/").size(), asked);
            // The filters still start on the first of this month, as they stand when nobody has
            // set them.
            QCOMPARE(module->filters().from, QDate(today.year(), today.month(), 1));
        }
    }

    // The filters rise from the bottom centre of the window: at most 560 wide, 12 from its
    // edges, whatever its width, and back there after the window changes size.
    void filtersSheetSitsAtTheBottom_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    // Checks the card's place twice, at the width the window opened with and after it has grown
    // wider and lower with the sheet open.
    void filtersSheetSitsAtTheBottom()
    {
        QFETCH(int, width);
        PurchasesModule *module = open(PurchasesAccess::admin(), width);
        QTRY_VERIFY(!module->invoices().loading);
        auto opening = module->openFilters();
        PurchaseFiltersSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = shownOfType<PurchaseFiltersSheet>()));
        // Both rectangles are taken in screen coordinates, so they can be compared whether or not
        // the sheet is a window of its own.
        const auto check = [&] {
            const QRect window(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
            const QRect card(sheet->card()->mapToGlobal(QPoint(0, 0)), sheet->card()->size());
            // Written as y + height because QRect::bottom() is one pixel less than the true edge.
            QCOMPARE(card.y() + card.height(), window.y() + window.height() - 12);
            // One pixel of play, since the centre of an even width falls between two pixels.
            QVERIFY2(
                qAbs(card.center().x() - window.center().x()) <= 1,
                qPrintable(
                    QStringLiteral("%1 / %2").arg(card.center().x()).arg(window.center().x())));
            // At 420 the card is 420 - 24 = 396 wide; at 800 and 1400 the cap of 560 holds.
            QCOMPARE(card.width(), std::min(560, window.width() - 24));
            QVERIFY(card.y() >= window.y() + 12);
        };
        check();
        m_window->resize(width + 100, 700);
        // The sheet learns of the new size first, and the card is placed after that, so each is
        // waited for in turn before the second check.
        QTRY_COMPARE(sheet->hostSize(), QSize(width + 100, 700));
        QApplication::processEvents();
        // Waits for the card's lower edge to come to rest 12 above the window's, so that check()
        // does not read a place on the way.
        QTRY_VERIFY(sheet->card()->mapToGlobal(QPoint(0, sheet->card()->height())).y() ==
                    m_window->mapToGlobal(QPoint(0, 700 - 12)).y());
        check();
        saveScreenshot(sheet, QStringLiteral("purchases_filters_sheet_at_%1").arg(width));
        click(sheet->closeButton());
        waitForTask(std::move(opening));
    }

    // The "Invoices" tile counts the invoices the figures beside it count when the summary says
    // how many (drafts listed but not summed stay out); without it, the listed invoices.
    void dashboardInvoicesCountWhatTheFiguresCount_data()
    {
        // The column is a JSON value rather than a number, so that text, null and a missing key
        // can be told apart.
        QTest::addColumn<QJsonValue>("counted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("counted by the server") << QJsonValue(42) << QStringLiteral("42");
        // Read from grouped text and shown without the comma.
        QTest::newRow("counted as text") << QJsonValue("1,042") << QStringLiteral("1042");
        // Zero is an answer, not a gap: the tile must not fall back to the 55 listed.
        QTest::newRow("none counted") << QJsonValue(0) << QStringLiteral("0");
        // Undefined stands for a key that is not sent; the tile then shows the list's count.
        QTest::newRow("not said") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("55");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QStringLiteral("55");
    }
    // Sends an empty list with a count of 55, a number none of the summary's own counts has, so
    // the tile's text tells where it came from.
    void dashboardInvoicesCountWhatTheFiguresCount()
    {
        QFETCH(QJsonValue, counted);
        QFETCH(QString, shown);
        QJsonObject summary{{"total_base", "977.25"}, {"paid_count", 2}, {"unpaid_count", 40}};
        const QString says = QStringLiteral("Approved invoices; drafts are left out");
        // For the missing case the explanation is left out together with the count, as a server
        // that knows neither would do.
        if (!counted.isUndefined()) {
            summary.insert("counted_count", counted);
            summary.insert("counted", says);
        }
        m_server.on(
            "GET", "purchases/",
            FakeReply::json(
                200, QJsonObject{{"count", 55}, {"results", QJsonArray{}}, {"summary", summary}}));
        PurchasesModule *module = open(PurchasesAccess::admin());
        QTRY_VERIFY(!module->invoices().loading && module->invoices().count == 55);
        auto *dashboard = qobject_cast<PurchaseDashboardScreen *>(module->currentPage());
        QVERIFY(dashboard);
        QTRY_COMPARE(int(dashboard->content()), int(PurchaseDashboardScreen::Content::figures));
        auto *value =
            dashboard->findChild<TilloraLabel *>(QStringLiteral("purchaseDashboardValue0"));
        QVERIFY(value);
        QTRY_COMPARE(value->plainText(), shown);
        // The tooltip belongs to the tile, not to the label with the number, so the parents are
        // climbed until the card is reached.
        QWidget *tile = value;
        while (tile && tile->objectName() != QStringLiteral("purchaseDashboardCard"))
            tile = tile->parentWidget();
        QVERIFY(tile);
        // The explanation appears just with the server's own count. For null it was sent, but the
        // tile shows the list's count, which the text would describe wrongly.
        QCOMPARE(tile->toolTip(), counted.isUndefined() || counted.isNull() ? QString() : says);
    }

    // The dashboard has its own reader for the document number, with the same order as the lists:
    // invoice number unless blank, order number, id, and then a dash.
    void dashboardReadersAndRing()
    {
        QCOMPARE(PurchaseDashboardScreen::invoiceNo(
                     obj("{'supplier_invoice_no':' ','po_number':'PO-3','id':4}")),
                 QStringLiteral("PO-3"));
        QCOMPARE(PurchaseDashboardScreen::invoiceNo(obj("{'id':4}")), QStringLiteral("PO#4"));
        QCOMPARE(PurchaseDashboardScreen::invoiceNo(obj("{}")), QStringLiteral("-"));
        // The shares are whole percentages: 3 of 5 is 60%, and a full share reads 100%.
        QCOMPARE(PurchaseStatusRing::shareText(3, 5), QStringLiteral("60%"));
        QCOMPARE(PurchaseStatusRing::shareText(1, 5), QStringLiteral("20%"));
        QCOMPARE(PurchaseStatusRing::shareText(2, 2), QStringLiteral("100%"));
        QCOMPARE(PurchaseDashboardScreen::legendText("Unpaid", 0, 2),
                 QStringLiteral("Unpaid  0  (0%)"));
    }

    // Without the create right the dashboard offers no "New Invoice", compact or wide; a long
    // failure reads two lines at most, the second cut with an ellipsis, whole in the tooltip.
    void dashboardWithoutCreateAndLongFailure_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("compact 420") << 420;
        QTest::newRow("wide 1280") << 1280;
    }
    // Uses the dashboard on its own, without module or server, so that the missing action and the
    // failure text can be given directly.
    void dashboardWithoutCreateAndLongFailure()
    {
        QFETCH(int, width);
        // The create action is left unset, and that is what keeps both create buttons from being
        // made.
        PurchaseDashboardScreen::Actions actions;
        actions.reload = [] {};
        actions.openFilters = [] {};
        auto *dashboard = new PurchaseDashboardScreen(actions);
        m_window.reset(dashboard);
        dashboard->resize(width, 700);
        dashboard->show();
        QVERIFY(QTest::qWaitForWindowExposed(dashboard));
        for (const QString &name : {QStringLiteral("purchaseDashboardCreate"),
                                    QStringLiteral("purchaseDashboardCreateFloating")})
            QVERIFY(!dashboard->findChild<QWidget *>(name));
        QCOMPARE(dashboard->isCompact(), width < 780);

        PurchaseListState failed;
        // Twelve copies of a 28-character piece, less the closing blank, make 335 characters: more
        // than two lines hold, even at 1280.
        failed.error = QStringLiteral("The server could not answer ").repeated(12).trimmed();
        dashboard->setState(failed, {}, {}, QStringLiteral("USD"));
        auto *panel = dashboard->findChild<TilloraLoadFailurePanel *>();
        QTRY_VERIFY(panel && panel->isVisible());
        auto *message = panel->findChild<TilloraLabel *>(QStringLiteral("loadFailureMessage"));
        // One line break means two lines. The label holds the shortened text, while its tooltip
        // and the panel's message() keep all of it.
        QTRY_COMPARE(message->text().count(u'\n'), 1);
        QVERIFY(message->text().endsWith(QChar(0x2026)));
        QCOMPARE(message->toolTip(), failed.error);
        QCOMPARE(panel->message(), failed.error);
        saveScreenshot(dashboard, QStringLiteral("purchases_dashboard_long_failure_%1").arg(width));
    }

    // The supplier payment dialog fills the window up to its caps, keeps every control inside
    // it, scrolls to every open invoice and closes from its own button.
    void supplierPaymentDialogSizes_data()
    {
        // The last row is the tight one: sixteen invoices in a window 600 high, so the list cannot
        // fit without scrolling.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("invoices");
        QTest::newRow("420") << 420 << 860 << 1;
        QTest::newRow("800") << 800 << 860 << 1;
        QTest::newRow("1400") << 1400 << 950 << 1;
        QTest::newRow("800, sixteen open") << 800 << 600 << 16;
    }
    // Opens the dialog, measures it while it is still running, scrolls to its end and then closes
    // it with its own button.
    void supplierPaymentDialogSizes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, invoices);
        m_server.on(
            "GET", "payments/accounts/",
            FakeReply::json(200, j("[{'id':3,'name':'Till','currency':'USD','balance':'500'}]")));
        // Builds one open payable per invoice, with a comma before each but the first. Sixteen of
        // them run from id 1 with INV-11 to id 16 with INV-26.
        QByteArray rows = "[";
        for (int i = 0; i < invoices; ++i)
            rows += QByteArray(i ? "," : "") + "{'id':" + QByteArray::number(i + 1) +
                    ",'purchase':" + QByteArray::number(11 + i) +
                    ",'supplier':1,'status':'OPEN','amount_due':'120.50','balance':'120.50',"
                    "'remaining_amount':'120.50','currency':'USD','purchase_invoice_no':'INV-" +
                    QByteArray::number(11 + i) + "'}";
        m_server.on("GET", "purchase-payables/", FakeReply::json(200, j(rows + "]")));
        PurchasesModule *module = open(PurchasesAccess::admin(), width);
        m_window->resize(width, height);
        QPointer<QDialog> shown;
        // Just remembers the dialog and leaves it open, so the test can measure it from outside.
        // The name is checked because the callback may be handed other dialogs.
        DialogResponder::set([&shown](QDialog *d) {
            if (d->objectName() == QStringLiteral("purchaseSupplierPaymentDialog")) shown = d;
        });
        auto task = module->openSupplierPaymentDialog();
        QTRY_VERIFY(shown && shown->isVisible());
        QTest::qWait(300);
        auto *dialog = static_cast<TilloraDialogShell *>(shown.data());
        const QSize card = dialog->card()->size();
        // 44 px are left free at the sides: 376 wide in a window of 420, 756 in one of 800, and
        // the cap of 980 at 1400.
        QCOMPARE(card.width(), std::min(980, width - 44));
        // 56 px are left free in height: 544 in a window of 600, while at 860 and 950 the cap of
        // 720 holds.
        QCOMPARE(card.height(), std::min(720, height - 56));
        // The dialog's window holds the whole card: none of it is cut off below.
        QVERIFY2(dialog->rect().contains(dialog->card()->geometry()),
                 qPrintable(QStringLiteral("card %1 px high in a %2 px window")
                                .arg(card.height())
                                .arg(dialog->height())));
        saveScreenshot(
            shown,
            QStringLiteral("purchases_supplier_payment_dialog_%1_%2").arg(width).arg(invoices));
        auto *pay = shown->findChild<QWidget *>(QStringLiteral("supplierPaymentPay"));
        // The pay button is checked where it is shown; a dialog without it on screen is not a
        // failure here.
        if (pay && pay->isVisible()) {
            const QRect r(pay->mapTo(dialog->card(), QPoint()), pay->size());
            QVERIFY2(dialog->card()->rect().contains(r), "Pay Supplier is inside the card");
        }
        // Every open invoice can be scrolled to.
        auto *table = shown->findChild<QTableWidget *>(QStringLiteral("supplierPaymentTable"));
        QTRY_VERIFY(table && table->rowCount() == invoices);
        // The table shows all its rows, clear of its sideways scroll bar.
        const int rowsEnd =
            table->rowViewportPosition(invoices - 1) + table->rowHeight(invoices - 1);
        // The table is as high as its rows and does not scroll up and down itself; the area around
        // it does.
        QTRY_VERIFY2(rowsEnd <= table->viewport()->height(),
                     qPrintable(QStringLiteral("rows end at %1 of %2")
                                    .arg(rowsEnd)
                                    .arg(table->viewport()->height())));
        auto *scroll = shown->findChild<QScrollArea *>(QStringLiteral("supplierPaymentScroll"));
        QVERIFY(scroll);
        // Scrolled as far as it goes. If the last row were still below the edge now, nothing could
        // bring it into view.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const int last = invoices - 1;
        // The lower edge of the last row, carried from the table's viewport into that of the
        // scroll area, where it can be compared with the visible height.
        const QPoint end = table->viewport()->mapTo(
            scroll->viewport(),
            QPoint(0, table->rowViewportPosition(last) + table->rowHeight(last)));
        QVERIFY2(end.y() <= scroll->viewport()->height(), "the last invoice is reachable");
        click(shown->findChild<QWidget *>(QStringLiteral("supplierPaymentClose")));
        waitForTask(std::move(task));
        // The dialog may have been deleted after closing, in which case the guarded pointer is
        // null.
        QVERIFY(!shown || !shown->isVisible());
    }

    // The geometry is a static function of size and points, so the figures can be checked to the
    // pixel without painting.
    void chartGeometry()
    {
        // Half the maximum, the maximum itself and zero, so the dots cover the middle, the top and
        // the foot of the plot.
        const QList<SupplierChartPoint> points{
            {"A", Decimal::fromInt(500)}, {"B", Decimal::fromInt(1000)}, {"C", Decimal()}};
        const auto wide = SupplierComparisonChart::geometry(QSize(600, 220), points);
        QVERIFY(!wide.compact);
        QCOMPARE(wide.left, 52.0);
        // 600 less 52 on the left and 16 on the right is 532.
        QCOMPARE(wide.plotWidth, 532.0);
        QCOMPARE(wide.plotHeight, 166.0);
        // Three points share the width evenly, so the second stands at 52 + 532 / 2 = 318. It has
        // the largest amount and so touches the top of the plot at y = 20.
        QCOMPARE(wide.dots.at(1), QPointF(52 + 266, 20));
        // Zero lies on the base line: 20 + 166 = 186.
        QCOMPARE(wide.dots.at(2).y(), 186.0);
        const auto narrow =
            SupplierComparisonChart::geometry(QSize(400, 192), {{"A", *Decimal::parse(u"0.2")}});
        QVERIFY(narrow.compact);
        // The scale does not go below 1, so an amount of 0.2 fills a fifth of the height and does
        // not look like a full one.
        QCOMPARE(narrow.scaleMax, 1.0);
        // A single point stands in the middle of the plot: 42 + 342 / 2 = 213. Spacing by the
        // number of gaps would divide by zero here.
        QCOMPARE(narrow.dots.first().x(), 42 + (400 - 42 - 16) / 2.0);
        // Names and values stand centred on their own points where the chart has room; at its
        // ends their boxes keep their whole width inside the chart, the last name included.
        QCOMPARE(SupplierComparisonChart::labelBox(wide.dots.at(1).x(), 200, 266, 600).center().x(),
                 wide.dots.at(1).x());
        // The dots are at 52, 318 and 584. A box of 266 centred on 52 would start at -81, and one
        // on 584 would end at 717, so both are pushed inwards with their width kept.
        for (const QPointF &dot : wide.dots) {
            const QRectF box = SupplierComparisonChart::labelBox(dot.x(), 200, 266, 600);
            QCOMPARE(box.width(), 266.0);
            QVERIFY(box.left() >= 0 && box.right() <= 600);
        }
        // Scale labels in plain digits, never grouped.
        QCOMPARE(SupplierComparisonChart::scaleLabel(1250000), QStringLiteral("1.3M"));
        // Thousands carry none: 15.4 becomes 15.
        QCOMPARE(SupplierComparisonChart::scaleLabel(15400), QStringLiteral("15K"));
        QCOMPARE(SupplierComparisonChart::scaleLabel(900), QStringLiteral("900"));
        // The unit is chosen before rounding: 999.6 is below a thousand, so it stays plain and
        // reads 1000, not 1K.
        QCOMPARE(SupplierComparisonChart::scaleLabel(999.6), QStringLiteral("1000"));
        // There is no unit above the million, so three thousand millions are written out in M.
        QCOMPARE(SupplierComparisonChart::scaleLabel(3000000000.0), QStringLiteral("3000.0M"));
    }

    // A compact page (below 900 px of its own) shows each document as a card: number, supplier
    // and status, the date with the payment badge, then the amounts; an empty draft's card has
    // its delete button, which deletes and does not open; a tap elsewhere opens. Compact, the
    // create button reads "New".
    // The summary cards: below 560 px of page they flow, 8 apart, each half the width within
    // 150..260; from 560 one row in equal parts; 92 high on compact pages, 110 on wide ones.
    void summaryCardsFollowTheWidth_data()
    {
        // A card width of 0 means that the exact width is not checked; those rows share the line
        // in equal parts and are checked by their gap.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("perLine");
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<int>("height");
        // Half of the page would be (300 - 24 - 8) / 2 = 134, below the least width, so the card
        // stays at 150 and a second does not fit beside it.
        QTest::newRow("300: one a line, 150 wide") << 300 << 1 << 150 << 92;
        // The page is 420 - 24 = 396 wide, and (396 - 8) / 2 = 194 for each of two cards.
        QTest::newRow("420: two a line") << 420 << 2 << 194 << 92;
        QTest::newRow("584: 560 of page, one row") << 584 << 4 << 0 << 92;
        QTest::newRow("1280: wide") << 1280 << 4 << 0 << 110;
    }
    // Puts the list screen straight into a currency scope, with no module and no requests, so the
    // layout depends on the width alone.
    void summaryCardsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, perLine);
        QFETCH(int, cardWidth);
        QFETCH(int, height);
        auto *scope = new TilloraCurrencyDisplayScope;
        auto *list = new PurchaseInvoiceListScreen(true, true, {}, scope);
        // The scope is the window and holds the list, so handing the scope to m_window is enough
        // to clean up both.
        scope->setChild(list);
        m_window.reset(scope);
        PurchaseListState state;
        state.count = 2;
        list->setState(state, PurchaseListFilters{QDate(2025, 3, 1), QDate(2025, 3, 31), {}, {}});
        m_window->resize(width, 800);
        m_window->show();
        QTest::qWait(50);
        const QList<QFrame *> cards =
            list->findChildren<QFrame *>(QStringLiteral("purchaseSummaryCard"));
        QCOMPARE(cards.size(), 4);
        int inFirstLine = 0;
        for (const QFrame *card : cards) {
            QCOMPARE(card->height(), height);
            // Cards with the same top as the first one stand in its line; a card that wrapped has
            // a larger y.
            if (card->y() == cards.first()->y()) ++inFirstLine;
            QVERIFY(card->findChild<QFrame *>(QStringLiteral("purchaseSummaryIcon")));
            QVERIFY(card->geometry().right() < list->width());
        }
        QCOMPARE(inFirstLine, perLine);
        if (cardWidth) {
            QCOMPARE(cards.first()->width(), cardWidth);
            QCOMPARE(cards.at(1)->x() - cards.first()->geometry().right() - 1,
                     perLine > 1 ? 8 : cards.at(1)->x() - cards.first()->geometry().right() - 1);
        } else {
            // QRect::right() is x + width - 1, so the further minus one gives the true gap. In a
            // single row the cards stand 12 apart.
            QCOMPARE(cards.at(1)->x() - cards.first()->geometry().right() - 1, 12);
        }
        // The filter pills stay inside the page, wrapping when both do not fit.
        for (const char *name : {"purchaseDatePill", "purchaseSupplierPill"}) {
            auto *pill = list->findChild<QWidget *>(QLatin1String(name));
            // The pill's right edge, mapped into the list, so the check holds however deep the
            // pill is nested.
            QVERIFY(pill->mapTo(list, QPoint(pill->width(), 0)).x() <= list->width());
            QVERIFY(pill->width() <= 230);
            QCOMPARE(qobject_cast<TilloraButton *>(pill)->trailingIconName(),
                     QStringLiteral("expand_more"));
        }
        if (width < 560)
            saveScreenshot(m_window.get(), QStringLiteral("purchases_summary_cards_%1").arg(width));
    }

    // A failed load shows no figures: the summary cards go while the failure shows, and come
    // back with a good load.
    void failedLoadShowsNoSummary()
    {
        // The state is set by hand, so that failure and recovery are seen with no request between
        // them.
        auto *scope = new TilloraCurrencyDisplayScope;
        auto *list = new PurchaseInvoiceListScreen(true, true, {}, scope);
        scope->setChild(list);
        m_window.reset(scope);
        m_window->resize(1000, 800);
        m_window->show();
        const PurchaseListFilters filters{QDate(2025, 3, 1), QDate(2025, 3, 31), {}, {}};
        PurchaseListState state;
        state.error = QStringLiteral("The server answered 500.");
        list->setState(state, filters);
        // The same pointer is used after both states: the cards are hidden and shown again, not
        // made anew.
        auto *cards = findByName<QWidget>(list, "purchaseSummaryCards");
        QTRY_VERIFY(findByName<QWidget>(list, "purchaseListError")->isVisible());
        QVERIFY(!cards->isVisible());
        // The error alone decides; with its text gone the same state counts as a good load.
        state.error.clear();
        state.count = 2;
        list->setState(state, filters);
        QTRY_VERIFY(cards->isVisible());
    }

    // One screen serves both kinds of document; the flag changes its wording.
    void compactListCards_data()
    {
        QTest::addColumn<bool>("invoices");
        QTest::newRow("invoices") << true;
        QTest::newRow("orders") << false;
    }
    // Clicks the same spot on two cards, one that can be deleted and one that cannot, and looks at
    // which action ran.
    void compactListCards()
    {
        QFETCH(bool, invoices);
        QList<QJsonObject> opened, removed;
        PurchaseInvoiceListScreen::Actions actions;
        actions.create = [] {};
        // Each action keeps the row it was given, so the test can tell which card was meant and
        // how often.
        actions.open = [&opened](const QJsonObject &row) { opened << row; };
        actions.remove = [&removed](const QJsonObject &row) { removed << row; };
        auto *scope = new TilloraCurrencyDisplayScope;
        auto *list = new PurchaseInvoiceListScreen(invoices, true, actions, scope);
        scope->setChild(list);
        m_window.reset(scope);
        PurchaseListState state;
        // By the rules checked in rowRules, the first row is a draft without items and can be
        // deleted; the second is approved with three items and cannot.
        state.rows = {obj("{'id':12,'status':'DRAFT','items_count':0,'supplier_name':'Acacia',"
                          "'created_at':'2025-03-04T10:11:12Z','grand_total':'0'}"),
                      obj("{'id':13,'status':'APPROVED','items_count':3,'supplier_name':'Baobab "
                          "Traders','supplier_invoice_no':'SUP-7','payment_status':'PARTIAL',"
                          "'grand_total':'120','paid_amount':'20','balance_amount':'100'}")};
        state.count = 2;
        list->setState(state, PurchaseListFilters{QDate(2025, 3, 1), QDate(2025, 3, 31), {}, {}});
        m_window->resize(420, 800);
        m_window->show();
        // The cards take over when the list is laid out at its new width, so this is waited for
        // before any place on them is worked out.
        QTRY_VERIFY(list->showsCards() && list->cardList()->isVisible());
        QTest::qWait(50);
        auto *create = list->findChild<TilloraButton *>(QStringLiteral("purchaseListCreate"));
        QCOMPARE(create->label(), QStringLiteral("New"));
        QCOMPARE(create->width(), 132);
        saveScreenshot(
            m_window.get(),
            QStringLiteral("purchases_list_cards_%1_420").arg(invoices ? "invoices" : "orders"));
        QListView *cards = list->cardList();
        // These rectangles are in the viewport's coordinates, the ones the mouse clicks below are
        // given in.
        const QRect draft = cards->visualRect(cards->model()->index(0, 0));
        const QRect approved = cards->visualRect(cards->model()->index(1, 0));
        QVERIFY(cards->viewport()->rect().contains(draft));
        // The delete button stands before the status badge, at the top right of the card.
        QFont badge;
        badge.setPixelSize(12);
        badge.setWeight(QFont::DemiBold);
        // The badge's width follows its text, so it is measured with the same font size and
        // weight, plus 20 of padding.
        const int badgeWidth = QFontMetrics(badge).horizontalAdvance(QStringLiteral("DRAFT")) + 20;
        // Counted from the card's right edge: 14 of margin, the badge, a gap of 8, then 16 to the
        // middle of the button. Downwards it is 10 of margin and 18 to the middle, 28 in all. A
        // change of the card's layout has to be followed here.
        const QPoint deleteAt(draft.right() - 14 - badgeWidth - 8 - 16, draft.top() + 10 + 18);
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, deleteAt);
        QTRY_COMPARE(removed.size(), 1);
        QCOMPARE(removed.first().value("id").toInt(), 12);
        // A click on the button must stay with the button and not open the document as well.
        QVERIFY(opened.isEmpty());
        // The approved card has no delete button: the same place opens it.
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {},
                          QPoint(deleteAt.x(), approved.top() + 28));
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first().value("id").toInt(), 13);
        // Still one: the second click opened the approved document and removed nothing.
        QCOMPARE(removed.size(), 1);
        m_window->resize(1400, 800);
        // Widened past the bound, the list goes back to its table, and the create button has room
        // for its full label.
        QTRY_VERIFY(!list->showsCards());
        QCOMPARE(create->label(),
                 invoices ? QStringLiteral("New Invoice") : QStringLiteral("New Order"));
    }

    // The cards follow the window: loaded wide, narrowed to a phone's width, widened to the
    // cards' widest and narrowed again, each card (its figures and badges at its right) stands
    // inside the list.
    void cardsFollowTheWindow()
    {
        // A list screen of its own again, filled once and then just resized, so what changes comes
        // from the width and not from a load.
        auto *scope = new TilloraCurrencyDisplayScope;
        auto *list = new PurchaseInvoiceListScreen(true, true, {}, scope);
        scope->setChild(list);
        m_window.reset(scope);
        PurchaseListState state;
        // The literal is built with its id, and obj() reads it before the temporary bytes behind
        // constData() end with the statement.
        for (int id = 1; id <= 12; ++id)
            state.rows << obj(QStringLiteral("{'id':%1,'status':'APPROVED','items_count':3,"
                                             "'supplier_name':'Baobab','payment_status':'PARTIAL',"
                                             "'grand_total':'120','paid_amount':'20',"
                                             "'balance_amount':'100'}")
                                  .arg(id)
                                  .toUtf8()
                                  .constData());
        state.count = int(state.rows.size());
        const PurchaseListFilters filters{QDate(2025, 3, 1), QDate(2025, 3, 31), {}, {}};
        // The list is filled while the table is shown, so the cards are first laid out for a width
        // they are not used at. That is the case this test is after.
        m_window->resize(1400, 800);
        m_window->show();
        list->setState(state, filters);
        QListView *cards = list->cardList();
        const QModelIndex first = cards->model()->index(0, 0);
        // 880 is just below the 900 at which the table takes over. Coming back to 420 shows that a
        // card once laid out wide shrinks again.
        for (const int width : {420, 880, 420}) {
            m_window->resize(width, 800);
            QTRY_VERIFY(cards->isVisible() && cards->viewport()->width() < width);
            // The lower bound catches a viewport left at its old size: after the step from 420 to
            // 880 it has to be wider than 760.
            QTRY_VERIFY(cards->viewport()->width() > width - 120);
            QTRY_VERIFY2(rowsPastViewport(cards).isEmpty(),
                         qPrintable(QStringLiteral("%1 px: ").arg(width) +
                                    rowsPastViewport(cards).join(u'\n')));
            // The card stands in the list's spacing, as wide as the list allows.
            QCOMPARE(cards->visualRect(first).width(),
                     cards->viewport()->width() - 2 * cards->spacing());
            // So do the summary cards above: two a line at a phone's width, one row at 880.
            const QList<QFrame *> summary =
                list->findChildren<QFrame *>(QStringLiteral("purchaseSummaryCard"));
            QCOMPARE(summary.size(), 4);
            // Each summary card has to end at least 12 before the list's right edge. The widths
            // are waited for, since the cards are laid out after the window has changed.
            QTRY_VERIFY2(
                std::all_of(summary.begin(), summary.end(),
                            [list](const QFrame *card) {
                                return card->mapTo(list, QPoint(card->width(), 0)).x() <=
                                       list->width() - 12;
                            }),
                qPrintable(
                    QStringLiteral("%1 px: a summary card ends at %2 of %3")
                        .arg(width)
                        .arg(summary.last()->mapTo(list, QPoint(summary.last()->width(), 0)).x())
                        .arg(list->width())));
            if (width == 420)
                saveScreenshot(m_window.get(), QStringLiteral("purchases_cards_narrowed_420"));
        }
    }

    // Opened in light, the dashboard and the invoice list (table and cards) follow a switch to
    // dark and back.
    void followsThemeSwitch()
    {
        // The page is opened once in light and not rebuilt for the switch, so colours kept from
        // its making would show.
        PurchasesModule *module = open(PurchasesAccess::admin());
        QTRY_VERIFY(!module->invoices().loading);
        QTRY_VERIFY(TilloraCurrencyDisplayScope::of(module->currentPage()).loaded);
        // Stops after a failed page, since the helper's checks end just the helper.
        if (!checkFollowsTheme(module, QStringLiteral("purchases_dashboard"))) return;
        module->openSection(PurchasesModule::Section::invoices);
        QTRY_VERIFY(!module->invoices().loading);
        if (!checkFollowsTheme(module, QStringLiteral("purchase_invoices"))) return;
        // 640 is below the bound for the table, so the same list now shows its cards and these are
        // checked as well.
        m_window->resize(640, 860);
        auto *list = qobject_cast<PurchaseInvoiceListScreen *>(module->currentPage());
        QVERIFY(list);
        QTRY_VERIFY(list->showsCards());
        checkFollowsTheme(module, QStringLiteral("purchase_invoice_cards"));
    }

    // The section is given by its number, 0 for the dashboard, 1 for the invoices and 2 for the
    // orders, and turned back into the enumeration below.
    void screens_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dashboard wide light") << 0 << 1300 << false;
        QTest::newRow("dashboard narrow dark") << 0 << 640 << true;
        QTest::newRow("invoices wide dark") << 1 << 1300 << true;
        QTest::newRow("invoices narrow light") << 1 << 640 << false;
        QTest::newRow("invoices 1400 light") << 1 << 1400 << false;
        QTest::newRow("orders wide light") << 2 << 1300 << false;
        QTest::newRow("orders narrow dark") << 2 << 640 << true;
    }
    // Checks the choice between cards and table, takes a screenshot for each row, and tries the
    // reset of the filter sheet.
    void screens()
    {
        QFETCH(int, section);
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Set before the module is made, so that it is dark from the start; tearDown sets it back.
        useAppearance(dark);
        PurchasesModule *module = open(PurchasesAccess::admin(), width);
        module->openSection(PurchasesModule::Section(section));
        // Both lists are waited for, so the test need not know which of them the section loads.
        QTRY_VERIFY(!module->invoices().loading && !module->orders().loading);
        QTRY_VERIFY(TilloraCurrencyDisplayScope::of(module->currentPage()).loaded);
        QTest::qWait(50);
        // Narrow pages show the documents as cards, wide ones as the table.
        if (section != 0) {
            auto *list = qobject_cast<PurchaseInvoiceListScreen *>(module->currentPage());
            QVERIFY(list);
            // The bound applies to the list's own width, not the window's, since on a wide window
            // the sidebar takes its share.
            const bool compact = list->width() < 900;
            QCOMPARE(list->showsCards(), compact);
            QCOMPARE(list->cardList()->isVisible(), compact);
            QCOMPARE(list->table()->isVisible(), !compact);
            // No header is cut.
            const QHeaderView *header = list->table()->horizontalHeader();
            // The loop does nothing on compact pages, where the table is hidden and its columns
            // have no meaningful sizes.
            for (int c = 0; !compact && c < header->count(); ++c)
                QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                         qPrintable(QString::number(c)));
        }
        saveScreenshot(m_window.get(), QStringLiteral("purchases_module_%1_%2_%3")
                                           .arg(section == 0   ? "dashboard"
                                                : section == 1 ? "invoices"
                                                               : "orders")
                                           .arg(width < 900     ? QStringLiteral("narrow")
                                                : width == 1400 ? QStringLiteral("1400")
                                                                : QStringLiteral("wide"))
                                           .arg(dark ? "dark" : "light"));
        // Made directly, with dates and a supplier already chosen, so that the reset below has
        // something to clear.
        auto *sheet = new PurchaseFiltersSheet(module, QDate(2026, 12, 1), QDate(2026, 12, 16), 1,
                                               module->filters().suppliers);
        sheet->show();
        QTest::qWait(30);
        // The two wide invoice rows differ in appearance, so each writes its own file and neither
        // overwrites the other.
        if (section == 1 && width > 900)
            saveScreenshot(
                sheet, QStringLiteral("purchases_filters_sheet_%1").arg(dark ? "dark" : "light"));
        // Given the day 10 February 2026, the range becomes the 1st to the 28th: the whole month,
        // not just up to that day.
        sheet->resetToThisMonth(QDate(2026, 2, 10));
        QCOMPARE(sheet->from(), QDate(2026, 2, 1));
        QCOMPARE(sheet->to(), QDate(2026, 2, 28));
        // The reset clears the supplier as well as the dates.
        QVERIFY(!sheet->supplierId());
        sheet->deleteLater();
    }

    // The invoice list at a phone, a small and a wide window: each header's text stands whole;
    // on a wide window every column stands inside the table's viewport, on a smaller one the
    // table scrolls sideways to the last; a phone shows the cards inside the window.
    void invoiceColumnsFitThePage_data()
    {
        // At 420 and 800 the list shows cards and the test ends before it reads the second column.
        // That column tells apart 1200, where the table scrolls sideways, and 1400, where it must
        // not.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("inside");
        QTest::newRow("420") << 420 << true;
        QTest::newRow("800") << 800 << true;
        QTest::newRow("1200") << 1200 << false;
        QTest::newRow("1400") << 1400 << true;
    }
    // Looks at the cards or the table, whichever the width brings, and measures the table's
    // headers against their own text.
    void invoiceColumnsFitThePage()
    {
        QFETCH(int, width);
        QFETCH(bool, inside);
        PurchasesModule *module = open(PurchasesAccess::admin(), width);
        module->openSection(PurchasesModule::Section::invoices);
        QTRY_VERIFY(!module->invoices().loading && !module->invoices().rows.isEmpty());
        QTRY_VERIFY(TilloraCurrencyDisplayScope::of(module->currentPage()).loaded);
        auto *list = qobject_cast<PurchaseInvoiceListScreen *>(module->currentPage());
        QVERIFY(list);
        QTest::qWait(50);
        saveScreenshot(m_window.get(), QStringLiteral("purchases_invoice_list_%1").arg(width));
        const QRect window = m_window->rect();
        if (list->showsCards()) {
            QWidget *cards = list->cardList();
            QVERIFY(cards->isVisible());
            const QRect shown(cards->mapTo(m_window.get(), QPoint(0, 0)), cards->size());
            QVERIFY2(window.contains(shown), qPrintable(QStringLiteral("%1 px").arg(width)));
            return;
        }
        QTableView *table = list->table();
        const QHeaderView *header = table->horizontalHeader();
        const QString sizes = QStringLiteral("columns %1 px in a viewport of %2 px")
                                  .arg(header->length())
                                  .arg(table->viewport()->width());
        if (inside) {
            QVERIFY2(header->length() <= table->viewport()->width(), qPrintable(sizes));
        } else {
            const int last = header->count() - 1;
            // Scrolled to the far right, the last column has to end inside the viewport, or part
            // of it could never be seen.
            table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
            QVERIFY2(header->sectionViewportPosition(last) + header->sectionSize(last) <=
                         table->viewport()->width(),
                     qPrintable(sizes));
        }
        // The columns may be wider than the page, but the table's visible part itself has to stay
        // within the window.
        const QRect viewport(table->viewport()->mapTo(m_window.get(), QPoint(0, 0)),
                             table->viewport()->size());
        QVERIFY(window.contains(viewport));
        // Headers are painted semi-bold.
        QFont bold = header->font();
        // Measured in the weight they are painted in: the header's own font is lighter, so its
        // widths would come out too small.
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(bold);
        for (int c = 0; c < header->count(); ++c) {
            const QString text =
                list->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // 12 px are asked for beyond the text, so a header that just fits with no room at its
            // sides fails too.
            QVERIFY2(metrics.horizontalAdvance(text) + 12 <= header->sectionSize(c),
                     qPrintable(QStringLiteral("%1: %2 px for %3 px of text")
                                    .arg(text)
                                    .arg(header->sectionSize(c))
                                    .arg(metrics.horizontalAdvance(text))));
        }
    }

    // As the owner against the demo backend: a new invoice from the sidebar's flow opens in the
    // editor and shows up in the invoice list.
    void demoWalkthrough()
    {
        // Skipped rather than failed where the demo backend cannot be run.
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        // The fake server is stopped first, so what the module shows from here on cannot come from
        // its canned replies.
        m_server.stop();
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        PurchasesModule *module = open(PurchasesAccess::admin());
        // A real process needs longer than the fake server, so the waits here are given ten
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!module->invoices().rows.isEmpty(), 10000);
        QVERIFY(!module->summary().value("top_suppliers").toArray().isEmpty());
        DialogResponder::set([](QDialog *d) {
            auto *dialog = qobject_cast<PurchaseNewDialog *>(d);
            if (!dialog) return;
            // The first supplier, whichever the demo data lists first; the test does not depend on
            // who it is.
            dialog->supplierBox()->setCurrentIndex(0);
            dialog->numberField()->setText(QStringLiteral("WALK-1"));
            click(dialog->createButton());
        });
        waitForTask(module->openNewPurchaseDialog(false));
        QCOMPARE(module->section(), PurchasesModule::Section::invoiceEditor);
        auto *editor = qobject_cast<PurchaseInvoiceCreateScreen *>(module->currentPage());
        QVERIFY(editor);
        // The section changes before the document has arrived, so the number is read just after
        // the editor has finished loading.
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isLoading(), 10000);
        QCOMPARE(editor->supplierInvoiceNo(), QStringLiteral("WALK-1"));
        module->openSection(PurchasesModule::Section::invoices);
        QTRY_VERIFY_WITH_TIMEOUT(!module->invoices().loading, 10000);
        bool found = false;
        // Looks through the rows of the loaded page for the number typed above, since the place of
        // the new invoice in the list is not part of the check.
        for (const QJsonObject &row : module->invoices().rows)
            found =
                found || row.value("supplier_invoice_no").toString() == QStringLiteral("WALK-1");
        QVERIFY(found);
        saveScreenshot(m_window.get(), QStringLiteral("purchases_module_demo_invoices"));
        // The window is destroyed while the backend still runs, so no screen is left asking a
        // process that has gone.
        m_window.reset();
        QVERIFY(backend.stop());
    }
};

MIRVANTO_TEST_MAIN(TestPurchasesModule)
#include "tst_purchases_module.moc"

/*
 * Tests the sale editor's header and the ways out of the editor: date and balance texts, the
 * customer, warehouse and account pickers, the invoice info dialog, the question about unsaved
 * work, the narrow header, and how the dialogs fit and follow the theme. A fake server answers the
 * requests: setUp() registers settings, accounts and customers, and a test that opens the editor
 * adds the reply for sale 5 first. The editor loads asynchronously, so tests wait until its state
 * holds the sale and is not busy before they touch it. Dialogs opened by an awaited task are
 * answered from a DialogResponder callback while the test waits for that task. tearDown() clears
 * routes, requests and appearance, so that one test's setup does not leak into the next.
 */
#include "core/network/http_client.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/combined_row.h"
#include "features/admin/sales/editor/quick_number_keypad.h"
#include "features/admin/sales/editor/quick_unit_chooser.h"
#include "features/admin/sales/editor/sale_editor_approval.h"
#include "features/admin/sales/editor/sale_editor_header_pickers.h"
#include "features/admin/sales/editor/sale_editor_invoice_info_dialog.h"
#include "features/admin/sales/editor/sale_editor_leave_guard.h"
#include "features/admin/sales/editor/sale_editor_line_saver.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_layout.h"
#include "features/admin/sales/sales_module.h"
#include "features/admin/sales/sales_nav.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_async_search_picker.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Server reply for sale 5 with one product line, 2 at 5 USD. Passing QJsonValue::Null as customer
// gives an invoice without a customer and with an empty customer name, which the editor shows as
// "Walk-in Customer".
QJsonObject invoice(const QJsonValue &customer = 3, const QString &status = "DRAFT")
{
    // The id has to match the "sales/5/" routes and the saleId 5 the tests push.
    return QJsonObject{{"id", 5},
                       {"status", status},
                       {"invoice_no", "INV-5"},
                       {"currency", "USD"},
                       {"issue_date", "2026-12-01"},
                       {"due_date", "2026-12-08"},
                       {"warehouse", 7},
                       {"warehouse_name", "Main Store"},
                       {"business", 1},
                       {"customer", customer},
                       {"customer_name", customer.isNull() ? QString() : QString("Amina Yusuf")},
                       {"paid_usd", "0"},
                       {"items", QJsonArray{QJsonObject{{"id", 100},
                                                        {"line_type", "PRODUCT"},
                                                        {"product", 10},
                                                        {"qty", "2"},
                                                        {"unit_currency", "USD"},
                                                        {"unit_price_usd", "5"}}}}};
}

// Picks the first row of the next search picker once its list has loaded.
void pickFirstRowWhenLoaded(TilloraAsyncSearchPicker *picker)
{
    auto poll = std::make_shared<std::function<void()>>();
    // A guarded pointer, because the picker can be closed and deleted between two polls; the check
    // at the start of the next poll then ends the chain.
    QPointer<TilloraAsyncSearchPicker> p(picker);
    *poll = [p, poll] {
        if (!p) return;
        // Both conditions are needed: rows may still be from an earlier load while one is running,
        // and pickRow(0) needs a row 0. A list that loads empty is polled on until the picker goes
        // away.
        if (!p->isLoading() && !p->items().isEmpty()) {
            p->pickRow(0);
            return;
        }
        // The picker is the timer's context object, so Qt drops a pending shot when the picker is
        // destroyed. Polling from the event loop lets the list's reply arrive between the tries.
        QTimer::singleShot(20, p, *poll);
    };
    (*poll)();
}

} // namespace

// One fake server serves the whole class. Routes common to the tests come from setUp(); replies
// that differ by test, above all the one for sale 5, are registered in the test itself before the
// editor is opened, because the editor asks for them as it loads.
class TestSaleEditorHeader : public mirvanto::test::TestCase
{
    Q_OBJECT

    FakeServer m_server;

protected:
    void setUp() override
    {
        // The server must be running before resetSales() below, which is handed its URL.
        QVERIFY(m_server.start());
        // The sales client's usual test limit: a loaded machine serves the editor's loads late.
        resetSales(m_server.url(), 1);
        // Both currencies of the accounts below are enabled, so that picking the SOS account can
        // switch a USD invoice to SOS.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, QJsonObject{{"base_currency", "USD"},
                                             {"enabled_currencies", QJsonArray{"USD", "SOS"}}}));
        // Two accounts in different currencies. Tests that need them wait for payments.buckets to
        // reach size 2, so adding or removing an account here means changing those waits too.
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1},
                                                                {"name", "Main till"},
                                                                {"currency", "USD"},
                                                                {"branch", 1},
                                                                {"is_active", true}},
                                                    QJsonObject{{"id", 2},
                                                                {"name", "Shilling till"},
                                                                {"currency", "SOS"},
                                                                {"branch", 1},
                                                                {"is_active", true}}}));
        // A single customer, so picking the first row of the customer picker gives id 9, "Blue
        // River".
        m_server.on(
            "GET", "customers/mini/",
            FakeReply::json(200, QJsonArray{QJsonObject{
                                     {"id", 9}, {"name", "Blue River"}, {"balance_usd", "4"}}}));
    }
    // Routes are cleared as well as requests, so a reply registered by one test cannot answer
    // another. The appearance goes back to light because some tests call useAppearance() directly
    // and leave it dark.
    void tearDown() override
    {
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
        useAppearance(false);
    }

    // Everything an opened editor needs to stay alive. The scope is owned; nav is a plain pointer
    // that nothing here deletes. Members are destroyed in reverse order, so the push tasks go
    // before the scope. The unique_ptr makes the struct move-only.
    struct Opened
    {
        std::unique_ptr<SalesAccessScope> scope;
        Navigator *nav = nullptr;
        // Becomes null once the page is deleted, which a successful leave can bring about; tests
        // check it before using the screen or its state afterwards.
        QPointer<SaleEditorScreen> screen;
        // The tasks returned by push() are kept here instead of being awaited, since a push yields
        // its result only when the pushed page is left.
        std::vector<QCoro::Task<QVariant>> pushes;
    };
    // The editor pushed over a base page, as the workspace does.
    Opened openEditor(int width = 1500)
    {
        // The routes have to be registered before the pushes that name them. "/sales" is not
        // pushed here; it is the target of the sidebar path in leaveWithUnsavedWork().
        Opened o;
        o.scope = std::make_unique<SalesAccessScope>(SalesAccess::admin());
        o.nav = new Navigator(o.scope.get());
        o.nav->resize(width, 900);
        o.nav->registerRoute("/base", [](const RouteArgs &) { return new QWidget; });
        o.nav->registerRoute("/sales", [](const RouteArgs &) { return new QWidget; });
        o.nav->registerRoute("/sale-editor", [](const RouteArgs &args) {
            return new SaleEditorScreen(SaleEditorScreen::Params::fromRouteArgs(args.arguments));
        });
        o.scope->resize(width, 900);
        o.scope->show();
        o.pushes.push_back(o.nav->push("/base"));
        o.pushes.push_back(o.nav->push("/sale-editor", {{"saleId", 5}}));
        // Read straight after the push, without waiting: the page is current by then, but its sale
        // has not been loaded yet. Callers wait for state->sale before they rely on it.
        o.screen = qobject_cast<SaleEditorScreen *>(o.nav->currentPage());
        return o;
    }

    // The invoice info dialog of the editor `o` shows, once the sale has loaded; null when the
    // sale or the dialog does not come.
    static std::unique_ptr<SaleEditorInvoiceInfoDialog> showInvoiceInfo(const Opened &o)
    {
        // The state belongs to the opened screen, so `o` has to outlive the dialog returned here.
        // Callers get this by declaring the dialog after `o`, which destroys it first.
        SaleEditorState *state = o.screen->state();
        // Waits for the accounts as well as the sale, so the dialog is built from complete data.
        // The size 2 matches the two accounts from setUp().
        if (!waitFor(
                [&] { return state->sale && !state->busy && state->payments.buckets.size() == 2; }))
            return nullptr;
        // Built and shown directly instead of through openInvoiceInfo(), so no task has to be
        // awaited and the caller can resize, grab and measure the dialog while it stays open.
        std::unique_ptr<SaleEditorInvoiceInfoDialog> dialog(
            new SaleEditorInvoiceInfoDialog(o.screen, state));
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get())) return nullptr;
        return dialog;
    }

private Q_SLOTS:
    // Qt Test runs this once, before the first test. Fonts come first because the fit and height
    // checks depend on text metrics.
    void initTestCase()
    {
        AppTextStyles::ensureFontsLoaded();
        ThemeController::resetForTests();
    }

    void controllerDate_data()
    {
        // Blanks around the text are trimmed, but the date itself must be a real one in full
        // yyyy-MM-dd form. "2026-12-1" fails for its one-digit day, and a time after the date is
        // refused instead of being cut off.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("strict") << " 2026-12-01 " << QDate(2026, 12, 1);
        QTest::newRow("short day") << "2026-12-1" << QDate();
        QTest::newRow("no such month") << "2026-13-01" << QDate();
        QTest::newRow("with time") << "2026-12-01 10:00" << QDate();
    }
    void controllerDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // A refused text gives an empty optional, which value_or() turns into an invalid QDate.
        // Two invalid dates compare equal, so the rows that expect a refusal simply hold QDate().
        QCOMPARE(SaleEditorHeaderPickers::controllerDate(text).value_or(QDate()), date);
    }

    void customerTrailing_data()
    {
        // Only a balance above zero is shown: 12.5 becomes "12.50KSh", while 0 and -5 give an
        // empty text. The amount may arrive as a string or as a number, and balance_calc_usd is
        // used when balance_usd is absent.
        QTest::addColumn<QJsonObject>("customer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("owes") << QJsonObject{{"balance_usd", "12.5"}} << "12.50KSh";
        QTest::newRow("zero") << QJsonObject{{"balance_usd", 0}} << "";
        QTest::newRow("in credit") << QJsonObject{{"balance_usd", -5}} << "";
        QTest::newRow("other key") << QJsonObject{{"balance_calc_usd", 3}} << "3.00KSh";
    }
    void customerTrailing()
    {
        QFETCH(QJsonObject, customer);
        SaleEditorState s;
        // The base currency decides the sign after the amount; KES is what gives the "KSh" in the
        // expected texts.
        s.currencies.applyBusinessSettings({{"base_currency", "KES"}});
        QTEST(SaleEditorHeaderPickers::customerTrailing(s, customer), "shown");
    }

    // The customer picker opens with its search focused: what the cashier types goes there.
    void customerPickerTakesTyping()
    {
        // Without a customer on the invoice, as when a cashier starts to look one up.
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(QJsonValue::Null)));
        Opened o = openEditor();
        SaleEditorState *state = o.screen->state();
        QTRY_VERIFY(state->sale && !state->busy);
        QPointer<TilloraAsyncSearchPicker> picker;
        // Only remembers the picker and returns, leaving it open; the test then drives it from
        // outside while the `picking` task is pending.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (auto *p = qobject_cast<TilloraAsyncSearchPicker *>(dialog)) picker = p;
        });
        auto picking = SaleEditorHeaderPickers::pickCustomer(o.screen.data(), state);
        QTRY_VERIFY(picker && picker->isVisible());
        auto *search = findByName<TilloraTextField>(picker, "asyncPickerSearch");
        // A widget reports hasFocus() only while its window is active, so the focus check below
        // has to come after this wait.
        QVERIFY(QTest::qWaitForWindowActive(picker->window()));
        QTRY_VERIFY(search->lineEdit()->hasFocus());
        // The keys go to whichever widget has the focus, not to the search field by name. That is
        // what makes the text comparison below prove where typing lands.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Am"));
        QCOMPARE(search->text(), QStringLiteral("Am"));
        // Closing the picker lets the pending task finish, so it can be awaited before the editor
        // is destroyed.
        picker->reject();
        waitForTask(std::move(picking));
    }

    // The details dialog changes the editor at once: a picked customer shows and makes the
    // invoice unsaved; a picked account in another currency switches the invoice currency and
    // is kept for the invoice; the warehouse cannot be changed.
    void invoiceInfo()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice(QJsonValue::Null)));
        Opened o = openEditor();
        SaleEditorState *state = o.screen->state();
        // The accounts are waited for too, because the account chooser opened later needs its
        // second row.
        QTRY_VERIFY(state->sale && !state->busy && state->payments.buckets.size() == 2);
        QVERIFY(!state->hasUnsavedItems());

        // Declared before the responder, which captures it by reference, and filled in below
        // before openInvoiceInfo() can call it.
        std::function<void(QDialog *)> inInfo;
        // One responder serves three dialogs, two of them nested: clicking a field in the info
        // dialog opens a picker or chooser, and the responder is called again while inInfo is
        // still running. Row 1 of the account chooser is the second account, "Shilling till" in
        // SOS.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (auto *picker = qobject_cast<TilloraAsyncSearchPicker *>(dialog))
                pickFirstRowWhenLoaded(picker);
            else if (dialog->objectName() == "saleEditorAccountChooser")
                click(findByName<QWidget>(dialog, "saleEditorAccountRow_1"));
            else if (dialog->objectName() == "saleEditorInvoiceInfo")
                inInfo(dialog);
        });
        inInfo = [&](QDialog *dialog) {
            auto *info = qobject_cast<SaleEditorInvoiceInfoDialog *>(dialog);
            QCOMPARE(info->customerField()->value(), QStringLiteral("Walk-in Customer"));
            QCOMPARE(info->warehouseField()->value(), QStringLiteral("Main Store"));
            QVERIFY(!info->warehouseField()->isTappable());
            click(info->customerField()->findChild<TilloraInputFrame *>());
            // The picker is answered later, from the event loop, so the field is polled until the
            // choice shows.
            QTRY_COMPARE(info->customerField()->value(), QStringLiteral("Blue River"));
            click(info->accountField()->findChild<TilloraInputFrame *>());
            QTRY_COMPARE(info->accountField()->value(), QStringLiteral("Shilling till (SOS)"));
            // The info dialog must be closed here, or the task awaited below would not finish.
            dialog->accept();
        };
        waitForTask(o.screen->openInvoiceInfo());
        QCOMPARE(state->customer->value("id").toInt(), 9);
        QVERIFY(state->hasUnsavedItems());
        QCOMPARE(state->currencies.uiCurrency, QStringLiteral("SOS"));
        // The choice is stored under the invoice id: 5 is the sale, 2 the account.
        QCOMPARE(RowViewStore::getInvoiceDefaultAccountId(5), std::optional<qint64>(2));
        // Nothing has been sent: the picks change only the editor's state, and the invoice stays
        // unsaved until the user saves it.
        QVERIFY(m_server.requestsTo("PATCH", "sales/5/").isEmpty());
    }

    // The warehouse list: with a cache, the cached active ones matching the query at once while
    // the server list refreshes the cache behind it; without one, the server's list.
    void warehousePickerList()
    {
        // A list, not a time-out: the file's short limit is missed when a loaded machine serves
        // the list late.
        SalesServiceApi::setTimeoutForTests(HttpClient::kDefaultDeadlineMs);
        const auto names = [](const QList<QJsonObject> &rows) {
            QStringList out;
            for (const QJsonObject &row : rows)
                out << row.value("name").toString();
            return out;
        };
        // The fake server gives this same list whatever the search text. That matters below: if
        // the result for "main" came from the server, it would contain "Harbour" too.
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Main Store"}},
                                                    QJsonObject{{"id", 4}, {"name", "Harbour"}}}));
        // Nothing is cached yet, so this call has to wait for the server and returns its rows in
        // the server's order.
        QCOMPARE(names(waitForTask(SaleEditorHeaderPickers::loadWarehousesForPicker(QString()))),
                 (QStringList{"Main Store", "Harbour"}));
        // Of these three, only "Main Store" survives the query "main": "Main Old" matches the text
        // but is not active, and "Harbour" does not match.
        SalesOfflineStore::cacheWarehouses(
            {QJsonObject{{"id", 1}, {"name", "Main Store"}, {"is_active", true}},
             QJsonObject{{"id", 2}, {"name", "Main Old"}, {"is_active", false}},
             QJsonObject{{"id", 3}, {"name", "Harbour"}, {"is_active", "yes"}}});
        // Forgets the request made by the uncached call, so the count below covers only the
        // refresh.
        m_server.clearRequests();
        QCOMPARE(names(waitForTask(SaleEditorHeaderPickers::loadWarehousesForPicker("main"))),
                 QStringList{"Main Store"});
        // The cached result was returned without waiting for this request, so its arrival is
        // polled for. It carries the typed query on to the server.
        QTRY_COMPARE(m_server.requestsTo("GET", "inventory/warehouses/").size(), 1);
        QCOMPARE(m_server.requestsTo("GET", "inventory/warehouses/").first().queryValue("search"),
                 QStringLiteral("main"));
    }

    // Choosing a warehouse warms the product cache for it, except on an offline invoice.
    void productCacheWarmsOnlyOnline()
    {
        m_server.on("GET", "inventory/balances/",
                    FakeReply::json(200, QJsonObject{{"results", QJsonArray{}}}));
        // The same state is used twice with the same warehouse; only the sale changes, from an
        // offline one to a saved draft. A difference in requests can therefore come only from the
        // offline check.
        SaleEditorState s;
        s.warehouse = QJsonObject{{"id", 7}};
        s.sale = QJsonObject{{"id", -3},
                             {"offline_client_id", "c-1"},
                             {"status", "PENDING_SYNC"},
                             {"offline_pending_sync", true}};
        QVERIFY(s.isOfflineDraft());
        // Must send nothing. This cannot be checked at once, as a request would arrive later; the
        // total of 1 at the end covers it.
        SaleEditorHeaderPickers::warmProductOfflineCache(s);
        s.sale = QJsonObject{{"id", 5}, {"status", "DRAFT"}};
        QVERIFY(!s.isOfflineDraft());
        SaleEditorHeaderPickers::warmProductOfflineCache(s);
        QTRY_VERIFY(!m_server.requestsTo("GET", "inventory/balances/").isEmpty());
        // Leaves time for a second, unwanted request to arrive before the requests are counted.
        QTest::qWait(30);
        for (const FakeRequest &r : m_server.requestsTo("GET", "inventory/balances/"))
            QCOMPARE(r.queryValue("warehouse"), QStringLiteral("7"));
        QCOMPARE(m_server.requestsTo("GET", "inventory/balances/").size(), 1);
    }

    void accountText()
    {
        // No server is needed: the text is worked out from the state alone. Without a default
        // bucket it is the prompt "Select Account".
        SaleEditorState s;
        s.currencies.uiCurrency = "SOS";
        QCOMPARE(SaleEditorInvoiceInfoDialog::accountText(s), QStringLiteral("Select Account"));
        // The bucket names no currency, so the SOS in "Main till (SOS)" is taken from uiCurrency.
        s.payments.defaultBucket = QJsonObject{{"id", 1}, {"name", "Main till"}};
        QCOMPARE(SaleEditorInvoiceInfoDialog::accountText(s), QStringLiteral("Main till (SOS)"));
    }

    // Leaving with unsaved work asks; only "Don't Save" or a save that worked leave. The
    // editor's own Back, the navigator's pop (the window's back) and a sidebar entry all ask.
    void leaveWithUnsavedWork_data()
    {
        // One row is one attempt to leave: the path taken, the work left unsaved, the answer
        // given, and what should follow. When nothing is unsaved, no question comes and the editor
        // is left; when it is asked, the row's answer decides.
        QTest::addColumn<QString>("path");   // "back", "pop", "sidebar"
        QTest::addColumn<QString>("work");   // "none", "header", "saving line"
        QTest::addColumn<QString>("answer"); // "dont", "save", "dismiss"
        // Chooses the reply to the PATCH, so it matters only in the rows that answer "save".
        QTest::addColumn<bool>("saveWorks");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("left");
        QTest::newRow("nothing unsaved") << "back"
                                         << "none"
                                         << "" << true << false << true;
        QTest::newRow("don't save") << "back"
                                    << "header"
                                    << "dont" << true << true << true;
        QTest::newRow("save works") << "back"
                                    << "header"
                                    << "save" << true << true << true;
        QTest::newRow("save fails") << "back"
                                    << "header"
                                    << "save" << false << true << false;
        QTest::newRow("dismissed") << "back"
                                   << "header"
                                   << "dismiss" << true << true << false;
        QTest::newRow("pop, nothing unsaved") << "pop"
                                              << "none"
                                              << "" << true << false << true;
        QTest::newRow("pop, line saving, don't save") << "pop"
                                                      << "saving line"
                                                      << "dont" << true << true << true;
        QTest::newRow("pop, line saving, dismissed") << "pop"
                                                     << "saving line"
                                                     << "dismiss" << true << true << false;
        QTest::newRow("pop, save works") << "pop"
                                         << "header"
                                         << "save" << true << true << true;
        QTest::newRow("pop, save fails") << "pop"
                                         << "header"
                                         << "save" << false << true << false;
        QTest::newRow("sidebar, nothing unsaved") << "sidebar"
                                                  << "none"
                                                  << "" << true << false << true;
        QTest::newRow("sidebar, don't save") << "sidebar"
                                             << "header"
                                             << "dont" << true << true << true;
        QTest::newRow("sidebar, dismissed") << "sidebar"
                                            << "header"
                                            << "dismiss" << true << true << false;
    }
    void leaveWithUnsavedWork()
    {
        QFETCH(QString, path);
        QFETCH(QString, work);
        QFETCH(QString, answer);
        QFETCH(bool, saveWorks);
        QFETCH(bool, asked);
        QFETCH(bool, left);
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice()));
        // A 400 makes the save fail, and the editor must then stay open with its work.
        m_server.on("PATCH", "sales/5/",
                    saveWorks ? FakeReply::json(200, invoice())
                              : FakeReply::json(400, QJsonObject{{"detail", "Locked."}}));
        // A line being saved stays unsaved until the server answers.
        m_server.on("POST", "sales/5/add_item/", FakeReply::json(201, invoice()).delayed(5000));
        Opened o = openEditor();
        SaleEditorState *state = o.screen->state();
        QTRY_VERIFY(state->sale && !state->busy && !state->rows.isEmpty());
        // The sale on the server has customer 3. Putting customer 9 straight into the state is
        // enough to make the header differ and count as unsaved.
        if (work == "header") state->customer = QJsonObject{{"id", 9}, {"name", "Blue River"}};
        if (work == "saving line") {
            // The second kind of unsaved work: a new line whose add_item request is still under
            // way. The returned key identifies the line, and the test waits until the saver
            // reports it as being saved.
            const quint64 key =
                o.screen->lineSaver()->addPickedLine(QJsonObject{{"line_type", "PRODUCT"},
                                                                 {"product_id", 11},
                                                                 {"name", "Cola"},
                                                                 {"base_unit", "pcs"},
                                                                 {"selling_raw", 1.5},
                                                                 {"ui_currency", "USD"}},
                                                     false);
            QTRY_VERIFY(o.screen->lineSaver()->isSaving(key));
        }
        // Checks the starting point, so that a row cannot pass merely because its work was never
        // seen as unsaved.
        QCOMPARE(state->hasUnsavedItems(), work != "none");
        int timesAsked = 0;
        // Counts the questions and gives the row's answer each time one appears. Other dialogs are
        // ignored.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (dialog->objectName() != "saleEditorUnsavedItems") return;
            ++timesAsked;
            if (answer == "dont")
                click(findByName<QWidget>(dialog, "unsavedDontSave"));
            else if (answer == "save")
                click(findByName<QWidget>(dialog, "unsavedSave"));
            else
                dialog->reject();
        });
        // Back and pop uncover the page below the editor, while the sidebar path goes to the root
        // route it names.
        const QString leftTo =
            path == "sidebar" ? QStringLiteral("/sales") : QStringLiteral("/base");
        if (path == "back") {
            waitForTask(o.screen->leaveEditor());
        } else if (path == "pop") {
            // Gone at once only when nothing is unsaved.
            QCOMPARE(o.nav->pop(), !asked);
        } else {
            // goRoot() works on the navigator registered here, so setNav() has to come first.
            SalesNav::setNav(o.nav);
            SalesNav::goRoot(QStringLiteral("/sales"));
        }
        if (answer == "save") {
            // First the request, then the end of the save: checking busy alone could pass before
            // the save had even begun.
            QTRY_COMPARE(m_server.requestsTo("PATCH", "sales/5/").size(), 1);
            // After a successful save the editor is left and its page may be deleted. The screen
            // is tested first because `state` is a plain pointer that must not be read once the
            // screen is gone.
            QTRY_VERIFY(!o.screen || !state->busy);
        }
        // The outcome to wait for depends on the row: a page change when the editor is left, the
        // question when it stays. In every row that stays, the question is expected.
        if (left)
            QTRY_COMPARE(o.nav->currentRouteName(), leftTo);
        else
            QTRY_COMPARE(timesAsked, 1);
        // Gives a second question or a late page change time to show up; the waits above stop at
        // the first sign of success.
        QTest::qWait(20);
        QCOMPARE(timesAsked, asked ? 1 : 0);
        QCOMPARE(o.nav->currentRouteName(), left ? leftTo : QStringLiteral("/sale-editor"));
        // Saving sends one PATCH; "Don't Save", dismissing and having nothing unsaved must send
        // none. This is checked before the second try below, which in the "save fails" rows
        // answers "save" again.
        if (answer == "save")
            QCOMPARE(m_server.requestsTo("PATCH", "sales/5/").size(), 1);
        else
            QVERIFY(m_server.requestsTo("PATCH", "sales/5/").isEmpty());
        if (!left) {
            // Still guarded: the next try asks again.
            o.nav->pop();
            QTRY_COMPARE(timesAsked, 2);
        }
        // SalesNav would otherwise keep pointing at a navigator that goes away with `o`.
        SalesNav::setNav(nullptr);
    }

    void backOnOnlyPageOpensSales()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice()));
        SalesAccessScope scope(SalesAccess::admin());
        // Builds its own navigator instead of calling openEditor(), since that one puts a base
        // page under the editor and this case needs the editor as the only page.
        auto *nav = new Navigator(&scope);
        nav->registerRoute("/sales", [](const RouteArgs &) { return new QWidget; });
        nav->registerRoute("/sale-editor", [](const RouteArgs &args) {
            return new SaleEditorScreen(SaleEditorScreen::Params::fromRouteArgs(args.arguments));
        });
        scope.resize(1200, 800);
        nav->resize(1200, 800);
        scope.show();
        auto pushed = nav->push("/sale-editor", {{"saleId", 5}});
        auto *screen = qobject_cast<SaleEditorScreen *>(nav->currentPage());
        QTRY_VERIFY(screen->state()->sale && !screen->state()->busy);
        waitForTask(screen->leaveEditor());
        QTRY_COMPARE(nav->currentRouteName(), QStringLiteral("/sales"));
        // "/sales" takes the editor's place instead of being stacked on it, so the depth stays 1.
        QCOMPARE(nav->depth(), 1);

        // Escape leaves as Back does.
        auto again = nav->push("/sale-editor", {{"saleId", 5}});
        // The earlier screen has been left, so the pointer is taken anew from the page just
        // pushed.
        screen = qobject_cast<SaleEditorScreen *>(nav->currentPage());
        QTRY_VERIFY(screen->state()->sale && !screen->state()->busy);
        auto *escape = screen->findChild<QShortcut *>(QStringLiteral("saleEditorEscape"));
        QVERIFY(escape);
        QCOMPARE(escape->key(), QKeySequence(Qt::Key_Escape));
        // Emits the shortcut's signal directly, which needs neither an active window nor the
        // focus; the key itself is checked on the line before.
        Q_EMIT escape->activated();
        QTRY_COMPARE(nav->currentRouteName(), QStringLiteral("/sales"));
    }

    // The narrow header: its texts, and which buttons it offers to whom.
    void mobileHeader_data()
    {
        // Each row states how many buttons the header offers. A draft has a second one only when
        // it has lines, and an approved sale only when the user may edit approved sales; a pending
        // offline sale keeps one even with a line.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("canEditApproved");
        QTest::addColumn<int>("buttons");
        QTest::newRow("draft with lines") << "DRAFT" << false << 1 << false << 2;
        QTest::newRow("draft without lines") << "DRAFT" << false << 0 << false << 1;
        QTest::newRow("pending offline") << "PENDING_SYNC" << true << 1 << false << 1;
        QTest::newRow("approved, may unapprove") << "APPROVED" << false << 1 << true << 2;
        QTest::newRow("approved, may not") << "APPROVED" << false << 1 << false << 1;
    }
    void mobileHeader()
    {
        QFETCH(QString, status);
        QFETCH(bool, offline);
        QFETCH(int, lines);
        QFETCH(bool, canEditApproved);
        SaleEditorState s;
        // With no sale in the state, the header falls back to placeholder texts. Both flags are
        // true here, so the missing buttons are due to the missing sale and not to a lack of
        // rights.
        SalesMobileHeaderData none = SaleEditorMobileHeader::data(s, true, true, {});
        QCOMPARE(none.title, QStringLiteral("Invoice Number"));
        QCOMPARE(none.leftText, QStringLiteral("Walk-in Customer"));
        QVERIFY(none.actions.isEmpty());
        // Without an issue date the right-hand text is a dash, not an empty space.
        s.issueDate.clear();
        QCOMPARE(SaleEditorMobileHeader::data(s, true, true, {}).rightText, QStringLiteral("-"));

        // An offline sale has a negative id and the pending flag, as in
        // productCacheWarmsOnlyOnline().
        QJsonObject sale{{"id", offline ? -4 : 5}, {"status", status}};
        if (offline) sale.insert("offline_pending_sync", true);
        s.sale = sale;
        // The blanks around the number must not reach the title, which is compared with "INV-5"
        // below.
        s.invoiceNo = " INV-5 ";
        s.customer = QJsonObject{{"id", 3}, {"name", "Amina"}};
        // Zero lines leaves the rows empty, which is the "draft without lines" case.
        for (int i = 0; i < lines; ++i)
            s.rows.append(CombinedRow::fromSaved(
                QJsonObject{{"id", 100 + i}, {"line_type", "PRODUCT"}, {"product", 10}}, "USD",
                Decimal::fromInt(1)));
        const SalesMobileHeaderData d = SaleEditorMobileHeader::data(s, true, canEditApproved, {});
        QCOMPARE(d.title, QStringLiteral("INV-5"));
        QCOMPARE(d.leftText, QStringLiteral("Amina"));
        QTEST(int(d.actions.size()), "buttons");
    }

    // The invoice information card keeps its rounded corners in either appearance (its content
    // does not paint over them) and hugs its content, scrolling only on a window too low for it.
    void invoiceInfoFitsItsCard_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("scrolls");
        // Two window heights in two appearances give four rows. At 900 px the content fits; at 380
        // px it does not and has to scroll.
        for (const bool dark : {false, true}) {
            const char *tone = dark ? "dark" : "light";
            QTest::addRow("wide_%s", tone) << QSize(1500, 900) << dark << false;
            QTest::addRow("low_%s", tone) << QSize(1500, 380) << dark << true;
        }
    }
    void invoiceInfoFits_data() { addFitRows(FitRows::widthsInOne); }
    void invoiceInfoFits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice()));
        // Opened at the first of the fit widths; the check below then takes the dialog through all
        // of them within this one row.
        Opened o = openEditor(fitWidths().first());
        const auto dialog = showInvoiceInfo(o);
        QVERIFY(dialog);
        checkFitsAtEveryWidth(dialog.get(), QStringLiteral("fit_sale_invoice_info"), 800, dark);
    }

    // Opened in light, the invoice info dialog follows a switch to dark and back.
    void invoiceInfoFollowsThemeSwitch()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice()));
        Opened o = openEditor(1200);
        const auto dialog = showInvoiceInfo(o);
        QVERIFY(dialog);
        checkFollowsTheme(dialog.get(), QStringLiteral("sale_invoice_info"));
    }

    // Measures the dialog on a real grab: first that the card lies within the window, then that
    // its corner is rounded, and last either that it scrolls or that it ends just below its
    // button.
    void invoiceInfoFitsItsCard()
    {
        QFETCH(QSize, window);
        QFETCH(bool, dark);
        QFETCH(bool, scrolls);
        useAppearance(dark);
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice()));
        Opened o = openEditor(window.width());
        // openEditor() sets only the width and uses a height of 900, so the low window is made
        // here, before the dialog is built and sized.
        o.scope->resize(window);
        const auto dialog = showInvoiceInfo(o);
        QVERIFY(dialog);
        QTest::qWait(50);
        QVERIFY(
            !saveScreenshot(dialog.get(), QStringLiteral("sale_editor_invoice_info_%1")
                                              .arg(QString::fromLatin1(QTest::currentDataTag())))
                 .isEmpty());
        QWidget *card = dialog->card();
        // Both rectangles are mapped to global coordinates, because the dialog and the editor's
        // scope are separate windows with their own origins.
        QVERIFY(QRect(o.scope->mapToGlobal(QPoint()), o.scope->size())
                    .contains(QRect(card->mapToGlobal(QPoint()), card->size())));
        // Just inside the card's top-left corner lies outside its rounded edge.
        const QImage face = dialog->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The grab is in device pixels while widget positions are logical, hence the factor. With
        // a card at (100, 50) and a ratio of 2, the point (101, 51) is read at pixel (202, 102).
        const QPoint corner = card->mapTo(dialog.get(), QPoint(1, 1)) * face.devicePixelRatio();
        // Content painted over the rounded corner would make this pixel opaque, with an alpha of
        // 255. The failure message shows the colour with its alpha first.
        QVERIFY2(qAlpha(face.pixel(corner)) < 200,
                 qPrintable(QColor(face.pixel(corner)).name(QColor::HexArgb)));
        auto *scroll = card->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // A scroll bar's maximum is 0 when the content fits its viewport, so anything above 0
        // means there is something to scroll.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        if (scrolls) return;
        QWidget *done = findByName<QWidget>(dialog.get(), "invoiceInfoDone");
        // The space between the bottom of the Done button and the bottom of the card. In a card
        // 500 px high with the button ending at 480, the gap is 20 and passes; above 24 the card
        // is taller than its content needs, and below 0 the button sticks out.
        const int gap = card->height() - done->mapTo(card, QPoint(0, done->height())).y();
        QVERIFY2(gap >= 0 && gap <= 24, qPrintable(QString::number(gap)));
    }

    // The account chooser, the unit chooser and the number keypad fit windows of 420, 800 and
    // 1400 px in both themes.
    void choosersFit_data() { addFitRows(FitRows::widthsInOne); }
    // Runs three choosers one after another in each theme and stops at the first that does not
    // fit, so that a later one is not checked on top of a failure.
    void choosersFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        QWidget host;
        host.resize(fitWidths().first(), 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        bool checked = false;
        {
            // chooseBucket() opens its own dialog and returns a task, so the check has to run from
            // the responder while the task is awaited. Rejecting the dialog afterwards lets the
            // task finish.
            DialogResponder::Scope responder([&](QDialog *dialog) {
                checked = checkFitsAtEveryWidth(dialog, QStringLiteral("fit_sale_account_chooser"),
                                                800, dark);
                dialog->reject();
            });
            // The long first name is there to strain the narrow width; a short one would fit
            // almost anywhere.
            const QList<QJsonObject> buckets{
                QJsonObject{{"id", 1}, {"name", "Main till of the front counter downstairs"}},
                QJsonObject{{"id", 2}, {"name", "Shilling till"}}};
            waitForTask(SaleEditorHeaderPickers::chooseBucket(&host, buckets, buckets.last(),
                                                              QStringLiteral("Default Account")));
        }
        if (!checked) return;
        // Back to the first width, so that the next chooser starts from the same window as the one
        // before it.
        host.resize(fitWidths().first(), 800);
        QuickUnitChooser units(&host, "UOM", "Portland cement, 50 kg bag, grade 42.5 R",
                               QList<QuickUnitChooser::Option>{{"pcs", "Pieces", "factor 1"},
                                                               {"box", "Box", "factor 12"}},
                               "pcs");
        units.show();
        if (!checkFitsAtEveryWidth(&units, QStringLiteral("fit_sale_unit_chooser"), 800, dark))
            return;
        // Closed before the keypad is opened over the same host.
        units.reject();
        host.resize(fitWidths().first(), 800);
        QuickNumberKeypad keypad(&host, "Qty", "Portland cement, 50 kg bag, grade 42.5 R", "1", 4);
        keypad.show();
        checkFitsAtEveryWidth(&keypad, QStringLiteral("fit_sale_quick_keypad"), 800, dark);
    }

    // Opened in light, the account chooser, the unit chooser and the number keypad follow a
    // switch to dark and back.
    void choosersFollowThemeSwitch_data()
    {
        QTest::addColumn<QString>("chooser");
        // The row's value both selects the chooser and is passed on to the theme check as its
        // name.
        QTest::newRow("account") << "sale_account_chooser";
        QTest::newRow("unit") << "sale_unit_chooser";
        QTest::newRow("keypad") << "sale_quick_keypad";
    }
    void choosersFollowThemeSwitch()
    {
        QFETCH(QString, chooser);
        QWidget host;
        host.resize(900, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The account chooser can be reached only through chooseBucket(), so it is checked from a
        // responder; the other two are built directly further down.
        if (chooser == QStringLiteral("sale_account_chooser")) {
            bool checked = false;
            DialogResponder::Scope responder([&](QDialog *dialog) {
                checked = checkFollowsTheme(dialog, chooser);
                dialog->reject();
            });
            const QList<QJsonObject> buckets{QJsonObject{{"id", 1}, {"name", "Main till"}},
                                             QJsonObject{{"id", 2}, {"name", "Shilling till"}}};
            waitForTask(SaleEditorHeaderPickers::chooseBucket(&host, buckets, buckets.last(),
                                                              QStringLiteral("Default Account")));
            // `checked` stays false if the theme check fails, and also if the dialog never opened,
            // so neither can pass unnoticed.
            QVERIFY(checked);
            return;
        }
        // Declared after the host and therefore destroyed before it, which matters because the
        // host is the dialog's parent and would otherwise delete it first. The common base type
        // lets one check serve both choosers.
        std::unique_ptr<TilloraDialogShell> dialog;
        if (chooser == QStringLiteral("sale_unit_chooser"))
            dialog = std::make_unique<QuickUnitChooser>(
                &host, "UOM", "Product 10",
                QList<QuickUnitChooser::Option>{{"pcs", "Pieces", "factor 1"},
                                                {"box", "Box", "factor 12"}},
                "pcs");
        else
            dialog = std::make_unique<QuickNumberKeypad>(&host, "Qty", "Product 10", "1", 4);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        checkFollowsTheme(dialog.get(), chooser);
    }

    // The account and unit choosers show the card's colour behind their rows in either
    // appearance: their scrolling lists paint nothing of their own, and no account row is
    // filled as the default button when none is chosen.
    void choosersShowTheCardColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void choosersShowTheCardColour()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        QWidget host;
        host.resize(900, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The colour at a point of `inside` next to the colour of the card's left margin.
        const auto colours = [](TilloraDialogShell *shell, QWidget *inside, QPoint at) {
            const QImage face = shell->grab().toImage();
            const qreal dpr = face.devicePixelRatio();
            QWidget *card = shell->card();
            return std::pair{
                face.pixelColor(inside->mapTo(shell, at) * dpr),
                face.pixelColor(card->mapTo(shell, QPoint(5, card->height() / 2)) * dpr)};
        };
        // Both colours start out invalid; the isValid() check after the wait shows that the
        // responder really ran and sampled them.
        std::pair<QColor, QColor> account;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            QTest::qWait(50);
            QWidget *row = findByName<QWidget>(dialog, "saleEditorAccountRow_0");
            QVERIFY(!saveScreenshot(dialog, QStringLiteral("sale_editor_account_chooser_%1")
                                                .arg(QString::fromLatin1(QTest::currentDataTag())))
                         .isEmpty());
            // Taken 4 px from the row's right edge at mid-height, clear of the account name on the
            // left. In a row 300 px wide and 40 high that is the point (296, 20).
            account = colours(qobject_cast<TilloraDialogShell *>(dialog), row,
                              QPoint(row->width() - 4, row->height() / 2));
            dialog->reject();
        });
        const QList<QJsonObject> buckets{QJsonObject{{"id", 1}, {"name", "Main till"}},
                                         QJsonObject{{"id", 2}, {"name", "Shilling till"}}};
        // No current account is passed, so no row has a reason to be highlighted, and the first
        // one must show the card's plain colour.
        waitForTask(SaleEditorHeaderPickers::chooseBucket(&host, buckets, std::nullopt,
                                                          QStringLiteral("Default Account")));
        QVERIFY(account.second.isValid());
        // Compared by name(), which gives #rrggbb, so a mismatch prints readable colours and alpha
        // is left out.
        QCOMPARE(account.first.name(), account.second.name());

        QuickUnitChooser chooser(&host, "UOM", "Product 10",
                                 {{"pcs", "Pieces", "factor 1"}, {"box", "Box", "factor 12"}},
                                 QString());
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QTest::qWait(50);
        // Between the two choices.
        QWidget *first = findByName<QWidget>(&chooser, "choice_pcs");
        // 3 px below the first choice, in the gap where the list's own background would show if it
        // painted one.
        const auto units =
            colours(&chooser, first, QPoint(first->width() / 2, first->height() + 3));
        QCOMPARE(units.first.name(), units.second.name());
        QVERIFY(!saveScreenshot(&chooser, QStringLiteral("sale_quick_unit_chooser_%1")
                                              .arg(QString::fromLatin1(QTest::currentDataTag())))
                     .isEmpty());
    }

    // Saves two pictures: the info dialog over a wide editor, and the narrow header inside the
    // whole sales module. The second part opens a separate module, so the first editor stays open
    // and untouched beside it.
    void screenshots()
    {
        m_server.on("GET", "sales/5/", FakeReply::json(200, invoice()));
        Opened o = openEditor();
        SaleEditorState *state = o.screen->state();
        QTRY_VERIFY(state->sale && !state->busy && state->payments.buckets.size() == 2);
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (dialog->objectName() != "saleEditorInvoiceInfo") return;
            // Lets the dialog finish laying out and painting before it is grabbed.
            QTest::qWait(80);
            // The dialog's own window: its card, not the dimmed editor behind it.
            QVERIFY(!saveScreenshot(dialog, "sale_editor_invoice_info").isEmpty());
            dialog->accept();
        });
        waitForTask(o.screen->openInvoiceInfo());

        // The sales list under the editor loads its sessions: answer them, so no error toast
        // covers the header.
        m_server.on("GET", "sessions/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}, {"status", "OPEN"}}}));
        m_server.on("GET", "sessions/current/",
                    FakeReply::json(200, QJsonObject{{"id", 1}, {"status", "OPEN"}}));
        m_server.on("GET", "sales/", FakeReply::json(200, QJsonArray{}));
        m_server.on("GET", "customer-payments/", FakeReply::json(200, QJsonArray{}));
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, QJsonObject{}));
        SalesModule module(SalesAccess::admin(), QStringLiteral("/sales"));
        module.resize(412, 860); // a phone held upright
        module.show();
        // Makes sure the module has taken on its narrow layout before the editor is pushed, as the
        // header looked at here belongs to that layout.
        QTRY_VERIFY(!module.layout()->isWide());
        auto pushed = module.navigator()->push(QStringLiteral("/sale-editor"), {{"saleId", 5}});
        auto *screen = qobject_cast<SaleEditorScreen *>(module.navigator()->currentPage());
        QVERIFY(screen);
        QTRY_VERIFY(screen->state()->sale && !screen->state()->busy);
        // The header is published by the editor and may be null until then, so the pointer is
        // tested before its title is read. Waiting for "INV-5" makes sure it is this sale's header
        // and not the one of the list below.
        QTRY_VERIFY(SalesChrome::instance()->mobileHeader() &&
                    SalesChrome::instance()->mobileHeader()->title == "INV-5");
        QTest::qWait(150);
        QVERIFY(!saveScreenshot(&module, "sale_editor_narrow_header").isEmpty());
        // Two buttons, as in the "draft with lines" row of mobileHeader_data(): the sale is a
        // draft with one line.
        QCOMPARE(SalesChrome::instance()->mobileHeader()->actions.size(), 2);
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output included below is needed for its slots
// to be found, and it has to come after the class definition.
MIRVANTO_TEST_MAIN(TestSaleEditorHeader)
#include "tst_sale_editor_header.moc"

/*
 * Drives the sales workspace, the new-invoice dialog and the search picker as real widgets against
 * a fake HTTP server, then checks what they show, what they sent and what the offline store holds.
 * A test first registers the replies it needs, then builds a module or dialog, lets
 * DialogResponder answer dialogs that open by themselves, and reads back the recorded requests.
 * Offline cases point the client at an address that refuses connections and cache the warehouse
 * again. The chrome, toasts, offline store and theme are reached through static calls, so setUp()
 * and tearDown() have to bring shared state back to a known start between tests.
 */
#include "core/theme/theme_controller.h"
#include "features/admin/sales/data/row_view_store.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/editor/sale_editor_screen.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "features/admin/sales/employee_sales_module.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_invoice_create_dialog.h"
#include "features/admin/sales/sales_invoice_session_guard.h"
#include "features/admin/sales/sales_layout.h"
#include "features/admin/sales/sales_module.h"
#include "features/admin/sales/sales_nav.h"
#include "features/admin/sales/sales_screen_hooks.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/dialogs.h"
#include "sales/sales_test_support.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_async_search_picker.h"
#include "shared/widgets/tillora_date_field.h"
#include "shared/widgets/tillora_sidebar.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <atomic>

#include <qcoro/qcorotimer.h>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Flattens the sidebar into one list, with a child set off by two leading spaces, so an expected
// list can state the nesting: "Create New" holding "Invoice" gives "Create New", "  Invoice". One
// level of children is read; anything deeper would not show up in the comparison.
QStringList titles(const QList<TilloraSidebarItem> &items)
{
    QStringList out;
    for (const auto &item : items) {
        out << item.title;
        for (const auto &child : item.children)
            out << QStringLiteral("  ") + child.title;
    }
    return out;
}

// The arguments a sales page was opened with.
QVariantMap routeArgs(const QWidget *page)
{
    // A page without the property yields an invalid QVariant, whose map is empty, so missing
    // arguments compare like empty ones. The page itself must not be null.
    return page->property("salesRouteArgs").toMap();
}

// The business is part of the record, so a dialog given this warehouse knows whom the invoice
// belongs to. doublePressCreatesOneDraft() removes that key on purpose to force a lookup. Id 7 is
// the value the create requests and offline records are checked for.
QJsonObject warehouse()
{
    return QJsonObject{{"id", 7}, {"name", "Main Store"}, {"business", 1}, {"is_active", true}};
}

// Answers the dialogs of the new-invoice flow: the first shift, the default note, Create.
void respondToFlow(QDialog *dialog)
{
    // The create dialog is recognised by its class, the other two by object name. The task
    // createInvoice() returns is dropped: the creation runs on after this function has returned,
    // so callers wait for its effect, such as the route turning to "/sale-editor".
    if (auto *create = qobject_cast<SalesInvoiceCreateDialog *>(dialog)) {
        create->setWarehouse(warehouse());
        create->createInvoice();
        return;
    }
    // A dialog with another name is left open and unanswered, so a flow that raises an unexpected
    // one runs into its test's timeout instead of being waved through.
    const QString name = dialog->objectName();
    if (name == QStringLiteral("salesShiftPicker"))
        click(findByName<QWidget>(dialog, QStringLiteral("salesShiftContinue")));
    else if (name == QStringLiteral("salesSessionNote"))
        click(findByName<QWidget>(dialog, QStringLiteral("salesSessionNoteOpen")));
}

} // namespace

// Qt Test pairs slots by name: a slot ending in _data() fills the table, and its partner runs once
// per row, reading the columns with QFETCH. The column names and types in the two must agree
// exactly.
class TestSalesUi : public mirvanto::test::TestCase
{
    Q_OBJECT

protected:
    // The server has to be running first because resetSales() is given its address. The dashboard
    // reply is needed by tests that open the module without a route of their own; an unanswered
    // dashboard could otherwise put its own failure on screen.
    void setUp() override
    {
        QVERIFY(m_server.start());
        resetSales(m_server.url());
        SalesOfflineStore::cacheWarehouses({warehouse()});
        // The workspace opens on its dashboard: an empty month.
        m_server.on("GET", "sales/dashboard/",
                    FakeReply::json(
                        200, QJsonObject{{"sales_summary", QJsonObject{{"total_sales", "0.00"}}}}));
    }
    // The fake server is shared by the tests, so routes and recorded requests have to go. Some
    // routes capture a test's locals by reference (creates, canList, phase) and must not answer
    // once that test is over, and tests that count requests, such as exactly one POST to "sales/",
    // would count those of an earlier test.
    void tearDown() override
    {
        DialogResponder::clear();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

private Q_SLOTS:
    // The codes column is ignored when full is true. The rows also fix the shape of the menu:
    // "Home" is there whatever the rights, and "Create New" appears just when it has a child to
    // offer, so "reports only" lacks it.
    void sidebarFollowsAccess_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("admin") << QStringList() << true << QStringList{"Dashboard",
                                                                       "Create New",
                                                                       "  Invoice",
                                                                       "  Quotation",
                                                                       "  Receipt",
                                                                       "  Return",
                                                                       "Invoices",
                                                                       "Quotations",
                                                                       "Services",
                                                                       "Receipts",
                                                                       "Returns",
                                                                       "Cash Sessions",
                                                                       "Session Closing",
                                                                       "Daily Cash Settings",
                                                                       "Home"};
        QTest::newRow("reports only")
            << QStringList{"reports.view"} << false << QStringList{"Dashboard", "Home"};
        // One code opens two entries here: the Returns list and its counterpart under "Create
        // New".
        QTest::newRow("returns only") << QStringList{"sales.return"} << false
                                      << QStringList{"Create New", "  Return", "Returns", "Home"};
        // sales.view lists the invoices without offering a new one: the single child under "Create
        // New" is Receipt. Viewing and creating are separate rights.
        QTest::newRow("cashier") << QStringList{"sales.view", "customers.payments",
                                                "dailycash.sessions.view"}
                                 << false
                                 << QStringList{"Create New", "  Receipt",     "Invoices",
                                                "Receipts",   "Cash Sessions", "Session Closing",
                                                "Home"};
        // Codes are matched as they stand. One of these differs from "sales.view" in case and by a
        // trailing space, the other by the space alone, and neither unlocks anything beyond
        // "Home".
        QTest::newRow("case differs")
            << QStringList{"Sales.View ", "sales.view "} << false << QStringList{"Home"};
    }
    void sidebarFollowsAccess()
    {
        QFETCH(QStringList, codes);
        QFETCH(bool, full);
        QFETCH(QStringList, expected);
        const SalesAccessPtr access = full ? SalesAccess::admin()
                                           : SalesAccess::fromPermissionCodes(
                                                 false, QSet<QString>(codes.begin(), codes.end()));
        // The builder is checked by itself first, so a failure here points at the rules for the
        // entries and a failure below at the module's use of them.
        QCOMPARE(titles(SalesSidebar::buildItems(*access, {})), expected);

        // The module's own sidebar shows the same entries.
        SalesModule module(access);
        // At 1280 px the layout is the wide one with a docked sidebar; moduleScreenshots() shows
        // that 720 px is not.
        module.resize(1280, 800);
        module.show();
        QCOMPARE(titles(module.layout()->dockedSidebar()->items()), expected);
    }

    // The entry of the page shown is the selected one, an editor's list for an editor; the
    // module follows its navigator.
    void sidebarSelectsTheShownPage_data()
    {
        // An empty selected text means that no entry may be chosen, as for the bare "/" route.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("selected");
        QTest::newRow("invoices") << "/sales"
                                  << "Invoices";
        QTest::newRow("invoice editor") << "/sale-editor"
                                        << "Invoices";
        QTest::newRow("receipts") << "/customer-payments"
                                  << "Receipts";
        QTest::newRow("quotation editor") << "/quotation-editor"
                                          << "Quotations";
        QTest::newRow("returns") << "/sale-returns"
                                 << "Returns";
        QTest::newRow("none") << "/" << QString();
    }
    void sidebarSelectsTheShownPage()
    {
        QFETCH(QString, route);
        QFETCH(QString, selected);
        QStringList chosen;
        // The chosen titles are gathered in a list instead of stopping at the first, so two
        // entries selected at once fail as surely as a wrong one. Children are not looked at, just
        // the top entries.
        for (const TilloraSidebarItem &item :
             SalesSidebar::buildItems(*SalesAccess::admin(), {}, route))
            if (item.selected) chosen << item.title;
        QCOMPARE(chosen, selected.isEmpty() ? QStringList{} : QStringList{selected});
    }
    void theModuleSelectsItsPage()
    {
        SalesModule module(SalesAccess::admin(), QStringLiteral("/sales"));
        module.resize(1280, 800);
        module.show();
        // The lambda reads the sidebar afresh on each call. QTRY_COMPARE repeats its expression
        // until it matches or time runs out, so a list read once beforehand would stay stale after
        // the push.
        const auto selected = [&module] {
            QStringList out;
            for (const TilloraSidebarItem &item : module.layout()->dockedSidebar()->items())
                if (item.selected) out << item.title;
            return out;
        };
        QTRY_COMPARE(selected(), QStringList{"Invoices"});
        module.navigator()->push(QStringLiteral("/customer-payments"));
        QTRY_COMPARE(selected(), QStringList{"Receipts"});
    }

    // A route whose screen no one installed (here the daily cash pages, whose factory the app
    // wires) logs the fault and says the page could not be opened.
    void anUnwiredPageSaysSo()
    {
        // The factory is a static hook, so clearing it here reproduces an application that did not
        // wire the daily cash pages, whatever was set before.
        SalesScreenHooks::setDailyCashPageFactory({});
        SalesModule module(SalesAccess::admin(), QStringLiteral("/sales"));
        module.resize(1280, 800);
        module.show();
        // The first page has to be on the stack before another is pushed over it, so the test
        // waits for a depth above zero.
        QTRY_VERIFY(module.navigator()->depth() > 0);
        // This has to come before the push. Qt Test swallows the one message with exactly this
        // text and fails the test if it has not arrived by the end, so the line both silences the
        // log and proves the fault was logged.
        QTest::ignoreMessage(QtCriticalMsg, "sales: no screen is installed for /sessions");
        module.navigator()->push(QStringLiteral("/sessions"));
        // The search runs inside the retried condition because the page may not exist yet. The
        // assignment comes first and && stops on null, so isVisible() is not called on a missing
        // page.
        QWidget *page = nullptr;
        QTRY_VERIFY((page = module.findChild<QWidget *>(QStringLiteral("salesUnwiredPage"))) &&
                    page->isVisible());
        QVERIFY(showsText(page, QStringLiteral("Cash Sessions could not be opened")));
    }

    // Code asking for a scope uses the result without a null check, as here. of() therefore has to
    // return an object even for a widget outside any module or for a null widget, and that object
    // grants nothing.
    void accessFailsClosed()
    {
        QWidget orphan;
        QVERIFY(!SalesAccessScope::of(&orphan)->can(QStringLiteral("sales.view")));
        QVERIFY(!SalesAccessScope::of(nullptr)->hasModuleAccess());
        // The module is declared before the dialog because locals are destroyed in reverse: the
        // dialog then leaves its parent page before the page goes. The other way round, the parent
        // would delete an object that lives on the stack.
        SalesModule module(SalesAccess::admin());
        // A dialog parented to a page sees the page's scope.
        QDialog dialog(module.navigator()->currentPage());
        QVERIFY(SalesAccessScope::of(&dialog)->fullAccess());
    }

    // The module starts with both rights and its page open, then loses the one the page needs. Of
    // what remains, reports.view allows the dashboard, so that becomes the route. Route and title
    // are waited for separately because each may change after setAccess() has returned.
    void withdrawnAccessReplacesPage()
    {
        SalesModule module(SalesAccess::fromPermissionCodes(false, {"sales.view", "reports.view"}),
                           QStringLiteral("/sales"));
        module.resize(1280, 800);
        module.show();
        QCOMPARE(module.navigator()->currentRouteName(), QStringLiteral("/sales"));
        module.setAccess(SalesAccess::fromPermissionCodes(false, {"reports.view"}));
        QVERIFY(waitFor([&] { return module.navigator()->currentRouteName() == "/dashboard"; }));
        QVERIFY(waitFor([] { return SalesChrome::instance()->title() == "Dashboard"; }));
    }

    // The service-usage pages check the services rights themselves: a user without them, who
    // reaches one from a page in front, is sent to the preferred route.
    void serviceUsagePagesRedirectTheUnentitled_data()
    {
        // The codes listed here come on top of "sales.view" and "reports.view", which the test
        // adds itself. The first row thus has no services right at all, and the second may view
        // services but not record a usage.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("list without services") << "/service-usage" << QStringList{};
        QTest::newRow("create without services.usage.create")
            << "/service-usage/new" << QStringList{"services.view"};
    }
    void serviceUsagePagesRedirectTheUnentitled()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, codes);
        // These two rights let "/sales" be pushed and make "/dashboard" the route to fall back on,
        // so a redirect can be told from staying where one is.
        codes << "sales.view"
              << "reports.view";
        SalesModule module(SalesAccess::fromPermissionCodes(false, {codes.begin(), codes.end()}),
                           QStringLiteral("/dashboard"));
        module.resize(1280, 800);
        module.show();
        // The push puts a second page on the stack. A final depth of 1 then shows that the
        // redirect cleared the stack, instead of laying the dashboard over the page the user came
        // from.
        module.navigator()->push(QStringLiteral("/sales"));
        QTRY_COMPARE(module.navigator()->currentRouteName(), QStringLiteral("/sales"));
        // The page is built directly, with the page in front as its parent, and is not pushed as a
        // route. What sends the user away is therefore the page's own check.
        QWidget *page = createSalesServiceUsagePage(route, {}, module.navigator()->currentPage());
        page->show();
        QTRY_COMPARE(module.navigator()->currentRouteName(), QStringLiteral("/dashboard"));
        QCOMPARE(module.navigator()->depth(), 1);
    }

    // A branch change reopens the page in front from scratch with its arguments, or the
    // preferred route when that page, asked without its ids, is not allowed.
    void branchChangeReopensThePage_data()
    {
        // The route column is the one expected after the change. Both rows start on "/sale-editor"
        // with an id, which a viewer may open too; asked again without the id it needs
        // sales.create, so the viewer ends on "/sales".
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("route");
        QTest::newRow("creator keeps the editor")
            << QStringList{"sales.view", "sales.create"} << "/sale-editor";
        QTest::newRow("viewer falls back") << QStringList{"sales.view"} << "/sales";
    }
    void branchChangeReopensThePage()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, route);
        SalesModule module(
            SalesAccess::fromPermissionCodes(false, QSet<QString>(codes.begin(), codes.end())),
            QStringLiteral("/sale-editor"), QVariantMap{{"saleId", "5"}});
        module.resize(1280, 800);
        module.show();
        QCOMPARE(module.navigator()->currentRouteName(), QStringLiteral("/sale-editor"));
        // A QPointer turns null when its widget is destroyed. For the creator the route name is
        // the same before and after, so the old page's end is the proof that it was rebuilt and
        // not merely kept.
        QPointer<QWidget> before = module.navigator()->currentPage();
        // The sum differs from the current branch whatever that is: with none set it gives 2, with
        // 4 it gives 5. Setting the same branch again would test nothing.
        ApiClient::setBranchId(ApiClient::branchId().value_or(1) + 1);
        QVERIFY(waitFor([&] { return !before; }));
        QCOMPARE(module.navigator()->currentRouteName(), route);
        QCOMPARE(module.navigator()->depth(), 1);
        QWidget *page = module.navigator()->currentPage();
        QVERIFY(page);
        // The cast gives null for another class, so the page has to be an editor exactly when the
        // expected route is the editor's.
        QCOMPARE(bool(qobject_cast<SaleEditorScreen *>(page)), route == "/sale-editor");
        // The arguments survive in both rows: even the list that replaced the editor for the
        // viewer still carries saleId "5".
        QCOMPARE(routeArgs(page).value("saleId").toString(), QStringLiteral("5"));
    }

    // Route ids are whole numbers or texts of digits; anything else names nothing.
    void routeIdsAreWholeNumbers_data()
    {
        // Text is trimmed, so " 12 " counts as 12. A double is refused even when it is whole: 12.0
        // gives no id, since the type decides and not the value.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("id"); // -1: none
        QTest::newRow("integer") << QVariant(12) << qint64(12);
        QTest::newRow("text of digits") << QVariant(" 12 ") << qint64(12);
        QTest::newRow("whole decimal number") << QVariant(12.0) << qint64(-1);
        QTest::newRow("text of a decimal") << QVariant("12.5") << qint64(-1);
        QTest::newRow("boolean") << QVariant(true) << qint64(-1);
        QTest::newRow("missing") << QVariant() << qint64(-1);
    }
    void routeIdsAreWholeNumbers()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, id);
        // An absent id is turned into -1 for the comparison, so the table can hold both outcomes
        // in one column. It also means that a real id of -1 could not be told apart here.
        QCOMPARE(SalesModule::readInt(value).value_or(-1), id);
        // argsMap() hands values on untouched, so a page gets " 12 " as it was passed and has to
        // read it through readInt(). A value that is not a map gives an empty map, not an error.
        QCOMPARE(SalesModule::argsMap(QVariantMap{{"saleId", value}}).value("saleId"), value);
        QVERIFY(SalesModule::argsMap(value).isEmpty());
    }

    // The editor in front hides the docked sidebar (its menu opens the drawer) and keeps the
    // header its page installed; back on the list the sidebar returns, the header is cleared
    // and the title is the list's.
    void editorChromeComesAndGoes()
    {
        SalesModule module(SalesAccess::admin(), QStringLiteral("/sales"));
        module.resize(1280, 800);
        module.show();
        QVERIFY(waitFor([&] { return SalesChrome::instance()->title() == "Invoices"; }));
        // push() returns a task that ends when the page is popped, so it is kept here and awaited
        // after pop(). Awaiting it on this line would block for as long as the editor is open.
        auto pushed = module.navigator()->push(QStringLiteral("/sale-editor"), {{"saleId", 3}});
        // The header is set after the push, while the editor is the page in front. The checks
        // below need it to last while the editor stays and to be gone once the list is back.
        SalesModule::setMobileHeader(SalesMobileHeaderData{"INV-3", "Amina", "Due 0.00", {}});
        QVERIFY(waitFor([&] { return module.layout()->sidebarHidden(); }));
        QVERIFY(!module.layout()->dockedSidebar()->isVisible());
        QCOMPARE(SalesChrome::instance()->title(), QStringLiteral("Invoice"));
        QTRY_VERIFY(SalesChrome::instance()->mobileHeader().has_value());
        // Hiding the docked sidebar must not cut the user off from the menu, so the drawer has to
        // open while sidebarHidden() is still true. It is closed again before the pop, leaving the
        // docked sidebar as the one to return.
        module.layout()->openDrawer();
        QVERIFY(waitFor([&] { return module.layout()->isDrawerOpen(); }));
        module.layout()->closeDrawer();

        QVERIFY(module.navigator()->pop());
        waitForTask(std::move(pushed));
        QVERIFY(waitFor([&] { return !module.layout()->sidebarHidden(); }));
        QVERIFY(waitFor([&] { return module.layout()->dockedSidebar()->isVisible(); }));
        QCOMPARE(SalesChrome::instance()->title(), QStringLiteral("Invoices"));
        QVERIFY(!SalesChrome::instance()->mobileHeader());
    }

    // The workspace deleted with the editor in front: the editor drops its narrow header as it
    // goes, after the workspace itself is gone.
    void closingOnThePageWithTheHeader()
    {
        // The module lives on the heap because the test deletes it halfway through; a local would
        // last to the end of the function.
        auto *module = new SalesModule(SalesAccess::admin(), QStringLiteral("/sales"));
        module->resize(1280, 800);
        module->show();
        QVERIFY(waitFor([&] { return SalesChrome::instance()->title() == "Invoices"; }));
        auto pushed = module->navigator()->push(QStringLiteral("/sale-editor"), {{"saleId", 3}});
        SalesModule::setMobileHeader(SalesMobileHeaderData{"INV-3", "Amina", "Due 0.00", {}});
        QVERIFY(waitFor([&] { return module->layout()->sidebarHidden(); }));
        QTRY_VERIFY(SalesChrome::instance()->mobileHeader().has_value());
        // The check that follows does not wait: the header must be gone by the time delete
        // returns. SalesChrome outlives the module, so a header left there would show up in the
        // next workspace that is opened.
        delete module;
        QVERIFY(!SalesChrome::instance()->mobileHeader());
        // The task of the push is still pending when its navigator is deleted. It has to finish
        // all the same, otherwise the code awaiting it would hang, and so would this wait.
        waitForTask(std::move(pushed));
    }

    // Walks the whole flow with a server that answers: no open session, so a shift is picked, its
    // note accepted and the session opened; then the create dialog sends the sale and the editor
    // opens on the id returned, 42. respondToFlow() answers the three dialogs along the way.
    void newInvoiceOpensShiftThenEditor()
    {
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{}));
        m_server.on("GET", "shifts/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 3},
                                                                {"name", "Morning"},
                                                                {"order", 1},
                                                                {"is_active", true},
                                                                {"start_time", "08:00:00"}}}));
        m_server.on("POST", "sessions/open/", FakeReply::json(201, QJsonObject{{"id", 11}}));
        m_server.on("POST", "sales/", FakeReply::json(201, QJsonObject{{"id", 42}}));
        DialogResponder::Scope responder(respondToFlow);

        SalesModule module(SalesAccess::admin());
        module.resize(1280, 800);
        module.show();
        // "Create New" → "Invoice" of the docked sidebar.
        std::function<void()> newInvoice;
        // The entry's own callback is fetched by title and called, so the test takes the path of a
        // tap on the sidebar. Both titles are compared because a child's name alone does not say
        // which group it is in.
        for (const auto &item : module.layout()->dockedSidebar()->items())
            for (const auto &child : item.children)
                if (item.title == "Create New" && child.title == "Invoice")
                    newInvoice = child.onTap;
        QVERIFY(newInvoice);
        newInvoice();
        QVERIFY(waitFor([&] { return module.navigator()->currentRouteName() == "/sale-editor"; },
                        8000));
        auto *page = qobject_cast<SaleEditorScreen *>(module.navigator()->currentPage());
        QVERIFY(page);
        QCOMPARE(page->state()->saleId, std::optional<qint64>(42));
        // The editor ends as the sole page on the stack, so there is nothing beneath it to go back
        // to.
        QCOMPARE(module.navigator()->depth(), 1);

        // The session is opened once, with the id of the picked shift and a default note built
        // from its name: "Morning" becomes "Sales (Morning)". The expected opening amount is sent
        // as text with two decimals, not as a number.
        const auto opens = m_server.requestsTo("POST", "sessions/open/");
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens[0].jsonObject().value("opening_expected_usd").toString(), "0.00");
        QCOMPARE(opens[0].jsonObject().value("shift").toInt(), 3);
        QCOMPARE(opens[0].jsonObject().value("note").toString(), "Sales (Morning)");
        const auto creates = m_server.requestsTo("POST", "sales/");
        QCOMPARE(creates.size(), 1);
        QCOMPARE(creates[0].jsonObject().value("warehouse").toInt(), 7);
        // The server took the invoice, so no offline copy may remain; a leftover would be pushed
        // later as a second sale.
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        QVERIFY(waitFor([] { return SalesChrome::instance()->sidebarHidden(); }));
    }

    // The shift dialog and the new session's note, on the way to a new invoice, fit windows of
    // 420, 800 and 1400 px in both themes.
    void sessionDialogsFit_data() { addFitRows(FitRows::widthsInOne); }
    void sessionDialogsFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{}));
        m_server.on(
            "GET", "shifts/",
            FakeReply::json(200, QJsonArray{QJsonObject{{"id", 3},
                                                        {"name", "Morning at the front desk"},
                                                        {"order", 1},
                                                        {"is_active", true},
                                                        {"start_time", "08:00:00"}}}));
        SalesModule module(SalesAccess::admin());
        module.resize(fitWidths().first(), 800);
        module.show();
        QStringList checked;
        // Dialogs other than the two under test are rejected at once, since the flow awaits their
        // answers and would otherwise stand still.
        DialogResponder::Scope responder([&](QDialog *dialog) {
            const QString name = dialog->objectName();
            if (name != QStringLiteral("salesShiftPicker") &&
                name != QStringLiteral("salesSessionNote"))
                return dialog->reject();
            // A name is noted just when its dialog fitted. The comparison at the end therefore
            // fails for a dialog that did not fit, did not appear, or appeared in the wrong order.
            if (checkFitsAtEveryWidth(dialog, QStringLiteral("fit_") + name, 800, dark))
                checked << name;
            // The fit check goes through several widths, so the window is put back to its first
            // size before the flow moves on.
            module.resize(fitWidths().first(), 800);
            if (name == QStringLiteral("salesShiftPicker"))
                click(findByName<QWidget>(dialog, QStringLiteral("salesShiftContinue")));
            else
                click(findByName<QWidget>(dialog, QStringLiteral("salesSessionNoteCancel")));
        });
        // The shift is confirmed to reach the note, and the note is cancelled. The flow ends there
        // without opening a session, which is why this test registers no reply for it.
        waitForTask(SalesInvoiceSessionGuard::openNewInvoice(module.navigator(), true));
        QCOMPARE(checked, (QStringList{"salesShiftPicker", "salesSessionNote"}));
    }

    // The shift dialog names each shift's times, order and status: the status green while the
    // shift is active and muted otherwise; an inactive shift is still the one preselected.
    void shiftPickerRowsShowTheStatus()
    {
        m_server.on("GET", "sessions/", FakeReply::json(200, QJsonArray{}));
        m_server.on(
            "GET", "shifts/",
            FakeReply::json(
                200,
                QJsonArray{
                    QJsonObject{{"id", 3},
                                {"name", "Night"},
                                {"order", 1},
                                {"is_active", false},
                                {"start_time", "22:00:00"},
                                {"end_time", "06:00:00"}},
                    QJsonObject{{"id", 4}, {"name", "Morning"}, {"order", 2}, {"is_active", true}},
                    QJsonObject{
                        {"id", 5}, {"name", "Late"}, {"order", 3}, {"end_time", "16:00"}}}));
        // What the rows show is copied out while the dialog is open, because the dialog has
        // already been dismissed when the awaited flow returns.
        QStringList details, statuses;
        QList<QColor> colours;
        bool firstChecked = false;
        DialogResponder::Scope responder([&](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("salesShiftPicker")) {
                for (int i = 0; i < 3; ++i) {
                    details << findByName<TilloraLabel>(
                                   dialog, QStringLiteral("salesShiftDetail_%1").arg(i))
                                   ->plainText();
                    auto *status = findByName<TilloraLabel>(
                        dialog, QStringLiteral("salesShiftStatus_%1").arg(i));
                    statuses << status->plainText();
                    colours << status->palette().color(QPalette::WindowText);
                }
                // The preselection has to be read before the click below, which moves it to
                // another row.
                firstChecked = findByName<QRadioButton>(dialog, QStringLiteral("salesShiftRow_0"))
                                   ->isChecked();
                // A tap on the second shift's line selects that shift.
                click(findByName<QWidget>(dialog, QStringLiteral("salesShiftDetail_1")));
                QVERIFY(findByName<QRadioButton>(dialog, QStringLiteral("salesShiftRow_1"))
                            ->isChecked());
            }
            // Whatever dialog came is rejected after it has been read, so openNewInvoice()
            // finishes without opening a session.
            dialog->reject();
        });
        SalesModule module(SalesAccess::admin());
        module.show();
        waitForTask(SalesInvoiceSessionGuard::openNewInvoice(module.navigator(), true));
        // The time part depends on which ends are known. Both give "22:00-06:00" with the seconds
        // cut off, neither leaves the part out, and an end alone gives "... -> 16:00". The status
        // is a label of its own, hence the dangling separator at the end of the detail.
        QCOMPARE(details, QStringList({"22:00-06:00  -  Order: 1  -  ", "Order: 2  -  ",
                                       "... -> 16:00  -  Order: 3  -  "}));
        // The third shift does not say whether it is active and counts as active; an explicit
        // false is what makes the first one inactive.
        QCOMPARE(statuses, QStringList({"Inactive", "Active", "Active"}));
        QCOMPARE(colours.value(1), ThemeController::semantic().success);
        QVERIFY(colours.value(0) != ThemeController::semantic().success);
        QVERIFY(firstChecked);
    }

    void failedSessionCheckStops_data()
    {
        // The rows are an error, a refusal, a success without a body and a success whose body is a
        // text where a list is due. In each the client can't tell whether a session is open, so it
        // must not behave as if there were none.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("500") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("401") << 401 << QByteArray(R"({"detail":"no"})");
        QTest::newRow("empty") << 200 << QByteArray();
        QTest::newRow("odd") << 200 << QByteArray(R"("yes")");
    }
    void failedSessionCheckStops()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // A reply without a body needs its own constructor, as the JSON one is given a body to
        // send.
        m_server.on("GET", "sessions/",
                    body.isEmpty() ? FakeReply::empty(status) : FakeReply::json(status, body));
        int dialogs = 0;
        DialogResponder::Scope responder([&](QDialog *d) {
            ++dialogs;
            d->reject();
        });
        SalesModule module(SalesAccess::admin());
        module.show();
        waitForTask(SalesInvoiceSessionGuard::openNewInvoice(module.navigator(), true));
        // The flow has to stop at the very first step: no dialog shown and the shifts not even
        // asked for. Going on would offer to open a second session beside one that may already be
        // open.
        QCOMPARE(dialogs, 0);
        QCOMPARE(m_server.requestsTo("GET", "shifts/").size(), 0);
        QVERIFY(TilloraToasts::activeToast());
        QCOMPARE(TilloraToasts::activeToast()->property("message").toString(),
                 "We could not verify the Cash Session. Please try again.");
    }

    // Two invoices made offline in a row: each has its own "OFF-" number, never the server's
    // previewed next number, which both would otherwise share.
    void serverDownStoresOfflineDraft()
    {
        // This replaces the address set in setUp() with one that refuses connections, and the
        // warehouse is cached again afterwards so the dialog has one to work with offline.
        resetSales(refusingAddress());
        SalesOfflineStore::cacheWarehouses({warehouse()});
        // The remembered number is stored both without a business and for business 1. Whichever
        // entry the dialog looks up, it finds "INV-00306" waiting and has to leave it alone.
        SalesOfflineStore::cacheNextInvoiceNumber(std::nullopt, QStringLiteral("INV-00306"));
        SalesOfflineStore::cacheNextInvoiceNumber(1, QStringLiteral("INV-00306"));
        DialogResponder::Scope responder(respondToFlow);
        SalesModule module(SalesAccess::admin());
        module.resize(1280, 800);
        module.show();
        // The task is not awaited; the test watches for the editor's route instead, with a longer
        // limit because a refused connection and several dialogs come before it.
        SalesInvoiceSessionGuard::openNewInvoice(module.navigator(), true);
        QVERIFY(waitFor([&] { return module.navigator()->currentRouteName() == "/sale-editor"; },
                        8000));
        auto *page = qobject_cast<SaleEditorScreen *>(module.navigator()->currentPage());
        QVERIFY(page);
        QCOMPARE(SalesOfflineStore::pendingCount(), 1);
        const QJsonObject pending = SalesOfflineStore::pendingInvoices().first();
        QCOMPARE(page->state()->offlineClientId, pending.value("offline_client_id").toString());
        // An offline invoice has a negative id, so it can't collide with the positive ids the
        // server gives out in these tests.
        QVERIFY(pending.value("id").toDouble() < 0);
        QCOMPARE(pending.value("warehouse").toInt(), 7);
        QVERIFY(pending.value("invoice_no").toString().startsWith("OFF-"));
        // The two payloads differ on purpose. The create payload leaves out the note and the
        // customer, while the header payload carries the note as an empty text and still omits the
        // customer. Comparing with QJsonValue(QString()) tells an empty text from a missing key,
        // which toString() would turn into the same thing.
        QVERIFY(pending.value("customer").isNull());
        QCOMPARE(pending.value("customer_name"), QJsonValue(QString()));
        QVERIFY(!pending.value("offline_create_payload").toObject().contains("note"));
        QVERIFY(!pending.value("offline_create_payload").toObject().contains("customer"));
        QCOMPARE(pending.value("offline_header_payload").toObject().value("note"),
                 QJsonValue(QString()));
        QVERIFY(!pending.value("offline_header_payload").toObject().contains("customer"));

        // The second run waits for the count and not for the route, because the route is already
        // "/sale-editor" from the first invoice and a wait on it would end at once.
        SalesInvoiceSessionGuard::openNewInvoice(module.navigator(), true);
        QVERIFY(waitFor([&] { return SalesOfflineStore::pendingCount() == 2; }, 8000));
        const QString first = pending.value("invoice_no").toString();
        const QJsonObject second = SalesOfflineStore::pendingInvoices().last();
        QVERIFY2(second.value("invoice_no").toString().startsWith("OFF-"),
                 qPrintable(second.value("invoice_no").toString()));
        // Both invoices may be made within the same second, so a number drawn from the clock alone
        // would not be enough to keep them apart.
        QVERIFY(second.value("invoice_no").toString() != first);
        QCOMPARE(second.value("offline_header_payload").toObject().value("invoice_no"),
                 second.value("invoice_no"));
    }

    // Offline, the header never shows the server's next number the device remembers (another
    // invoice has it by now): it shows the offline form the invoice will take, and the invoice
    // takes that number, however long the cashier took to fill the form.
    void offlinePreviewIsNoServerNumber()
    {
        resetSales(refusingAddress());
        SalesOfflineStore::cacheWarehouses({warehouse()});
        SalesOfflineStore::cacheNextInvoiceNumber(std::nullopt, QStringLiteral("INV-00304"));
        SalesOfflineStore::cacheNextInvoiceNumber(1, QStringLiteral("INV-00304"));
        SalesModule module(SalesAccess::admin());
        module.show();
        SalesInvoiceCreateDefaults defaults;
        defaults.editorForm = true;
        // The remembered number is handed to the dialog as well as cached, so it could reach the
        // header by either way. The label has to turn to the "OFF-" form regardless.
        defaults.nextInvoiceNumber = QStringLiteral("INV-00304");
        auto *dialog = new SalesInvoiceCreateDialog(module.navigator(), defaults);
        dialog->setWarehouse(warehouse());
        dialog->open();
        auto *number = findByName<TilloraLabel>(dialog, "salesCreateNumber");
        QTRY_VERIFY2(number->plainText().startsWith("OFF-"), qPrintable(number->plainText()));
        saveScreenshot(dialog, QStringLiteral("sales_create_dialog_offline"));
        // The text is copied before the wait, so the later comparison is with what the cashier saw
        // and not with a number made at the moment of saving.
        const QString shown = number->plainText();
        QTest::qWait(1100); // the clock moves on past the second the number was read at
        // The dialog may be destroyed once its work is done. The QPointer then reads null and
        // deleting null does nothing, so the last line works in both cases.
        QPointer<SalesInvoiceCreateDialog> open(dialog);
        dialog->createInvoice();
        QTRY_COMPARE(SalesOfflineStore::pendingCount(), 1);
        QCOMPARE(SalesOfflineStore::pendingInvoices().first().value("invoice_no").toString(),
                 shown);
        delete open.data();
    }

    void timeoutFindsServerDraft()
    {
        // The create times out but the server took it: no offline copy is stored.
        // A limit that the prompt answers meet on a loaded machine, and the create's does not.
        SalesServiceApi::setTimeoutForTests(1500);
        // The reply is held for 5000 ms against a limit of 1500 ms. The client gives up while the
        // server has taken the sale, which is the case where storing an offline copy would lead to
        // a duplicate.
        m_server.on("POST", "sales/", FakeReply::json(201, QJsonObject{{"id", 9}}).delayed(5000));
        // The lookup echoes the client id it was asked for, so it matches whatever id the dialog
        // made up for this invoice. The test does not have to know that id beforehand.
        m_server.on("GET", "sales/", [](const FakeRequest &request) {
            return FakeReply::json(
                200,
                QJsonArray{QJsonObject{
                    {"id", 9}, {"offline_client_id", request.queryValue("offline_client_id")}}});
        });
        SalesModule module(SalesAccess::admin());
        module.show();
        auto *dialog = new SalesInvoiceCreateDialog(module.navigator(), {});
        dialog->setWarehouse(warehouse());
        dialog->open();
        waitForTask(dialog->createInvoice());
        // The result has to be that of an online invoice: the sale's id as found by the lookup, 9,
        // with nothing added to the offline queue.
        QVERIFY(dialog->result());
        QCOMPARE(dialog->result()->saleId.value_or(0), 9);
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        delete dialog;
    }

    // The create times out and the server cannot be asked: one offline record is kept, and its
    // push adopts the draft the server took instead of creating a second one (this server
    // does not recognise a repeated create by itself).
    void unconfirmedTimeoutIsReconciledByThePush()
    {
        // A limit that the prompt answers meet on a loaded machine, and the create's does not.
        SalesServiceApi::setTimeoutForTests(1500);
        // The handlers run on the server's thread while the test reads and sets these values on
        // its own, hence the atomics.
        std::atomic<int> creates{0};
        std::atomic<bool> canList{false};
        m_server.on("POST", "sales/", [&creates](const FakeRequest &request) {
            ++creates;
            return FakeReply::json(201,
                                   QJsonObject{{"id", 9},
                                               {"offline_client_id",
                                                request.jsonObject().value("offline_client_id")}})
                .delayed(5000);
        });
        // While canList is false the lookup fails, so the dialog can't learn whether its create
        // arrived. Once true, it answers with sale 9 under the client id that was asked for.
        m_server.on("GET", "sales/", [&canList](const FakeRequest &request) {
            if (!canList) return FakeReply::json(500, QJsonObject{{"detail", "Busy."}});
            return FakeReply::json(
                200,
                QJsonArray{QJsonObject{
                    {"id", 9}, {"offline_client_id", request.queryValue("offline_client_id")}}});
        });
        // The draft on the server is still bare, without lines or payments. The push reads this
        // state before it brings the sale up to date.
        m_server.on("GET", "sales/9/",
                    FakeReply::json(200, QJsonObject{{"id", 9},
                                                     {"items", QJsonArray()},
                                                     {"payment_lines", QJsonArray()}}));
        m_server.on("PATCH", "sales/9/", FakeReply::json(200, QJsonObject{{"id", 9}}));

        SalesModule module(SalesAccess::admin());
        module.show();
        auto *dialog = new SalesInvoiceCreateDialog(module.navigator(), {});
        dialog->setWarehouse(warehouse());
        dialog->open();
        waitForTask(dialog->createInvoice());
        QVERIFY(dialog->result() && dialog->result()->isOffline);
        // The id is copied out before the dialog is deleted, since the result belongs to the
        // dialog.
        const QString clientId = dialog->result()->offlineClientId.value_or(QString());
        delete dialog;
        QCOMPARE(SalesOfflineStore::pendingCount(), 1);

        // From here on the lookup works, so the push can find sale 9 by its client id and go on
        // with it. The counter tells the two outcomes apart: 1 when the draft was adopted, 2 if a
        // second one had been created.
        canList = true;
        const QJsonObject pushed =
            waitForTask(SalesOfflineSync::syncPendingInvoiceByClientId(clientId));
        QCOMPARE(pushed.value("id").toInt(), 9);
        QCOMPARE(creates.load(), 1);
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
    }

    // Two quick presses on Create while the business is still being looked up send one draft.
    void doublePressCreatesOneDraft()
    {
        // The delay of 300 ms keeps the first press busy with the lookup while the second one
        // arrives. Without it the first press might already have sent its draft, and the gap
        // between press and send would go untested.
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, QJsonObject{{"business", 1}}).delayed(300));
        m_server.on("POST", "sales/", FakeReply::json(201, QJsonObject{{"id", 5}}));
        SalesModule module(SalesAccess::admin());
        module.resize(1280, 800);
        module.show();
        auto *dialog = new SalesInvoiceCreateDialog(module.navigator(), {});
        // Without a business in the warehouse the dialog has to ask the server for it, and that
        // request is the slow one above.
        QJsonObject noBusiness = warehouse();
        noBusiness.remove("business");
        dialog->setWarehouse(noBusiness);
        dialog->open();
        auto *create = findByName<QWidget>(dialog, "salesCreateSubmit");
        // Nothing is awaited between the two clicks, so the guard against a second run has to be
        // set as soon as the first press starts, before its first request is answered.
        click(create);
        click(create);
        QTRY_VERIFY(dialog->result().has_value());
        QCOMPARE(dialog->result()->saleId.value_or(0), 5);
        QCOMPARE(m_server.requestsTo("POST", "sales/").size(), 1);
        delete dialog;
    }

    // In the dark theme the fields lie on the card itself, with no box of another shade behind
    // them, one column or two; every field shows with two warehouses.
    void createDialogFieldsLieOnTheCard_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("1400") << 1400;
    }
    void createDialogFieldsLieOnTheCard()
    {
        QFETCH(int, width);
        const InAppearance appearance(true);
        QJsonObject second = warehouse();
        second.insert("id", 8);
        second.insert("name", "Westlands Depot");
        m_server.on("GET", "inventory/warehouses/",
                    FakeReply::json(200, QJsonArray{warehouse(), second}));
        // Requests recorded so far are dropped, so the wait below is satisfied by a request made
        // after this point and not by an older one.
        m_server.clearRequests();
        QWidget host;
        host.resize(width, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        SalesInvoiceCreateDefaults defaults;
        // The count makes the warehouse field show from the start. The server's list then confirms
        // it with two entries; a list of one would take the field away again.
        defaults.warehouseCount = 2;
        defaults.nextInvoiceNumber = QStringLiteral("INV-00042");
        auto *dialog = new SalesInvoiceCreateDialog(&host, defaults);
        dialog->setWarehouse(warehouse());
        dialog->open();
        QTRY_COMPARE(dialog->headerNumberText(), QStringLiteral("INV-00042"));
        // The server's defaults have come: two warehouses, so the field stays.
        QTRY_VERIFY(!m_server.requestsTo("GET", "inventory/warehouses/").isEmpty());
        // A request is recorded when it reaches the server, which is before the dialog has read
        // the reply. The short wait gives the reply time to take effect before the field is
        // checked.
        QTest::qWait(100);
        QVERIFY(findByName<QWidget>(dialog, "salesCreateWarehouse")->isVisible());
        saveScreenshot(dialog, QStringLiteral("sales_create_dialog_dark_%1").arg(width));
        // Between the fields the card shows through, as at its margin: no box of another shade.
        QWidget *card = dialog->card();
        // Two points at the same height are compared: one 5 px below the middle of the issue date,
        // in the gap between rows, and one 10 px in from the card's right edge, where no field
        // lies.
        auto *issue = findByName<QWidget>(dialog, "salesCreateIssueDate");
        const QImage shot = dialog->grab().toImage();
        // The grabbed image is in device pixels and the points are in logical ones, so they are
        // scaled first. At a ratio of 2 the point (100, 50) is read at (200, 100); unscaled, it
        // would land somewhere else in the picture.
        const qreal ratio = shot.devicePixelRatio();
        const QPoint gap = issue->mapTo(dialog, QPoint(issue->width() / 2, issue->height() + 5));
        const QPoint edge(card->mapTo(dialog, QPoint(card->width() - 10, 0)).x(), gap.y());
        const QColor between = shot.pixelColor(QPointF(gap * ratio).toPoint());
        const QColor margin = shot.pixelColor(QPointF(edge * ratio).toPoint());
        // Lightness runs from 0 to 255, so a difference of 3 leaves room for blending but not for
        // a box of another shade.
        QVERIFY2(qAbs(between.lightness() - margin.lightness()) <= 3,
                 qPrintable(between.name() + QStringLiteral(" between the fields, ") +
                            margin.name() + QStringLiteral(" at the margin")));
        delete dialog;
    }

    // The default-account chooser lists every account with its currency, the base currency for
    // one without, fits its window in both themes, and a tap on a row chooses it.
    void createDialogAccountChooser_data() { addFitRows(); }
    void createDialogAccountChooser()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        QWidget host;
        host.resize(width, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        SalesInvoiceCreateDefaults defaults;
        defaults.baseCurrency = QStringLiteral("KES");
        // The three accounts cover the ways a currency may come: under "currency", under
        // "currency_kind", or not at all. The last one has no name either, so it has to be shown
        // by its id.
        defaults.accounts = {
            QJsonObject{{"id", 30}, {"name", "Till"}, {"currency", "KES"}},
            QJsonObject{{"id", 31},
                        {"name", "Equity Bank current account, Westlands branch, dollars"},
                        {"currency_kind", "USD"}},
            QJsonObject{{"id", 32}}};
        auto *dialog = new SalesInvoiceCreateDialog(&host, defaults);
        dialog->setWarehouse(warehouse());
        dialog->open();
        QStringList rows;
        DialogResponder::Scope responder([&](QDialog *shown) {
            // Dialogs other than the chooser are passed over here, so the create dialog itself
            // stays open.
            if (shown->objectName() != QStringLiteral("saleEditorAccountChooser")) return;
            for (int i = 0; i < 3; ++i) {
                QWidget *row =
                    findByName<QWidget>(shown, QStringLiteral("saleEditorAccountRow_%1").arg(i));
                QStringList texts;
                for (const TilloraLabel *label : row->findChildren<TilloraLabel *>()) {
                    texts << label->plainText();
                    // A line as high as its text: no padding between the name and the currency.
                    QVERIFY2(label->height() <= label->fontMetrics().lineSpacing() + 4,
                             qPrintable(QStringLiteral("%1 is %2 px high")
                                            .arg(label->plainText())
                                            .arg(label->height())));
                }
                // The texts are joined in the order in which the labels are found, so the
                // comparison also fixes that the name comes before the currency.
                rows << texts.join(u'|');
            }
            checkFits(shown, QStringLiteral("fit_sales_create_account_chooser"), width, 800, dark);
            // The second row is tapped because its currency differs from the base currency, so a
            // field that fell back to KES would be noticed.
            click(findByName<QWidget>(shown, "saleEditorAccountRow_1"));
        });
        // The field's frame takes the tap.
        click(findByName<QWidget>(dialog, "salesCreateAccount")->focusProxy());
        // Three entries mean that the chooser was filled once; a chooser opened twice would have
        // left six.
        QTRY_COMPARE(rows.size(), 3);
        QCOMPARE(rows, (QStringList{"Till|KES",
                                    "Equity Bank current account, Westlands branch, dollars|USD",
                                    "Account #32|KES"}));
        QTRY_COMPARE(
            findByName<TilloraSelectField>(dialog, "salesCreateAccount")->value(),
            QStringLiteral("Equity Bank current account, Westlands branch, dollars (USD)"));
        delete dialog;
    }

    // A later issue date moves the due date with it, and the due date offers no day before
    // it; an earlier one leaves the due date.
    void createDialogDates()
    {
        QWidget host;
        host.resize(800, 800);
        host.show();
        auto *dialog = new SalesInvoiceCreateDialog(&host, {});
        dialog->setWarehouse(warehouse());
        dialog->open();
        // Today is read once and reused, so all the expected dates count from the same day.
        const QDate today = QDate::currentDate();
        // The new issue date, three days ahead, passes the due date, which is pulled along to the
        // same day.
        dialog->setIssueDate(today.addDays(3));
        QCOMPARE(dialog->dueDate(), today.addDays(3));
        // The date is checked in the field as well as in the dialog, since the two could drift
        // apart.
        auto *due = findByName<TilloraDateField>(dialog, "salesCreateDueDate");
        QCOMPARE(due->value(), std::optional<QDate>(today.addDays(3)));
        // With the due date at +10, moving the issue date from +3 back to +1 breaks no order, so
        // the due date keeps the day that was chosen for it.
        dialog->setDueDate(today.addDays(10));
        dialog->setIssueDate(today.addDays(1));
        QCOMPARE(dialog->issueDate(), today.addDays(1));
        QCOMPARE(dialog->dueDate(), today.addDays(10));
        delete dialog;
    }

    // The chosen account and its currency are kept for the new invoice: under the server's id,
    // or under the offline invoice's negative id. An account without a name or a currency is
    // named by its id and shows the base currency.
    void createKeepsTheInvoiceDefaults_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("online") << false;
        QTest::newRow("offline") << true;
    }
    void createKeepsTheInvoiceDefaults()
    {
        QFETCH(bool, offline);
        // The offline row swaps the address for one that refuses, so the reply registered below
        // serves the online row alone.
        if (offline) {
            resetSales(refusingAddress());
            SalesOfflineStore::cacheWarehouses({warehouse()});
        }
        m_server.on("POST", "sales/", FakeReply::json(201, QJsonObject{{"id", 5}}));
        QWidget host;
        host.resize(800, 800);
        host.show();
        SalesInvoiceCreateDefaults defaults;
        defaults.baseCurrency = QStringLiteral("KES");
        defaults.currency = QStringLiteral("KES");
        auto *dialog = new SalesInvoiceCreateDialog(&host, defaults);
        dialog->setWarehouse(warehouse());
        // The account is set before the dialog opens and has nothing but an id, which gives
        // "Account #12 (KES)" with the base currency. The second one, set while the dialog is
        // open, has to replace that text.
        dialog->setAccount(QJsonObject{{"id", 12}});
        dialog->open();
        QCOMPARE(findByName<TilloraSelectField>(dialog, "salesCreateAccount")->value(),
                 QStringLiteral("Account #12 (KES)"));
        // The currency comes in lower case and under the other key; it is shown, sent and stored
        // as "USD".
        dialog->setAccount(QJsonObject{{"id", 31}, {"name", "Dollars"}, {"currency_kind", "usd"}});
        QCOMPARE(findByName<TilloraSelectField>(dialog, "salesCreateAccount")->value(),
                 QStringLiteral("Dollars (USD)"));
        waitForTask(dialog->createInvoice());
        QVERIFY(dialog->result());
        qint64 saleId = 5;
        if (offline) {
            QVERIFY(dialog->result()->isOffline);
            const auto pending =
                SalesOfflineStore::pendingInvoice(dialog->result()->offlineClientId.value());
            QVERIFY(pending);
            // JSON numbers are read as doubles and cast back to an integer. The negative id is
            // what the defaults are filed under until the server has given the sale an id of its
            // own.
            saleId = qint64(pending->value("id").toDouble());
            QVERIFY(saleId < 0);
            QCOMPARE(pending->value("currency").toString(), QStringLiteral("USD"));
        } else {
            QCOMPARE(dialog->result()->saleId.value_or(0), 5);
            QCOMPARE(
                m_server.requestsTo("POST", "sales/").first().json.toObject().value("currency"),
                QJsonValue("USD"));
        }
        // The defaults are looked up by sale id alone, so they have to be written once the id is
        // known, whether it came from the server or from the offline queue.
        QCOMPARE(RowViewStore::getInvoiceDefaultAccountId(saleId), std::optional<qint64>(31));
        QCOMPARE(RowViewStore::getInvoiceDefaultCurrency(saleId), std::optional<QString>("USD"));
        delete dialog;
    }

    // The server cannot be reached and the device refuses the offline copy: the dialog says so
    // and stays open with what was chosen.
    void offlineStoreFailureIsSaid()
    {
        resetSales(refusingAddress());
        SalesOfflineStore::cacheWarehouses({warehouse()});
        // The path is asked for first, then the file is removed and a folder put in its place. A
        // folder can't be opened as a file for writing, so saving the queue fails on any platform
        // without touching permissions.
        const QString queue = SalesOfflineStore::queueFilePath();
        SalesOfflineStore::resetForTests();
        QFile::remove(queue);
        QVERIFY(QDir().mkpath(queue)); // a folder where the queue's file must go
        // A bare host: the module's dashboard would say its own failure over the dialog's.
        QWidget host;
        host.resize(1000, 700);
        host.show();
        auto *dialog = new SalesInvoiceCreateDialog(&host, {});
        dialog->setWarehouse(warehouse());
        dialog->open();
        waitForTask(dialog->createInvoice());
        // No result, still visible and no longer creating: the user can press Create again. A
        // dialog left in its creating state would refuse both a retry and being closed.
        QVERIFY(!dialog->result());
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isCreating());
        QVERIFY(TilloraToasts::activeToast());
        QVERIFY2(TilloraToasts::activeToast()->property("message").toString().contains(
                     "could not be saved offline"),
                 qPrintable(TilloraToasts::activeToast()->property("message").toString()));
        QCOMPARE(SalesOfflineStore::pendingCount(), 0);
        delete dialog;
        // The folder has to go, or later tests in this process could not write their queue to that
        // path.
        QDir(queue).removeRecursively();
    }

    // The new invoice's dialog, with a long customer name, fits windows of 420, 800 and 1400 px
    // in both themes.
    void createDialogFits_data() { addFitRows(FitRows::widthsInOne); }
    void createDialogFits()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        QWidget host;
        host.resize(fitWidths().first(), 820);
        host.show();
        auto *dialog = new SalesInvoiceCreateDialog(&host, {});
        dialog->setWarehouse(warehouse());
        // The long name is set before the dialog is measured, so the fit is checked with text that
        // would widen the field if it were not held in.
        dialog->setCustomer(QJsonObject{
            {"id", 4}, {"name", "Farah & Sons General Trading, Import and Export of Hargeisa"}});
        dialog->open();
        checkFitsAtEveryWidth(dialog, QStringLiteral("fit_sales_create_dialog"), 820, dark);
        delete dialog;
    }

    void createDialogNotDismissibleWhileCreating()
    {
        // The reply takes 400 ms, which keeps the creation running while the test tries to dismiss
        // the dialog.
        m_server.on("POST", "sales/", FakeReply::json(201, QJsonObject{{"id", 5}}).delayed(400));
        SalesModule module(SalesAccess::admin());
        module.resize(1280, 800);
        module.show();
        auto *dialog = new SalesInvoiceCreateDialog(module.navigator(), {});
        dialog->setWarehouse(warehouse());
        dialog->setCustomer(QJsonObject{{"id", 4}, {"name", "North Star Traders"}});
        dialog->open();
        QTest::qWait(50);
        saveScreenshot(dialog, QStringLiteral("sales_create_dialog"));
        // The task is kept and not awaited yet. createInvoice() has marked the dialog as busy by
        // the time it returns, so isCreating() holds at once, without a turn of the event loop.
        auto task = dialog->createInvoice();
        QVERIFY(dialog->isCreating());
        // reject() is what Escape leads to in a QDialog. Were it obeyed here, the sale would be
        // made on the server with no one left to open it.
        dialog->reject();
        QVERIFY(dialog->isVisible());
        waitForTask(std::move(task));
        QCOMPARE(dialog->result()->saleId.value_or(0), 5);
        // The initials come from the first and the last word: "North Star Traders" gives "NT",
        // where the first two words would give "NS".
        QCOMPARE(
            SalesInvoiceCreateDialog::customerInitials(QJsonObject{{"name", "North Star Traders"}}),
            "NT");
        QCOMPARE(SalesInvoiceCreateDialog::customerLabel(QJsonObject{}), "Customer");
        delete dialog;
    }

    // The header fields stand two a line, (width - 12) / 2 each, from 520 px of room, and one
    // a line at full width below; the dialog stays inside the window.
    void createDialogFieldsFollowTheRoom_data()
    {
        // The column named two says whether the fields stand in pairs. The 420 x 440 row is the
        // short window, the one case where the fields have to scroll.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("two");
        QTest::addColumn<int>("height");
        // The sale editor's own form is up to 960 wide and pairs its fields from 720 of room.
        QTest::addColumn<bool>("editor");
        QTest::newRow("420") << 420 << false << 800 << false;
        QTest::newRow("800") << 800 << true << 800 << false;
        QTest::newRow("1400") << 1400 << true << 800 << false;
        QTest::newRow("420 x 440") << 420 << false << 440 << false;
        QTest::newRow("editor 420") << 420 << false << 800 << true;
        // At 800 px the two forms part ways: the plain dialog pairs its fields, while the editor's
        // form, with a card 800 - 48 = 752 px wide, still keeps them in one column.
        QTest::newRow("editor 800") << 800 << false << 800 << true;
        QTest::newRow("editor 1400") << 1400 << true << 800 << true;
    }
    void createDialogFieldsFollowTheRoom()
    {
        QFETCH(int, width);
        QFETCH(bool, two);
        QFETCH(int, height);
        QFETCH(bool, editor);
        QWidget host;
        host.resize(width, height);
        host.show();
        SalesInvoiceCreateDefaults defaults;
        defaults.editorForm = editor;
        auto *dialog = new SalesInvoiceCreateDialog(&host, defaults);
        dialog->setWarehouse(warehouse());
        dialog->open();
        QTest::qWait(50);
        // One warehouse: its field is left out, so the customer and the issue date come first.
        QWidget *customer = findByName<QWidget>(dialog, "salesCreateCustomer")->parentWidget();
        // The customer is measured by its parent widget and the issue date by its own, so that
        // what is compared is the cell each takes up in the form.
        auto *issue = findByName<QWidget>(dialog, "salesCreateIssueDate");
        QTRY_VERIFY(issue->isVisible() && issue->width() > 100);
        QVERIFY(!findByName<QWidget>(dialog, "salesCreateWarehouse")->isVisible());
        // Equal heights on the page mean one shared line, so this single comparison covers both
        // layouts.
        QCOMPARE(customer->y() == issue->y(), two);
        if (two) {
            // QRect::right() is the last pixel inside the rectangle, one less than left plus
            // width, hence the extra 1. With a customer at x 24 and 300 wide, right() is 323; an
            // issue date at 336 gives 336 - 323 - 1 = 12, the gap. One pixel is allowed for
            // halving an odd width.
            QVERIFY(qAbs(issue->x() - customer->geometry().right() - 1 - 12) <= 1);
            QVERIFY(qAbs(issue->width() - customer->width()) <= 1);
        } else {
            QCOMPARE(issue->x(), customer->x());
            QCOMPARE(issue->width(), customer->width());
        }
        QWidget *card = dialog->card();
        // Sides are compared with < and not <= for the same reason: the last pixel of a card that
        // just fits a 420 px window is 419.
        const QRect onHost(card->mapTo(dialog, QPoint(0, 0)), card->size());
        QVERIFY2(onHost.left() >= 0 && onHost.right() < width,
                 qPrintable(QStringLiteral("%1..%2").arg(onHost.left()).arg(onHost.right())));
        // The whole card is drawn: the dialog is as wide as the card it holds.
        QVERIFY2(
            onHost.right() < dialog->width(),
            qPrintable(
                QStringLiteral("card to %1, dialog %2").arg(onHost.right()).arg(dialog->width())));
        // A short window scrolls the fields; the buttons stay in the card.
        QVERIFY(onHost.bottom() < height);
        auto *create = findByName<QWidget>(dialog, "salesCreateSubmit");
        QVERIFY(create->mapTo(card, QPoint(0, create->height())).y() <= card->height());
        auto *content = findByName<QScrollArea>(dialog, "salesCreateContent");
        // A scroll range above zero means that the content is taller than its view. Of the heights
        // in the table just 440 is below 500, so the taller windows must show the form without
        // scrolling.
        QCOMPARE(content->verticalScrollBar()->maximum() > 0, height < 500);
        if (editor) {
            // The card keeps 48 px free in all and stops growing at 960: a window of 420 gives
            // 372, one of 800 gives 752 and one of 1400 gives 960.
            QCOMPARE(card->width(), qMin(960, width - 48));
            auto *close = findByName<QWidget>(dialog, "salesCreateClose");
            QVERIFY(close && close->isVisible());
            QCOMPARE(close->toolTip(), QStringLiteral("Close"));
        }
        saveScreenshot(dialog, QStringLiteral("sales_create_dialog_%1%2x%3")
                                   .arg(editor ? QStringLiteral("editor_") : QString())
                                   .arg(width)
                                   .arg(height));
        delete dialog;
    }

    // A long number stays on one line of the header, cut with an ellipsis, inside the card.
    void createDialogNumberStaysOnOneLine_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
    }
    void createDialogNumberStaysOnOneLine()
    {
        QFETCH(int, width);
        QWidget host;
        host.resize(width, 800);
        host.show();
        SalesInvoiceCreateDefaults defaults;
        // The number has no spaces, so it can't be wrapped at a word and has to be cut.
        defaults.nextInvoiceNumber =
            QStringLiteral("INV-NAIROBI-WESTLANDS-BRANCH-2026-000000123456789");
        auto *dialog = new SalesInvoiceCreateDialog(&host, defaults);
        dialog->setWarehouse(warehouse());
        dialog->open();
        auto *number = findByName<TilloraLabel>(dialog, "salesCreateNumber");
        // The server is asked for the number first; it has none, so the kept one stays.
        QTRY_COMPARE(dialog->headerNumberText(), defaults.nextInvoiceNumber.value());
        // The width is settled by the layout, and the cut depends on the width, so both are waited
        // for before the text is judged.
        QTRY_VERIFY(number->isVisible() && number->width() > 50);
        QTest::qWait(50);
        QWidget *card = dialog->card();
        // The label is placed in the card's coordinates so its right edge can be held against the
        // card's width.
        const QRect onCard(number->mapTo(card, QPoint(0, 0)), number->size());
        QVERIFY2(
            onCard.right() < card->width(),
            qPrintable(
                QStringLiteral("number to %1, card %2").arg(onCard.right()).arg(card->width())));
        const QRect cardOnHost(card->mapTo(&host, QPoint(0, 0)), card->size());
        QVERIFY(cardOnHost.right() < width);
        // text() is what is drawn, ending in the ellipsis, while headerNumberText() above still
        // gives the full number. The tooltip carries the full number too, so nothing is lost to
        // the user.
        QVERIFY2(number->text().endsWith(QChar(0x2026)), qPrintable(number->text()));
        QVERIFY(!number->text().contains(u'\n'));
        QCOMPARE(number->toolTip(), defaults.nextInvoiceNumber.value());
        saveScreenshot(dialog, QStringLiteral("sales_create_dialog_long_number_%1").arg(width));
        delete dialog;
    }

    // The server's defaults: a default sales warehouse that is inactive, or that the list
    // leaves out, is fetched by its id and preselected; the receipt account named by the
    // settings wins over the first account, and its own currency over the business's.
    void serverDefaultsPreselect_data()
    {
        // Both rows come to the same defaults. In the first the list does hold warehouse 9 but
        // marks it inactive with the text "no", in the second it lacks it; both need the separate
        // request by id.
        QTest::addColumn<QJsonArray>("listed");
        QTest::newRow("inactive") << QJsonArray{
            QJsonObject{{"id", 1}, {"name", "A"}, {"business", 1}},
            QJsonObject{{"id", 2}, {"name", "B"}, {"business", 1}},
            QJsonObject{{"id", 9}, {"name", "Old"}, {"business", 1}, {"is_active", "no"}}};
        QTest::newRow("missing") << QJsonArray{
            QJsonObject{{"id", 1}, {"name", "A"}, {"business", 1}},
            QJsonObject{{"id", 2}, {"name", "B"}, {"business", 1}}};
    }
    void serverDefaultsPreselect()
    {
        QFETCH(QJsonArray, listed);
        // The settings mix forms on purpose: the warehouse is a plain id, the account an object
        // with an id, and the currency is in lower case with a trailing space, to be read as
        // "KES".
        const QJsonObject settings{{"business", 1},
                                   {"base_currency", "kes "},
                                   {"enabled_currencies", QJsonArray{"KES", "USD"}},
                                   {"default_sales_warehouse", 9},
                                   {"default_sales_receipt_account", QJsonObject{{"id", 31}}}};
        m_server.on("GET", "business-settings/me/", FakeReply::json(200, settings));
        m_server.on("GET", "inventory/warehouses/", FakeReply::json(200, listed));
        m_server.on(
            "GET", "inventory/warehouses/9/",
            FakeReply::json(
                200,
                QJsonObject{{"id", 9}, {"name", "Old"}, {"business", 1}, {"is_active", false}}));
        // Account 30 is listed first and matches the base currency, so it would win if the
        // settings were not heeded.
        const QJsonArray accounts{
            QJsonObject{{"id", 30}, {"name", "Till"}, {"currency", "KES"}, {"branch", 1}},
            QJsonObject{{"id", 31}, {"name", "Dollars"}, {"currency", "USD"}, {"branch", 1}}};
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, QJsonObject{{"results", accounts}}));
        m_server.on("GET", "sales/next-invoice-number/",
                    FakeReply::json(200, QJsonObject{{"invoice_no", "INV-00042"}}));
        // The cached list is emptied, so the warehouse found can't be the one that setUp() stored.
        SalesOfflineStore::cacheWarehouses({});
        const SalesInvoiceCreateDefaults loaded = waitForTask(SalesInvoiceCreateDefaults::load());
        QVERIFY(loaded.warehouse);
        QCOMPARE(loaded.warehouse->value("id").toInt(), 9);
        // The count covers the usable warehouses of the list, 1 and 2. Warehouse 9 is preselected
        // without being counted, and the count is what decides whether the dialog shows its
        // warehouse field.
        QCOMPARE(loaded.warehouseCount, 2);
        QCOMPARE(loaded.baseCurrency, QStringLiteral("KES"));
        QVERIFY(loaded.account);
        QCOMPARE(loaded.account->value("id").toInt(), 31);
        QCOMPARE(loaded.currency, QStringLiteral("USD"));
        QCOMPARE(loaded.nextInvoiceNumber.value_or(QString()), QStringLiteral("INV-00042"));
    }

    // The number of the warehouse picked last is shown, however the answers come back.
    void createDialogShowsTheLastPickedNumber()
    {
        // The delays turn the order round: the answer for business 2 comes at once, the one for
        // business 1 after 600 ms, and a request without either after 900 ms. Whoever shows
        // answers as they arrive would end on an older number.
        m_server.on("GET", "sales/next-invoice-number/", [](const FakeRequest &request) {
            const QString business = request.queryValue("business");
            if (business == "1")
                return FakeReply::json(200, QJsonObject{{"invoice_no", "INV-A-7"}}).delayed(600);
            if (business == "2")
                return FakeReply::json(200, QJsonObject{{"invoice_no", "INV-B-3"}});
            return FakeReply::json(200, QJsonObject{{"invoice_no", "INV-X-1"}}).delayed(900);
        });
        QWidget host;
        host.resize(800, 800);
        host.show();
        auto *dialog = new SalesInvoiceCreateDialog(&host, {});
        dialog->open();
        // The two requests follow each other without a wait, so the first is still open when the
        // second is sent.
        dialog->loadNextInvoiceNumber(1);
        dialog->loadNextInvoiceNumber(2);
        QTRY_COMPARE(dialog->headerNumberText(), QStringLiteral("INV-B-3"));
        // The wait outlasts the slowest reply of 900 ms, so both late answers have had their
        // chance to overwrite the number.
        QTest::qWait(1200);
        QCOMPARE(dialog->headerNumberText(), QStringLiteral("INV-B-3"));
        delete dialog;
    }

    // "Add" opens the add-customer form for the warehouse's business and takes the customer it
    // made (its full name when it has no name): the invoice is created for that customer.
    void addCustomerTakesTheNewCustomer()
    {
        m_server.on("POST", "sales/", FakeReply::json(201, QJsonObject{{"id", 5}}));
        QList<qint64> asked;
        // The replacement form answers at once with a customer that has a full name but no name.
        // It notes the business it was asked for, which is how the test sees that the warehouse's
        // business was passed on.
        SalesInvoiceCreateDialog::setCustomerFormForTests(
            [&asked](QWidget *, qint64 business) -> QCoro::Task<std::optional<QJsonObject>> {
                asked << business;
                co_return QJsonObject{{"id", 9}, {"full_name", "Amina Yusuf"}, {"phone", "063"}};
            });
        // The hook is static and its lambda refers to a local of this test. The guard clears it on
        // each way out, including the early return of a failed QVERIFY, so later tests do not call
        // into a list that is gone.
        auto restore = qScopeGuard([] { SalesInvoiceCreateDialog::setCustomerFormForTests({}); });
        SalesModule module(SalesAccess::admin());
        module.resize(1280, 800);
        module.show();
        auto *dialog = new SalesInvoiceCreateDialog(module.navigator(), {});
        dialog->open();
        dialog->setWarehouse(warehouse());
        waitForTask(dialog->addCustomer());
        // The form was opened once, for business 1, which comes from the warehouse set just
        // before. Setting the warehouse after addCustomer() would leave the form without it.
        QCOMPARE(asked, QList<qint64>{1});
        QCOMPARE(findByName<TilloraSelectField>(dialog, "salesCreateCustomer")->value(),
                 QStringLiteral("Amina Yusuf"));
        waitForTask(dialog->createInvoice());
        QCOMPARE(dialog->result()->saleId.value_or(0), 5);
        QCOMPARE(
            m_server.requestsTo("POST", "sales/").first().json.toObject().value("customer").toInt(),
            9);
        delete dialog;
    }

    void pickerDebouncesAndDropsStale()
    {
        // The texts are kept as optionals because the first load has none: it asks for the
        // unfiltered list, which is not the same as searching for an empty text.
        QList<std::optional<QString>> queries;
        TilloraAsyncSearchPicker::Options options;
        options.title = "Select Customer";
        options.icon = "person";
        options.itemTitle = [](const QJsonObject &row) { return row.value("name").toString(); };
        int answered = 0;
        options.loader = [&queries,
                          &answered](std::optional<QString> q) -> QCoro::Task<QList<QJsonObject>> {
            queries.append(q);
            const QString text = q.value_or(QString());
            // The older query answers last.
            co_await QCoro::sleepFor(std::chrono::milliseconds(text == "ab" ? 400 : 20));
            // Counting finished replies lets the test wait for the stale one to come in. Checking
            // the list before that would pass even if the late reply then replaced it.
            ++answered;
            co_return QList<QJsonObject>{QJsonObject{{"name", "row " + text}}};
        };
        QWidget host;
        host.resize(900, 700);
        host.show();
        auto *picker = new TilloraAsyncSearchPicker(&host, options);
        picker->open();
        // The first load, made on opening, is let finish so that the counts below begin from one.
        QVERIFY(waitFor([&] { return !picker->isLoading(); }));
        QCOMPARE(queries.size(), 1);
        QVERIFY(!queries[0].has_value());

        // Typing waits for a pause: "a" is never searched for, only the text after the pause.
        typeText(picker->searchField()->findChild<QLineEdit *>(), "a");
        // Pending key events are delivered, but the pause that starts a search has not passed yet,
        // so the count stays at 1.
        QCoreApplication::processEvents();
        QCOMPARE(queries.size(), 1);
        // typeText() replaces what is in the field; had it appended, the query would be "a ab".
        // The spaces around the text are dropped before it is sent, which gives "ab".
        typeText(picker->searchField()->findChild<QLineEdit *>(), " ab ");
        QTRY_COMPARE(queries.size(), 2);
        QCOMPARE(queries[1].value(), "ab");
        // A newer search while "ab" still runs: its reply wins, the late one is dropped.
        typeText(picker->searchField()->findChild<QLineEdit *>(), "abc");
        // fetchNow() skips the pause, so "abc" is asked for while "ab" is still in its 400 ms.
        // With its own 20 ms it answers first.
        picker->fetchNow();
        QVERIFY(waitFor([&] { return !picker->isLoading(); }));
        QTRY_COMPARE(answered, 3); // the late "ab" reply has come in too
        // Three queries in all: the first load, "ab" and "abc". The search that typing "abc" had
        // scheduled did not go out in addition to the direct one.
        QCOMPARE(queries.size(), 3);
        QCOMPARE(picker->items().size(), 1);
        QCOMPARE(picker->items()[0].value("name").toString(), "row abc");
        // A focused, hovered row stays a light tint behind the surface's text colour: it never
        // becomes the dialog's default button, filled with the primary colour.
        auto *row = picker->findChild<QPushButton *>("asyncPickerRow_0");
        QVERIFY(row);
        // Focus and the under-mouse flag are set by hand, so the row is drawn as hovered without
        // depending on where the pointer is on the test machine.
        row->setFocus();
        row->setAttribute(Qt::WA_UnderMouse);
        QVERIFY(!row->isDefault());
        const QColor primary = ThemeController::theme().palette.primary;
        // The pixel is taken 4 px from the right edge at half height, away from the icon and the
        // text, so it shows the row's fill.
        const QColor fill = row->grab().toImage().pixelColor(row->width() - 4, row->height() / 2);
        QVERIFY2(fill.lightness() > 200, qPrintable(fill.name()));
        QVERIFY(fill != primary);
        saveScreenshot(picker, "async_picker_hovered_row");
        // Surplus spaces do not count as words, and a name of nothing but spaces gives "?" instead
        // of an empty circle.
        QCOMPARE(TilloraAsyncSearchPicker::fallbackInitials("  north star  "), "NS");
        QCOMPARE(TilloraAsyncSearchPicker::fallbackInitials(" "), "?");
        delete picker;
    }

    // The picker's list stays inside its card at every width: at 420 px its rows end where its
    // search field ends, with the card's margin after them.
    void pickerFitsItsWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("800") << 800;
        QTest::newRow("1400") << 1400;
    }
    void pickerFitsItsWindow()
    {
        QFETCH(int, width);
        TilloraAsyncSearchPicker::Options options;
        options.title = "Select Warehouse";
        options.icon = "storefront";
        options.itemTitle = [](const QJsonObject &row) { return row.value("name").toString(); };
        options.loader = [](std::optional<QString>) -> QCoro::Task<QList<QJsonObject>> {
            co_return QList<QJsonObject>{QJsonObject{{"id", 3}, {"name", "Harbour Warehouse"}}};
        };
        QWidget host;
        host.resize(width, 800);
        host.show();
        auto *picker = new TilloraAsyncSearchPicker(&host, options);
        picker->open();
        QVERIFY(waitFor([&] { return !picker->isLoading(); }));
        auto *row = picker->findChild<QPushButton *>("asyncPickerRow_0");
        QTRY_VERIFY(row && row->isVisible());
        QWidget *card = picker->card();
        // The search field and the row have different parents, so both are mapped into the card
        // before their right edges are compared.
        const QRect search(picker->searchField()->mapTo(card, QPoint(0, 0)),
                           picker->searchField()->size());
        const QRect rowBox(row->mapTo(card, QPoint(0, 0)), row->size());
        QVERIFY2(rowBox.right() <= search.right() && search.right() < card->width(),
                 qPrintable(QStringLiteral("row to %1, search to %2, card %3")
                                .arg(rowBox.right())
                                .arg(search.right())
                                .arg(card->width())));
        // The dialog has to be wider than its card, or the card's right edge would be cut off
        // although everything inside it lines up.
        QVERIFY(QRect(card->mapTo(picker, QPoint(0, 0)), card->size()).right() < picker->width());
        saveScreenshot(picker, QStringLiteral("async_picker_%1").arg(width));
        delete picker;
    }

    // The row already chosen carries the check mark in place of its icon; the others do not.
    void pickerMarksTheChosenRow()
    {
        TilloraAsyncSearchPicker::Options options;
        options.title = "Choose Service Item";
        options.icon = "home_repair_service";
        options.itemTitle = [](const QJsonObject &row) { return row.value("name").toString(); };
        options.loader = [](std::optional<QString>) -> QCoro::Task<QList<QJsonObject>> {
            co_return QList<QJsonObject>{QJsonObject{{"id", 3}, {"name", "Wash"}},
                                         QJsonObject{{"id", 4}, {"name", "Polish"}}};
        };
        // The choice is made by the row's id and not by its place. Id 4 is the second row, so the
        // mark belongs on index 1, and index 0 has to be without it.
        options.isSelected = [](const QJsonObject &row) { return row.value("id").toInt() == 4; };
        QWidget host;
        host.resize(900, 700);
        host.show();
        auto *picker = new TilloraAsyncSearchPicker(&host, options);
        picker->open();
        QVERIFY(waitFor([&] { return !picker->isLoading(); }));
        QTRY_VERIFY(picker->findChild<QPushButton *>("asyncPickerRow_1"));
        // The mark is looked for inside each row, since a search from the picker down would find
        // it without saying which row carries it.
        QVERIFY(!picker->findChild<QPushButton *>("asyncPickerRow_0")
                     ->findChild<QWidget *>("asyncPickerSelected"));
        QVERIFY(picker->findChild<QPushButton *>("asyncPickerRow_1")
                    ->findChild<QWidget *>("asyncPickerSelected"));
        saveScreenshot(picker, "async_picker_chosen_row");
        delete picker;
    }

    void employeeEntryFollowsSnapshot()
    {
        // Permissions are asked for again every 100 ms here, so a change of phase reaches the
        // widget soon and without a click.
        EmployeePermissionsProvider::setIntervalForTests(100);
        // The fake server answers from its own thread: the phase is shared atomically.
        std::atomic<int> phase{0};
        m_server.on("GET", "hr/permissions/me/", [&phase](const FakeRequest &) {
            // The phase is read once per request, so a change made by the test in the middle can't
            // mix two answers. Phase 0 fails, 1 grants viewing and creating, 2 viewing, and any
            // other just the services.
            const int p = phase.load();
            if (p == 0) return FakeReply::json(500, QJsonObject{{"detail", "down"}});
            const QJsonArray codes = p == 1   ? QJsonArray{"sales.view", "sales.create"}
                                     : p == 2 ? QJsonArray{"sales.view"}
                                              : QJsonArray{"services.view"};
            return FakeReply::json(200, QJsonObject{{"permissions", codes}});
        });
        // One widget is kept through all the phases, because what is tested is how it moves from
        // one state to the next: error, module, module with fewer rights, redirect.
        EmployeeSalesModule entry;
        entry.resize(1280, 800);
        entry.show();
        // A failed first load grants nothing.
        QVERIFY(waitFor([&] { return entry.state() == "error"; }));
        QVERIFY(!entry.module());
        // The panel's sign is drawn in the palette's primary colour.
        const QImage sign =
            findByName<QLabel>(&entry, QStringLiteral("salesAccessPanelIcon"))->grab().toImage();
        // One pixel of exactly the primary colour is enough. The edges of the sign are blended
        // with the background and do not match, but its inside does; both loops stop at the first
        // hit.
        const QRgb primary = ThemeController::palette().primary.rgb();
        bool primaryDrawn = false;
        for (int y = 0; y < sign.height() && !primaryDrawn; ++y)
            for (int x = 0; x < sign.width() && !primaryDrawn; ++x)
                primaryDrawn = sign.pixel(x, y) == primary;
        QVERIFY(primaryDrawn);
        // The phase is set before the click, so the retry already finds the granted codes.
        phase = 1;
        click(findByName<QWidget>(&entry, QStringLiteral("salesAccessPanelAction")));
        QVERIFY(waitFor([&] { return entry.state() == "module"; }));
        QCOMPARE(entry.module()->navigator()->currentRouteName(), QStringLiteral("/sales"));
        // Losing "sales.create" keeps the module, with a new access.
        phase = 2;
        // The module is tested for null before its access is read, since this condition is
        // evaluated repeatedly while the widget may be changing what it holds.
        QVERIFY(waitFor(
            [&] { return entry.module() && !entry.module()->access()->can("sales.create"); }));
        // Losing every sales code (services alone do not count) leaves the workspace.
        phase = 3;
        QVERIFY(waitFor([&] { return entry.state() == "redirect"; }));
        // The state changes first and the module may go a moment later, so its end is waited for
        // separately.
        QVERIFY(waitFor([&] { return !entry.module(); }));
    }

    void moduleScreenshots()
    {
        SalesModule module(SalesAccess::admin(), QStringLiteral("/sales"));
        module.resize(1280, 760);
        module.show();
        // The layout follows the size through events, so each change of width is waited for before
        // the picture is taken.
        QTRY_VERIFY(module.layout()->isWide());
        saveScreenshot(&module, QStringLiteral("sales_module_wide"));
        module.resize(720, 900);
        QTRY_VERIFY(!module.layout()->isWide());
        QTRY_VERIFY(module.layout()->menuButton()->isVisible());
        saveScreenshot(&module, QStringLiteral("sales_module_narrow"));
        click(findByName<QWidget>(&module, QStringLiteral("salesMenuButton")));
        QVERIFY(waitFor([&] { return module.layout()->isDrawerOpen(); }));
        // The drawer counts as open before it has come to rest, and the pause lets the picture
        // show it in place.
        QTest::qWait(300);
        saveScreenshot(&module, QStringLiteral("sales_module_drawer"));
        module.layout()->closeDrawer();
        // The last two arguments are the offset reached and the step that led there: 20 with -5
        // gives 15, and 15 with -9 gives 6. Scrolling down by 3 hides the header, the step back of
        // 5 to offset 15 leaves it hidden, and the one of 9 to offset 6 brings it back.
        module.layout()->handleMobileScroll(Qt::Vertical, 20, 3);
        QVERIFY(!module.layout()->mobileHeaderVisible());
        module.layout()->handleMobileScroll(Qt::Vertical, 15, -5);
        QVERIFY(!module.layout()->mobileHeaderVisible());
        module.layout()->handleMobileScroll(Qt::Vertical, 6, -9);
        QVERIFY(module.layout()->mobileHeaderVisible());
    }

private:
    FakeServer m_server;
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included after the class, at the end. Without that the slots would have no meta-object and the
// build would fail at linking.
MIRVANTO_TEST_MAIN(TestSalesUi)
#include "tst_sales_ui.moc"

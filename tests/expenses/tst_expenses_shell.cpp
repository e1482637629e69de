// The expenses module's first part: its access and routes, the REST client against a scripted
// server, the currency data and scope, the new-expense form, and the shell.

#include "app/module_seams.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/network/http_failure.h"
#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_access.h"
#include "features/admin/expenses/expenses_api.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_nav.h"
#include "features/admin/expenses/expenses_new_page.h"
#include "features/admin/expenses/expenses_page.h"
#include "features/admin/expenses/expenses_screen.h"
#include "features/admin/expenses/expenses_seams.h"
#include "features/admin/expenses/models/expense_rows.h"
#include "features/admin/expenses/models/expense_rows_model.h"
#include "features/admin/services/api/service_records.h"
#include "features/admin/services/services_currency.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/appearance.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/short_deadline.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

#include <atomic>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Test bodies are written with single quotes for readability; each apostrophe becomes a double
// quote, so a value holding an apostrophe of its own cannot be written this way.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// Access objects are built from and compared as sets, so neither the order of the codes in a data
// row nor a repeated code makes a difference.
QSet<QString> codes(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Text that does not parse, or whose top level is not an object, gives an empty object here and no
// error, so a typing slip shows up only as a failed comparison later.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(j(text)).object();
}

// The text must be a valid decimal, because the parse result is dereferenced without a check.
Decimal d(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Reads the message of the toast now on screen. With none on screen the answer is an empty string,
// so a comparison can be retried with QTRY_COMPARE until the toast appears.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Runs the call to its end and returns the text of what it threw. A call that succeeds gives "no
// failure", so a test that expects a failure text fails with a readable difference.
QString failureOf(const std::function<QCoro::Task<>()> &call)
{
    try {
        waitForTask(call());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

} // namespace

// QtTest runs all the slots on one object, so what a test changes in the members, the routes or
// the dialog answers is put back by setUp and tearDown. setUp gives the server a working set of
// default replies; a test that needs another answer registers the same route again, and the newer
// reply is the one served.
class TestExpensesShell : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the window of the running test and, through Qt's parent chain, every widget placed in
    // it. The raw pointers that tests keep are valid only until it is reset or replaced.
    std::unique_ptr<QWidget> m_host;
    // The base currency that the default settings route reports. The route reads it at each
    // request, so a test may change it before building its widget.
    QString m_base = QStringLiteral("USD");

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // newExpenseStartsAtTheBase leaves another currency here, and the object lives on between
        // tests.
        m_base = QStringLiteral("USD");
        // A handler rather than a fixed reply, so that m_base is looked up when the request comes
        // and not when the route is registered.
        m_server.on("GET", "business-settings/me/", [this](const FakeRequest &) {
            return FakeReply::json(
                200, QJsonObject{{"base_currency", m_base},
                                 {"secondary_currency", "SLSH"},
                                 {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                                 {"currency_symbols", QJsonObject{{"USD", "$"}, {"SLSH", "Sh"}}},
                                 {"auto_currency_exchange_enabled", true}});
        });
        m_server.on("GET", "accounts/profile/", FakeReply::json(200, j("{}")));
        m_server.on("GET", "currencies/", FakeReply::json(200, j("[]")));
        // Only the quote is looked at, whatever the base. The two rates are inverses to the given
        // precision: 1 / 8500 is about 0.0001176. Any other quote has no rate and gets a 404.
        m_server.on("GET", "payments/fxrates/latest/", [](const FakeRequest &r) {
            const QString quote = r.queryValue("quote");
            if (quote == "SLSH") return FakeReply::json(200, j("{'rate':'8500'}"));
            if (quote == "USD") return FakeReply::json(200, j("{'rate':'0.0001176'}"));
            return FakeReply::json(404, j("{'detail':'none'}"));
        });
        // One category has a code and one has none; the form labels the first "Repairs (REP)".
        m_server.on("GET", "expense-categories/",
                    FakeReply::json(200, j("[{'id':1,'name':'Repairs','code':'REP'},"
                                           "{'id':2,'name':'Cleaning'}]")));
        // Tests rely on these ids: account 1 is the first dollar account and account 2 the only
        // shilling one. The third is inactive and has no balance, yet the form still offers it for
        // dollars.
        m_server.on("GET", "payments/accounts/",
                    FakeReply::json(200, j("{'results':[{'id':1,'name':'Cash','currency':'USD',"
                                           "'balance':'1234.5'},{'id':2,'name':'Shilling',"
                                           "'currency':'SLSH','balance':'900000'},{'id':3,"
                                           "'name':'Bank','currency':'USD','is_active':false}]}")));
    }
    // The widgets go before the server stops, so none of them is left to send requests to a
    // stopped server. The dialog responder is cleared as well, because one installed with
    // DialogResponder::set would otherwise answer dialogs in the next test.
    void tearDown() override
    {
        DialogResponder::clear();
        m_host.reset();
        m_server.stop();
        m_server.clearRoutes();
        m_server.clearRequests();
    }

    // Shows the widget in a fresh window without margins, so the widget gets exactly the given
    // size, and returns it for chaining. The layout makes the window its parent, so the caller
    // must not delete it. A second call in the same test destroys the first window with its
    // content.
    template <typename W> W *host(W *widget, QSize size = {1280, 760})
    {
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        m_host->resize(size);
        m_host->show();
        return widget;
    }

    // An open dialog together with the task that ends when it closes. The two pointers do not own
    // anything and stay null when the dialog or its form was not found, so callers check them
    // first. A task can be awaited once, so the caller moves it out after asking the dialog to
    // close.
    struct OpenedExpenseDialog
    {
        QCoro::Task<bool> opening;
        TilloraDialogShell *dialog = nullptr;
        ExpensesNewPage *form = nullptr;
    };
    // New Expense, or Edit Expense of a dollar draft, over a 1000 x 800 window of a dollar
    // business, once its form has loaded.
    OpenedExpenseDialog openExpenseDialog(bool editor)
    {
        // Replaces the two-currency default with a business that has the dollar alone.
        m_server.on(
            "GET", "business-settings/me/",
            FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['USD']}")));
        auto *screen = host(new QWidget, {1000, 800});
        // The id has to agree with the "expenses/3/" route on which the dialog tests expect the
        // editor's PATCH.
        const QJsonObject row = obj("{'id':3,'expense_date':'2026-12-02','currency':'USD',"
                                    "'amount':'40','vendor':'Old vendor','status':'DRAFT',"
                                    "'category':1}");
        // A QCoro task starts running at the call and hands control back at its first wait. The
        // dialog can therefore be looked up right after this statement, while the task is still
        // pending.
        OpenedExpenseDialog out{editor
                                    ? showExpenseEditorDialog(screen, ExpensesAccess::admin(), row)
                                    : showExpenseCreateDialog(screen, ExpensesAccess::admin())};
        out.dialog = findInApp<TilloraDialogShell>(editor ? QStringLiteral("expenseEditorDialog")
                                                          : QStringLiteral("expenseCreateDialog"));
        // The caller reports a missing dialog, since it checks dialog and form itself.
        if (!out.dialog) return out;
        out.form = out.dialog->findChild<ExpensesNewPage *>();
        // The outcome of the wait is dropped on purpose: callers test isLoading() again, so a form
        // that never finishes fails there.
        if (out.form)
            (void)QTest::qWaitFor(
                [&out] { return out.dialog->isVisible() && !out.form->isLoading(); });
        return out;
    }

private Q_SLOTS:
    // ---- access ---------------------------------------------------------------------------
    void accessAnswers_data()
    {
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("module");
        QTest::addColumn<bool>("dashboard");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<QString>("preferred");
        // "expenses.manage" brings the right to approve without its own code, but the dashboard
        // still hangs on "reports.view". That is why the start route is the list.
        QTest::newRow("manage alone: everything but the dashboard")
            << QStringList{"expenses.manage"} << false << true << false << true << "/expenses";
        // The dashboard right and the module right are separate: this user may view the dashboard
        // and would start on it, yet has no access to the module.
        QTest::newRow("reports alone opens nothing")
            << QStringList{"reports.view"} << false << false << true << false << "/dashboard";
        // Full access must not depend on the code set, which is empty here.
        QTest::newRow("full access with no codes")
            << QStringList{} << true << true << true << true << "/dashboard";
        QTest::newRow("void alone enters")
            << QStringList{"expenses.void"} << false << true << false << false << "/expenses";
        // The start route follows what the user can do: the only right is to create, so the module
        // opens on the new expense.
        QTest::newRow("create alone")
            << QStringList{"expenses.create"} << false << true << false << false << "/expenses/new";
        QTest::newRow("recurring alone") << QStringList{"expenses.recurring"} << false << true
                                         << false << false << "/expenses/monthly";
        // Codes are compared as they stand, with no trimming and no case folding, so neither of
        // these grants anything. The start route still has a value, the list, even without access.
        QTest::newRow("codes are exact") << QStringList{"Expenses.View", " expenses.view"} << false
                                         << false << false << false << "/expenses";
    }
    void accessAnswers()
    {
        QFETCH(QStringList, granted);
        QFETCH(bool, full);
        const ExpensesAccess access = ExpensesAccess::fromPermissionCodes(full, codes(granted));
        // Access built from permission codes leads back to the employee home, even with full
        // access; only the admin constant leads to "/admin".
        QCOMPARE(access.homeRoute(), QStringLiteral("/employee"));
        // QTEST compares with the named column of the current data row.
        QTEST(access.hasModuleAccess(), "module");
        QTEST(access.canViewDashboard(), "dashboard");
        QTEST(access.canApprove(), "approve");
        QTEST(access.preferredInitialRoute(), "preferred");
    }

    void routesAndTitles_data()
    {
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QString>("title");
        // The plain viewer used for the fallback rows: neither the dashboard nor an unknown route
        // is open to this set, so both end on the list.
        const QStringList view{"expenses.view"};
        QTest::newRow("root") << view << "/"
                              << "/expenses"
                              << "Expenses List";
        QTest::newRow("dashboard refused") << view << "/dashboard"
                                           << "/expenses"
                                           << "Expenses List";
        QTest::newRow("unknown") << view << "/nowhere"
                                 << "/expenses"
                                 << "Expenses List";
        // "expenses.view" covers the product list as well as the main list, so this route is kept.
        QTest::newRow("products list") << view << "/expenses/products"
                                       << "/expenses/products"
                                       << "Product / Service Expenses";
        // This route resolves to itself but keeps the title of the list.
        QTest::newRow("new is the list") << QStringList{"expenses.create"} << "/expenses/new"
                                         << "/expenses/new"
                                         << "Expenses List";
        // Editing rights open the product expense form, while the next row shows that they do not
        // open the list of product expenses.
        QTest::newRow("edit opens a product expense")
            << QStringList{"expenses.edit"} << "/expenses/products/new"
            << "/expenses/products/new"
            << "New Product Expense";
        // A refused route falls back to "/expenses" and not to a neighbouring route the user may
        // open.
        QTest::newRow("edit does not list products")
            << QStringList{"expenses.edit"} << "/expenses/products"
            << "/expenses"
            << "Expenses List";
        QTest::newRow("service expense")
            << QStringList{"expenses.create"} << "/expenses/services/new"
            << "/expenses/services/new"
            << "New Service Expense";
        QTest::newRow("monthly") << QStringList{"expenses.recurring", "reports.view"}
                                 << "/expenses/monthly"
                                 << "/expenses/monthly"
                                 << "Monthly Expenses";
        QTest::newRow("dashboard") << QStringList{"reports.view", "expenses.view"} << "/dashboard"
                                   << "/dashboard"
                                   << "Expenses Dashboard";
    }
    void routesAndTitles()
    {
        QFETCH(QStringList, granted);
        QFETCH(QString, route);
        const ExpensesAccess access = ExpensesAccess::fromPermissionCodes(false, codes(granted));
        // Both calls get the route as asked for. The title is not worked out from the resolved
        // route here, so titleForRoute must deal with refused and unknown routes by itself:
        // "/nowhere" has to give "Expenses List" too.
        QTEST(access.resolveRoute(route), "resolved");
        QTEST(access.titleForRoute(route), "title");
    }

    void derivedServicesCodes_data()
    {
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QStringList>("services");
        // With full access the services side gets its complete code set, although no expenses code
        // was granted.
        QTest::newRow("full") << QStringList{} << true << ServicesAccess::allCodes();
        // Managing expenses carries over viewing, creating and approving, for usages and for
        // service expenses alike.
        QTest::newRow("manage") << QStringList{"expenses.manage"} << false
                                << QStringList{"services.view", "services.usage.create",
                                               "services.expenses.create", "services.usage.approve",
                                               "services.expenses.approve"};
        // An editor may only record usages. The derived set has no "services.view", which matches
        // the refusal of the product list in routesAndTitles.
        QTest::newRow("edit") << QStringList{"expenses.edit"} << false
                              << QStringList{"services.usage.create"};
        // Each granted code adds its own part: view gives "services.view" and approve gives the
        // two approval codes. Nothing that creates is added.
        QTest::newRow("view and approve")
            << QStringList{"expenses.view", "expenses.approve"} << false
            << QStringList{"services.view", "services.usage.approve", "services.expenses.approve"};
    }
    void derivedServicesCodes()
    {
        QFETCH(QStringList, granted);
        QFETCH(bool, full);
        QFETCH(QStringList, services);
        const ServicesAccess derived =
            ExpensesAccess::fromPermissionCodes(full, codes(granted)).servicesAccess();
        // Compared as sets, so the order in the data row is free. The home route has to pass
        // through to the services side unchanged, or its way back would lead elsewhere.
        QCOMPARE(derived.permissions(), codes(services));
        QCOMPARE(derived.fullAccess(), full);
        QCOMPARE(derived.homeRoute(), QStringLiteral("/employee"));
    }

    void adminConstantAndTitles()
    {
        const ExpensesAccess admin = ExpensesAccess::admin();
        // Fails when a code is added to or taken from the admin set, as a reminder to look at the
        // tests that depend on the codes.
        QCOMPARE(admin.codes().size(), 9);
        QVERIFY(admin.fullAccess());
        QCOMPARE(admin.homeRoute(), QStringLiteral("/admin"));
        // Without a usable route argument the module starts on the dashboard. An empty string and
        // a number count as none; the 7 is not turned into the text "7".
        QCOMPARE(ExpensesScreen::initialRouteOf(QVariant()), QStringLiteral("/dashboard"));
        QCOMPARE(ExpensesScreen::initialRouteOf(QString()), QStringLiteral("/dashboard"));
        QCOMPARE(ExpensesScreen::initialRouteOf(QVariant(7)), QStringLiteral("/dashboard"));
        QCOMPARE(ExpensesScreen::initialRouteOf(QStringLiteral("/expenses/new")),
                 QStringLiteral("/expenses/new"));
        // The usage id may come as a number or as digits in text. Text that is no number gives no
        // id, not 0, so it cannot be taken for a real one.
        QCOMPARE(ExpensesScreen::usageIdOf({{"usageId", 12}}), std::optional<qint64>(12));
        QCOMPARE(ExpensesScreen::usageIdOf({{"usageId", "12"}}), std::optional<qint64>(12));
        QCOMPARE(ExpensesScreen::usageIdOf({{"usageId", "x"}}), std::nullopt);
    }

    void refreshSignalCounts()
    {
        // The signal is shared by the whole process and other tests raise it too, so only the
        // difference from this value can be checked.
        const int before = expensesRefreshSignal().value();
        int told = 0;
        // As the context object of the connection, it cuts the connection when the test ends.
        // Without it the lambda would stay connected to the lasting signal with a reference to a
        // dead local.
        QObject guard;
        connect(&expensesRefreshSignal(), &ChangeCounter::changed, &guard, [&told] { ++told; });
        notifyExpensesChanged();
        notifyExpensesChanged();
        // Two notices in a row must count as two and tell listeners twice; they are not folded
        // into one.
        QCOMPARE(expensesRefreshSignal().value(), before + 2);
        QCOMPARE(told, 2);
    }

    // ---- the client -----------------------------------------------------------------------
    void listMergesThreeSources()
    {
        // This source answers with a paged object while the two below answer with bare arrays, so
        // the merge is tested with both shapes.
        m_server.on("GET", "expenses/",
                    FakeReply::json(200, j("{'results':[{'id':5,'amount':'10','currency':'USD'}],"
                                           "'next':null}")));
        // The first usage has its id as text and a quantity with a thousands comma: 1,000 x 2.5
        // must give "2500.00". The second has lines that are no array, which must count as a zero
        // total and not as a failure, and a title with blanks around it to be trimmed.
        m_server.on("GET", "service-usages/",
                    FakeReply::json(200, j("[{'id':'7','performed_at':'2026-03-04T10:00:00Z',"
                                           "'lines':[{'qty':'1,000','unit_cost_usd':'2.5'}]},"
                                           "{'id':8,'title':' Fuel ','created_at':'2026-03-02',"
                                           "'lines':'x'}]")));
        // A blank description must not become the vendor; the row falls back to "Service Expense".
        // There is no other date than the creation time, so its day is used.
        m_server.on("GET", "service-expenses/",
                    FakeReply::json(200, j("[{'id':9,'description':'  ','created_at':"
                                           "'2026-03-05T08:00:00','pay_from_account':2,"
                                           "'pay_from_account_name':'Shilling'}]")));
        // The search text has blanks around it to show that it is trimmed before it is sent. The
        // base currency is not sent at all; it only marks the product rows.
        ExpensesListQuery q;
        q.from = QDate(2026, 3, 1);
        q.to = QDate(2026, 3, 31);
        q.status = QStringLiteral("DRAFT");
        q.q = QStringLiteral(" fuel ");
        q.categoryId = 3;
        q.baseCurrency = QStringLiteral("KES");
        const QList<QJsonObject> rows = waitForTask(ExpensesApi().list(q));
        // One own row, two usages and one service expense. They are joined source by source and
        // not sorted again: the usages dated 4 and 2 March stand before the service expense of 5
        // March.
        QCOMPARE(rows.size(), 4);
        // The module's own row comes as the server sent it, and reads as a money row.
        QCOMPARE(rows[0], obj("{'id':5,'amount':'10','currency':'USD'}"));
        // The row has no source key of its own, and a missing key is read as money.
        QCOMPARE(expense_rows::sourceOf(rows[0]), QStringLiteral("money"));
        const QJsonObject product = rows[1];
        QCOMPARE(product.value("_expense_source").toString(), QStringLiteral("product"));
        // The reply had the text '7'; the row has a number, from which the reference "PE-7" is
        // also made.
        QCOMPARE(product.value("id").toInteger(), 7);
        QCOMPARE(product.value("reference").toString(), QStringLiteral("PE-7"));
        QCOMPARE(product.value("vendor").toString(), QStringLiteral("Product Expense"));
        QCOMPARE(product.value("expense_date").toString(), QStringLiteral("2026-03-04"));
        QCOMPARE(product.value("amount").toString(), QStringLiteral("2500.00"));
        QCOMPARE(product.value("amount_base").toString(), QStringLiteral("2500.00"));
        // A product expense's figures are in the business's base.
        QCOMPARE(product.value("currency").toString(), QStringLiteral("KES"));
        QCOMPARE(product.value("pay_from_name").toString(), QStringLiteral("Inventory"));
        QCOMPARE(product.value("note").toString(), QString());
        // The title was " Fuel ", and a usable title takes the place of the standard vendor text.
        QCOMPARE(rows[2].value("vendor").toString(), QStringLiteral("Fuel"));
        QCOMPARE(rows[2].value("amount").toString(), QStringLiteral("0.00"));
        const QJsonObject service = rows[3];
        QCOMPARE(service.value("vendor").toString(), QStringLiteral("Service Expense"));
        QCOMPARE(service.value("reference").toString(), QStringLiteral("SE-9"));
        // The account id arrives as "pay_from_account" and is copied to the key that the module's
        // own rows use, so later code need not know the source.
        QCOMPARE(service.value("pay_from").toInt(), 2);
        QCOMPARE(service.value("expense_date").toString(), QStringLiteral("2026-03-05"));

        const FakeRequest own = m_server.requestsTo("GET", "expenses/").first();
        // The whole query is compared, so names, order and the trimmed search text are all fixed,
        // and an extra parameter would fail the test.
        QCOMPARE(own.query.toString(QUrl::FullyDecoded),
                 QStringLiteral("q=fuel&from=2026-03-01&to=2026-03-31&status=DRAFT&category=3&"
                                "ordering=-expense_date&page=1"));
        // The context header belongs to the two service endpoints only; the module's own endpoint
        // must not get it.
        QVERIFY(!own.hasHeader("X-Expense-Context"));
        const FakeRequest usage = m_server.requestsTo("GET", "service-usages/").first();
        QCOMPARE(usage.header("X-Expense-Context"), QStringLiteral("1"));
        QCOMPARE(usage.queryValue("ordering"), QStringLiteral("-performed_at,-id"));
        const FakeRequest money = m_server.requestsTo("GET", "service-expenses/").first();
        QCOMPARE(money.header("X-Expense-Context"), QStringLiteral("1"));
        // These two parameters narrow the service expenses that the list asks for.
        QCOMPARE(money.queryValue("money_only"), QStringLiteral("1"));
        QCOMPARE(money.queryValue("has_usage"), QStringLiteral("0"));
    }

    // A filter on the paying account can match no product expense, since those rows are paid from
    // "Inventory". The client therefore leaves out that request altogether.
    void accountFilterSkipsProducts()
    {
        m_server.on("GET", "expenses/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "service-expenses/", FakeReply::json(200, j("[]")));
        ExpensesListQuery q;
        q.from = q.to = QDate(2026, 3, 1);
        // A status of blanks alone means no filter, so the parameter must be missing from both
        // requests and not sent empty.
        q.status = QStringLiteral("   ");
        q.payFromAccountId = 4;
        waitForTask(ExpensesApi().list(q));
        QVERIFY(m_server.requestsTo("GET", "service-usages/").isEmpty());
        const FakeRequest money = m_server.requestsTo("GET", "service-expenses/").first();
        // The same account filter goes to the service expenses as "pay_from", the name used on the
        // wire.
        QCOMPARE(money.queryValue("pay_from"), QStringLiteral("4"));
        QVERIFY(!money.hasQuery("status"));
        QVERIFY(!m_server.requestsTo("GET", "expenses/").first().hasQuery("status"));
    }

    void pagingEndsOnItsOwn()
    {
        // A server that ignores "page" answers page 1 forever.
        m_server.on(
            "GET", "recurring-expenses/",
            FakeReply::json(200, j("{'results':[{'id':1},{'id':2}],'next':'http://x/?page=2'}")));
        const QList<QJsonObject> rows = waitForTask(ExpensesApi().recurringExpenses());
        // The first page gives ids 1 and 2 and a next link. The second request brings the same two
        // again, so they are not added and the reading stops: two rows from two requests.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(m_server.requestsTo("GET", "recurring-expenses/").size(), 2);

        m_server.clearRequests();
        m_server.on("GET", "recurring-expenses/", [](const FakeRequest &r) {
            const int page = r.queryValue("page").toInt();
            if (page == 1)
                return FakeReply::json(200, j("{'results':[{'id':1}],'next':'http://x/?page=2'}"));
            // A next link of blanks alone counts as no link. If it were followed, page 3 would
            // answer 404 and the read would fail.
            if (page == 2) return FakeReply::json(200, j("{'results':[{'id':2}],'next':'   '}"));
            return FakeReply::json(404, j("{}"));
        });
        QCOMPARE(waitForTask(ExpensesApi().recurringExpenses()).size(), 2);

        // A page without rows ends the reading even when it names a next page, so exactly one
        // request is made.
        m_server.on("GET", "recurring-expenses/",
                    FakeReply::json(200, j("{'results':[],'next':'http://x/?page=2'}")));
        m_server.clearRequests();
        QCOMPARE(waitForTask(ExpensesApi().recurringExpenses()).size(), 0);
        QCOMPARE(m_server.requestCount(), 1);

        // New rows under a next link already followed: the reading ends there.
        m_server.on("GET", "recurring-expenses/", [](const FakeRequest &r) {
            // The id is the page number asked for, so each page brings a row not seen before and
            // the check for repeated rows cannot be what stops it. Page 1 leads to page 2, and
            // page 2 names itself again: two requests, two rows.
            return FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{QJsonObject{{"id", r.queryValue("page")}}}},
                                 {"next", "http://x/?page=2"}});
        });
        m_server.clearRequests();
        QCOMPARE(waitForTask(ExpensesApi().recurringExpenses()).size(), 2);
        QCOMPARE(m_server.requestCount(), 2);

        // A next link on every page: a hundred pages at most.
        m_server.on("GET", "recurring-expenses/", [](const FakeRequest &r) {
            const int page = r.queryValue("page").toInt();
            // Here both the row and the next link are new on every page, so neither of the other
            // stops applies and only the page limit ends the loop.
            return FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{QJsonObject{{"id", page}}}},
                                 {"next", QStringLiteral("http://x/?page=%1").arg(page + 1)}});
        });
        m_server.clearRequests();
        // A hundred requests run one after the other, so this wait gets a limit of its own.
        QCOMPARE(waitForTask(ExpensesApi().recurringExpenses(), 30000).size(), 100);
        QCOMPARE(m_server.requestCount(), 100);
    }

    void oneListPageOfAccountsAndCategories()
    {
        // More rows than the limit of 100 in the request. The client must keep all 150 the server
        // chose to send and not cut the list itself.
        QJsonArray many;
        for (int i = 0; i < 150; ++i)
            many.append(QJsonObject{{"id", i + 1}});
        m_server.on("GET", "payments/accounts/", FakeReply::json(200, many));
        QCOMPARE(waitForTask(ExpensesApi().moneyAccounts()).size(), 150);
        const FakeRequest r = m_server.lastRequest();
        QCOMPARE(r.queryValue("ordering"), QStringLiteral("name"));
        QCOMPARE(r.queryValue("limit"), QStringLiteral("100"));
        // An object without a list of results reads as an empty list, not as a failure.
        m_server.on("GET", "expense-categories/", FakeReply::json(200, j("{'detail':'x'}")));
        QCOMPARE(waitForTask(ExpensesApi().categories()).size(), 0);
    }

    void writeBodies()
    {
        // Every kind of untidy input at once: blanks around values, a thousands comma, a
        // lower-case currency and a vendor of blanks only.
        ExpenseFields f;
        f.amount = QStringLiteral(" 1,250.50 ");
        f.category = 3;
        f.currency = QStringLiteral(" usd ");
        f.vendor = QStringLiteral("  ");
        f.note = QStringLiteral(" n ");
        // A new expense leaves out what was not filled in: the blank vendor and the missing
        // account have no key at all. The amount loses its comma and blanks, " 1,250.50 " becoming
        // "1250.50".
        const QJsonObject created = ExpensesApi::createBody(f, QDate(2026, 3, 9));
        // QJsonObject keeps its keys sorted, so the compact text has one fixed form and can be
        // compared as bytes.
        QCOMPARE(QJsonDocument(created).toJson(QJsonDocument::Compact),
                 j("{'amount':'1250.50','category':3,'currency':'USD','expense_date':'2026-03-09',"
                   "'note':'n'}"));
        // An update does send the empty values, as '' or null, because leaving a key out would not
        // clear what the server already holds. The expense date is not part of this body.
        const QJsonObject updated = ExpensesApi::updateBody(f);
        QCOMPARE(QJsonDocument(updated).toJson(QJsonDocument::Compact),
                 j("{'amount':'1250.50','category':3,'currency':'USD','note':'n','pay_from':null,"
                   "'reference':'','vendor':''}"));

        // The approval's note is repeated in every payment. The payment references differ: " r "
        // is trimmed, and a missing one is sent as null.
        const QJsonObject approve =
            ExpensesApi::approveBody(QStringLiteral("Expense payment"),
                                     {{1, d("100"), QStringLiteral("usd"), QStringLiteral(" r ")},
                                      {2, d("42500.5"), QStringLiteral("SLSH"), QString()}},
                                     QStringLiteral("   "));
        // A whole payment amount is written with one decimal, 100 as "100.0". The approval's own
        // reference was given as blanks, which is sent as an empty string.
        QCOMPARE(QJsonDocument(approve).toJson(QJsonDocument::Compact),
                 j("{'approve':true,'note':'Expense payment','payments':[{'amount':'100.0',"
                   "'currency':'USD','money_account':1,'note':'Expense payment','reference':'r'},"
                   "{'amount':'42500.5','currency':'SLSH','money_account':2,'note':"
                   "'Expense payment','reference':null}],'reference':''}"));
        // No reference at all differs from a blank one: the key is left out. An empty payment list
        // is left out in the same way and not sent as [].
        QVERIFY(!ExpensesApi::approveBody({}, {}, std::nullopt).contains("reference"));
        QVERIFY(!ExpensesApi::approveBody({}, {}, std::nullopt).contains("payments"));

        // The day of the month is not set here, so the expected 1 is the default. Fields left
        // empty do not appear in the body.
        RecurringExpenseFields r;
        r.amount = QStringLiteral("5,000");
        r.category = 1;
        r.payFrom = 2;
        r.currency = QStringLiteral("slsh");
        QCOMPARE(QJsonDocument(ExpensesApi::recurringBody(r)).toJson(QJsonDocument::Compact),
                 j("{'amount':'5000','category':1,'currency':'SLSH','day_of_month':1,"
                   "'pay_from':2}"));

        // The writes go where they belong.
        m_server.on("POST", "service-usages/4/approve/", FakeReply::json(200, j("{}")));
        // A reply without a body must count as success for a delete.
        m_server.on("DELETE", "service-expenses/5/", FakeReply::empty(204));
        m_server.on("PATCH", "recurring-expenses/6/", FakeReply::json(200, j("{}")));
        waitForTask(ExpensesApi().approveProductExpense(4));
        waitForTask(ExpensesApi().deleteServiceExpense(5));
        waitForTask(ExpensesApi().setRecurringActive(6, false));
        // Writes to the two service endpoints need the same context header as the reads in
        // listMergesThreeSources.
        QCOMPARE(m_server.requestsTo("POST", "service-usages/4/approve/")
                     .first()
                     .header("X-Expense-Context"),
                 QStringLiteral("1"));
        QCOMPARE(m_server.requestsTo("DELETE", "service-expenses/5/")
                     .first()
                     .header("X-Expense-Context"),
                 QStringLiteral("1"));
        // Switching a recurring expense sends the flag alone, so no other field of it can be
        // overwritten.
        QCOMPARE(m_server.lastRequest().jsonObject(), obj("{'is_active':false}"));
    }

    void failureTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // Of the messages listed under a field only the first is shown, with the field's name
        // before it.
        QTest::newRow("first list item")
            << 400 << j("{'name':['too long','x']}") << "HTTP 400 • name: too long";
        // A parsed QJsonObject would give "alpha" first, as it sorts its keys. The expected "zeta"
        // therefore requires the order to be taken from the reply's own text.
        QTest::newRow("field order kept")
            << 400 << j("{'zeta':'first','alpha':['second']}") << "HTTP 400 • zeta: first";
        // With nothing to say in the body, the text is the status alone, with no separator after
        // it.
        QTest::newRow("empty object") << 500 << j("{}") << "HTTP 500";
        // No field holds a text, so the whole body is written out as the message instead of being
        // dropped.
        QTest::newRow("numbers only")
            << 409 << j("{'a':1,'b':{'c':2}}") << "HTTP 409 • {a: 1, b: {c: 2}}";
        QTest::newRow("empty body") << 500 << QByteArray() << "HTTP 500";
    }
    void failureTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // An empty row stands for a reply with no body at all, which is a different case from an
        // empty JSON object.
        m_server.on("DELETE", "expenses/3/",
                    body.isEmpty() ? FakeReply::empty(status) : FakeReply::json(status, body));
        QTEST(failureOf([] { return ExpensesApi().deleteExpense(3); }), "text");
    }

    void failureWithoutReply()
    {
        // Without an answer of the server the failure keeps its own words.
        const HttpFailure timeout(HttpFailure::Kind::Timeout,
                                  QStringLiteral("The server did not answer in time."));
        QCOMPARE(ExpensesApi::failureText(timeout),
                 QStringLiteral("The server did not answer in time."));
        // This failure has a status, 200, because the reply had begun. Its own words are still the
        // useful part, so they must not be replaced by "HTTP 200".
        const HttpFailure tooLarge(HttpFailure::Kind::BadResponse,
                                   QStringLiteral("The server's answer is too large."), 200);
        QCOMPARE(ExpensesApi::failureText(tooLarge),
                 QStringLiteral("The server's answer is too large."));
        // A rate that cannot be read is answered with no value instead of an exception, so callers
        // can go on without it.
        m_server.on("GET", "payments/fxrates/latest/", FakeReply::json(500, j("{}")));
        QCOMPARE(waitForTask(
                     ExpensesApi().latestFxRate(QStringLiteral(" usd "), QStringLiteral("slsh"))),
                 std::nullopt);
        QCOMPARE(m_server.lastRequest().queryValue("base"), QStringLiteral("USD"));
        // The rate is also accepted under the key "fx_rate". A rate of 0 counts as none, since
        // nothing can be converted with it.
        QCOMPARE(ExpensesApi::rateOf(obj("{'fx_rate':'3.5'}")), std::optional(d("3.5")));
        QCOMPARE(ExpensesApi::rateOf(obj("{'rate':0}")), std::nullopt);
    }

    void moneyRowNamingAnotherSourceIsMoney()
    {
        // A money row that names a source of its own is set right, so its base figure is the
        // server's and not a product's converted one.
        const QJsonObject row =
            ExpensesApi::moneyRow(obj("{'id':5,'_expense_source':' product ','amount_base':'2'}"));
        QCOMPARE(row.value("_expense_source").toString(), QStringLiteral("money"));
        QVERIFY(expense_rows::isMoney(row));
        // The base is the shilling, so a dollar figure wrongly converted into the base would not
        // come out as 2.
        ExpensesCurrencyData money;
        money.display.loaded = true;
        money.display.baseCurrency = QStringLiteral("SLSH");
        QCOMPARE(money.baseAmountOfRow(row), std::optional(d("2")));
    }

    // ---- currency -------------------------------------------------------------------------
    void baseAmountsOfRows_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("expected"); // "" = none
        // The server's figure wins over anything worked out from amount and currency: 100, not the
        // 850000 of the row.
        QTest::newRow("server's base figure") << "USD"
                                              << j("{'amount':'850000','currency':'SLSH',"
                                                   "'amount_base':'100.00'}")
                                              << "100";
        // "amount_usd" is read when "amount_base" is missing, and may be a JSON number.
        QTest::newRow("second key")
            << "USD" << j("{'amount':'9','currency':'SLSH','amount_usd':3}") << "3";
        // Without a base figure the amount itself serves, provided the currency is the base; case
        // and thousands commas do not matter.
        QTest::newRow("in the base")
            << "USD" << j("{'amount':'1,250.5','currency':'usd'}") << "1250.5";
        // There is no silent conversion: an amount in another currency without a base figure gives
        // no value, so it cannot slip into a total as dollars.
        QTest::newRow("no base figure, another currency")
            << "USD" << j("{'amount':'5','currency':'SLSH'}") << "";
        QTest::newRow("product in a USD business")
            << "USD" << j("{'_expense_source':'product','amount_base':'25.00'}") << "25";
        // A product row names no currency here, and its figure is already in the base, so it is
        // read unchanged in a shilling business too.
        QTest::newRow("product in a shilling business is in the base")
            << "SLSH" << j("{'_expense_source':'product','amount_base':'2.00'}") << "2";
        // Blank text counts as missing and lets the second key speak. Taken as 0, it would hide
        // the 3.
        QTest::newRow("blank base figure, second key")
            << "USD" << j("{'amount_base':'  ','amount_usd':'3','currency':'SLSH','amount':'9'}")
            << "3";
        QTest::newRow("null base figure, in the base")
            << "USD" << j("{'amount_base':null,'currency':'USD','amount':'4'}") << "4";
        QTest::newRow("base figure as a number")
            << "USD" << j("{'amount_base':12.5,'currency':'SLSH'}") << "12.5";
    }
    void baseAmountsOfRows()
    {
        QFETCH(QString, base);
        QFETCH(QByteArray, row);
        QFETCH(QString, expected);
        // Filled in by hand with no rates, so each expected figure can come only from the row
        // itself.
        ExpensesCurrencyData data;
        data.display.loaded = true;
        data.display.baseCurrency = base;
        const auto amount = data.baseAmountOfRow(QJsonDocument::fromJson(row).object());
        // The empty text in the data stands for no value, which is not the same as an amount of 0.
        if (expected.isEmpty()) {
            QCOMPARE(amount, std::nullopt);
        } else {
            QVERIFY(amount);
            QCOMPARE(amount->rounded(2), d(expected.toLatin1().constData()));
        }
    }

    void scopeKeepsLastGoodData()
    {
        auto *label = new QWidget;
        // The data is found from a widget inside the scope, so the label has to be its child
        // before anything is looked up.
        auto *scope = host(new ExpensesCurrencyScope(label));
        // Until the first load has ended, money shows as dots and not with a guessed symbol or
        // rate.
        QCOMPARE(ExpensesCurrency::of(label).money(5, "USD"), QStringLiteral("..."));
        QTRY_VERIFY(ExpensesCurrency::of(label).loaded());
        // 8500 shillings at 8500 to the dollar make 1.00. The inverse rate gives 8500 x 0.0001176
        // = 0.9996, which also shows as 1.00, so the check does not depend on the direction used.
        QCOMPARE(ExpensesCurrency::of(label).money(8500, "SLSH"), QStringLiteral("1.00$"));

        // A failed reload keeps what the last good one showed.
        m_server.on("GET", "business-settings/me/", FakeReply::json(500, j("{}")));
        // The configuration endpoint fails as well, so the reload cannot get its settings there
        // when the first endpoint refuses.
        m_server.on("GET", "products/products/config/", FakeReply::json(500, j("{}")));
        // Noted before the reload, so the wait below cannot be met by the load that had already
        // finished.
        const int loads = scope->displayScope()->loadCount();
        scope->displayScope()->reload();
        QTRY_VERIFY(scope->displayScope()->loadCount() > loads &&
                    !scope->displayScope()->isLoading());
        QCOMPARE(ExpensesCurrency::of(label).money(8500, "SLSH"), QStringLiteral("1.00$"));
    }

    void scopeFailingFirstStaysUnloaded()
    {
        m_server.on("GET", "business-settings/me/", FakeReply::json(500, j("{}")));
        m_server.on("GET", "products/products/config/", FakeReply::json(500, j("{}")));
        auto *label = new QWidget;
        auto *scope = host(new ExpensesCurrencyScope(label));
        // Waits for a load that has ended, not for success, because success never comes here.
        // Without the count, the moment before the load begins would pass as finished.
        QTRY_VERIFY(scope->displayScope()->loadCount() > 0 && !scope->displayScope()->isLoading());
        // Compared with scopeKeepsLastGoodData there is no earlier data to fall back on, so the
        // dots must stay.
        QVERIFY(!ExpensesCurrency::of(label).loaded());
        QCOMPARE(ExpensesCurrency::of(label).money(5, "USD"), QStringLiteral("..."));
    }

    // ---- the new-expense form -------------------------------------------------------------
    void amountPresentation_data()
    {
        // The columns are what stands in the field, whether the currency has no decimals, whether
        // the user is still typing, and the text to show.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("zero");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<QString>("shown");
        // Currencies without decimals are grouped while typing; those with two are not, as the
        // last rows show.
        QTest::newRow("grouped") << "1234567" << true << true << "1,234,567";
        // A 0-decimal currency rounds a fraction half away from zero.
        QTest::newRow("half rounds up") << "12.50" << true << false << "13";
        QTest::newRow("below half rounds down") << "12.49" << true << false << "12";
        // Rounding on each key would turn "1234.5" into 1,235 before the user could finish, so
        // while typing the decimals are kept and only the whole part is grouped.
        QTest::newRow("typed decimals wait") << "1234.5" << true << true << "1,234.5";
        // The lone point must survive, or the user could never get past it to type a decimal.
        QTest::newRow("point typed, no decimal yet") << "12." << true << true << "12.";
        // The comma is dropped before rounding and put back after it: 1,250.75 to 1251 to "1,251".
        QTest::newRow("rounds after grouping") << "1,250.75" << true << false << "1,251";
        // Rounding can add a digit, so grouping has to come after it: 999.5 becomes 1000 and then
        // "1,000".
        QTest::newRow("carry") << "999.5" << true << false << "1,000";
        QTest::newRow("only a fraction") << ".4" << true << false << "0";
        QTest::newRow("junk") << "abc" << true << true << "";
        // Twenty-one digits do not fit a 64-bit integer and are more than a double holds exactly,
        // so the grouping must work on the text.
        QTest::newRow("long") << "123456789012345678901" << true << true
                              << "123,456,789,012,345,678,901";
        QTest::newRow("two decimals lose commas") << "1,234.50" << false << true << "1234.50";
        // The text is not filled up to two decimals; it stays as typed.
        QTest::newRow("two decimals kept") << "12.5" << false << true << "12.5";
    }
    void amountPresentation()
    {
        QFETCH(QString, typed);
        QFETCH(bool, zero);
        QFETCH(bool, typing);
        QTEST(ExpensesNewPage::presentAmount(typed, zero, typing), "shown");
    }

    void formChecksInOrder()
    {
        // The right to create and nothing more, so that the form hides or refuses what needs the
        // others.
        ExpensesAccess viewer =
            ExpensesAccess::fromPermissionCodes(false, codes({"expenses.create"}));
        auto *form = host(new ExpensesNewPage(viewer), {800, 700});
        QTRY_VERIFY(!form->isLoading());
        QVERIFY(form->loadError().isEmpty());
        // Without "expenses.categories" there is no "Add new Category".
        QCOMPARE(form->categoryBox()->count(), 2);
        // Without the right to approve there is one plain save button. With it,
        // screensFitTheirWindow finds "expenseSaveDraft" and "expenseApprovePay" instead.
        QVERIFY(findByName<QWidget>(form, "expenseSave"));
        QVERIFY(!form->findChild<QWidget *>("expenseApprovePay"));
        QCOMPARE(form->currentCurrency(), QStringLiteral("USD"));
        // The first account in the form's currency is chosen without any action of the user.
        QCOMPARE(form->selectedAccount(), std::optional<qint64>(1));
        QCOMPARE(form->accountBox()->count(), 2); // the inactive USD account is offered too
        // The label joins the name and the balance, grouped and with two decimals: 1234.5 shows as
        // "1,234.50 $".
        QCOMPARE(form->accountBox()->itemText(0), QStringLiteral("Cash 1,234.50 $"));

        waitForTask(form->save());
        QTRY_COMPARE(toastText(), QStringLiteral("Please select Category"));
        form->selectCategory(1);
        // Called directly because the button does not exist for this user; save() must still
        // refuse by itself. No amount has been entered yet, so the right is checked before the
        // amount.
        waitForTask(form->save(true));
        QTRY_COMPARE(toastText(),
                     QStringLiteral("You do not have permission to approve expenses."));
        form->changeCurrency(QStringLiteral("SLSH"));
        // The chosen dollar account cannot pay in shillings, so changing the currency moves the
        // choice to the first account that fits.
        QCOMPARE(form->selectedAccount(), std::optional<qint64>(2));
        // A currency without decimals: what is typed stays until the field is left, then it
        // is rounded half away from zero.
        typeText(form->amountField(), QStringLiteral("12.50"));
        QCOMPARE(form->amountField()->text(), QStringLiteral("12.50"));
        // Sent by hand in place of moving the focus away, which is the moment the rounding waits
        // for.
        Q_EMIT form->amountField()->editingFinished();
        QCOMPARE(form->amountField()->text(), QStringLiteral("13"));
        form->changeCurrency(QStringLiteral("USD"));
        form->amountField()->setText(QStringLiteral("12.49"));
        // Changing the currency presents the amount again under the new rule at once, without the
        // field being left: 12.49 becomes 12.
        form->changeCurrency(QStringLiteral("SLSH"));
        QCOMPARE(form->amountField()->text(), QStringLiteral("12"));
        form->changeCurrency(QStringLiteral("EUR")); // not enabled: the base
        QCOMPARE(form->currentCurrency(), QStringLiteral("USD"));
        QCOMPARE(form->selectedAccount(), std::optional<qint64>(1));
        // Zero is refused as well as an empty field, and this check comes after the category,
        // which is chosen by now.
        form->amountField()->setText(QStringLiteral("0"));
        waitForTask(form->save());
        QTRY_COMPARE(toastText(), QStringLiteral("Enter a valid Amount (> 0)"));
        // None of the refused saves may have reached the server.
        QVERIFY(m_server.requestsTo("POST", "expenses/").isEmpty());
        saveScreenshot(m_host.get(), QStringLiteral("expenses_new_form_light"));
    }

    void approveAndPayRetriedMakesOneExpense()
    {
        // Counts the approvals so that the first is refused and the next accepted, as when the
        // account is topped up between two tries.
        int approvals = 0;
        m_server.on("POST", "expenses/", FakeReply::json(201, j("{'id':41,'status':'DRAFT'}")));
        // The second try is expected to update the draft already made; without this route it could
        // not get through.
        m_server.on("PATCH", "expenses/41/", FakeReply::json(200, j("{'id':41}")));
        m_server.on("POST", "expenses/41/approve/", [&approvals](const FakeRequest &) {
            return ++approvals == 1 ? FakeReply::json(400, j("{'detail':['Insufficient balance']}"))
                                    : FakeReply::json(200, j("{}"));
        });
        auto *form = host(new ExpensesNewPage(ExpensesAccess::admin()), {800, 700});
        QTRY_VERIFY(!form->isLoading());
        // The entry for adding comes first for a user allowed to add categories, which moves the
        // real ones down by one row.
        QCOMPARE(form->categoryBox()->itemText(0), QStringLiteral("Add new Category"));
        QCOMPARE(form->categoryBox()->itemText(1), QStringLiteral("Repairs (REP)"));
        form->selectCategory(2);
        typeText(form->amountField(), QStringLiteral("1,250"));
        // A currency with two decimals loses its commas as it is typed, so "1,250" stands as
        // "1250".
        QCOMPARE(form->amountField()->text(), QStringLiteral("1250"));
        bool saved = false;
        connect(form, &ExpensesNewPage::saved, this, [&saved] { saved = true; });
        const int changes = expensesRefreshSignal().value();

        // Approving and paying takes two requests, create and then approve. Here the first
        // succeeds and the second fails, which leaves a draft on the server.
        waitForTask(form->save(true));
        QTRY_COMPARE(toastText(), QStringLiteral("HTTP 400 • detail: Insufficient balance"));
        QVERIFY(!saved);
        QVERIFY(!form->isSaving());
        // The id of that draft is kept in the form. It is what keeps the next try from making a
        // second expense.
        QCOMPARE(form->createdExpenseId(), std::optional<qint64>(41));
        const QJsonObject approve =
            m_server.requestsTo("POST", "expenses/41/approve/").first().jsonObject();
        // No note was typed, so the standard one is sent, and no payments are listed.
        QCOMPARE(approve, obj("{'approve':true,'note':'Expense payment'}"));

        waitForTask(form->save(true));
        QVERIFY(saved);
        // Over both tries there is one create, one update and two approvals.
        QCOMPARE(m_server.requestsTo("POST", "expenses/").size(), 1);
        QCOMPARE(m_server.requestsTo("PATCH", "expenses/41/").size(), 1);
        QCOMPARE(approvals, 2);
        // Two tries raise the refresh signal once in all, so open lists do not reload twice for
        // one expense.
        QCOMPARE(expensesRefreshSignal().value(), changes + 1);
        QCOMPARE(m_server.requestsTo("POST", "expenses/").first().jsonObject().value("amount"),
                 QJsonValue("1250"));
    }

    // A new expense starts in the business's base currency, not the dollar.
    void newExpenseStartsAtTheBase()
    {
        // Set before the form is built, because the form takes the base from the settings it
        // loads.
        m_base = QStringLiteral("SLSH");
        auto *form = host(new ExpensesNewPage(ExpensesAccess::admin()), {800, 700});
        QTRY_VERIFY(!form->isLoading());
        QCOMPARE(form->currentCurrency(), QStringLiteral("SLSH"));
        // Account 2 is the shilling account, so the account follows the starting currency too.
        QCOMPARE(form->selectedAccount(), std::optional<qint64>(2));
    }

    // A create that got no answer is looked for before anything is sent again: found, it is
    // the expense of the form, and no second one is made.
    void aCreateWithoutAnAnswerIsReadBack()
    {
        // Counts the creates that reach the server, including the one whose answer comes too late.
        std::atomic<int> posts{0};
        m_server.on("POST", "expenses/", [&posts](const FakeRequest &) {
            ++posts;
            // The server does make the expense but answers after 3000 ms, long past the 800 ms
            // deadline below. To the form this looks like a lost request.
            return FakeReply::json(201, j("{'id':52}")).delayed(3000);
        });
        // Stands for whether the list can be read: false makes reading back fail, true shows the
        // expense that was made.
        std::atomic<bool> arrived{false};
        m_server.on("GET", "expenses/", [&arrived](const FakeRequest &) {
            if (!arrived) return FakeReply::json(500, j("{'detail':'Server busy'}"));
            // The entry agrees with the form in amount, currency, category and account, with 1250
            // written as "1250.00", so amounts must be compared by value and not as text.
            return FakeReply::json(200, j("[{'id':52,'amount':'1250.00','currency':'USD',"
                                          "'category':2,'pay_from':1,'status':'DRAFT'}]"));
        });
        // The list is merged from three sources, so these two must answer as well or the read
        // could fail for another reason.
        m_server.on("GET", "service-usages/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "service-expenses/", FakeReply::json(200, j("[]")));
        m_server.on("PATCH", "expenses/52/", FakeReply::json(200, j("{'id':52}")));
        auto *form = host(new ExpensesNewPage(ExpensesAccess::admin()), {800, 700});
        QTRY_VERIFY(!form->isLoading());
        form->selectCategory(2);
        typeText(form->amountField(), QStringLiteral("1250"));
        bool saved = false;
        connect(form, &ExpensesNewPage::saved, this, [&saved] { saved = true; });
        {
            // The short deadline ends with this block, so the second save runs with the usual one.
            const ShortDeadline deadline(800);
            waitForTask(form->save(), 10000);
        }
        // No answer and the list could not be read: nothing is known, nothing is claimed.
        QVERIFY(!saved);
        QVERIFY(!form->isSaving());
        // One create was sent and its fate is unknown, so the form must not simply send it again.
        QCOMPARE(posts.load(), 1);
        QVERIFY(!form->createdExpenseId());

        arrived = true;
        // The second save looks in the list first, finds number 52 there, takes it as its own and
        // updates it. The count of creates stays at 1.
        waitForTask(form->save());
        QVERIFY(saved);
        QCOMPARE(posts.load(), 1);
        QCOMPARE(form->createdExpenseId(), std::optional<qint64>(52));
        QCOMPARE(m_server.requestsTo("PATCH", "expenses/52/").size(), 1);
    }

    // A category create that got no answer is looked for in the categories read again.
    void aCategoryWithoutAnAnswer_data() { addArrivalRows(); }
    void aCategoryWithoutAnAnswer()
    {
        QFETCH(bool, arrived);
        // The late answer makes the client give up while the server has the request, as in
        // aCreateWithoutAnAnswerIsReadBack.
        m_server.on("POST", "expense-categories/",
                    FakeReply::json(201, j("{'id':7,'name':'Fuel'}")).delayed(3000));
        auto *form = host(new ExpensesNewPage(ExpensesAccess::admin()), {800, 700});
        QTRY_VERIFY(!form->isLoading());
        const bool held = arrived;
        // Registered only after the form has loaded, so the form starts from the categories of
        // setUp and sees this reply when it reads them again.
        m_server.on("GET", "expense-categories/", [this, held](const FakeRequest &) {
            // The new category shows only once the create has been received, and only in the rows
            // where it arrived. Showing it earlier would let the form find it without creating
            // anything.
            const bool sent = !m_server.requestsTo("POST", "expense-categories/").isEmpty();
            return FakeReply::json(200, held && sent ? j("[{'id':2,'name':'Repairs'},"
                                                         "{'id':7,'name':'Fuel'}]")
                                                     : j("[{'id':2,'name':'Repairs'}]"));
        });
        // Leaves any other dialog alone. The scope takes the answer away again at the end of the
        // test.
        DialogResponder::Scope answer([](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("addCategoryDialog")) return;
            // Lower case and a trailing blank on purpose: the search must still recognise the
            // server's "Fuel" as this name.
            findByName<QLineEdit>(dialog, "newCategoryName")->setText(QStringLiteral("fuel "));
            dialog->accept();
        });
        {
            const ShortDeadline deadline(800);
            waitForTask(form->addNewCategory(), 10000);
        }
        // Whether or not the category is found, the create is not repeated.
        QCOMPARE(m_server.requestsTo("POST", "expense-categories/").size(), 1);
        // Found, it is selected as if the create had answered. Not found, nothing is selected and
        // the failure is told, so the toast and the selection never come together.
        QCOMPARE(form->selectedCategory(), arrived ? std::optional<qint64>(7) : std::nullopt);
        QCOMPARE(toastText().startsWith(QStringLiteral("Create category failed: ")), !arrived);
    }

    // With a shilling base, the services screens and the expenses module show a product
    // expense's cost as the same shilling amount, read as it stands: no dollar rate is used.
    void servicesAndExpensesAgreeInAShillingBusiness()
    {
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'KES','enabled_currencies':['KES'],"
                                           "'services_enabled':true}")));
        // A rate to the dollar is on offer, so using it by mistake would succeed and show: 8.75 x
        // 0.0078125 is about 0.07, not 8.75.
        m_server.on("GET", "payments/fxrates/latest/", [](const FakeRequest &r) {
            if (r.queryValue("base") == "KES" && r.queryValue("quote") == "USD")
                return FakeReply::json(200, j("{'rate':'0.0078125'}"));
            return FakeReply::json(404, j("{'detail':'none'}"));
        });
        // Each scope needs a child of its own to be looked up from. Both stand in one window and
        // read the same settings.
        auto *expensesChild = new QWidget;
        auto *expenses = new ExpensesCurrencyScope(expensesChild);
        auto *servicesChild = new QWidget;
        auto *services = new ServicesCurrencyScope(servicesChild);
        auto *both = new QWidget;
        auto *column = new QVBoxLayout(both);
        column->addWidget(expenses);
        column->addWidget(services);
        host(both);
        QTRY_VERIFY(ExpensesCurrency::of(expensesChild).loaded());
        QTRY_VERIFY(ServicesCurrency::of(servicesChild).loaded);

        // 2 x 4.375 = 8.75 exactly, so no rounding can hide a difference between the two modules.
        const QJsonObject usage =
            obj("{'id':4,'status':'APPROVED','lines':[{'qty':'2','unit_cost_usd':'4.375'}]}");
        const QJsonObject row = ExpensesApi::productRow(usage, QStringLiteral("KES"));
        QCOMPARE(row.value("currency").toString(), QStringLiteral("KES"));
        const ExpensesCurrencyData money = ExpensesCurrency::of(expensesChild);
        const ServicesCurrencyData figures = ServicesCurrency::of(servicesChild);
        QCOMPARE(money.baseAmountOfRow(row), std::optional(d("8.75")));
        const QString expensesText = money.money(money.baseAmountOfRow(row)->toDouble(), "KES");
        QCOMPARE(expensesText, QStringLiteral("8.75KSh"));
        // The names speak of dollars, but in this business the figure is in shillings already, so
        // both modules must show the same text and chart value.
        QCOMPARE(figures.moneyFromUsd(service_records::usageTotalUsd(usage)), expensesText);
        QCOMPARE(figures.chartValueFromUsd(d("8.75")), money.chartValueFromBase(8.75));
        // Equal texts could still come from a conversion there and back, so the requests are
        // checked too: nobody asked for a rate to the dollar.
        for (const FakeRequest &r : m_server.requestsTo("GET", "payments/fxrates/latest/"))
            QVERIFY(r.queryValue(QStringLiteral("quote")) != QStringLiteral("USD"));
    }

    void formLoadFailureOffersRetry()
    {
        // Only the accounts fail; the categories still answer. One missing part is enough for the
        // form to report a failed load and offer a retry.
        m_server.on("GET", "payments/accounts/", FakeReply::json(503, j("{'detail':'down'}")));
        auto *form = host(new ExpensesNewPage(ExpensesAccess::admin()), {800, 600});
        QTRY_VERIFY(!form->isLoading());
        QCOMPARE(form->loadError(), QStringLiteral("Load failed: HTTP 503 • detail: down"));
        QVERIFY(showsText(form, QStringLiteral("Retry")));
    }

    // New and Edit Expense close only by their own Close: a press on the dim beside them or
    // Escape keeps the dialog and what was typed, before a save and after a failed one.
    void expenseDialogsIgnoreOutsidePresses_data()
    {
        // Both dialogs hold the same form but save differently: the new one posts to "expenses/",
        // the editor patches expense 3.
        QTest::addColumn<bool>("editor");
        QTest::newRow("new") << false;
        QTest::newRow("edit") << true;
    }
    void expenseDialogsIgnoreOutsidePresses()
    {
        QFETCH(bool, editor);
        // Both saves fail, so the form stays open with its input and can be tested again
        // afterwards.
        m_server.on("POST", "expenses/", FakeReply::json(503, j("{'detail':'down'}")));
        m_server.on("PATCH", "expenses/3/", FakeReply::json(503, j("{'detail':'down'}")));
        OpenedExpenseDialog opened = openExpenseDialog(editor);
        QVERIFY(opened.dialog && opened.form && !opened.form->isLoading());
        TilloraDialogShell *dialog = opened.dialog;
        ExpensesNewPage *form = opened.form;
        // The vendor text is the witness: if the dialog were closed or built again, it would be
        // lost.
        auto *vendor = findByName<QLineEdit>(form, "expenseVendor");
        typeText(vendor, QStringLiteral("Typed vendor"));
        const auto pressOutside = [&] {
            QWidget *dim = m_host->findChild<QWidget *>(QStringLiteral("tilloraDialogBarrier"));
            QVERIFY(dim);
            // A point in the corner of the dim, away from the dialog in the middle.
            QTest::mouseClick(dim, Qt::LeftButton, {}, QPoint(4, 4));
            pressKey(vendor, Qt::Key_Escape);
            // Gives a close that is only queued the time to happen, so that the checks below would
            // see it.
            QTest::qWait(30);
            QVERIFY(dialog->isVisible());
            QCOMPARE(vendor->text(), QStringLiteral("Typed vendor"));
            QCOMPARE(QApplication::activeModalWidget(), dialog); // nothing asked
        };
        pressOutside();
        // The category and the amount must be valid, or save() would stop at its own checks and no
        // failed request would come about.
        form->selectCategory(1);
        typeText(findByName<QLineEdit>(form, "expenseAmount"), QStringLiteral("25"));
        waitForTask(form->save());
        // Makes sure the save really reached the server, so the second round of presses comes
        // after a failed save and not a refused one.
        QVERIFY(
            !m_server.requestsTo(editor ? "PATCH" : "POST", editor ? "expenses/3/" : "expenses/")
                 .isEmpty());
        pressOutside();
        // The form's own way to close still works. The task then ends with false, since nothing
        // was saved.
        Q_EMIT form->closeRequested();
        QCOMPARE(waitForTask(std::move(opened.opening)), false);
    }

    // Opened in light, New and Edit Expense follow a switch to dark and back.
    void expenseDialogsFollowThemeSwitch_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::newRow("new") << false;
        QTest::newRow("edit") << true;
    }
    void expenseDialogsFollowThemeSwitch()
    {
        QFETCH(bool, editor);
        // The dialog has to be built in light, so that what is tested is the switch and not a
        // start in dark.
        useAppearance(false);
        OpenedExpenseDialog opened = openExpenseDialog(editor);
        QVERIFY(opened.dialog && opened.form && !opened.form->isLoading());
        ExpensesNewPage *form = opened.form;
        checkFollowsTheme(m_host.get(), editor ? QStringLiteral("expenses_edit_dialog")
                                               : QStringLiteral("expenses_new_dialog"));
        // The next tests expect light again, and the appearance is shared by the whole
        // application.
        useAppearance(false);
        Q_EMIT form->closeRequested();
        QCOMPARE(waitForTask(std::move(opened.opening)), false);
    }

    // ---- widths ---------------------------------------------------------------------------
    // The list (with its Action column, the way to approve) and the New and Edit Expense
    // dialogs keep every control inside the window at 420, 800 and 1400 px; from 720 px the
    // form puts Category beside Currency.
    void screensFitTheirWindow_data() { addFitRows(); }
    void screensFitTheirWindow()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Puts the appearance back at the end of the test, also when a check returns early.
        const InAppearance appearance(dark);
        // The long vendor name and the large shilling amount press on the columns, so a layout
        // that fits only short texts fails here.
        m_server.on("GET", "expenses/",
                    FakeReply::json(200, j("[{'id':3,'expense_date':'2026-12-02','currency':'SLSH',"
                                           "'amount':'425000','amount_base':'50','vendor':"
                                           "'Generator service and repairs for the main shop',"
                                           "'category_name':'Repairs','pay_from_name':'Shilling',"
                                           "'status':'DRAFT'}]")));
        m_server.on("GET", "service-usages/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "service-expenses/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "recurring-expenses/", FakeReply::json(200, j("[]")));
        m_server.on("GET", "business-settings/me/",
                    FakeReply::json(200, j("{'base_currency':'USD','enabled_currencies':['USD',"
                                           "'SLSH'],'services_enabled':true}")));
        auto *screen = host(
            new ExpensesScreen(QStringLiteral("/expenses"), ExpensesAccess::admin()), {width, 900});
        ExpensesPage *page = nullptr;
        // The page may not exist yet when the screen is shown, so each turn of the wait looks it
        // up again. It must also hold the row, since the action to check belongs to a row.
        QTRY_VERIFY((page = screen->findChild<ExpensesPage *>()) && !page->isLoading() &&
                    !page->rows().isEmpty());
        QTest::qWait(50); // the layout settles
        const QRect window = m_host->rect();
        // Maps the widget into the window and asks for its whole rectangle, so a control cut off
        // at the edge counts as outside.
        const auto inside = [&window, this](const QWidget *w) {
            const QRect r(w->mapTo(m_host.get(), QPoint(0, 0)), w->size());
            return w->isVisible() && window.contains(r);
        };
        if (page->isWide()) {
            QTableView *table = page->table();
            // The right edge of the Action column, measured in the visible part of the table.
            // Beyond the viewport's width it could be reached only by scrolling sideways.
            const int right = table->columnViewportPosition(ExpenseRowsModel::Action) +
                              table->columnWidth(ExpenseRowsModel::Action);
            QVERIFY2(right <= table->viewport()->width(),
                     qPrintable(QStringLiteral("Action ends at %1 of %2")
                                    .arg(right)
                                    .arg(table->viewport()->width())));
        } else {
            // Narrow windows show cards in place of the table, and there the approve button is the
            // control that must stay in reach.
            QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("expenseCardApprove")));
            QVERIFY(inside(page->findChild<QWidget *>(QStringLiteral("expenseCardApprove"))));
        }
        if (!checkFits(m_host.get(), QStringLiteral("expenses_list"), width, 900, dark)) return;

        // Finds the open dialog, measures it and asks it to close. The caller still awaits the
        // dialog's task afterwards.
        const auto formDialog = [&](const QString &dialogName, const QString &name,
                                    const QStringList &buttons) {
            // A guarded pointer, because the form can be deleted with its dialog while events are
            // being processed.
            QPointer<ExpensesNewPage> form;
            const auto find = [&form, &dialogName, this] {
                // The dialog may be a window of its own or a child inside the test window, so both
                // places are searched.
                QList<QWidget *> roots = QApplication::topLevelWidgets();
                roots << m_host.get();
                for (QWidget *root : roots) {
                    QWidget *shell = root->objectName() == dialogName
                                         ? root
                                         : root->findChild<QWidget *>(dialogName);
                    if (shell && shell->isVisible()) form = shell->findChild<ExpensesNewPage *>();
                    if (form) return true;
                }
                return false;
            };
            QTRY_VERIFY(find());
            QTRY_VERIFY(!form->isLoading());
            QTest::qWait(50);
            // This is the dialog's own window, or the test window when the dialog is embedded in
            // it. The positions below are measured against it.
            QWidget *dialog = form->window();
            // Climbs to the shell around the form, so that the fit is checked for the dialog
            // alone. If there is none, the whole window is checked.
            QWidget *shell = form;
            while (shell && !qobject_cast<TilloraDialogShell *>(shell))
                shell = shell->parentWidget();
            QVERIFY(checkFits(shell ? shell : dialog, name, width, 900, dark));
            for (const QString &button : buttons) {
                QWidget *b = findByName(form, button);
                QVERIFY(b);
                const QRect r(b->mapTo(dialog, QPoint(0, 0)), b->size());
                // A dialog with its own window has other coordinates than the test window, so the
                // second part applies only when both are the same.
                QVERIFY2(b->isVisible() && dialog->rect().contains(r) &&
                             (dialog != m_host.get() || window.contains(r)),
                         qPrintable(button));
            }
            const QWidget *category = findByName(form, "expenseCategory");
            const QWidget *currency = findByName(form, "expenseCurrency");
            // Two fields stand in one row when their tops are level.
            const bool sideBySide = category->mapTo(dialog, QPoint(0, 0)).y() ==
                                    currency->mapTo(dialog, QPoint(0, 0)).y();
            QCOMPARE(sideBySide, width >= 720);
            // The form's card stands in the middle of the dialog, not against its left side.
            const QWidget *card = findByName(form, "expensesNewCard");
            QVERIFY(card);
            // The space left of the card is compared with what remains on its right, with 2 px
            // allowed for rounding. The width is bounded too: a form 500 px wide needs a card of
            // at least 500 - 32 - 2 = 466 px, one of 800 px needs 618 px.
            const int left = card->mapTo(form, QPoint(0, 0)).x();
            const int right = form->width() - left - card->width();
            QVERIFY2(qAbs(left - right) <= 2,
                     qPrintable(QStringLiteral("card margins %1 and %2").arg(left).arg(right)));
            // ... and as wide as the room allows, up to 620 px, not as narrow as its fields.
            QVERIFY2(
                card->width() >= qMin(620, form->width() - 32) - 2,
                qPrintable(
                    QStringLiteral("card %1 wide in %2").arg(card->width()).arg(form->width())));
            // Ends the dialog's task, which the caller is about to await.
            Q_EMIT form->closeRequested();
        };
        // Kept in a variable while the dialog is measured, because it ends only when the dialog
        // closes.
        QCoro::Task<bool> creating = showExpenseCreateDialog(screen, ExpensesAccess::admin());
        formDialog(QStringLiteral("expenseCreateDialog"), QStringLiteral("expenses_new_dialog"),
                   {"expenseSaveDraft", "expenseApprovePay", "expenseClose"});
        waitForTask(std::move(creating));
        // Closed widgets may still be waiting for deletion. Clearing them now keeps the first
        // dialog out of the search for the second.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoro::Task<bool> editing =
            showExpenseEditorDialog(screen, ExpensesAccess::admin(), page->rows().first());
        // The editor has a plain save in place of the draft and approve buttons.
        formDialog(QStringLiteral("expenseEditorDialog"), QStringLiteral("expenses_edit_dialog"),
                   {"expenseSave", "expenseClose"});
        waitForTask(std::move(editing));
    }

    // ---- the shell ------------------------------------------------------------------------
    void shellDockedAndDrawer_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void shellDockedAndDrawer()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        auto *screen =
            host(new ExpensesScreen(QStringLiteral("/expenses/products"), ExpensesAccess::admin()));
        QTRY_COMPARE(screen->title(), QStringLiteral("Product / Service Expenses"));
        QCOMPARE(screen->navigator()->currentRouteName(), QStringLiteral("/expenses/products"));
        // The default window of 1280 px is wide enough for the docked sidebar; at 999 px below it
        // becomes a drawer.
        QVERIFY(screen->frame()->isWide());
        QStringList titles;
        for (const TilloraSidebarItem &item : screen->frame()->entries())
            titles << item.title;
        // An admin sees every entry, in this order, with the way home as the last one.
        QCOMPARE(titles, (QStringList{"Dashboard", "Expenses List", "Product / Service",
                                      "New Expense", "Monthly Expenses", "Back Home"}));
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        // Widgets of a page already replaced would otherwise still stand in the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        saveScreenshot(m_host.get(), QStringLiteral("expenses_shell_docked") + suffix);

        m_host->resize(999, 700);
        QTRY_VERIFY(!screen->frame()->isWide());
        screen->frame()->openDrawer();
        QTRY_VERIFY(screen->frame()->isDrawerOpen());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        saveScreenshot(m_host.get(), QStringLiteral("expenses_shell_drawer") + suffix);

        // Navigates without a handle on the screen, so this also shows that the helper reaches the
        // screen now open, with the drawer open as well.
        ExpensesNav::goRoot(QStringLiteral("/expenses/monthly"));
        QTRY_COMPARE(screen->title(), QStringLiteral("Monthly Expenses"));
        useAppearance(false);
    }

    void shellReachesServicesThroughTheSeam()
    {
        // Declared before the guard below, so it is destroyed after it: the factory that holds a
        // reference to it is replaced while it still exists.
        HostedServicesRequest seen;
        // The app's own pages come back whatever happens here: an unwired seam is a fault.
        const auto restore = qScopeGuard([] { installModuleSeams(); });
        // Stands in for the services module and records what it is asked for, so the request can
        // be checked without the real page.
        ExpensesSeams::setServicesPageFactory([&seen](const HostedServicesRequest &r, QWidget *) {
            seen = r;
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("hostedPage"));
            return page;
        });
        // An editor only, so the derived services access has the single code compared below.
        ExpensesAccess access =
            ExpensesAccess::fromPermissionCodes(false, codes({"expenses.edit"}));
        auto *screen = host(new ExpensesScreen(QStringLiteral("/expenses/products/new"), access));
        // Checked without waiting: the page for the first route is asked for while the screen is
        // being set up.
        QCOMPARE(seen.page, HostedServicesPage::productExpense);
        QCOMPARE(seen.access.permissions(), codes({"services.usage.create"}));
        // The id is passed as text to show that it reaches the factory as the number 12. With a
        // usage to open, the title changes from "New Product Expense" to "Product Expense".
        screen->navigator()->replaceAll(QStringLiteral("/expenses/products/new"),
                                        {{"usageId", "12"}});
        QTRY_COMPARE(seen.usageId, std::optional<qint64>(12));
        QTRY_COMPARE(screen->title(), QStringLiteral("Product Expense"));
    }

    void chooserRoutesProductAndService()
    {
        auto *screen =
            host(new ExpensesScreen(QStringLiteral("/expenses"), ExpensesAccess::admin()));
        // Set before the dialog is opened, since the wait below blocks until the dialog has been
        // answered.
        DialogResponder::set(
            [](QDialog *dialog) { click(findByName<QWidget>(dialog, "expenseTypeService")); });
        const auto result =
            waitForTask(showExpenseCreateTypeDialog(screen, ExpensesAccess::admin()));
        // The service choice gives true, while a dismissed dialog gives no value, as the last
        // check shows.
        QCOMPARE(result, std::optional<bool>(true));
        QTRY_COMPARE(screen->navigator()->currentRouteName(),
                     QStringLiteral("/expenses/services/new"));
        // The chosen form replaces the list at the root and is not stacked on it, so there is
        // nothing to go back to.
        QCOMPARE(screen->navigator()->depth(), 1);
        DialogResponder::set([](QDialog *dialog) { dialog->reject(); });
        QCOMPARE(waitForTask(showExpenseCreateTypeDialog(screen, ExpensesAccess::admin())),
                 std::nullopt);
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc file has to be included here after
// it, or its signals and slots would be missing at link time.
MIRVANTO_TEST_MAIN(TestExpensesShell)
#include "tst_expenses_shell.moc"

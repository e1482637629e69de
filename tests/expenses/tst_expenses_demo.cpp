// The expenses module in the program's window against the demo backend: the employee with
// "expenses.view" opens it from the dashboard tile; the owner saves a money expense from the
// sidebar's "New Expense" and finds it on the server, works through the list, watches the
// dashboard follow a new expense, and keeps a monthly template from its draft to switching it
// off.

#include "app/mirvanto_app.h"
#include "app/mirvanto_bootstrap.h"
#include "auth/session_fixture.h"
#include "core/money/decimal.h"
#include "core/utils/lenient.h"
#include "features/admin/expenses/expenses_api.h"
#include "features/admin/expenses/expenses_dashboard_page.h"
#include "features/admin/expenses/expenses_new_page.h"
#include "features/admin/expenses/expenses_page.h"
#include "features/admin/expenses/expenses_recurring_page.h"
#include "features/admin/expenses/expenses_screen.h"
#include "features/admin/expenses/models/expense_dashboard.h"
#include "features/admin/expenses/models/expense_rows.h"
#include "features/admin/home/admin_dashboard_screen.h"
#include "features/admin/sales/data/sales_offline_sync.h"
#include "features/auth/login_screen.h"
#include "features/employee/employee_dashboard_screen.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_module_frame.h"
#include "support/demo_backend_process.h"
#include "support/network_watch.h"
#include "support/session_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

// Drives the real application window through the expenses module while one demo backend process
// serves the whole class. Qt Test runs the private slots in their declared order, and what one
// slot saves on the server is still there for the next, so checks on totals compare before and
// after rather than fixed figures. Each slot signs in through a fresh window, reaches a page by
// tile, route or sidebar, and signs out at its end. Dialogs are answered by a DialogResponder
// callback, which has to be set before the action that opens the dialog and is cleared once the
// result has arrived.
class TestExpensesDemo : public TestCase
{
    Q_OBJECT

public:
    TestExpensesDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    // Started in initTestCase and stopped in cleanupTestCase, so its data outlives each single
    // test.
    DemoBackendProcess m_backend;
    QString m_url;
    // Replaced by every signIn; pointers to pages or screens found in an earlier window must not
    // be kept across that call.
    std::unique_ptr<MirvantoBootstrap> m_window;

    // Gives null until the window and its app exist, which lets the polling checks in signIn call
    // it while startup is still going on.
    Navigator *nav() const
    {
        return m_window && m_window->app() ? m_window->app()->navigator() : nullptr;
    }

    // Builds a new window at the login route, types the credentials and returns once the home
    // route is the only one on the stack. The home argument must be the route that this user's
    // role lands on, such as "/admin" for the owner.
    void signIn(const QString &user, const QString &home)
    {
        // Destroyed before the next window is built; the assignment alone would construct the new
        // window while the old one still existed.
        m_window.reset();
        m_window = std::make_unique<MirvantoBootstrap>(QStringList{QStringLiteral("#/auth/login")});
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->isReady());
        LoginScreen *screen = nullptr;
        // The assignment sits inside the polled expression, so each retry searches again and
        // screen holds the login form that passed the check.
        QTRY_VERIFY((screen = m_window->findChild<LoginScreen *>()) && screen->isVisible());
        typeText(findByName<TilloraTextField>(screen, "identityField")->lineEdit(), user);
        typeText(findByName<TilloraTextField>(screen, "passwordField")->lineEdit(),
                 QStringLiteral("demo-") + user);
        click(findByName(screen, "loginButton"));
        // Compares the whole stack, so a login route left underneath the home route would fail
        // here as well as a wrong home.
        QTRY_VERIFY_WITH_TIMEOUT(nav() && nav()->routeNames() == QStringList{home}, 10000);
        QVERIFY(waitForTheSignedInBranch());
    }

    // Taps the sidebar entry whose title matches exactly. An unknown title does nothing and
    // reports nothing, so callers confirm the move by waiting for the screen's title or for the
    // page to load.
    static void openEntry(ExpensesScreen *screen, const QString &title)
    {
        for (const TilloraSidebarItem &item : screen->frame()->entries())
            if (item.title == title) item.onTap();
    }

    // The full text of a page's label (cut ones keep it as their tool tip).
    static QString shown(const QWidget *root, const QString &name)
    {
        auto *label = root->findChild<QLabel *>(name);
        // A missing label reads as an empty string, so a comparison with the expected text fails,
        // or keeps polling, instead of dereferencing null.
        if (!label) return {};
        return label->toolTip().isEmpty() ? label->text() : label->toolTip();
    }

    // Answers null for a screen that exists but is not visible, so callers poll it until the
    // module is really on show.
    ExpensesScreen *expensesScreen() const
    {
        auto *screen = m_window->findChild<ExpensesScreen *>();
        return screen && screen->isVisible() ? screen : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here skips every test of the class, since none of them can run without the
        // backend.
        if (!DemoBackendProcess::available()) QSKIP("MIRVANTO_DEMO_BACKEND is not set");
        QString error;
        QVERIFY2(m_backend.start(&error), qPrintable(error));
        m_url = m_backend.url();
        // Needs the URL of the running backend, so it comes after the start and before the first
        // window is made.
        resetSession(m_url);
    }

    void cleanupTestCase()
    {
        DialogResponder::clear();
        // The window goes before the backend, so no page is left that could still send requests to
        // a stopped process.
        m_window.reset();
        // After a skipped start there is nothing to stop, hence the same availability test as in
        // initTestCase.
        if (DemoBackendProcess::available()) QVERIFY(m_backend.stop());
    }

    // Checks the limited view of the module: the route stacked on the employee's home, the access
    // flags and the exact sidebar. The wait for the tile comes first because the labels may not
    // list "Expenses" yet when the home screen appears.
    void theEmployeeOpensExpensesFromTheTile()
    {
        signIn(QStringLiteral("employee"), QStringLiteral("/employee"));
        EmployeeDashboardScreen *home = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((home = m_window->findChild<EmployeeDashboardScreen *>()) &&
                                     home->tileLabels().contains("Expenses"),
                                 10000);
        // The position among the labels is used as the position among the grid's tiles, so both
        // lists have to keep the same order.
        const int index = int(home->tileLabels().indexOf("Expenses"));
        click(home->tileGrid()->tiles().at(index));
        QTRY_COMPARE(nav()->routeNames(), (QStringList{"/employee", "/employee/expenses"}));
        ExpensesScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = expensesScreen()), 10000);
        QCOMPARE(screen->access().homeRoute(), QStringLiteral("/employee"));
        QVERIFY(screen->access().canViewExpenses());
        QVERIFY(!screen->access().canCreate());
        // The demo employee may read reports: the module opens on its dashboard.
        QTRY_COMPARE(screen->title(), QStringLiteral("Expenses Dashboard"));
        QStringList entries;
        for (const TilloraSidebarItem &item : screen->frame()->entries())
            entries << item.title;
        // The full list is compared, order included: "New Expense" must be absent, in line with
        // canCreate() being false, and "Back Home" must come last.
        QCOMPARE(entries,
                 (QStringList{"Dashboard", "Expenses List", "Product / Service", "Back Home"}));
        // Lets running requests finish so that the screenshot shows loaded content and the logout
        // does not cut into them.
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        saveScreenshot(m_window.get(), QStringLiteral("expenses_employee_entry"));
        waitForTask(authProvider()->logout());
    }

    // Follows one expense from the sidebar through two dialogs to the server, then reads it back
    // with ExpensesApi instead of trusting what the window shows.
    void theOwnerSavesAMoneyExpenseFromTheSidebar()
    {
        // The employee's test ran in this same process, so the permission state is reset before
        // another user signs in.
        EmployeePermissionsProvider::resetForTests();
        signIn(QStringLiteral("owner"), QStringLiteral("/admin"));
        nav()->push(QStringLiteral("/admin/expenses"), {{"_routeValue", "/expenses"}});
        ExpensesScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = expensesScreen()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);

        bool formShown = false;
        // One callback serves both dialogs: the type dialog comes first and its click leads on to
        // the create dialog, for which the callback runs again. Dialogs with other names are left
        // alone. formShown is captured by reference and proves later that the second dialog was
        // reached.
        DialogResponder::set([&formShown](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("expenseTypeDialog")) {
                click(findByName<QWidget>(dialog, "expenseTypeMoney"));
                return;
            }
            if (dialog->objectName() != QStringLiteral("expenseCreateDialog")) return;
            formShown = true;
            auto *form = findByName<ExpensesNewPage>(dialog, "expensesNewPage");
            // The category can only be chosen once the form has finished loading, so this wait has
            // to precede selectCategory.
            QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), 10000);
            form->selectCategory(3);
            typeText(findByName<QLineEdit>(form, "expenseVendor"),
                     QStringLiteral("Walkthrough taxi"));
            typeText(form->amountField(), QStringLiteral("12.75"));
            saveScreenshot(dialog, QStringLiteral("expenses_new_form_dialog"));
            click(findByName<QWidget>(form, "expenseSaveDraft"));
        });
        for (const TilloraSidebarItem &item : screen->frame()->entries())
            if (item.title == QStringLiteral("New Expense")) item.onTap();
        QTRY_VERIFY_WITH_TIMEOUT(formShown, 10000);
        // Either outcome counts as closed: the dialog is gone from the window's children, or it
        // still exists but is hidden.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_window->findChild<QDialog *>("expenseCreateDialog") ||
                !m_window->findChild<QDialog *>("expenseCreateDialog")->isVisible(),
            10000);
        DialogResponder::clear();

        ExpensesListQuery q;
        // Starting a day early keeps the expense in range when midnight passes between saving and
        // this query: one dated the day before still matches.
        q.from = QDate::currentDate().addDays(-1);
        q.to = QDate::currentDate();
        q.q = QStringLiteral("Walkthrough taxi");
        const QList<QJsonObject> rows = waitForTask(ExpensesApi().list(q));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("amount").toString(), QStringLiteral("12.75"));
        QCOMPARE(rows.first().value("status").toString(), QStringLiteral("DRAFT"));
        // No step above picks an account, so this pins what a draft gets without a choice. Account
        // 1 is also the one that pays the 50 USD in the list test.
        QCOMPARE(rows.first().value("pay_from").toInt(), 1);
        waitForTask(authProvider()->logout());
    }

    // The owner lists this month's drafts, approves a shilling expense paid partly from the
    // dollar drawer and partly from the shilling drawer, edits a draft and exports the CSV.
    void theOwnerWorksThroughTheList()
    {
        EmployeePermissionsProvider::resetForTests();
        signIn(QStringLiteral("owner"), QStringLiteral("/admin"));
        nav()->push(QStringLiteral("/admin/expenses"), {{"_routeValue", "/expenses"}});
        ExpensesScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = expensesScreen()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        for (const TilloraSidebarItem &item : screen->frame()->entries())
            if (item.title == QStringLiteral("Expenses List")) item.onTap();
        QTRY_COMPARE(screen->title(), QStringLiteral("Expenses List"));
        ExpensesPage *page = nullptr;
        // loadCount() above zero is required as well, because a page that has not begun its first
        // load is not loading either.
        QTRY_VERIFY_WITH_TIMEOUT((page = shownOfType<ExpensesPage>()) && page->isVisible() &&
                                     page->loadCount() > 0 && !page->isLoading(),
                                 15000);
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        // A lower bound, since expenses saved by earlier tests may add to the rows.
        QVERIFY(page->rows().size() >= 8);
        QTest::qWait(100); // the table's layout settles
        saveScreenshot(m_window.get(), QStringLiteral("expenses_list_demo"));

        page->setStatusFilter(QStringLiteral("DRAFT"));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 10000);
        QJsonObject shilling;
        for (const QJsonObject &row : page->rows()) {
            QCOMPARE(row.value("status").toString(), QStringLiteral("DRAFT"));
            // The id alone is not taken as enough to identify the row; the money check goes with
            // it here and again after the approval. If no row fits, shilling stays empty and the
            // currency comparison fails.
            if (row.value("id").toInt() == 2 && expense_rows::isMoney(row)) shilling = row;
        }
        QCOMPARE(shilling.value("currency").toString(), QStringLiteral("SLSH"));

        // 850,000 SLSH is 100 USD: 425,000 SLSH from its own drawer and 50 USD from the cash
        // drawer picked for the second payment.
        DialogResponder::set([](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("expenseSelectAccount")) {
                auto *list = findByName<QListWidget>(dialog, "expenseAccountList");
                // Emitting the signal stands in for a mouse click on the first account of the
                // list.
                Q_EMIT list->itemClicked(list->item(0));
                return;
            }
            auto *note = qobject_cast<PaymentNoteEditorDialog *>(dialog);
            if (!note) return;
            // Switched off first, because the first row is to carry only half of the sum.
            note->setFullPaid(false);
            note->editAmount(0, QStringLiteral("425,000"));
            note->addRow();
            waitForTask(note->pickAccount(1));
            note->editAmount(1, QStringLiteral("50"));
            note->finish(PaymentNoteEditorAction::primary);
        });
        const ExpensesApi api;
        // Reads all balances from the server by account id; a balance that is missing or cannot be
        // read counts as zero. It is called on both sides of the approval so that only the
        // differences matter.
        const auto balances = [&api] {
            QMap<int, Decimal> out;
            for (const QJsonObject &a : waitForTask(api.moneyAccounts()))
                out.insert(a.value("id").toInt(),
                           lenient::toDecimal(a.value("balance"), Decimal()));
            return out;
        };
        const QMap<int, Decimal> before = balances();
        waitForTask(page->approveRow(shilling), 20000);
        DialogResponder::clear();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 10000);
        const QMap<int, Decimal> after = balances();
        // Each drawer must fall by its own share in its own currency: account 1 by 50 USD and
        // account 2 by 425,000 SLSH, with nothing converted into the other.
        QCOMPARE(before.value(1) - after.value(1), Decimal::fromInt(50));
        QCOMPARE(before.value(2) - after.value(2), Decimal::fromInt(425000));
        // The DRAFT filter is still set, so the approved expense has to be gone from the reloaded
        // rows.
        for (const QJsonObject &row : page->rows())
            QVERIFY(row.value("id").toInt() != 2 || !expense_rows::isMoney(row));

        // Edit the fuel draft's vendor.
        QJsonObject fuel;
        for (const QJsonObject &row : page->rows())
            if (row.value("vendor").toString() == QStringLiteral("Fuel")) fuel = row;
        QVERIFY(!fuel.isEmpty());
        // Tells a real edit from an openRow task that ended without the editor ever being shown.
        bool edited = false;
        DialogResponder::set([&edited](QDialog *dialog) {
            if (dialog->objectName() != QStringLiteral("expenseEditorDialog")) return;
            auto *form = findByName<ExpensesNewPage>(dialog, "expensesNewPage");
            QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), 10000);
            auto *vendor = findByName<QLineEdit>(form, "expenseVendor");
            // Emptied before typing so that nothing of the old "Fuel" remains; the check below
            // wants exactly "Fuel station".
            vendor->clear();
            typeText(vendor, QStringLiteral("Fuel station"));
            saveScreenshot(dialog, QStringLiteral("expenses_editor_demo"));
            edited = true;
            click(findByName<QWidget>(form, "expenseSave"));
        });
        waitForTask(page->openRow(fuel), 20000);
        DialogResponder::clear();
        QVERIFY(edited);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 10000);
        bool renamed = false;
        for (const QJsonObject &row : page->rows())
            renamed = renamed || row.value("vendor").toString() == QStringLiteral("Fuel station");
        QVERIFY(renamed);

        // The process id in the name keeps test runs going on at the same time out of each other's
        // folder.
        const QString folder = QDir::temp().filePath(
            QStringLiteral("expenses-demo-export-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(folder);
        // Set before exportCsv runs, so that the file is written to the temporary folder instead
        // of the user's own downloads.
        qputenv("XDG_DOWNLOAD_DIR", folder.toUtf8());
        QString written;
        // Connected before the export starts, since the signal is the only source of the written
        // file's path.
        connect(page, &ExpensesPage::exported, this,
                [&written](const QString &path) { written = path; });
        waitForTask(page->exportCsv());
        QTRY_VERIFY(!written.isEmpty());
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray csv = file.readAll();
        QVERIFY(csv.startsWith("No,Date,Description"));
        // The new vendor in the file shows that the export reflects the edit made just before.
        QVERIFY(csv.contains("Fuel station"));
        // Closed before the folder is removed, as some platforms refuse to delete an open file.
        file.close();
        QDir(folder).removeRecursively();
        waitForTask(authProvider()->logout());
    }

    // The owner opens Expenses on its dashboard and saves an expense from it: the figures
    // follow. A new monthly template makes this month's draft, which the list shows; switched
    // off, the template stays listed as inactive and the dashboard counts one active less.
    void theOwnerFollowsTheDashboardAndAMonthlyTemplate()
    {
        EmployeePermissionsProvider::resetForTests();
        signIn(QStringLiteral("owner"), QStringLiteral("/admin"));
        nav()->push(QStringLiteral("/admin/expenses"), {{"_routeValue", "/dashboard"}});
        ExpensesScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = expensesScreen()), 10000);
        QTRY_COMPARE(screen->title(), QStringLiteral("Expenses Dashboard"));
        ExpensesDashboardPage *dashboard = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dashboard = shownOfType<ExpensesDashboardPage>()) &&
                                     dashboard->loadsStarted() > 0 && !dashboard->isLoading(),
                                 15000);
        QVERIFY(!dashboard->error());
        // Held as a value of its own, so the later reload of the dashboard does not alter the
        // figures compared against.
        const expense_dashboard::KeyFigures before = dashboard->keyFigures();

        bool formShown = false;
        DialogResponder::set([&formShown](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("expenseTypeDialog")) {
                click(findByName<QWidget>(dialog, "expenseTypeMoney"));
                return;
            }
            if (dialog->objectName() != QStringLiteral("expenseCreateDialog")) return;
            formShown = true;
            auto *form = findByName<ExpensesNewPage>(dialog, "expensesNewPage");
            QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), 10000);
            form->selectCategory(3);
            typeText(findByName<QLineEdit>(form, "expenseVendor"),
                     QStringLiteral("Walkthrough water"));
            typeText(form->amountField(), QStringLiteral("9.25"));
            click(findByName<QWidget>(form, "expenseSaveDraft"));
        });
        // Taken before the click: a higher count afterwards proves that a new load began. Waiting
        // for isLoading() to be false alone could pass at once and compare the old figures with
        // themselves.
        const int loads = dashboard->loadsStarted();
        click(findByName(dashboard, "expensesDashboardNewExpense"));
        QTRY_VERIFY_WITH_TIMEOUT(formShown, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->loadsStarted() > loads && !dashboard->isLoading(),
                                 15000);
        DialogResponder::clear();
        const expense_dashboard::KeyFigures after = dashboard->keyFigures();
        // The draft adds one entry, one waiting item and 9.25 to the total. Working with
        // differences keeps expenses from earlier tests out of the result.
        QCOMPARE(after.entries, before.entries + 1);
        QCOMPARE(after.waiting, before.waiting + 1);
        QCOMPARE(after.total - before.total, *Decimal::parse(QStringLiteral("9.25")));
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        QTest::qWait(300); // the charts' animation
        saveScreenshot(m_window.get(), QStringLiteral("expenses_demo_dashboard_after"));

        openEntry(screen, QStringLiteral("Monthly Expenses"));
        QTRY_COMPARE(screen->title(), QStringLiteral("Monthly Expenses"));
        RecurringExpensesPage *monthly = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((monthly = m_window->findChild<RecurringExpensesPage *>()) &&
                                     monthly->isVisible() && monthly->loadsStarted() > 0 &&
                                     !monthly->isLoading(),
                                 15000);
        const qsizetype templates = monthly->templates().size();
        // Replaces the responder of the expense dialogs. It does not look at the dialog's name, so
        // it must be active only while the template form is the one dialog to open.
        DialogResponder::set([](QDialog *dialog) {
            auto *form = findByName<RecurringTemplateForm>(dialog, "recurringTemplateForm");
            form->selectCategory(3);
            typeText(form->amountField(), QStringLiteral("310"));
            typeText(findByName<QLineEdit>(dialog, "recurringVendor"),
                     QStringLiteral("Walkthrough rent"));
            click(findByName(dialog, "recurringSave"));
        });
        click(findByName(monthly, "recurringNew"));
        // Waits for one more template than before, which shows that the save reached the page's
        // list; only then is the responder cleared.
        QTRY_VERIFY_WITH_TIMEOUT(
            monthly->templates().size() == templates + 1 && !monthly->isLoading(), 15000);
        DialogResponder::clear();

        // This month's draft is in the list.
        openEntry(screen, QStringLiteral("Expenses List"));
        QTRY_COMPARE(screen->title(), QStringLiteral("Expenses List"));
        ExpensesPage *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = shownOfType<ExpensesPage>()) && list->isVisible() &&
                                     list->loadCount() > 0 && !list->isLoading(),
                                 15000);
        QJsonObject draft;
        for (const QJsonObject &row : list->rows())
            if (row.value("vendor").toString() == QStringLiteral("Walkthrough rent")) draft = row;
        QVERIFY(!draft.isEmpty());
        QCOMPARE(draft.value("status").toString(), QStringLiteral("DRAFT"));
        // The draft made from the template is dated on the first day of the period the list shows.
        QCOMPARE(QDate::fromString(draft.value("expense_date").toString(), Qt::ISODate),
                 list->from());
        QCOMPARE(lenient::toDecimal(draft.value("amount"), Decimal()), Decimal::fromInt(310));

        // Switched off on the monthly page.
        openEntry(screen, QStringLiteral("Monthly Expenses"));
        // The page is looked up again, because moving to the list and back may have replaced the
        // one found earlier.
        QTRY_VERIFY_WITH_TIMEOUT((monthly = m_window->findChild<RecurringExpensesPage *>()) &&
                                     monthly->isVisible() && monthly->loadsStarted() > 0 &&
                                     !monthly->isLoading(),
                                 15000);
        // The row number on screen, not a template id. Cell names join row and column, so
        // "recurringCell0_1" is column 1 of the first row, which holds the vendor. It stays -1 if
        // no row matches.
        int row = -1;
        QTRY_VERIFY(monthly->findChild<QWidget *>("recurringTable"));
        for (int i = 0; i < monthly->templates().size(); ++i)
            if (shown(monthly, QStringLiteral("recurringCell%1_1").arg(i)) == "Walkthrough rent")
                row = i;
        QVERIFY(row >= 0);
        QCOMPARE(shown(monthly, QStringLiteral("recurringStatus%1").arg(row)),
                 QStringLiteral("ACTIVE"));
        // The same counter check as on the dashboard: the reload that follows the switch has to be
        // seen starting before its end means anything.
        const int monthlyLoads = monthly->loadsStarted();
        click(findByName(monthly, QStringLiteral("recurringSwitch%1").arg(row)));
        QTRY_VERIFY_WITH_TIMEOUT(monthly->loadsStarted() > monthlyLoads && !monthly->isLoading(),
                                 15000);
        // Reads the same row number after the reload, so it relies on the inactive template
        // keeping its place in the table. Polling allows for labels that are rebuilt a little
        // later.
        QTRY_COMPARE(shown(monthly, QStringLiteral("recurringStatus%1").arg(row)),
                     QStringLiteral("INACTIVE"));
        QTRY_VERIFY_WITH_TIMEOUT(NetworkWatch::idle(), 30000);
        // Carries out pending deleteLater() calls now, so widgets replaced by the reload are gone
        // before the screenshot is taken.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        saveScreenshot(m_window.get(), QStringLiteral("expenses_demo_monthly_switched_off"));

        // The dashboard counts the active templates.
        openEntry(screen, QStringLiteral("Dashboard"));
        QTRY_VERIFY_WITH_TIMEOUT((dashboard = shownOfType<ExpensesDashboardPage>()) &&
                                     dashboard->isVisible() && dashboard->loadsStarted() > 0 &&
                                     !dashboard->isLoading(),
                                 15000);
        // The figures in "after" were read before the template existed. Creating it raises the
        // active count by one and switching it off lowers it again, so with 2 active at first the
        // count goes 2, 3, 2 and must equal the earlier value.
        QCOMPARE(dashboard->keyFigures().activeTemplates, after.activeTemplates);
        waitForTask(authProvider()->logout());
    }
};

// The class is declared with Q_OBJECT in a source file, so its generated moc code is included
// below, where the full class definition is already known.
MIRVANTO_TEST_MAIN(TestExpensesDemo)
#include "tst_expenses_demo.moc"

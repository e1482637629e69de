// The employees administration's five sections against the fake server (list actions, access
// rules with their load guard, schedule, password, creation, permissions), their screenshots,
// and a walk through the demo backend: create a login with a role, schedule and block it.

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "features/admin/employees/employee_access_tab.h"
#include "features/admin/employees/employee_create_tab.h"
#include "features/admin/employees/employee_password_tab.h"
#include "features/admin/employees/employee_permissions_tab.h"
#include "features/admin/employees/employees_layout.h"
#include "features/admin/employees/employees_list_tab.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar.h"
#include "shared/widgets/tillora_time_picker.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// The rows sit at the edges of what the list accepts. Row 0 (id 1) is complete. Row 1 (id 2) has
// an empty position, no username or e-mail key, and is_active as the string "true" instead of a
// boolean. Tests address widgets by row index but routes by id, so row 1 goes with
// hr/employees/2/.
QJsonArray staff()
{
    return QJsonArray{
        QJsonObject{{"id", 1},
                    {"full_name", "Amina Ali"},
                    {"position", "Cashier"},
                    {"username", "amina.ali"},
                    {"email", "amina@example.com"},
                    {"is_active", true},
                    {"can_login", true}},
        QJsonObject{{"id", 2},
                    {"full_name", "Hodan Warsame"},
                    {"position", ""},
                    {"is_active", "true"},
                    {"can_login", false}},
    };
}

// Gives an empty string when no toast is up, so a QTRY_COMPARE on it can keep polling until the
// expected message appears.
QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

// Builds a responder for DialogResponder::Scope that clicks the named button in the dialog it is
// handed. The lambda keeps the bare pointer and not a copy of the text, so pass a string literal
// or something else that outlives the scope.
DialogResponder::Respond press(const char *button)
{
    return [button](QDialog *dialog) {
        click(findByName<QWidget>(dialog, QString::fromLatin1(button)));
    };
}

// Two entries are there for the permissions tab's special cases: "sales.payments", which gets no
// checkbox, and one without a code, whose checkbox ends up named just "permission:" and disabled.
// The cashier role carries one code from each of the two groups, so applying it changes ticks in
// both.
QJsonObject catalogue()
{
    return QJsonObject{
        {"groups",
         QJsonArray{
             QJsonObject{{"key", "sales"},
                         {"label", "Sales"},
                         {"permissions",
                          QJsonArray{QJsonObject{{"code", "sales.view"}, {"label", "View"}},
                                     QJsonObject{{"code", "sales.payments"}, {"label", "Pay"}},
                                     QJsonObject{{"code", "sales.create"}, {"label", "Create"}},
                                     QJsonObject{{"label", "No code"}}}}},
             QJsonObject{{"key", "customers"},
                         {"label", "Customers"},
                         {"permissions", QJsonArray{QJsonObject{{"code", "customers.view"},
                                                                {"label", "View"}}}}}}},
        {"roles",
         QJsonArray{QJsonObject{{"value", "cashier"},
                                {"label", "Cashier"},
                                {"permissions", QJsonArray{"sales.view", "customers.view"}}}}}};
}

} // namespace

// Fixture for the screen tests. setUp points the static ApiClient at m_server with a dummy token
// and a default staff list; a test then adds or replaces routes, puts one widget up through
// show(), and judges it by its state, the active toast and the requests the server logged.
// Registering a path again replaces its reply, which is how a test changes the server's mind
// halfway.
class TestEmployeesScreens : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Owns the widget under test. Replacing or resetting it deletes that widget, and pointers to
    // its children die with it.
    std::unique_ptr<QWidget> m_host;

protected:
    // The first employee's permissions (a cashier's) and their schedule over two days.
    void serveFirstEmployeesRights()
    {
        // These replies belong to id 1, the first row of staff(), which the access and permissions
        // tabs select by themselves after loading.
        m_server.on("GET", "hr/employees/permissions/catalog/", FakeReply::json(200, catalogue()));
        m_server.on("GET", "hr/employees/1/permissions/",
                    FakeReply::json(200, QJsonObject{{"permissions", QJsonArray{"sales.view"}},
                                                     {"role", "cashier"}}));
        // Day 0 has two windows, 08:00-12:00 and 13:00-17:00, so it is a day with a break from
        // 12:00 to 13:00. Day 5 has a single window and no break, and the other five days have
        // none, so one reply shows the three kinds of day.
        m_server.on(
            "GET", "hr/employees/1/access-rule/",
            FakeReply::json(200, QJsonObject{{"mode", "SCHEDULED"},
                                             {"shift_windows",
                                              QJsonArray{QJsonObject{{"day_of_week", 0},
                                                                     {"start_time", "08:00"},
                                                                     {"end_time", "12:00"}},
                                                         QJsonObject{{"day_of_week", 0},
                                                                     {"start_time", "13:00"},
                                                                     {"end_time", "17:00"}},
                                                         QJsonObject{{"day_of_week", 5},
                                                                     {"start_time", "09:00"},
                                                                     {"end_time", "15:00"}}}}}));
    }

    // The order matters: the server has to be listening before its url() is handed to ApiClient,
    // and the client is reset before the address and token are set so that the reset cannot undo
    // them.
    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        // A static setting that outlives the test, which is why tearDown puts it back to 1.
        TilloraToasts::setTimeScaleForTests(100);
        // The default list, wrapped in "results". The screens also take a bare array, as other
        // tests here serve it. This route has no query, so it answers the password tab's ?active=1
        // request too unless a test registers that query separately.
        m_server.on("GET", "hr/employees/",
                    FakeReply::json(200, QJsonObject{{"results", staff()}}));
    }
    void tearDown() override
    {
        // Deletes the widget while the server member still exists, so a screen does not live on
        // into the next test's setUp.
        m_host.reset();
        TilloraToasts::setTimeScaleForTests(1);
    }

    // Takes ownership of widget and deletes the one shown before it, so a pointer from an earlier
    // call must not be used after the next one. The returned pointer is the same widget with its
    // own type and does not own it.
    template <typename T> T *show(T *widget, int width = 1280, int height = 820)
    {
        m_host.reset(widget);
        widget->resize(width, height);
        widget->show();
        return widget;
    }

private Q_SLOTS:
    // Cards show the details and fallbacks; only the boolean true turns a switch on.
    void listShowsRows()
    {
        auto *tab = show(new EmployeesListTab);
        // The list is loaded asynchronously, so the row count is polled. The cards are built from
        // the rows and may come later still, hence the second poll for a widget of row 1 before
        // its text is read.
        QTRY_COMPARE(tab->rows().size(), 2);
        QTRY_VERIFY(tab->findChild<QWidget *>("employeeMeta1") != nullptr);
        // Row 1 shows the fallbacks: the empty position becomes "Employee", and the missing
        // username and e-mail become "-".
        QCOMPARE(widgetText(findByName<QWidget>(tab, "employeeMeta1")),
                 QStringLiteral("Employee  •  Username: -  •  Email: -"));
        QVERIFY(findByName<QAbstractButton>(tab, "employeeActive0")->isChecked());
        // The row holds the string "true". A lenient conversion would turn the switch on and show
        // somebody as active whom the data does not clearly call active.
        QVERIFY(!findByName<QAbstractButton>(tab, "employeeActive1")->isChecked());
        saveScreenshot(tab, QStringLiteral("employees_list_tab"));
    }

    // A long list shows its cards a page at a time: one page of cards, where it is, and the
    // way to the others; the row names keep the row's place in the whole list.
    void longListComesInPages()
    {
        // 120 rows against a page of 50 make two full pages and a last one of 20, so both a full
        // and a partly filled page are covered.
        QJsonArray many;
        for (int i = 0; i < 120; ++i)
            many.append(QJsonObject{{"id", i + 1},
                                    {"full_name", QStringLiteral("Employee %1").arg(i + 1)},
                                    {"is_active", true}});
        m_server.on("GET", "hr/employees/", FakeReply::json(200, QJsonObject{{"results", many}}));
        auto *tab = show(new EmployeesListTab);
        QTRY_COMPARE(tab->rows().size(), 120);
        QTRY_VERIFY(!tab->isLoading());
        // Counts the cards by their object name prefix. isVisibleTo(tab) asks whether a card would
        // show whenever the tab does, so the count does not depend on the state of the window
        // itself.
        const auto cards = [tab] {
            int n = 0;
            for (QWidget *w : tab->findChildren<QWidget *>())
                if (w->objectName().startsWith("employeeCard") && w->isVisibleTo(tab)) ++n;
            return n;
        };
        // 120 rows at 50 a page round up to 3 pages.
        QCOMPARE(tab->pageCount(), 3);
        // The first cards come at once, the rest of the page in the turns after.
        QVERIFY(cards() >= std::min(EmployeesListTab::kCardsPerTurn, EmployeesListTab::kPageSize));
        QTRY_COMPARE(cards(), EmployeesListTab::kPageSize);
        // Row indexes start at 0 and the names at 1, so index 49 is "Employee 50", the last card
        // of the first page.
        QCOMPARE(widgetText(findByName<QWidget>(tab, "employeeName49")),
                 QStringLiteral("Employee 50"));
        QCOMPARE(widgetText(findByName<QWidget>(tab, "employeesPageLabel")),
                 QStringLiteral("1-50 of 120"));
        QVERIFY(!findByName<QWidget>(tab, "employeesPagePrevious")->isEnabled());
        // Two presses lead from page 0 to page 2, the last one. The page number counts from 0,
        // while the label counts rows from 1.
        click(findByName<QWidget>(tab, "employeesPageNext"));
        click(findByName<QWidget>(tab, "employeesPageNext"));
        QTRY_COMPARE(tab->page(), 2);
        // Pages 0 and 1 hold rows 0 to 99, which leaves 20 of the 120 for page 2.
        QTRY_COMPARE(cards(), 20);
        // The name uses the index in the whole list: page 2 starts at 2 * 50 = 100, and that row
        // was built as "Employee 101". Numbering per page would have made it 0.
        QCOMPARE(widgetText(findByName<QWidget>(tab, "employeeName100")),
                 QStringLiteral("Employee 101"));
        QVERIFY(!findByName<QWidget>(tab, "employeesPageNext")->isEnabled());
        // A reload that leaves fewer rows keeps a page that still exists.
        many = QJsonArray{QJsonObject{{"id", 1}, {"full_name", "Only"}}};
        // The tab still stands on page 2 when the list shrinks to one row. Without pulling the
        // page back, it would look for rows from index 100 on and show an empty list; it has to
        // land on page 0, and with a single page the pager goes away.
        m_server.on("GET", "hr/employees/", FakeReply::json(200, QJsonObject{{"results", many}}));
        waitForTask(tab->reload());
        QCOMPARE(tab->page(), 0);
        QVERIFY(!tab->findChild<QWidget *>("employeesPager"));
        saveScreenshot(tab, QStringLiteral("employees_list_pages"));
    }

    // A switch asks first: Cancel sends nothing; Confirm with a failure toasts and the switch
    // stays where the data says; a confirmed delete reloads and toasts.
    void listActionsAskFirst()
    {
        // The route answers with success although nothing should reach it: the cancelled case is
        // judged by the request log, not by a failure.
        m_server.on("POST", "hr/employees/1/disable-login/", FakeReply::json(200, QJsonObject{}));
        m_server.on("POST", "hr/employees/1/suspend/",
                    FakeReply::json(500, QJsonObject{{"detail", "x"}}));
        m_server.on("DELETE", "hr/employees/2/", FakeReply::empty(204));
        auto *tab = show(new EmployeesListTab);
        QTRY_COMPARE(tab->rows().size(), 2);
        {
            // The responder has to be in place before the click that opens the dialog, and the
            // scope has to last until the dialog has been answered.
            DialogResponder::Scope scope(press("cancelButton"));
            click(findByName<QWidget>(tab, "employeeLogin0"));
            // That no request is sent cannot be polled for, so a wrongly sent one gets 50 ms to
            // arrive before the log is checked.
            QTest::qWait(50);
        }
        QVERIFY(m_server.requestsTo("POST", "hr/employees/1/disable-login/").isEmpty());
        // Still on, because row 0 has can_login true and the press on the switch alone must not
        // change what it shows.
        QVERIFY(findByName<QAbstractButton>(tab, "employeeLogin0")->isChecked());
        {
            DialogResponder::Scope scope(press("confirmButton"));
            click(findByName<QWidget>(tab, "employeeActive0"));
            QTRY_COMPARE(m_server.requestsTo("POST", "hr/employees/1/suspend/").size(), 1);
            QTRY_COMPARE(toastText(), QStringLiteral("Unable to update employee."));
            // Waits until the failed action is over before the switch is read, so the check sees
            // its settled state and not the one during the request.
            QTRY_VERIFY(!tab->isBusy(1));
        }
        // The suspend request was confirmed but answered with 500. The employee is therefore still
        // active on the server, and a switch left off would claim otherwise.
        QVERIFY(findByName<QAbstractButton>(tab, "employeeActive0")->isChecked());
        {
            DialogResponder::Scope scope(press("confirmButton"));
            // Row 1 holds the employee with id 2, which is why the request is looked for under
            // hr/employees/2/.
            click(findByName<QWidget>(tab, "employeeDelete1"));
            QTRY_COMPARE(toastText(), QStringLiteral("Employee deleted."));
        }
        // The list route goes on serving both rows after the delete, so the test rests on the
        // request and the toast and not on the card disappearing.
        QCOMPARE(m_server.requestsTo("DELETE", "hr/employees/2/").size(), 1);
    }

    // A list reply that is no list, a 500 or a page of HTML: the toast, and the failure with
    // Retry in place of "No employees found."; Retry asks again and the rows show.
    void listFailedLoad_data()
    {
        // Two of the cases arrive with status 200, so the tab cannot go by the HTTP status alone;
        // it has to look at the shape of the body as well.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"results":{"id":1}})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"boom"})");
        QTest::newRow("html") << 502 << QByteArray("<html><body>Bad gateway</body></html>");
        // The outer shape is right here, an array with an object in it, but the row has no usable
        // id. It counts as a failed load and not as a list with one blank employee.
        QTest::newRow("rows of nulls")
            << 200 << QByteArray(R"({"results":[{"id":null,"full_name":null,"is_active":null}]})");
    }
    void listFailedLoad()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The body is passed as raw bytes, so the HTML case really reaches the client as something
        // that does not parse as JSON.
        m_server.on("GET", "hr/employees/", FakeReply::json(status, body));
        auto *tab = show(new EmployeesListTab);
        QTRY_COMPARE(toastText(), QStringLiteral("Unable to load employees."));
        QTRY_VERIFY(!tab->isLoading());
        // An empty list and a failed one must stay apart: "No employees found." after a failure
        // would tell the user that the business has no staff.
        QVERIFY(tab->loadError());
        QVERIFY(!showsText(tab, QStringLiteral("No employees found.")));
        auto *failure = findByName<TilloraLoadFailurePanel>(tab, "employeesLoadFailure");
        QVERIFY(failure->isVisible());
        // One case takes the picture, so the other data rows do not save theirs under the same
        // name.
        if (status == 500) saveScreenshot(tab, QStringLiteral("employees_list_load_failed"));
        // The good reply has to be registered before Retry is pressed, or the retry would meet the
        // failing route again. It is a bare array, the other form of list the tab accepts.
        m_server.on(
            "GET", "hr/employees/",
            FakeReply::json(200, QJsonArray{QJsonObject{{"id", 1}, {"full_name", "Ayan"}}}));
        click(failure->retryButton());
        QTRY_COMPARE(tab->rows().size(), 1);
        QVERIFY(!tab->loadError());
        QTRY_VERIFY(!tab->findChild<QWidget *>(QStringLiteral("employeesLoadFailure")));
    }

    // The module opens its tabs at once: each list is asked for once, however many tabs read
    // it, and every tab gets the same rows.
    void oneRequestPerListAtStart()
    {
        // An empty catalogue is enough for the permissions tab to finish loading; this test is
        // about the employee lists.
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(200, QJsonObject{{"groups", QJsonArray{}}}));
        auto *layout = show(new EmployeesLayout);
        const auto *list =
            static_cast<EmployeesListTab *>(layout->sectionView(EmployeesLayout::Section::list));
        const auto *access =
            static_cast<EmployeeAccessTab *>(layout->sectionView(EmployeesLayout::Section::access));
        const auto *permissions = static_cast<EmployeePermissionsTab *>(
            layout->sectionView(EmployeesLayout::Section::permissions));
        const auto *password = static_cast<EmployeePasswordTab *>(
            layout->sectionView(EmployeesLayout::Section::password));
        // All four lists must be filled before the requests are counted. A count taken earlier
        // could miss a request that a slower tab had yet to send, and pass for the wrong reason.
        QTRY_VERIFY(list->rows().size() == 2 && access->employees().size() == 2 &&
                    permissions->employees().size() == 2 && password->employees().size() == 2);
        // Requests are told apart by the "active" query. The list, access and permissions tabs
        // share the one for everybody, and the password tab asks for active employees, so four
        // tabs make two requests.
        int whole = 0;
        int active = 0;
        for (const FakeRequest &request : m_server.requestsTo("GET", "hr/employees/"))
            ++(request.hasQuery("active") ? active : whole);
        QCOMPARE(whole, 1);
        QCOMPARE(active, 1);
        // Later loads ask again: only loads at the same time share a request.
        waitForTask(const_cast<EmployeesListTab *>(list)->reload());
        // The two requests from the start plus the one from reload(). A result kept for later
        // loads would leave the count at 2 and the list out of date.
        QCOMPARE(m_server.requestsTo("GET", "hr/employees/").size(), 3);
    }

    // An employee made in the module is offered at once by the Access Rules and Permissions
    // pickers; the employee chosen there stays chosen.
    void createdEmployeeIsOfferedAtOnce()
    {
        // The form sends these two as the new employee's business and manager, so they are set
        // before the layout is built.
        PreferencesStore::setInt(QStringLiteral("business_id"), 7);
        PreferencesStore::setInt(QStringLiteral("user_id"), 1234);
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(200, QJsonObject{{"groups", QJsonArray{}}}));
        auto *layout = show(new EmployeesLayout);
        auto *access =
            static_cast<EmployeeAccessTab *>(layout->sectionView(EmployeesLayout::Section::access));
        auto *permissions = static_cast<EmployeePermissionsTab *>(
            layout->sectionView(EmployeesLayout::Section::permissions));
        QTRY_VERIFY(access->employees().size() == 2 && permissions->employees().size() == 2);
        // The first loads have to be over. Otherwise one still running could pick up the longer
        // list below and look like the refresh that the creation should trigger.
        QTRY_VERIFY(!access->isBusy() && !permissions->isPageLoading());
        const std::optional<qint64> chosen = access->selectedId();
        QJsonArray more = staff();
        more.append(QJsonObject{{"id", 42}, {"full_name", "Nimco Abdi Hirsi"}});
        // The longer list is in place before the form is sent, so the pickers can get a third
        // employee just by asking again after the creation.
        m_server.on("GET", "hr/employees/", FakeReply::json(200, QJsonObject{{"results", more}}));
        m_server.on("POST", "hr/employees/", FakeReply::json(201, QJsonObject{{"id", 42}}));
        auto *create =
            static_cast<EmployeeCreateTab *>(layout->sectionView(EmployeesLayout::Section::create));
        typeText(findByName<TilloraTextField>(create, "create_full_name")->lineEdit(),
                 QStringLiteral("Nimco Abdi Hirsi"));
        // With the login off, the name is enough to pass validation; username, e-mail and password
        // are not needed.
        create->setCreateLogin(false);
        waitForTask(create->submit());
        QCOMPARE(toastText(), QStringLiteral("Employee #42 created successfully."));
        QTRY_COMPARE(access->employees().size(), 3);
        QTRY_COMPARE(permissions->employees().size(), 3);
        // Refilling a picker can easily fall back to its first entry. The selection has to
        // survive, or the user would go on editing another employee's rules without noticing.
        QCOMPARE(access->selectedId(), chosen);
    }

    // Choosing another employee while a rule loads: only the chosen one's rule is applied.
    void accessRuleForChangedSelection()
    {
        // The delay makes employee 1's reply arrive after employee 2's, although it was asked for
        // first.
        m_server.on("GET", "hr/employees/1/access-rule/",
                    FakeReply::json(200, QJsonObject{{"mode", "BLOCKED"}, {"block_reason", "old"}})
                        .delayed(600));
        // The reply has no "mode", so the tab has to fall back to ALWAYS, while the block time
        // alone is enough to open the block panel.
        m_server.on("GET", "hr/employees/2/access-rule/",
                    FakeReply::json(200, QJsonObject{{"blocked_until", "2030-01-02T03:04:00Z"}}));
        auto *tab = show(new EmployeeAccessTab);
        // The first request must really be on its way before the selection changes, or there would
        // be no late reply to ignore.
        QTRY_VERIFY(m_server.requestsTo("GET", "hr/employees/1/access-rule/").size() == 1);
        waitForTask(tab->changeEmployee(2));
        QTRY_VERIFY(tab->ruleReady());
        QCOMPARE(tab->selectedId(), std::optional<qint64>(2));
        // 800 ms is longer than the 600 ms delay, so employee 1's reply has come in by the time
        // the checks run. Had it been applied, the mode would read BLOCKED and the reason "old".
        QTest::qWait(800);
        QCOMPARE(tab->mode(), QStringLiteral("ALWAYS"));
        QVERIFY(tab->blockReason().isEmpty());
        QVERIFY(tab->blockPanelOpen());
        // The expected text is worked out from the UTC time on the machine running the test, so it
        // holds in any time zone: at UTC+3, 03:04Z shows as 06:04.
        QCOMPARE(tab->blockedUntilDisplay(), QDateTime(QDate(2030, 1, 2), QTime(3, 4), Qt::UTC)
                                                 .toLocalTime()
                                                 .toString("yyyy-MM-dd HH:mm"));
    }

    // A failed rule load keeps nothing of the previous employee saveable: no Save, a Retry.
    void accessFailedRuleBlocksSaving()
    {
        // The first employee's rule loads properly, so there is a BLOCKED rule in the tab that
        // could leak into the second employee's form.
        m_server.on("GET", "hr/employees/1/access-rule/",
                    FakeReply::json(200, QJsonObject{{"mode", "BLOCKED"}}));
        m_server.on("GET", "hr/employees/2/access-rule/",
                    FakeReply::json(500, QJsonObject{{"detail", "down"}}));
        auto *tab = show(new EmployeeAccessTab);
        QTRY_VERIFY(tab->ruleReady());
        waitForTask(tab->changeEmployee(2));
        QVERIFY(tab->ruleFailed());
        QVERIFY(!tab->ruleReady());
        QCOMPARE(toastText(), QStringLiteral("Unable to load access rules."));
        QVERIFY(!tab->findChild<QWidget *>("accessSave"));
        // Calls the save directly, since hiding the button is not enough: the method itself has to
        // refuse while no rule is loaded. Otherwise employee 1's values could be written to
        // employee 2.
        waitForTask(tab->saveAccessRule());
        QVERIFY(m_server.requestsTo("PATCH", "hr/employees/2/access-rule/").isEmpty());
        QVERIFY(findByName<QWidget>(tab, "accessRuleFailure"));
        m_server.on("GET", "hr/employees/2/access-rule/",
                    FakeReply::json(200, QJsonObject{{"mode", "ALWAYS"}}));
        // Retry asks for the employee who is selected now, number 2, whose route has just been
        // changed to succeed. The Save button comes back with the loaded rule.
        click(findByText(tab, QStringLiteral("Retry")));
        QTRY_VERIFY(tab->ruleReady());
        QVERIFY(findByName<QWidget>(tab, "accessSave"));
    }

    // The rule keeps the zone the server holds for it; a rule without one (or with a zone this
    // machine does not know) is saved in the machine's zone, never a fixed one.
    void accessSavesZone_data()
    {
        QTest::addColumn<QJsonValue>("held");
        QTest::addColumn<QString>("sent");
        // Read from the system when the test runs, so the expected zone follows the machine and
        // not a name written here.
        const QString machine = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        QTest::newRow("held") << QJsonValue("Africa/Nairobi") << QStringLiteral("Africa/Nairobi");
        QTest::newRow("none") << QJsonValue() << machine;
        QTest::newRow("unknown") << QJsonValue("Nowhere/Atlantis") << machine;
    }
    void accessSavesZone()
    {
        QFETCH(QJsonValue, held);
        QFETCH(QString, sent);
        QJsonObject rule{{"mode", "ALWAYS"}};
        // The "none" case leaves the key out of the rule altogether; it does not send it as null.
        if (!held.isNull()) rule.insert("timezone_name", held);
        m_server.on("GET", "hr/employees/1/access-rule/", FakeReply::json(200, rule));
        m_server.on("PATCH", "hr/employees/1/access-rule/", FakeReply::json(200, QJsonObject{}));
        auto *tab = show(new EmployeeAccessTab);
        QTRY_VERIFY(tab->ruleReady());
        // BLOCKED is saved by the PATCH this test reads. SCHEDULED would go to shifts/replace
        // instead, and the list of PATCH requests would be empty.
        tab->setMode(QStringLiteral("BLOCKED"));
        waitForTask(tab->saveAccessRule());
        QCOMPARE(m_server.requestsTo("PATCH", "hr/employees/1/access-rule/")
                     .first()
                     .jsonObject()
                     .value("timezone_name")
                     .toString(),
                 sent);
    }

    // "Save Changes": the rule with its zone and trimmed reason, or only the schedule.
    void accessSaves()
    {
        m_server.on("GET", "hr/employees/1/access-rule/",
                    FakeReply::json(200, QJsonObject{{"mode", "ALWAYS"}}));
        m_server.on("PATCH", "hr/employees/1/access-rule/", FakeReply::json(200, QJsonObject{}));
        m_server.on("POST", "hr/employees/1/shifts/replace/", FakeReply::json(200, QJsonObject{}));
        auto *tab = show(new EmployeeAccessTab);
        QTRY_VERIFY(tab->ruleReady());
        tab->setMode(QStringLiteral("BLOCKED"));
        // The spaces are there to be trimmed: the body below must hold "leave".
        tab->setBlockReason(QStringLiteral("  leave  "));
        waitForTask(tab->saveAccessRule());
        QCOMPARE(toastText(), QStringLiteral("Access rule saved."));
        // Compares the whole body, so an extra key fails as well as a missing one. The time that
        // was not picked goes out as an explicit null, not as a missing key.
        QCOMPARE(m_server.requestsTo("PATCH", "hr/employees/1/access-rule/").first().jsonObject(),
                 (QJsonObject{{"mode", "BLOCKED"},
                              {"timezone_name", QString::fromUtf8(QTimeZone::systemTimeZoneId())},
                              {"blocked_until", QJsonValue()},
                              {"block_reason", "leave"}}));
        // A save needs a loaded rule, so the tab has to be ready again before the next one. The
        // route still answers ALWAYS, which is why the mode is set anew before each save.
        QTRY_VERIFY(tab->ruleReady());
        tab->setMode(QStringLiteral("SCHEDULED"));
        tab->schedule().toggleBreak(0);
        waitForTask(tab->saveAccessRule());
        // Still the one PATCH from the BLOCKED save: saving a schedule goes through shifts/replace
        // and does not send the rule a second time.
        QCOMPARE(m_server.requestsTo("PATCH", "hr/employees/1/access-rule/").size(), 1);
        const QJsonArray windows = m_server.requestsTo("POST", "hr/employees/1/shifts/replace/")
                                       .first()
                                       .jsonObject()
                                       .value("windows")
                                       .toArray();
        QCOMPARE(windows.size(), 7);
        QCOMPARE(toastText(), QStringLiteral("Weekly access schedule saved."));
        // No working day: refused locally.
        QTRY_VERIFY(tab->ruleReady());
        tab->setMode(QStringLiteral("SCHEDULED"));
        // An empty set of days would be a schedule that lets the employee in at no time. The tab
        // refuses it before sending, so the count of POST requests stays at 1.
        tab->schedule().workingDays.clear();
        waitForTask(tab->saveAccessRule());
        QCOMPARE(toastText(), QStringLiteral("Choose at least one working day."));
        QCOMPARE(m_server.requestsTo("POST", "hr/employees/1/shifts/replace/").size(), 1);
    }

    // A picked block time is held with its UTC offset and read back in local time.
    void blockedUntilCarriesItsOffset()
    {
        // A local time late on the last day of the year. Reading the text with the wrong offset
        // would move it by hours and, in many zones, into another day and year.
        const QDateTime local(QDate(2026, 12, 31), QTime(23, 0));
        const QString text = EmployeeAccessTab::blockedUntilText(local);
        const QDateTime back = QDateTime::fromString(text, Qt::ISODateWithMs);
        QVERIFY(back.isValid());
        // Compares the instants and not the texts, as the same moment can be written with
        // different offsets.
        QCOMPARE(back.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
        // Without an offset, the server would have to guess which zone the time is meant in. Both
        // "Z" and a form such as "+03:00" are accepted.
        QVERIFY(text.endsWith(QLatin1Char('Z')) ||
                text.contains(QRegularExpression("[+-]\\d\\d:\\d\\d$")));
        QCOMPARE(EmployeeAccessTab::blockedUntilDisplayOf(text),
                 QStringLiteral("2026-12-31 23:00"));
        // Text that is not a date gives an empty display, not an invalid date's text or the raw
        // input.
        QCOMPARE(EmployeeAccessTab::blockedUntilDisplayOf(QStringLiteral("soon")), QString());
    }

    // The time picker: OK gives the chosen time, Cancel none.
    void timePickerAnswers()
    {
        // An empty widget, there to be the dialog's parent.
        auto *host = show(new QWidget, 400, 300);
        {
            // The cast is unchecked, so this responder fits the time picker and no other dialog.
            // The time is set before OK is clicked because the answer is taken from the selection
            // at that moment.
            DialogResponder::Scope scope([](QDialog *dialog) {
                static_cast<TilloraTimeDialog *>(dialog)->setSelectedTime(QTime(17, 45));
                click(findByName<QWidget>(dialog, "timePickerOk"));
            });
            // The picker starts at 08:00, so getting 17:45 back shows that the answer is the
            // selection and not the starting value.
            const auto picked = waitForTask(showTilloraTimePicker(host, QTime(8, 0)));
            QCOMPARE(picked, std::optional<QTime>(QTime(17, 45)));
        }
        {
            DialogResponder::Scope scope(press("timePickerCancel"));
            // Cancel gives an empty optional and not the starting 08:00, so a caller can tell "no
            // change" from "chose the same time".
            QVERIFY(!waitForTask(showTilloraTimePicker(host, QTime(8, 0))));
        }
        QCOMPARE(tilloraTimeText(QTime(7, 5)), QStringLiteral("07:05"));
    }

    // The password tab: active employees only, local refusals, the field cleared on success only.
    void passwordRules()
    {
        // The route with the query goes before the plain one from setUp, which would have answered
        // with both employees. One row in the tab therefore also means that it asked with the
        // filter.
        m_server.on("GET", "hr/employees/?active=1",
                    FakeReply::json(200, QJsonArray{staff().first()}));
        m_server.on("POST", "hr/employees/1/set-password/",
                    FakeReply::json(400, QJsonObject{{"detail", "no"}}));
        auto *tab = show(new EmployeePasswordTab, 900);
        QTRY_COMPARE(tab->employees().size(), 1);
        QCOMPARE(m_server.requestsTo("GET", "hr/employees/").first().queryValue("active"),
                 QStringLiteral("1"));
        auto *field = findByName<TilloraTextField>(tab, "passwordNew");
        // Nine characters as typed but five once trimmed. The length rule has to count the trimmed
        // text, or a password padded with spaces would pass.
        field->setText(QStringLiteral("  abcde  "));
        waitForTask(tab->save());
        QCOMPARE(toastText(), QStringLiteral("Use a password with at least 6 characters."));
        field->setText(QStringLiteral("  abcdef  "));
        waitForTask(tab->save());
        QCOMPARE(toastText(), QStringLiteral("Unable to update password."));
        // After a refusal the field keeps exactly what was typed, spaces included, while the
        // request carried the trimmed "abcdef". The user can try again without typing it anew.
        QCOMPARE(field->text(), QStringLiteral("  abcdef  "));
        QCOMPARE(m_server.lastRequest().jsonObject(), (QJsonObject{{"new_password", "abcdef"}}));
        // From here on the same request succeeds, and save() is called again without touching the
        // field, which works because the failure left its text in place.
        m_server.on("POST", "hr/employees/1/set-password/", FakeReply::json(200, QJsonObject{}));
        waitForTask(tab->save());
        QCOMPARE(toastText(), QStringLiteral("Password updated."));
        QVERIFY(field->text().isEmpty());
        // Clearing the password must not clear the employee.
        QCOMPARE(tab->selectedId(), std::optional<qint64>(1));
    }

    // Each tab's "Employee" selector shows a person icon in front of the chosen name, the
    // text starting after it; the password tab's box is as wide as it may be, up to 720 px.
    void employeeSelectorsAndPasswordBox_data()
    {
        // The two widths fall on either side of the 720 px limit. At 900 the box gets min(720,
        // 868) = 720; at 520 it gets min(720, 488) = 488, the window less 32.
        QTest::addColumn<int>("width");
        QTest::addRow("900") << 900;
        QTest::addRow("520") << 520;
    }

    void employeeSelectorsAndPasswordBox()
    {
        QFETCH(int, width);
        m_server.on("GET", "hr/employees/?active=1", FakeReply::json(200, staff()));
        m_server.on("GET", "hr/employees/1/access-rule/", FakeReply::json(200, QJsonObject{}));
        m_server.on("GET", "hr/employees/permissions/catalog/", FakeReply::json(200, catalogue()));
        // "permissions" is an object here where the other tests serve an array. The selector still
        // has to show, whatever becomes of the table below it.
        m_server.on("GET", "hr/employees/1/permissions/",
                    FakeReply::json(200, QJsonObject{{"permissions", QJsonObject{}}}));
        // Holds functions that make the tabs, not the tabs themselves, as each show() deletes the
        // tab before it. The password tab has to stay last: the checks after the loop use the tab
        // that is left and cast it to EmployeePasswordTab.
        const QList<QPair<std::function<QWidget *()>, QString>> tabs{
            {[] { return new EmployeeAccessTab; }, QStringLiteral("accessEmployee")},
            {[] { return new EmployeePermissionsTab; }, QStringLiteral("permissionsEmployee")},
            {[] { return new EmployeePasswordTab; }, QStringLiteral("passwordEmployee")}};
        QWidget *tab = nullptr;
        for (const auto &[make, name] : tabs) {
            tab = show(make(), width);
            QComboBox *box = nullptr;
            // The assignment sits inside the condition on purpose, so the box is looked up again
            // at every poll. It may not exist yet on the first one.
            QTRY_VERIFY2((box = tab->findChild<QComboBox *>(name)) && box->isVisible(),
                         qPrintable(name));
            auto *icon = box->findChild<QWidget *>(QStringLiteral("tilloraInputLeadingIcon"));
            QVERIFY2(icon && icon->isVisible(), qPrintable(name));
            QCOMPARE(icon->geometry().left(), 12);
            QCOMPARE(icon->width(), kTilloraInputLeadingIconSize);
            // Asks the style where it puts the text of a combo box of this size and state, the
            // same question that painting asks, so the check needs no pixels.
            QStyleOptionComboBox option;
            option.initFrom(box);
            const QRect text = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, box);
            QVERIFY2(text.left() >= icon->geometry().right(), qPrintable(name));
        }
        QTRY_COMPARE(static_cast<EmployeePasswordTab *>(tab)->employees().size(), staff().size());
        QWidget *panel = findByName(tab, "passwordNew")->parentWidget();
        QTRY_COMPARE(panel->width(), std::min(720, width - 32));
        auto *scroll = tab->findChild<QScrollArea *>();
        // A box wider than the window would still have the right width but would have to be
        // scrolled sideways.
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        saveScreenshot(tab, QStringLiteral("employees_password_tab_%1").arg(width));
    }

    // The new-employee form: the body with the login off, the suggestion, the refusal mapping,
    // and a creation that got no answer asks before it is sent again.
    void createForm()
    {
        // Unusual values, so that finding 7 and 1234 in the request shows they came from here.
        PreferencesStore::setInt(QStringLiteral("business_id"), 7);
        PreferencesStore::setInt(QStringLiteral("user_id"), 1234);
        m_server.on("GET", "accounts/check-username/",
                    FakeReply::json(200, QJsonObject{{"available", true}}));
        m_server.on("GET", "accounts/check-email/",
                    FakeReply::json(200, QJsonObject{{"available", true}}));
        m_server.on("POST", "hr/employees/", FakeReply::json(201, QJsonObject{{"id", 42}}));
        auto *tab = show(new EmployeeCreateTab);
        auto *name = findByName<TilloraTextField>(tab, "create_full_name");
        // The suggestion takes the first and the last word in lower case and drops the middle one:
        // "Amina Yusuf Ali" gives "amina.ali".
        typeText(name->lineEdit(), QStringLiteral("Amina Yusuf Ali"));
        QCOMPARE(findByName<TilloraTextField>(tab, "create_username")->text(),
                 QStringLiteral("amina.ali"));
        QTRY_COMPARE(tab->usernameAvailability(), std::optional<bool>(true));
        // Validation: errors under the fields, nothing sent.
        waitForTask(tab->submit());
        QCOMPARE(tab->banner(), QStringLiteral("Please check the highlighted fields."));
        // The login is still on, so the untouched e-mail and password are both required.
        QVERIFY(tab->fieldError("email"));
        QVERIFY(tab->fieldError("password"));
        QVERIFY(m_server.requestsTo("POST", "hr/employees/").isEmpty());
        // Login off: no login keys even though the fields hold text.
        findByName<TilloraTextField>(tab, "create_email")
            ->setText(QStringLiteral("amina@example.com"));
        // The username and e-mail fields hold text at this point, so the body below shows that the
        // switch decides and not whether the fields are empty.
        tab->setCreateLogin(false);
        // The login fields fade out: their picture lies where they were for a moment.
        QVERIFY(tab->findChild<QWidget *>(QStringLiteral("loginFieldsGhost")));
        waitForTask(tab->submit());
        QCOMPARE(toastText(), QStringLiteral("Employee #42 created successfully."));
        const QJsonObject body = m_server.requestsTo("POST", "hr/employees/").first().jsonObject();
        QCOMPARE(body.value("business").toInt(), 7);
        QCOMPARE(body.value("manager").toInt(), 1234);
        QCOMPARE(body.value("create_login").toBool(), false);
        // These keys must be absent, not sent as empty strings.
        QVERIFY(!body.contains("username") && !body.contains("email") &&
                !body.contains("password"));
        QVERIFY(!body.contains("hired_at"));
        // A success resets the form for the next employee: the login switch is back on and the
        // name is empty.
        QVERIFY(tab->createLogin());
        QVERIFY(findByName<TilloraTextField>(tab, "create_full_name")->text().isEmpty());

        // A dropped connection: the form says the employee may exist and asks next time.
        m_server.on("POST", "hr/employees/", FakeReply::dropped());
        typeText(name->lineEdit(), QStringLiteral("Hodan Warsame"));
        // The reset turned the login on again, so it is switched off once more; with it on, the
        // missing e-mail would stop the form before anything is sent.
        tab->setCreateLogin(false);
        waitForTask(tab->submit());
        // A lost connection does not tell whether the server handled the request before it broke.
        // The form must not report a plain failure, or sending again could create the same person
        // twice.
        QVERIFY(tab->mayHaveCreated());
        QVERIFY(tab->banner().contains(QStringLiteral("may have been created")));
        // Remembers the count so far, so the check after Cancel does not depend on how many
        // requests the steps above made.
        const int sent = m_server.requestsTo("POST", "hr/employees/").size();
        {
            DialogResponder::Scope scope(press("cancelButton"));
            waitForTask(tab->submit());
        }
        QCOMPARE(m_server.requestsTo("POST", "hr/employees/").size(), sent);
        // A refusal with field errors lands under the fields and marks the e-mail taken.
        m_server.on("POST", "hr/employees/",
                    FakeReply::json(
                        400, QJsonObject{{"email", QJsonArray{"Enter a valid email address."}}}));
        tab->setCreateLogin(true);
        // Has to come right after the switch is set, while the fade is still running.
        QVERIFY(TilloraCrossFade::isFadingIn(findByName(tab, "createLoginFields")));
        findByName<TilloraTextField>(tab, "create_username")->setText(QStringLiteral("hodan.w"));
        findByName<TilloraTextField>(tab, "create_email")
            ->setText(QStringLiteral("hodan@example.com"));
        findByName<TilloraTextField>(tab, "create_password")->setText(QStringLiteral("secret1"));
        // Waits for a good answer first, so that the false further down can come from nothing but
        // the server's refusal.
        QTRY_COMPARE(tab->emailAvailability(), std::optional<bool>(true));
        {
            // The creation that got no answer is still open, so this submit asks as well, and this
            // time the answer is to go ahead.
            DialogResponder::Scope scope(press("confirmButton"));
            waitForTask(tab->submit());
        }
        // The server's own wording is replaced by the form's friendlier text for that case.
        QCOMPARE(tab->fieldError("email").value_or(QString()),
                 QStringLiteral("That email format looks off. Try amina@example.com."));
        // The refusal overrides the earlier answer of the check, which had called this address
        // available.
        QCOMPARE(tab->emailAvailability(), std::optional<bool>(false));
        saveScreenshot(tab, QStringLiteral("employees_create_errors"));
    }

    // Docked the sidebar is on screen and the header has no menu button; narrower, the menu
    // button opens the drawer.
    void menuButtonOnlyWithTheDrawer_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("800") << 800;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1400") << 1400;
    }
    void menuButtonOnlyWithTheDrawer()
    {
        QFETCH(int, width);
        auto *layout = show(new EmployeesLayout, width, 900);
        // A short turn of the event loop lets the frame settle on docked or drawer for this width.
        QTest::qWait(20);
        auto *frame = layout->findChild<TilloraModuleFrame *>();
        QVERIFY(frame);
        bool menuShown = false;
        // There may be more than one menu button in the layout, so one visible button is enough to
        // count as shown.
        for (auto *menu : layout->findChildren<TilloraModuleMenuButton *>())
            menuShown = menuShown || menu->isVisibleTo(layout);
        // Tied to what the frame itself decided, so the test holds if the width at which the
        // sidebar docks is changed.
        QCOMPARE(menuShown, !frame->isWide());
    }

    // A double press on Save: the first creates the employee, the second reaches the emptied
    // form and does nothing, so the screen still says what happened. An edit makes Save work
    // again.
    void createSecondPressAfterSuccessIgnored()
    {
        PreferencesStore::setInt(QStringLiteral("business_id"), 7);
        PreferencesStore::setInt(QStringLiteral("user_id"), 1234);
        m_server.on("POST", "hr/employees/", FakeReply::json(201, QJsonObject{{"id", 42}}));
        auto *tab = show(new EmployeeCreateTab);
        // Real mouse clicks follow, so the window has to be on screen and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(tab));
        typeText(findByName<TilloraTextField>(tab, "create_full_name")->lineEdit(),
                 QStringLiteral("Amina Ali"));
        click(findByName<QWidget>(tab, "createLoginSwitch"));
        QVERIFY(!tab->createLogin());
        // The login fields leave and the form moves up after the switch. A button without a height
        // could not be hit.
        QTRY_VERIFY(findByName<QWidget>(tab, "createSave")->height() > 0);
        click(findByName<QWidget>(tab, "createSave"));
        QTRY_COMPARE(toastText(), QStringLiteral("Employee #42 created successfully."));
        // The second press has to meet an enabled button. On a disabled one it would do nothing
        // for another reason, and the test would prove little.
        QTRY_VERIFY(findByName<QWidget>(tab, "createSave")->isEnabled());
        click(findByName<QWidget>(tab, "createSave"));
        // Gives a second request time to reach the server before the count is taken.
        QTest::qWait(50);
        QCOMPARE(m_server.requestsTo("POST", "hr/employees/").size(), 1);
        // Validating the emptied form would put up the banner and the name error, and the user
        // would see a failure right after a success.
        QCOMPARE(tab->banner(), QString());
        QVERIFY(!tab->fieldError("full_name"));
        QCOMPARE(toastText(), QStringLiteral("Employee #42 created successfully."));
        typeText(findByName<TilloraTextField>(tab, "create_full_name")->lineEdit(),
                 QStringLiteral("Hodan"));
        // The press counts again. With just a name typed and the login back on after the reset,
        // validation refuses it, and the banner shows that the button was not ignored.
        click(findByName<QWidget>(tab, "createSave"));
        QTRY_COMPARE(tab->banner(), QStringLiteral("Please check the highlighted fields."));
    }

    // The form at 420, 800 and 1400 px, dark and light, after a save with nothing typed: every
    // field and its error inside its row, no two overlapping, the buttons below them.
    void createFormFits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        // Three widths in two appearances make six rows, named like "420-dark".
        for (int width : {420, 800, 1400})
            for (bool dark : {false, true})
                QTest::addRow("%d-%s", width, dark ? "dark" : "light") << width << dark;
    }
    void createFormFits()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Set before the layout is built, so the widgets take their colours from it from the
        // start, and put back at the end for the tests that follow.
        useAppearance(dark);
        PreferencesStore::setInt(QStringLiteral("business_id"), 7);
        PreferencesStore::setInt(QStringLiteral("user_id"), 1234);
        auto *layout = show(new EmployeesLayout, width, 950);
        layout->selectSection(EmployeesLayout::Section::create);
        auto *tab =
            static_cast<EmployeeCreateTab *>(layout->sectionView(EmployeesLayout::Section::create));
        QTRY_VERIFY(tab->isVisible());
        m_server.on("GET", "accounts/check-username/",
                    FakeReply::json(200, QJsonObject{{"available", true}}));
        auto *name = findByName<TilloraTextField>(tab, "create_full_name");
        typeText(name->lineEdit(), QStringLiteral("Amina Yusuf Ali"));
        // Lets the check of the suggested "amina.ali" finish before the username is replaced, so
        // its answer does not arrive in the middle of the measurements.
        QTRY_COMPARE(tab->usernameAvailability(), std::optional<bool>(true));
        // A username against its rule: the rule's whole message shows under the field.
        findByName<TilloraTextField>(tab, "create_username")->setText(QStringLiteral("a"));
        waitForTask(tab->submit());
        QVERIFY(tab->fieldError("password"));
        QVERIFY(tab->fieldError("username"));
        QList<QWidget *> fields;
        // The fields share the "create_" prefix. The Save button is named "createSave", without
        // the underscore, and so stays out of the list.
        for (QWidget *w : tab->findChildren<QWidget *>())
            if (w->objectName().startsWith("create_") && w->isVisibleTo(tab)) fields << w;
        // Guards the checks below: with a changed prefix the list would be empty and misfit()
        // would find nothing wrong.
        QVERIFY(fields.size() >= 8);
        // Fields sit in different rows with different parents, so their own geometries cannot be
        // compared. This puts them into the tab's coordinates.
        const auto rectOf = [tab](QWidget *w) { return QRect(w->mapTo(tab, QPoint()), w->size()); };
        // The errors change the rows' heights, and the layouts take them in over several passes
        // of the event loop: the first field out of place, or "" once they all fit.
        const auto misfit = [&]() -> QString {
            // Looks for three faults: a field lower than its size hint, which would cut off its
            // error; a field reaching out of its parent; and two fields overlapping. It returns a
            // name and not a bool, so a failing QTRY_COMPARE prints which field it was.
            for (QWidget *f : fields) {
                if (f->height() < f->sizeHint().height()) return f->objectName() + " is squeezed";
                if (!f->parentWidget()->rect().contains(f->geometry())) return f->objectName();
                for (QWidget *g : fields)
                    if (f != g && rectOf(f).intersects(rectOf(g)))
                        return f->objectName() + " / " + g->objectName();
            }
            return QString();
        };
        QTRY_COMPARE(misfit(), QString());
        auto *password = findByName<QWidget>(tab, "create_password");
        QVERIFY(rectOf(password).bottom() < rectOf(findByName<QWidget>(tab, "createSave")).top());
        saveScreenshot(layout, QStringLiteral("employees_create_fits_%1_%2")
                                   .arg(width)
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));

        // The server's username rule is longer than the field: it wraps, whole, and its field
        // grows by the lines it takes, pushing the rows below it down.
        auto *username = findByName<TilloraTextField>(tab, "create_username");
        // The height the growth is measured from, so it has to be read before the server's longer
        // message replaces the error for "a".
        const int oneLine = username->height();
        const QString rule = QStringLiteral("Username must be 3+ characters and can include "
                                            "letters, numbers, underscores, dots, and hyphens.");
        m_server.on("POST", "hr/employees/",
                    FakeReply::json(400, QJsonObject{{"username", QJsonArray{rule}}}));
        m_server.on("GET", "accounts/check-email/",
                    FakeReply::json(200, QJsonObject{{"available", true}}));
        // A valid username, so the form passes its own checks and the refusal under the field can
        // come from the server alone.
        username->setText(QStringLiteral("amina.ali"));
        findByName<TilloraTextField>(tab, "create_email")
            ->setText(QStringLiteral("amina@example.com"));
        findByName<TilloraTextField>(tab, "create_password")->setText(QStringLiteral("secret1"));
        {
            DialogResponder::Scope scope(press("confirmButton"));
            waitForTask(tab->submit());
        }
        // Shown word for word, unlike the e-mail refusal in createForm, which is replaced by the
        // form's own text.
        QCOMPARE(tab->fieldError("username").value_or(QString()), rule);
        const QFontMetricsF metrics(tilloraTextStyle(12, 400).font());
        // Counts the lines by wrapping the rule at the field's width less 24 px and dividing by
        // the line spacing. With a spacing of 15, a wrapped height of 30 gives 2 lines; rounding
        // absorbs small fractions in the font metrics.
        const int lines = int(std::lround(
            metrics.boundingRect(QRectF(0, 0, username->width() - 24, 1000), Qt::TextWordWrap, rule)
                .height() /
            metrics.lineSpacing()));
        // At 800 px the field is wide enough for the whole rule on one line.
        QVERIFY(width == 800 || lines >= 2);
        // One line is part of the starting height, so 3 lines need at least two more line heights.
        // Polled, as the row grows over later passes of the layout.
        QTRY_VERIFY2(
            username->height() >= oneLine + (lines - 1) * tilloraTextStyle(12, 400).lineHeightPx(),
            qPrintable(QStringLiteral("%1 px for %2 lines").arg(username->height()).arg(lines)));
        // Depending on the width, the password is in a row below the username or beside it in the
        // same one, so either position counts as clear of it.
        QVERIFY(rectOf(username).bottom() < rectOf(password).top() ||
                rectOf(username).right() < rectOf(password).left());
        QVERIFY(rectOf(password).bottom() < rectOf(findByName<QWidget>(tab, "createSave")).top());
        saveScreenshot(layout, QStringLiteral("employees_create_rule_%1_%2")
                                   .arg(width)
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        useAppearance(false);
    }

    // Checks answered out of order: only the answer for the text the field holds counts.
    void createChecksOutOfOrder()
    {
        PreferencesStore::setInt(QStringLiteral("business_id"), 1);
        PreferencesStore::setInt(QStringLiteral("user_id"), 1);
        // The routes differ in their query, so the two names get different answers: "slow.one" is
        // taken and answered after 700 ms, "fast.one" is free and answered at once.
        m_server.on("GET", "accounts/check-username/?username=slow.one",
                    FakeReply::json(200, QJsonObject{{"available", false}}).delayed(700));
        m_server.on("GET", "accounts/check-username/?username=fast.one",
                    FakeReply::json(200, QJsonObject{{"available", true}}));
        auto *tab = show(new EmployeeCreateTab);
        auto *username = findByName<TilloraTextField>(tab, "create_username");
        username->setText(QStringLiteral("slow.one"));
        // The slow check must be on its way before the text changes; otherwise it might not be
        // sent at all, and no late answer would follow.
        QTRY_COMPARE(m_server.requestsTo("GET", "accounts/check-username/").size(), 1);
        username->setText(QStringLiteral("fast.one"));
        QTRY_COMPARE(tab->usernameAvailability(), std::optional<bool>(true));
        // 900 ms is more than the 700 ms delay, so the "taken" for "slow.one" has arrived by now.
        // Applying it would mark "fast.one" as taken.
        QTest::qWait(900);
        QCOMPARE(tab->usernameAvailability(), std::optional<bool>(true));
    }

    // Permissions: the hidden code stays, ticks during a save collapse into one more PATCH,
    // a role preset replaces the ticks.
    void permissionsTicksAndRoles()
    {
        m_server.on("GET", "hr/employees/permissions/catalog/", FakeReply::json(200, catalogue()));
        // The employee holds two codes the table does not show: "sales.payments", which is hidden,
        // and "other.code", which the catalogue does not list. Saving just the visible ticks would
        // take both away without a word.
        m_server.on("GET", "hr/employees/1/permissions/",
                    FakeReply::json(200, QJsonObject{{"permissions", QJsonArray{"sales.payments",
                                                                                "other.code"}}}));
        // The delay keeps the first save open long enough for the two further saves below to fall
        // into it.
        m_server.on("PATCH", "hr/employees/1/permissions/",
                    FakeReply::json(200, QJsonObject{}).delayed(300));
        auto *tab = show(new EmployeePermissionsTab);
        QTRY_VERIFY(tab->tableReady());
        QVERIFY(!tab->findChild<QWidget *>("permission:sales.payments"));
        // The count includes the codes without a checkbox, so it says 2 although nothing in the
        // table is ticked.
        QCOMPARE(widgetText(findByName<QWidget>(tab, "permissionsCount")),
                 QStringLiteral("2 selected"));
        // The catalogue entry without a code has nothing that could be saved, so its checkbox
        // cannot be used.
        QVERIFY(!findByName<QCheckBox>(tab, "permission:")->isEnabled());
        // Not waited for, since the test needs the save while it is still running.
        tab->togglePermission(QStringLiteral("sales.view"), true);
        QTRY_VERIFY(tab->isSaving());
        tab->save(false);
        tab->save(false);
        QTRY_VERIFY(!tab->isSaving());
        const auto patches = m_server.requestsTo("PATCH", "hr/employees/1/permissions/");
        // The running save and one follow-up for both later calls: three saves make two requests.
        // The follow-up sends the newest state, so the server ends up with the last ticks.
        QCOMPARE(patches.size(), 2);
        // The body is the full list in sorted order, with the two codes that have no checkbox kept
        // beside the new tick.
        QCOMPARE(patches.last().jsonObject(),
                 (QJsonObject{
                     {"permissions", QJsonArray{"other.code", "sales.payments", "sales.view"}}}));
        waitForTask(tab->changeRole(QStringLiteral("cashier")));
        // A role starts from its own codes, so "other.code" and "sales.payments" are gone here,
        // unlike after a single tick. The role goes along in the same request.
        QCOMPARE(m_server.requestsTo("PATCH", "hr/employees/1/permissions/").last().jsonObject(),
                 (QJsonObject{{"permissions", QJsonArray{"customers.view", "sales.view"}},
                              {"role", "cashier"}}));
        // The saves so far, after the tick and the role, were quiet. The toast comes from
        // save(true), the one the user asks for.
        QVERIFY(!TilloraToasts::activeToast());
        waitForTask(tab->save(true));
        QCOMPARE(toastText(), QStringLiteral("Employee permissions saved."));
    }

    // A failed permissions load: no table, no save, the error with Retry.
    void permissionsFailedLoadBlocksSaving()
    {
        m_server.on("GET", "hr/employees/permissions/catalog/", FakeReply::json(200, catalogue()));
        m_server.on("GET", "hr/employees/1/permissions/",
                    FakeReply::json(503, QJsonObject{{"detail", "Busy."}}));
        auto *tab = show(new EmployeePermissionsTab, 600);
        QTRY_VERIFY(!tab->isPageLoading());
        // The server's own detail is shown, without the toast wording of a general failure.
        QCOMPARE(tab->errorText(), std::optional<QString>(QStringLiteral("Busy.")));
        QVERIFY(!tab->tableReady());
        QVERIFY(!tab->findChild<QWidget *>("permissionsTable"));
        // The three ways to a PATCH are called directly, as there is no table to click. Each of
        // them has to refuse: with no codes loaded, a save would replace the employee's real
        // permissions by a nearly empty list.
        waitForTask(tab->togglePermission(QStringLiteral("sales.view"), true));
        waitForTask(tab->save(true));
        waitForTask(tab->changeRole(QStringLiteral("cashier")));
        QVERIFY(m_server.requestsTo("PATCH", "hr/employees/1/permissions/").isEmpty());
        QVERIFY(findByName<QWidget>(tab, "permissionsRetry"));
    }

    // The layout: "Permissions" chosen in the drawer of a narrow window; the five sections in
    // both forms and both appearances.
    // Opened in light, each section follows a switch to dark and back.
    void followsThemeSwitch()
    {
        serveFirstEmployeesRights();
        auto *layout = show(new EmployeesLayout, 1400, 900);
        // The order has to match the values of EmployeesLayout::Section, because the loop turns
        // the index into a section.
        const QStringList names{"create", "list", "password", "access", "permissions"};
        for (int i = 0; i < 5; ++i) {
            layout->selectSection(EmployeesLayout::Section(i));
            // Sections 3 and 4, access and permissions, load data of their own for the chosen
            // employee and so get more time to settle.
            QTest::qWait(i == 3 || i == 4 ? 400 : 150);
            // Stops at the first section that fails, so the later ones do not bury its message.
            if (!checkFollowsTheme(layout, QStringLiteral("employees_%1").arg(names.at(i)))) return;
        }
    }

    void layoutScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void layoutScreenshots()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        serveFirstEmployeesRights();
        auto *layout = show(new EmployeesLayout, 1400, 900);
        // The layout opens on the list, although "create" comes first in the order of sections.
        QCOMPARE(layout->section(), EmployeesLayout::Section::list);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        const QStringList names{"create", "list", "password", "access", "permissions"};
        // Two widths by five sections give ten pictures per appearance. 1400 is the wide form; the
        // loop ends at 900, and the drawer steps below depend on that.
        for (int width : {1400, 900}) {
            layout->resize(width, 900);
            QTest::qWait(50);
            for (int i = 0; i < 5; ++i) {
                layout->selectSection(EmployeesLayout::Section(i));
                QTest::qWait(i == 3 || i == 4 ? 400 : 150);
                saveScreenshot(layout, QStringLiteral("employees_%1_%2%3")
                                           .arg(names.at(i))
                                           .arg(width == 1400 ? "wide" : "narrow")
                                           .arg(suffix));
            }
        }
        QVERIFY(!layout->frame()->isWide());
        // The loop ended on permissions. Going back to the list first makes the choice in the
        // drawer a real change.
        layout->selectSection(EmployeesLayout::Section::list);
        layout->frame()->openDrawer();
        QTRY_VERIFY(layout->frame()->isDrawerOpen());
        click(findByText(layout->frame()->drawerSidebar(), QStringLiteral("Permissions")));
        QTRY_COMPARE(layout->section(), EmployeesLayout::Section::permissions);
        // Choosing a section also closes the drawer, which would otherwise lie over the section
        // just opened.
        QVERIFY(!layout->frame()->isDrawerOpen());
        useAppearance(false);
    }

    // Against the demo backend: the owner creates a login, gives it the cashier role and a
    // schedule, the employee signs in with the role's codes; a block shuts the gate.
    void demoWalkthrough()
    {
        // The walk needs a separate backend process, so a machine without it skips the test and
        // does not fail it.
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        // The owner's ids in the demo data, which the form sends as business and manager.
        PreferencesStore::setInt(QStringLiteral("business_id"), 1);
        PreferencesStore::setInt(QStringLiteral("user_id"), 1);
        auto *layout = show(new EmployeesLayout, 1400, 900);
        auto *list =
            static_cast<EmployeesListTab *>(layout->sectionView(EmployeesLayout::Section::list));
        // The demo backend brings its own staff, so the count is a lower bound and not an exact
        // number.
        QTRY_VERIFY(list->rows().size() >= 10);
        auto *create =
            static_cast<EmployeeCreateTab *>(layout->sectionView(EmployeesLayout::Section::create));
        layout->selectSection(EmployeesLayout::Section::create);
        typeText(findByName<TilloraTextField>(create, "create_full_name")->lineEdit(),
                 QStringLiteral("Nimco Abdi Hirsi"));
        QCOMPARE(findByName<TilloraTextField>(create, "create_username")->text(),
                 QStringLiteral("nimco.hirsi"));
        findByName<TilloraTextField>(create, "create_email")
            ->setText(QStringLiteral("nimco@demo-traders.example"));
        findByName<TilloraTextField>(create, "create_password")
            ->setText(QStringLiteral("demo-nimco.hirsi"));
        // Both checks have to be answered before the form is sent, so that the submit does not run
        // ahead of them.
        QTRY_COMPARE(create->usernameAvailability(), std::optional<bool>(true));
        QTRY_COMPARE(create->emailAvailability(), std::optional<bool>(true));
        waitForTask(create->submit());
        QVERIFY2(toastText().contains(QStringLiteral("created successfully")),
                 qPrintable(toastText()));

        auto *permissions = static_cast<EmployeePermissionsTab *>(
            layout->sectionView(EmployeesLayout::Section::permissions));
        // Loads the page again and waits for it, so the new employee is certain to be among the
        // rows searched below.
        waitForTask(permissions->loadPage());
        // The backend gives out the id, so it is looked up by name. It stays empty when the name
        // is missing, and the check below stops the test before it is used.
        std::optional<qint64> id;
        for (const QJsonObject &row : permissions->employees())
            if (row.value("full_name").toString() == QStringLiteral("Nimco Abdi Hirsi"))
                id = row.value("id").toInteger();
        QVERIFY(id);
        waitForTask(permissions->changeEmployee(*id));
        waitForTask(permissions->changeRole(QStringLiteral("cashier")));
        // The role must be stored before the employee signs in further down, or the permission
        // snapshot could still lack its codes.
        QTRY_VERIFY(!permissions->isSaving());

        auto *access =
            static_cast<EmployeeAccessTab *>(layout->sectionView(EmployeesLayout::Section::access));
        waitForTask(access->loadEmployees());
        waitForTask(access->changeEmployee(*id));
        access->setMode(QStringLiteral("SCHEDULED"));
        // Every day from two hours before now to two hours after (across midnight when it comes
        // to that): a whole-day window still leaves out its last minute.
        const QTime now = QTime::currentTime();
        // At 23:00 this gives 21:00 to 01:00, a window whose end lies before its start. Two hours
        // on either side keep the sign-in well inside it, however slow the run.
        const QString opens = now.addSecs(-2 * 3600).toString(QStringLiteral("HH:mm"));
        const QString closes = now.addSecs(2 * 3600).toString(QStringLiteral("HH:mm"));
        // All seven days get the window, so the result does not depend on the weekday, nor on the
        // run passing midnight.
        for (int day = 0; day < 7; ++day) {
            access->schedule().workingDays.insert(day);
            access->schedule().start[day] = opens;
            access->schedule().end[day] = closes;
        }
        waitForTask(access->saveAccessRule());
        QCOMPARE(toastText(), QStringLiteral("Weekly access schedule saved."));
        QCOMPARE(access->mode(), QStringLiteral("SCHEDULED"));

        // The employee signs in: the role's codes, and the gate open inside the schedule.
        const QString ownerToken = ApiClient::authToken().value_or(QString());
        const auto login = waitForTask(ApiClient::client().post(
            QStringLiteral("accounts/login/"),
            QJsonObject{{"identity", "nimco.hirsi"}, {"password", "demo-nimco.hirsi"}}));
        const QString employeeToken = login.object().value("access").toString();
        QVERIFY(!employeeToken.isEmpty());
        // From here on requests are made as the employee, until the owner's token is put back.
        ApiClient::setAuthToken(employeeToken);
        const QJsonObject snapshot =
            waitForTask(ApiClient::client().get(QStringLiteral("hr/permissions/me/"))).object();
        // "sales.create" was never ticked by hand, so it can have come just from the cashier role.
        QVERIFY(snapshot.value("permissions").toArray().contains(QStringLiteral("sales.create")));
        QVERIFY(waitForTask(ApiClient::client().get(QStringLiteral("accounts/access-status/")))
                    .object()
                    .value("access_allowed")
                    .toBool());

        // The owner blocks the employee until tomorrow: the gate shuts.
        ApiClient::setAuthToken(ownerToken);
        // The token was switched back first, because the screen sends its block with whichever
        // token is set at that moment. A day ahead keeps the block in force for the rest of the
        // test.
        access->setBlockedUntil(
            EmployeeAccessTab::blockedUntilText(QDateTime::currentDateTime().addDays(1)));
        waitForTask(access->blockUntil());
        QCOMPARE(toastText(), QStringLiteral("Temporary block saved."));
        ApiClient::setAuthToken(employeeToken);
        const QJsonObject gate =
            waitForTask(ApiClient::client().get(QStringLiteral("accounts/access-status/")))
                .object();
        // The default of true makes a missing key fail the check; with false, a reply without the
        // key would pass as blocked.
        QCOMPARE(gate.value("access_allowed").toBool(true), false);
        QVERIFY(gate.value("gate_required").toBool());
        ApiClient::setAuthToken(ownerToken);
        // The screens go before the backend stops, so no tab is left that could still send a
        // request to it.
        m_host.reset();
        QVERIFY(backend.stop());
    }

    // Every section (create, list, password, access rules with a week of windows, permissions
    // with long labels) fits the window at 420, 800 and 1400 px in both appearances.
    void sectionsFit_data() { addFitRows(FitRows::widthsInOne); }
    void sectionsFit()
    {
        // Just the appearance comes from the data rows; the widths are gone through inside one row
        // by checkFitsAtEveryWidth.
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        PreferencesStore::setInt(QStringLiteral("business_id"), 7);
        const auto permission = [](const char *code, const char *label) {
            return QJsonObject{{"code", code}, {"label", label}};
        };
        // Built apart from catalogue() because the labels have to be long: "Approve customer
        // payments" is what presses against a 420 px window, where "View" would fit anywhere.
        const QJsonObject catalog{
            {"groups",
             QJsonArray{
                 QJsonObject{{"key", "sales"},
                             {"label", "Sales"},
                             {"permissions",
                              QJsonArray{permission("sales.view", "View sales"),
                                         permission("sales.create", "Create sales invoices"),
                                         permission("sales.returns", "Approve sales returns")}}},
                 QJsonObject{{"key", "customer_payments"},
                             {"label", "Customer payments"},
                             {"permissions",
                              QJsonArray{permission("customer_payments.view", "Customer payments"),
                                         permission("customer_payments.approve",
                                                    "Approve customer payments")}}}}},
            {"roles", QJsonArray{QJsonObject{{"value", "cashier"},
                                             {"label", "Cashier"},
                                             {"permissions", QJsonArray{"sales.view"}}}}}};
        m_server.on("GET", "hr/employees/permissions/catalog/", FakeReply::json(200, catalog));
        m_server.on("GET", "hr/employees/1/permissions/",
                    FakeReply::json(200, QJsonObject{{"permissions", QJsonArray{"sales.view"}},
                                                     {"role", "cashier"}}));
        QJsonArray windows;
        // Two windows a day with a gap from 12:30 to 13:30 make 14 in all, so each day card shows
        // its break and has its largest content.
        for (int day = 0; day < 7; ++day) {
            windows.append(
                QJsonObject{{"day_of_week", day}, {"start_time", "08:00"}, {"end_time", "12:30"}});
            windows.append(
                QJsonObject{{"day_of_week", day}, {"start_time", "13:30"}, {"end_time", "18:00"}});
        }
        m_server.on(
            "GET", "hr/employees/1/access-rule/",
            FakeReply::json(200, QJsonObject{{"mode", "SCHEDULED"}, {"shift_windows", windows}}));
        auto *layout = show(new EmployeesLayout, 1400, 900);
        const QStringList names{"create", "list", "password", "access", "permissions"};
        for (int i = 0; i < 5; ++i) {
            layout->selectSection(EmployeesLayout::Section(i));
            QTest::qWait(i == 3 || i == 4 ? 400 : 150); // the section's loads
            // Returns at the first section that does not fit, leaving its message as the one
            // reported.
            if (!checkFitsAtEveryWidth(layout, QStringLiteral("employees_%1").arg(names.at(i)), 900,
                                       dark))
                return;
            // A laptop's window: the sidebar docked beside the week's day cards.
            if (names.at(i) == QStringLiteral("access") &&
                !checkFits(layout, QStringLiteral("employees_access"), 1280, 900, dark))
                return;
        }
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so its .moc has to be included here, after
// the class, for the slots to be found and the program to link.
MIRVANTO_TEST_MAIN(TestEmployeesScreens)
#include "tst_employees_screens.moc"

// The branches section: the requests a load sends per permission, paging, the counts, busy
// keys, branch create / edit / activate with the branch list reloaded, warehouse create and
// assign, the defaults panel, the staff texts; a walkthrough on the demo backend.

#include "core/branch/branch_controller.h"
#include "core/business/business_id_detector.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "features/admin/employees/employee_access_tab.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/settings/branch_settings_api.h"
#include "features/admin/settings/branches_section.h"
#include "features/admin/settings/employee_creator_sheet.h"
#include "features/admin/settings/employee_permissions_dialog.h"
#include "features/admin/settings/models/branch_rows.h"
#include "features/admin/settings/models/staff_forms.h"
#include "features/admin/settings/settings_seams.h"
#include "features/admin/settings/settings_ui.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/fake_server.h"
#include "support/fit_check.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/theme_follow.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// The texts of the labels inside a widget.
QStringList labelTexts(const QWidget *root)
{
    // findChildren searches the whole subtree, so labels in nested widgets are included, and
    // hidden ones as well. A check on this list says that a text exists, not that it can be seen.
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

QString toastText()
{
    // The message is read from a property of the toast on display. With no toast the result is an
    // empty string, so a comparison with an expected message fails normally instead of touching a
    // null pointer.
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

QJsonArray branchRows()
{
    // The three rows cover an active head office with a code, an active branch without one and an
    // inactive branch. Tests address them by position, so a new row belongs at the end; the
    // unreadable-list test also expects exactly three after its retry.
    return QJsonArray{QJsonObject{{"id", 1},
                                  {"name", "Head Office"},
                                  {"code", "HQ"},
                                  {"is_head_office", true},
                                  {"is_active", true}},
                      QJsonObject{{"id", 2}, {"name", "Berbera"}, {"is_active", true}},
                      QJsonObject{{"id", 3}, {"name", "Old Town"}, {"is_active", false}}};
}

QJsonObject permissionCatalog(bool withCashier = true)
{
    // The roles are built so that the cashier comes second. A test that finds the cashier
    // preselected therefore proves a preference and not just "take the first"; without the cashier
    // the manager is the sole role left.
    const auto perm = [](const char *code, const char *label) {
        return QJsonObject{{"code", code}, {"label", label}};
    };
    QJsonArray roles{
        QJsonObject{{"value", "manager"},
                    {"label", "Branch manager"},
                    {"permissions", QJsonArray{"settings.manage", "sales.view", "reports.view"}}}};
    if (withCashier)
        roles.append(QJsonObject{
            {"value", "cashier"}, {"label", "Cashier"}, {"permissions", QJsonArray{"sales.view"}}});
    return QJsonObject{
        {"groups",
         QJsonArray{
             QJsonObject{{"label", "Sales"},
                         {"permissions", QJsonArray{perm("sales.view", "View sales"),
                                                    perm("sales.payments", "Payments"),
                                                    perm("sales.approve", "Approve")}}},
             QJsonObject{{"label", "Reports"},
                         {"permissions", QJsonArray{perm("reports.view", "View reports")}}},
             QJsonObject{{"label", "Settings"},
                         {"permissions", QJsonArray{perm("settings.manage", "Manage settings")}}}}},
        {"roles", roles}};
}

QJsonObject bodyOf(const FakeRequest &r)
{
    // A body that is not a JSON object gives an empty object, so a lookup on it reads as a missing
    // key and the comparison that follows reports the difference.
    return QJsonDocument::fromJson(r.body).object();
}

BranchModel branch(qint64 id, const QString &name, bool active = true, bool head = false,
                   const QString &code = {})
{
    BranchModel b;
    b.id = id;
    b.name = name;
    b.isActive = active;
    b.isHeadOffice = head;
    // The code is set only when one is given, so a branch made without it keeps the model's own
    // default instead of carrying an explicit empty text.
    if (!code.isEmpty()) b.code = code;
    return b;
}

} // namespace

// Each test starts from the routes that setUp installs and replaces single ones before it opens a
// page, since a page starts its requests as it loads. The open helpers share one host, so opening
// a second page deletes the first; checks that compare two pages copy their values out in between.
class TestSettingsBranches : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    // Holds the section as its content, or acts as the parent of a dialog sheet. Either way the
    // reset deletes what is inside, and pointers returned by an earlier helper call end with it.
    std::unique_ptr<QScrollArea> m_host;

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        // Routes and recorded requests are emptied first, because the server object is shared by
        // all tests of the class and many of them compare exact request counts.
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        BranchController::resetForTests();
        // Address and token are set after the reset of the client, in the same order as in the
        // tests that reset it again halfway through. Setting them before the reset would leave the
        // client without them.
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        TilloraToasts::setTimeScaleForTests(100);
        m_server.on("GET", "branches/", FakeReply::json(200, branchRows()));
        m_server.on("GET", "branches/me/",
                    FakeReply::json(200, QJsonObject{{"branches", branchRows()}}));
        // One employee has a branch, given as the text "2", and the other has none. That yields
        // the "1/2" of the staff overview and also shows that an id in text form counts.
        m_server.on("GET", "hr/employees/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 7},
                                                                {"full_name", "Hodan"},
                                                                {"branch", "2"},
                                                                {"is_active", true}},
                                                    QJsonObject{{"id", 8}, {"full_name", "Ali"}}}));
        // The second warehouse sits on branch 99, which is not among the served branches, so the
        // panel has a row whose branch cannot be named.
        m_server.on(
            "GET", "inventory/warehouses/",
            FakeReply::json(200,
                            QJsonArray{QJsonObject{{"id", 4}, {"name", "Main"}, {"branch", 1}},
                                       QJsonObject{{"id", 5}, {"name", "Spare"}, {"branch", 99}}}));
    }
    void tearDown() override
    {
        // The responder is emptied before the host goes, so a handler that captured a test's local
        // variables is not called by anything that happens while the widgets are torn down.
        DialogResponder::clear();
        m_host.reset();
        TilloraToasts::setTimeScaleForTests(1);
    }

    BranchesSettingsSection *open(bool all = true, int width = 1200)
    {
        // One flag drives all four permissions, so a page is opened with everything allowed or
        // with none of it. The branch list is read in both cases; staff and warehouses depend on
        // the flag.
        BranchesSectionInputs inputs;
        inputs.businessId = 1;
        inputs.mayManageBranches = all;
        inputs.mayManageEmployees = all;
        inputs.mayManageWarehouses = all;
        inputs.mayEditDefaults = all;
        inputs.warehouseOptions = {{4, "Main", 1}, {5, "Spare", 99}};
        inputs.accountOptions = {{9, "Cash", std::nullopt}};
        auto *section = new BranchesSettingsSection(inputs);
        m_host = std::make_unique<QScrollArea>();
        m_host->setWidgetResizable(true);
        // The scroll area takes ownership of the section, which is why the plain pointer returned
        // here needs no delete and is valid until m_host changes.
        m_host->setWidget(section);
        m_host->resize(width, 900);
        m_host->show();
        // A load that does not finish only prints a warning. The section is returned all the same,
        // and the caller's own checks are what fail the test.
        if (!waitFor([section] { return !section->isLoading(); })) qWarning("still loading");
        return section;
    }

    EmployeeCreatorSheet *openCreator(std::optional<qint64> businessId = 1,
                                      QList<BranchModel> branches = {})
    {
        m_host = std::make_unique<QScrollArea>();
        m_host->resize(1100, 860);
        m_host->show();
        // An empty list stands for the default set, so a caller cannot ask for a sheet without
        // branches. Unlike in branchRows(), the head office is inactive here, which moves the
        // preselection to branch 2.
        if (branches.isEmpty())
            branches = {branch(1, "Head Office", false, true, "HQ"), branch(2, "Berbera"),
                        branch(3, "Old Town", false)};
        // The sheet is a child of the host and not its scrolled content, so resizing the host
        // changes the window the sheet has to fit in.
        auto *sheet = new EmployeeCreatorSheet(m_host.get(), businessId, branches);
        sheet->show();
        if (!waitFor([sheet] { return !sheet->isLoading(); })) qWarning("creator still loading");
        return sheet;
    }

    EmployeePermissionsDialog *openPermissions(const QJsonObject &employee)
    {
        // A fresh host for each dialog. A test that opens several employees in turn loses the
        // earlier dialog at this point and must have finished its checks on it.
        m_host = std::make_unique<QScrollArea>();
        m_host->resize(1200, 900);
        m_host->show();
        auto *dialog = new EmployeePermissionsDialog(m_host.get(), employee);
        dialog->show();
        if (!waitFor([dialog] { return !dialog->isLoading(); })) qWarning("still loading");
        return dialog;
    }

private Q_SLOTS:
    void loadPerPermission_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("everything") << true;
        QTest::newRow("branches only") << false;
    }
    void loadPerPermission()
    {
        QFETCH(bool, all);
        auto *section = open(all);
        const auto branches = m_server.requestsTo("GET", "branches/");
        // Exactly one request, so a load that asked twice would fail here just as one that never
        // asked. The page size of 500 checked below belongs to the same request.
        QCOMPARE(branches.size(), 1);
        QCOMPARE(branches.first().queryValue("business"), QStringLiteral("1"));
        QCOMPARE(branches.first().queryValue("page_size"), QStringLiteral("500"));
        // Without the permission the request must not be sent at all; hiding the panel while still
        // reading the data would fail this line.
        QCOMPARE(m_server.requestsTo("GET", "hr/employees/").size(), all ? 1 : 0);
        QCOMPARE(m_server.requestsTo("GET", "inventory/warehouses/").size(), all ? 1 : 0);
        QCOMPARE(section->findChild<QWidget *>("staffPanel") != nullptr, all);
        QCOMPARE(section->findChild<QWidget *>("warehouseAssignment") != nullptr, all);
        // The value is staff with a branch over all staff. Of the two served employees one has a
        // branch, hence "1/2"; without the permission no employees are read and both figures are
        // 0.
        QCOMPARE(findByName(section, "overviewStaff")->property("value").toString(),
                 all ? QStringLiteral("1/2") : QStringLiteral("0/0"));
    }

    // A branch list that cannot be read (branches of nulls, no list, a cut reply, an error
    // page, nothing) is the section's failure with Retry, never blank branches beside counts;
    // Retry after a fair reply shows what a first load shows.
    void unreadableBranchesFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Well-formed JSON with a proper list, whose rows nevertheless hold nothing but nulls. It
        // shows that the check goes down to the rows and does not stop at the shape of the reply.
        QTest::newRow("rows of nulls")
            << 200
            << QByteArray(R"({"results":[{"id":null,"name":null,"code":null,"is_active":null},)"
                          R"({"id":null,"name":null,"code":null,"is_active":null}],"next":null})");
        QTest::newRow("object for the list") << 200 << QByteArray(R"({"id":1,"name":"HQ"})");
        QTest::newRow("truncated json") << 200 << QByteArray("{\"results\":[{\"id\":1,\"na");
        QTest::newRow("html 500") << 500
                                  << QByteArray("<html><body>Internal Server Error</body></html>");
        // A successful status with no body at all must count as a failure too, and not as a
        // business that has no branches.
        QTest::newRow("empty 200") << 200 << QByteArray();
    }
    void unreadableBranchesFail()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The route is replaced before open(), since the section starts its load there. Bodies
        // that begin with "<" are served as HTML, the others as JSON even when the JSON is cut
        // short.
        m_server.on("GET", "branches/",
                    body.startsWith('<') ? FakeReply::html(status, body)
                                         : FakeReply::json(status, body));
        auto *section = open();
        QVERIFY(section->error().has_value());
        QVERIFY(section->branches().isEmpty());
        QTRY_VERIFY(findByName<QWidget>(section, "branchesError")->isVisible());
        QVERIFY(findByName<QWidget>(section, "branchesRetry")->isVisible());
        // A widget may exist without being shown, so presence alone proves nothing here. The
        // helper asks whether at least one widget of that name is visible, and an absent one
        // counts as not shown.
        const auto shown = [section](const char *name) {
            const auto found = section->findChildren<QWidget *>(QLatin1String(name));
            return std::any_of(found.begin(), found.end(),
                               [](const QWidget *w) { return w->isVisible(); });
        };
        QVERIFY(!shown("overviewStaff"));
        QVERIFY(!shown("noBranches"));

        m_server.on("GET", "branches/", FakeReply::json(200, branchRows()));
        click(findByName<QWidget>(section, "branchesRetry"));
        QTRY_VERIFY(!section->isLoading() && !section->error());
        QCOMPARE(section->branches().size(), 3);
        // Posted events are delivered before the texts are read, so that updates still waiting
        // after the retry are part of the copy.
        QCoreApplication::sendPostedEvents();
        // Copied as plain strings, because the open() that follows replaces the host and deletes
        // this section. The copy is then compared with a section that never saw the failure.
        const QStringList retried = shownTexts(section);
        auto *first = open();
        QTRY_VERIFY(!first->isLoading());
        QTRY_COMPARE(shownTexts(first), retried);
    }

    // "next" links move onto the API origin; a repeated link or the 40th request stops.
    void paging_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("requests");
        // The first reply links to page 2 on another host. The second request still has to arrive
        // at the fake server, and its reply has no link, so the count is 2.
        QTest::newRow("foreign host") << "foreign" << 2;
        // Each reply links to page 2. The first link is followed once; the second reply offers the
        // same link again and the reading stops, after 2 requests.
        QTest::newRow("repeated link") << "repeat" << 2;
        // Each reply links to a page not seen before, so nothing but the limit on requests ends
        // the loop, at 40.
        QTest::newRow("41 pages") << "endless" << 40;
    }
    void paging()
    {
        QFETCH(QString, mode);
        QFETCH(int, requests);
        int served = 0;
        m_server.on("GET", "inventory/warehouses/", [&served, mode](const FakeRequest &r) {
            ++served;
            // The first request carries no page parameter, which converts to 0. The foreign mode
            // uses that to tell the first request from the second, and the endless mode counts up
            // from it to page 1, 2 and so on.
            const int page = r.queryValue("page").toInt();
            QString next;
            if (mode == "foreign")
                next = page == 0 ? "http://elsewhere.example/api/inventory/warehouses/?page=2" : "";
            if (mode == "repeat") next = "/api/inventory/warehouses/?page=2";
            if (mode == "endless")
                next = QStringLiteral("/api/inventory/warehouses/?page=%1").arg(page + 1);
            return FakeReply::json(
                200, QJsonObject{{"results", QJsonArray{QJsonObject{{"id", served}}}},
                                 {"next", next.isEmpty() ? QJsonValue() : QJsonValue(next)}});
        });
        const auto rows = waitForTask(BranchSettingsApi::warehouses());
        QCOMPARE(served, requests);
        // Each reply holds one row, so the number of rows equals the number of requests. This
        // shows that the pages read before a stop are kept and not thrown away.
        QCOMPARE(int(rows.size()), requests);
    }

    void counts()
    {
        const QList<BranchModel> branches{branch(1, "A"), branch(2, "B", false)};
        // The branch comes as a number, as text, as an id that is not in the list, as an object
        // and not at all. Branch 1 ends with one member of staff although a number and an object
        // both point to it.
        const QList<QJsonObject> employees{{{"branch", 1}},
                                           {{"branch", "2"}},
                                           {{"branch", 99}},
                                           {{"branch", QJsonObject{{"id", 1}}}},
                                           {}};
        const QList<QJsonObject> warehouses{{{"branch", 1}}, {{"branch", 1}}, {}};
        const auto stats = branch_rows::statsByBranch(branches, employees, warehouses);
        QCOMPARE(stats.value(1).staff, 1);
        QCOMPARE(stats.value(2).staff, 1);
        QCOMPARE(stats.value(1).warehouses, 2);
        const auto o = branch_rows::overviewOf(branches, employees, warehouses);
        QCOMPARE(o.activeBranches, 1);
        // Three of the five employees count as having a branch. The overview does not ask whether
        // the branch is in the list, so the one on branch 99 is included here although it has no
        // entry of its own in the per-branch figures.
        QCOMPARE(o.employeesWithBranch, 3);
        QCOMPARE(o.warehousesWithBranch, 2);
        // The blanks around the code are trimmed before it goes into the parentheses, so " HQ "
        // gives "Main (HQ)".
        BranchModel named = branch(4, "Main", true, false, " HQ ");
        QCOMPARE(branch_rows::entryLabel(named), QStringLiteral("Main (HQ)"));
        QCOMPARE(branch_rows::entryLabel(branch(5, "Old Town", false)),
                 QStringLiteral("Old Town (inactive)"));
        QCOMPARE(branch_rows::subline(branch(6, "X")), QStringLiteral("Business branch"));
        // The head office wins only while it is active. Here it is not, so the first active
        // branch, 2, is the default.
        QCOMPARE(branch_rows::defaultBranchId({branch(1, "A", false, true), branch(2, "B")}),
                 std::optional<qint64>(2));
        // With no active branch left the choice falls back to the first of the list instead of
        // giving nothing; only an empty list has no default.
        QCOMPARE(branch_rows::defaultBranchId({branch(1, "A", false), branch(2, "B", false)}),
                 std::optional<qint64>(1));
        QVERIFY(!branch_rows::defaultBranchId({}));
    }

    void bodies()
    {
        // The fields hold surrounding blanks, blanks alone or nothing. A blank code and a blank
        // email go out as null while a blank phone goes out as an empty text, so the three must
        // not be folded into one rule.
        branch_rows::BranchDraft b{" Main ", " ", "", "  ", "", true};
        const QJsonObject created = b.toBody(5);
        QCOMPARE(created.value("business").toInt(), 5);
        QVERIFY(created.value("code").isNull());
        QVERIFY(created.value("email").isNull());
        QCOMPARE(created.value("phone").toString(), QString());
        // Without a business the key is left out altogether and is not sent as null.
        QVERIFY(!b.toBody(std::nullopt).contains("business"));
        branch_rows::WarehouseDraft w{"Store", " ", std::nullopt, true};
        // A blank code and a missing branch are dropped from the body. QJsonObject returns its
        // keys sorted, which is why the expected list is alphabetical.
        QCOMPARE(w.toBody().keys(), (QStringList{"is_active", "name"}));
    }

    void staffTexts_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("status");
        // A role code without a label is turned into words, and a list of three permissions is
        // shown as a count. There is no login flag in the row, which reads as "No login".
        QTest::newRow("manager") << QJsonObject{{"role", "branch_manager"},
                                                {"is_active", true},
                                                {"phone", "063"},
                                                {"email", "a@b.so"},
                                                {"permissions", QJsonArray{"a", "b", "c"}}}
                                 << "Branch Manager"
                                 << "063  |  a@b.so"
                                 << "Edit permissions (3)"
                                 << "Active / No login";
        // The given label beats the role code. Permissions come as an object here, where the code
        // set to false is left out and the remaining one is shown by itself. The active flag is
        // the text "true", which does not count as active, so the status is "Suspended".
        QTest::newRow("label wins")
            << QJsonObject{{"role", "cashier"},
                           {"role_label", "Till"},
                           {"username", "ali"},
                           {"can_login", true},
                           {"is_active", "true"},
                           {"permissions", QJsonObject{{"sales.view", true}, {"x", false}}}}
            << "Till"
            << "ali"
            << "sales.view"
            << "Suspended / Login";
        // A role in capitals without a label is shown as it stands. An empty permission list gives
        // the text without a count, and not "(0)".
        QTest::newRow("nothing") << QJsonObject{{"role", "CASHIER"}, {"permissions", QJsonArray{}}}
                                 << "CASHIER"
                                 << "Details available"
                                 << "Edit permissions"
                                 << "Suspended / No login";
        // An empty row must still give a readable text in each column, since none of the keys is
        // guaranteed to be there.
        QTest::newRow("no role") << QJsonObject{} << "No login role"
                                 << "Details available"
                                 << "Edit permissions"
                                 << "Suspended / No login";
    }
    void staffTexts()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, role);
        QFETCH(QString, contact);
        QFETCH(QString, permissions);
        QFETCH(QString, status);
        QCOMPARE(branch_rows::roleText(row), role);
        QCOMPARE(branch_rows::contactText(row), contact);
        QCOMPARE(branch_rows::permissionsText(row), permissions);
        QCOMPARE(branch_rows::statusText(row), status);
    }

    // Create, then a refused edit reopens the editor with what was typed; the branch list of
    // the app is reloaded after a change.
    void branchCreateAndEdit()
    {
        // The reply echoes the body it received and adds an id, so what the section shows
        // afterwards is exactly what it sent.
        m_server.on("POST", "branches/", [](const FakeRequest &r) {
            QJsonObject row = QJsonDocument::fromJson(r.body).object();
            row.insert("id", 10);
            return FakeReply::json(201, row);
        });
        m_server.on("PATCH", "branches/2/",
                    FakeReply::json(400, QJsonObject{{"name", QJsonArray{"Taken."}}}));
        auto *section = open();
        int opened = 0;
        QString reopened;
        // The handler counts the openings of the editor and plays a different part on each:
        // create, refused edit, look and cancel. It refers to local variables, so it is cleared at
        // the end of the test while they still exist.
        DialogResponder::set([&](QDialog *d) {
            if (d->objectName() != "branchEditor") return;
            ++opened;
            auto *name = findByName<TilloraTextField>(d, "branchName");
            if (opened == 1) {
                name->setText(" Hargeisa ");
                click(findByName(d, "branchSave"));
            } else if (opened == 2) {
                name->setText("Berbera Port");
                click(findByName(d, "branchSave"));
            } else {
                reopened = name->text();
                d->reject();
            }
        });
        // Opening the section may already have read the app's branch list. The count before the
        // change is therefore kept, and the check asks for an increase instead of a fixed number.
        const int before = int(m_server.requestsTo("GET", "branches/me/").size());
        waitForTask(section->openBranchEditor());
        QCOMPARE(toastText(), QStringLiteral("Branch created."));
        // The new branch is placed first, and its name has lost the blanks typed around it.
        QCOMPARE(section->branches().first().name, QStringLiteral("Hargeisa"));
        const QJsonObject sent =
            QJsonDocument::fromJson(m_server.requestsTo("POST", "branches/").first().body).object();
        QCOMPARE(sent.value("business").toInt(), 1);
        QTRY_VERIFY(int(m_server.requestsTo("GET", "branches/me/").size()) > before);
        // The create put a row in front, so the order is now the new branch, the head office and
        // branch 2. Position 2 is the branch whose edit the server refuses.
        waitForTask(section->openBranchEditor(section->branches().at(2)));
        QVERIFY(toastText().contains("Taken."));
        // One opening for the create, one for the refused edit and a third that brings the typed
        // name back. The last one may come a moment after the task has ended, hence the wait.
        QTRY_COMPARE(opened, 3);
        QCOMPARE(reopened, QStringLiteral("Berbera Port"));
        // The business belongs to the create alone: the POST above carries it and the PATCH must
        // not.
        QVERIFY(!QJsonDocument::fromJson(m_server.requestsTo("PATCH", "branches/2/").first().body)
                     .object()
                     .contains("business"));
        DialogResponder::clear();
    }

    void activateUnderBusyKey()
    {
        // The 200 ms delay keeps the request open long enough for the busy key to be seen. With an
        // immediate reply the key could be gone before the first look.
        m_server.on("PATCH", "branches/3/", FakeReply::json(200, QJsonObject{}).delayed(200));
        auto *section = open();
        // The task is started and held without waiting for it, so the test can look at the section
        // halfway. It is waited for only after the key has been seen.
        auto task = section->setBranchActive(section->branches().at(2), true);
        QTRY_VERIFY(section->busyKeys().contains("branch:3"));
        waitForTask(std::move(task));
        QVERIFY(section->busyKeys().isEmpty());
        // The reply is an empty object, so the active state in the list must come from the value
        // that was asked for and not from the reply.
        QVERIFY2(section->branches().at(2).isActive, qPrintable(toastText()));
        QCOMPARE(toastText(), QStringLiteral("Branch activated."));
    }

    void warehouseCreateAndAssign()
    {
        // The reply puts the new warehouse on branch 2 although the dialog has branch 1 selected.
        // The branch name checked later is that of branch 2, which shows that the row follows the
        // server's answer.
        m_server.on("POST", "inventory/warehouses/",
                    FakeReply::json(201, QJsonObject{{"id", 6}, {"name", "Depot"}, {"branch", 2}}));
        m_server.on("PATCH", "inventory/warehouses/4/", FakeReply::json(200, QJsonObject{}));
        m_server.on("PATCH", "hr/employees/8/",
                    FakeReply::json(500, QJsonObject{{"detail", "Down."}}));
        auto *section = open();
        DialogResponder::set([](QDialog *d) {
            if (d->objectName() != "warehouseEditor") return;
            findByName<TilloraTextField>(d, "warehouseName")->setText("Depot");
            // The head office is preselected.
            QCOMPARE(findByName<QComboBox>(d, "warehouseBranch")->currentData().toLongLong(), 1);
            click(findByName(d, "warehouseSave"));
        });
        waitForTask(section->openWarehouseCreator());
        DialogResponder::clear();
        QCOMPARE(toastText(), QStringLiteral("Warehouse created."));
        QCOMPARE(section->warehouses().first().value("branch_name").toString(),
                 QStringLiteral("Berbera"));
        // The created warehouse took the first place, so position 1 is warehouse 4. Passing no
        // branch means taking the assignment away.
        waitForTask(section->assignWarehouse(section->warehouses().at(1), std::nullopt));
        const QJsonObject sent =
            QJsonDocument::fromJson(
                m_server.requestsTo("PATCH", "inventory/warehouses/4/").first().body)
                .object();
        // Removing a branch needs an explicit null in the body. A body that just left the key out
        // would tell the server nothing about the branch.
        QVERIFY(sent.contains("branch") && sent.value("branch").isNull());
        QVERIFY(section->warehouses().at(1).value("branch").isNull());
        QCOMPARE(toastText(), QStringLiteral("Warehouse branch updated."));
        // Employee 8 has no branch and the server answers 500. The row must stay without a branch,
        // the server's own text becomes the toast, and the busy key is released after a failure
        // just as after a success.
        waitForTask(section->assignEmployee(section->employees().at(1), 3));
        QCOMPARE(toastText(), QStringLiteral("Down."));
        QVERIFY(!section->employees().at(1).contains("branch"));
        QVERIFY(section->busyKeys().isEmpty());
    }

    void usernameSuggestion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("username");
        // The first and the last word are joined by a dot, runs of blanks count as one, and
        // "Keeper" between them is dropped.
        QTest::newRow("middle words dropped") << "  Store   Keeper  2 "
                                              << "store.2";
        // A hyphen inside a word stays, while the full stop at the end does not become part of the
        // username.
        QTest::newRow("trailing dot") << "Night-Shift Cashier."
                                      << "night-shift.cashier";
        QTest::newRow("one word") << "Warehouse"
                                  << "warehouse";
        // A letter with an accent is removed and not replaced by its plain form, so the result is
        // "caf" and not "cafe".
        QTest::newRow("accent removed") << "Caf\u00e9 Staff"
                                        << "caf.staff";
        // When no usable character is left the suggestion falls back to a fixed word.
        QTest::newRow("nothing left") << "\u00e9\u00e9 !!"
                                      << "employee";
        QTest::newRow("empty") << ""
                               << "employee";
        // Hyphens alone are the exception to that fallback: the expected result is an empty text,
        // so a caller cannot count on a suggestion for each non-empty name.
        QTest::newRow("two hyphens") << "--"
                                     << "";
    }
    void usernameSuggestion()
    {
        QFETCH(QString, name);
        QFETCH(QString, username);
        QCOMPARE(staff_forms::usernameSuggestion(name), username);
    }

    void creatorRules()
    {
        const auto roles = [](bool cashier) {
            return PermissionCatalog::fromJson(permissionCatalog(cashier)).roles;
        };
        // The cashier stands second in the catalogue and is chosen all the same. Only when it is
        // missing does the first role count, and with no roles at all there is no default.
        QCOMPARE(staff_forms::defaultRole(roles(true)), std::optional<QString>("cashier"));
        QCOMPARE(staff_forms::defaultRole(roles(false)), std::optional<QString>("manager"));
        QVERIFY(!staff_forms::defaultRole({}));
        // Blanks count as characters of a password: five are too short and the six on the next
        // check pass, so the text is not trimmed before it is measured.
        QCOMPARE(staff_forms::passwordProblem("     "),
                 std::optional<QString>("Use at least 6 characters."));
        QVERIFY(!staff_forms::passwordProblem("      "));
        QCOMPARE(staff_forms::emailProblem(" "), std::optional<QString>("Email is required."));
        // The part after the last dot has a single letter and is refused, while two letters pass
        // in the next check. That one also has blanks around it, which shows that an email is
        // trimmed, unlike a password.
        QCOMPARE(staff_forms::emailProblem("a@b.c"),
                 std::optional<QString>("Enter a valid email."));
        QVERIFY(!staff_forms::emailProblem(" a@b.so "));
        // The expected sizes fit a margin of 48 in width and 120 in height: 900 - 48 = 852 and 700
        // - 120 = 580. The next two lines show the bounds, 320 x 420 for a small window and 1080 x
        // 720 for a large one.
        QCOMPARE(staff_forms::dialogContentSize({900, 700}), QSize(852, 580));
        QCOMPARE(staff_forms::dialogContentSize({300, 400}), QSize(320, 420));
        QCOMPARE(staff_forms::dialogContentSize({1400, 900}), QSize(1080, 720));
    }

    // The username follows the name until the user types their own; the login switch stops
    // and restarts it.
    void creatorSuggestion()
    {
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(200, permissionCatalog()));
        auto *sheet = openCreator();
        auto *name = findByName<TilloraTextField>(sheet, "creatorFullName");
        auto *user = findByName<TilloraTextField>(sheet, "creatorUsername");
        // The head office is inactive: the first active branch is preselected.
        QCOMPARE(sheet->selectedBranch(), std::optional<qint64>(2));
        QCOMPARE(sheet->selectedRole(), std::optional<QString>("cashier"));
        QCOMPARE(findByName<QComboBox>(sheet, "creatorRole")->currentText(),
                 QStringLiteral("Cashier"));
        // The text is typed into the editor and not set on the field, because the suggestion
        // reacts to what a user enters.
        typeText(name->editor(), "Amina Yusuf Ali");
        QCOMPARE(user->text(), QStringLiteral("amina.ali"));
        // Once something has been typed into the username it belongs to the user, and the change
        // of name that follows must leave it alone.
        typeText(user->editor(), "amina");
        typeText(name->editor(), "Amina Ali Warsame");
        QCOMPARE(user->text(), QStringLiteral("amina"));
        // Emptying the username by hand gives it back to the suggestion, so the next change of
        // name fills it again.
        typeText(user->editor(), "");
        typeText(name->editor(), "Hodan Ali");
        QCOMPARE(user->text(), QStringLiteral("hodan.ali"));
        auto *login = findByName<TilloraSwitch>(sheet, "creatorLogin");
        login->setChecked(false);
        QVERIFY(!findByName<QComboBox>(sheet, "creatorRole")->isVisible());
        // With the login off an empty username stays empty while the name changes. Switching the
        // login on fills it at once from the name as it stands then, without another key press.
        user->setText(QString());
        typeText(name->editor(), "Sahra Nur");
        QCOMPARE(user->text(), QString());
        login->setChecked(true);
        QCOMPARE(user->text(), QStringLiteral("sahra.nur"));
    }

    // The checks stop a create; without a login the body has no account keys, no role request
    // is sent and the preselected role still stands in the result.
    // A create whose answer is lost (the client's time-out) is read back before anything is
    // sent again: when it reached the server it counts as made, once; when it did not, the form
    // keeps what was typed and says nothing was saved.
    void lostCreatesAreReadBack_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("arrives");
        // Each form is tried twice: once the server stores the record before the answer is lost,
        // once it does not. The client sees the same time-out in both cases, so the read-back is
        // the only thing that can tell them apart.
        for (const char *form : {"employee", "branch", "warehouse"}) {
            QTest::addRow("%s reached the server", form) << QString(form) << true;
            QTest::addRow("%s never arrived", form) << QString(form) << false;
        }
    }
    void lostCreatesAreReadBack()
    {
        QFETCH(QString, form);
        QFETCH(bool, arrives);
        // The same path serves the create as POST and the read-back as GET, so one value is enough
        // to set up both routes.
        const QString post = form == "employee" ? QStringLiteral("hr/employees/")
                             : form == "branch" ? QStringLiteral("branches/")
                                                : QStringLiteral("inventory/warehouses/");
        const QJsonObject made =
            form == "employee"
                ? QJsonObject{{"id", 41}, {"full_name", "Abdi Nur"}, {"phone", "0612"}}
            : form == "branch"
                ? QJsonObject{{"id", 10}, {"name", "Hargeisa"}, {"code", ""}, {"is_active", true}}
                : QJsonObject{{"id", 6}, {"name", "Depot"}, {"code", ""}, {"branch", 1}};
        // Shared by the two handlers below: the POST sets it when the record arrives and the GET
        // lists the record only then. Shared ownership keeps the flag alive as long as a handler
        // holds it, and the atomic type allows the handlers to run on another thread.
        auto saved = std::make_shared<std::atomic<bool>>(false);
        m_server.on("POST", post, [saved, arrives, made](const FakeRequest &) {
            if (arrives) *saved = true;
            // The answer is held back for 6 seconds, well past the limit of 2 seconds, so the
            // client gives up although a 201 is on its way.
            return FakeReply::json(201, made).delayed(6000);
        });
        QJsonArray listed =
            form == "employee" ? QJsonArray{QJsonObject{{"id", 7}, {"full_name", "Hodan"}}}
            : form == "branch"
                ? branchRows()
                : QJsonArray{QJsonObject{{"id", 4}, {"name", "Main"}, {"branch", 1}}};
        m_server.on("GET", post, [saved, listed, made](const FakeRequest &) {
            QJsonArray rows = listed;
            if (*saved) rows.append(made);
            return FakeReply::json(200, rows);
        });
        // The create gets no answer in time; the read-back after it is served within the same
        // limit, so the limit leaves a loaded machine room to serve a list.
        HttpClient::setDefaultDeadlineMs(2000);
        // The client is reset after the limit has changed, and the reset makes it necessary to set
        // the address and the token once more, as in setUp.
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));

        if (form == "employee") {
            m_server.on("GET", "hr/employees/permissions/catalog/",
                        FakeReply::json(200, permissionCatalog()));
            auto *sheet = openCreator();
            // Without a login the create is a single request: no account fields to check and no
            // role request after it, so the count of POSTs describes the whole exchange.
            findByName<TilloraSwitch>(sheet, "creatorLogin")->setChecked(false);
            findByName<TilloraTextField>(sheet, "creatorFullName")->setText("Abdi Nur");
            findByName<TilloraTextField>(sheet, "creatorPhone")->setText("0612");
            // The wait has to cover the create that runs into its limit and the read-back after
            // it, each up to 2 seconds, so 10 seconds leave room.
            waitForTask(sheet->submit(), 10000);
            // One request whether or not the record arrived. A second one would create the
            // employee twice in the case where the first had reached the server.
            QCOMPARE(m_server.requestsTo("POST", post).size(), 1);
            if (arrives) {
                QCOMPARE(sheet->result(), int(QDialog::Accepted));
                // The id cannot come from the create, whose answer was given up. It is the one
                // from the list that was read back.
                QCOMPARE(sheet->createdEmployee()->value("id").toInt(), 41);
            } else {
                QVERIFY(sheet->isVisible());
                QVERIFY(findByName<settings_ui::ErrorBox>(sheet, "creatorError")
                            ->message()
                            .contains("nothing was saved"));
                QCOMPARE(findByName<TilloraTextField>(sheet, "creatorFullName")->text(),
                         QStringLiteral("Abdi Nur"));
            }
        } else {
            auto *section = open();
            int opened = 0;
            QString reopened;
            const QString editor = form == "branch" ? "branchEditor" : "warehouseEditor";
            const QString field = form == "branch" ? "branchName" : "warehouseName";
            DialogResponder::set([&](QDialog *d) {
                if (d->objectName() != editor) return;
                auto *name = findByName<TilloraTextField>(d, field);
                // The first opening fills the name in and saves. Any later one records the name it
                // finds and cancels, so a form that comes back does not save again and end in a
                // loop.
                if (++opened == 1) {
                    name->setText(form == "branch" ? "Hargeisa" : "Depot");
                    click(findByName(d, form == "branch" ? "branchSave" : "warehouseSave"));
                } else {
                    reopened = name->text();
                    d->reject();
                }
            });
            if (form == "branch")
                waitForTask(section->openBranchEditor(), 10000);
            else
                waitForTask(section->openWarehouseCreator(), 10000);
            if (arrives) {
                QCOMPARE(toastText(), form == "branch" ? QStringLiteral("Branch created.")
                                                       : QStringLiteral("Warehouse created."));
                QCOMPARE(opened, 1);
            } else {
                // The form comes back with the typed name when the record is not found on the
                // server. In the other case the count stays at 1, since the lost create has been
                // accepted as made.
                QTRY_COMPARE(opened, 2);
                QCOMPARE(reopened,
                         form == "branch" ? QStringLiteral("Hargeisa") : QStringLiteral("Depot"));
                QVERIFY(toastText().contains("nothing was saved"));
            }
            DialogResponder::clear();
            QCOMPARE(m_server.requestsTo("POST", post).size(), 1);
        }
        // The limit is a static setting and outlives the test, so it is put back for the tests
        // that follow.
        HttpClient::setDefaultDeadlineMs(HttpClient::kDefaultDeadlineMs);
    }

    // "Employee Details": nine read-only tiles in order, the flags in words, one action.
    void employeeDetailsTiles()
    {
        auto *section = open();
        QStringList labels;
        QStringList values;
        DialogResponder::set([&](QDialog *d) {
            if (d->objectName() != "employeeDetailsDialog") return;
            QVERIFY(showsText(d, QStringLiteral("Employee Details")));
            // The tiles are gathered in the order findChildren returns them, and both lists are
            // filled in step. The same position in labels and values therefore belongs to the same
            // tile, which the checks below rely on.
            for (QWidget *tile : d->findChildren<QWidget *>("employeeDetailTile")) {
                labels << tile->property("label").toString();
                values << tile->property("value").toString();
            }
            saveScreenshot(d, QStringLiteral("settings_employee_details"));
            click(findByName(d, "employeeDetailsClose"));
        });
        // The row is passed in directly and does not come from the loaded staff list, so the
        // dialog has to work from the keys it is given. Role, username and email are left out on
        // purpose of the checks on missing values.
        waitForTask(
            section->openEmployeeDetails(QJsonObject{{"id", 7},
                                                     {"full_name", "Hodan"},
                                                     {"phone", "0612"},
                                                     {"branch_name", "Berbera"},
                                                     {"is_active", true},
                                                     {"can_login", false},
                                                     {"permissions", QJsonArray{"a", "b"}}}));
        DialogResponder::clear();
        QCOMPARE(labels, (QStringList{"Name", "Role", "Phone", "Username", "Email", "Branch",
                                      "Status", "Login", "Permissions"}));
        QCOMPARE(values.at(0), QStringLiteral("Hodan"));
        // Position 3 is the username, which the row does not have; a missing value is shown as a
        // dash and the tile stays.
        QCOMPARE(values.at(3), QStringLiteral("-"));
        QCOMPARE(values.at(6), QStringLiteral("Active"));
        QCOMPARE(values.at(7), QStringLiteral("Disabled"));
        QCOMPARE(values.at(8), QStringLiteral("Edit permissions (2)"));
    }

    // Opened in light, "Employee Details" follows a switch to dark and back.
    void employeeDetailsFollowThemeSwitch()
    {
        useAppearance(false);
        auto *section = open();
        // Set by the handler, because a dialog that never opens would run none of the checks
        // inside and the test would pass without having looked at anything.
        bool seen = false;
        DialogResponder::set([&](QDialog *d) {
            if (d->objectName() != "employeeDetailsDialog") return;
            seen = true;
            checkFollowsTheme(d, QStringLiteral("settings_employee_details"));
            // Light is set again while the dialog is still open, so the tests that follow do not
            // inherit the other appearance.
            useAppearance(false);
            click(findByName(d, "employeeDetailsClose"));
        });
        waitForTask(section->openEmployeeDetails(
            QJsonObject{{"id", 7}, {"full_name", "Hodan"}, {"is_active", true}}));
        DialogResponder::clear();
        QVERIFY(seen);
    }

    // "Access Rules" names whose rules they are under its title; a row without an id gets the
    // missing-id text in place of the editor.
    void accessRulesDialog_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("missingId");
        QTest::newRow("named") << QJsonObject{{"id", 7}, {"full_name", "Hodan Ahmed"}}
                               << QStringLiteral("Hodan Ahmed") << false;
        QTest::newRow("no name") << QJsonObject{{"id", 8}} << QStringLiteral("Employee") << false;
        // The name is still shown for a row without an id; what changes is the content below it,
        // since rules cannot be read for an employee that cannot be addressed.
        QTest::newRow("no id") << QJsonObject{{"full_name", "Ali"}} << QStringLiteral("Ali")
                               << true;
    }
    void accessRulesDialog()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, subtitle);
        QFETCH(bool, missingId);
        auto *section = open();
        QString shown;
        bool missingShown = false;
        // A count and not a flag, so a dialog that opened twice would fail as well as one that
        // never opened.
        int seen = 0;
        DialogResponder::set([&](QDialog *d) {
            if (d->objectName() != "employeeAccessRulesDialog") return;
            ++seen;
            QVERIFY(showsText(d, QStringLiteral("Access Rules")));
            // The name is read from the tool tip and not from the visible label text.
            shown = findByName<QLabel>(d, "employeeAccessRulesSubtitle")->toolTip();
            missingShown = d->findChild<QLabel *>("employeeAccessRulesMissingId") != nullptr;
            if (missingShown)
                QCOMPARE(findByName<QLabel>(d, "employeeAccessRulesMissingId")->text(),
                         QStringLiteral("Employee record is missing an ID."));
            d->reject();
        });
        waitForTask(section->openAccessRules(row));
        DialogResponder::clear();
        QCOMPARE(seen, 1);
        QCOMPARE(shown, subtitle);
        QCOMPARE(missingShown, missingId);
    }

    // A long permissions text wraps the manage links onto a second line inside the 290 px
    // column instead of widening it.
    void manageLinksWrap()
    {
        // The codes are stored as an object of true values, the form whose text is made of the
        // codes themselves, and six of them give a text too long for the column.
        QJsonObject perms;
        for (const char *code : {"sales.view", "sales.create", "inventory.view", "reports.view",
                                 "expenses.create", "settings.view"})
            perms.insert(QLatin1String(code), true);
        m_server.on("GET", "hr/employees/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 7},
                                                                {"full_name", "Hodan"},
                                                                {"permissions", perms}},
                                                    QJsonObject{{"id", 8}, {"full_name", "Ali"}}}));
        for (int width : {900, 1400}) {
            open(true, width);
            QWidget *cell = findByName(m_host->widget(), "employeeManage_7");
            QWidget *details = findByName(cell, "employeeDetails");
            QWidget *rules = findByName(cell, "employeeAccessRules");
            // The second link has to start below the bottom of the first. The wait allows for the
            // layout, which settles after the page is shown.
            QTRY_VERIFY(rules->geometry().top() > details->geometry().bottom());
            QVERIFY(cell->width() < 400);
            QVERIFY(rules->geometry().bottom() <= cell->height());
            // The other employee has no permissions and so a short text. Both links share one line
            // there, which shows that the wrap depends on the length and is not the normal layout.
            QWidget *plain = findByName(m_host->widget(), "employeeManage_8");
            QCOMPARE(findByName(plain, "employeeAccessRules")->geometry().top(),
                     findByName(plain, "employeeDetails")->geometry().top());
            saveScreenshot(findByName(m_host->widget(), "staffPanel"),
                           QStringLiteral("settings_branches_manage_links_%1").arg(width));
            // The page is removed before the next width is opened, so the search by name cannot
            // find a row of the old one.
            m_host.reset();
        }
    }

    // The defaults panel measures its own width: two drop-downs a line, each (width - 8) / 2,
    // from 720 px of panel, else one a line at full width; a panel inside one of two cards
    // a line and one in a full-width card both follow it (a 740 px section leaves 704 px).
    void defaultsFollowThePanelWidth_data()
    {
        QTest::addColumn<int>("width");
        for (int w : {700, 740, 760, 900, 1200})
            QTest::addRow("%d", w) << w;
    }

    void defaultsFollowThePanelWidth()
    {
        QFETCH(int, width);
        open(true, width);
        // The panel may be rebuilt while the page settles. A QPointer turns null when its widget
        // is deleted, whereas a plain pointer would be left dangling between the wait and the next
        // lookup.
        QPointer<QWidget> panel;
        QTRY_VERIFY((panel = findByName(m_host->widget(), "branchDefaults_1")) &&
                    panel->isVisible() && panel->width() > 200);
        QTest::qWait(50);
        // Looked up again after the pause, so the measurements are taken from the panel that is
        // there in the end.
        panel = findByName(m_host->widget(), "branchDefaults_1");
        // The parent is measured because it is the cell the layout places; the drop-down itself is
        // only a part of it.
        QWidget *language = findByName(panel, "defaultLanguage_1")->parentWidget();
        QWidget *sales = findByName(panel, "defaultSalesWarehouse_1")->parentWidget();
        QWidget *service = findByName(panel, "defaultServiceWarehouse_1")->parentWidget();
        const bool two = panel->width() >= BranchesSettingsSection::kDefaultsTwoFrom;
        QCOMPARE(sales->geometry().top() == language->geometry().top(), two);
        // The service warehouse starts at the left edge in both layouts. With two a line it opens
        // the second line, and with one a line it simply comes further down.
        QCOMPARE(service->geometry().left(), language->geometry().left());
        // For a panel of 1000 px a cell takes (1000 - 8) / 2 = 496, and for one of 704 px the full
        // 704. One pixel of difference is allowed because an odd width cannot be halved evenly.
        QVERIFY(qAbs(language->width() - (two ? (panel->width() - 8) / 2 : panel->width())) <= 1);
        saveScreenshot(panel, QStringLiteral("settings_branch_defaults_%1").arg(width));
    }

    // A warehouse row puts its branch selector 280 wide beside its texts, 12 apart, from 700 px
    // of its own width (inside its 8 px margin), and under them at full width, 8 apart, below;
    // the panel's head puts "New Warehouse" beside its title from 620 px, else under it.
    void warehouseRowsFollowTheirWidth_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<bool>("beside");
        QTest::newRow("699") << 699 << false;
        QTest::newRow("700") << 700 << true;
        QTest::newRow("420") << 420 << false;
        QTest::newRow("1000") << 1000 << true;
    }
    void warehouseRowsFollowTheirWidth()
    {
        QFETCH(int, available);
        QFETCH(bool, beside);
        open(true, 1200);
        QWidget *row = nullptr;
        QTRY_VERIFY((row = findByName(m_host->widget(), "warehouseRow_4")) && row->isVisible());
        // The layout is given its rectangle directly, which sets the width to the pixel without
        // resizing the window. The 16 added are the 8 px margins on both sides, so 700 available
        // means a rectangle of 716.
        row->layout()->setGeometry(QRect(0, 0, available + 16, 200));
        auto *choice = findByName<QComboBox>(row, "warehouseBranch_4");
        QWidget *selector = choice->parentWidget();
        QWidget *texts = nullptr;
        // The text column has no name of its own. It is found as the direct child that is neither
        // the selector nor a widget that contains the drop-down.
        for (auto *child : row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child != selector && !child->isAncestorOf(choice)) texts = child;
        QVERIFY(texts);
        QCOMPARE(texts->x(), 8);
        if (beside) {
            QCOMPARE(selector->width(), 280);
            // QRect::right() is the last pixel inside the rectangle, hence the -1. With 700
            // available the inner area runs from 8 to 700 + 8 - 1 = 707.
            QCOMPARE(selector->geometry().right(), available + 8 - 1);
            // The gap also needs a -1 for the same reason: if the texts end on pixel 415 and the
            // selector starts at 428, the space between them is 428 - 415 - 1 = 12.
            QCOMPARE(selector->x() - texts->geometry().right() - 1, 12);
        } else {
            QCOMPARE(selector->width(), available);
            QCOMPARE(selector->x(), 8);
            QCOMPARE(selector->y() - texts->geometry().bottom() - 1, 8);
        }
        QVERIFY(choice->isEnabled());
        // The squeezed row must still work: the drop-down stays enabled and names the warehouse's
        // branch together with its code.
        QCOMPARE(choice->currentText(), QStringLiteral("Head Office (HQ)"));

        QWidget *head = findByName(m_host->widget(), "warehouseAssignmentHead");
        QWidget *create = findByName(head, "newWarehouse");
        // One pixel on either side of the limit. At 620 the button ends flush with the right edge,
        // at pixel 619; at 619 it starts at the left edge, more than 30 px down and so below the
        // title.
        for (int width : {619, 620}) {
            head->layout()->setGeometry(QRect(0, 0, width, 200));
            if (width >= 620)
                QCOMPARE(create->geometry().right(), width - 1);
            else
                QVERIFY(create->x() == 0 && create->y() > 30);
        }
    }

    // With no warehouses the head stays and "No warehouses found." says what the panel is for;
    // an unnamed warehouse reads by its id, one without a code "Code: -", one on a branch that
    // is not loaded "Unassigned". Screens at three widths.
    void warehousePanelTexts_data()
    {
        QTest::addColumn<int>("width");
        for (int w : {420, 800, 1400})
            QTest::addRow("%d", w) << w;
    }
    void warehousePanelTexts()
    {
        QFETCH(int, width);
        // The first row has neither a name nor a code and points to a branch that is not served;
        // the second is complete. Together they show the replacement texts and the normal ones in
        // one panel.
        m_server.on(
            "GET", "inventory/warehouses/",
            FakeReply::json(
                200, QJsonArray{
                         QJsonObject{{"id", 6}, {"branch", 99}},
                         QJsonObject{{"id", 4}, {"name", "Main"}, {"code", "MN"}, {"branch", 2}}}));
        open(true, width);
        QWidget *panel = nullptr;
        QTRY_VERIFY((panel = findByName(m_host->widget(), "warehouseAssignment")) &&
                    panel->isVisible());
        QWidget *row = findByName(panel, "warehouseRow_6");
        QVERIFY(labelTexts(row).contains(QStringLiteral("Warehouse #6")));
        QVERIFY(labelTexts(row).contains(QStringLiteral("Code: -")));
        QVERIFY(labelTexts(row).contains(QStringLiteral("Branch")));
        QCOMPARE(findByName<QComboBox>(row, "warehouseBranch_6")->currentText(),
                 QStringLiteral("Unassigned"));
        QVERIFY(labelTexts(findByName(panel, "warehouseRow_4")).contains("Code: MN"));
        saveScreenshot(panel, QStringLiteral("settings_warehouse_branches_%1").arg(width));
        // The panel never widens the page: long names and branch labels are cut. (At 420 the
        // branch cards above it hold the section a few pixels wider than the window.)
        QVERIFY2(panel->minimumSizeHint().width() <= 400,
                 qPrintable(QString::number(panel->minimumSizeHint().width())));
        // The position is mapped into the panel because the drop-down sits in nested widgets and
        // its own x counts from its parent. Its right edge must not pass the panel's.
        QVERIFY(findByName(panel, "warehouseBranch_6")->mapTo(panel, QPoint(0, 0)).x() +
                    findByName(panel, "warehouseBranch_6")->width() <=
                panel->width());

        // The route is emptied and the same section loads again, so this also covers the change
        // from a filled panel to an empty one and not just a first load.
        m_server.on("GET", "inventory/warehouses/", FakeReply::json(200, QJsonArray{}));
        auto *section = qobject_cast<BranchesSettingsSection *>(m_host->widget());
        waitForTask(section->load());
        QWidget *empty = nullptr;
        QTRY_VERIFY(empty = findByName(m_host->widget(), "warehouseAssignmentEmpty"));
        const QStringList texts = labelTexts(empty);
        QVERIFY(texts.contains(QStringLiteral("No warehouses found.")));
        QVERIFY(texts.contains(
            QStringLiteral("Attach each stock location to the branch that operates it.")));
        // The button has to be reachable in the empty state, because that is when the first
        // warehouse is created.
        QVERIFY(findByName(m_host->widget(), "newWarehouse"));
    }

    void creatorChecksAndNoLogin()
    {
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(200, permissionCatalog()));
        m_server.on("POST", "hr/employees/", [](const FakeRequest &r) {
            QJsonObject row = bodyOf(r);
            // The id comes back as text. The sheet has to accept it in this form as well as the
            // number used in the other tests.
            row.insert("id", "41");
            return FakeReply::json(201, row);
        });
        // The stored user id is what the create sends as the manager, which is why the body is
        // expected to hold 5. It is removed again at the end of the test.
        PreferencesStore::setInt(QStringLiteral("user_id"), 5);
        auto *sheet = openCreator();
        findByName<TilloraTextField>(sheet, "creatorEmail")->setText("nobody@x");
        findByName<TilloraTextField>(sheet, "creatorPassword")->setText("     ");
        // Name and username are empty, the email has no dot after the at sign and the password is
        // five blanks. All four errors must show after one press, and no request may go out.
        waitForTask(sheet->submit());
        QCOMPARE(findByName<TilloraTextField>(sheet, "creatorFullName")->errorText(),
                 std::optional<QString>("Full name is required."));
        QCOMPARE(findByName<TilloraTextField>(sheet, "creatorUsername")->errorText(),
                 std::optional<QString>("Username is required."));
        QCOMPARE(findByName<TilloraTextField>(sheet, "creatorEmail")->errorText(),
                 std::optional<QString>("Enter a valid email."));
        QCOMPARE(findByName<TilloraTextField>(sheet, "creatorPassword")->errorText(),
                 std::optional<QString>("Use at least 6 characters."));
        QVERIFY(m_server.requestsTo("POST", "hr/employees/").isEmpty());
        findByName<TilloraTextField>(sheet, "creatorFullName")->setText(" Abdi Nur ");
        auto *choice = findByName<QComboBox>(sheet, "creatorBranch");
        // The first entry means no branch. Changing the index from code does not emit activated,
        // the signal Qt sends for a choice made by the user, so it is emitted by hand.
        choice->setCurrentIndex(0);
        emit choice->activated(0);
        // The bad email and password stay in their fields. With the login off they no longer stop
        // the create, and they must not appear in the body either.
        findByName<TilloraSwitch>(sheet, "creatorLogin")->setChecked(false);
        waitForTask(sheet->submit());
        const QJsonObject sent = bodyOf(m_server.requestsTo("POST", "hr/employees/").first());
        // The full set of keys is compared, so a key sent by accident fails too. The branch is
        // absent because none was chosen, and username, email and password because there is no
        // login.
        QCOMPARE(sent.keys(), (QStringList{"business", "create_login", "full_name", "manager",
                                           "phone", "position"}));
        QCOMPARE(sent.value("full_name").toString(), QStringLiteral("Abdi Nur"));
        QCOMPARE(sent.value("manager").toInt(), 5);
        QCOMPARE(sent.value("position").toString(), QString());
        QVERIFY(m_server.requestsTo("PATCH", "hr/employees/41/permissions/").isEmpty());
        const QJsonObject made = sheet->createdEmployee().value_or(QJsonObject());
        // The reply echoes a body that holds no role, so role and label in the result are those of
        // the preselected entry, added by the sheet.
        QCOMPARE(made.value("role").toString(), QStringLiteral("cashier"));
        QCOMPARE(made.value("role_label").toString(), QStringLiteral("Cashier"));
        QVERIFY(made.value("username").isNull());
        QVERIFY(made.value("branch_name").isNull());
        QCOMPARE(sheet->result(), int(QDialog::Accepted));
        PreferencesStore::remove(QStringLiteral("user_id"));
    }

    // The role request fails after the create: the record is kept, the next press sends the
    // role alone, and the section lists the employee once.
    void creatorRoleFailureThenRetry()
    {
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(200, permissionCatalog()));
        m_server.on("POST", "hr/employees/", [](const FakeRequest &r) {
            QJsonObject row = bodyOf(r);
            // The password is taken out of the echo, so the row that ends up in the staff list
            // does not carry it.
            row.remove("password");
            row.insert("id", 40);
            return FakeReply::json(201, row);
        });
        std::atomic<int> rolePatches = 0;
        m_server.on("PATCH", "hr/employees/40/permissions/", [&rolePatches](const FakeRequest &) {
            // The first role request is refused and any later one succeeds, which puts the failure
            // exactly between the two halves of the save.
            if (++rolePatches == 1)
                return FakeReply::json(503, QJsonObject{{"detail", "Try later."}});
            return FakeReply::json(200, QJsonObject{{"role", "manager"},
                                                    {"role_label", "Branch manager"},
                                                    {"effective_permissions",
                                                     QJsonArray{"sales.view", "reports.view"}}});
        });
        auto *section = open();
        int presses = 0;
        QString firstError;
        DialogResponder::set([&](QDialog *d) {
            auto *sheet = qobject_cast<EmployeeCreatorSheet *>(d);
            if (!sheet) return;
            QTRY_VERIFY(!sheet->isLoading());
            // Typed and not set, so that the username is suggested from the name. The test never
            // fills the username and still expects it in the body.
            typeText(findByName<TilloraTextField>(sheet, "creatorFullName")->editor(),
                     "Liban Farah");
            findByName<TilloraTextField>(sheet, "creatorEmail")->setText("liban@demo.so");
            findByName<TilloraTextField>(sheet, "creatorPassword")->setText("secret1");
            auto *role = findByName<QComboBox>(sheet, "creatorRole");
            role->setCurrentIndex(role->findData("manager"));
            emit role->activated(role->currentIndex());
            ++presses;
            // The first press is made by calling submit() and waiting for it, so the state between
            // the failure and the retry can be checked while the sheet is still open.
            waitForTask(sheet->submit());
            firstError = sheet->error().value_or(QString());
            QVERIFY(sheet->isVisible());
            // The employee exists on the server by now. The name can no longer be changed, because
            // the next press sends nothing but the role and a new name would be lost without
            // notice.
            QVERIFY(
                findByName<TilloraTextField>(sheet, "creatorFullName")->lineEdit()->isReadOnly());
            QCOMPARE(findByName<TilloraButton>(sheet, "creatorSubmit")->label(),
                     QStringLiteral("Save Role"));
            ++presses;
            click(findByName(sheet, "creatorSubmit"));
        });
        waitForTask(section->openEmployeeCreator());
        DialogResponder::clear();
        // A failed check inside the handler only leaves the handler. The count of 2 proves that it
        // got as far as the second press.
        QCOMPARE(presses, 2);
        QVERIFY2(firstError.contains("Try later."), qPrintable(firstError));
        // One create for two presses; a second one would have made the employee twice. The role
        // request is sent twice, and its last body holds the role alone.
        QCOMPARE(m_server.requestsTo("POST", "hr/employees/").size(), 1);
        const auto patches = m_server.requestsTo("PATCH", "hr/employees/40/permissions/");
        QCOMPARE(patches.size(), 2);
        QCOMPARE(bodyOf(patches.last()), (QJsonObject{{"role", "manager"}}));
        const QJsonObject sent = bodyOf(m_server.requestsTo("POST", "hr/employees/").first());
        QCOMPARE(sent.value("branch").toInt(), 1);
        // The position is not a field the test fills in: it is the label of the chosen role. The
        // branch is the head office, which is active in this section and therefore preselected.
        QCOMPARE(sent.value("position").toString(), QStringLiteral("Branch manager"));
        QCOMPARE(sent.value("username").toString(), QStringLiteral("liban.farah"));
        QCOMPARE(toastText(), QStringLiteral("Employee created."));
        // The two employees served by setUp and the new one, which goes to the front. A total of 4
        // would mean that the retry had added the record once more.
        QCOMPARE(section->employees().size(), 3);
        const QJsonObject row = section->employees().first();
        QCOMPARE(row.value("branch_name").toString(), QStringLiteral("Head Office (HQ)"));
        QCOMPARE(row.value("role_label").toString(), QStringLiteral("Branch manager"));
        // The 2 counts the codes from the reply to the role request, so the row was updated with
        // that reply after the create.
        QCOMPARE(branch_rows::permissionsText(row), QStringLiteral("Edit permissions (2)"));
    }

    // Closing the sheet after the role failed still lists the employee the server made.
    void creatorClosedAfterRoleFailure()
    {
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(200, permissionCatalog()));
        // The create itself returns the role "employee". As the role request fails, this is the
        // role the list has to show, and not the one chosen in the sheet.
        m_server.on(
            "POST", "hr/employees/",
            FakeReply::json(201,
                            QJsonObject{{"id", 42}, {"full_name", "Ayaan"}, {"role", "employee"}}));
        m_server.on("PATCH", "hr/employees/42/permissions/",
                    FakeReply::json(500, QJsonObject{{"detail", "Down."}}));
        auto *section = open();
        DialogResponder::set([&](QDialog *d) {
            auto *sheet = qobject_cast<EmployeeCreatorSheet *>(d);
            if (!sheet) return;
            QTRY_VERIFY(!sheet->isLoading());
            typeText(findByName<TilloraTextField>(sheet, "creatorFullName")->editor(), "Ayaan");
            findByName<TilloraTextField>(sheet, "creatorEmail")->setText("ayaan@demo.so");
            findByName<TilloraTextField>(sheet, "creatorPassword")->setText("secret1");
            waitForTask(sheet->submit());
            // Closed and not submitted again. The section must look at the record the sheet has
            // made and not only at whether the sheet was accepted.
            click(findByName(sheet, "creatorClose"));
        });
        waitForTask(section->openEmployeeCreator());
        DialogResponder::clear();
        QCOMPARE(section->employees().size(), 3);
        QCOMPARE(section->employees().first().value("role").toString(), QStringLiteral("employee"));
    }

    // A failed catalogue keeps the business the section passed: a create without a login goes
    // through; one with a login needs a role.
    void creatorCatalogueFailure()
    {
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(500, QJsonObject{{"detail", "Catalogue down."}}));
        m_server.on("POST", "hr/employees/", FakeReply::json(201, QJsonObject{{"id", 43}}));
        // The business is 7 here, a value no other part of the test supplies, so finding it in the
        // body shows that it came through the failed load.
        auto *sheet = openCreator(7);
        QCOMPARE(findByName<TilloraLoadFailurePanel>(sheet, "creatorLoadFailure")->message(),
                 QStringLiteral("Catalogue down."));
        QCOMPARE(sheet->businessId(), std::optional<qint64>(7));
        QCOMPARE(findByName<QComboBox>(sheet, "creatorRole")->count(), 0);
        findByName<TilloraTextField>(sheet, "creatorFullName")->setText("Daud");
        findByName<TilloraTextField>(sheet, "creatorEmail")->setText("daud@demo.so");
        findByName<TilloraTextField>(sheet, "creatorPassword")->setText("secret1");
        // A login needs a role and the failed catalogue offers none. The press ends at the role
        // error without a request, although name, email and password are filled in properly.
        waitForTask(sheet->submit());
        QCOMPARE(widgetText(findByName(sheet, "creatorRoleError")),
                 QStringLiteral("Role is required."));
        QVERIFY(m_server.requestsTo("POST", "hr/employees/").isEmpty());
        findByName<TilloraSwitch>(sheet, "creatorLogin")->setChecked(false);
        waitForTask(sheet->submit());
        const auto posts = m_server.requestsTo("POST", "hr/employees/");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(bodyOf(posts.first()).value("business").toInt(), 7);
        // Without one from the page, the session's business counts before a stored one.
        PreferencesStore::setInt(QStringLiteral("business_id"), 3);
        // The session now says 9 while the stored value is 3. The first sheet must take 9; after
        // the client is reset the session value is gone and the next one falls back to 3.
        BusinessIdDetector::applyHeaders(9);
        QCOMPARE(openCreator(std::nullopt)->businessId(), std::optional<qint64>(9));
        ApiClient::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        QCOMPARE(openCreator(std::nullopt)->businessId(), std::optional<qint64>(3));
        // Without a business anywhere nothing is sent.
        PreferencesStore::remove(QStringLiteral("business_id"));
        // The stored business can be found under two keys, so both are removed to reach the state
        // in which no source is left.
        PreferencesStore::remove(QStringLiteral("business"));
        auto *lost = openCreator(std::nullopt);
        findByName<TilloraTextField>(lost, "creatorFullName")->setText("Daud");
        findByName<TilloraSwitch>(lost, "creatorLogin")->setChecked(false);
        waitForTask(lost->submit());
        QCOMPARE(lost->error(),
                 std::optional<QString>("Business session is missing. Sign in again."));
        // Still the one request from the create further up, so the sheet without a business sent
        // nothing.
        QCOMPARE(m_server.requestsTo("POST", "hr/employees/").size(), 1);
    }

    // A role replaces the ticked codes; ticks afterwards keep the role; hidden and unlisted
    // codes are counted and sent back; codes go sorted; the section merges the reply.
    void permissionsRolePreset()
    {
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(200, permissionCatalog()));
        // The loaded codes are of three kinds: one with a check box, one that the catalogue lists
        // but the dialog does not offer, and one the catalogue does not know. The count says 3, so
        // it covers those that cannot be seen as well.
        m_server.on("GET", "hr/employees/7/permissions/",
                    FakeReply::json(
                        200, QJsonObject{{"role", "cashier"},
                                         {"permissions", QJsonArray{"sales.view", "sales.payments",
                                                                    "legacy.code"}}}));
        // The reply returns the codes it was sent as the effective ones, so the count shown in the
        // section afterwards comes from the saved body.
        m_server.on("PATCH", "hr/employees/7/permissions/", [](const FakeRequest &r) {
            const QJsonObject body = bodyOf(r);
            return FakeReply::json(
                200, QJsonObject{{"role", body.value("role")},
                                 {"role_label", "Branch manager"},
                                 {"effective_permissions", body.value("permissions")}});
        });
        auto *dialog = openPermissions({{"id", 7}, {"full_name", "Hodan"}, {"username", "hodan"}});
        QVERIFY2(dialog->canSave(), qPrintable(dialog->error().value_or("")));
        QCOMPARE(widgetText(findByName(dialog, "permissionsCount")), QStringLiteral("3 selected"));
        QVERIFY(!dialog->findChild<QCheckBox *>("permission_sales.payments"));
        QVERIFY(findByName<QCheckBox>(dialog, "permission_sales.view")->isChecked());
        QVERIFY(findByName<QComboBox>(dialog, "permissionsRole")->isEnabled());
        // Saved as loaded: hidden and unlisted codes go back, sorted.
        waitForTask(dialog->save());
        QCOMPARE(bodyOf(m_server.requestsTo("PATCH", "hr/employees/7/permissions/").last()),
                 (QJsonObject{
                     {"role", "cashier"},
                     {"permissions", QJsonArray{"legacy.code", "sales.payments", "sales.view"}}}));
        QVERIFY(dialog->saved());
        auto *section = open();
        // The save made in the dialog above is already recorded. Clearing the list lets the next
        // check count only the save made from within the section.
        m_server.clearRequests();
        DialogResponder::set([](QDialog *d) {
            auto *p = qobject_cast<EmployeePermissionsDialog *>(d);
            if (!p) return;
            QTRY_VERIFY(p->canSave());
            auto *role = findByName<QComboBox>(p, "permissionsRole");
            role->setCurrentIndex(role->findData("manager"));
            emit role->activated(role->currentIndex());
            // Choosing a role replaces the whole selection, including the hidden and the unlisted
            // code that the first save had kept. What remains is exactly the role's own set.
            QCOMPARE(p->selectedCodes(),
                     (QSet<QString>{"settings.manage", "sales.view", "reports.view"}));
            QVERIFY(!findByName<QCheckBox>(p, "permission_sales.approve")->isChecked());
            click(findByName(p, "permission_sales.approve"));
            // Ticking one more code does not turn the role into a custom one: the body then
            // carries the manager role and four codes, one more than the role has.
            QCOMPARE(p->role(), std::optional<QString>("manager"));
            click(findByName(p, "permissionsSave"));
        });
        waitForTask(section->openEmployeePermissions(section->employees().first()));
        DialogResponder::clear();
        const auto saves = m_server.requestsTo("PATCH", "hr/employees/7/permissions/");
        QCOMPARE(saves.size(), 1);
        QCOMPARE(bodyOf(saves.first()),
                 (QJsonObject{{"role", "manager"},
                              {"permissions", QJsonArray{"reports.view", "sales.approve",
                                                         "sales.view", "settings.manage"}}}));
        QCOMPARE(toastText(), QStringLiteral("Employee permissions saved."));
        // The row shows the label and the count from the reply, 4 codes, without a second read of
        // the staff list.
        const QJsonObject row = section->employees().first();
        QCOMPARE(row.value("role_label").toString(), QStringLiteral("Branch manager"));
        QCOMPARE(branch_rows::permissionsText(row), QStringLiteral("Edit permissions (4)"));
    }

    // Without a login the role is fixed and none is sent; a failed load offers no save; a row
    // without an id loads nothing.
    void permissionsNoLoginAndFailures()
    {
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(200, permissionCatalog()));
        // The role is a single blank, which has to be treated as no role at all. The employee has
        // no username either, so the dialog counts it as one without a login.
        m_server.on(
            "GET", "hr/employees/8/permissions/",
            FakeReply::json(200, QJsonObject{{"role", " "}, {"permissions", QJsonArray{}}}));
        m_server.on("PATCH", "hr/employees/8/permissions/", FakeReply::json(200, QJsonObject{}));
        auto *dialog = openPermissions({{"id", 8}, {"full_name", "Ali"}});
        QVERIFY(!findByName<QComboBox>(dialog, "permissionsRole")->isEnabled());
        QVERIFY(findByName(dialog, "permissionsNoLogin"));
        click(findByName(dialog, "permission_reports.view"));
        waitForTask(dialog->save());
        // The whole body is compared, so a role sent along as null or as an empty text would fail
        // here.
        QCOMPARE(bodyOf(m_server.requestsTo("PATCH", "hr/employees/8/permissions/").first()),
                 (QJsonObject{{"permissions", QJsonArray{"reports.view"}}}));

        m_server.on("GET", "hr/employees/9/permissions/",
                    FakeReply::json(500, QJsonObject{{"detail", "Lost."}}));
        auto *failed = openPermissions({{"id", 9}, {"username", "x"}});
        QCOMPARE(failed->error(), std::optional<QString>("Lost."));
        QVERIFY(!failed->canSave());
        QVERIFY(!findByName(failed, "permissionsSave")->isEnabled());
        // save() is called directly and not through the button, which is disabled. The method must
        // refuse by itself, since a caller in code does not pass the button.
        waitForTask(failed->save());
        QVERIFY(m_server.requestsTo("PATCH", "hr/employees/9/permissions/").isEmpty());

        // The earlier dialogs have read the catalogue, so the record is emptied first. Only then
        // does an empty list show that the row without an id asked for nothing.
        m_server.clearRequests();
        auto *noId = openPermissions({{"full_name", "Nobody"}});
        QCOMPARE(noId->error(), std::optional<QString>("Employee record is missing an ID."));
        QVERIFY(!noId->canSave());
        QVERIFY(m_server.requestsTo("GET", "hr/employees/permissions/catalog/").isEmpty());
    }

    // A failed read of the catalogue: each dialog shows the failure with Retry (the permissions
    // in place of an empty catalogue, which it cannot save), and Retry reads it again.
    void failedCatalogueOffersRetry_data()
    {
        QTest::addColumn<bool>("creator");
        QTest::newRow("permissions") << false;
        QTest::newRow("new employee") << true;
    }
    void failedCatalogueOffersRetry()
    {
        QFETCH(bool, creator);
        const QString catalogue = QStringLiteral("hr/employees/permissions/catalog/");
        m_server.on("GET", catalogue, FakeReply::json(500, QJsonObject{{"detail", "Lost."}}));
        m_server.on("GET", "hr/employees/7/permissions/",
                    FakeReply::json(200, QJsonObject{{"role", "cashier"},
                                                     {"permissions", QJsonArray{"sales.view"}}}));
        QWidget *dialog = nullptr;
        if (creator)
            dialog = openCreator();
        else
            dialog = openPermissions({{"id", 7}, {"full_name", "Hodan"}, {"username", "hodan"}});
        const QString name = creator ? QStringLiteral("creatorLoadFailure")
                                     : QStringLiteral("permissionsLoadFailure");
        auto *failure = findByName<TilloraLoadFailurePanel>(dialog, name);
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->message(), QStringLiteral("Lost."));
        // The failure must not be mistaken for an empty catalogue, which has a text of its own.
        QVERIFY(!showsText(dialog, QStringLiteral("No permissions found.")));
        auto *send = findByName<QWidget>(dialog, creator ? "creatorSubmit" : "permissionsSave");
        // The two dialogs differ here: an employee without a login can be created without the
        // catalogue, so no claim is made about that button, while permissions cannot be saved
        // without it.
        if (!creator) QVERIFY(!send->isEnabled());

        m_server.on("GET", catalogue, FakeReply::json(200, permissionCatalog()));
        // Counted after the route has been replaced and before the click, so the increase can only
        // come from the retry and not from the first load.
        const auto asked = m_server.requestsTo("GET", catalogue).size();
        click(failure->retryButton());
        QTRY_VERIFY(m_server.requestsTo("GET", catalogue).size() > asked);
        // The panel may be deleted or merely hidden after a good read. Both count as gone, so it
        // is looked up again each time instead of using the old pointer.
        QTRY_VERIFY(!dialog->findChild<QWidget *>(name) ||
                    !dialog->findChild<QWidget *>(name)->isVisible());
        if (creator) {
            QTRY_VERIFY(findByName<QComboBox>(dialog, "creatorRole")->count() > 0);
            QVERIFY(send->isVisible());
        } else {
            QTRY_VERIFY(dialog->findChild<QWidget *>("permissionGroups"));
            QVERIFY(send->isEnabled());
        }
        // The retry is a read and nothing else: neither dialog may have sent a create or a save by
        // the end.
        QVERIFY(m_server.requestsTo("POST", "hr/employees/").isEmpty());
        QVERIFY(m_server.requestsTo("PATCH", "hr/employees/7/permissions/").isEmpty());
    }

    void dialogScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void dialogScreenshots()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        m_server.on("GET", "hr/employees/permissions/catalog/",
                    FakeReply::json(200, permissionCatalog()));
        m_server.on("GET", "hr/employees/7/permissions/",
                    FakeReply::json(200, QJsonObject{{"role", "cashier"},
                                                     {"permissions", QJsonArray{"sales.view"}}}));
        // One size on each side of the 900 px that names the pictures, so each dialog is captured
        // in a wide and in a narrow window.
        for (const QSize size : {QSize(1100, 860), QSize(560, 760)}) {
            const QString band =
                size.width() > 900 ? QStringLiteral("wide") : QStringLiteral("narrow");
            auto *sheet = openCreator();
            m_host->resize(size);
            typeText(findByName<TilloraTextField>(sheet, "creatorFullName")->editor(),
                     "Amina Yusuf Ali");
            // Submitting with the email and password still empty is intended: it brings up the
            // error lines, which make the form as tall as it gets and belong in the picture.
            waitForTask(sheet->submit());
            // The error lines make the form taller and the sheet follows them an event-loop turn
            // or more later: it has settled once it holds the whole form, or once it is as tall
            // as the window lets it (24 px from each edge, 22 of them its shadow) and scrolls.
            auto *scroll = findByName<QScrollArea>(sheet, "creatorScroll");
            // For the window of 860 px the tallest sheet is 860 - 48 + 44 = 856, and for the one
            // of 760 px it is 756. Waiting for a fixed time instead could catch the sheet halfway
            // through its growth.
            QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible() ||
                        sheet->height() == size.height() - 2 * 24 + 2 * 22);
            QTest::qWait(60);
            // "Close" ends the header row, above the form.
            auto *close = findByName<QWidget>(sheet, "creatorClose");
            auto *name = findByName<QWidget>(sheet, "creatorFullName");
            // Both widgets sit in nested containers, so their positions are mapped to the sheet
            // before they are compared.
            const QRect closeAt(close->mapTo(sheet, QPoint(0, 0)), close->size());
            QVERIFY(closeAt.bottom() < name->mapTo(sheet, QPoint(0, 0)).y());
            QVERIFY(closeAt.left() > sheet->width() / 2);
            saveScreenshot(sheet,
                           QStringLiteral("settings_employee_creator_%1%2").arg(band, suffix));
            auto *dialog =
                openPermissions({{"id", 7}, {"full_name", "Hodan Ahmed"}, {"email", "h@x.so"}});
            m_host->resize(size);
            QTest::qWait(60);
            saveScreenshot(dialog,
                           QStringLiteral("settings_employee_permissions_%1%2").arg(band, suffix));
            m_host.reset();
        }
        // The appearance applies to the whole application and would otherwise carry over from the
        // dark row to the next test.
        useAppearance(false);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        useAppearance(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        for (int width : {1200, 600}) {
            // Each width gets a page opened at that size. The section picture and the staff panel
            // are taken from the same page after a short pause for the layout.
            open(true, width);
            QTest::qWait(60);
            saveScreenshot(m_host.get(), QStringLiteral("settings_branches_%1%2")
                                             .arg(width == 1200 ? "wide" : "narrow", suffix));
            saveScreenshot(findByName(m_host->widget(), "staffPanel"),
                           QStringLiteral("settings_branches_staff_%1%2")
                               .arg(width == 1200 ? "wide" : "narrow", suffix));
            m_host.reset();
        }
        useAppearance(false);
    }

    // The owner adds a branch and a warehouse on it, moves an employee there and finds the
    // branch in the branch list the header's selector shows.
    void demoWalkthrough()
    {
        // Checked before anything is started, so a machine without the demo backend reports a
        // skipped test and not a failed one.
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        PreferencesStore::setInt(QStringLiteral("business_id"), 1);
        // With the fake server stopped its prepared replies can no longer answer by mistake, so
        // the figures checked below are those of the demo's own data.
        m_server.stop();
        auto *section = open();
        QVERIFY2(!section->error(), qPrintable(section->error().value_or("")));
        // The seed: four branches (a head office, one inactive), six warehouses (one without a
        // branch), staff on branches.
        const auto seeded = branch_rows::overviewOf(section->branches(), section->employees(),
                                                    section->warehouses());
        QCOMPARE(seeded.branches, 4);
        QCOMPARE(seeded.activeBranches, 3);
        QCOMPARE(std::count_if(section->branches().begin(), section->branches().end(),
                               [](const BranchModel &b) { return b.isHeadOffice; }),
                 1);
        QCOMPARE(seeded.warehouses, 6);
        QCOMPARE(seeded.warehousesWithBranch, 5);
        // A lower bound, unlike the exact figures for branches and warehouses above, so the number
        // of staff in the demo may grow without breaking the test.
        QVERIFY(seeded.employeesWithBranch >= 4);
        DialogResponder::set([](QDialog *d) {
            if (d->objectName() == "branchEditor") {
                findByName<TilloraTextField>(d, "branchName")->setText("Burco");
                findByName<TilloraTextField>(d, "branchCode")->setText("BUR");
                click(findByName(d, "branchSave"));
            }
        });
        waitForTask(section->openBranchEditor(), 60000);
        QCOMPARE(toastText(), QStringLiteral("Branch created."));
        // The server assigns the id, so it is read from the new first row. The later handlers take
        // it by value and select the branch by this id and not by its place in the list.
        const qint64 burco = section->branches().first().id;
        DialogResponder::set([burco](QDialog *d) {
            if (d->objectName() == "warehouseEditor") {
                findByName<TilloraTextField>(d, "warehouseName")->setText("Burco Store");
                auto *choice = findByName<QComboBox>(d, "warehouseBranch");
                choice->setCurrentIndex(choice->findData(burco));
                click(findByName(d, "warehouseSave"));
            }
        });
        waitForTask(section->openWarehouseCreator(), 60000);
        DialogResponder::clear();
        QCOMPARE(toastText(), QStringLiteral("Warehouse created."));
        // idOf reads the id out of the row's branch value, so the check compares ids and does not
        // depend on how the server writes the value.
        QCOMPARE(branch_rows::idOf(section->warehouses().first().value("branch")),
                 std::optional<qint64>(burco));
        QVERIFY(!section->employees().isEmpty());
        waitForTask(section->assignEmployee(section->employees().first(), burco));
        QCOMPARE(toastText(), QStringLiteral("Employee branch updated."));
        bool listed = false;
        // The header's selector takes its branches from this controller and not from the section.
        // Finding the new branch here proves that the app's list was read again after the create.
        for (const BranchModel &b : BranchController::instance()->state().branches)
            listed = listed || b.id == burco;
        QVERIFY(listed);

        // A storekeeper with a login on the new branch, then their codes edited.
        DialogResponder::set([burco](QDialog *d) {
            auto *sheet = qobject_cast<EmployeeCreatorSheet *>(d);
            if (!sheet) return;
            QTRY_VERIFY_WITH_TIMEOUT(!sheet->isLoading(), 20000);
            // The name is typed so that the username follows it. Three words are used so that the
            // middle one has to disappear, which gives the "nimco.hassan" expected below.
            typeText(findByName<TilloraTextField>(sheet, "creatorFullName")->editor(),
                     "Nimco Burco Hassan");
            auto *choice = findByName<QComboBox>(sheet, "creatorBranch");
            choice->setCurrentIndex(choice->findData(burco));
            emit choice->activated(choice->currentIndex());
            auto *role = findByName<QComboBox>(sheet, "creatorRole");
            role->setCurrentIndex(role->findData("storekeeper"));
            emit role->activated(role->currentIndex());
            findByName<TilloraTextField>(sheet, "creatorEmail")
                ->setText("nimco@demo-traders.example");
            findByName<TilloraTextField>(sheet, "creatorPassword")->setText("store123");
            click(findByName(sheet, "creatorSubmit"));
        });
        waitForTask(section->openEmployeeCreator(), 60000);
        QCOMPARE(toastText(), QStringLiteral("Employee created."));
        const QJsonObject nimco = section->employees().first();
        QCOMPARE(nimco.value("username").toString(), QStringLiteral("nimco.hassan"));
        QCOMPARE(branch_rows::idOf(nimco.value("branch")), std::optional<qint64>(burco));
        QCOMPARE(branch_rows::roleText(nimco), QStringLiteral("Storekeeper"));
        QVERIFY(nimco.value("permissions").toArray().size() > 0);
        DialogResponder::set([](QDialog *d) {
            auto *p = qobject_cast<EmployeePermissionsDialog *>(d);
            if (!p) return;
            QTRY_VERIFY_WITH_TIMEOUT(p->canSave(), 20000);
            // The role stored by the create must come back when the dialog loads, before another
            // one is chosen. This ties the two dialogs together through the server.
            QCOMPARE(p->role(), std::optional<QString>("storekeeper"));
            auto *role = findByName<QComboBox>(p, "permissionsRole");
            role->setCurrentIndex(role->findData("cashier"));
            emit role->activated(role->currentIndex());
            click(findByName(p, "permissionsSave"));
        });
        waitForTask(section->openEmployeePermissions(nimco), 60000);
        DialogResponder::clear();
        QCOMPARE(toastText(), QStringLiteral("Employee permissions saved."));
        // The row in the section shows the new role straight after the save, under its label and
        // not its code.
        QCOMPARE(branch_rows::roleText(section->employees().first()), QStringLiteral("Cashier"));
    }

    // The branches section and its dialogs (branch editor, the employee creator, permissions
    // with long labels, access rules with a window on every day of the week) fit the window at
    // 420, 800 and 1400 px in both appearances.
    void sectionAndDialogsFit_data() { addFitRows(FitRows::widthsInOne); }
    void sectionAndDialogsFit()
    {
        QFETCH(bool, dark);
        const InAppearance appearance(dark);
        // Puts the real access rules editor into the dialog, so its full content is measured. The
        // factory is a static setting and is emptied again further down.
        SettingsSeams::setAccessRulesFactory([](qint64 employeeId, QWidget *parent) -> QWidget * {
            return new EmployeeAccessTab(employeeId, true, parent);
        });
        const auto perm = [](const char *code, const char *label) {
            return QJsonObject{{"code", code}, {"label", label}};
        };
        QJsonObject catalog = permissionCatalog();
        QJsonArray groups = catalog.value("groups").toArray();
        // A group with long labels is added to the usual catalogue, since short labels would fit
        // at 420 px without proving anything about wrapping or cutting.
        groups.append(
            QJsonObject{{"label", "Customer payments"},
                        {"permissions",
                         QJsonArray{perm("customer_payments.view", "Customer payments"),
                                    perm("customer_payments.approve", "Approve customer payments"),
                                    perm("customer_payments.void", "Void customer payments")}}});
        catalog.insert("groups", groups);
        m_server.on("GET", "hr/employees/permissions/catalog/", FakeReply::json(200, catalog));
        m_server.on("GET", "hr/employees/7/permissions/",
                    FakeReply::json(200, QJsonObject{{"role", "cashier"},
                                                     {"permissions", QJsonArray{"sales.view"}}}));
        QJsonArray windows;
        // Days 0 to 6 with one window each fill all seven rows of the editor, which makes it as
        // tall and as wide as a normal week can.
        for (int day = 0; day < 7; ++day)
            windows.append(
                QJsonObject{{"day_of_week", day}, {"start_time", "08:00"}, {"end_time", "17:30"}});
        m_server.on(
            "GET", "hr/employees/7/access-rule/",
            FakeReply::json(200, QJsonObject{{"mode", "SCHEDULED"}, {"shift_windows", windows}}));
        auto *section = open(true, 1400);
        QTest::qWait(60);
        // The result decides whether the dialogs are opened at all. If the section itself does not
        // fit, the test cleans up and ends there with that one failure.
        const bool listFits =
            checkFitsAtEveryWidth(m_host.get(), QStringLiteral("settings_branches"), 860, dark);
        QStringList checked;
        // Both dialogs are checked by the same handler and then rejected, so nothing is saved.
        // Their names are collected in order, which later proves that each one was opened exactly
        // once.
        DialogResponder::set([&checked, dark](QDialog *d) {
            const QString name = d->objectName();
            if (name != "branchEditor" && name != "employeeAccessRulesDialog") return;
            QTest::qWait(300); // the access rules' load
            checkFitsAtEveryWidth(d, QStringLiteral("settings_%1").arg(name), 860, dark);
            checked << name;
            d->reject();
        });
        if (listFits) {
            waitForTask(section->openBranchEditor());
            waitForTask(section->openAccessRules(QJsonObject{{"id", 7}, {"full_name", "Hodan"}}));
        }
        DialogResponder::clear();
        // Handler and factory are removed before the early return below, so they are gone whether
        // or not the section fitted.
        SettingsSeams::setAccessRulesFactory({});
        if (!listFits) return;
        QCOMPARE(checked, (QStringList{"branchEditor", "employeeAccessRulesDialog"}));
        // Opening the sheet replaces the host and deletes the section, so from here on the section
        // pointer must not be used. The permissions dialog replaces the sheet in the same way.
        auto *sheet = openCreator();
        if (!checkFitsAtEveryWidth(sheet, QStringLiteral("settings_employee_creator"), 860, dark))
            return;
        auto *permissions =
            openPermissions({{"id", 7}, {"full_name", "Hodan Ahmed"}, {"email", "h@x.so"}});
        checkFitsAtEveryWidth(permissions, QStringLiteral("settings_employee_permissions"), 860,
                              dark);
    }
};

MIRVANTO_TEST_MAIN(TestSettingsBranches)
#include "tst_settings_branches.moc"

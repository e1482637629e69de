// The branches section: the requests a load sends per permission, paging, the counts, busy
// keys, branch create / edit / activate with the branch list reloaded, warehouse create and
// assign, the defaults panel, the staff texts; a walkthrough on the demo backend.

#include "core/branch/branch_controller.h"
#include "core/network/api_client.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/settings/branch_settings_api.h"
#include "features/admin/settings/branches_section.h"
#include "features/admin/settings/models/branch_rows.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "support/appearance.h"
#include "support/demo_backend_process.h"
#include "support/fake_server.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QTest>

#include <memory>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

QString toastText()
{
    QWidget *toast = TilloraToasts::activeToast();
    return toast ? toast->property("message").toString() : QString();
}

QJsonArray branchRows()
{
    return QJsonArray{QJsonObject{{"id", 1},
                                  {"name", "Head Office"},
                                  {"code", "HQ"},
                                  {"is_head_office", true},
                                  {"is_active", true}},
                      QJsonObject{{"id", 2}, {"name", "Berbera"}, {"is_active", true}},
                      QJsonObject{{"id", 3}, {"name", "Old Town"}, {"is_active", false}}};
}

BranchModel branch(qint64 id, const QString &name, bool active = true, bool head = false,
                   const QString &code = {})
{
    BranchModel b;
    b.id = id;
    b.name = name;
    b.isActive = active;
    b.isHeadOffice = head;
    if (!code.isEmpty()) b.code = code;
    return b;
}

} // namespace

class TestSettingsBranches : public TestCase
{
    Q_OBJECT

    FakeServer m_server;
    std::unique_ptr<QScrollArea> m_host;

protected:
    void setUp() override
    {
        QVERIFY(m_server.start());
        m_server.clearRoutes();
        m_server.clearRequests();
        ApiClient::resetForTests();
        BranchController::resetForTests();
        ApiClient::setServerAddress(m_server.url());
        ApiClient::setAuthToken(QStringLiteral("token"));
        TilloraToasts::setTimeScaleForTests(100);
        m_server.on("GET", "branches/", FakeReply::json(200, branchRows()));
        m_server.on("GET", "branches/me/",
                    FakeReply::json(200, QJsonObject{{"branches", branchRows()}}));
        m_server.on("GET", "hr/employees/",
                    FakeReply::json(200, QJsonArray{QJsonObject{{"id", 7},
                                                                {"full_name", "Hodan"},
                                                                {"branch", "2"},
                                                                {"is_active", true}},
                                                    QJsonObject{{"id", 8}, {"full_name", "Ali"}}}));
        m_server.on(
            "GET", "inventory/warehouses/",
            FakeReply::json(200,
                            QJsonArray{QJsonObject{{"id", 4}, {"name", "Main"}, {"branch", 1}},
                                       QJsonObject{{"id", 5}, {"name", "Spare"}, {"branch", 99}}}));
    }
    void tearDown() override
    {
        DialogResponder::clear();
        m_host.reset();
        TilloraToasts::setTimeScaleForTests(1);
    }

    BranchesSettingsSection *open(bool all = true, int width = 1200)
    {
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
        m_host->setWidget(section);
        m_host->resize(width, 900);
        m_host->show();
        if (!waitFor([section] { return !section->isLoading(); })) qWarning("still loading");
        return section;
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
        QCOMPARE(branches.size(), 1);
        QCOMPARE(branches.first().queryValue("business"), QStringLiteral("1"));
        QCOMPARE(branches.first().queryValue("page_size"), QStringLiteral("500"));
        QCOMPARE(m_server.requestsTo("GET", "hr/employees/").size(), all ? 1 : 0);
        QCOMPARE(m_server.requestsTo("GET", "inventory/warehouses/").size(), all ? 1 : 0);
        QCOMPARE(section->findChild<QWidget *>("staffPanel") != nullptr, all);
        QCOMPARE(section->findChild<QWidget *>("warehouseAssignment") != nullptr, all);
        QCOMPARE(findByName(section, "overviewStaff")->property("value").toString(),
                 all ? QStringLiteral("1/2") : QStringLiteral("0/0"));
    }

    // "next" links move onto the API origin; a repeated link or the 40th request stops.
    void paging_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("requests");
        QTest::newRow("foreign host") << "foreign" << 2;
        QTest::newRow("repeated link") << "repeat" << 2;
        QTest::newRow("41 pages") << "endless" << 40;
    }
    void paging()
    {
        QFETCH(QString, mode);
        QFETCH(int, requests);
        int served = 0;
        m_server.on("GET", "inventory/warehouses/", [&served, mode](const FakeRequest &r) {
            ++served;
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
        QCOMPARE(int(rows.size()), requests);
    }

    void counts()
    {
        const QList<BranchModel> branches{branch(1, "A"), branch(2, "B", false)};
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
        QCOMPARE(o.employeesWithBranch, 3);
        QCOMPARE(o.warehousesWithBranch, 2);
        BranchModel named = branch(4, "Main", true, false, " HQ ");
        QCOMPARE(branch_rows::entryLabel(named), QStringLiteral("Main (HQ)"));
        QCOMPARE(branch_rows::entryLabel(branch(5, "Old Town", false)),
                 QStringLiteral("Old Town (inactive)"));
        QCOMPARE(branch_rows::subline(branch(6, "X")), QStringLiteral("Business branch"));
        QCOMPARE(branch_rows::defaultBranchId({branch(1, "A", false, true), branch(2, "B")}),
                 std::optional<qint64>(2));
        QCOMPARE(branch_rows::defaultBranchId({branch(1, "A", false), branch(2, "B", false)}),
                 std::optional<qint64>(1));
        QVERIFY(!branch_rows::defaultBranchId({}));
    }

    void bodies()
    {
        branch_rows::BranchDraft b{" Main ", " ", "", "  ", "", true};
        const QJsonObject created = b.toBody(5);
        QCOMPARE(created.value("business").toInt(), 5);
        QVERIFY(created.value("code").isNull());
        QVERIFY(created.value("email").isNull());
        QCOMPARE(created.value("phone").toString(), QString());
        QVERIFY(!b.toBody(std::nullopt).contains("business"));
        branch_rows::WarehouseDraft w{"Store", " ", std::nullopt, true};
        QCOMPARE(w.toBody().keys(), (QStringList{"is_active", "name"}));
    }

    void staffTexts_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("status");
        QTest::newRow("manager") << QJsonObject{{"role", "branch_manager"},
                                                {"is_active", true},
                                                {"phone", "063"},
                                                {"email", "a@b.so"},
                                                {"permissions", QJsonArray{"a", "b", "c"}}}
                                 << "Branch Manager"
                                 << "063  |  a@b.so"
                                 << "Edit permissions (3)"
                                 << "Active / No login";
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
        QTest::newRow("nothing") << QJsonObject{{"role", "CASHIER"}, {"permissions", QJsonArray{}}}
                                 << "CASHIER"
                                 << "Details available"
                                 << "Edit permissions"
                                 << "Suspended / No login";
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
        const int before = int(m_server.requestsTo("GET", "branches/me/").size());
        waitForTask(section->openBranchEditor());
        QCOMPARE(toastText(), QStringLiteral("Branch created."));
        QCOMPARE(section->branches().first().name, QStringLiteral("Hargeisa"));
        const QJsonObject sent =
            QJsonDocument::fromJson(m_server.requestsTo("POST", "branches/").first().body).object();
        QCOMPARE(sent.value("business").toInt(), 1);
        QTRY_VERIFY(int(m_server.requestsTo("GET", "branches/me/").size()) > before);
        waitForTask(section->openBranchEditor(section->branches().at(2)));
        QVERIFY(toastText().contains("Taken."));
        QTRY_COMPARE(opened, 3);
        QCOMPARE(reopened, QStringLiteral("Berbera Port"));
        QVERIFY(!QJsonDocument::fromJson(m_server.requestsTo("PATCH", "branches/2/").first().body)
                     .object()
                     .contains("business"));
        DialogResponder::clear();
    }

    void activateUnderBusyKey()
    {
        m_server.on("PATCH", "branches/3/", FakeReply::json(200, QJsonObject{}).delayed(200));
        auto *section = open();
        auto task = section->setBranchActive(section->branches().at(2), true);
        QTRY_VERIFY(section->busyKeys().contains("branch:3"));
        waitForTask(std::move(task));
        QVERIFY(section->busyKeys().isEmpty());
        QVERIFY(section->branches().at(2).isActive);
        QCOMPARE(toastText(), QStringLiteral("Branch activated."));
    }

    void warehouseCreateAndAssign()
    {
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
        waitForTask(section->assignWarehouse(section->warehouses().at(1), std::nullopt));
        const QJsonObject sent =
            QJsonDocument::fromJson(
                m_server.requestsTo("PATCH", "inventory/warehouses/4/").first().body)
                .object();
        QVERIFY(sent.contains("branch") && sent.value("branch").isNull());
        QVERIFY(section->warehouses().at(1).value("branch").isNull());
        QCOMPARE(toastText(), QStringLiteral("Warehouse branch updated."));
        waitForTask(section->assignEmployee(section->employees().at(1), 3));
        QCOMPARE(toastText(), QStringLiteral("Down."));
        QVERIFY(!section->employees().at(1).contains("branch"));
        QVERIFY(section->busyKeys().isEmpty());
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
            open(true, width);
            QTest::qWait(60);
            saveScreenshot(m_host.get(), QStringLiteral("settings_branches_%1%2")
                                             .arg(width == 1200 ? "wide" : "narrow", suffix));
            m_host.reset();
        }
        useAppearance(false);
    }

    // The owner adds a branch and a warehouse on it, moves an employee there and finds the
    // branch in the branch list the header's selector shows.
    void demoWalkthrough()
    {
        if (!DemoBackendProcess::available()) QSKIP("no demo backend");
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        PreferencesStore::setInt(QStringLiteral("business_id"), 1);
        m_server.stop();
        auto *section = open();
        QVERIFY2(!section->error(), qPrintable(section->error().value_or("")));
        QVERIFY(section->branches().size() >= 3);
        DialogResponder::set([](QDialog *d) {
            if (d->objectName() == "branchEditor") {
                findByName<TilloraTextField>(d, "branchName")->setText("Burco");
                findByName<TilloraTextField>(d, "branchCode")->setText("BUR");
                click(findByName(d, "branchSave"));
            }
        });
        waitForTask(section->openBranchEditor());
        QCOMPARE(toastText(), QStringLiteral("Branch created."));
        const qint64 burco = section->branches().first().id;
        DialogResponder::set([burco](QDialog *d) {
            if (d->objectName() == "warehouseEditor") {
                findByName<TilloraTextField>(d, "warehouseName")->setText("Burco Store");
                auto *choice = findByName<QComboBox>(d, "warehouseBranch");
                choice->setCurrentIndex(choice->findData(burco));
                click(findByName(d, "warehouseSave"));
            }
        });
        waitForTask(section->openWarehouseCreator());
        DialogResponder::clear();
        QCOMPARE(toastText(), QStringLiteral("Warehouse created."));
        QCOMPARE(branch_rows::idOf(section->warehouses().first().value("branch")),
                 std::optional<qint64>(burco));
        QVERIFY(!section->employees().isEmpty());
        waitForTask(section->assignEmployee(section->employees().first(), burco));
        QCOMPARE(toastText(), QStringLiteral("Employee branch updated."));
        bool listed = false;
        for (const BranchModel &b : BranchController::instance()->state().branches)
            listed = listed || b.id == burco;
        QVERIFY(listed);
    }
};

MIRVANTO_TEST_MAIN(TestSettingsBranches)
#include "tst_settings_branches.moc"

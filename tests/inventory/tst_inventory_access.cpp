// Which inventory routes and actions each session gets: the admin roles, employees by their
// permission snapshot (none yet: closed), other roles, and the exact matching of codes and
// routes.

#include "features/admin/inventory/inventory_access.h"
#include "features/admin/inventory/inventory_menu_item.h"
#include "features/employee/employee_permission_snapshot.h"
#include "support/test_main.h"

#include <QTest>

#include <optional>

using namespace mirvanto;

namespace {

// Puts a table of sessions through InventoryAccess::forSession and checks four results of each:
// the allowed routes, the action flags, the home route, and the answer for every menu route.
// InventoryMenuItem::routes() is the reference for what an open session sees. Separate tests pin
// the state with no session, the literal matching of routes, and the order of the menu titles.
QList<bool> flagsOf(const InventoryAccess &a)
{
    // The order is shared with the "flags" column: cost, adjust, transfer, count, warehouses.
    // {false, false, false, true, false} therefore means a session that may only count.
    return {a.canViewCost(), a.canAdjust(), a.canTransfer(), a.canCount(), a.canManageWarehouses()};
}

} // namespace

class TestInventoryAccess : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void perSession_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("hasSnapshot");
        QTest::addColumn<bool>("fullAccess");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("routes");
        QTest::addColumn<QList<bool>>("flags");
        QTest::addColumn<QString>("home");

        const QList<bool> all{true, true, true, true, true};
        const QList<bool> none{false, false, false, false, false};
        // These rows pass no snapshot, so the role alone must open all eight routes and set all
        // five flags.
        for (const char *role : {"business_owner", "business_admin", "branch_manager",
                                 "inventory_manager", "manager", "admin", "staff"})
            QTest::newRow(role) << role << false << false << QStringList() << 8 << all << "/admin";
        QTest::newRow("employee, no snapshot yet")
            << "employee" << false << false << QStringList() << 0 << none << "/employee";
        QTest::newRow("cashier, no snapshot yet")
            << "cashier" << false << false << QStringList() << 0 << none << "/employee";
        QTest::newRow("employee, full access, no codes")
            << "employee" << true << true << QStringList() << 8 << all << "/employee";
        // "inventory.view" opens every route at once but sets none of the flags; each action needs
        // more than the view code.
        QTest::newRow("employee, view only: read-only pages without costs")
            << "employee" << true << false << QStringList{"inventory.view"} << 8 << none
            << "/employee";
        // Routes and flags are decided apart: "inventory.count" sets its flag although no route is
        // open without "inventory.view".
        QTest::newRow("accountant, count without view: no page, yet may count")
            << "accountant" << true << false << QStringList{"inventory.count"} << 0
            << QList<bool>{false, false, false, true, false} << "/employee";
        QTest::newRow("viewer, view and cost")
            << "viewer" << true << false << QStringList{"inventory.view", "cost.view"} << 8
            << QList<bool>{true, false, false, false, false} << "/employee";
        // Codes are compared as whole strings: neither another case nor a "*" pattern counts as
        // "inventory.view" or "cost.view".
        QTest::newRow("employee, codes in another case do not match")
            << "employee" << true << false
            << QStringList{"Inventory.View", "COST.VIEW", "inventory.*"} << 0 << none
            << "/employee";
        // This row and the next hand over a full-access snapshot and still expect nothing, so a
        // snapshot must not open inventory for a role outside the employee ones.
        QTest::newRow("operator") << "platform_operator" << true << true << QStringList() << 0
                                  << none << "/operator";
        // A null QString is turned into std::nullopt by the test below, which is how a session
        // without a role is written in the table.
        QTest::newRow("no role") << QString() << true << true << QStringList() << 0 << none << "/";
    }
    void perSession()
    {
        QFETCH(QString, role);
        QFETCH(bool, hasSnapshot);
        QFETCH(bool, fullAccess);
        QFETCH(QStringList, codes);
        QFETCH(int, routes);
        QFETCH(QList<bool>, flags);
        QFETCH(QString, home);

        EmployeePermissionSnapshot snapshot;
        snapshot.isFullAccess = fullAccess;
        snapshot.permissions = QSet<QString>(codes.begin(), codes.end());
        const InventoryAccess access =
            InventoryAccess::forSession(role.isNull() ? std::nullopt : std::optional<QString>(role),
                                        hasSnapshot ? &snapshot : nullptr);

        // The size is compared with the literal in the table, so adding a menu route means
        // changing the 8 in every open row.
        QCOMPARE(access.allowedRoutes().size(), routes);
        if (routes > 0) QCOMPARE(access.allowedRoutes(), InventoryMenuItem::routes());
        QCOMPARE(flagsOf(access), flags);
        QCOMPARE(access.homeRoute(), home);
        // Access to the pages is all or nothing: either every menu route is allowed or none is.
        for (const QString &route : InventoryMenuItem::routes())
            QCOMPARE(access.allows(route), routes > 0);
    }

    // Nobody signed in: closed, whatever snapshot is left.
    void currentIsClosedWithoutASession()
    {
        const InventoryAccess access = InventoryAccess::current();
        QVERIFY(access.allowedRoutes().isEmpty());
        QVERIFY(!access.fullAccess());
        QVERIFY(!access.can(QStringLiteral("inventory.view")));
    }

    void routesMatchExactly()
    {
        const InventoryAccess &admin = InventoryAccess::admin();
        // Even an admin is refused a trailing slash, a capital letter and an unknown child path,
        // so nothing is normalised or matched by prefix.
        QVERIFY(admin.allows(QStringLiteral("/inventory")));
        QVERIFY(!admin.allows(QStringLiteral("/inventory/")));
        QVERIFY(!admin.allows(QStringLiteral("/Inventory")));
        QVERIFY(!admin.allows(QStringLiteral("/inventory/unknown")));
        // Full access grants every code, but never a route outside the allowed set.
        const InventoryAccess fullWithoutRoutes({}, {}, true, QStringLiteral("/employee"));
        QVERIFY(fullWithoutRoutes.can(QStringLiteral("anything")));
        QVERIFY(!fullWithoutRoutes.allows(QStringLiteral("/inventory")));
    }

    void menuOrder()
    {
        QStringList titles;
        for (const InventoryMenuItem &item : InventoryMenuItem::all())
            titles << item.title;
        QCOMPARE(titles,
                 (QStringList{"Dashboard", "Warehouses", "Stock Balances", "Counts", "Transfers",
                              "Adjustments", "Historical Stock", "Movements"}));
    }
};

MIRVANTO_TEST_MAIN(TestInventoryAccess)
#include "tst_inventory_access.moc"

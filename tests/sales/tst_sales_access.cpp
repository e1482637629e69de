// The sales permission object: which routes open, which one opens first, and the two gates of
// the workspace, for the code sets that reach the edges of its rules.

#include "features/admin/sales/sales_access.h"
#include "support/test_main.h"

using namespace mirvanto;

namespace {

// "route" alone, or "route#saleId" / "route@returnId".
bool opens(const SalesAccess &access, const QString &route)
{
    if (const int at = route.indexOf(QLatin1Char('#')); at > 0)
        return access.canOpenRoute(route.left(at), route.mid(at + 1).toLongLong());
    if (const int at = route.indexOf(QLatin1Char('@')); at > 0)
        return access.canOpenRoute(route.left(at), std::nullopt, route.mid(at + 1).toLongLong());
    return access.canOpenRoute(route);
}

} // namespace

class TestSalesAccess : public mirvanto::test::TestCase
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<bool>("workspace");
        QTest::addColumn<bool>("module");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QStringList>("refused");

        const QStringList everyRoute{"/",
                                     "/dashboard",
                                     "/sales",
                                     "/sale-editor",
                                     "/sale-editor#4",
                                     "/quotations",
                                     "/quotations-special-items",
                                     "/quotation-editor",
                                     "/customer-payments",
                                     "/sale-returns",
                                     "/sale-return-editor",
                                     "/sessions",
                                     "/daily-cash-finalize",
                                     "/daily-cash-buckets",
                                     "/service-usage",
                                     "/service-usage/new"};
        QTest::newRow("full access, no codes") << QStringList{} << true << "/dashboard" << true
                                               << true << everyRoute << QStringList{"/unknown"};
        QTest::newRow("no codes") << QStringList{} << false << "/sales" << false << false
                                  << QStringList{} << everyRoute;
        QTest::newRow("returns only")
            << QStringList{"sales.return"} << false << "/sale-returns" << true << true
            << QStringList{"/sale-returns", "/sale-return-editor", "/sale-return-editor@3"}
            << QStringList{"/sales", "/sale-editor", "/sale-editor#4"};
        QTest::newRow("returns and approved edit")
            << QStringList{"sales.return", "sales.approved.edit"} << false << "/sale-returns"
            << true << true << QStringList{"/sale-returns"} << QStringList{"/sales"};
        QTest::newRow("returns and approved view")
            << QStringList{"sales.return", "sales.approved.view"} << false << "/sales" << true
            << true << QStringList{"/sales", "/sale-editor#4"} << QStringList{"/sale-editor"};
        QTest::newRow("view only") << QStringList{"sales.view"} << false << "/sales" << true << true
                                   << QStringList{"/sales", "/sale-editor#12"}
                                   << QStringList{"/sale-editor", "/quotations", "/dashboard"};
        QTest::newRow("customer payments only")
            << QStringList{"customers.payments"} << false << "/customer-payments" << true << true
            << QStringList{"/customer-payments"} << QStringList{"/sales"};
        QTest::newRow("count view only")
            << QStringList{"dailycash.count.view"} << false << "/daily-cash-finalize" << true
            << true << QStringList{"/daily-cash-finalize"} << QStringList{"/sessions"};
        QTest::newRow("cash settings only")
            << QStringList{"dailycash.settings"} << false << "/daily-cash-buckets" << true << true
            << QStringList{"/daily-cash-buckets", "/daily-cash-finalize"}
            << QStringList{"/sessions"};
        QTest::newRow("services reports only")
            << QStringList{"services.reports"} << false << "/service-usage" << false << true
            << QStringList{"/service-usage"} << QStringList{"/service-usage/new", "/sales"};
        QTest::newRow("codes match exactly")
            << QStringList{"Sales.View", "sales.view "} << false << "/sales" << false << false
            << QStringList{} << QStringList{"/sales", "/sale-editor#1"};
    }
    void rules()
    {
        QFETCH(QStringList, codes);
        QFETCH(bool, full);
        const auto access =
            SalesAccess::fromPermissionCodes(full, QSet<QString>(codes.begin(), codes.end()));
        QTEST(access->preferredInitialRoute(), "preferred");
        QTEST(access->hasSalesWorkspaceAccess(), "workspace");
        QTEST(access->hasModuleAccess(), "module");
        QFETCH(QStringList, allowed);
        for (const QString &route : allowed)
            QVERIFY2(opens(*access, route), qPrintable(route));
        QFETCH(QStringList, refused);
        for (const QString &route : refused)
            QVERIFY2(!opens(*access, route), qPrintable(route));
    }

    void resolve_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("requested"); // "-" for none
        QTest::addColumn<qint64>("saleId");     // 0 for none
        QTest::addColumn<QString>("resolved");
        QTest::newRow("missing") << QStringList{"sales.view"} << "-" << qint64(0) << "/sales";
        QTest::newRow("root") << QStringList{"reports.view"} << "/" << qint64(0) << "/dashboard";
        QTest::newRow("unknown") << QStringList{"sales.view"} << "/nowhere" << qint64(0)
                                 << "/sales";
        QTest::newRow("editor with id")
            << QStringList{"sales.view"} << "/sale-editor" << qint64(12) << "/sale-editor";
        QTest::newRow("new invoice without create")
            << QStringList{"sales.view"} << "/sale-editor" << qint64(0) << "/sales";
        // The preferred route is not tested again.
        QTest::newRow("nothing held") << QStringList{} << "/sessions" << qint64(0) << "/sales";
    }
    void resolve()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, requested);
        QFETCH(qint64, saleId);
        const auto access =
            SalesAccess::fromPermissionCodes(false, QSet<QString>(codes.begin(), codes.end()));
        const std::optional<QString> route =
            requested == QStringLiteral("-") ? std::nullopt : std::optional(requested);
        QTEST(access->resolveRoute(route, saleId ? std::optional(saleId) : std::nullopt),
              "resolved");
    }

    void adminAndEmployee()
    {
        const auto admin = SalesAccess::admin();
        QCOMPARE(admin->homeRoute(), QStringLiteral("/admin"));
        QVERIFY(!admin->isEmployee());
        QCOMPARE(SalesAccess::adminCodes().size(), 24);
        QVERIFY(admin->can(QStringLiteral("cost.view")));
        QCOMPARE(admin.get(), SalesAccess::admin().get());

        const auto employee = SalesAccess::fromPermissionCodes(false, {"sales.view"});
        QCOMPARE(employee->homeRoute(), QStringLiteral("/employee"));
        QVERIFY(employee->isEmployee());
        // Equal contents are still another access: the scope tells its dependants.
        QVERIFY(SalesAccessScope::updateShouldNotify(
            employee, SalesAccess::fromPermissionCodes(false, {"sales.view"})));
        QVERIFY(!SalesAccessScope::updateShouldNotify(employee, employee));
    }
};

MIRVANTO_TEST_MAIN(TestSalesAccess)
#include "tst_sales_access.moc"

/*
 * Drives the shell of the suppliers module against a fake server whose supplier and purchase lists
 * are empty, which leaves routing, titles and rights as the things under test. Three cases build
 * the module directly with chosen rights, move through it by SuppliersNav or the drawer, and read
 * the outcome from its navigator, title and header. One case enters through the app's own admin
 * route and leaves again, and two check plain functions without a window. Navigation settles in
 * the event loop, so its results are awaited with the QTRY macros.
 */
#include "../auth/session_fixture.h"
#include "features/admin/suppliers/purchase_screen_hooks.h"
#include "features/admin/suppliers/supplier_statement_screen.h"
#include "features/admin/suppliers/suppliers_module.h"
#include "features/admin/suppliers/suppliers_nav.h"
#include "features/admin/suppliers/suppliers_page.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "routes/app_router.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// Keeps the order of the sidebar, so comparing the result checks the order of the entries as well
// as their presence.
QStringList entryTitles(const TilloraModuleFrame *frame)
{
    QStringList out;
    for (const TilloraSidebarItem &item : frame->entries())
        out << item.title;
    return out;
}

// Reads what the header widget itself holds, apart from the module's own title. A missing header,
// or one of another type, gives an empty text, so the comparison fails without a null access.
QString headerTitle(const SuppliersModule *module)
{
    auto *header = qobject_cast<TilloraModuleHeader *>(module->frame()->header());
    return header ? header->fields().title : QString();
}

} // namespace

// The suppliers module shell: its routes, titles and sidebar by the user's rights, the
// statement's preselected supplier, the narrow drawer and the ways in and out.
class TestSuppliersModule : public TestCase
{
    Q_OBJECT

    FakeServer m_server;

    void setUp() override
    {
        resetSession(m_server);
        // The two lists differ in shape: suppliers come as a bare array, purchases as an object
        // with the rows under "results".
        m_server.on("GET", "suppliers/", FakeReply::json(200, QJsonArray{}));
        m_server.on("GET", "purchases/",
                    FakeReply::json(200, QJsonObject{{"results", QJsonArray{}}}));
    }
    // A responder left in place would go on answering the dialogs of the next case.
    void tearDown() override { DialogResponder::clear(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

    void initialSupplierIds_data()
    {
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<qint64>("id"); // -1: none
        QTest::newRow("integer") << QVariant(12) << qint64(12);
        QTest::newRow("map with integer")
            << QVariant(QVariantMap{{"supplierId", 12}}) << qint64(12);
        QTest::newRow("map with digits")
            << QVariant(QVariantMap{{"supplierId", "12"}}) << qint64(12);
        QTest::newRow("map with a word")
            << QVariant(QVariantMap{{"supplierId", "abc"}}) << qint64(-1);
        QTest::newRow("empty map") << QVariant(QVariantMap{}) << qint64(-1);
        QTest::newRow("none") << QVariant() << qint64(-1);
        // Digits count as an id inside the map but not as a bare text, which gives none.
        QTest::newRow("text") << QVariant(QStringLiteral("12")) << qint64(-1);
    }
    void initialSupplierIds()
    {
        QFETCH(QVariant, argument);
        QFETCH(qint64, id);
        // No id is folded into -1, so one column serves both outcomes; no row expects -1 as a real
        // id.
        QCOMPARE(SuppliersModule::initialSupplierId(argument).value_or(-1), id);
    }

    void sidebarAndRoutesFollowRights_data()
    {
        QTest::addColumn<bool>("manage");
        QTest::addColumn<bool>("pay");
        QTest::addColumn<QStringList>("entries");
        // The right to manage brings "New Supplier" and the right to pay brings "Supplier
        // Payments"; the other three entries stay without either.
        QTest::newRow("all") << true << true
                             << QStringList{"New Supplier", "Suppliers", "Statements",
                                            "Supplier Payments", "Back Home"};
        QTest::newRow("none") << false << false
                              << QStringList{"Suppliers", "Statements", "Back Home"};
    }
    void sidebarAndRoutesFollowRights()
    {
        QFETCH(bool, manage);
        QFETCH(bool, pay);
        QFETCH(QStringList, entries);
        SuppliersAccess access;
        access.canManage = manage;
        access.canPay = pay;
        int forms = 0;
        // Stands ready before any route is opened, because the form appears as part of the
        // navigation. Every dialog is rejected so that none stays open, but only the supplier form
        // is counted.
        DialogResponder::Scope responder([&forms](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("supplierFormSheet")) ++forms;
            dialog->reject();
        });
        SuppliersModule module(access);
        module.resize(1200, 760);
        module.show();
        QCOMPARE(entryTitles(module.frame()), entries);

        // A refused route gives the directory titled "Suppliers" (and no form).
        SuppliersNav::goRoot(SuppliersNav::kPayments);
        QTRY_COMPARE(module.title(),
                     pay ? QStringLiteral("Supplier Payments") : QStringLiteral("Suppliers"));
        // The directory may be the current page itself or sit inside it, so both are tried. It has
        // to be there exactly when paying is not allowed.
        QCOMPARE(bool(module.navigator()->currentPage()->findChild<SuppliersPage *>() ||
                      qobject_cast<SuppliersPage *>(module.navigator()->currentPage())),
                 !pay);
        SuppliersNav::goRoot(SuppliersNav::kNew);
        QTRY_COMPARE(module.title(),
                     manage ? QStringLiteral("New Supplier") : QStringLiteral("Suppliers"));
        // The header is compared separately because it may take up the new title later than the
        // module does.
        QTRY_COMPARE(headerTitle(&module), module.title());
        // With the right the form opens at once, and the title stays after it closes.
        if (manage) QTRY_COMPARE(forms, 1);
        // Leaves time for a form that should not come, either a second one or one opened without
        // the right, before the exact count is checked.
        QTest::qWait(50);
        QCOMPARE(forms, manage ? 1 : 0);
        QCOMPARE(headerTitle(&module), module.title());
    }

    void statementRoutePreselects()
    {
        SuppliersModule module(SuppliersAccess::admin());
        module.resize(1200, 760);
        module.show();
        // The id travels as text here, the same form as the "map with digits" row above, and must
        // still end in a request for supplier 12.
        SuppliersNav::goRoot(SuppliersNav::kStatements, {{"supplierId", "12"}});
        QTRY_VERIFY(qobject_cast<SupplierStatementScreen *>(module.navigator()->currentPage()));
        QTRY_COMPARE(module.title(), QStringLiteral("Supplier Statements"));
        QTRY_COMPARE(headerTitle(&module), QStringLiteral("Supplier Statements"));
        // Supplier 12 is not among the (empty) choices: the screen asks for it by id.
        QTRY_VERIFY(!m_server.requestsTo("GET", "suppliers/12/").isEmpty());
    }

    void narrowWindowUsesTheDrawer()
    {
        SuppliersModule module(SuppliersAccess::admin());
        module.resize(600, 700);
        module.show();
        // The limit lies between 599 and 600: at 600 the frame still counts as wide, one pixel
        // less turns it to the drawer.
        QTRY_VERIFY(module.frame()->isWide());
        module.resize(599, 700);
        QTRY_VERIFY(!module.frame()->isWide());
        module.frame()->openDrawer();
        QTRY_VERIFY(module.frame()->isDrawerOpen());
        // The search is kept to the drawer's own sidebar, since the same word could stand
        // elsewhere in the module.
        click(findByText(module.frame()->drawerSidebar(), QStringLiteral("Statements")));
        // Choosing an entry has to do two things, close the drawer and change the page, and each
        // is awaited on its own.
        QTRY_VERIFY(!module.frame()->isDrawerOpen());
        QTRY_VERIFY(qobject_cast<SupplierStatementScreen *>(module.navigator()->currentPage()));
    }

    void adminRouteOpensTheModuleAndBackHomeLeaves()
    {
        Navigator nav;
        openRouteAs(nav, QStringLiteral("manager"), QStringLiteral("/admin/suppliers"));
        QTRY_VERIFY(nav.currentPage() &&
                    nav.currentPage()->findChild<SuppliersModule *>("suppliersModule"));
        // The pointer belongs to the current page, so after the click on "Back Home" only the
        // navigator is used.
        auto *module = nav.currentPage()->findChild<SuppliersModule *>("suppliersModule");
        QCOMPARE(module->access(), SuppliersAccess::admin());
        // This text comes from the empty list of setUp, so waiting for it also makes sure that the
        // load is over before the screenshot.
        QTRY_VERIFY(showsText(module, QStringLiteral("No suppliers found")));
        saveScreenshot(&nav, QStringLiteral("suppliers_module_admin"));
        QTRY_VERIFY(showsText(module, QStringLiteral("Back Home")));
        click(findByText(module, QStringLiteral("Back Home")));
        QTRY_COMPARE(nav.currentRouteName(), QStringLiteral("/admin"));
        // A depth of 1 shows that going home leaves no suppliers page beneath or above the admin
        // page.
        QCOMPARE(nav.depth(), 1);
    }

    void employeeRights()
    {
        // Receiving follows from "purchases.receive", while viewing suppliers grants none of the
        // rights checked here. Editing approved purchases depends on the second argument: the last
        // check passes true with no permissions at all and still gets it.
        const SuppliersAccess a = SuppliersAccess::employee(
            {QStringLiteral("suppliers.view"), QStringLiteral("purchases.receive")}, false);
        QVERIFY(!a.canManage && !a.canPay && !a.canCreatePurchases && !a.canEditApproved);
        QVERIFY(a.canReceive);
        QCOMPARE(a.homeRoute, QStringLiteral("/employee"));
        QCOMPARE(a.purchasesRoute, QStringLiteral("/employee/purchases"));
        QVERIFY(SuppliersAccess::employee({}, true).canEditApproved);
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output is included at the
// end, where the class is already complete.
MIRVANTO_TEST_MAIN(TestSuppliersModule)
#include "tst_suppliers_module.moc"

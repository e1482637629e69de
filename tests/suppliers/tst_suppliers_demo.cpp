// The suppliers calls against the demo backend: the supplier list and search, a create and an
// edit that clears fields, balances that follow the purchase documents, and the statement.

#include "core/network/api_client.h"
#include "features/admin/purchases/purchases_api.h"
#include "features/admin/suppliers/suppliers_api.h"
#include "features/admin/suppliers/suppliers_page.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "support/demo_backend_process.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

using namespace mirvanto;
using namespace mirvanto::test;

// The cases share one backend process and lean on rows of its demo data: Acacia Wholesale comes
// first, zamzam matches once, and supplier 1 has 21 to 40 purchases in the last thirty days.
class TestSuppliersDemo : public TestCase
{
    Q_OBJECT

public:
    TestSuppliersDemo()
        : TestCase(Reset::OncePerCase)
    {}

private:
    DemoBackendProcess m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        // When this check fails, Qt Test runs none of the cases, so they may take a signed-in
        // backend as given.
        QString error;
        QVERIFY2(m_backend.startSignedIn(QStringLiteral("cashier"), &error), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY(m_backend.stop()); }

    void listsAndSearches()
    {
        const auto all = waitForTask(SuppliersApi::fetchSuppliers());
        // More than twenty rows are needed for the size comparison below to tell a full read from
        // one that stops at a first page of twenty.
        QVERIFY(all.size() > 20);
        QCOMPARE(all.first().companyName, QStringLiteral("Acacia Wholesale"));
        // The outer spaces and the lower case must not spoil the match.
        const auto found = waitForTask(SuppliersApi::fetchSuppliers(QStringLiteral(" zamzam ")));
        QCOMPARE(found.size(), 1);
        // The purchases look-up reads every page, so a supplier past the twentieth is there too.
        QCOMPARE(waitForTask(PurchasesApi::suppliers()).size(), all.size());
        QCOMPARE(waitForTask(PurchasesApi::suppliers(QStringLiteral("Zamzam"))).size(), 1);
    }

    void createsAndClearsFields()
    {
        Supplier s;
        s.companyName = QStringLiteral("Demo Test Supplier");
        s.email = QStringLiteral("test@demo.example");
        s.payTermDays = 14;
        const Supplier created = waitForTask(SuppliersApi::createSupplier(s));
        QVERIFY(created.id > 0);
        // A missing term becomes 0 and fails the comparison, where reading an empty optional would
        // be undefined.
        QCOMPARE(created.payTermDays.value_or(0), qint64(14));

        // Starting from the stored record keeps its id and name, so the two cleared fields are the
        // only difference between the arguments of updateSupplier.
        Supplier edited = created;
        edited.email = QString();
        edited.payTermDays.reset();
        const Supplier saved = waitForTask(SuppliersApi::updateSupplier(edited, created));
        // An absent email and an empty one both pass, since either means that the field was
        // cleared.
        QCOMPARE(saved.email.value_or(QString()), QString());
        QVERIFY(!saved.payTermDays);
        QCOMPARE(waitForTask(SuppliersApi::fetchSupplier(created.id)).companyName,
                 QStringLiteral("Demo Test Supplier"));

        Supplier blank = created;
        blank.companyName = QStringLiteral(" ");
        bool refused = false;
        try {
            waitForTask(SuppliersApi::updateSupplier(blank));
        } catch (const std::exception &e) {
            // The message must start with the field's name, so an unrelated failure such as a lost
            // connection does not count as the refusal.
            refused = QString::fromUtf8(e.what()).startsWith(QStringLiteral("company_name: "));
        }
        QVERIFY(refused);
    }

    void balanceAndStatementAgree()
    {
        const SupplierBalance balance = waitForTask(SuppliersApi::fetchSupplierBalance(1));
        QVERIFY(!balance.note);
        QCOMPARE(balance.balanceCents, balance.originalTotalCents - balance.settledTotalCents);
        // The date is read once, so both pages cover the same range even when midnight passes
        // between the calls.
        const QDate today = QDate::currentDate();
        const auto page = waitForTask(PurchasesApi::listPage(today.addDays(-30), today, 1, 20, 1));
        QVERIFY(page.count > 20); // the demo's first supplier has more than one page
        QCOMPARE(page.results.size(), 20);
        // The second page holds the rest: with 27 purchases it has 7 rows. This holds up to 40
        // purchases, after which a third page would begin.
        QCOMPARE(
            waitForTask(PurchasesApi::listPage(today.addDays(-30), today, 2, 20, 1)).results.size(),
            page.count - 20);
    }

    void directoryLoads()
    {
        TilloraCurrencyDisplayScope scope;
        auto *page = new SuppliersPage(SuppliersAccess::admin());
        scope.setChild(page);
        scope.resize(1280, 800);
        scope.show();
        // The page is not loading before its first load starts either, so the load count has to
        // rise as well.
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > 0 && !page->isLoading(), 20000);
        QVERIFY(page->errorText().isEmpty());
        QVERIFY(page->totalBalanceCents() > 0);
        QVERIFY(waitFor([&] { return TilloraCurrencyDisplay::of(page).loaded; }, 10000));
        saveScreenshot(&scope, QStringLiteral("suppliers_directory_demo"));
    }
};

MIRVANTO_TEST_MAIN(TestSuppliersDemo)
#include "tst_suppliers_demo.moc"

#include "features/admin/inventory/documents/adjustments_page.h"
#include "features/admin/inventory/documents/counts_page.h"
#include "features/admin/inventory/documents/transfers_page.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/pages/balances_page.h"
#include "features/admin/inventory/pages/movements_page.h"
#include "features/admin/inventory/pages/warehouses_page.h"
#include "inventory/pages/inventory_pages_test_support.h"
#include "shared/ui/tillora_button.h"
#include "support/test_main.h"

#include <functional>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

const QString kWarehouses = QStringLiteral("inventory/warehouses/");

using Factory = std::function<QWidget *()>;

// Each inventory list page, the collection it lists and the name of its failure panel.
struct ListPage
{
    QString path;
    QString errorName;
    Factory make;
};

ListPage listPage(const QString &name)
{
    if (name == QLatin1String("balances"))
        return {QStringLiteral("inventory/balances/"), QStringLiteral("balancesError"),
                [] { return new BalancesPage(std::nullopt, true); }};
    if (name == QLatin1String("movements"))
        return {QStringLiteral("inventory/moves/"), QStringLiteral("movementsError"),
                [] { return new MovementsPage(true); }};
    if (name == QLatin1String("warehouses"))
        return {kWarehouses, QStringLiteral("warehousesError"),
                [] { return new WarehousesPage(true, [](qint64) {}); }};
    if (name == QLatin1String("counts"))
        return {QStringLiteral("inventory/counts/"), QStringLiteral("countsError"),
                [] { return new CountsPage(true, true); }};
    if (name == QLatin1String("transfers"))
        return {QStringLiteral("inventory/transfers/"), QStringLiteral("transfersPageError"),
                [] { return new TransfersPage(true, true); }};
    return {QStringLiteral("inventory/adjustments/"), QStringLiteral("adjustmentsPageError"),
            [] { return new AdjustmentsPage(true, true); }};
}

QWidget *shown(QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

} // namespace

class TestInventoryListFailures : public TestCase
{
    Q_OBJECT

    InventoryPagesHarness m_harness;

protected:
    void setUp() override { QVERIFY(m_harness.start()); }
    void tearDown() override { m_harness.stop(); }

private Q_SLOTS:
    // Every inventory list given an object for its list, a 500 or a page of HTML shows its
    // failure with Retry, never an empty list; Retry asks again and shows the rows.
    void unreadableListShowsAFailure_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        for (const char *page :
             {"balances", "movements", "warehouses", "counts", "transfers", "adjustments"}) {
            QTest::addRow("%s, object for the list", page)
                << QString::fromLatin1(page) << 200 << QByteArray(R"({"results":{"id":1}})");
            QTest::addRow("%s, record for the list", page)
                << QString::fromLatin1(page) << 200
                << QByteArray(R"({"id":1,"name":"Main store","secret_note":"x"})");
            QTest::addRow("%s, server error", page)
                << QString::fromLatin1(page) << 500 << QByteArray(R"({"detail":"boom"})");
            QTest::addRow("%s, html", page) << QString::fromLatin1(page) << 200
                                            << QByteArray("<html><body>proxy</body></html>");
        }
    }
    void unreadableListShowsAFailure()
    {
        QFETCH(QString, page);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const ListPage list = listPage(page);
        FakeServer &server = m_harness.server();
        if (list.path != kWarehouses)
            server.on("GET", kWarehouses,
                      FakeReply::json(200, test::page({warehouseRow(1, QStringLiteral("Main"))})));
        server.on("GET", list.path, FakeReply::json(status, body));
        QWidget *widget = m_harness.show(list.make(), 1100);

        QWidget *failure = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((failure = shown(widget, list.errorName)), 10000);
        auto *panel = qobject_cast<InventoryErrorPanel *>(failure);
        QVERIFY(panel);
        QVERIFY(!panel->message().isEmpty());
        // The failure's text, never the reply itself.
        for (const char *part : {"results", "Main store", "secret_note", "<", "proxy"})
            QVERIFY2(!panel->message().contains(QLatin1String(part)), qPrintable(panel->message()));
        QVERIFY(panel->retryButton()->isVisible());

        const int asked = m_harness.requestsTo(list.path).size();
        server.on("GET", list.path, FakeReply::json(200, test::page({})));
        if (list.path == kWarehouses)
            server.on("GET", kWarehouses,
                      FakeReply::json(200, test::page({warehouseRow(1, QStringLiteral("Main"))})));
        click(panel->retryButton());
        QTRY_VERIFY_WITH_TIMEOUT(m_harness.requestsTo(list.path).size() > asked, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(widget, list.errorName), 10000);
    }
};

MIRVANTO_TEST_MAIN(TestInventoryListFailures)
#include "tst_inventory_list_failures.moc"

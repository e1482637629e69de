#include "features/admin/inventory/documents/adjustments_page.h"
#include "features/admin/inventory/documents/counts_page.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/documents/transfers_page.h"
#include "features/admin/inventory/inventory_currency.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/pages/balances_page.h"
#include "features/admin/inventory/pages/movements_page.h"
#include "features/admin/inventory/pages/warehouses_page.h"
#include "inventory/pages/inventory_pages_test_support.h"
#include "shared/ui/tillora_button.h"
#include "support/test_main.h"

#include <QCoreApplication>

#include <algorithm>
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

// A fair row of the page's list: what Retry and a first load are both given.
QJsonObject fairRow(const QString &name)
{
    if (name == QLatin1String("warehouses")) return warehouseRow(1, QStringLiteral("Main"));
    if (name == QLatin1String("balances"))
        return QJsonObject{{"id", 3},        {"product", 3},   {"product_name", "Tea"},
                           {"warehouse", 1}, {"qty", "4.000"}, {"avg_cost", "2.50"}};
    if (name == QLatin1String("movements"))
        return QJsonObject{{"id", 5},
                           {"product", 3},
                           {"product_name", "Tea"},
                           {"warehouse", 1},
                           {"qty", "2"},
                           {"move_type", "IN"},
                           {"created_at", "2025-03-07T10:00:00Z"}};
    return QJsonObject{{"id", 4},           {"status", "DRAFT"},
                       {"warehouse", 1},    {"from_warehouse", 1},
                       {"to_warehouse", 1}, {"created_at", "2025-03-07"}};
}

// A list page that shows what it read: some text, none of it a loading line, and its money in
// the currency its scope has read (until then it has no currency to name).
bool loadedTexts(const QWidget *page)
{
    if (!InventoryCurrency::of(page).loaded) return false;
    const QStringList texts = shownTexts(page);
    return !texts.isEmpty() && std::none_of(texts.cbegin(), texts.cend(), [](const QString &text) {
        return text.startsWith(QLatin1String("Loading"));
    });
}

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

// The figures a page shows beside its list: the balances' summary cards and count line.
QStringList figuresShown(QWidget *root)
{
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->isVisible() && (w->objectName().startsWith(QLatin1String("balanceCard")) ||
                               w->objectName() == QLatin1String("balancesFooter")))
            out << w->objectName();
    return out;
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
            // What a proxy that blanks every field gives: records of nulls, never shown as
            // "DRAFT", "0.000" or "Warehouse".
            QTest::addRow("%s, rows of nulls", page)
                << QString::fromLatin1(page) << 200
                << QByteArray(R"({"results":[{"id":null,"product":null,"name":null,)"
                              R"("product_name":null,"qty":null,"avg_cost":null,)"
                              R"("status":null,"warehouse":null,"created_at":null}],)"
                              R"("next":null})");
            QTest::addRow("%s, truncated json", page)
                << QString::fromLatin1(page) << 200 << QByteArray("{\"results\":[{\"id\":1,\"na");
            QTest::addRow("%s, html 500", page)
                << QString::fromLatin1(page) << 500
                << QByteArray("<html><body>Internal Server Error</body></html>");
            QTest::addRow("%s, empty 200", page)
                << QString::fromLatin1(page) << 200 << QByteArray();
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
        server.on("GET", list.path,
                  body.startsWith('<') ? FakeReply::html(status, body)
                                       : FakeReply::json(status, body));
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
        // No figure stands beside the failure: no card or count of rows never read.
        QVERIFY2(figuresShown(widget).isEmpty(), qPrintable(figuresShown(widget).join(", ")));

        const int asked = m_harness.requestsTo(list.path).size();
        server.on("GET", list.path, FakeReply::json(200, test::page({fairRow(page)})));
        click(panel->retryButton());
        QTRY_VERIFY_WITH_TIMEOUT(m_harness.requestsTo(list.path).size() > asked, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(widget, list.errorName), 10000);
        // Retry shows what a first load of the same reply shows. The failure goes as the
        // retried load starts, so the retried page is read once it has loaded and the widgets
        // its last rebuild laid out are shown (by a queued call).
        QTRY_VERIFY_WITH_TIMEOUT(loadedTexts(widget), 10000);
        QCoreApplication::sendPostedEvents();
        const QStringList retried = shownTexts(widget);
        QWidget *first = m_harness.show(list.make(), 1100);
        QTRY_COMPARE_WITH_TIMEOUT(shownTexts(first), retried, 10000);
        // The balances' cards name the business's currency, never a dollar.
        if (auto *balances = qobject_cast<BalancesPage *>(first))
            QTRY_COMPARE(balances->cardFigure(BalancesPage::BalanceView::stockValue),
                         QStringLiteral("10.00KSh"));
    }

    // A null status is no draft: the document's tag says it is unknown.
    void nullStatusIsUnknown_data()
    {
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<QString>("tag");
        QTest::newRow("null") << QJsonValue() << "UNKNOWN";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "UNKNOWN";
        QTest::newRow("blank") << QJsonValue(" ") << "UNKNOWN";
        QTest::newRow("draft") << QJsonValue("draft") << "DRAFT";
        QTest::newRow("approved") << QJsonValue("APPROVED") << "APPROVED";
    }
    void nullStatusIsUnknown()
    {
        QFETCH(QJsonValue, status);
        QFETCH(QString, tag);
        QCOMPARE(stock_document_text::statusTag(status), tag);
    }

    // Warehouses that failed with the first load are read again by Retry: the documents name
    // them as a first load does, never "Warehouse #1".
    void retryReadsTheWarehousesAgain()
    {
        FakeServer &server = m_harness.server();
        server.on("GET", kWarehouses, FakeReply::json(500, QByteArray(R"({"detail":"boom"})")));
        server.on("GET", "inventory/adjustments/",
                  FakeReply::json(200, test::page({QJsonObject{{"id", 4},
                                                               {"status", "DRAFT"},
                                                               {"warehouse", 1},
                                                               {"created_at", "2025-03-07"}}})));
        auto *page =
            static_cast<AdjustmentsPage *>(m_harness.show(listPage("adjustments").make(), 1100));
        QWidget *failure = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((failure = shown(page, QStringLiteral("adjustmentsPageError"))),
                                 10000);
        server.on("GET", kWarehouses,
                  FakeReply::json(200, test::page({warehouseRow(1, QStringLiteral("Main"))})));
        click(qobject_cast<InventoryErrorPanel *>(failure)->retryButton());
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && page->rows().size() == 1, 10000);
        QCOMPARE(page->warehouseName(QJsonValue(1)), QStringLiteral("Main"));
        QVERIFY(!shown(page, QStringLiteral("adjustmentsPageError")));
    }
};

MIRVANTO_TEST_MAIN(TestInventoryListFailures)
#include "tst_inventory_list_failures.moc"

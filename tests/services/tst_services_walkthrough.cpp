// Product expenses against the demo backend: the owner creates one with two lines, approves it
// and sees the stock fall and the usage listed; the cashier creates one from the sales
// workspace; the services dashboard reads the demo's month.

#include "core/network/api_client.h"
#include "core/utils/lenient.h"
#include "features/admin/inventory/api/inventory_requests.h"
#include "features/admin/sales/sales_service_usage_hooks.h"
#include "features/admin/services/api/service_records.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_dashboard_tab.h"
#include "features/admin/services/services_tab_expense_new.h"
#include "features/admin/services/services_usage_line_dialog.h"
#include "platform/dialogs.h"
#include "routes/module_hooks.h"
#include "shared/widgets/product_picker.h"
#include "support/demo_backend_process.h"
#include "support/task_wait.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace mirvanto;
using namespace mirvanto::test;

namespace {

// One balances row cut down to what the tests need. The quantity is the stock as it stood when the
// row was read, so it serves as the "before" figure once an expense has been approved.
struct StockedProduct
{
    qint64 id = 0;
    QString name;
    double qty = 0;
};

// Products with stock in warehouse 1.
QList<StockedProduct> stocked(int count)
{
    // The search reads the first page alone, at most 50 rows, and stops as soon as enough products
    // are found. It can return fewer than asked for, so the caller has to check the size before
    // indexing.
    QUrlQuery query;
    query.addQueryItem("page_size", "50");
    query.addQueryItem("warehouse", "1");
    query.addQueryItem("search", "golden");
    QList<StockedProduct> out;
    for (const QJsonObject &row :
         waitForTask(InventoryRequests::firstPage("inventory/balances/", query))) {
        const double qty = lenient::toDouble(row.value("qty"));
        // The later lines take 2 and 3 pieces, so a floor of 5 leaves stock over in either case: a
        // product with exactly 5 ends at 3 or at 2.
        if (qty < 5) continue;
        out << StockedProduct{lenient::toInt64(row.value("product")),
                              row.value("product_name").toString(), qty};
        if (out.size() == count) break;
    }
    return out;
}

// Reads the current stock of one product in warehouse 1 by walking all pages of the same search
// that stocked() uses and taking the first matching row. A product without a row gives 0, so a
// missing row and an empty stock read alike.
double stockOf(qint64 product)
{
    QUrlQuery query;
    query.addQueryItem("page_size", "200");
    query.addQueryItem("warehouse", "1");
    query.addQueryItem("search", "golden");
    for (const QJsonObject &row :
         waitForTask(InventoryRequests::allPages("inventory/balances/", query)))
        if (lenient::toInt64(row.value("product")) == product)
            return lenient::toDouble(row.value("qty"));
    return 0;
}

} // namespace

class TestServicesWalkthrough : public TestCase
{
    Q_OBJECT
public:
    TestServicesWalkthrough()
        : TestCase(Reset::OncePerCase)
    {}

private:
    // Owns the page on screen. Replacing or resetting it deletes the page inside, so editor
    // pointers taken from an earlier page must not be used afterwards.
    std::unique_ptr<QWidget> m_host;
    // Queue of answers for the product picker, taken from the front. The order in which a test
    // fills it is therefore the order in which the pickers must open.
    QList<QJsonObject> m_picks;
    // A stocked product of the demo catalogue, read by the owner (the cashier reads no stock).
    StockedProduct m_product;

protected:
    void tearDown() override
    {
        m_host.reset();
        DialogResponder::clear();
    }

private:
    QWidget *host(QWidget *widget)
    {
        // Assigning a new host destroys the previous one together with its page. The layout then
        // makes the new widget a child of the host, so callers can create pages with a plain new
        // and leave the deletion to m_host.
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        m_host->resize(1500, 820);
        m_host->show();
        return widget;
    }

    // Picks the next product and fills the line dialog with `qty`.
    QCoro::Task<> addLine(ServicesTabExpenseNew *editor, QString qty)
    {
        // The responder is scoped to this coroutine and must stay alive until the pick below has
        // been awaited, because the line dialog opens during that wait. Dialogs of another type
        // are simply accepted.
        DialogResponder::Scope fill([qty](QDialog *dialog) {
            auto *line = qobject_cast<UsageLineDialog *>(dialog);
            if (!line) return dialog->accept();
            line->typeQty(qty);
            line->apply();
        });
        QCoro::Task<> picking = editor->pickProductIntoRow(nullptr, true);
        co_await std::move(picking);
    }

private Q_SLOTS:
    void initTestCase()
    {
        ProductPickerHooks::setDialog(
            [this](QWidget *, PickItemsOptions) -> QCoro::Task<std::optional<QJsonObject>> {
                // With no answer left the hook returns nothing picked, so an unexpected extra
                // picker ends without a product and the saved line counts show it.
                if (m_picks.isEmpty()) co_return std::nullopt;
                co_return m_picks.takeFirst();
            });
        installModuleHooks();
    }

    void ownerApprovesAProductExpense()
    {
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("owner"), &error), qPrintable(error));
        const QList<StockedProduct> products = stocked(2);
        QCOMPARE(products.size(), 2);
        // Kept for the cashier test, which checks that the id is set. Qt Test runs the slots in
        // the order they are declared, so this test has to stay ahead of that one.
        m_product = products.first();
        for (const StockedProduct &p : products)
            m_picks << QJsonObject{{"line_type", "PRODUCT"},
                                   {"product_id", p.id},
                                   {"name", p.name},
                                   {"selling_raw", "3.50"},
                                   {"backend_price_base", "USD"}};

        ServicesExpenseEditorOptions o;
        o.businessId = 1;
        o.mode = ExpenseMode::products;
        o.access = ServicesAccess::admin();
        o.requiresServiceItem = false;
        auto *editor = new ServicesTabExpenseNew(o);
        host(new ServicesCurrencyScope(editor));
        // The editor loads its warehouses and currency settings after it is shown. Both must be
        // there before a warehouse can be chosen and an amount totalled; on a timeout the
        // backend's output becomes the failure message.
        QTRY_VERIFY2_WITH_TIMEOUT(!editor->warehouses().isEmpty() &&
                                      editor->currencySettingsLoaded(),
                                  backend.output().constData(), 10000);
        // Selects the warehouse whose balances stocked() and stockOf() read; an expense booked on
        // another one would leave the compared stock unchanged.
        for (const QJsonObject &w : editor->warehouses())
            if (lenient::toInt64(w.value("id")) == 1) editor->setSelectedWarehouse(w);
        waitForTask(editor->createProductUsage());
        QVERIFY(editor->currentUsageId());
        // Copied out of the editor, because showing the dashboard further down replaces the host
        // and deletes the editor with it.
        const qint64 usage = *editor->currentUsageId();

        waitForTask(addLine(editor, QStringLiteral("2")));
        waitForTask(addLine(editor, QStringLiteral("3")));
        QCOMPARE(editor->savedCount(), 2);
        // Both products sell at 3.50 USD, so 2 x 3.50 + 3 x 3.50 = 7 + 10.5 = 17.5.
        QCOMPARE(editor->usageTotal().toText(), QStringLiteral("17.5"));

        {
            // Accepts the dialogs that appear while approving, and the inner block ends the
            // responder before the checks go on.
            DialogResponder::Scope yes([](QDialog *dialog) { dialog->accept(); });
            waitForTask(editor->approveProductUsage());
        }
        QVERIFY(editor->isApproved());
        QCOMPARE(stockOf(products.at(0).id), products.at(0).qty - 2);
        QCOMPARE(stockOf(products.at(1).id), products.at(1).qty - 3);

        const QList<QJsonObject> listed = waitForTask(ServiceUsagesApi::list(
            ServiceUsagesApi::productListQuery(1, std::nullopt, std::nullopt), {}));
        // The list may hold other usages too, so the row is looked up by id rather than taken by
        // position.
        const auto row = std::find_if(listed.begin(), listed.end(), [usage](const QJsonObject &u) {
            return service_records::intOf(u.value("id")) == usage;
        });
        QVERIFY(row != listed.end());
        QCOMPARE(service_records::statusOf(*row), QStringLiteral("APPROVED"));
        QCOMPARE(service_records::usageTotalUsd(*row).toText(), QStringLiteral("17.5"));

        // The dashboard counts the month's usages, this one among them.
        auto *dash = new ServicesDashboardTab(qint64(1), ServicesAccess::admin());
        host(new ServicesCurrencyScope(dash));
        QTRY_VERIFY_WITH_TIMEOUT(dash->loadCount() == 1 && !dash->isLoading(), 10000);
        const QJsonObject kpis = dash->data().value("kpis").toObject();
        QVERIFY(lenient::toInt64(kpis.value("usages")) >= 1);
        QVERIFY(!dash->data().value("by_service").toArray().isEmpty());
        QVERIFY(backend.stop());
    }

    void cashierCreatesOneFromTheSalesWorkspace()
    {
        DemoBackendProcess backend;
        QString error;
        QVERIFY2(backend.startSignedIn(QStringLiteral("cashier"), &error), qPrintable(error));
        QVERIFY(m_product.id > 0);
        // An exception thrown by an awaited request is turned into a test failure that carries the
        // backend's output beside the message.
        try {
            cashierSteps(backend);
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QString::fromUtf8(e.what()) + QLatin1Char('\n') +
                             QString::fromUtf8(backend.output())));
        }
        QVERIFY(backend.stop());
    }

private:
    // The steps are kept in a function of their own so that the caller can wrap them in one try
    // block. A failed check in here returns from this function alone, and the caller still goes on
    // to stop the backend.
    void cashierSteps(DemoBackendProcess &)
    {
        // The sales workspace asks for the service a line was used for: the service is picked
        // first, then the product from the line dialog's product button.
        m_picks = {
            QJsonObject{{"line_type", "SERVICE"}, {"service_item_id", 1}, {"name", "Delivery"}},
            QJsonObject{{"line_type", "PRODUCT"},
                        {"product_id", m_product.id},
                        {"name", m_product.name},
                        {"product_avg_cost", "1.25"}}};
        SalesServiceUsageArgs args;
        args.businessId = 1;
        // The codes allow viewing and creating but hold no approve right, which is what the last
        // check of the steps relies on.
        args.codes = {"services.view", "services.usage.create"};
        args.homeRoute = QStringLiteral("/employee");
        QWidget *page = SalesServiceUsageHooks::editor(args, nullptr);
        QVERIFY(page);
        host(page);
        auto *editor = page->findChild<ServicesTabExpenseNew *>();
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(!editor->warehouses().isEmpty(), 10000);
        waitForTask(editor->createProductUsage());
        QVERIFY(editor->currentUsageId());
        {
            DialogResponder::Scope pickThenAdd([](QDialog *dialog) {
                auto *line = qobject_cast<UsageLineDialog *>(dialog);
                if (!line) return dialog->accept();
                // Clicking the product button starts the second pick, which finishes after control
                // returns to the event loop. The line is therefore applied 300 ms later; the timer
                // is bound to the dialog, so it does not fire once the dialog is gone.
                auto *product = line->findChild<QPushButton *>(QStringLiteral("usageLineProduct"));
                product->click();
                QTimer::singleShot(300, line, [line] { line->apply(); });
            });
            waitForTask(editor->pickProductIntoRow(nullptr, true));
        }
        QCOMPARE(editor->savedCount(), 1);
        QCOMPARE(editor->usageRows().first()->service->value("id").toInt(), 1);
        // Read back from the server, so the line count and the draft status are those that were
        // stored and not just the editor's own view.
        const QJsonObject read = waitForTask(ServiceUsagesApi::read(*editor->currentUsageId(), {}));
        QCOMPARE(service_records::linesOf(read).size(), 1);
        QCOMPARE(service_records::statusOf(read), QStringLiteral("DRAFT"));
        // Without the approve right the document offers no approval.
        QVERIFY(!editor->canApproveProductUsage());
    }
};

MIRVANTO_TEST_MAIN(TestServicesWalkthrough)
#include "tst_services_walkthrough.moc"

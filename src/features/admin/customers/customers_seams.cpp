/*
 * Holds one replaceable factory for each page that is built elsewhere, and calls it when the
 * customers module asks for that page. Setters fill the slots, and a request that finds its slot
 * empty gets a logged error and a failure panel, so callers still receive a widget.
 */
#include "features/admin/customers/customers_seams.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"

#include <QtGlobal>

namespace mirvanto {

namespace {

// The slot is a local static, created on first use, so a setter can run at any point of start-up
// without depending on initialisation order.
CustomersSeams::PaymentsFactory &payments()
{
    static CustomersSeams::PaymentsFactory factory;
    return factory;
}

CustomersSeams::SalesListFactory &salesListFactory()
{
    static CustomersSeams::SalesListFactory factory;
    return factory;
}

CustomersSeams::SaleEditorFactory &saleEditorFactory()
{
    static CustomersSeams::SaleEditorFactory factory;
    return factory;
}

// A seam the app did not install is a fault of the start-up, never a page a user should meet:
// it is logged as an error, and the screen says it is not available.
QWidget *unwired(const char *seam, QWidget *parent = nullptr)
{
    qCritical("The customers module's %s is not installed.", seam);
    auto *failure =
        new TilloraLoadFailurePanel(QStringLiteral("This screen is not available"), 160, parent);
    failure->setObjectName(QStringLiteral("customersUnwiredSeam"));
    failure->setMessage(QStringLiteral("The application was started without it."));
    // Trying again could not install a factory, so the panel offers no retry.
    failure->retryButton()->hide();
    return failure;
}

} // namespace

void CustomersSeams::setSaleEditorFactory(SaleEditorFactory factory)
{
    // Installing again replaces the earlier factory, and an empty function returns the slot to the
    // unwired state.
    saleEditorFactory() = std::move(factory);
}

void CustomersSeams::setPaymentsFactory(PaymentsFactory factory)
{
    payments() = std::move(factory);
}

void CustomersSeams::setSalesListFactory(SalesListFactory factory)
{
    salesListFactory() = std::move(factory);
}

void CustomersSeams::resetForTests()
{
    // Emptying the slots keeps one test's factories from leaking into the next.
    payments() = {};
    salesListFactory() = {};
    saleEditorFactory() = {};
}

QWidget *CustomersSeams::paymentsPage(const CustomerPaymentsRequest &request)
{
    if (payments()) return payments()(request);
    return unwired("customer payments page");
}

QWidget *CustomersSeams::salesList(const QVariantMap &args)
{
    if (salesListFactory()) return salesListFactory()(args);
    return unwired("sales list");
}

QWidget *CustomersSeams::saleEditor(const SaleEditorRequest &request, QWidget *parent)
{
    // The parent goes to the factory or to the failure panel, whichever supplies the widget.
    if (saleEditorFactory()) return saleEditorFactory()(request, parent);
    return unwired("sale editor", parent);
}

} // namespace mirvanto

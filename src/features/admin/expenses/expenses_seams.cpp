/*
 * Holds one replaceable factory through which the expenses shell obtains services pages without
 * including their classes. Start-up stores it with the setter, and servicesPage() calls it for
 * each request. If none is stored, the caller still receives a widget, in the form of a failure
 * panel.
 */
#include "features/admin/expenses/expenses_seams.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"

#include <QtGlobal>

namespace mirvanto {

namespace {

// A function-local static is built on first use, so installing a factory works whatever order
// other static objects are initialised in.
ExpensesSeams::ServicesPageFactory &factory()
{
    static ExpensesSeams::ServicesPageFactory installed;
    return installed;
}

QString pageName(HostedServicesPage page)
{
    switch (page) {
    case HostedServicesPage::productExpenseList:
        return QStringLiteral("Product / Service Expenses");
    case HostedServicesPage::productExpense:
        return QStringLiteral("Product Expense");
    case HostedServicesPage::serviceExpense:
        return QStringLiteral("Service Expense");
    }
    return {};
}

} // namespace

void ExpensesSeams::setServicesPageFactory(ServicesPageFactory f)
{
    factory() = std::move(f);
}

bool ExpensesSeams::hasServicesPageFactory()
{
    return bool(factory());
}

QWidget *ExpensesSeams::servicesPage(const HostedServicesRequest &request, QWidget *parent)
{
    if (factory()) return factory()(request, parent);
    // Start-up installs the services pages; a shell without them is a start-up fault.
    qCritical("ExpensesSeams: no services page factory is installed for \"%s\"",
              qPrintable(pageName(request.page)));
    // This stops a debug build; with assertions compiled out, execution goes on to the panel.
    Q_ASSERT_X(false, "ExpensesSeams::servicesPage", "no services page factory is installed");
    auto *failure = new TilloraLoadFailurePanel(
        pageName(request.page) + QStringLiteral(" is not available"), 220, parent);
    failure->setObjectName(QStringLiteral("expensesServicesUnwired"));
    failure->setMessage(QStringLiteral("The services pages are not installed."));
    // Trying again could not install a factory, so the button is hidden.
    failure->retryButton()->hide();
    return failure;
}

} // namespace mirvanto

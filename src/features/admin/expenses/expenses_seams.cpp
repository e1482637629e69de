#include "features/admin/expenses/expenses_seams.h"

#include "features/placeholder/placeholder_page.h"

namespace mirvanto {

namespace {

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
    PlaceholderPage::Options options;
    options.detail = QStringLiteral("Hosted services page");
    auto *page = new PlaceholderPage(pageName(request.page), options, parent);
    page->setObjectName(QStringLiteral("expensesServicesPlaceholder"));
    return page;
}

} // namespace mirvanto

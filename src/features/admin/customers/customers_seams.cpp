#include "features/admin/customers/customers_seams.h"

#include "features/placeholder/placeholder_page.h"

namespace mirvanto {

namespace {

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

QWidget *placeholder(const QString &title, const QString &name, const QString &detail,
                     QWidget *parent = nullptr)
{
    PlaceholderPage::Options options;
    options.detail = detail;
    auto *page = new PlaceholderPage(title, options, parent);
    page->setObjectName(name);
    return page;
}

} // namespace

void CustomersSeams::setSaleEditorFactory(SaleEditorFactory factory)
{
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
    payments() = {};
    salesListFactory() = {};
    saleEditorFactory() = {};
}

QWidget *CustomersSeams::paymentsPage(const CustomerPaymentsRequest &request)
{
    if (payments()) return payments()(request);
    return placeholder(QObject::tr("Customer payments"),
                       QStringLiteral("customerPaymentsPlaceholder"),
                       QStringLiteral("Customer %1")
                           .arg(request.customerId ? QString::number(*request.customerId)
                                                   : QStringLiteral("none")));
}

QWidget *CustomersSeams::salesList(const QVariantMap &args)
{
    if (salesListFactory()) return salesListFactory()(args);
    return placeholder(QObject::tr("Sales"), QStringLiteral("customerSalesListPlaceholder"),
                       QString());
}

QWidget *CustomersSeams::saleEditor(const SaleEditorRequest &request, QWidget *parent)
{
    if (saleEditorFactory()) return saleEditorFactory()(request, parent);
    return placeholder(
        QObject::tr("Invoice Editor"), QStringLiteral("customerSaleEditorPlaceholder"),
        QStringLiteral("Invoice %1")
            .arg(request.saleId ? QString::number(*request.saleId) : QStringLiteral("new")),
        parent);
}

} // namespace mirvanto

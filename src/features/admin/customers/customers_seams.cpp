#include "features/admin/customers/customers_seams.h"

#include "features/admin/sales/customer_payments/costumer_payments_page.h"
#include "features/admin/sales/list/sales_list_screen.h"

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

} // namespace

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
}

QWidget *CustomersSeams::paymentsPage(const CustomerPaymentsRequest &request)
{
    if (payments()) return payments()(request);
    CostumerPaymentsPageArgs args;
    args.customerId = request.customerId;
    if (!request.customerName.isEmpty()) args.customerName = request.customerName;
    args.customerBalanceUsd = request.customerBalanceUsd;
    args.autoOpenPayment = request.autoOpenPayment;
    args.filterHistoryBySelectedCustomer = request.filterHistoryByCustomer;
    args.popupOnly = request.popupOnly;
    args.closeAfterPayment = request.closeAfterPayment;
    auto *page = new CostumerPaymentsPage(args);
    if (request.close)
        QObject::connect(page, &CostumerPaymentsPage::closeRequested, page, request.close);
    return page;
}

QWidget *CustomersSeams::salesList(const QVariantMap &args)
{
    if (salesListFactory()) return salesListFactory()(args);
    return new SalesListScreen;
}

} // namespace mirvanto

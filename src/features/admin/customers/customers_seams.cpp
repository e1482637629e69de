#include "features/admin/customers/customers_seams.h"

#include "features/admin/sales/sales_placeholder_page.h"
#include "shared/ui/tillora_button.h"

#include <QLabel>
#include <QVBoxLayout>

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
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("customerPaymentsPlaceholder"));
    auto *column = new QVBoxLayout(page);
    auto *label = new QLabel(request.customerName.isEmpty()
                                 ? QStringLiteral("Customer Payment")
                                 : QStringLiteral("Customer Payment: %1").arg(request.customerName),
                             page);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    if (request.close) {
        auto *close = new TilloraButton(QStringLiteral("Close"), page);
        close->setObjectName(QStringLiteral("customerPaymentsClose"));
        close->setVariant(TilloraButtonVariant::outline);
        auto done = request.close;
        close->setOnPressed([done] { done(false); });
        column->addWidget(close, 0, Qt::AlignCenter);
    }
    return page;
}

QWidget *CustomersSeams::salesList(const QVariantMap &args)
{
    if (salesListFactory()) return salesListFactory()(args);
    return new SalesPlaceholderPage(QStringLiteral("Statements"), QStringLiteral("/sales"), args,
                                    nullptr);
}

} // namespace mirvanto

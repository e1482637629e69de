#pragma once

#include "core/money/decimal.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace mirvanto {

// What the customers module asks of the customer payments page.
struct CustomerPaymentsRequest
{
    std::optional<qint64> customerId;
    QString customerName;
    std::optional<Decimal> customerBalanceUsd;
    bool autoOpenPayment = false;
    bool filterHistoryByCustomer = false;
    bool popupOnly = false;
    bool closeAfterPayment = false;
    // The page calls it to end its dialog: true when a payment was saved.
    std::function<void(bool saved)> close;
};

// What the customers module asks of the sale editor (a new invoice for a customer, or an
// invoice of the customer's history).
struct SaleEditorRequest
{
    std::optional<qint64> saleId;
    std::optional<qint64> customerId;
    QString customerName;
    QString customerPhone;
    QString customerEmail;
    QString offlineClientId;
};

// The pages the customers module shows but the sales module builds: the customer payments
// page, the sales list and the sale editor. The app installs the sales module's screens at
// start-up; one left unwired is a fault of the start-up: it is logged as an error and shows as a
// failure that says the screen is not available.
class CustomersSeams
{
public:
    using PaymentsFactory = std::function<QWidget *(const CustomerPaymentsRequest &)>;
    using SalesListFactory = std::function<QWidget *(const QVariantMap &args)>;
    using SaleEditorFactory = std::function<QWidget *(const SaleEditorRequest &, QWidget *parent)>;

    CustomersSeams() = delete;

    static void setPaymentsFactory(PaymentsFactory factory);
    static void setSalesListFactory(SalesListFactory factory);
    static void setSaleEditorFactory(SaleEditorFactory factory);
    static QWidget *paymentsPage(const CustomerPaymentsRequest &request);
    static QWidget *salesList(const QVariantMap &args);
    static QWidget *saleEditor(const SaleEditorRequest &request, QWidget *parent = nullptr);
    static void resetForTests();
};

} // namespace mirvanto

#pragma once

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
    std::optional<double> customerBalanceUsd;
    bool autoOpenPayment = false;
    bool filterHistoryByCustomer = false;
    bool popupOnly = false;
    bool closeAfterPayment = false;
    // The page calls it to end its dialog: true when a payment was saved.
    std::function<void(bool saved)> close;
};

// The pages the customers module shows but other areas build: the customer payments page and
// the sales list (tests may put pages of their own in their place).
class CustomersSeams
{
public:
    using PaymentsFactory = std::function<QWidget *(const CustomerPaymentsRequest &)>;
    using SalesListFactory = std::function<QWidget *(const QVariantMap &args)>;

    CustomersSeams() = delete;

    static void setPaymentsFactory(PaymentsFactory factory);
    static void setSalesListFactory(SalesListFactory factory);
    static QWidget *paymentsPage(const CustomerPaymentsRequest &request);
    static QWidget *salesList(const QVariantMap &args);
    static void resetForTests();
};

} // namespace mirvanto

#pragma once

#include "features/admin/services/services_access.h"

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// The services screens the expenses module hosts, in its own words.
enum class HostedServicesPage {
    productExpenseList, // product and service expenses of the business, one list
    productExpense,     // a product expense (a usage): new, or the one of `usageId`
    serviceExpense,     // a new service expense (money paid for a service)
};

struct HostedServicesRequest
{
    HostedServicesPage page = HostedServicesPage::productExpenseList;
    std::optional<qint64> businessId;
    std::optional<qint64> usageId;
    ServicesAccess access;
    // The list's opener of a product expense: completes when that page is closed.
    std::function<QCoro::Task<>(std::optional<qint64> usageId)> openProductExpense;
};

// The app installs the services screens here at start-up; the expenses shell asks for them
// without knowing the services module's screens.
class ExpensesSeams
{
public:
    using ServicesPageFactory =
        std::function<QWidget *(const HostedServicesRequest &request, QWidget *parent)>;

    ExpensesSeams() = delete;

    static void setServicesPageFactory(ServicesPageFactory factory);
    static bool hasServicesPageFactory();
    // The installed factory's page; unwired, a logged start-up fault (an assertion in a debug
    // build) and a failure panel that names the page.
    static QWidget *servicesPage(const HostedServicesRequest &request, QWidget *parent = nullptr);
};

} // namespace mirvanto

#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// What the sales workspace's service pages hand to the services screens they embed.
struct SalesServiceUsageArgs
{
    std::optional<qint64> businessId;
    // The sales access as it is (codes, full access, home route).
    QSet<QString> codes;
    bool fullAccess = false;
    QString homeRoute;
    // "/service-usage": opens a product expense (an id, or none for a new one) and completes
    // when the user is back.
    std::function<QCoro::Task<>(std::optional<qint64> usageId)> openProductExpense;
    // "/service-usage/new": the usage to open.
    std::optional<qint64> usageId;
};

// The services screens the sales workspace embeds: the product expense list on
// "/service-usage" and the product expense editor on "/service-usage/new". The services module
// installs them at start-up; a page whose factory is missing logs an error and says so.
class SalesServiceUsageHooks
{
public:
    using Factory = std::function<QWidget *(const SalesServiceUsageArgs &, QWidget *parent)>;

    SalesServiceUsageHooks() = delete;

    static void setListFactory(Factory factory);
    static void setEditorFactory(Factory factory);
    static bool hasListFactory();
    static bool hasEditorFactory();
    // Nullptr when no factory is installed.
    static QWidget *list(const SalesServiceUsageArgs &args, QWidget *parent);
    static QWidget *editor(const SalesServiceUsageArgs &args, QWidget *parent);
};

} // namespace mirvanto

#include "features/admin/notifications/notification_rules.h"

#include "core/network/api_client.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/notifications/notifications_palette.h"
#include "features/auth/auth_notifier.h"
#include "routes/app_routes.h"

#include <QLocale>

namespace mirvanto::notification_rules {

namespace {

bool isAccounting(const QString &t, const QString &c)
{
    return t == QStringLiteral("ACCOUNTING_PERIOD_CLOSING") || c == QStringLiteral("ACCOUNTING");
}

bool isInvoiceDue(const QString &t)
{
    return t == QStringLiteral("INVOICE_OVERDUE") || t == QStringLiteral("PAYMENT_DUE_TODAY");
}

Action fixed(const char *label, const char *icon, const char *route)
{
    return Action{
        QString::fromLatin1(label), QString::fromLatin1(icon), QString::fromLatin1(route), {}};
}

// The employee workspace's page for an admin route, or empty when it has none.
QString employeeRouteFor(const QString &adminRoute)
{
    if (adminRoute == QStringLiteral("/admin/customers"))
        return QStringLiteral("/employee/customers");
    if (adminRoute == QStringLiteral("/admin/inventory"))
        return QStringLiteral("/employee/inventory");
    if (adminRoute == QStringLiteral("/admin/settings/business"))
        return QStringLiteral("/employee/settings");
    if (adminRoute == QStringLiteral("/admin")) return AppRoutes::kEmployee;
    // Accounting, cash sessions, payments and the sales module's inner pages have no employee
    // page that opens them.
    return {};
}

} // namespace

QString formatTime(const QDateTime &time)
{
    return QLocale::c().toString(time, QStringLiteral("MMM d, h:mm AP"));
}

QString formatDate(const QDate &date)
{
    return QLocale::c().toString(date, QStringLiteral("MMM d, yyyy"));
}

std::optional<QString> metadataText(const TilloraNotification &n, const QString &key)
{
    const QString text = lenient::toTrimmedString(n.metadata.value(key));
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<qint64> metadataInt(const TilloraNotification &n, const QString &key)
{
    return lenient::toInt64OrNull(n.metadata.value(key));
}

QString iconName(const TilloraNotification &n)
{
    const QString t = n.typeKey();
    const QString c = n.categoryKey();
    if (isAccounting(t, c)) return QStringLiteral("event_note");
    if (c == QStringLiteral("CASH_SESSION") || t.contains(QStringLiteral("SHIFT")))
        return QStringLiteral("point_of_sale");
    if (c == QStringLiteral("INVENTORY")) return QStringLiteral("inventory_2");
    if (c == QStringLiteral("CUSTOMER_RECEIVABLE") || isInvoiceDue(t))
        return QStringLiteral("receipt_long");
    if (c == QStringLiteral("SECURITY")) return QStringLiteral("security");
    return QStringLiteral("notifications_none");
}

QColor color(const TilloraNotification &n)
{
    const QString t = n.typeKey();
    const QString c = n.categoryKey();
    const QString p = n.priorityKey();
    if (isAccounting(t, c)) return notifications_palette::accountingAccent();
    if (c == QStringLiteral("CASH_SESSION")) return notifications_palette::cashSessionAccent();
    if (c == QStringLiteral("INVENTORY")) return notifications_palette::inventoryAccent();
    if (c == QStringLiteral("CUSTOMER_RECEIVABLE"))
        return notifications_palette::receivableAccent();
    if (c == QStringLiteral("SECURITY")) return notifications_palette::securityAccent();
    if (p == QStringLiteral("CRITICAL")) return notifications_palette::criticalAccent();
    if (p == QStringLiteral("WARNING")) return notifications_palette::warningAccent();
    return ThemeController::palette().primary;
}

QString typeLabel(const TilloraNotification &n)
{
    static const QList<QPair<const char *, const char *>> byType = {
        {"ACCOUNTING_PERIOD_CLOSING", "Accounting period"},
        {"SHIFT_SESSION_NOT_OPENED_ON_TIME", "Session not opened"},
        {"SHIFT_SESSION_NOT_CLOSED_ON_TIME", "Session not closed"},
        {"PREVIOUS_SHIFT_STILL_OPEN", "Open shift"},
        {"INVOICE_OVERDUE", "Invoice overdue"},
        {"PAYMENT_DUE_TODAY", "Payment due"},
        {"CUSTOMER_CREDIT_LIMIT_EXCEEDED", "Credit limit"},
        {"LOW_STOCK_WARNING", "Low stock"},
        {"OUT_OF_STOCK", "Out of stock"},
        {"REORDER_LEVEL_REACHED", "Reorder level"},
        {"PRODUCT_EXPIRY_APPROACHING", "Expiry"},
    };
    static const QList<QPair<const char *, const char *>> byCategory = {
        {"SECURITY", "Security"},
        {"CASH_SESSION", "Cash session"},
        {"CUSTOMER_RECEIVABLE", "Receivable"},
        {"INVENTORY", "Inventory"},
        {"ACCOUNTING", "Accounting"},
    };
    const QString t = n.typeKey();
    for (const auto &[key, label] : byType) {
        if (t == QLatin1String(key)) return QString::fromLatin1(label);
    }
    const QString c = n.categoryKey();
    for (const auto &[key, label] : byCategory) {
        if (c == QLatin1String(key)) return QString::fromLatin1(label);
    }
    return QStringLiteral("Notification");
}

RouteContext RouteContext::current()
{
    RouteContext context;
    const AuthState &state = authProvider()->state();
    if (state.isAuthenticated && state.role && !state.role->trimmed().isEmpty()) {
        const QString home = AppRoutes::routeForRole(state.role);
        if (home == AppRoutes::kAdmin && AppRoutes::admits(AppRoutes::adminRoles(), state.role))
            context.workspace = Workspace::admin;
        else if (home == AppRoutes::kEmployee &&
                 AppRoutes::admits(AppRoutes::employeeRoles(), state.role))
            context.workspace = Workspace::employee;
    }
    context.businessId = state.businessId;
    if (!context.businessId || *context.businessId <= 0)
        context.businessId = ApiClient::currentBusinessId();
    return context;
}

QList<Action> adminActions(const TilloraNotification &n, std::optional<qint64> businessId)
{
    const QString t = n.typeKey();
    const QString c = n.categoryKey();
    if (isAccounting(t, c)) return {fixed("Open Accounting", "event_note", "/admin/accounting")};
    if (c == QStringLiteral("CASH_SESSION") || t.contains(QStringLiteral("SHIFT")))
        return {fixed("Open Sessions", "point_of_sale", "/admin/sessions")};
    if (t == QStringLiteral("CUSTOMER_CREDIT_LIMIT_EXCEEDED"))
        return {fixed("Open Customers", "people", "/admin/customers"),
                fixed("Open Payments", "account_balance_wallet", "/admin/payments")};
    if (c == QStringLiteral("INVENTORY"))
        return {fixed("Open Inventory", "inventory_2", "/admin/inventory")};
    if (c == QStringLiteral("CUSTOMER_RECEIVABLE") || isInvoiceDue(t)) {
        QList<Action> out;
        if (const auto customerId = metadataInt(n, QStringLiteral("customer_id"))) {
            QVariantMap args;
            args.insert(QStringLiteral("initialRoute"), QStringLiteral("/customer-payments"));
            args.insert(QStringLiteral("customerId"), *customerId);
            if (const auto name = metadataText(n, QStringLiteral("customer_name")))
                args.insert(QStringLiteral("customerName"), *name);
            if (const auto balance = metadataText(n, QStringLiteral("balance_usd")))
                args.insert(QStringLiteral("customerBalanceUsd"), *balance);
            args.insert(QStringLiteral("autoOpenPayment"), true);
            args.insert(QStringLiteral("filterHistoryBySelectedCustomer"), true);
            // The payments page records the payment in this business.
            if (businessId && *businessId > 0)
                args.insert(QStringLiteral("businessId"), *businessId);
            out.push_back(Action{QStringLiteral("Record payment"), QStringLiteral("payments"),
                                 QStringLiteral("/admin/sales"), args});
        }
        if (const auto saleId = metadataInt(n, QStringLiteral("sale_id"))) {
            QVariantMap args;
            args.insert(QStringLiteral("initialRoute"), QStringLiteral("/sale-editor"));
            args.insert(QStringLiteral("saleId"), *saleId);
            out.push_back(Action{QStringLiteral("Open invoice"), QStringLiteral("receipt_long"),
                                 QStringLiteral("/admin/sales"), args});
        }
        out.push_back(fixed("Open Customers", "people", "/admin/customers"));
        return out;
    }
    if (c == QStringLiteral("SECURITY") || t.contains(QStringLiteral("LOGIN")))
        return {fixed("Open Settings", "settings", "/admin/settings/business")};
    return {fixed("Open Dashboard", "dashboard", "/admin")};
}

QList<Action> actions(const TilloraNotification &n, const RouteContext &context)
{
    switch (context.workspace) {
    case Workspace::admin:
        return adminActions(n, context.businessId);
    case Workspace::employee: {
        QList<Action> out;
        for (Action action : adminActions(n, context.businessId)) {
            const QString route = employeeRouteFor(action.routeName);
            if (route.isEmpty()) continue;
            action.routeName = route;
            out.push_back(action);
        }
        return out;
    }
    case Workspace::none:
        break;
    }
    return {};
}

bool canRescheduleInvoice(const TilloraNotification &n)
{
    return isInvoiceDue(n.typeKey()) && metadataInt(n, QStringLiteral("sale_id")).has_value();
}

QList<QPair<QString, QString>> details(const TilloraNotification &n)
{
    QList<QPair<QString, QString>> rows;
    auto add = [&rows](const char *label, const std::optional<QString> &value) {
        if (value && !value->trimmed().isEmpty())
            rows.push_back({QString::fromLatin1(label), *value});
    };
    auto meta = [&n](const char *key) { return metadataText(n, QString::fromLatin1(key)); };

    if (n.createdAt) add("Time", formatTime(n.createdAt->toLocalTime()));
    add("Period", n.accountingPeriodName);
    if (n.accountingPeriodEndDate)
        add("Period end", formatDate(n.accountingPeriodEndDate->toLocalTime().date()));
    add("Branch", n.branchName);
    add("Customer", meta("customer_name"));
    add("Invoice", meta("invoice_no"));
    add("Product", meta("product_name"));
    add("Warehouse", meta("warehouse_name"));
    if (auto qty = meta("qty")) {
        if (const auto unit = meta("base_unit")) *qty += QLatin1Char(' ') + *unit;
        add("Qty", qty);
    }
    add("Expiry", meta("expiry_date"));
    add("Due date", meta("due_date"));
    add("Balance", meta("balance_usd"));
    return rows;
}

} // namespace mirvanto::notification_rules

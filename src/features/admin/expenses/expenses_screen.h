#pragma once

#include "features/admin/expenses/expenses_access.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace mirvanto {

class ExpensesCurrencyScope;
class Navigator;
class TilloraModuleFrame;

// The expenses module: its currency scope, the frame (the "Expenses" sidebar docked from
// 1000 px, a drawer below), the header with the title of the page in front, and the nested
// navigator of the module's seven routes, each resolved through the access. The product and
// service expense pages are the services module's, reached through ExpensesSeams. A change of
// the selected branch sends the navigator back to the preferred first page.
class ExpensesScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 1000;

    ExpensesScreen(std::optional<QString> initialRoute, ExpensesAccess access,
                   QWidget *parent = nullptr);

    const ExpensesAccess &access() const { return m_access; }
    const ServicesAccess &servicesAccess() const { return m_servicesAccess; }
    Navigator *navigator() const { return m_navigator; }
    TilloraModuleFrame *frame() const { return m_frame; }
    ExpensesCurrencyScope *currencyScope() const { return m_scope; }
    std::optional<qint64> businessId() const { return m_businessId; }
    QString title() const { return m_title; }

    // The admin route's argument: a non-empty text, else "/dashboard".
    static QString initialRouteOf(const QVariant &argument);
    // The usage id of "/expenses/products/new": a map's "usageId" as an integer or its text.
    static std::optional<qint64> usageIdOf(const QVariantMap &arguments);
    // The title of a page the navigator builds (a product expense with an id is named so).
    QString pageTitle(const QString &route, const QVariantMap &args) const;

    // Opens the new-expense chooser over `context` (the sidebar's entry).
    void openNewExpense();

private:
    QWidget *generate(const QString &route, const QVariantMap &args);
    void setTitle(const QString &title);
    void rebuildChrome();

    ExpensesAccess m_access;
    ServicesAccess m_servicesAccess;
    ExpensesCurrencyScope *m_scope = nullptr;
    TilloraModuleFrame *m_frame = nullptr;
    QPointer<Navigator> m_navigator;
    std::optional<qint64> m_businessId;
    QString m_title;
};

// The admin route "/admin/expenses": every right, home "/admin".
QWidget *createExpensesModule(const QString &initialRoute, QWidget *parent = nullptr);
// The employee page "/employee/expenses": the employee's codes, home "/employee"; it opens on
// the dashboard with "reports.view", else on the list.
QWidget *createEmployeeExpensesModule(const QSet<QString> &codes, bool fullAccess,
                                      QWidget *parent = nullptr);

} // namespace mirvanto

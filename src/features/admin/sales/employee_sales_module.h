#pragma once

#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_module.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace mirvanto {

struct BranchModel;

// The employee's entry to the sales workspace: the permission snapshot becomes the access;
// while it loads or when it failed a panel shows (failure grants nothing, "Retry" fetches
// again); without workspace access the employee goes back to "/employee"; otherwise the
// employee's branch is selected and the sales module shows. A new snapshot gives the module a
// new access object, so sidebar and page guards follow.
class EmployeeSalesModule : public QWidget
{
    Q_OBJECT
public:
    explicit EmployeeSalesModule(QWidget *parent = nullptr);

    SalesModule *module() const { return m_module; }
    // "loading", "error", "redirect" or "module".
    QString state() const { return m_state; }

    // The branch the employee works in: the primary one, the selected one, the first active,
    // the first; none for an empty list.
    static std::optional<qint64> employeeBranchId(const QList<BranchModel> &branches,
                                                  std::optional<qint64> primaryId,
                                                  std::optional<qint64> selectedId);

private:
    void apply();
    void showPanel(QWidget *panel);
    void selectEmployeeBranch();

    QPointer<SalesModule> m_module;
    QPointer<QWidget> m_panel;
    QString m_state;
};

// The pages of "/service-usage" and "/service-usage/new" inside the sales navigator.
QWidget *createSalesServiceUsagePage(const QString &route, const QVariantMap &args,
                                     QWidget *parent = nullptr);

} // namespace mirvanto

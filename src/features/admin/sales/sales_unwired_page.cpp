#include "features/admin/sales/sales_unwired_page.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_load_failure_panel.h"

#include <QDebug>

namespace mirvanto {

QWidget *unwiredSalesPage(const QString &title, const QString &route, QWidget *parent)
{
    qCritical().noquote() << "sales: no screen is installed for" << route;
    auto *panel = new TilloraLoadFailurePanel(QStringLiteral("%1 could not be opened").arg(title),
                                              160, parent);
    panel->setObjectName(QStringLiteral("salesUnwiredPage"));
    panel->setMessage(QStringLiteral("This page is not available in this build."));
    // Trying again in the same run would find the same screen missing, so the panel offers no
    // retry.
    panel->retryButton()->hide();
    return panel;
}

} // namespace mirvanto

#include "features/admin/payments/payments_list_states.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "features/admin/payments/payments_label.h"
#include "shared/ui/tillora_loading_panel.h"

#include <QLabel>
#include <QStackedWidget>

namespace mirvanto {

PaymentsListStates paymentsListStates(QWidget *parent, const QString &loadingText,
                                      const QString &emptyText, const QString &name)
{
    PaymentsListStates states;
    states.stack = new QStackedWidget(parent);
    states.loading = new TilloraLoadingPanel(loadingText, 160);
    states.stack->addWidget(states.loading);
    states.error =
        paymentsLabel(QString(), 14, 500, ThemeController::theme().scheme.error, nullptr);
    states.error->setObjectName(name + QStringLiteral("Error"));
    states.error->setAlignment(Qt::AlignCenter);
    states.error->setWordWrap(true);
    states.stack->addWidget(states.error);
    states.empty =
        paymentsLabel(emptyText, 14, 400, OperationsThemeColors::operationsMuted(), nullptr);
    states.empty->setObjectName(name + QStringLiteral("Empty"));
    states.empty->setAlignment(Qt::AlignCenter);
    states.stack->addWidget(states.empty);
    return states;
}

} // namespace mirvanto

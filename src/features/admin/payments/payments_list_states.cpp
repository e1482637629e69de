#include "features/admin/payments/payments_list_states.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/payments/payments_label.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_list_states.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mirvanto {

QLabel *addEmptyState(const TilloraListStates &states, const QString &emptyText,
                      const QString &name)
{
    QLabel *empty =
        paymentsLabel(emptyText, 14, 400, OperationsThemeColors::operationsMuted(), nullptr);
    empty->setObjectName(name + QStringLiteral("Empty"));
    empty->setAlignment(Qt::AlignCenter);
    states.stack->addWidget(empty);
    return empty;
}

QWidget *paymentsToolbar(QWidget *parent, const QMargins &margins, QWidget *action,
                         const QString &refreshName, std::function<void()> refresh)
{
    auto *toolbar = new QWidget(parent);
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(margins);
    if (action) bar->addWidget(action);
    bar->addStretch(1);
    auto *button = new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"),
                                         std::move(refresh));
    button->setObjectName(refreshName);
    bar->addWidget(button);
    return toolbar;
}

TilloraButton *addLoadMore(QVBoxLayout *column, const QString &objectName,
                           std::function<void()> loadMore)
{
    auto *button = new TilloraButton(QStringLiteral("Load more"), std::move(loadMore),
                                     TilloraButtonVariant::outline, QStringLiteral("expand_more"));
    button->setObjectName(objectName);
    button->setButtonHeight(40);
    column->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

} // namespace mirvanto

#include "shared/ui/tillora_list_states.h"

#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"

#include <QStackedWidget>

namespace mirvanto {

TilloraListStates tilloraListStates(QWidget *parent, const QString &loadingText,
                                    const QString &failureTitle, const QString &name,
                                    std::function<void()> retry)
{
    TilloraListStates states;
    states.stack = new QStackedWidget(parent);
    states.loading = new TilloraLoadingPanel(loadingText, 160);
    // The first page added becomes the current one, so the stack opens on loading.
    states.stack->addWidget(states.loading);
    states.failure = new TilloraLoadFailurePanel(failureTitle);
    // Replaces the panel's own object name: "products" gives "productsError".
    states.failure->setObjectName(name + QStringLiteral("Error"));
    states.failure->setOnRetry(std::move(retry));
    states.stack->addWidget(states.failure);
    return states;
}

} // namespace mirvanto

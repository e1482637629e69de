/*
 * Fills a titled dialog with rows and waits until it closes. Each row gets a callback that stores
 * its index and accepts the dialog, and the coroutine then returns what was stored.
 */
#include "shared/ui/tillora_choice_dialog.h"

#include "platform/dialogs.h"
#include "shared/ui/tillora_module_kit.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace mirvanto {

QCoro::Task<std::optional<int>> chooseInTitledDialog(QWidget *context,
                                                     TilloraTitledDialog::Options options,
                                                     QString dialogName, QString listName,
                                                     int count, TilloraChoiceRow makeRow,
                                                     TilloraChoiceDividers dividers)
{
    auto *content = new QWidget;
    content->setObjectName(listName);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    options.content = content;
    auto *dialog = new TilloraTitledDialog(context, options);
    dialog->setObjectName(dialogName);
    // Shared with the row callbacks, which may outlive this coroutine; empty until a row is
    // picked.
    auto picked = std::make_shared<std::optional<int>>();
    // A callback called after the dialog is gone finds null here and skips accept().
    QPointer<QDialog> guard(dialog);
    for (int index = 0; index < count; ++index) {
        // Three rows get two dividers with Between and three with AfterEach.
        if (dividers == TilloraChoiceDividers::Between && index > 0)
            column->addWidget(module_kit::divider(content));
        // The index is stored before accept(), which ends the wait that reads it.
        const std::function<void()> pick = [guard, picked, index] {
            *picked = index;
            if (guard) guard->accept();
        };
        column->addWidget(makeRow(index, content, pick));
        if (dividers == TilloraChoiceDividers::AfterEach)
            column->addWidget(module_kit::divider(content));
    }
    QCoro::Task<int> closing = awaitDialog(dialog);
    co_await std::move(closing);
    co_return *picked;
}

} // namespace mirvanto

#pragma once

#include "shared/ui/tillora_titled_dialog.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace mirvanto {

// Where a choice dialog draws its thin dividers.
enum class TilloraChoiceDividers {
    Between,   // between two rows
    AfterEach, // under every row, the last one too
};

// Builds row `index` of a choice dialog inside `list`; the row calls `pick` when it is tapped.
using TilloraChoiceRow =
    std::function<QWidget *(int index, QWidget *list, const std::function<void()> &pick)>;

// A titled dialog (`options`; its content is the list) listing `count` rows from `makeRow` in a
// column without margins or spacing, parted by module_kit dividers. A row picked closes the
// dialog; gives the index picked, none when the dialog is dismissed. The dialog and its list
// carry the given object names.
QCoro::Task<std::optional<int>> chooseInTitledDialog(QWidget *context,
                                                     TilloraTitledDialog::Options options,
                                                     QString dialogName, QString listName,
                                                     int count, TilloraChoiceRow makeRow,
                                                     TilloraChoiceDividers dividers);

} // namespace mirvanto

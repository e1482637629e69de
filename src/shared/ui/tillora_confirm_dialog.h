#pragma once

#include <QString>

#include <QCoroTask>

class QWidget;

namespace mirvanto {

// Asks a yes-or-no question in a modal dialog over `context`: the title, the message, "Cancel"
// (outline) and the confirm button (primary with a check, or red with a log-out glyph when
// `danger`). True only when the confirm button was pressed; Escape, "Cancel" or the dialog
// going away give false. Buttons: "cancelButton", "confirmButton"; dialog: "tilloraConfirmDialog".
QCoro::Task<bool> showTilloraConfirmDialog(QWidget *context, QString title, QString message,
                                           QString confirmLabel, bool danger = false);

} // namespace mirvanto

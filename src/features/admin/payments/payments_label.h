#pragma once

#include "shared/ui/tillora_module_kit.h"

#include <QString>

class QBoxLayout;
class QLabel;
class QWidget;

namespace mirvanto {

class TilloraTextField;

// A label in the widget's own font at `px` and `weight`, coloured through its palette: `color`,
// or the theme's text colour, read again when the theme changes unless it is a fixed colour. Not
// module_kit::label, whose style sheet changes the payments forms' heights (the transaction
// dialog then scrolls).
QLabel *paymentsLabel(const QString &text, int px, int weight, const module_kit::KitColor &color,
                      QWidget *parent);

// A text field under `parent` with its `label` and `hint`, named `objectName`, added to `form`.
TilloraTextField *addPaymentsField(QWidget *parent, QBoxLayout *form, const QString &label,
                                   const QString &hint, const QString &objectName);

} // namespace mirvanto

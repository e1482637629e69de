#pragma once

#include <QColor>
#include <QString>

class QBoxLayout;
class QLabel;
class QWidget;

namespace mirvanto {

class TilloraTextField;

// A label in the widget's own font at `px` and `weight`, coloured through its palette. Not
// module_kit::label, whose style sheet changes the payments forms' heights (the transaction
// dialog then scrolls) and ignores a later palette change (the accounts header recolours its
// labels when the theme changes).
QLabel *paymentsLabel(const QString &text, int px, int weight, const QColor &color,
                      QWidget *parent);

// A text field under `parent` with its `label` and `hint`, named `objectName`, added to `form`.
TilloraTextField *addPaymentsField(QWidget *parent, QBoxLayout *form, const QString &label,
                                   const QString &hint, const QString &objectName);

} // namespace mirvanto

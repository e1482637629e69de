#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace mirvanto {

// A label in the widget's own font at `px` and `weight`, coloured through its palette. Not
// module_kit::label, whose style sheet changes the payments forms' heights (the transaction
// dialog then scrolls) and ignores a later palette change (the accounts header recolours its
// labels when the theme changes).
QLabel *paymentsLabel(const QString &text, int px, int weight, const QColor &color,
                      QWidget *parent);

} // namespace mirvanto

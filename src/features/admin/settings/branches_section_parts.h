#pragma once

#include <QString>

class QColor;
class QComboBox;
class QWidget;

// The pieces the branches section and its editors share.
namespace mirvanto::branches_ui {

QComboBox *combo(const QString &name, QWidget *parent);
QWidget *badge(const QString &label, const QColor &colour, QWidget *parent);

} // namespace mirvanto::branches_ui

#pragma once

#include <QString>

#include <functional>

class QColor;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// The pieces the product editor's sections are built of.
namespace mirvanto::product_editor_ui {

// Prices, costs, stock levels and factors: an on-screen keyboard offers the number keys.
void useDecimalKeys(QLineEdit *edit);
QString argbText(const QColor &c);
// Sets the style sheet `sheet` makes for the active theme, now and on every theme change.
void paintThemed(QWidget *widget, std::function<QString()> sheet);
QLabel *caption(const QString &text, QWidget *parent);
// A field label above its input (and the input's message under it, when given).
QVBoxLayout *labelled(const QString &label, QWidget *input, QWidget *parent,
                      QWidget *message = nullptr);
// Moves a widget out of the tree before it is deleted, so lookups by name never find it.
void discard(QWidget *widget);

} // namespace mirvanto::product_editor_ui

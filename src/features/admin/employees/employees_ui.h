#pragma once

#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_panel.h"

#include <QFrame>
#include <QString>

class QAbstractItemModel;
class QComboBox;
class QScrollArea;

namespace mirvanto {

// Small views the employees tabs share.
namespace employees_ui {

// The kit's painted panel with no gap between its items.
class Panel : public TilloraPanel
{
public:
    explicit Panel(QWidget *parent = nullptr, int padding = 12)
        : TilloraPanel(parent, padding, 0)
    {}
};

TilloraLabel *title(const QString &text, int size = 16, QWidget *parent = nullptr);
TilloraLabel *muted(const QString &text, int size = 12, QWidget *parent = nullptr);
// A drop-down in the kit's input look, under a small caption.
QWidget *labelled(const QString &caption, QWidget *field, QWidget *parent = nullptr);
QComboBox *dropdown(const QString &objectName, QWidget *parent = nullptr);
// `box` offers the entries of `model`, of thousands of employees maybe: its list measures one
// entry for all, never each of them.
void showChoices(QComboBox *box, QAbstractItemModel *model);
// The "Employee" selector of the workspace tabs: a drop-down with a person icon in front.
QComboBox *employeeDropdown(const QString &objectName, QWidget *parent = nullptr);
// The panel of an empty employee list: a group icon over "No employees found.", centred.
QWidget *noEmployeesPanel(const QString &objectName, QWidget *parent);
// Puts `body` into the scroll area in place of its current widget (kept scroll position); the
// old one leaves the widget tree at once and is deleted later, so a control that asked for the
// change may still be running.
void replaceBody(QScrollArea *area, QWidget *body);
// A success toast, or an error toast with `error`.
void message(QWidget *context, const QString &text, bool error = false);

} // namespace employees_ui

} // namespace mirvanto

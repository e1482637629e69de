#pragma once

#include <QString>

class QLabel;
class QStackedWidget;
class QWidget;

namespace mirvanto {

// The states a payments list shows in place of its rows: the loading panel, the failure (its
// text centred in the theme's error colour) and the empty text (centred, muted).
struct PaymentsListStates
{
    QStackedWidget *stack = nullptr;
    QWidget *loading = nullptr;
    QLabel *error = nullptr;
    QLabel *empty = nullptr;
};

// A stack under `parent` holding the three states, the failure and the empty text named `name`
// + "Error" and `name` + "Empty". The caller adds its list to the stack.
PaymentsListStates paymentsListStates(QWidget *parent, const QString &loadingText,
                                      const QString &emptyText, const QString &name);

} // namespace mirvanto

#pragma once

#include <QMargins>
#include <QString>

#include <functional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace mirvanto {

class TilloraButton;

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

// The toolbar over a payments list: `action` (none for none) at the start and the "Refresh" icon
// button named `refreshName` at the end.
QWidget *paymentsToolbar(QWidget *parent, const QMargins &margins, QWidget *action,
                         const QString &refreshName, std::function<void()> refresh);

// The outline "Load more" button (height 40) named `objectName`, centred at the end of `column`;
// it runs `loadMore`.
TilloraButton *addLoadMore(QVBoxLayout *column, const QString &objectName,
                           std::function<void()> loadMore);

} // namespace mirvanto

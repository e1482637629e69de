#pragma once

#include <QMargins>
#include <QString>

#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace mirvanto {

class TilloraButton;
struct TilloraListStates;

// Adds the empty text (centred, muted) named `name` + "Empty" to the stack of `states`.
QLabel *addEmptyState(const TilloraListStates &states, const QString &emptyText,
                      const QString &name);

// The toolbar over a payments list: `action` (none for none) at the start and the "Refresh" icon
// button named `refreshName` at the end.
QWidget *paymentsToolbar(QWidget *parent, const QMargins &margins, QWidget *action,
                         const QString &refreshName, std::function<void()> refresh);

// The outline "Load more" button (height 40) named `objectName`, centred at the end of `column`;
// it runs `loadMore`.
TilloraButton *addLoadMore(QVBoxLayout *column, const QString &objectName,
                           std::function<void()> loadMore);

} // namespace mirvanto

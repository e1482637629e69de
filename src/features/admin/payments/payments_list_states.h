#pragma once

#include "shared/ui/tillora_button.h"

#include <QMargins>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QLabel;
class QListView;
class QVBoxLayout;
class QWidget;

namespace mirvanto {

class TilloraFloatingButton;
struct TilloraListStates;

// Adds the empty text (centred, muted) named `name` + "Empty" to the stack of `states`.
QLabel *addEmptyState(const TilloraListStates &states, const QString &emptyText,
                      const QString &name);

// Shows in the stack of `states` the loading panel while the list loads without rows, else the
// failure with `error` when there is one (an empty reason too), else `empty` (none: the list)
// without rows, else `list`.
void showPaymentsListState(const TilloraListStates &states, QWidget *list, QWidget *empty,
                           bool loading, bool hasRows, const std::optional<QString> &error);

// The toolbar over a payments list: `action` (none for none) at the start and the "Refresh" icon
// button named `refreshName` at the end.
QWidget *paymentsToolbar(QWidget *parent, const QMargins &margins, QWidget *action,
                         const QString &refreshName, std::function<void()> refresh);

// A button of a payments toolbar (height 40) named `objectName`.
TilloraButton *toolbarButton(const QString &text, std::function<void()> onClick,
                             TilloraButtonVariant variant, const QString &icon,
                             const QString &objectName);

// The round button `size` across floating over a payments list, named `objectName`, whose
// tool tip is its `text`.
TilloraFloatingButton *floatingButton(const QString &text, const QString &icon, int size,
                                      std::function<void()> onClick, QWidget *parent,
                                      const QString &objectName);

// What holds a payments list under its states: a column without margins, `spacing` apart.
struct ListHolder
{
    QWidget *widget = nullptr;
    QVBoxLayout *column = nullptr;
};
ListHolder listHolder(int spacing);

// A frameless list view named `objectName` under `parent` showing `model`: rows of one height,
// scrolled by the pixel, with no selection and no focus.
QListView *paymentsListView(QWidget *parent, const QString &objectName, QAbstractItemModel *model);

// A delegate of a payments list whose rows are `rowHeight` high; each row is painted on the
// rows' ground, antialiased, by paintRow.
class PaymentsRowDelegate : public QStyledItemDelegate
{
public:
    PaymentsRowDelegate(int rowHeight, QObject *parent);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const final;

protected:
    virtual void paintRow(QPainter *p, const QRect &r, const QModelIndex &index) const = 0;

private:
    int m_rowHeight;
};

// The outline "Load more" button (height 40) named `objectName`, centred at the end of `column`;
// it runs `loadMore`.
TilloraButton *addLoadMore(QVBoxLayout *column, const QString &objectName,
                           std::function<void()> loadMore);

} // namespace mirvanto

#pragma once

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_list_states.h"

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

// The views of a payments list, one at a time in the stack of `states`: the loading panel, the
// failure with Retry, the empty text (none without one) and `list`, which holds the rows in
// `column` (no margins).
struct PaymentsListPages
{
    TilloraListStates states;
    QLabel *empty = nullptr;
    QWidget *list = nullptr;
    QVBoxLayout *column = nullptr;
};

// The pages of tilloraListStates() under `parent`, then, when `emptyText` is given, that text
// centred and muted, named `name` + "Empty", and last the list, its column `spacing` apart.
PaymentsListPages paymentsListPages(QWidget *parent, const QString &loadingText,
                                    const QString &failureTitle, const QString &name,
                                    std::function<void()> retry, const QString &emptyText,
                                    int spacing);

// Shows the loading panel while the list loads without rows, else the failure with `error` when
// there is one (an empty reason too), else the empty text (the list without one) when there are
// no rows, else the list.
void showPaymentsListState(const PaymentsListPages &pages, bool loading, bool hasRows,
                           const std::optional<QString> &error);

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

/*
 * Builds the common parts of the payments lists: the stacked loading, failure, empty and list
 * pages, the toolbar and its buttons, the list view and the base of its row painter.
 * paymentsListPages makes the pages and returns pointers to them, and showPaymentsListState later
 * picks one from the list's loading, row and error state, so the pages must be built first and
 * still exist then. Nothing is remembered between calls; the caller keeps the struct and passes in
 * the current state.
 */
#include "features/admin/payments/payments_list_states.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/payments/models/txn_display.h"
#include "features/admin/payments/payments_label.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_floating_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_list_rows.h"
#include "shared/ui/tillora_list_states.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mirvanto {

PaymentsListPages paymentsListPages(QWidget *parent, const QString &loadingText,
                                    const QString &failureTitle, const QString &name,
                                    std::function<void()> retry, const QString &emptyText,
                                    int spacing)
{
    PaymentsListPages pages;
    // This comes first because it makes the stack that the empty and list pages are added to
    // below.
    pages.states = tilloraListStates(parent, loadingText, failureTitle, name, std::move(retry));
    if (!emptyText.isEmpty()) {
        // Made without a parent, since adding it to the stack gives it one. With no text the
        // pointer stays null, which showPaymentsListState reads as "no empty page".
        pages.empty = paymentsLabel(emptyText, 14, 400, module_kit::muted, nullptr);
        pages.empty->setObjectName(name + QStringLiteral("Empty"));
        pages.empty->setAlignment(Qt::AlignCenter);
        pages.states.stack->addWidget(pages.empty);
    }
    pages.list = new QWidget;
    pages.column = new QVBoxLayout(pages.list);
    pages.column->setContentsMargins(0, 0, 0, 0);
    pages.column->setSpacing(spacing);
    pages.states.stack->addWidget(pages.list);
    return pages;
}

void showPaymentsListState(const PaymentsListPages &pages, bool loading, bool hasRows,
                           const std::optional<QString> &error)
{
    const TilloraListStates &states = pages.states;
    // Only a load without rows hides the list: with loading and hasRows both true and no error,
    // the last branch keeps the old rows on screen while new ones arrive.
    if (loading && !hasRows) {
        states.stack->setCurrentWidget(states.loading);
    } else if (error) {
        // The error is tested before the rows, so a failure replaces the list even when rows are
        // already there.
        states.failure->setMessage(*error);
        states.stack->setCurrentWidget(states.failure);
    } else if (!hasRows && pages.empty) {
        states.stack->setCurrentWidget(pages.empty);
    } else {
        states.stack->setCurrentWidget(pages.list);
    }
}

QWidget *paymentsToolbar(QWidget *parent, const QMargins &margins, QWidget *action,
                         const QString &refreshName, std::function<void()> refresh)
{
    auto *toolbar = new QWidget(parent);
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(margins);
    if (action) bar->addWidget(action);
    // The stretch keeps the refresh button at the far end even when there is no action before it.
    bar->addStretch(1);
    auto *button = new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"),
                                         std::move(refresh));
    button->setObjectName(refreshName);
    bar->addWidget(button);
    return toolbar;
}

TilloraButton *toolbarButton(const QString &text, std::function<void()> onClick,
                             TilloraButtonVariant variant, const QString &icon,
                             const QString &objectName)
{
    auto *button = new TilloraButton(text, std::move(onClick), variant, icon);
    button->setObjectName(objectName);
    button->setButtonHeight(40);
    return button;
}

TilloraFloatingButton *floatingButton(const QString &text, const QString &icon, int size,
                                      std::function<void()> onClick, QWidget *parent,
                                      const QString &objectName)
{
    auto *button = new TilloraFloatingButton(text, icon, size, std::move(onClick), parent);
    button->setObjectName(objectName);
    button->setToolTip(text);
    return button;
}

QListView *paymentsListView(QWidget *parent, const QString &objectName, QAbstractItemModel *model)
{
    auto *list = new QListView(parent);
    list->setObjectName(objectName);
    // A Qt view does not own its model, so the caller must keep the model alive for as long as the
    // list shows it.
    list->setModel(model);
    // Qt then measures one row and uses that size for the others, so a delegate for this list must
    // give each row the same height, as PaymentsRowDelegate does.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return list;
}

PaymentsRowDelegate::PaymentsRowDelegate(int rowHeight, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_rowHeight(rowHeight)
{}

QSize PaymentsRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return tilloraListRowSize(m_rowHeight);
}

void PaymentsRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // The view paints its rows with one painter; save and restore keep a pen, font or clip set in
    // paintRow from leaking into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The ground goes down first, as paintRow draws the row's content over it.
    txn_display::paintRowGround(p, option.rect);
    paintRow(p, option.rect, index);
    p->restore();
}

TilloraButton *addLoadMore(QVBoxLayout *column, const QString &objectName,
                           std::function<void()> loadMore)
{
    auto *button =
        toolbarButton(QStringLiteral("Load more"), std::move(loadMore),
                      TilloraButtonVariant::outline, QStringLiteral("expand_more"), objectName);
    column->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

} // namespace mirvanto

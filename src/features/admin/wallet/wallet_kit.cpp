/*
 * Builds the labels, buttons, drop-downs and list pages that the wallet's screens share. The
 * functions keep no state of their own: what they create lives on in the widgets handed back. A
 * list screen calls listPages() once for its host and keeps the returned struct, then passes it to
 * showListPage() on each change of state and fills the column when that answers true.
 */
#include "features/admin/wallet/wallet_kit.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_list_states.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mirvanto::wallet {

QFont pxFont(int px, int weight)
{
    QFont font;
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel *label(const QString &text, int px, int weight, const module_kit::KitColor &color,
              QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(pxFont(px, weight));
    // Both values are captured by copy because followTheme() is handed this lambda too, and it may
    // run after label() has returned.
    const auto paint = [l, color] {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, color.resolve(&module_kit::text));
        l->setPalette(pal);
    };
    paint();
    if (color.followsTheme()) followTheme(l, paint);
    return l;
}

TilloraButton *loadMoreButton(const QString &objectName, std::function<void()> loadMore)
{
    auto *button = new TilloraButton(QStringLiteral("Load more"), std::move(loadMore),
                                     TilloraButtonVariant::outline, QStringLiteral("expand_more"));
    button->setObjectName(objectName);
    return button;
}

QComboBox *choiceBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    styleTilloraInput(box, 13);
    box->setMinimumHeight(42);
    return box;
}

ListPages listPages(QWidget *host, const QString &failureTitle, const QString &name,
                    std::function<void()> retry, const QMargins &margins)
{
    // The layout installs itself on the host, so the host must not have a layout yet.
    auto *outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    const TilloraListStates states =
        tilloraListStates(host, QString(), failureTitle, name, std::move(retry));
    outer->addWidget(states.stack);
    ListPages pages;
    pages.stack = states.stack;
    pages.loading = states.loading;
    pages.failure = states.failure;
    // Created without a parent; adding it to the stack below makes the stack its owner.
    pages.list = new QWidget;
    pages.column = new QVBoxLayout(pages.list);
    pages.column->setContentsMargins(margins);
    pages.column->setSpacing(6);
    pages.stack->addWidget(pages.list);
    return pages;
}

// Loading wins over an error, so an old failure text stays hidden while a retry runs. False means
// the list is not the page on view.
bool showListPage(const ListPages &pages, bool loading, const QString &error)
{
    if (loading) {
        pages.stack->setCurrentWidget(pages.loading);
        return false;
    }
    if (!error.isEmpty()) {
        pages.failure->setMessage(error);
        pages.stack->setCurrentWidget(pages.failure);
        return false;
    }
    pages.stack->setCurrentWidget(pages.list);
    return true;
}

} // namespace mirvanto::wallet

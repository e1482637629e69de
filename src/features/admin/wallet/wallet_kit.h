#pragma once

// Small widget helpers the wallet's screens share. Its labels take their colour from the palette
// and the application's font family, not the module kit's style sheet and font, so they are its
// own rather than the kit's label.

#include "shared/ui/tillora_module_kit.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace mirvanto {
class TilloraButton;
class TilloraLoadFailurePanel;
} // namespace mirvanto

namespace mirvanto::wallet {

QFont pxFont(int px, int weight);
// A label in `color`: a role (module_kit::text, module_kit::muted, ...) is read again whenever the
// theme changes.
QLabel *label(const QString &text, int px, int weight, const module_kit::KitColor &color,
              QWidget *parent);
// The outline "Load more" button named `objectName`; it runs `loadMore`.
TilloraButton *loadMoreButton(const QString &objectName, std::function<void()> loadMore);
// The pages of a wallet list, one at a time in a stack: the loading panel, the failure with
// Retry, and the page holding the list in a column.
struct ListPages
{
    QStackedWidget *stack = nullptr;
    QWidget *loading = nullptr;
    TilloraLoadFailurePanel *failure = nullptr;
    QWidget *list = nullptr;
    QVBoxLayout *column = nullptr;
};
// The pages filling `host`: the failure is titled `failureTitle` and named `name` + "Error", its
// Retry runs `retry`; the list's column is inset by `margins`, its rows 6 px apart.
ListPages listPages(QWidget *host, const QString &failureTitle, const QString &name,
                    std::function<void()> retry, const QMargins &margins);
// Shows the loading panel while `loading`, else the failure when there is an `error`; else the
// list page, and answers true.
bool showListPage(const ListPages &pages, bool loading, const QString &error);

// A drop-down in the kit's input style.
QComboBox *choiceBox(const QString &objectName, QWidget *parent);

} // namespace mirvanto::wallet

/*
 * Builds the dialog that lists the till's keyboard shortcuts and lets a coroutine wait for it. The
 * constructor stacks a title, a hint, a scrolling list and a button row in one column of the
 * shell's card, and fills the list in a single pass over TilloraTillKeys::all(). Size limits and
 * focus are set last, once the button they need exists. The class is local to this source, so
 * showTilloraTillKeysSheet() is the way to open it.
 */
#include "shared/ui/tillora_till_keys_sheet.h"

#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_till_keys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

class TillKeysSheet : public TilloraDialogShell
{
public:
    explicit TillKeysSheet(QWidget *context)
        : TilloraDialogShell(context)
    {
        setObjectName(QStringLiteral("tillKeysSheet"));
        setWindowTitle(QStringLiteral("Keyboard shortcuts"));
        setCardRadius(14);
        setDismissible(true);

        auto *column = new QVBoxLayout(card());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto *title = new TilloraLabel(QStringLiteral("Keyboard shortcuts"),
                                       tilloraTextStyle(18, 500), TilloraLabel::onSurface());
        title->setObjectName(QStringLiteral("tillKeysTitle"));
        title->setContentsMargins(20, 20, 20, 4);
        column->addWidget(title);
        auto *hint = new TilloraLabel(
            QStringLiteral("A scanner's codes never fire a key: only function keys and Ctrl "
                           "combinations act."),
            tilloraTextStyle(12, 400), TilloraLabel::onSurfaceVariant());
        hint->setWordWrap(true);
        hint->setContentsMargins(20, 0, 20, 8);
        column->addWidget(hint);

        auto *rows = new QWidget;
        auto *grid = new QGridLayout(rows);
        grid->setContentsMargins(20, 4, 20, 4);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(6);
        int row = 0;
        // The rows follow the key table and its order, so a key added there shows up here with no
        // change to this class.
        for (const TilloraTillKeyInfo &info : TilloraTillKeys::all()) {
            auto *key = new TilloraLabel(info.keyText, tilloraTextStyle(13, 700),
                                         TilloraLabel::onSurface());
            key->setObjectName(QStringLiteral("key"));
            auto *action =
                new TilloraLabel(info.action, tilloraTextStyle(13, 400), TilloraLabel::onSurface());
            action->setObjectName(QStringLiteral("action"));
            action->setWordWrap(true);
            // The pair reads as one row to tests and to assistive technology.
            auto *holder = new QWidget(rows);
            // Rows are numbered from 0, while the names "key" and "action" repeat in each row, so
            // a label has to be looked up inside its holder.
            holder->setObjectName(QStringLiteral("tillKeysRow_%1").arg(row));
            auto *pair = new QHBoxLayout(holder);
            pair->setContentsMargins(0, 0, 0, 0);
            pair->setSpacing(16);
            key->setParent(holder);
            action->setParent(holder);
            // Each row has a layout of its own, so the grid cannot line up the two columns. This
            // shared minimum makes the actions start at the same x as long as the key text fits in
            // 92 pixels.
            key->setMinimumWidth(92);
            key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            pair->addWidget(key, 0, Qt::AlignTop);
            pair->addWidget(action, 1);
            grid->addWidget(holder, row, 0);
            ++row;
        }
        // After the loop `row` is one past the last row, so an empty row takes any spare height
        // and the real rows stay together at the top.
        grid->setRowStretch(row, 1);
        // As high as its rows; it scrolls only in a window too low for them.
        auto *scroll = new TilloraFitScrollArea(rows);
        scroll->setObjectName(QStringLiteral("tillKeysScroll"));
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        column->addWidget(scroll, 1);

        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(20, 12, 20, 18);
        actions->addStretch(1);
        auto *close = new TilloraButton(
            QStringLiteral("Close"), [this] { accept(); }, TilloraButtonVariant::primary);
        close->setObjectName(QStringLiteral("tillKeysClose"));
        close->setButtonHeight(40);
        actions->addWidget(close);
        column->addLayout(actions);

        // A window of 1200 x 800 allows a card of 520 x 752; in one 400 wide the limit falls to
        // 368.
        setMaximumCardSize([](const QSize &window) {
            return QSize(std::min(520, window.width() - 32), window.height() - 48);
        });
        setFillWidth(true);
        setFollowContent(true);
        setEnterButton(close);
        close->setFocus();
    }
};

} // namespace

QCoro::Task<> showTilloraTillKeysSheet(QWidget *context)
{
    // The awaited result is dropped and the task carries no value, so a caller learns only that
    // the wait is over.
    co_await awaitDialog(new TillKeysSheet(context));
}

} // namespace mirvanto

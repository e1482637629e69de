#pragma once

#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/widgets/tillora_account_entries.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <exception>
#include <functional>

class QAbstractItemView;
class QComboBox;
class QResizeEvent;
class QScrollArea;
class QWidget;

namespace mirvanto {
class TilloraButton;
}

namespace mirvanto::expenses_ui {

using module_kit::box;
using module_kit::label;
using module_kit::styleBox;
using module_kit::withAlpha;

// A label on one line, cut with an ellipsis when the room is short; the tool tip keeps the
// whole text.
class ElidedLabel : public QLabel
{
public:
    // In `colour`, read again when the theme changes unless it is a fixed colour.
    ElidedLabel(const QString &text, int px, int weight, const module_kit::KitColor &colour,
                QWidget *parent);
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    QSize sizeHint() const override;

private:
    QString m_full;
};

// The pay-from drop-downs and the account picker of the list's editors.
using tillora_accounts::accountEntryLines;
using tillora_accounts::kAccountCodeRole;
using tillora_accounts::kAccountEntryHeight;
using tillora_accounts::kAccountListMaxHeight;
using tillora_accounts::kAccountRowHeight;
using tillora_accounts::showAccountEntries;
using tillora_accounts::showAccountRows;

// Renders `page` again when the currencies change (unless it is `loading`) or the theme does,
// and reloads it on F5 (the pull-down of a touch screen).
void followChanges(QWidget *page, std::function<bool()> loading, std::function<void()> render,
                   std::function<void()> reload);
// Follows the changes as above and renders `page` at once; when `allowed` it loads on the next
// turn of the event loop, else `*loading` (the page's own flag) is cleared first.
void startPage(QWidget *page, bool allowed, bool *loading, std::function<void()> render,
               std::function<void()> load);

// A monthly expense dialog's buttons, for its save.
struct MonthlyDialog
{
    QPointer<TilloraTitledDialog> dialog;
    QPointer<TilloraButton> dismiss;
    QPointer<TilloraButton> save;
};
// Shows `options` (its content set) over `context` with a ghost `dismiss` button that closes it
// while it may be dismissed and "Save Monthly", which runs `onSave`; true when it was accepted.
// The dialog and its buttons are named `names`: the dialog, the dismiss and the save button.
QCoro::Task<bool> runMonthlyDialog(QWidget *context, TilloraTitledDialog::Options options,
                                   QString dismiss, QStringList names,
                                   std::function<void(MonthlyDialog)> onSave);

// The caption above a group of filter controls.
QLabel *filterLabel(const QString &text, QWidget *parent = nullptr);
// A page that says, in a centred card named `objectName`, that the account may not see it.
QWidget *unavailablePage(const QString &objectName, const QString &text);
// A scroll area named `objectName` without a frame, a sideways scroll or a background of its own.
QScrollArea *transparentScroll(const QString &objectName);
// Puts `next` in the place of `body` in `host`'s layout (or adds it first) and keeps it there.
void replaceBody(QWidget *host, QWidget *&body, QWidget *next);
// `field` under its muted caption; the caption's label is handed out through `captionOut`.
QWidget *captioned(const QString &caption, QWidget *field, QLabel **captionOut = nullptr);
// Puts the floating `button` (none: nothing) in `host`'s bottom trailing corner, `margin` from
// its edges, above the rest.
void placeFloating(QWidget *host, QWidget *button, int margin);
// A failure's text without a leading "Exception:".
QString errorText(std::exception_ptr error, const QString &fallback = QStringLiteral("Failed"));

} // namespace mirvanto::expenses_ui

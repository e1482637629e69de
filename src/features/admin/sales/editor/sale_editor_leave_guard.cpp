/*
 * Asks what to do with unsaved sale lines before the editor is left, and builds the header content
 * for a narrow window. Leaving runs as a coroutine: confirmLeave checks the state, asks through a
 * dialog only if something is unsaved, and turns the answer into a yes or no, running the caller's
 * save if chosen. The header part reads the same editor state without changing it and returns
 * texts plus functions that build the buttons later.
 */
#include "features/admin/sales/editor/sale_editor_leave_guard.h"

#include "core/theme/app_text_styles.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/editor/sale_editor_state.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace mirvanto {

// Suspends until the dialog closes, then returns the button's choice; a missing screen or any
// close without acceptance gives stay.
QCoro::Task<SaleEditorLeaveGuard::Choice>
SaleEditorLeaveGuard::askUnsavedItems(QPointer<QWidget> screen)
{
    if (!screen) co_return Choice::stay;
    auto *dialog = new TilloraDialogShell(screen);
    dialog->setObjectName(QStringLiteral("saleEditorUnsavedItems"));
    // The card keeps 48 pixels free in each direction and is at most 460 wide: a 400 by 700 window
    // gives 352 by 652.
    dialog->setMaximumCardSize(
        [](const QSize &w) { return QSize(qMin(460, w.width() - 48), w.height() - 48); });
    dialog->setFillWidth(true);
    auto *column = new QVBoxLayout(dialog->card());
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    column->addWidget(new TilloraLabel(QStringLiteral("Unsaved items"), AppTextStyles::title(),
                                       TilloraLabel::onSurface(), dialog->card()));
    auto *text = new TilloraLabel(
        QStringLiteral("Some items have not been saved. Choose Save or Don't Save."),
        AppTextStyles::body(), TilloraLabel::onSurfaceVariant(), dialog->card());
    text->setWordWrap(true);
    column->addWidget(text);
    // Both button handlers and this coroutine share the one value. Each handler must write it
    // before accept(), because the result is read once the dialog has finished.
    auto choice = std::make_shared<Choice>(Choice::stay);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *discard = new TilloraButton(
        QStringLiteral("Don't Save"),
        [dialog, choice] {
            *choice = Choice::discard;
            dialog->accept();
        },
        TilloraButtonVariant::outline, QString(), dialog->card());
    discard->setObjectName(QStringLiteral("unsavedDontSave"));
    auto *save = new TilloraButton(
        QStringLiteral("Save"),
        [dialog, choice] {
            *choice = Choice::save;
            dialog->accept();
        },
        TilloraButtonVariant::primary, QStringLiteral("save"), dialog->card());
    save->setObjectName(QStringLiteral("unsavedSave"));
    buttons->addWidget(discard);
    buttons->addWidget(save);
    column->addSpacing(6);
    column->addLayout(buttons);
    const int code = co_await awaitDialog(dialog);
    co_return code == QDialog::Accepted ? *choice : Choice::stay;
}

// True means the caller may leave. With unsaved items that takes either a discard or a save that
// itself returns true, so a failed save keeps the editor open.
QCoro::Task<bool> SaleEditorLeaveGuard::confirmLeave(QPointer<QWidget> screen,
                                                     QPointer<SaleEditorState> state,
                                                     std::function<QCoro::Task<bool>()> save)
{
    if (!screen || !state) co_return false;
    if (!state->hasUnsavedItems()) co_return true;
    const Choice choice = co_await askUnsavedItems(screen);
    // The screen or state can be destroyed while the dialog is open, so both are checked again
    // after the wait.
    if (!screen || !state) co_return false;
    if (choice == Choice::discard) co_return true;
    // Without a save function, choosing Save counts as staying, so the items aren't dropped
    // unsaved.
    if (choice == Choice::stay || !save) co_return false;
    co_return co_await save();
}

// ---- Narrow header -----------------------------------------------------------------------------

bool SaleEditorMobileHeader::mayConvert(const SaleEditorState &state, bool canCreate)
{
    // An offline draft, an approved invoice or one without lines can't be converted, whatever the
    // user's rights.
    return state.hasInvoice() && !state.isOfflineDraft() && !state.isApprovedInvoice() &&
           !state.rows.isEmpty() && canCreate;
}

bool SaleEditorMobileHeader::mayUnapprove(const SaleEditorState &state, bool canEditApproved)
{
    return state.hasInvoice() && state.isApprovedInvoice() && canEditApproved;
}

// Blank or whitespace-only values fall back to fixed texts, so an invoice number of two spaces
// shows "Invoice Number". Before there is an invoice, the header has texts but no buttons.
SalesMobileHeaderData SaleEditorMobileHeader::data(const SaleEditorState &state, bool canCreate,
                                                   bool canEditApproved, const Actions &actions)
{
    SalesMobileHeaderData d;
    const QString number = state.invoiceNo.trimmed();
    d.title = number.isEmpty() ? QStringLiteral("Invoice Number") : number;
    const QString customer =
        state.customer ? lenient::toString(state.customer->value(QStringLiteral("name"))).trimmed()
                       : QString();
    d.leftText = customer.isEmpty() ? QStringLiteral("Walk-in Customer") : customer;
    const QString issued = state.issueDate.trimmed();
    d.rightText = issued.isEmpty() ? QStringLiteral("-") : issued;
    if (!state.hasInvoice()) return d;
    const bool busy = state.busy;
    // The returned builder copies everything it needs, so it can run after data() has returned.
    // The busy flag is copied too: a later change shows only when data() is called again.
    const auto button = [busy](const QString &icon, const QString &tip, const QString &name,
                               std::function<void()> onPressed) {
        return [=](QWidget *parent) -> QWidget * {
            auto *b = new TilloraIconButton(icon, tip, onPressed, parent);
            b->setObjectName(name);
            b->setFixedSize(38, 38);
            b->setIconSize(QSize(22, 22));
            b->setEnabled(!busy && bool(onPressed));
            return b;
        };
    };
    d.actions.append(button(QStringLiteral("receipt_long"), QStringLiteral("Invoice details"),
                            QStringLiteral("saleEditorMobileDetails"), actions.openDetails));
    // The two rules exclude each other through the approved state, so one settings button serves
    // both.
    if (mayConvert(state, canCreate) || mayUnapprove(state, canEditApproved))
        d.actions.append(button(QStringLiteral("settings"), QStringLiteral("Invoice settings"),
                                QStringLiteral("saleEditorMobileSettings"), actions.openSettings));
    return d;
}

} // namespace mirvanto

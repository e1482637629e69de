#pragma once

#include <QDialog>

#include <QCoroTask>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>

namespace mirvanto {

// Called with the dialog and its result code after the dialog finished, before it is deleted.
using DialogFinishedHook = std::function<void(QDialog *dialog, int resultCode)>;

// Opens `dialog` (window-modal, with open(); never exec()) and completes with its result code
// once it finished: QDialog::Accepted, QDialog::Rejected or the code given to done(). The
// dialog is deleteLater()'d afterwards; this helper owns it from the call on. It must not
// delete itself on close, so WA_DeleteOnClose is cleared. A dialog destroyed while open (with
// its parent, say) completes as Rejected; the caller then checks its own QPointer.
//
// Parent the dialog to the widget that opens it: scopes and navigators are found along the
// parent chain.
QCoro::Task<int> awaitDialog(QDialog *dialog, DialogFinishedHook onFinished = {});

// Opens `dialog` like awaitDialog() and, when it is accepted, reads its result with
// `readResult(dialog)` before the dialog goes; gives no value when it was rejected or closed.
//   auto picked = co_await awaitDialogResult(dialog, [](PickDialog *d) { return d->picked(); });
template <class Dialog, class Read>
requires std::derived_from<Dialog, QDialog> && std::invocable<Read &, Dialog *>
    QCoro::Task<std::optional<std::invoke_result_t<Read &, Dialog *>>>
    awaitDialogResult(Dialog *dialog, Read readResult)
{
    std::optional<std::invoke_result_t<Read &, Dialog *>> value;
    // Named first: GCC 12 mishandles a capturing lambda made inside a co_await expression.
    DialogFinishedHook readOnAccept = [&value, &readResult](QDialog *d, int code) {
        if (code == QDialog::Accepted) value.emplace(readResult(static_cast<Dialog *>(d)));
    };
    QCoro::Task<int> closing = awaitDialog(dialog, std::move(readOnAccept));
    co_await closing;
    co_return value;
}

// awaitDialogResult() for a dialog whose result is optional itself (a saved record, a pick): the
// value read on accept, none when the dialog was rejected or closed or read none.
//   std::optional<Row> saved = co_await awaitDialogValue(dialog, [](EditDialog *d) {
//       return d->saved(); });
template <class Dialog, class Read>
requires std::derived_from<Dialog, QDialog> && std::invocable<Read &, Dialog *>
    QCoro::Task<std::invoke_result_t<Read &, Dialog *>> awaitDialogValue(Dialog *dialog,
                                                                         Read readResult)
{
    QCoro::Task<std::optional<std::invoke_result_t<Read &, Dialog *>>> closing =
        awaitDialogResult(dialog, std::move(readResult));
    std::optional<std::invoke_result_t<Read &, Dialog *>> value = co_await std::move(closing);
    if (!value) co_return std::invoke_result_t<Read &, Dialog *>{};
    co_return std::move(*value);
}

// Asks for one existing file with a file dialog parented to `parent`; the chosen path, or none
// when the user cancels. `nameFilter` as QFileDialog takes it ("Images (*.png *.jpg)").
QCoro::Task<std::optional<QString>> pickExistingFile(QWidget *parent, QString title,
                                                     QString nameFilter);

// The test seam for dialogs: while a responder is set, each dialog opened through
// awaitDialog() is handed to it right after it opened (from the event loop, once the dialog
// shows), so a test can fill it in, click its buttons or call done().
class DialogResponder
{
public:
    using Respond = std::function<void(QDialog *dialog)>;

    static void set(Respond respond);
    static void clear();
    static bool isSet();

    // Sets a responder for its lifetime and restores the previous one afterwards.
    class Scope
    {
    public:
        explicit Scope(Respond respond);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Respond m_previous;
    };

private:
    friend QCoro::Task<int> awaitDialog(QDialog *, DialogFinishedHook);
    static Respond &current();
};

} // namespace mirvanto

#include "platform/dialogs.h"

#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>

#include <utility>

namespace mirvanto {

namespace {

// Lives on the awaiting coroutine's frame, so the awaited signal never belongs to an object
// that may be deleted before it is delivered (the dialog itself may be).
class DialogWatcher : public QObject
{
    Q_OBJECT
public:
    void finish(int code)
    {
        if (m_done) return;
        m_done = true;
        Q_EMIT finished(code);
    }

Q_SIGNALS:
    void finished(int code);

private:
    bool m_done = false;
};

} // namespace

QCoro::Task<int> awaitDialog(QDialog *dialog, DialogFinishedHook onFinished)
{
    if (!dialog) co_return QDialog::Rejected;
    // A dialog that deletes itself on close is gone before the awaiting code can resume.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);

    QPointer<QDialog> guard(dialog);
    DialogWatcher watcher;
    QObject::connect(dialog, &QDialog::finished, &watcher, &DialogWatcher::finish);
    QObject::connect(dialog, &QObject::destroyed, &watcher,
                     [&watcher] { watcher.finish(QDialog::Rejected); });
    auto finished = qCoro(&watcher, &DialogWatcher::finished);

    dialog->open();
    if (const auto &respond = DialogResponder::current()) {
        QTimer::singleShot(0, dialog, [guard, respond] {
            if (guard && guard->isVisible()) respond(guard);
        });
    }

    const int code = co_await finished;
    if (guard) {
        QObject::disconnect(guard, nullptr, &watcher, nullptr);
        if (onFinished) onFinished(guard, code);
        if (guard) guard->deleteLater();
    }
    co_return code;
}

DialogResponder::Respond &DialogResponder::current()
{
    static Respond respond;
    return respond;
}

void DialogResponder::set(Respond respond)
{
    current() = std::move(respond);
}

void DialogResponder::clear()
{
    current() = {};
}

bool DialogResponder::isSet()
{
    return bool(current());
}

DialogResponder::Scope::Scope(Respond respond)
    : m_previous(std::move(current()))
{
    current() = std::move(respond);
}

DialogResponder::Scope::~Scope()
{
    current() = std::move(m_previous);
}

QCoro::Task<std::optional<QString>> pickExistingFile(QWidget *parent, QString title,
                                                     QString nameFilter)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter);
    QCoro::Task<std::optional<QString>> picking =
        awaitDialogResult(dialog, [](QFileDialog *d) { return d->selectedFiles().value(0); });
    std::optional<QString> path = co_await picking;
    if (path && path->isEmpty()) path.reset();
    co_return path;
}

} // namespace mirvanto

#include "dialogs.moc"

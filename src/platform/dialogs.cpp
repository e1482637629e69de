#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>

#include <QCoroSignal>

#include <optional>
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

bool isPress(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress ||
           event->type() == QEvent::MouseButtonDblClick;
}

// Keeps the rest of a double click whose first press closed a dialog off what lay under the
// dialog: a press that comes within the double-click time of that press is taken, with its
// release. Gone at the first press after it.
class SecondPressGuard : public QObject
{
public:
    explicit SecondPressGuard(ulong closingPress)
        : QObject(qApp)
        , m_closingPress(closingPress)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Taken at the widget, after the window has seen it, so its own bookkeeping holds.
        if (!watched->isWidgetType()) return false;
        if (isPress(event)) {
            const ulong at = static_cast<const QMouseEvent *>(event)->timestamp();
            const auto interval = ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval());
            if (at >= m_closingPress && at - m_closingPress < interval) {
                m_taking = true;
                return true;
            }
            finish();
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_taking) {
            finish();
            return true;
        }
        return false;
    }

private:
    void finish()
    {
        qApp->removeEventFilter(this);
        deleteLater();
    }

    ulong m_closingPress;
    bool m_taking = false;
};

// Notes the last press while a dialog is open (on it, or on the dim around it), unless a key
// came after it; when the dialog finishes soon after one, the rest of that double click is
// kept from what was under it.
class ClosingPressWatch : public QObject
{
public:
    explicit ClosingPressWatch(QDialog *dialog)
    {
        qApp->installEventFilter(this);
        connect(dialog, &QDialog::finished, this, [this] {
            qApp->removeEventFilter(this);
            if (m_lastPress) new SecondPressGuard(*m_lastPress);
        });
    }
    ~ClosingPressWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType()) return false;
        // A double click on the dialog is whole already: only its release is still to come.
        if (event->type() == QEvent::MouseButtonPress)
            m_lastPress = static_cast<const QMouseEvent *>(event)->timestamp();
        else if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::KeyPress)
            m_lastPress.reset();
        return false;
    }

private:
    std::optional<ulong> m_lastPress;
};

// After a dialog closes, the keyboard goes back where it was, so the next key still works: to
// the widget that had the focus when the dialog opened, else to the widget it was opened over,
// and where neither is shown any more (the dialog led to another page), the window that was
// active then is made active again without choosing a widget in it.
// Nothing changes when something else took the focus meanwhile (a dialog opened next).
void restoreFocus(const QPointer<QWidget> &before, const QPointer<QWidget> &opener,
                  const QPointer<QWidget> &window, const QPointer<QDialog> &dialog)
{
    QWidget *now = QApplication::focusWidget();
    if (now && (!dialog || (now != dialog && !dialog->isAncestorOf(now)))) return;
    const auto usable = [&dialog](const QWidget *w) {
        return w && w->isVisible() && w->isEnabled() &&
               !(dialog && (w == dialog || dialog->isAncestorOf(w)));
    };
    for (QWidget *target : {before.data(), opener.data()}) {
        if (!usable(target)) continue;
        // Where the window system left no window active, the one under the dialog takes the
        // keyboard back.
        if (!QApplication::activeWindow()) target->window()->activateWindow();
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (usable(window.data()) && !QApplication::activeWindow()) window->activateWindow();
}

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
    ClosingPressWatch presses(dialog);

    const QPointer<QWidget> focusBefore(QApplication::focusWidget());
    const QPointer<QWidget> opener(dialog->parentWidget());
    const QPointer<QWidget> windowBefore(QApplication::activeWindow());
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
    // Once the window under the dialog is active again.
    QTimer::singleShot(0, qApp, [focusBefore, opener, windowBefore, guard] {
        restoreFocus(focusBefore, opener, windowBefore, guard);
    });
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

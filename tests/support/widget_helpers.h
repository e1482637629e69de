#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace mirvanto::test {

// The line a helper was called from, for its failure messages: a defaulted
// `CallSite where = {__builtin_FILE(), __builtin_LINE()}` parameter takes the caller's. (Not
// std::source_location: clang 14 cannot compile libstdc++ 12's.)
struct CallSite
{
    const char *file;
    int line;
};

namespace detail {
void reportMissing(const char *typeName, const QString &objectName, const QObject *parent,
                   CallSite where);
QObject *findTopLevel(const QMetaObject &type, const QString &objectName);
} // namespace detail

// The descendant of `parent` named `objectName` and of type T. When there is none the test
// fails (at the caller's line) with a message that names what was looked for, and the result is
// nullptr: follow with `QVERIFY(widget)` or `if (!widget) return;`. (Not called findChild: in a
// test class QObject::findChild would hide it.)
template <typename T = QWidget>
T *findByName(const QObject *parent, const QString &objectName,
              CallSite where = {__builtin_FILE(), __builtin_LINE()})
{
    T *found = parent ? parent->findChild<T *>(objectName) : nullptr;
    if (!found) detail::reportMissing(T::staticMetaObject.className(), objectName, parent, where);
    return found;
}

// Like findByName, over every top-level widget (dialogs and message boxes without a parent).
template <typename T = QWidget>
T *findInApp(const QString &objectName, CallSite where = {__builtin_FILE(), __builtin_LINE()})
{
    T *found = qobject_cast<T *>(detail::findTopLevel(T::staticMetaObject, objectName));
    if (!found) detail::reportMissing(T::staticMetaObject.className(), objectName, nullptr, where);
    return found;
}

// The visible widget of type T in any visible window, or nullptr. A screen that is rebuilt (a
// module settling, a page shown again) leaves its old widget behind until it is deleted: look at
// the one shown now, not the first findChild meets.
template <typename T> T *shownOfType()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible()) continue;
        if (auto *self = qobject_cast<T *>(window)) return self;
        for (T *child : window->findChildren<T *>())
            if (child->isVisible()) return child;
    }
    return nullptr;
}

// The visible widget named `name` of type T in any visible window (the window itself when it
// is so named), or nullptr.
template <typename T = QWidget> T *shown(const QString &name)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible()) continue;
        if (auto *self = qobject_cast<T *>(window); self && window->objectName() == name)
            return self;
        for (T *child : window->findChildren<T *>(name))
            if (child->isVisible()) return child;
    }
    return nullptr;
}

// A left click in the middle of the widget. Fails the test when `widget` is null.
void click(QWidget *widget, CallSite where = {__builtin_FILE(), __builtin_LINE()});
// Types `text` into a line edit, text edit or spin box as key presses. With `replace` the
// current text is selected first, so it is replaced.
void typeText(QWidget *widget, const QString &text, bool replace = true,
              CallSite where = {__builtin_FILE(), __builtin_LINE()});
// A key press and release; to the focus widget when `widget` is null.
void pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Spins the event loop until `condition` holds; false on time-out. For use in helpers, where
// QTRY_VERIFY cannot return from the test: `QVERIFY(waitFor([&] { return ...; }))`.
// `timeoutMs` is for a plain build; a slower one (build_speed.h) waits longer.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000);

// The text a person reads on a label, button, line edit, group box, check box or combo box:
// mnemonics ("&") and rich-text markup removed. Empty for other widgets.
QString widgetText(const QWidget *widget);
// The first widget under `parent` (or `parent` itself) that would be visible when its window
// is shown and whose text, trimmed, equals `text`. Fails the test when there is none.
QWidget *findByText(const QWidget *parent, const QString &text,
                    CallSite where = {__builtin_FILE(), __builtin_LINE()});
// Whether such a widget exists; no failure either way.
bool showsText(const QWidget *parent, const QString &text);
// Every non-empty text under `parent` (itself included) that would be visible when its window is
// shown, sorted: two copies of a screen that show the same records give the same list, however
// their widgets were built. A text cut with an ellipsis is left out: it follows its width.
QStringList shownTexts(const QWidget *parent);

// Where screenshots go: MIRVANTO_SCREENSHOT_DIR, or the current folder (never the temporary
// folder, which would keep them after the run).
QString screenshotFolder();

// Grabs the widget into <MIRVANTO_SCREENSHOT_DIR or the current folder>/<name>.png (the
// folder is made). Returns the file path; empty (with a warning) when saving failed.
QString saveScreenshot(QWidget *widget, const QString &name);

} // namespace mirvanto::test

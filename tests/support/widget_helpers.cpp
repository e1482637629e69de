/*
 * Drives widgets in tests much as a person would and reads back what they show. Input goes in as
 * simulated QTest events, and the text searches share widgetText(), which turns a widget into the
 * plain string a person reads. Failed lookups, and clicks or typing on a null widget, are recorded
 * as test failures at the caller's line, while pressKey() and saveScreenshot() only log a warning.
 * None of these stops the test function, so callers check the returned value.
 */
#include "support/widget_helpers.h"

#include "support/build_speed.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace mirvanto::test {

namespace {

// Accepts null, so failure messages can be built for a missing parent too.
QString describe(const QObject *object)
{
    if (!object) return QStringLiteral("null");
    QString text = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(object->objectName());
    return text;
}

void fail(const QString &message, CallSite where)
{
    QTest::qFail(qPrintable(message), where.file, where.line);
}

// "&Save" -> "Save", "Fish && Chips" -> "Fish & Chips".
QString withoutMnemonic(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the ampersand and takes the next character as it is, which turns "&&" into one
        // "&". An ampersand at the very end has nothing to mark and is kept.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out.append(text.at(i));
    }
    return out;
}

} // namespace

namespace detail {

void reportMissing(const char *typeName, const QString &objectName, const QObject *parent,
                   CallSite where)
{
    QString message = QStringLiteral("no %1 named \"%2\" %3")
                          .arg(QString::fromLatin1(typeName), objectName,
                               parent ? QStringLiteral("under ") + describe(parent)
                                      : QStringLiteral("in any top-level widget"));
    // Searches again by name alone, to tell a wrong type from a missing object. Without a parent
    // this hint is left out.
    const QObject *other = parent ? parent->findChild<QObject *>(objectName) : nullptr;
    if (other)
        message += QStringLiteral(" (there is a %1 of that name)")
                       .arg(QString::fromLatin1(other->metaObject()->className()));
    fail(message, where);
}

// Takes subclasses of `type` as well, and hidden windows too. The first match wins and the order
// of the windows is not fixed, so the name should be unique.
QObject *findTopLevel(const QMetaObject &type, const QString &objectName)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == objectName && window->metaObject()->inherits(&type))
            return window;
        // Goes through all children of that name, since the first one may be of another type.
        const auto children = window->findChildren<QObject *>(objectName);
        for (QObject *child : children)
            if (child->metaObject()->inherits(&type)) return child;
    }
    return nullptr;
}

} // namespace detail

void click(QWidget *widget, CallSite where)
{
    if (!widget) return fail(QStringLiteral("click on a null widget"), where);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void typeText(QWidget *widget, const QString &text, bool replace, CallSite where)
{
    if (!widget) return fail(QStringLiteral("typing into a null widget"), where);
    // In an editable combo box the inner line edit takes the typing, so the keys go there.
    if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->lineEdit())
        widget = combo->lineEdit();
    // Without `replace` the text goes in at the cursor. Widgets of the kinds not listed here are
    // sent Ctrl+A in place of selectAll().
    if (replace) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            edit->selectAll();
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
            spin->selectAll();
        else if (auto *rich = qobject_cast<QTextEdit *>(widget))
            rich->selectAll();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            plain->selectAll();
        else
            QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        // Removes the selection as a person would, so edit signals fire even for empty text.
        QTest::keyClick(widget, Qt::Key_Backspace);
    }
    QTest::keyClicks(widget, text);
}

// With no widget given, the key goes to the focus widget, then to the active window.
void pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = widget ? widget : QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) {
        qWarning("pressKey: no widget given and none has the focus");
        return;
    }
    QTest::keyClick(target, key, modifiers);
}

// The condition runs many times, so it must bear being repeated. It is tried before the deadline
// is looked at: at least once even with a timeout of 0, and again after the last wait.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(scaledMs(timeoutMs));
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        // Runs the event loop, so timers and deferred deletes happen here and may destroy widgets
        // the caller still points to.
        QTest::qWait(10);
    }
    return true;
}

QString widgetText(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget)) {
        const QString text = label->text();
        // With AutoText the same guess QLabel makes decides whether the text is markup, so tags
        // are stripped only where they would not be shown.
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
            return QTextDocumentFragment::fromHtml(text).toPlainText();
        // QLabel treats "&" as a shortcut mark only when it has a buddy; otherwise the ampersand
        // is shown and must stay.
        return label->buddy() ? withoutMnemonic(text) : text;
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return withoutMnemonic(button->text());
    if (auto *group = qobject_cast<const QGroupBox *>(widget))
        return withoutMnemonic(group->title());
    if (auto *edit = qobject_cast<const QLineEdit *>(widget)) return edit->text();
    if (auto *combo = qobject_cast<const QComboBox *>(widget)) return combo->currentText();
    // Other widgets give no text of their own; a spin box's value is found through its inner line
    // edit.
    return {};
}

namespace {

// Looks at the parent first, then at its descendants. isVisibleTo() asks whether a widget would
// show if the parent did, so this works before the window is shown. Only the widget's text is
// trimmed: a `text` with outer spaces never matches.
QWidget *firstWithText(const QWidget *parent, const QString &text)
{
    if (!parent) return nullptr;
    QList<QWidget *> candidates{const_cast<QWidget *>(parent)};
    candidates += parent->findChildren<QWidget *>();
    for (QWidget *widget : candidates)
        if ((widget == parent || widget->isVisibleTo(parent)) &&
            widgetText(widget).trimmed() == text)
            return widget;
    return nullptr;
}

} // namespace

bool showsText(const QWidget *parent, const QString &text)
{
    return firstWithText(parent, text) != nullptr;
}

QStringList shownTexts(const QWidget *parent)
{
    QStringList texts;
    if (!parent) return texts;
    QList<QWidget *> candidates{const_cast<QWidget *>(parent)};
    candidates += parent->findChildren<QWidget *>();
    for (QWidget *widget : candidates) {
        if (widget != parent && !widget->isVisibleTo(parent)) continue;
        const QString text = widgetText(widget).trimmed();
        // Text ending in the one-character ellipsis is left out, a caption such as "More…"
        // included.
        if (!text.isEmpty() && !text.endsWith(QChar(0x2026))) texts << text;
    }
    // Sorted so that two lists compare equal whatever the order of the children; repeated texts
    // stay in.
    texts.sort();
    return texts;
}

QWidget *findByText(const QWidget *parent, const QString &text, CallSite where)
{
    QWidget *found = firstWithText(parent, text);
    if (!found)
        fail(QStringLiteral("no visible widget with the text \"%1\" under %2")
                 .arg(text, describe(parent)),
             where);
    return found;
}

QString screenshotFolder()
{
    const QString folder = qEnvironmentVariable("MIRVANTO_SCREENSHOT_DIR");
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget) {
        qWarning("saveScreenshot: null widget");
        return {};
    }
    const QString folder = screenshotFolder();
    if (!QDir().mkpath(folder)) {
        qWarning("saveScreenshot: cannot make %s", qPrintable(folder));
        return {};
    }
    QString safeName = name;
    // "list/a b" becomes "list_a_b", so a slash cannot point into another folder. Names that
    // differ only in replaced characters share one file, and the later picture overwrites the
    // earlier.
    safeName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    const QString path = QDir(folder).filePath(safeName + QStringLiteral(".png"));
    // A widget that was never shown has not laid out its children yet, and a layout inside it
    // (a scroll area's page, a panel added a moment ago) lays itself out only when its posted
    // request is served: the picture shows the window as it settles, not a passing frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout *layout = widget->layout()) layout->activate();
    // The fastest zlib level: the same pixels, in a few times less time than the default
    // level, for a file a little larger (quality 80 is compression level 1 for PNG).
    if (!widget->grab().save(path, "PNG", 80)) {
        qWarning("saveScreenshot: cannot write %s", qPrintable(path));
        return {};
    }
    return path;
}

} // namespace mirvanto::test

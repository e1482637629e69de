/*
 * Watches the application's key events and picks out codes that arrive as a fast burst of keys, as
 * scanners send them. eventFilter() passes each key on once to handleKey(), where decide() says
 * whether the wedge takes it, and append() collects the characters. An end key or a quiet spell
 * closes the burst; holdsCode() then judges it by content and speed, and finishCode() emits
 * `scanned`. In the repair mode, the focused text field is remembered at the start of a burst and
 * put back once it proves to be a code.
 */
#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <chrono>

namespace mirvanto {

namespace {

// One clock shared by every wedge; while it is empty, now() uses the steady clock.
TilloraKeyboardWedge::Clock &clockOverride()
{
    static TilloraKeyboardWedge::Clock clock;
    return clock;
}

// The text editing widget that `widget` is, or holds as its editor.
QWidget *textEditorOf(QWidget *widget)
{
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget) ||
        qobject_cast<QTextEdit *>(widget))
        return widget;
    // The line edit is looked up as a child, because QAbstractSpinBox keeps its own accessor
    // protected.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        return spin->findChild<QLineEdit *>();
    // lineEdit() is null for a combo box that is not editable, so such a box does not count as a
    // text input.
    if (auto *combo = qobject_cast<QComboBox *>(widget)) return combo->lineEdit();
    return nullptr;
}

} // namespace

TilloraKeyboardWedge::TilloraKeyboardWedge(QWidget *window, Settings settings, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_settings(std::move(settings))
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(m_settings.keyGapMs);
    m_pattern = QRegularExpression(m_settings.codePattern);
    connect(&m_idleTimer, &QTimer::timeout, this, &TilloraKeyboardWedge::onQuietSpell);
    // Installed on the application object, the filter sees keys before the focused control does,
    // whichever widget has the focus.
    if (qApp) qApp->installEventFilter(this);
}

TilloraKeyboardWedge::~TilloraKeyboardWedge()
{
    if (qApp) qApp->removeEventFilter(this);
}

void TilloraKeyboardWedge::setSettings(Settings settings)
{
    m_settings = std::move(settings);
    m_idleTimer.setInterval(m_settings.keyGapMs);
    m_pattern = QRegularExpression(m_settings.codePattern);
    // Drops a burst in progress, so that its keys are not judged by rules that were not in force
    // when they arrived.
    clear();
}

void TilloraKeyboardWedge::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) clear();
}

void TilloraKeyboardWedge::setActiveCondition(std::function<bool()> condition)
{
    m_activeCondition = std::move(condition);
}

bool TilloraKeyboardWedge::isActive() const
{
    if (!m_enabled || !m_window) return false;
    if (m_settings.ignoreTextInputs && focusedTextInput()) return false;
    return !m_activeCondition || m_activeCondition();
}

void TilloraKeyboardWedge::clear()
{
    take();
    clearSpill();
}

void TilloraKeyboardWedge::setClockForTests(Clock clock)
{
    clockOverride() = std::move(clock);
}

// Microseconds on a steady clock, so a change of the system time cannot stretch or shorten a
// burst. Settings are in milliseconds and are multiplied by 1000 where they are compared.
qint64 TilloraKeyboardWedge::now()
{
    if (const auto &clock = clockOverride()) return clock();
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TilloraKeyboardWedge::isEndKey(int key) const
{
    return m_settings.endKeys.contains(key);
}

bool TilloraKeyboardWedge::isClearKey(int key) const
{
    return m_settings.clearKeys.contains(key);
}

bool TilloraKeyboardWedge::isFirstReceiver(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !m_window) return false;
    // A key event travels from the control that receives it up to its parents; look at it
    // once, where it enters.
    if (QWidget *grabber = QWidget::keyboardGrabber()) {
        if (widget != grabber) return false;
    } else if (QWidget *focus = QApplication::focusWidget()) {
        if (widget != focus) return false;
    } else if (widget != widget->window()) {
        return false;
    }
    // The walk goes from window to window through the parents: a message box over a dialog over
    // this window is followed as box, dialog, window, and matches. A window without a parent ends
    // it.
    const QWidget *own = m_window->window();
    if (!m_settings.includeDialogs) return widget->window() == own;
    // The window, or a dialog opened over it.
    for (const QWidget *w = widget->window(); w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == own) return true;
    }
    return false;
}

std::optional<QChar> TilloraKeyboardWedge::collectedCharacter(const QKeyEvent *event) const
{
    const auto printable = [this](char16_t unit) {
        return unit >= m_settings.minUnit && unit <= m_settings.maxUnit;
    };
    const QString text = event->text();
    constexpr auto shortcutModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (m_settings.strictCharacters) {
        if (event->modifiers() & shortcutModifiers) return std::nullopt;
        if (text.size() == 1 && printable(text.at(0).unicode()) && text.at(0).unicode() != 127)
            return text.at(0);
        // One character outside the first plane: kept as a stand-in, so the burst is no code.
        if (text.size() == 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
            return QChar(QChar::ReplacementCharacter);
        return std::nullopt;
    }
    if (text.size() == 1 && printable(text.at(0).unicode())) return text.at(0);
    // A key without a typed character: its label (letter keys have upper-case labels), unless a
    // shortcut modifier is held, so copy and other shortcuts keep working.
    if (event->modifiers() & shortcutModifiers) return std::nullopt;
    // Qt's codes for letters and digits equal their characters, so key 65 gives "A". Keys such as
    // Shift or the arrows have codes above 0xFFFF and give nothing.
    const int key = event->key();
    if (key > 0 && key <= 0xFFFF && printable(char16_t(key))) return QChar(char16_t(key));
    return std::nullopt;
}

bool TilloraKeyboardWedge::isCode(const QString &text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < m_settings.minLength) return false;
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); }))
        return false;
    // The pattern may match anywhere in the text; one that must cover the whole code needs its own
    // anchors.
    return m_settings.codePattern.isEmpty() || m_pattern.match(trimmed).hasMatch();
}

bool TilloraKeyboardWedge::holdsCode() const
{
    // A space typed anywhere in the burst, even at its end, makes it words, not a code.
    if (std::any_of(m_buffer.begin(), m_buffer.end(), [](QChar c) { return c.isSpace(); }))
        return false;
    const QString code = m_buffer.trimmed();
    if (!isCode(code)) return false;
    // A limit of zero or less switches off both time checks, the total and the pace.
    if (m_settings.burstLimitMs <= 0) return true;
    if (!m_firstKeyUs || !m_lastKeyUs) return false;
    const qint64 elapsed = *m_lastKeyUs - *m_firstKeyUs;
    if (elapsed <= 0) return true;
    if (elapsed > qint64(m_settings.burstLimitMs) * 1000) return false;
    // Ten characters in 180 ms have 9 gaps, or 20 ms each, which passes when burstPaceMs is at
    // least 20. The lower bound of 1 avoids a division by zero for a single character; above 100
    // characters the count stays at 99.
    const qint64 gaps = std::clamp<qint64>(code.size() - 1, 1, 99);
    return double(elapsed / 1000) / double(gaps) <= m_settings.burstPaceMs;
}

// Must stay free of side effects, because one key press can be asked about twice, first as a
// shortcut override and then as the press. An end key is taken only when the buffer holds a code,
// so Enter after ordinary typing still reaches the control.
TilloraKeyboardWedge::Action TilloraKeyboardWedge::decide(const QKeyEvent *event) const
{
    const int key = event->key();
    if (isEndKey(key)) return holdsCode() ? Action::EndCode : Action::Pass;
    if (!m_settings.consumeKeys) return Action::Pass;
    if (isClearKey(key)) return Action::Consume;
    return collectedCharacter(event) ? Action::Consume : Action::Pass;
}

bool TilloraKeyboardWedge::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    if (!isFirstReceiver(watched)) return false;
    return handleKey(static_cast<QKeyEvent *>(event));
}

bool TilloraKeyboardWedge::handleKey(QKeyEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    if (m_settings.strictCharacters && event->isAutoRepeat()) return false;
    if (!isActive()) {
        // What was collected before the wedge became inactive must not join a later burst.
        if (type == QEvent::KeyPress && (!m_buffer.isEmpty() || m_spillTarget)) clear();
        return false;
    }

    const Action action = decide(event);
    if (type == QEvent::ShortcutOverride) {
        // Claim the keys the wedge will take, so no shortcut fires on them; the key press that
        // follows does the work.
        if (action == Action::Pass) return false;
        event->accept();
        return true;
    }

    const int key = event->key();
    switch (action) {
    case Action::EndCode:
        // take() empties the buffer before `scanned` is emitted, so a slot that opens a dialog and
        // handles new keys starts with a clean burst.
        finishCode(take());
        return true;
    case Action::Pass:
        if (isEndKey(key)) {
            take(); // no code: dropped, the key keeps its ordinary effect
            clearSpill();
        } else if (isClearKey(key)) {
            clear();
        } else if (const auto c = collectedCharacter(event)) {
            // Collected although the control receives the key as well; this is how characters
            // spill into a text field.
            append(*c);
        }
        return false;
    case Action::Consume:
        if (isClearKey(key)) {
            clear();
        } else if (const auto c = collectedCharacter(event)) {
            append(*c);
        }
        return true;
    }
    return false;
}

void TilloraKeyboardWedge::append(QChar c)
{
    const qint64 t = now();
    // Repeats the idle timer's rule, because a busy event loop can deliver a key before the
    // overdue timeout. With keyGapMs at 50, a key 60 ms after the last one starts a new burst.
    if (m_lastKeyUs && t - *m_lastKeyUs > qint64(m_settings.keyGapMs) * 1000) clear();
    // After the gap check and before the key reaches the field, so the copy holds the text as it
    // was before this burst.
    if (m_settings.repairSpill) captureSpillTarget();
    if (!m_firstKeyUs) m_firstKeyUs = t;
    m_buffer.append(c);
    m_lastKeyUs = t;
    m_idleTimer.start(m_settings.keyGapMs);
}

// Ends the burst and returns its text, but leaves the remembered field alone, since finishCode()
// still needs it. Callers that find no code must call clearSpill() themselves.
QString TilloraKeyboardWedge::take()
{
    const QString text = m_buffer.trimmed();
    m_buffer.clear();
    m_firstKeyUs.reset();
    m_lastKeyUs.reset();
    m_idleTimer.stop();
    return text;
}

void TilloraKeyboardWedge::finishCode(const QString &code)
{
    // The field is put back before the signal, so slots see the text from before the burst and
    // anything they write to the field is not overwritten.
    if (m_settings.repairSpill)
        restoreSpill();
    else
        clearSpill();
    Q_EMIT scanned(code);
}

void TilloraKeyboardWedge::onQuietSpell()
{
    if (!isActive()) {
        clear();
        return;
    }
    // Judged before take(), which wipes the buffer and the key times that holdsCode() reads.
    const bool code = m_settings.endsOnQuietSpell && holdsCode();
    const QString text = take();
    if (code)
        finishCode(text);
    else
        clearSpill();
}

// ---- Spill repair -------------------------------------------------------------------------

QWidget *TilloraKeyboardWedge::focusedTextInput()
{
    // Climbs from the focused widget as far as its window, so focus on an inner part of an editor
    // still finds the editor.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (QWidget *editor = textEditorOf(w)) return editor;
        if (w->isWindow()) break;
    }
    return nullptr;
}

bool TilloraKeyboardWedge::isExcluded(const QWidget *field) const
{
    const QWidget *exclude = m_settings.spillExclude;
    return exclude && (field == exclude || exclude->isAncestorOf(field));
}

void TilloraKeyboardWedge::captureSpillTarget()
{
    // Only the first capture of a burst counts; a later one would already contain spilled
    // characters.
    if (m_spillTarget) return;
    QWidget *target = focusedTextInput();
    if (!target || isExcluded(target)) return;
    m_spillTarget = target;
    m_spillSelectionStart = -1;
    m_spillSelectionLength = 0;
    if (auto *line = qobject_cast<QLineEdit *>(target)) {
        m_spillText = line->text();
        m_spillCursor = line->cursorPosition();
        if (line->hasSelectedText()) {
            m_spillSelectionStart = line->selectionStart();
            m_spillSelectionLength = int(line->selectedText().size());
        }
        return;
    }
    QTextCursor cursor;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
        m_spillText = plain->toPlainText();
        cursor = plain->textCursor();
    } else if (auto *rich = qobject_cast<QTextEdit *>(target)) {
        m_spillText = rich->toPlainText();
        cursor = rich->textCursor();
    }
    m_spillCursor = cursor.position();
    if (cursor.hasSelection()) {
        m_spillSelectionStart = cursor.selectionStart();
        m_spillSelectionLength = cursor.selectionEnd() - cursor.selectionStart();
    }
}

// Puts back the whole remembered text. A field with "abc" that grew to "abc12345" during the burst
// reads "abc" again, and a selection that the first character replaced is selected again.
void TilloraKeyboardWedge::restoreSpill()
{
    // Null when the field was destroyed during the burst; nothing is restored then.
    QWidget *target = m_spillTarget;
    if (target && !isExcluded(target)) {
        if (auto *line = qobject_cast<QLineEdit *>(target)) {
            // The text goes first, because setText() moves the cursor to the end and drops the
            // selection.
            line->setText(m_spillText);
            if (m_spillSelectionStart >= 0)
                line->setSelection(m_spillSelectionStart, m_spillSelectionLength);
            else
                line->setCursorPosition(m_spillCursor);
        } else {
            auto restoreCursor = [this](QTextCursor cursor) {
                if (m_spillSelectionStart >= 0) {
                    // The first call moves anchor and position together, the second only the
                    // position. A start of 2 and a length of 3 select characters 2 to 4, with the
                    // cursor at 5.
                    cursor.setPosition(m_spillSelectionStart);
                    cursor.setPosition(m_spillSelectionStart + m_spillSelectionLength,
                                       QTextCursor::KeepAnchor);
                } else {
                    cursor.setPosition(std::min<int>(m_spillCursor, int(m_spillText.size())));
                }
                return cursor;
            };
            if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
                plain->setPlainText(m_spillText);
                plain->setTextCursor(restoreCursor(plain->textCursor()));
            } else if (auto *rich = qobject_cast<QTextEdit *>(target)) {
                rich->setPlainText(m_spillText);
                rich->setTextCursor(restoreCursor(rich->textCursor()));
            }
        }
    }
    clearSpill();
}

void TilloraKeyboardWedge::clearSpill()
{
    // Clears only the QPointer; the field itself is not deleted.
    m_spillTarget.clear();
    m_spillText.clear();
    m_spillCursor = 0;
    m_spillSelectionStart = -1;
    m_spillSelectionLength = 0;
}

} // namespace mirvanto

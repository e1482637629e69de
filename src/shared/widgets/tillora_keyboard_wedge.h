#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace mirvanto {

// Captures the codes a keyboard-wedge barcode scanner types into a window: a burst of printable
// characters typed faster than the key gap, usually ended by Enter or Tab. The one mechanism for
// scanners: the scan field, the products page and the product editor use it, each with its own
// settings.
//
// One object watches every key event of the application before it reaches the focused control
// (an application event filter) and reacts only to events of `window`'s own window (and, with
// `includeDialogs`, of dialogs opened over it), and only while it is active (enabled, when given
// the active condition holds, and with `ignoreTextInputs` no text field has the focus). While
// active it collects printable characters; Escape/Backspace/Delete clear the buffer. When the
// burst ends with an end key or a quiet spell of `keyGapMs`, it emits `scanned` with the code
// when it is one (at least `minLength` characters, no whitespace and, with a burst limit, typed
// fast enough; a burst that holds a collected space is never one). An end key that does not end a
// code keeps its ordinary effect. Shortcuts (Ctrl/Alt/Meta combinations) pass through.
//
// `consumeKeys`: the collected characters and the clearing keys are taken from the focused
// control (a scan box); without it they reach it as typing and only the end key of a code is
// taken (a page that also lets the user type).
//
// `repairSpill`: a scanner types into whatever text field has the focus. The field's text and
// cursor are remembered before the burst's first character and put back when the burst turns
// out to be a code (never for `spillExclude`, the field the code is meant for).
//
// The figures are parameters so each screen can use its own; time comes from a clock that tests
// can replace.
class TilloraKeyboardWedge : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        int keyGapMs = 450;    // a longer pause starts a new code; also the quiet spell
        char16_t minUnit = 33; // collected code units, inclusive
        char16_t maxUnit = 126;
        int minLength = 4; // shortest code
        // Keys that end a code.
        QList<int> endKeys{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab};
        bool consumeKeys = true;
        // Inactive while a text field (line edit, text edit, editable box) has the focus.
        bool ignoreTextInputs = false;
        // Dialogs opened over the window count as the window.
        bool includeDialogs = false;
        // When above 0: a code also needs its whole burst within this span, at no more than
        // `burstPaceMs` per gap on average.
        int burstLimitMs = 0;
        double burstPaceMs = 0;
        bool repairSpill = false;
        QPointer<QWidget> spillExclude;
        // A quiet spell of `keyGapMs` ends a code; without it the spell only drops the buffer,
        // and a code needs its end key.
        bool endsOnQuietSpell = true;
        // Keys that drop the buffer.
        QList<int> clearKeys{Qt::Key_Escape, Qt::Key_Backspace, Qt::Key_Delete};
        // When not empty, a code must match this pattern whole as well.
        QString codePattern;
        // Only the event's own character is collected (no key labels), nothing while Control,
        // Alt or Meta is held, no DEL, and key repeats are left alone.
        bool strictCharacters = false;
    };
    // Monotonic microseconds.
    using Clock = std::function<qint64()>;

    explicit TilloraKeyboardWedge(QWidget *window, Settings settings, QObject *parent = nullptr);
    explicit TilloraKeyboardWedge(QWidget *window, QObject *parent = nullptr)
        : TilloraKeyboardWedge(window, Settings{}, parent)
    {}
    ~TilloraKeyboardWedge() override;

    const Settings &settings() const { return m_settings; }
    // New settings; the buffer and a remembered spill are dropped.
    void setSettings(Settings settings);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // Extra condition checked at every key and when the quiet spell ends (for example "the
    // scan box has focus"). None: active whenever enabled.
    void setActiveCondition(std::function<bool()> condition);
    bool isActive() const;

    // The characters collected so far.
    QString buffer() const { return m_buffer; }
    bool isCollecting() const { return !m_buffer.isEmpty(); }
    // Drops the buffer and a remembered spill.
    void clear();

    // What the filter does with a key event that entered this wedge's window: true when it took
    // the event (tests and hosts that route key events themselves call it).
    bool handleKey(QKeyEvent *event);
    // One collected character, as a key would add it (a stale burst is dropped first).
    void append(QChar c);
    // Whether the buffer holds a code (with the burst test when the settings have one).
    bool holdsCode() const;
    // The buffer, trimmed; the buffer and its times are reset.
    QString take();

    // At least `minLength` characters after trimming, no whitespace inside and, with a
    // `codePattern`, matching it.
    bool isCode(const QString &text) const;
    // The event's one character under the settings' range, else the key's label (unless a
    // shortcut modifier is held), else none.
    std::optional<QChar> collectedCharacter(const QKeyEvent *event) const;
    // The text field with the keyboard focus (a line edit, a text edit, the editor of a spin box
    // or an editable combo box), or the one around the focused widget; nullptr for none.
    static QWidget *focusedTextInput();

    // Spill repair (see above); the wedge calls these itself when `repairSpill` is on.
    void captureSpillTarget();
    void restoreSpill();
    void clearSpill();
    QWidget *spillTarget() const { return m_spillTarget; }

    // Tests: replaces the clock of every wedge (none restores the steady clock).
    static void setClockForTests(Clock clock);

Q_SIGNALS:
    // A burst that is a code ended; `code` is trimmed.
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Action { Pass, Consume, EndCode };
    Action decide(const QKeyEvent *event) const;
    bool isFirstReceiver(QObject *watched) const;
    bool isEndKey(int key) const;
    bool isClearKey(int key) const;
    // `spillExclude` or a field inside it.
    bool isExcluded(const QWidget *field) const;
    void finishCode(const QString &code);
    void onQuietSpell();
    static qint64 now();

    QPointer<QWidget> m_window;
    Settings m_settings;
    bool m_enabled = true;
    std::function<bool()> m_activeCondition;
    QString m_buffer;
    std::optional<qint64> m_firstKeyUs;
    std::optional<qint64> m_lastKeyUs;
    QTimer m_idleTimer;
    QRegularExpression m_pattern;

    QPointer<QWidget> m_spillTarget;
    QString m_spillText;
    int m_spillCursor = 0;
    int m_spillSelectionStart = -1;
    int m_spillSelectionLength = 0;
};

} // namespace mirvanto

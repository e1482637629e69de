#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace mirvanto {

// Captures the codes a keyboard-wedge barcode scanner types into a window: a burst of printable
// characters typed faster than the key gap, usually ended by Enter or Tab.
//
// One object watches every key event of the application before it reaches the focused control
// (an application event filter) and reacts only to events of `window`'s own window, and only
// while it is active (enabled and, when given, the active condition holds). While active it
// collects printable characters, swallows Escape/Backspace/Delete (they clear the buffer) and,
// when the burst ends with an end key or a quiet spell of `keyGapMs`, emits `scanned` with the
// code when it is one (at least `minLength` characters, no whitespace). An end key that does not
// end a code keeps its ordinary effect. Shortcuts (Ctrl/Alt/Meta combinations) pass through.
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
    };
    // Monotonic microseconds.
    using Clock = std::function<qint64()>;

    explicit TilloraKeyboardWedge(QWidget *window, Settings settings, QObject *parent = nullptr);
    explicit TilloraKeyboardWedge(QWidget *window, QObject *parent = nullptr)
        : TilloraKeyboardWedge(window, Settings{}, parent)
    {}
    ~TilloraKeyboardWedge() override;

    const Settings &settings() const { return m_settings; }

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // Extra condition checked at every key and when the quiet spell ends (for example "the
    // scan box has focus"). None: active whenever enabled.
    void setActiveCondition(std::function<bool()> condition);
    bool isActive() const;

    // The characters collected so far.
    QString buffer() const { return m_buffer; }
    void clear();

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
    std::optional<QChar> collectedCharacter(const QKeyEvent *event) const;
    void append(QChar c);
    QString take();
    bool isCode(const QString &text) const;
    void onQuietSpell();
    static qint64 now();

    QPointer<QWidget> m_window;
    Settings m_settings;
    bool m_enabled = true;
    std::function<bool()> m_activeCondition;
    QString m_buffer;
    std::optional<qint64> m_lastKeyUs;
    QTimer m_idleTimer;
};

} // namespace mirvanto

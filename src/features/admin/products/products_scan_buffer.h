#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace mirvanto {

// The characters of a barcode scan in progress on the products page, and the tests that tell a
// scanner's burst from a person typing.
//
// A character that comes more than 120 ms after the previous one starts a new burst; a burst
// with no new character for 120 ms is over (`idle` is emitted, and the owner judges it with
// looksLikeScan() and takes it). A code is at least 4 characters without whitespace; the burst
// test (used while the product editor is open) also asks for the whole burst within 420 ms at
// no more than 55 ms per gap on average.
//
// Spill repair: a scanner types into whatever text field has the focus. captureSpillTarget()
// remembers that field's text and cursor before the burst's first character, and restoreSpill()
// puts them back once the burst turned out to be a scan.
class ProductsScanBuffer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kKeyGapMs = 120;
    static constexpr int kIdleMs = 120;
    static constexpr int kMinLength = 4;
    static constexpr qint64 kBurstLimitUs = 420'000;
    static constexpr double kBurstPaceMs = 55.0;

    // Microseconds of a steady clock.
    using Clock = std::function<qint64()>;

    explicit ProductsScanBuffer(QObject *parent = nullptr);

    // Tests: replaces the clock (none restores the steady clock).
    void setClock(Clock clock);

    // The event's one character when it is printable ASCII without the space (33 to 126), else
    // the key's label under the same rule, else none.
    static std::optional<QChar> eventCharacter(const QKeyEvent *event);
    // At least 4 characters after trimming and no whitespace inside.
    static bool looksLikeBarcode(const QString &text);

    void append(QChar c);
    // A character typed while a text field may have the focus: a stale burst is dropped first,
    // then the focused field is remembered for spill repair, then `c` is appended.
    void appendCapturingSpill(QChar c, QWidget *exclude = nullptr);
    // Whether the buffer holds a code; with `requireBurst` also whether it came fast enough.
    bool looksLikeScan(bool requireBurst) const;
    // The buffer, trimmed; the buffer, its times and the idle timer are reset.
    QString take();
    // Resets like take(), and forgets a remembered spill target.
    void clear();

    QString buffer() const { return m_buffer; }
    bool isCollecting() const { return !m_buffer.isEmpty(); }

    // The text field with the keyboard focus (a line edit, a text edit, the editor of a spin
    // box or an editable combo box), or the one around the focused widget; nullptr for none.
    static QWidget *focusedTextInput();
    // Remembers the focused text field and its text and cursor, unless one is remembered or the
    // focused field is `exclude`.
    void captureSpillTarget(QWidget *exclude = nullptr);
    // Puts the remembered field back as it was (unless it is `exclude`), then forgets it.
    void restoreSpill(QWidget *exclude = nullptr);
    void clearSpill();
    QWidget *spillTarget() const { return m_spillTarget; }

Q_SIGNALS:
    // The burst has had no new character for 120 ms.
    void idle();

private:
    qint64 now() const;
    bool isStale(qint64 t) const;

    Clock m_clock;
    QString m_buffer;
    std::optional<qint64> m_firstKeyUs;
    std::optional<qint64> m_lastKeyUs;
    QTimer m_idleTimer;

    QPointer<QWidget> m_spillTarget;
    QString m_spillText;
    int m_spillCursor = 0;
    int m_spillSelectionStart = -1;
    int m_spillSelectionLength = 0;
};

} // namespace mirvanto

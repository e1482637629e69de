/*
 * Collects typed characters and judges by their shape and pace whether a barcode scanner sent
 * them. Alongside the buffer it keeps a snapshot of the text field that had the focus when the
 * burst began, so characters that spilled into it can be undone. take empties the buffer but
 * leaves the snapshot, so restoreSpill can still follow it; clear drops both.
 */
#include "features/admin/products/products_scan_buffer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace mirvanto {

namespace {

// ASCII without the space and control characters.
bool isPrintable(char16_t unit)
{
    return unit >= 33 && unit <= 126;
}

// Microseconds since the first call, from a timer that does not follow changes of the system time.
qint64 steadyMicros()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed() / 1000;
}

// The text editing widget that `widget` is, or holds as its editor.
QWidget *textEditorOf(QWidget *widget)
{
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget) ||
        qobject_cast<QTextEdit *>(widget))
        return widget;
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        return spin->findChild<QLineEdit *>();
    // Null for a combo box that is not editable; focusedTextInput then goes on to the parent.
    if (auto *combo = qobject_cast<QComboBox *>(widget)) return combo->lineEdit();
    return nullptr;
}

} // namespace

ProductsScanBuffer::ProductsScanBuffer(QObject *parent)
    : QObject(parent)
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &ProductsScanBuffer::idle);
}

void ProductsScanBuffer::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 ProductsScanBuffer::now() const
{
    return m_clock ? m_clock() : steadyMicros();
}

std::optional<QChar> ProductsScanBuffer::eventCharacter(const QKeyEvent *event)
{
    const QString text = event->text();
    // The text comes first because it keeps the case: the A key has the same key code for "a" and
    // "A".
    if (text.size() == 1 && isPrintable(text.at(0).unicode())) return text.at(0);
    const int key = event->key();
    // The range check must precede the cast. Qt::Key_Control is 0x01000021, which cut to 16 bits
    // would pass as "!".
    if (key > 0 && key <= 0xFFFF && isPrintable(char16_t(key))) return QChar(char16_t(key));
    return std::nullopt;
}

bool ProductsScanBuffer::looksLikeBarcode(const QString &text)
{
    const QString s = text.trimmed();
    if (s.size() < kMinLength) return false;
    return std::none_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
}

// An empty buffer is never stale, and a gap of exactly kKeyGapMs still belongs to the burst.
bool ProductsScanBuffer::isStale(qint64 t) const
{
    return m_lastKeyUs && t - *m_lastKeyUs > qint64(kKeyGapMs) * 1000;
}

// Call this before the field handles the key, or the snapshot would already hold the character.
// Stale input is cleared first because captureSpillTarget keeps an existing snapshot, which would
// then date from an older burst.
void ProductsScanBuffer::appendCapturingSpill(QChar c, QWidget *exclude)
{
    if (isStale(now())) clear();
    captureSpillTarget(exclude);
    append(c);
}

void ProductsScanBuffer::append(QChar c)
{
    const qint64 t = now();
    if (isStale(t)) clear();
    if (!m_firstKeyUs) m_firstKeyUs = t;
    m_buffer.append(c);
    m_lastKeyUs = t;
    m_idleTimer.start();
}

bool ProductsScanBuffer::looksLikeScan(bool requireBurst) const
{
    const QString s = m_buffer.trimmed();
    if (!looksLikeBarcode(s)) return false;
    if (!requireBurst) return true;
    if (!m_firstKeyUs || !m_lastKeyUs) return false;
    const qint64 elapsed = *m_lastKeyUs - *m_firstKeyUs;
    // Keys that arrive within the same clock tick count as a scan.
    if (elapsed <= 0) return true;
    if (elapsed > kBurstLimitUs) return false;
    // Thirteen characters have 12 gaps, so 120,000 µs between first and last key average 10 ms.
    // The lower bound avoids a division by zero for a single character.
    const qint64 gaps = std::clamp<qint64>(s.size() - 1, 1, 99);
    const double average = double(elapsed / 1000) / double(gaps);
    return average <= kBurstPaceMs;
}

QString ProductsScanBuffer::take()
{
    const QString text = m_buffer.trimmed();
    m_buffer.clear();
    m_firstKeyUs.reset();
    m_lastKeyUs.reset();
    m_idleTimer.stop();
    return text;
}

void ProductsScanBuffer::clear()
{
    take();
    clearSpill();
}

// The focus may sit on a widget inside a spin or combo box, so the parents are tried too, up to
// and including the window.
QWidget *ProductsScanBuffer::focusedTextInput()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (QWidget *editor = textEditorOf(w)) return editor;
        if (w->isWindow()) break;
    }
    return nullptr;
}

void ProductsScanBuffer::captureSpillTarget(QWidget *exclude)
{
    // Only the first call of a burst takes the snapshot; by the next key the field may already
    // contain spilled characters.
    if (m_spillTarget) return;
    QWidget *target = focusedTextInput();
    if (!target || target == exclude) return;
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

// Puts the field back as it was, unless it is `exclude`. The snapshot is dropped either way, so a
// second call does nothing.
void ProductsScanBuffer::restoreSpill(QWidget *exclude)
{
    QWidget *target = m_spillTarget;
    if (target && target != exclude) {
        if (auto *line = qobject_cast<QLineEdit *>(target)) {
            // Setting the text moves the cursor and drops the selection, so these are restored
            // afterwards.
            line->setText(m_spillText);
            if (m_spillSelectionStart >= 0)
                line->setSelection(m_spillSelectionStart, m_spillSelectionLength);
            else
                line->setCursorPosition(m_spillCursor);
        } else {
            // Works on a copy of the cursor, so the widget changes only through setTextCursor. The
            // first setPosition places the anchor and the second extends the selection from it.
            auto restoreCursor = [this](QTextCursor cursor) {
                if (m_spillSelectionStart >= 0) {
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

void ProductsScanBuffer::clearSpill()
{
    m_spillTarget.clear();
    m_spillText.clear();
    m_spillCursor = 0;
    m_spillSelectionStart = -1;
    m_spillSelectionLength = 0;
}

} // namespace mirvanto

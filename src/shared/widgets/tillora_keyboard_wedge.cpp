#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QApplication>
#include <QKeyEvent>

#include <chrono>

namespace mirvanto {

namespace {

TilloraKeyboardWedge::Clock &clockOverride()
{
    static TilloraKeyboardWedge::Clock clock;
    return clock;
}

bool isEndKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab;
}

bool isClearKey(int key)
{
    return key == Qt::Key_Escape || key == Qt::Key_Backspace || key == Qt::Key_Delete;
}

} // namespace

TilloraKeyboardWedge::TilloraKeyboardWedge(QWidget *window, Settings settings, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_settings(settings)
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(m_settings.keyGapMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &TilloraKeyboardWedge::onQuietSpell);
    if (qApp) qApp->installEventFilter(this);
}

TilloraKeyboardWedge::~TilloraKeyboardWedge()
{
    if (qApp) qApp->removeEventFilter(this);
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
    return !m_activeCondition || m_activeCondition();
}

void TilloraKeyboardWedge::clear()
{
    m_buffer.clear();
    m_lastKeyUs.reset();
    m_idleTimer.stop();
}

void TilloraKeyboardWedge::setClockForTests(Clock clock)
{
    clockOverride() = std::move(clock);
}

qint64 TilloraKeyboardWedge::now()
{
    if (const auto &clock = clockOverride()) return clock();
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TilloraKeyboardWedge::isFirstReceiver(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !m_window || widget->window() != m_window->window()) return false;
    // A key event travels from the control that receives it up to its parents; look at it
    // once, where it enters.
    if (QWidget *grabber = QWidget::keyboardGrabber()) return widget == grabber;
    if (QWidget *focus = QApplication::focusWidget()) return widget == focus;
    return widget == widget->window();
}

std::optional<QChar> TilloraKeyboardWedge::collectedCharacter(const QKeyEvent *event) const
{
    const auto printable = [this](char16_t unit) {
        return unit >= m_settings.minUnit && unit <= m_settings.maxUnit;
    };
    const QString text = event->text();
    if (text.size() == 1 && printable(text.at(0).unicode())) return text.at(0);
    // A key without a typed character: its label (letter keys have upper-case labels), unless a
    // shortcut modifier is held, so copy and other shortcuts keep working.
    constexpr auto shortcutModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->modifiers() & shortcutModifiers) return std::nullopt;
    const int key = event->key();
    if (key > 0 && key <= 0xFFFF && printable(char16_t(key))) return QChar(char16_t(key));
    return std::nullopt;
}

bool TilloraKeyboardWedge::isCode(const QString &text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < m_settings.minLength) return false;
    for (const QChar c : trimmed) {
        if (c.isSpace()) return false;
    }
    return true;
}

TilloraKeyboardWedge::Action TilloraKeyboardWedge::decide(const QKeyEvent *event) const
{
    const int key = event->key();
    if (isEndKey(key)) return isCode(m_buffer) ? Action::EndCode : Action::Pass;
    if (isClearKey(key)) return Action::Consume;
    return collectedCharacter(event) ? Action::Consume : Action::Pass;
}

bool TilloraKeyboardWedge::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    if (!isFirstReceiver(watched)) return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);

    if (!isActive()) {
        if (type == QEvent::KeyPress && !m_buffer.isEmpty()) clear();
        return false;
    }

    const Action action = decide(keyEvent);
    if (type == QEvent::ShortcutOverride) {
        // Claim the keys the wedge will take, so no shortcut fires on them; the key press that
        // follows does the work.
        if (action == Action::Pass) return false;
        keyEvent->accept();
        return true;
    }

    const int key = keyEvent->key();
    switch (action) {
    case Action::EndCode: {
        const QString code = take();
        Q_EMIT scanned(code);
        return true;
    }
    case Action::Pass:
        if (isEndKey(key)) take(); // too short: dropped, the key keeps its ordinary effect
        return false;
    case Action::Consume:
        if (isClearKey(key)) {
            clear();
        } else if (const auto c = collectedCharacter(keyEvent)) {
            append(*c);
        }
        return true;
    }
    return false;
}

void TilloraKeyboardWedge::append(QChar c)
{
    const qint64 t = now();
    if (m_lastKeyUs && t - *m_lastKeyUs > qint64(m_settings.keyGapMs) * 1000) {
        m_buffer.clear();
    }
    m_buffer.append(c);
    m_lastKeyUs = t;
    m_idleTimer.start(m_settings.keyGapMs);
}

QString TilloraKeyboardWedge::take()
{
    const QString text = m_buffer.trimmed();
    clear();
    return text;
}

void TilloraKeyboardWedge::onQuietSpell()
{
    if (!isActive()) {
        clear();
        return;
    }
    const QString text = take();
    if (isCode(text)) Q_EMIT scanned(text);
}

} // namespace mirvanto

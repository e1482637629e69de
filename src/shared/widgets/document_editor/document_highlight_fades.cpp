/*
 * Keeps one fade per row position and works out its colour from a start time whenever asked.
 * sync() starts and ends fades to match the lines; a 16 ms timer then runs tick(), which lists the
 * rows still moving and emits changed(). Progress comes from the clock and not from counted ticks,
 * so a late tick does not stretch a fade.
 */
#include "shared/widgets/document_editor/document_highlight_fades.h"

#include <QEasingCurve>

namespace mirvanto {

namespace {

std::function<qint64()> &testClock()
{
    static std::function<qint64()> clock;
    return clock;
}

} // namespace

DocumentHighlightFades::DocumentHighlightFades(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &DocumentHighlightFades::tick);
}

void DocumentHighlightFades::setClockForTests(std::function<qint64()> clock)
{
    testClock() = std::move(clock);
}

qint64 DocumentHighlightFades::now()
{
    if (testClock()) return testClock()();
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

void DocumentHighlightFades::sync(const QList<TilloraDocumentLine> &lines)
{
    const qint64 t = now();
    m_fades.resize(lines.size());
    bool started = false;
    for (int i = 0; i < lines.size(); ++i) {
        const TilloraDocumentLine &line = lines[i];
        Fade &fade = m_fades[i];
        // The key and start time stay, so the same key coming back later does not start the fade
        // again.
        if (!line.highlightColor) {
            fade.active = false;
            continue;
        }
        if (!fade.seen || fade.key != line.highlightKey) {
            fade.startedAt = t;
            fade.seen = true;
            fade.done = false;
            started = true;
        }
        fade.key = line.highlightKey;
        fade.color = *line.highlightColor;
        fade.active = true;
    }
    if (started && !m_timer.isActive()) m_timer.start();
}

std::optional<double> DocumentHighlightFades::progressAt(int row) const
{
    if (row < 0 || row >= m_fades.size() || !m_fades[row].active) return std::nullopt;
    const qint64 elapsed = now() - m_fades[row].startedAt;
    return std::clamp(double(elapsed) / kDurationMs, 0.0, 1.0);
}

std::optional<QColor> DocumentHighlightFades::colorAt(int row) const
{
    const std::optional<double> progress = progressAt(row);
    if (!progress || *progress >= 1.0) return std::nullopt;
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    QColor color = m_fades[row].color;
    // Halfway, at 800 ms, the curve gives 1 - 0.5^3 = 0.875, which leaves 12.5 % of the colour's
    // own alpha.
    color.setAlphaF(float(color.alphaF() * (1.0 - curve.valueForProgress(*progress))));
    return color;
}

void DocumentHighlightFades::tick()
{
    bool running = false;
    m_moved.clear();
    for (int i = 0; i < m_fades.size(); ++i) {
        Fade &fade = m_fades[i];
        const std::optional<double> progress = progressAt(i);
        if (!progress || fade.done) continue;
        // A fade that has just reached 1 is still listed once, so the views can paint its tint
        // away; done keeps it out afterwards.
        m_moved.append(i);
        if (*progress < 1.0)
            running = true;
        else
            fade.done = true;
    }
    if (!m_moved.isEmpty()) Q_EMIT changed();
    if (!running) m_timer.stop();
}

} // namespace mirvanto

#pragma once

#include "shared/widgets/document_editor/tillora_document_line.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

namespace mirvanto {

// The highlight fades of the lines, by position: a line with a highlight colour starts in it
// and fades to transparent over 1600 ms (ease-out cubic). A redraw with the same highlight key
// leaves a running or finished fade alone; a new key starts it again. Both line forms (table and
// narrow list) read the same fades, so switching forms does not flash the lines again.
class DocumentHighlightFades : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1600;

    explicit DocumentHighlightFades(QObject *parent = nullptr);

    // Takes the lines of a redraw.
    void sync(const QList<TilloraDocumentLine> &lines);
    // The colour painted behind row `row` now; none when there is nothing to paint.
    std::optional<QColor> colorAt(int row) const;
    // The fade's progress of a row, 0 (just started) to 1 (done); none without a fade.
    std::optional<double> progressAt(int row) const;
    bool isRunning() const { return m_timer.isActive(); }
    // The rows whose colour the last `changed` moved (only those need painting again).
    const QList<int> &movedRows() const { return m_moved; }

    // Tests: the clock the fades read, in milliseconds (none: a real clock).
    static void setClockForTests(std::function<qint64()> clock);

Q_SIGNALS:
    // A fade moved; the views repaint.
    void changed();

private:
    struct Fade
    {
        QVariant key;
        QColor color;
        bool active = false; // the line has a highlight colour now
        bool seen = false;   // a fade ran at this position
        bool done = false;   // its last frame was reported
        qint64 startedAt = 0;
    };

    static qint64 now();
    void tick();

    QList<Fade> m_fades;
    QList<int> m_moved;
    QTimer m_timer;
};

} // namespace mirvanto

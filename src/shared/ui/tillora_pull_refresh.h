#pragma once

#include <QObject>

#include <functional>

class QAbstractScrollArea;

namespace mirvanto {

// Pull-to-refresh for a scrolling list: a wheel turned up, or a touch pad pulled down, while the
// list already stands at its top asks `refresh` once. While `busy` says a load still runs a pull
// does nothing, so a flick of the wheel that sends many steps asks only once; one touch-pad
// gesture asks at most once whatever `busy` says.
class TilloraPullRefresh : public QObject
{
    Q_OBJECT
public:
    // Owned by `area`.
    static TilloraPullRefresh *install(QAbstractScrollArea *area, std::function<void()> refresh,
                                       std::function<bool()> busy = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TilloraPullRefresh(QAbstractScrollArea *area, std::function<void()> refresh,
                       std::function<bool()> busy);

    QAbstractScrollArea *m_area;
    // Kept apart from the area: events still reach the viewport while the area is destroyed.
    QObject *m_viewport;
    std::function<void()> m_refresh;
    std::function<bool()> m_busy;
    bool m_gestureUsed = false;
};

} // namespace mirvanto

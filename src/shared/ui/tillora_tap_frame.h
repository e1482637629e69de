#pragma once

#include <QFrame>

#include <functional>

class QMouseEvent;

namespace mirvanto {

// A frame that runs an action when it is clicked: the left button released inside it. Rows,
// cards and chips that open something take it instead of a frame of their own.
class TilloraTapFrame : public QFrame
{
public:
    explicit TilloraTapFrame(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

} // namespace mirvanto

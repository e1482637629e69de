#pragma once

#include <QFrame>

#include <functional>

class QMouseEvent;

namespace mirvanto {

// A frame that runs an action when it is clicked: the left button released inside it. Rows,
// cards and chips that open something take it instead of a frame of their own. Without an
// action it is a plain frame, and only a frame with one shows the pointing hand.
class TilloraTapFrame : public QFrame
{
public:
    explicit TilloraTapFrame(std::function<void()> onTap, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

} // namespace mirvanto

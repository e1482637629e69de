#pragma once

#include <QWidget>

namespace mirvanto {

// The face of a header control that opens something (the branch and currency selectors): it
// tracks hover and press for its painting and activates on a left click released inside it, or
// on Return, Enter, Space or Down, whenever it can activate.
class TilloraPressableFace : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraPressableFace(QWidget *parent = nullptr);

protected:
    // Whether a click or a key activates the face now.
    virtual bool canActivate() const = 0;
    virtual void activateFace() = 0;

    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace mirvanto

/*
 * Turns mouse and key input into activateFace() calls for subclasses, asking canActivate() each
 * time. Hover and press flags change here, each change followed by a repaint request.
 */
#include "shared/widgets/tillora_pressable_face.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace mirvanto {

TilloraPressableFace::TilloraPressableFace(QWidget *parent)
    : QWidget(parent)
{}

void TilloraPressableFace::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && canActivate()) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void TilloraPressableFace::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    // The press must have started here and canActivate() is asked again, since the answer may have
    // changed while the button was held. Dragging out before releasing cancels.
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()) && canActivate())
        activateFace();
    QWidget::mouseReleaseEvent(event);
}

void TilloraPressableFace::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Down:
        // An activating key is consumed; otherwise the base class gets it.
        if (canActivate()) {
            activateFace();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TilloraPressableFace::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TilloraPressableFace::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace mirvanto

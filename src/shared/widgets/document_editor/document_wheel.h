#pragma once

class QWheelEvent;
class QWidget;

namespace mirvanto {

// The lines views never scroll themselves: the page scrolls them as a whole. Hands a wheel
// event that reached `view` to the scroll area above it (a synthetic event would otherwise not
// travel up to it).
void forwardWheelToPage(QWidget *view, QWheelEvent *event);

} // namespace mirvanto

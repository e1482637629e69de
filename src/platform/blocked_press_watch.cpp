#include "platform/blocked_press_watch.h"

#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <utility>

namespace mirvanto {

BlockedPressWatch::BlockedPressWatch(QWidget *window, std::function<void()> pressed)
    : m_window(window ? window->window() : nullptr)
    , m_pressed(std::move(pressed))
{
    if (QCoreApplication *app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

BlockedPressWatch::~BlockedPressWatch()
{
    if (QCoreApplication *app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool BlockedPressWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != QByteArrayLiteral("xcb_generic_event_t") || !m_window || !m_pressed)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_BUTTON_PRESS) return false;
    const auto *press = reinterpret_cast<const xcb_button_press_event_t *>(event);
    // Buttons 4 to 7 are the wheel's turns, not presses.
    if (press->detail < 1 || press->detail > 3) return false;
    if (!m_window->windowHandle() || press->event != xcb_window_t(m_window->winId())) return false;
    // After the event: the callback may close the dialog and end this watch.
    QTimer::singleShot(0, m_window, m_pressed);
    return false;
}

} // namespace mirvanto

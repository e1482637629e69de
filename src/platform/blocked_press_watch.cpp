#include "platform/blocked_press_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

namespace mirvanto {

namespace {

// The head of an XInput 2 device event as it comes on the wire (Qt reads the mouse through
// XInput 2 where the server has it).
struct Xi2DeviceEvent
{
    uint8_t responseType;
    uint8_t extension;
    uint16_t sequence;
    uint32_t length;
    uint16_t eventType;
    uint16_t deviceId;
    uint32_t time;
    uint32_t detail;
    uint32_t root;
    uint32_t event;
    uint32_t child;
};
constexpr uint16_t kXi2ButtonPress = 4;

// The major opcode of the XInput extension on the application's connection; 0 without it.
uint8_t xinputOpcode()
{
    static std::optional<uint8_t> opcode;
    if (opcode) return *opcode;
    opcode = 0;
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return 0;
    static const char name[] = "XInputExtension";
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
        x11->connection(), xcb_query_extension(x11->connection(), sizeof name - 1, name), nullptr);
    if (reply) {
        if (reply->present) opcode = reply->major_opcode;
        std::free(reply);
    }
    return *opcode;
}

// The window and button of a press, from a core or an XInput 2 event; none for other events.
std::optional<std::pair<uint32_t, uint32_t>> pressOf(const xcb_generic_event_t *event)
{
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_BUTTON_PRESS) {
        const auto *press = reinterpret_cast<const xcb_button_press_event_t *>(event);
        return std::pair<uint32_t, uint32_t>(press->event, press->detail);
    }
    if (type == XCB_GE_GENERIC) {
        const auto *xi = reinterpret_cast<const Xi2DeviceEvent *>(event);
        if (xi->eventType != kXi2ButtonPress || xi->extension == 0 ||
            xi->extension != xinputOpcode())
            return std::nullopt;
        return std::pair<uint32_t, uint32_t>(xi->event, xi->detail);
    }
    return std::nullopt;
}

} // namespace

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
    const auto press = pressOf(static_cast<const xcb_generic_event_t *>(message));
    if (!press) return false;
    // Buttons 4 to 7 are the wheel's turns, not presses.
    if (press->second < 1 || press->second > 3) return false;
    if (!m_window->windowHandle() || press->first != uint32_t(m_window->winId())) return false;
    // After the event: the callback may close the dialog and end this watch.
    QTimer::singleShot(0, m_window, m_pressed);
    return false;
}

} // namespace mirvanto

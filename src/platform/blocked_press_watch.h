#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace mirvanto {

// Tells of a mouse press on a window that a modal dialog blocks. The window system delivers
// such a press, but Qt drops it before any widget sees it, so a dialog that closes on a press
// outside itself watches here. On X11 only (elsewhere it never calls); lives as long as the
// watch.
class BlockedPressWatch : public QAbstractNativeEventFilter
{
public:
    BlockedPressWatch(QWidget *window, std::function<void()> pressed);
    ~BlockedPressWatch() override;
    BlockedPressWatch(const BlockedPressWatch &) = delete;
    BlockedPressWatch &operator=(const BlockedPressWatch &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_pressed;
};

} // namespace mirvanto

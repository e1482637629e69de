/*
 * Answers whether transparent window pixels show through: a forced test value comes first, then
 * the platform name, then a question to the X server. Platforms other than xcb and a missing X11
 * connection count as translucent, so only a reachable X server can lead to a false answer outside
 * tests.
 */
#include "platform/window_translucency.h"

#include <QByteArray>
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace mirvanto {

namespace {

std::optional<bool> &forced()
{
    static std::optional<bool> value;
    return value;
}

// A compositing manager owns the selection "_NET_WM_CM_S<screen>" of the screen it composites.
bool x11HasCompositor(xcb_connection_t *connection, int screen)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The argument 1 asks only for an atom that already exists. A name no client has registered
    // gives XCB_ATOM_NONE, which means no compositing manager.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()),
        nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

} // namespace

bool WindowTranslucency::available()
{
    if (forced()) return *forced();
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return true;
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return true;
    // The default screen of the connection: the client opens its windows there.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // ":0.1" gives screen 1 and ":0" keeps screen 0. A dot before the last colon belongs to the
    // host name.
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    return x11HasCompositor(x11->connection(), screen);
}

void WindowTranslucency::setForTests(std::optional<bool> available)
{
    forced() = available;
}

} // namespace mirvanto

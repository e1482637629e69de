#pragma once

#include <optional>

namespace mirvanto {

// Whether the window system shows a top-level window's transparent pixels as see-through. A
// plain X server without a compositing manager paints them black, so popups and dialogs that
// draw a soft shadow in a transparent margin get a solid black frame there; they ask here and
// draw a flat, bordered card instead.
class WindowTranslucency
{
public:
    WindowTranslucency() = delete;

    // True on every window system but X11 without a compositing manager (asked each time: a
    // compositor can start or stop while the client runs).
    static bool available();

    // Tests: forces the answer (nullopt: ask the window system again).
    static void setForTests(std::optional<bool> available);
};

} // namespace mirvanto

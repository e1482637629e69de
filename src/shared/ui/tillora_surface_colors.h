#pragma once

#include <QColor>
#include <QMetaType>

#include <functional>

namespace mirvanto {

// The neutral colours a kit widget paints its surfaces with (cards, floating buttons, switches,
// inputs). Each is read at every paint, so a change of theme shows at once. A module passes its
// own to keep its look; neutral() gives the kit's.
struct TilloraSurfaceColors
{
    std::function<QColor()> text;      // titles on the surface
    std::function<QColor()> surface;   // card and button fill
    std::function<QColor()> border;    // card and button outline, a switch's "off" track
    std::function<QColor()> mutedFill; // the fill of a disabled input

    // The slate neutrals of the active theme.
    static TilloraSurfaceColors neutral();
};

} // namespace mirvanto

Q_DECLARE_METATYPE(mirvanto::TilloraSurfaceColors)

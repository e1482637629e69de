#pragma once

#include "shared/widgets/tillora_module_frame.h"

namespace mirvanto {

// Every products screen (catalogue, data quality) docks its sidebar from the same width and
// opens the narrow drawer over the whole window.
inline constexpr int kProductsDesktopWidth = 1000;
inline constexpr int kProductsDrawerDelayMs = 80;

// The module frame of a products screen named `name`.
inline TilloraModuleFrame::Options productsFrameOptions(const QString &name)
{
    TilloraModuleFrame::Options frame;
    frame.name = name;
    frame.sidebarTitle = QStringLiteral("Products");
    frame.wideBreakpoint = kProductsDesktopWidth;
    frame.sidebarGap = 10;
    frame.drawerOverWindow = true;
    frame.drawerActionDelayMs = kProductsDrawerDelayMs;
    return frame;
}

} // namespace mirvanto

#pragma once

// The inventory module's look: six colours that follow the light or dark appearance, the
// module theme derived from the active one, and the helper every page wraps what it opens in.

#include "core/theme/app_theme.h"
#include "shared/ui/tillora_surface_colors.h"

#include <QColor>

class QWidget;

namespace mirvanto {

QColor inventorySurface(const TilloraTheme &theme);
QColor inventoryText(const TilloraTheme &theme);
// on-surface-variant; on-surface when the scheme has none.
QColor inventoryMutedText(const TilloraTheme &theme);
// Dark #303B49, light #EDF1F5.
QColor inventoryBorder(const TilloraTheme &theme);
// Dark #242E3A, light #F8FAFC.
QColor inventoryTableHeader(const TilloraTheme &theme);
// Dark: odd rows #212A35, even rows #1D2530. Light: odd rows #FBFCFE, even rows the surface.
QColor inventoryTableStripe(const TilloraTheme &theme, int rowIndex);

// The quiet grey of a draft or unknown count's pill and of the last category colours.
QColor inventoryQuietGrey(const TilloraTheme &theme);
// The text on a quiet grey pill: a dark ink in light, the theme's text colour in dark.
QColor inventoryPillInk(const TilloraTheme &theme);

// The same, from the active theme.
QColor inventorySurface();
QColor inventoryText();
QColor inventoryMutedText();
QColor inventoryBorder();
QColor inventoryTableHeader();
QColor inventoryTableStripe(int rowIndex);
QColor inventoryQuietGrey();
QColor inventoryPillInk();

// The colours kit widgets (switches, inputs, titled dialogs) paint inventory surfaces with.
TilloraSurfaceColors inventorySurfaceColors();

// `theme` with the module's changes: the operations background, compact density, app bars and
// cards on the inventory surface (flat, no margin, radius 8, bordered), list tiles in the
// palette's icon colour and the inventory texts, dividers in the inventory border.
TilloraTheme inventoryModuleTheme(const TilloraTheme &theme);

// Paints `content` with the module theme of the active theme (background, text and divider
// roles of its palette) and keeps it so when the theme changes; returns `content`. Every page,
// dialog and route of the module goes through it.
QWidget *inventoryThemedRoute(QWidget *content);

} // namespace mirvanto

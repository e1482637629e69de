#pragma once

#include "shared/ui/tillora_surface_colors.h"

#include <QString>

class QWidget;

namespace mirvanto {

// Gives a plain QLineEdit, QComboBox or QPlainTextEdit the look of the kit's inputs: the
// rounded box filled with the surface, the kit's border, a ring in the palette's primary colour
// while focused, the danger-red border of a field in error, muted colours when disabled, and the
// kit's font (13 px regular unless given). The colours are those of the active theme and
// follow it when it changes; a disabled field is filled with the muted fill of `colors`. Other
// widgets are left as they are; calling it again only sets the font.
void styleTilloraInput(QWidget *input, int pixelSize = 13, int weight = 400,
                       const TilloraSurfaceColors &colors = TilloraSurfaceColors::neutral());

// Shows or clears the error border of an input styled by styleTilloraInput().
void setTilloraInputError(QWidget *input, bool error);
bool tilloraInputHasError(const QWidget *input);

// The side of an input's leading icon, in logical pixels.
inline constexpr int kTilloraInputLeadingIconSize = 18;
// Puts the glyph `icon` in front of the text of a line or combo box styled by
// styleTilloraInput() (muted, 12 px from the left edge), the text starting 8 px after it;
// an empty name takes it away.
void setTilloraInputLeadingIcon(QWidget *input, const QString &icon);

} // namespace mirvanto

#pragma once

class QPushButton;

namespace mirvanto {

// Makes a push button that stands for one row of a picker list look like a list row: no frame,
// a light tint of the palette's primary colour on hover and press, the text in the surface's
// text colour. It is never a dialog's default button, so focus or a hover never fills it with
// the primary colour under text meant for the surface. The look follows a theme switch.
void styleTilloraListRow(QPushButton *row);

} // namespace mirvanto

#pragma once

// The payments screens' own colours, by what they show; each reads the active theme, so a
// label or painter that asks again after a theme switch gets the new theme's colour.

#include <QColor>

namespace mirvanto::payments_color {

// A form's error line.
QColor error();
// The approval dialog's title and question, in the application's text colours.
QColor dialogText();
QColor dialogMuted();
// An amount that is neither money in nor money out (a transfer seen from neither side).
QColor unsignedAmount();

} // namespace mirvanto::payments_color

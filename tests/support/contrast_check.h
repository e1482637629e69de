#pragma once

#include "support/widget_helpers.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace mirvanto::test {

// The contrast ratio of two opaque colours from their relative luminance, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// The ratio text of `pixelSize` px (bold or not) needs to be read: 3 for large text (18 px and
// up, or bold 14 px and up), 4.5 for the rest.
double requiredContrast(int pixelSize, bool bold);

// The text a person cannot read in a shown, laid out window: every visible, enabled label,
// button and line edit whose text colour is too close to what lies behind it. The text colour
// is the one the widget draws with (its palette's foreground role, or the kit button's own);
// where the grabbed pixels show the glyphs in another colour (a rich-text colour, a style
// sheet's state), the glyphs' own. What lies behind is the most common colour of the widget's
// pixels. Placeholders, empty text, text in a fully transparent colour and the captions of
// filled buttons (white on the design's own fills) are not read.
// Each problem is one line naming the widget, its text, both colours and the ratio.
QStringList contrastProblems(QWidget *window);

// Fails the test (at the caller's line) when contrastProblems finds any in `window`, shown as
// it stands in the light or dark appearance `dark`, under `name`. True when all reads.
bool checkContrast(QWidget *window, const QString &name, bool dark,
                   CallSite where = {__builtin_FILE(), __builtin_LINE()});

} // namespace mirvanto::test

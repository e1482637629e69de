#pragma once

// The theme's accent colours the dashboards colour their figures with, read anew on each call
// so a theme change reaches what is built after it, and the way their labels take a colour.

#include <QColor>

class QLabel;

namespace mirvanto::dashboard_accents {

QColor primary();
QColor secondary();
QColor success();
QColor warning();
QColor danger();
QColor info();

// A label's text colour, in its palette (the theme's text colour for an invalid one): a style
// sheet of its own would have every label parsed and polished on its own, and a label draws no
// background or border either way.
void setTextColor(QLabel *label, const QColor &color);

} // namespace mirvanto::dashboard_accents

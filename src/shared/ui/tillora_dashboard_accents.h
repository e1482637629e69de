#pragma once

// The theme's accent colours the dashboards colour their figures with, read anew on each call
// so a theme change reaches what is built after it.

#include <QColor>

namespace mirvanto::dashboard_accents {

QColor primary();
QColor secondary();
QColor success();
QColor warning();
QColor danger();
QColor info();

} // namespace mirvanto::dashboard_accents

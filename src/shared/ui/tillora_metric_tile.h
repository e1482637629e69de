#pragma once

#include <QColor>
#include <QFrame>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

#include "shared/ui/tillora_module_kit.h"

namespace mirvanto::module_kit {

// One line of a metric tile: its size, weight and colour (invalid: the theme's text colour);
// `wrap` lets it take more lines; `objectName` names its label.
struct MetricLine
{
    MetricLine(double px = 12, int weight = 400, QColor color = {}, bool wrap = false,
               QString objectName = {})
        : px(px)
        , weight(weight)
        , color(color)
        , wrap(wrap)
        , objectName(std::move(objectName))
    {}

    double px = 12;
    int weight = 400;
    QColor color;
    bool wrap = false;
    QString objectName;
};

// A key figure in a kit box: the label, the value and the detail under one another, with an
// optional icon in a tinted square at the trailing edge.
struct MetricTileSpec
{
    QString objectName;
    QString label;
    QString value;
    QString detail;
    MetricLine labelLine{12, 400, muted()};
    MetricLine valueLine{16, 500};
    MetricLine detailLine{12, 400, muted()};
    // Without it the tile has no detail line at all.
    bool withDetail = true;
    int radius = 8;
    // The box's fill and border (invalid: the kit's surface and border).
    QColor fill;
    QColor border;
    QMargins margins{12, 12, 12, 12};
    // The lines keep to the top, the room left below them.
    bool linesAtTop = true;
    // The icon (none: no square), drawn in `iconColor` on a 12 % tint of it.
    QString icon;
    QColor iconColor;
    // The icon's square, its glyph and its corners; before the lines (at the top) instead of
    // after them when `iconLeading`.
    int iconBox = 56;
    int iconSize = 30;
    int iconRadius = 12;
    bool iconLeading = false;
    // Between the square and the lines (negative: the layout's own), and between the lines.
    int spacing = -1;
    int lineSpacing = 4;
    // Makes a line's label (none: the kit's label); the tile names it and sets its wrap.
    std::function<QLabel *(const QString &text, const MetricLine &look, QWidget *parent)> makeLabel;
};

// The tile of `spec`, named by its objectName, its label kept in the property "metricLabel".
QFrame *metricTile(const MetricTileSpec &spec, QWidget *parent = nullptr);

} // namespace mirvanto::module_kit

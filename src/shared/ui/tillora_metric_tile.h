#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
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
    // The square's side, the icon's size in it and the square's corner radius.
    int iconBox = 56;
    int iconPx = 30;
    int iconRadius = 12;
    // The square at the leading edge, before the lines, rather than at the trailing edge.
    bool iconLeading = false;
    // The value above the label rather than under it.
    bool valueFirst = false;
    // The room between the lines, and between the lines and the square (negative: the layout's
    // own).
    int lineSpacing = 4;
    int spacing = -1;
    // Makes a line's label (none: the kit's `label`): for a screen whose lines are its own kind of
    // label (one that elides, say). It gets the line's text and look and the tile.
    std::function<QLabel *(const QString &, const MetricLine &, QWidget *)> makeLine;
};

// The tile of `spec`, named by its objectName, its label kept in the property "metricLabel".
QFrame *metricTile(const MetricTileSpec &spec, QWidget *parent = nullptr);

} // namespace mirvanto::module_kit

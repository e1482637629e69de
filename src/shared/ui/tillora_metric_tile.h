#pragma once

#include <QColor>
#include <QFrame>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <utility>

#include "shared/ui/tillora_module_kit.h"

namespace mirvanto::module_kit {

// One line of a metric tile: its size, weight and colour (invalid: the theme's text colour);
// `wrap` lets it take more lines; `objectName` names its label; `elide` shortens it to its width.
struct MetricLine
{
    MetricLine(double px = 12, int weight = 400, QColor color = {}, bool wrap = false,
               QString objectName = {}, bool elide = false)
        : px(px)
        , weight(weight)
        , color(color)
        , wrap(wrap)
        , objectName(std::move(objectName))
        , elide(elide)
    {}

    double px = 12;
    int weight = 400;
    QColor color;
    bool wrap = false;
    QString objectName;
    bool elide = false;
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
    // Space between the lines.
    int spacing = 4;
    // The value above the label: a count with its caption under it.
    bool valueFirst = false;
    // A round badge before the label and the value (none: no badge), `badgeSide` px across with
    // `badgeIcon` in white on `badgeColor`, named objectName + "Icon". With a badge the label
    // and the value sit beside it, and the detail runs under that row across the whole tile.
    QString badgeIcon;
    QColor badgeColor;
    int badgeSide = 38;
    int badgeGlyph = 20;
    // Laid between the value and the detail (a progress bar, say); taken over.
    QWidget *extra = nullptr;
};

// The tile of `spec`, named by its objectName, its label kept in the property "metricLabel".
QFrame *metricTile(const MetricTileSpec &spec, QWidget *parent = nullptr);

} // namespace mirvanto::module_kit

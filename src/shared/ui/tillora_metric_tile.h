#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <utility>

#include "shared/ui/tillora_module_kit.h"

namespace mirvanto::module_kit {

// One line of a metric tile: its size, weight and colour (a role follows the theme; none: the
// theme's text colour);
// `wrap` lets it take more lines; `objectName` names its label; `elide` shortens it to its width.
// With `fitSmallest` above 0 the line keeps to one line in the width it is given, its type
// shrinking from `px` down to `fitSmallest` before the text is cut.
struct MetricLine
{
    MetricLine(double px = 12, int weight = 400, KitColor color = {}, bool wrap = false,
               QString objectName = {}, int fitSmallest = 0, bool elide = false)
        : px(px)
        , weight(weight)
        , color(color)
        , wrap(wrap)
        , objectName(std::move(objectName))
        , fitSmallest(fitSmallest)
        , elide(elide)
    {}

    double px = 12;
    int weight = 400;
    KitColor color;
    bool wrap = false;
    QString objectName;
    int fitSmallest = 0;
    bool elide = false;
};

// The tinted square an icon stands on: its side, the glyph's size, its corners, the tint's
// share of the icon colour; at the leading edge rather than the trailing one, and at the top of
// the tile rather than centred down it.
struct MetricIconSquare
{
    int side = 56;
    int glyph = 30;
    int radius = 12;
    double tint = 0.12;
    bool leading = false;
    bool atTop = false;
};

// A key figure in a kit box: the label, the value and the detail under one another, with an
// optional icon in a tinted square at the trailing edge.
struct MetricTileSpec
{
    QString objectName;
    QString label;
    QString value;
    QString detail;
    MetricLine labelLine{12, 400, muted};
    MetricLine valueLine{16, 500};
    MetricLine detailLine{12, 400, muted};
    // The value above the label rather than under it.
    bool valueFirst = false;
    // Without it the tile has no detail line at all.
    bool withDetail = true;
    int radius = 8;
    // The box's fill and border (invalid: the kit's surface and border).
    QColor fill;
    QColor border;
    QMargins margins{12, 12, 12, 12};
    // The lines keep to the top, the room left below them.
    bool linesAtTop = true;
    // The icon (none: no square), drawn in `iconColor` on a tint of it.
    QString icon;
    KitColor iconColor;
    MetricIconSquare iconSquare;
    // The room between the lines, and between the lines and the icon (-1: the style's).
    int lineSpacing = 4;
    int rowSpacing = -1;
    // Fills the foot of the lines' column, under the room kept below them (a change against the
    // last period, say).
    std::function<void(QVBoxLayout *lines, QFrame *tile)> foot;
    // A 3 px bar in this colour along the tile's foot (invalid: none).
    QColor footBar;
    // Makes a line's label (none: the kit's label, or a fitting one with `fitSmallest`); the tile
    // names it and sets its wrap.
    std::function<QLabel *(const QString &text, const MetricLine &look, QWidget *parent)> makeLabel;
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

// `icon` in `color` on a square tinted with it, as `look` sizes and rounds it; a role follows
// the theme.
QLabel *tintedIconSquare(const QString &icon, const KitColor &color, const MetricIconSquare &look,
                         QWidget *parent = nullptr);

// The tile of `spec`, named by its objectName, its label kept in the property "metricLabel".
QFrame *metricTile(const MetricTileSpec &spec, QWidget *parent = nullptr);

} // namespace mirvanto::module_kit

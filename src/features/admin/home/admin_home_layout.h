#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace mirvanto {

// The measures of the admin home's lite layout for a window width.
struct AdminHomeLayout
{
    static constexpr int kCompactBelow = 680;

    bool compact = false;
    int columns = 3;
    double scale = 1.0;
    double spacing = 18;  // between tiles, across and down
    double aspect = 1.08; // tile width / height
    int sidePadding = 20;
    int headerGap = 18; // between the header and the first row

    static AdminHomeLayout forWidth(int windowWidth);
    // 0.96 below 680 px; 1.0 up to 980; then 1 + (W - 980) / 900 x 0.34, at most 1.32.
    static double tileScale(int windowWidth);
};

// The sizes inside one tile for a scale.
struct AdminTileMetrics
{
    double padding;
    double radius;
    double iconPadding;
    double iconBoxRadius;
    double iconSize;
    double gap; // icon box to label
    double labelSize;
    double shadowBlur;
    double iconShadowBlur;

    static AdminTileMetrics forScale(double scale);
};

// One module tile: where it leads (a route, or the plans overview).
struct AdminHomeTileEntry
{
    QString label;
    QString icon;
    QColor color;
    QString route; // empty: the tile has its own action (Plans)
    bool opensPlans = false;

    bool operator==(const AdminHomeTileEntry &other) const = default;
};

// The tiles of the lite home, in grid order.
QList<AdminHomeTileEntry> adminHomeTiles(bool compact, bool servicesEnabled);

} // namespace mirvanto

#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

class QPoint;
class QWidget;

namespace mirvanto {

// What the charts module (libmirvanto_charts.so, Qt Charts, loaded on first use) draws for the
// screens with charts. The screens work out what to show; the module only builds the views.

// A ring of sections, one a value, without legend; a section is titled when `titles` holds a
// text for it (drawn inside the section).
struct ChartDonut
{
    QList<double> values;
    QList<QColor> colours; // one a value
    QColor border;         // between sections
    double borderWidth = 2;
    double holeSize = 0.5; // of the ring's outer size
    QStringList titles;    // none: no titles
    QColor titleColour;
    QFont titleFont;
};

// A label at a value of an axis.
struct ChartAxisLabel
{
    QString text;
    double at = 0;
};

// A line over a filled area down to `bottom`, dots at the given points, grid lines at the labels.
struct ChartTrend
{
    QList<QPointF> curve;
    QList<QPointF> dots; // none: no dots
    double dotSize = 7;
    double bottom = 0;
    double top = 1;
    double xMax = 1;
    QList<ChartAxisLabel> xLabels; // below; a text repeating an earlier one is left out
    QList<ChartAxisLabel> yLabels; // at the left; likewise
    QFont labelsFont;
    QMargins margins;
};

struct ChartTrendColours
{
    QColor line;
    double lineWidth = 2.6;
    QColor fill;
    QColor dots;
    QColor dotBorder;
    QColor grid;
    QColor labels;
};

// One curve of a chart with several lines, over a filled area down to the chart's bottom.
struct ChartLine
{
    QList<QPointF> points;
    QColor colour;
    QColor fill; // transparent: no area
    double width = 2;
    QColor fillTo;          // valid: the area fades from `fill` at the top to this at the bottom
    bool dots = false;      // a ring in the line's colour at every point
    QColor dotFill;         // inside the rings
    double dotSize = 5.2;   // the rings' outer size
    double dotBorder = 1.8; // the rings' width
};

// Several curves on shared axes; horizontal grid lines at the y labels.
struct ChartLines
{
    QList<ChartLine> lines;
    bool smooth = true; // curved between the points
    double bottom = 0;
    double top = 1;
    double xMax = 1;
    QList<ChartAxisLabel> xLabels;
    QList<ChartAxisLabel> yLabels;
    QFont labelsFont;
    QColor grid;
    QColor labels;
    QMargins margins;
    QColor verticalGrid; // valid: vertical grid lines at the x labels in this colour
    // The tooltip of point `index` of line `line`; the view shows, for the point nearest the
    // pointer, the texts of every line one below the other. None: no tooltips.
    std::function<QString(int line, int index)> tooltip;
};

// One bar of every group: a value a group, in a colour (a vertical gradient to `colourTo` when
// that is valid).
struct ChartBarSeries
{
    QList<double> values;
    QColor colour;
    QColor colourTo;
};

// Groups of bars side by side, one group a category (labelled below), on a value axis with
// horizontal grid lines at the y labels.
struct ChartBars
{
    QList<ChartBarSeries> series;
    QStringList categories;
    double bottom = 0;
    double top = 1;
    double barWidth = 0.6; // of a group's width
    QList<ChartAxisLabel> yLabels;
    QFont labelsFont;
    QColor grid;
    QColor labels;
    QMargins margins;
    // With no categories: the groups stand at 0, 1, 2 ... and these label some of them (a group
    // without a label shows none).
    QList<ChartAxisLabel> xLabels;
    double barPixels = 0; // above 0: every bar this many pixels wide, whatever the view's width
    // The tooltip of bar `index` of series `series` (none: no tooltips), as for ChartLines.
    std::function<QString(int series, int index)> tooltip;
};

struct ChartsApi
{
    // Views with a transparent background, anti-aliased, not interactive, animating their series
    // in for `animationMs`; owned by `parent`.
    QWidget *(*createDonut)(const ChartDonut &donut, int animationMs, QWidget *parent);
    QWidget *(*createTrend)(const ChartTrend &trend, int animationMs, QWidget *parent);
    // Colours a view createTrend made (again, when the theme changes).
    void (*paintTrend)(QWidget *view, const ChartTrendColours &colours);
    QWidget *(*createLines)(const ChartLines &lines, int animationMs, QWidget *parent);
    QWidget *(*createBars)(const ChartBars &bars, int animationMs, QWidget *parent);
    // The tooltip a view of createLines or createBars shows for the pointer at `pos` (the view's
    // coordinates); empty when it shows none there.
    QString (*tooltipAt)(QWidget *view, const QPoint &pos);
};

inline constexpr char kChartsModule[] = "mirvanto_charts";
inline constexpr char kChartsEntry[] = "mirvanto_charts_api";

} // namespace mirvanto

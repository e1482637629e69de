#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QString>

class QWidget;

namespace mirvanto {

// What the charts module (libmirvanto_charts.so, Qt Charts, loaded on first use) draws for the
// screens with charts. The screens work out what to show; the module only builds the views.

// A ring of sections, one a value, without labels or legend.
struct ChartDonut
{
    QList<double> values;
    QList<QColor> colours; // one a value
    QColor border;         // between sections
    double borderWidth = 2;
    double holeSize = 0.5; // of the ring's outer size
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

struct ChartsApi
{
    // Views with a transparent background, anti-aliased, not interactive, animating their series
    // in for `animationMs`; owned by `parent`.
    QWidget *(*createDonut)(const ChartDonut &donut, int animationMs, QWidget *parent);
    QWidget *(*createTrend)(const ChartTrend &trend, int animationMs, QWidget *parent);
    // Colours a view createTrend made (again, when the theme changes).
    void (*paintTrend)(QWidget *view, const ChartTrendColours &colours);
};

inline constexpr char kChartsModule[] = "mirvanto_charts";
inline constexpr char kChartsEntry[] = "mirvanto_charts_api";

} // namespace mirvanto

#pragma once

#include <QString>

namespace mirvanto::chart_steps {

// The step between a chart's grid lines: the smallest of 1, 2 and 5 times a power of ten that
// is at least `atLeast` (1 for nothing positive), so every line falls on a value its label can
// write as it is.
double niceStep(double atLeast);

// The label of the grid line at `value` when lines are `step` apart: in thousands ("K"),
// millions ("M") or billions ("B") from those sizes on, with as many decimals as the step needs
// for every line to read its own value ("1.5K" at steps of 500, "2K" at steps of 1,000).
QString axisLabel(double value, double step);

} // namespace mirvanto::chart_steps

/*
 * Picks round distances between grid lines and writes matching labels, shortened to K, M or B.
 */
#include "core/utils/chart_steps.h"

#include "core/utils/number_format.h"

#include <algorithm>
#include <cmath>

namespace mirvanto::chart_steps {

double niceStep(double atLeast)
{
    // The negated test also catches NaN.
    if (!(atLeast > 0) || !std::isfinite(atLeast)) return 1;
    // For 37 the power is 10, so 10 and 20 fail and 50 is returned; 70 passes all three and gives
    // 100.
    const double power = std::pow(10.0, std::floor(std::log10(atLeast)));
    // A little room for the rounding of a division, so a quarter of exactly 40 stays 10.
    for (const double nice : {1.0, 2.0, 5.0})
        if (atLeast <= nice * power * (1 + 1e-9)) return nice * power;
    return 10 * power;
}

QString axisLabel(double value, double step)
{
    const double size = std::abs(value);
    double unit = 1;
    QString suffix;
    if (size >= 1e9) {
        unit = 1e9;
        suffix = QStringLiteral("B");
    } else if (size >= 1e6) {
        unit = 1e6;
        suffix = QStringLiteral("M");
    } else if (size >= 1e3) {
        unit = 1e3;
        suffix = QStringLiteral("K");
    }
    int decimals = 0;
    // A step of 20 at 1,000 is 0.02K, needing two decimals ("1.02K"). The 1e-9 absorbs rounding in
    // the logarithm.
    if (step > 0 && std::isfinite(step))
        decimals = std::clamp(int(std::ceil(-std::log10(step / unit) - 1e-9)), 0, 6);
    QString pattern = QStringLiteral("0");
    if (decimals > 0) pattern += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return NumberFormat::formatPattern(value / unit, pattern) + suffix;
}

} // namespace mirvanto::chart_steps

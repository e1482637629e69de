#include "features/admin/reports/report_text_widths.h"

#include <QPair>

#include <memory>

namespace mirvanto {

namespace {

qreal pixelSize(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
}

} // namespace

qreal reportEstimateAllowance(const QFont &font, qsizetype length)
{
    return pixelSize(font) * (0.02 + 0.002 * qreal(length));
}

qreal reportAdvancesAllowance(const QFont &font, qsizetype length)
{
    return pixelSize(font) * (0.15 + 0.01 * qreal(length));
}

ReportTextWidths &reportTextWidthsOf(const QFont &font)
{
    // The fonts last asked for at the back; the report views use a score of them, and the one
    // left out when there are more is the one asked for longest ago (never one in use).
    static QList<QPair<QFont, std::shared_ptr<ReportTextWidths>>> fonts;
    for (qsizetype i = fonts.size() - 1; i >= 0; --i) {
        if (fonts[i].first != font) continue;
        if (i != fonts.size() - 1) fonts.move(i, fonts.size() - 1);
        return *fonts.constLast().second;
    }
    constexpr qsizetype kKept = 32;
    if (fonts.size() == kKept) fonts.removeFirst();
    fonts.push_back({font, std::make_shared<ReportTextWidths>(font)});
    return *fonts.constLast().second;
}

} // namespace mirvanto

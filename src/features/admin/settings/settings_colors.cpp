/*
 * Picks the colours of the settings screens. Where the theme matters, an In() function takes it as
 * an argument and a partner passes the active one; the rest are fixed. Values are 0xAARRGGBB, so
 * the leading FF makes them opaque and must not be left out.
 */
#include "features/admin/settings/settings_colors.h"

#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"

namespace mirvanto::settings_colors {

QColor rowStateIn(const TilloraTheme &theme)
{
    return QColor::fromRgba(theme.isDark() ? 0xFF4ADE80 : 0xFF166534);
}

QColor rowState()
{
    // The theme is read at each call, so a colour stored before a theme switch stays as it was.
    return rowStateIn(ThemeController::theme());
}

QColor roleError()
{
    return QColor::fromRgba(0xFFC62828);
}

QColor summaryHeadingIn(const TilloraTheme &theme)
{
    return QColor::fromRgba(theme.isDark() ? 0xFFF3F4F6 : 0xFF111827);
}

QColor summaryHeading()
{
    return summaryHeadingIn(ThemeController::theme());
}

QColor scoreRuleIn(const TilloraTheme &theme)
{
    return theme.isDark() ? OperationsThemeColors::operationsBorder(theme)
                          : QColor::fromRgba(0xFFE5E7EB);
}

QColor scoreRule()
{
    return scoreRuleIn(ThemeController::theme());
}

QColor scoreTrackIn(const TilloraTheme &theme, const QColor &lightTrack, const QColor &colour)
{
    if (!theme.isDark()) return lightTrack;
    QColor faint = colour;
    // Replaces the alpha the colour came with; about 22% of it shows over what lies beneath.
    faint.setAlphaF(0.22F);
    return faint;
}

QColor scoreTrack(const QColor &lightTrack, const QColor &colour)
{
    return scoreTrackIn(ThemeController::theme(), lightTrack, colour);
}

QColor statusOn()
{
    // Same value as secureBand(), but separate: changing one leaves the other.
    return QColor::fromRgba(0xFF22C55E);
}

QColor statusOff()
{
    return QColor::fromRgba(0xFF9CA3AF);
}

QColor secureBand()
{
    return QColor::fromRgba(0xFF22C55E);
}

QColor secureTrack()
{
    return QColor::fromRgba(0xFFEAF7EF);
}

QColor cautionBand()
{
    return QColor::fromRgba(0xFFF59E0B);
}

QColor cautionTrack()
{
    return QColor::fromRgba(0xFFFFF7E6);
}

QColor riskBand()
{
    return QColor::fromRgba(0xFFEF4444);
}

QColor riskTrack()
{
    return QColor::fromRgba(0xFFFFECEC);
}

QColor qrFrame()
{
    return QColor::fromRgba(0xFFE5E7EB);
}

} // namespace mirvanto::settings_colors

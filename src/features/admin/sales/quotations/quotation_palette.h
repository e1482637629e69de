#pragma once

// The quotations' own colours: the states and figures of the list and its summary, the header
// dialog's badge blue and the line dialog's figure shade, the same in light and dark; the summary's
// indigo, purple and teal figures and the detail line of a special item's row, lighter in dark,
// where the light theme's deep tones are too dim on the dark card.

#include "core/theme/theme_controller.h"

#include <QColor>

namespace mirvanto::quotation_palette {

inline const QColor kGreen{0xFF388E3C};
inline const QColor kRed{0xFFD32F2F};
inline const QColor kOrange{0xFFEF6C00};
// Laid over the card at a small share: the header dialog's badge; the line dialog's figures and a
// special item row's frame.
inline const QColor kBadgeBlue{0xFF1976D2};
inline const QColor kShade{0xFF000000};

inline QColor indigo()
{
    return QColor::fromRgba(ThemeController::theme().isDark() ? 0xFF9FA8DA : 0xFF3949AB);
}

inline QColor purple()
{
    return QColor::fromRgba(ThemeController::theme().isDark() ? 0xFFB39DDB : 0xFF673AB7);
}

inline QColor teal()
{
    return QColor::fromRgba(ThemeController::theme().isDark() ? 0xFF4DB6AC : 0xFF00796B);
}

inline QColor specialRowDetail()
{
    return QColor::fromRgba(ThemeController::theme().isDark() ? 0xFFAAB6C5 : 0xFF6B6B6B);
}

} // namespace mirvanto::quotation_palette

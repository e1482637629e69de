#pragma once

// The colours that say something on the business screens, by name: what a state, a figure or a
// message is shown in (`ThemeRole`). Every theme fills every role, so a widget that asks for a
// role instead of a colour is right in light and in dark. The no-argument functions read the
// active theme and can be handed to the kit's labels and boxes, which then read them again on a
// theme change: `module_kit::label(text, 12, 400, theme_role::danger)`.

#include "core/theme/app_theme.h"

#include <QColor>

#include <array>

namespace mirvanto {

enum class ThemeRole {
    success,      // done, paid, active, money in
    warning,      // pending, partly done, needs a look
    danger,       // failed, unpaid, overdue, money out
    info,         // a count, a neutral figure, a link-like accent
    caution,      // amber figures and labels (darker than warning, readable as text)
    neutral,      // inactive, void, "no state"
    dangerText,   // an error message's text on its own panel
    dangerBorder, // the frame of an error message's panel
};

inline constexpr std::array<ThemeRole, 8> kAllThemeRoles{
    ThemeRole::success, ThemeRole::warning, ThemeRole::danger,     ThemeRole::info,
    ThemeRole::caution, ThemeRole::neutral, ThemeRole::dangerText, ThemeRole::dangerBorder};

// The colour `theme` gives `role`.
QColor roleColor(ThemeRole role, const TilloraTheme &theme);
// The same in the active theme.
QColor roleColor(ThemeRole role);

namespace theme_role {
QColor success();
QColor warning();
QColor danger();
QColor info();
QColor caution();
QColor neutral();
QColor dangerText();
QColor dangerBorder();
} // namespace theme_role

} // namespace mirvanto

#pragma once

// The accent of each module tile on the admin and employee homes: one colour a module, the same
// in light and dark (the badge carries a white glyph in both). Sales, Services and Plans take the
// brand gradient instead.

#include "core/theme/app_theme.h"

#include <QColor>

namespace mirvanto::home_tile {

inline constexpr QRgb purchases = 0xFF66BB6A;
inline constexpr QRgb customers = 0xFF42A5F5;
inline constexpr QRgb wallet = 0xFFEC407A;
inline constexpr QRgb moneyAccounts = 0xFFFFA726;
inline constexpr QRgb currencies = moneyAccounts;
inline constexpr QRgb inventory = 0xFFAB47BC;
inline constexpr QRgb products = 0xFF26A69A;
inline constexpr QRgb reporting = 0xFFEF5350;
inline constexpr QRgb expenses = 0xFF26C6DA;
inline constexpr QRgb suppliers = 0xFFFF7043;
inline constexpr QRgb settings = 0xFF5C6BC0;
inline constexpr QRgb hrm = 0xFFEC407A;
inline constexpr QRgb accounting = 0xFF546E7A;
inline constexpr QRgb fixedAssets = 0xFF8D6E63;
// The employee home's own: its Sales and Services do not take the brand gradient.
inline constexpr QRgb employeeSales = 0xFF6366F1;
inline constexpr QRgb employeeServices = 0xFF8B5CF6;
inline constexpr QRgb plans = 0xFFEC407A;
// Logout in dark: the text colour there is too light under a white glyph.
inline constexpr QRgb logoutDark = 0xFF64748B;

// Logout's badge: the text colour in light, `logoutDark` in dark.
QColor logout(const TilloraTheme &theme);

} // namespace mirvanto::home_tile

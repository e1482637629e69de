#pragma once

// The colours purchases paint their figures and states in, named once: the theme's roles where
// the theme has one, and the accent of the purchases' own total (the same in light and dark).

#include "core/theme/theme_roles.h"

#include <QColor>

namespace mirvanto::purchase_palette {

// Paid, approved, received.
inline QColor paid()
{
    return theme_role::success();
}
// Partly paid, or an open balance under one unit.
inline QColor partial()
{
    return theme_role::warning();
}
// Unpaid, cancelled, a balance due.
inline QColor unpaid()
{
    return theme_role::danger();
}
// The count of documents, a partly paid invoice's payment.
inline QColor count()
{
    return theme_role::info();
}
// No payment state.
inline QColor none()
{
    return theme_role::neutral();
}
// The total purchased.
inline QColor purchased()
{
    return QColor::fromRgba(0xFF0F766E);
}

} // namespace mirvanto::purchase_palette

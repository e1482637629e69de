#pragma once

// The services screens' own colours, the same in light and dark: each reads on either theme's
// card. The state colours (done, pending, failed, info) are the theme's roles
// (core/theme/theme_roles.h).

#include <QColor>

namespace mirvanto::services_colors {

// A form's error message: its text, frame and wash.
inline QColor errorText()
{
    return QColor::fromRgba(0xFFC62828);
}
inline QColor errorBorder()
{
    return QColor::fromRgba(0xFFE57373);
}
inline QColor errorFill()
{
    return QColor(244, 67, 54, 15);
}
// A failed load's message on its red-washed panel.
inline QColor loadErrorText()
{
    return QColor::fromRgba(0xFF991B1B);
}
// "Business could not be resolved".
inline QColor businessMissing()
{
    return QColor::fromRgba(0xFFE65100);
}

// A money or product expense's state on the lists: approved, waiting, refused, anything else.
inline QColor expenseApproved()
{
    return QColor::fromRgba(0xFF43A047);
}
inline QColor expenseDraft()
{
    return QColor::fromRgba(0xFFF57C00);
}
inline QColor expenseRejected()
{
    return QColor::fromRgba(0xFFE53935);
}
inline QColor expenseOther()
{
    return QColor::fromRgba(0xFF455A64);
}
// A product expense's and a service's state: approved or active, voided, still a draft.
inline QColor usageApproved()
{
    return QColor::fromRgba(0xFF388E3C);
}
inline QColor usageVoid()
{
    return QColor::fromRgba(0xFFD32F2F);
}
inline QColor usageDraft()
{
    return QColor::fromRgba(0xFFEF6C00);
}
// The product expense summary's "Approved" and "Money / Product" figures.
inline QColor summaryApproved()
{
    return QColor::fromRgba(0xFF00796B);
}
inline QColor summaryMixed()
{
    return QColor::fromRgba(0xFF5E35B1);
}

} // namespace mirvanto::services_colors

#pragma once

// The sales list's own colours, the same in light and dark: an invoice's state (approved,
// cancelled, not approved) and the approved icon of a card, a draft payment under a figure, the
// summary's paid and outstanding figures and the tones of its currency totals; on the approval
// dialog, the header of a paid, partly paid or unpaid invoice and the texts on it, and the text
// and frame of a notice.

#include <QColor>
#include <QList>

namespace mirvanto::sales_list_palette {

inline QColor approved()
{
    return QColor::fromRgba(0xFF388E3C);
}
inline QColor cancelled()
{
    return QColor::fromRgba(0xFFD32F2F);
}
inline QColor notApproved()
{
    return QColor::fromRgba(0xFFEF6C00);
}
inline QColor approvedIcon()
{
    return QColor::fromRgba(0xFF4CAF50);
}
inline QColor draftPaid()
{
    return QColor::fromRgba(0xFF1976D2);
}
inline QColor paid()
{
    return approved();
}
inline QColor outstanding()
{
    return QColor::fromRgba(0xFFF57C00);
}
// The tones the summary gives its currency totals, one after the other.
inline QList<QColor> currencyTotals()
{
    return {paid(), QColor::fromRgba(0xFF673AB7), QColor::fromRgba(0xFF00796B),
            QColor::fromRgba(0xFF3949AB)};
}
inline QColor paidHeader()
{
    return approvedIcon();
}
inline QColor partialHeader()
{
    return QColor::fromRgba(0xFFFF9800);
}
inline QColor unpaidHeader()
{
    return QColor::fromRgba(0xFFF44336);
}

inline QColor noticeText()
{
    return QColor::fromRgba(0xFFE65100);
}
inline QColor noticeBorder()
{
    return QColor::fromRgba(0xFFFFB74D);
}

inline QColor onHeader()
{
    return QColor(Qt::white);
}

} // namespace mirvanto::sales_list_palette

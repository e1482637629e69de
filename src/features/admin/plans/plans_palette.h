#pragma once

// The colours the plans screens paint task types, task states and figures in, named once. Each
// reads on the light and on the dark surface, so both themes take the same; the accent, texts,
// borders and surfaces come from the theme (plans_ui).

#include <QColor>

namespace mirvanto::plans_palette {

// ---- Task types ------------------------------------------------------------------------------

// A daily task where the screen gives none of its own (the screens give the accent).
inline QColor daily()
{
    return QColor::fromRgba(0xFF2F7DF6);
}
inline QColor weekly()
{
    return QColor::fromRgba(0xFF8B5CF6);
}
inline QColor once()
{
    return QColor::fromRgba(0xFFFF8A1F);
}

// ---- A task's day in the report, a plan card's progress ----------------------------------------

inline QColor done()
{
    return QColor::fromRgba(0xFF22C55E);
}
inline QColor missed()
{
    return QColor::fromRgba(0xFFEF4444);
}
inline QColor skipped()
{
    return QColor::fromRgba(0xFFF59E0B);
}

// ---- The tasks board ---------------------------------------------------------------------------

// The status words of the board's rows: completed, missed, skipped.
inline QColor boardCompleted()
{
    return QColor::fromRgba(0xFF159447);
}
inline QColor boardMissed()
{
    return QColor::fromRgba(0xFFD45050);
}
inline QColor boardSkipped()
{
    return QColor::fromRgba(0xFFC7871A);
}
// A ticked box, the completed figure and the second of the plans' colours.
inline QColor boardGreen()
{
    return QColor::fromRgba(0xFF34B86B);
}
// The overall progress and the third of the plans' colours.
inline QColor boardViolet()
{
    return QColor::fromRgba(0xFF7B61FF);
}
// The pending figure and the fourth of the plans' colours.
inline QColor boardAmber()
{
    return QColor::fromRgba(0xFFFFA534);
}

// ---- The report's figures ----------------------------------------------------------------------

// The share of ticks done.
inline QColor reportCompleted()
{
    return QColor::fromRgba(0xFF32B66A);
}
// The days elapsed (the one-time task's orange).
inline QColor reportElapsed()
{
    return once();
}
// The days remaining.
inline QColor reportRemaining()
{
    return QColor::fromRgba(0xFF7C5CFF);
}

} // namespace mirvanto::plans_palette

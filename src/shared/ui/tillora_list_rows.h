#pragma once

#include <QSize>

namespace mirvanto {

// The size hint of a row that a delegate draws in a list view of one column: its height, and no
// width of its own, so the list stands every row as wide as its viewport is now. A width taken
// from the view when the row is measured (the view's rectangle in the option) would stay: the
// list measures its rows again when they change, not when it narrows, and it never makes a row
// narrower than the row asked for, so the row's right end (its amount, its buttons) would go out
// of view.
constexpr QSize tilloraListRowSize(int height)
{
    return QSize(1, height);
}

} // namespace mirvanto

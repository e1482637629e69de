#pragma once

#include "support/widget_helpers.h"

#include <QList>
#include <QListView>
#include <QModelIndex>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace mirvanto::test {

// What a person would see as not fitting in a shown window:
// - a visible widget that lies (partly) outside its parent, or outside the window, where no
//   scroll area reaches it (a scroll area's content may be larger than its view in the
//   directions it scrolls);
// - a label or button whose text is cut without an ellipsis or a tooltip;
// - a widget over another's text or controls (a floating button over a row, a bar over a
//   dialog's buttons); a page made inert under a panel (its region disabled) is not covered.
// - a box (a line edit, drop-down or spin box) squeezed lower than it is drawn, its bottom
//   border lost.
// - a table's column heading narrower than its title.
// Each problem is one line naming the widget (object name and class, and its text).
QStringList fitProblems(const QWidget *window);

// The part of `widget` a person can see, in `window`'s coordinates: its rectangle cut by every
// ancestor's and the window's.
QRect seenRect(const QWidget *widget, const QWidget *window);

// The rows of `list` that a person cannot see whole across: a row past the viewport's right
// edge, or a list that scrolls sideways. `rightEnd`, when given, is where a row's rightmost
// content (its amount, its button) is drawn, from the row's rectangle: it must lie inside the
// viewport too. Each problem is one line; a list with no rows is one.
QStringList
rowsPastViewport(const QListView *list,
                 const std::function<QRect(const QModelIndex &, const QRect &)> &rightEnd = {});

// The widths and appearances every screen is checked at.
const QList<int> &fitWidths();

// Shows `window` at `width` x `height` (a dialog: its window at that size) in the light or dark
// appearance (build it in that appearance first: InAppearance), lets its layout settle,
// saves its screenshot as <name>_<width>_<light|dark> and fails the test (at the caller's
// line) when fitProblems finds any. True when it fits.
bool checkFits(QWidget *window, const QString &name, int width, int height, bool dark,
               CallSite where = {__builtin_FILE(), __builtin_LINE()});

// As checkFits at each of fitWidths() in turn, narrow to wide, for a screen built once per
// appearance: it must re-flow both ways. Fails once, naming every width's problems.
bool checkFitsAtEveryWidth(QWidget *window, const QString &name, int height, bool dark,
                           CallSite where = {__builtin_FILE(), __builtin_LINE()});

// The vertical scroll range left in the scroll area named `name` inside `window` once its
// layout has settled (it is given up to a second): 0 when what it holds stands whole, as in a
// dialog that grows with its content up to its window; -1 when there is no such area.
int scrollRangeLeft(const QWidget *window, const QString &name);

// Puts the application in the dark or light appearance for its lifetime, back to light after:
// build the screen inside it, so it is built as a person opening it in that appearance sees it.
class InAppearance
{
public:
    explicit InAppearance(bool dark);
    ~InAppearance();
    InAppearance(const InAppearance &) = delete;
    InAppearance &operator=(const InAppearance &) = delete;
};

enum class FitRows {
    eachWidth,  // "width" (int) and "dark" (bool): 420, 800 and 1400 px, each light and dark
    widthsInOne // "dark" (bool) only: the test checks every width itself (checkFitsAtEveryWidth)
};

// Fills a QtTest data table with the rows a fit test runs over.
void addFitRows(FitRows rows = FitRows::eachWidth);

} // namespace mirvanto::test

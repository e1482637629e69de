#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QWidget;

namespace mirvanto {

// A floating snack bar: plain white text on a rounded bar (radius 10) near the bottom of the
// window that goes away on its own.
struct TilloraSnackBar
{
    QString text;
    QColor background;
    qreal radius = 10;
    int durationMs = 4000;
};

// A text button at a snack bar's end (object name "tilloraSnackBarAction") that closes the bar
// and runs `run`.
struct TilloraSnackBarAction
{
    QString label;
    std::function<void()> run;
};

// The kit's snack bar: red (0xFFDC2626) for errors, else the default palette's primary (not the
// current palette's). Only describes it; showTilloraSnackBar puts it on screen.
TilloraSnackBar tilloraSnackBar(const QString &text, bool error = false);

// Shows `bar` at the bottom of `context`'s window, replacing a snack bar shown there. The bar goes
// when its time is up, or sooner when `context` (a page of the window) is hidden or destroyed.
// Returns the bar's widget (object name "tilloraSnackBar", property "text"), or nullptr without a
// context.
QWidget *showTilloraSnackBar(QWidget *context, const TilloraSnackBar &bar);
// The same, with an action button.
QWidget *showTilloraSnackBar(QWidget *context, const TilloraSnackBar &bar,
                             const TilloraSnackBarAction &action);

// Snack bars of `widget`'s window sit above `widget` while it is shown, so a page's or a
// dialog's row of actions (Save, Close) stays in sight and in reach.
void keepTilloraSnackBarsClearOf(QWidget *widget);

// The snack bar shown in `context`'s window, or nullptr.
QWidget *activeTilloraSnackBar(QWidget *context);

} // namespace mirvanto

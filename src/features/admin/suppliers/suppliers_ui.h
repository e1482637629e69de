#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class QFrame;

namespace mirvanto::suppliers_ui {

// A plain label in the module's type: `px` pixels, `weight` (400 regular, 600 semi-bold), and
// the colour given (invalid: the module text colour).
QLabel *label(const QString &text, int px, int weight = 400, const QColor &color = {},
              QWidget *parent = nullptr);
// `color` at `alpha` (0..1).
QColor withAlpha(const QColor &color, double alpha);
// A framed box with a 1 px border in the module border colour, `radius` corners and the
// surface colour (or `fill`) behind it.
QFrame *box(const QString &objectName, int radius = 8, const QColor &fill = {},
            QWidget *parent = nullptr);
// Restyles a box made by box() (a status tint, say).
void styleBox(QFrame *frame, int radius, const QColor &fill, const QColor &border = {});

} // namespace mirvanto::suppliers_ui

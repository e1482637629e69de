#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class QFrame;

namespace mirvanto::services_ui {

// A label in the module colours: `px` pixels, `weight`, `color` (invalid: the text colour).
QLabel *label(const QString &text, int px, int weight, const QColor &color = {},
              QWidget *parent = nullptr);
QColor withAlpha(const QColor &color, double alpha);
// A framed box named `objectName`: `fill` (invalid: the surface) with the module border.
QFrame *box(const QString &objectName, int radius, const QColor &fill = {},
            QWidget *parent = nullptr);
void styleBox(QFrame *frame, int radius, const QColor &fill = {}, const QColor &border = {});
// A centred indeterminate progress bar.
QWidget *spinner(QWidget *parent = nullptr);
// "Business could not be resolved. Select a business and try again." in orange, centred.
QWidget *businessMissing(QWidget *parent = nullptr);

} // namespace mirvanto::services_ui

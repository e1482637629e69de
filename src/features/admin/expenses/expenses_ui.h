#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class QFrame;
class QWidget;

namespace mirvanto::expenses_ui {

// A label in the module's text style (`color` invalid: the module's text colour).
QLabel *label(const QString &text, int px, int weight, const QColor &color = {},
              QWidget *parent = nullptr);
QColor withAlpha(const QColor &color, double alpha);
// A rounded bordered card in the module's surface colours.
QFrame *card(const QString &objectName, int radius = 12, QWidget *parent = nullptr);
void styleCard(QFrame *frame, int radius, const QColor &fill = {}, const QColor &border = {});
// A centred busy indicator.
QWidget *spinner(QWidget *parent = nullptr);
// The caption above a group of filter controls.
QLabel *filterLabel(const QString &text, QWidget *parent = nullptr);
// A failure's text without a leading "Exception:".
QString errorText(std::exception_ptr error, const QString &fallback = QStringLiteral("Failed"));

} // namespace mirvanto::expenses_ui

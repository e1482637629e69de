#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

namespace mirvanto {

// The "Mirvanto" word-mark of the sign-in and sign-up cards, 168 x 36: the picture with its
// lettering in the theme's text colour, so it reads on a light and on a dark card and changes
// with the theme; the bold name in the text colour where the picture is not shipped.
QWidget *tilloraWordmark(const QString &objectName, QWidget *parent);

// `mark` with its neutral dark pixels (the lettering) in `ink`, each keeping its coverage; the
// coloured and the light pixels (the badge and its letter) stay as they are.
QImage inkedWordmark(const QImage &mark, const QColor &ink);

} // namespace mirvanto

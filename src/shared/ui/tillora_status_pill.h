#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace mirvanto::module_kit {

// A status word in `color` on a 10 % tint of it, in a pill with fully rounded ends, named
// `objectName`. `outlined` adds a 1 px border of the colour at 35 % and takes a slimmer padding.
QLabel *statusPill(const QString &objectName, const QString &text, const QColor &color,
                   bool outlined = false, QWidget *parent = nullptr);

} // namespace mirvanto::module_kit

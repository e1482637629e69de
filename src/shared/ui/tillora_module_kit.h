#pragma once

// The small painting vocabulary that module screens share: the theme's colours, plain labels,
// rounded boxes and icon glyphs. Modules bring these names into their own ui namespace with
// using-declarations and add what is theirs.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace mirvanto::module_kit {

QColor primary();
QColor iconColor();
QColor text();
QColor muted();
QColor surface();
QColor border();
QColor tableHeader();
// The colour with its alpha set to `alpha` (0..1).
QColor withAlpha(const QColor &color, double alpha);
// The colour with its own alpha multiplied by `share` (held in 0..1): a translucent colour
// stays as much lighter.
QColor fade(const QColor &color, double share);

// A plain-text label in the kit's font, `color` or the theme's text colour.
QLabel *label(const QString &text, double px, int weight = 400, const QColor &color = {},
              QWidget *parent = nullptr);
// Shows `label`'s text elided to its width whenever it is resized, the whole text as its tool tip;
// the label then takes any width from 12 px.
void elide(QLabel *label);
// Gives a label made elsewhere the look of `label`; returns it.
QLabel *dressLabel(QLabel *label, double px, int weight = 400, const QColor &color = {});
// A frame named `objectName` with a rounded 1 px border; the surface and the border colour by
// default.
QFrame *box(const QString &objectName, int radius, const QColor &fill = {},
            const QColor &border = {}, QWidget *parent = nullptr);
void styleBox(QFrame *frame, int radius, const QColor &fill, const QColor &border);
// An icon of `size` px square; its name is kept in the property "glyph".
QLabel *glyph(const QString &name, const QColor &color, int size, QWidget *parent = nullptr);
// The centred indeterminate busy indicator: a thin 160 px bar in the middle of its holder.
QWidget *spinner(QWidget *parent = nullptr);
// A 1 px horizontal line in the border colour, read from the theme each time it paints.
QWidget *divider(QWidget *parent = nullptr);
// The same line standing: `thickness` px wide and `length` px tall.
QWidget *verticalDivider(int length, int thickness = 1, QWidget *parent = nullptr);

} // namespace mirvanto::module_kit

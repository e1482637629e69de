#pragma once

// The small painting vocabulary that module screens share: the theme's colours, plain labels,
// rounded boxes and icon glyphs. Modules bring these names into their own ui namespace with
// using-declarations and add what is theirs.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace mirvanto::module_kit {

// A colour for the kit's labels and boxes: a role of the theme (a function that reads the colour
// from the current theme, such as `muted` or `primary`), which the widget reads again whenever
// the theme changes, or a fixed colour, which stays as given. None: the widget's default role.
class KitColor
{
public:
    KitColor() = default;
    KitColor(const QColor &color)
        : m_fixed(color)
    {}
    KitColor(Qt::GlobalColor color)
        : m_fixed(color)
    {}
    template <typename F>
    requires std::is_invocable_r_v<QColor, F> &&(!std::is_convertible_v<F, QColor>)KitColor(F role)
        : m_role(std::move(role))
    {}

    // The colour now: the role's, else the fixed one, else `fallback`'s.
    QColor resolve(QColor (*fallback)()) const
    {
        if (m_role) return m_role();
        return m_fixed.isValid() ? m_fixed : fallback();
    }
    // Whether the colour can change with the theme (a role, or the default role).
    bool followsTheme() const { return m_role || !m_fixed.isValid(); }
    // Whether a colour or a role was given (not the default role).
    bool isSet() const { return m_role || m_fixed.isValid(); }

private:
    std::function<QColor()> m_role;
    QColor m_fixed;
};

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
QLabel *label(const QString &text, double px, int weight = 400, const KitColor &color = {},
              QWidget *parent = nullptr);
// Shows `label`'s text elided to its width whenever it is resized, the whole text as its tool tip;
// the label then takes any width from 12 px.
void elide(QLabel *label);
// Gives a label made elsewhere the look of `label`; returns it. Dressed again, the label follows
// only its latest colour.
QLabel *dressLabel(QLabel *label, double px, int weight = 400, const KitColor &color = {});
// A frame named `objectName` with a rounded 1 px border; the surface and the border colour by
// default.
QFrame *box(const QString &objectName, int radius, const KitColor &fill = {},
            const KitColor &border = {}, QWidget *parent = nullptr);
void styleBox(QFrame *frame, int radius, const KitColor &fill, const KitColor &border);
// Sets `widget`'s style sheet to what `sheet` makes of the theme's colours now, and again whenever
// the theme changes: for a sheet of the widget's own that names colours. Called again for the same
// widget, the new sheet replaces the old one.
void themedSheet(QWidget *widget, std::function<QString()> sheet);
// An icon of `size` px square in `color` (none: the application's text colour); its name is
// kept in the property "glyph". A role is drawn again in its new colour whenever the theme
// changes, until a pixmap is set on the label from outside.
QLabel *glyph(const QString &name, const KitColor &color, int size, QWidget *parent = nullptr);
// Shows on `label` the pixmap `paint` draws now, and draws it again whenever the theme changes,
// until a pixmap is set on the label from outside. Called again, the new picture replaces the old.
void themedPixmap(QLabel *label, std::function<QPixmap()> paint);
// The centred indeterminate busy indicator: a thin 160 px bar in the middle of its holder.
QWidget *spinner(QWidget *parent = nullptr);
// A 1 px horizontal line in the border colour, read from the theme each time it paints.
QWidget *divider(QWidget *parent = nullptr);
// The same line standing: `thickness` px wide and `length` px tall.
QWidget *verticalDivider(int length, int thickness = 1, QWidget *parent = nullptr);

} // namespace mirvanto::module_kit

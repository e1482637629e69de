/*
 * Resolves the colours, line widths, text styles and padding of a text field from the current
 * theme, and picks the border for a field's state. The decoration is built anew on each call, so
 * asking again after a theme change gives the new colours; the views in the options are only
 * passed on as pointers.
 */
#include "shared/ui/tillora_input_decoration.h"

#include "shared/ui/tillora_kit_style.h"

namespace mirvanto {

const TilloraInputBorder &TilloraInputDecoration::borderFor(bool enabled, bool focused,
                                                            bool error) const
{
    // Disabled outranks error, so a disabled field with an error keeps the plain disabled border.
    // Error outranks focus, which then only chooses the thicker line.
    if (!enabled) return disabledBorder;
    if (error) return focused ? focusedErrorBorder : errorBorder;
    return focused ? focusedBorder : enabledBorder;
}

TilloraInputDecoration tilloraInputDecoration(const QWidget *context,
                                              const TilloraInputDecorationOptions &options)
{
    Q_UNUSED(context);
    const TilloraKitColors colors = TilloraKitColors::current();
    TilloraInputDecoration d;
    d.label = options.label;
    d.labelStyle = tilloraTextStyle(13, 400).withColor(colors.onSurfaceVariant);
    d.floatingLabelStyle = tilloraTextStyle(13, 400).withColor(colors.onSurface);
    d.hint = options.hint;
    d.hintStyle =
        tilloraTextStyle(13, 400).withColor(colors.dark ? QColor(0xFF8794A5) : QColor(0xFF98A2B3));
    d.dense = true;
    d.contentPadding = options.contentPadding.value_or(QMargins(14, 14, 14, 14));
    d.prefixIcon = options.prefixIcon;
    d.suffixIcon = options.suffixIcon;
    d.filled = true;
    d.fillColor = colors.surface;
    d.radius = 10;
    const QColor border = colors.dark ? QColor(0xFF3B4655) : QColor(0xFFE1E6EF);
    d.enabledBorder = {1, border};
    d.focusedBorder = {1.4, colors.palette.primary};
    d.disabledBorder = {1, withAlpha(border, 0.75)};
    d.errorBorder = {1, kTilloraDanger};
    d.focusedErrorBorder = {1.4, kTilloraDanger};
    d.errorStyle = tilloraTextStyle(12, 400).withColor(kTilloraDanger);
    d.alignLabelWithHint = options.alignLabelWithHint;
    return d;
}

} // namespace mirvanto

#pragma once

#include "core/theme/app_theme.h"
#include "support/widget_helpers.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace mirvanto {
class TilloraDialogShell;
}

namespace mirvanto::test {

// A colour role of a module's own palette, as each theme fills it.
using ThemeRoleOf = std::function<QColor(const TilloraTheme &)>;

// What a person sees left behind by a theme switch in the shown `window`, which should be in the
// `dark` (or light) appearance now: every visible widget whose style sheet, or whose own palette,
// holds a colour that only the other appearance's roles have (the theme's surfaces, texts and
// borders, the named roles of core/theme/theme_roles.h and `moduleRoles`), and every visible
// icon drawn in such a colour: a label's pixmap or a button's icon drawn in one colour (a
// glyph; pictures of several colours are left alone), a kit icon widget's glyph colour. A
// background is weighed against the other appearance's backgrounds, a border against its lines,
// an icon against its texts and accents, any other colour against its texts. Each problem is one
// line naming the widget, the property and the colour.
QStringList themeLeftovers(const QWidget *window, bool dark,
                           const QList<ThemeRoleOf> &moduleRoles = {});

// Switches the application from light to dark and back with `window` shown in it (it must be
// open in the light appearance), saving <name>_switched_dark and <name>_switched_light
// screenshots, and fails the test (at the caller's line) when either switch leaves a widget in
// the other appearance's colours. True when both switches are clean.
bool checkFollowsTheme(QWidget *window, const QString &name,
                       const QList<ThemeRoleOf> &moduleRoles = {},
                       CallSite where = {__builtin_FILE(), __builtin_LINE()});

// Switches the application from light to dark and back with the kit dialog `dialog` shown (open
// in the light appearance), and fails the test (at the caller's line) when the card the dialog
// paints is not dark in dark and light in light: a card colour given once stays in the
// appearance the dialog was opened in, which no style sheet or palette shows. True when both
// switches repaint it.
bool checkCardFollowsTheme(TilloraDialogShell *dialog,
                           CallSite where = {__builtin_FILE(), __builtin_LINE()});

} // namespace mirvanto::test

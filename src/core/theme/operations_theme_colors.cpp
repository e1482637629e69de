/*
 * Turns a theme into the neutral colours of the module screens and carries them onto a widget. The
 * overloads that take a theme do the deriving, and the ones without it pass in the controller's
 * active theme. operationsModuleTheme() writes the derived colours into a copy of a theme, and
 * applyOperationsModuleTheme() puts part of that copy into a widget's palette, once at the call
 * and again on each announced theme change.
 */
#include "core/theme/operations_theme_colors.h"

#include "core/theme/theme_controller.h"

#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace mirvanto {

QColor OperationsThemeColors::operationsText(const TilloraTheme &theme)
{
    return theme.scheme.onSurface;
}

QColor OperationsThemeColors::operationsMuted(const TilloraTheme &theme)
{
    return theme.scheme.onSurfaceVariant.value_or(theme.scheme.onSurface);
}

QColor OperationsThemeColors::operationsSurface(const TilloraTheme &theme)
{
    return theme.scheme.surface;
}

QColor OperationsThemeColors::operationsBackground(const TilloraTheme &theme)
{
    return theme.scaffoldBackground;
}

QColor OperationsThemeColors::operationsBorder(const TilloraTheme &theme)
{
    // Blending over the surface gives an opaque line colour that does not depend on what lies
    // beneath it. Black at 0.10 over white, for example, comes out near 230 per channel.
    return compositeOver(theme.scheme.onSurface, theme.scheme.dark ? 0.16 : 0.10,
                         theme.scheme.surface);
}

QColor OperationsThemeColors::operationsTableHeader(const TilloraTheme &theme)
{
    return compositeOver(theme.scheme.primary, theme.scheme.dark ? 0.10 : 0.06,
                         theme.scheme.surface);
}

QColor OperationsThemeColors::operationsTableStripe(const TilloraTheme &theme, int rowIndex)
{
    // Row 0 is plain, so striping starts at the second row. Callers that want the stripe colour
    // alone pass 1.
    if (rowIndex % 2 == 0) return theme.scheme.surface;
    return compositeOver(theme.scheme.primary, theme.scheme.dark ? 0.045 : 0.025,
                         theme.scheme.surface);
}

QColor OperationsThemeColors::operationsText()
{
    return operationsText(ThemeController::theme());
}
QColor OperationsThemeColors::operationsMuted()
{
    return operationsMuted(ThemeController::theme());
}
QColor OperationsThemeColors::operationsSurface()
{
    return operationsSurface(ThemeController::theme());
}
QColor OperationsThemeColors::operationsBackground()
{
    return operationsBackground(ThemeController::theme());
}
QColor OperationsThemeColors::operationsBorder()
{
    return operationsBorder(ThemeController::theme());
}
QColor OperationsThemeColors::operationsTableHeader()
{
    return operationsTableHeader(ThemeController::theme());
}
QColor OperationsThemeColors::operationsTableStripe(int rowIndex)
{
    return operationsTableStripe(ThemeController::theme(), rowIndex);
}

TilloraTheme operationsModuleTheme(const TilloraTheme &theme)
{
    using C = OperationsThemeColors;
    // Every colour below is derived from the untouched `theme`, not from the copy, so the
    // assignments do not depend on their order.
    TilloraTheme t = theme;
    t.scaffoldBackground = C::operationsBackground(theme);
    t.compactDensity = true;
    t.cardColor = C::operationsSurface(theme);
    t.cardElevation = 0;
    t.cardMargin = 0;
    t.cardRadius = AppRadii::menuItem;
    t.cardBorderColor = C::operationsBorder(theme);
    t.cardBorderWidth = 1;
    t.dialogBackground = C::operationsSurface(theme);
    t.dialogSurfaceTint = C::operationsSurface(theme);
    t.dividerColor = C::operationsBorder(theme);
    t.primaryIconColor = theme.palette.icon;
    t.listTileTextColor = C::operationsText(theme);
    t.listTileTitleStyle =
        AppTextStyles::body().withColor(C::operationsText(theme)).withWeight(600);
    t.listTileSubtitleStyle = AppTextStyles::caption().withColor(C::operationsMuted(theme));
    return t;
}

void applyOperationsModuleTheme(QWidget *content)
{
    // Returning here also keeps a null pointer from becoming the connection's context below.
    if (!content) return;
    auto apply = [content] {
        // The theme is read inside the lambda, so each run picks up the theme active at that
        // moment.
        const TilloraTheme t = operationsModuleTheme(ThemeController::theme());
        // Starting from the widget's own palette keeps the roles that are not set here.
        QPalette pal = content->palette();
        pal.setColor(QPalette::Window, t.scaffoldBackground);
        pal.setColor(QPalette::WindowText, OperationsThemeColors::operationsText(t));
        pal.setColor(QPalette::Text, OperationsThemeColors::operationsText(t));
        pal.setColor(QPalette::Mid, t.dividerColor);
        pal.setColor(QPalette::AlternateBase, OperationsThemeColors::operationsTableStripe(t, 1));
        content->setPalette(pal);
        // A plain child QWidget does not paint its Window colour unless it fills its background.
        content->setAutoFillBackground(true);
    };
    apply();
    // With `content` as context, Qt drops the connection when the widget is destroyed, so the
    // captured pointer is not used after that. The controller replaces its theme before it emits,
    // so the lambda reads the new one.
    QObject::connect(ThemeController::instance(), &ThemeController::changed, content,
                     [apply](const TilloraThemeState &) { apply(); });
}

} // namespace mirvanto

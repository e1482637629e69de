#pragma once

// The application theme derived from a palette and an appearance: the colour scheme, the
// neutrals, the text theme and the component colours (`AppTheme::light/dark/eyeComfort`), and
// how that theme becomes a QPalette and an application style sheet. Read the active theme
// through ThemeController::theme().

#include "core/theme/app_text_styles.h"
#include "core/theme/tillora_theme_palette.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

namespace mirvanto {

// The colour scheme of a theme (the roles the kit paints with).
struct TilloraColorScheme
{
    bool dark = false; // brightness; eye comfort counts as light
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor surface;
    QColor onSurface;
    std::optional<QColor> onSurfaceVariant; // none falls back to onSurface where read
    QColor surfaceContainer;                // a slightly raised surface (menus, chips)
    QColor outline;
    std::optional<QColor> outlineVariant;
    QColor background;
    QColor onBackground;
    QColor error;
    QColor onError;

    bool operator==(const TilloraColorScheme &other) const = default;
};

struct TilloraTheme
{
    TilloraThemeName themeName = TilloraThemeName::tilloraPurple;
    TilloraAppearanceMode appearanceMode = TilloraAppearanceMode::light;
    TilloraColorScheme scheme;
    TilloraThemePalette palette; // extension: the palette
    MirvantoSemantic semantic;   // extension: semantic colours

    TilloraTextTheme textTheme;
    QColor textColor;  // body text
    QColor mutedColor; // secondary text, labels
    QColor hintColor;  // input hints
    QColor scaffoldBackground;
    QColor dividerColor;
    QColor iconColor;
    QColor primaryIconColor;

    QColor appBarBackground;
    QColor appBarForeground;

    QColor inputFill;
    QColor inputBorder;        // enabled border, 1 px
    QColor inputFocusedBorder; // 1.4 px

    QColor cardColor;
    double cardElevation = 1.5;
    int cardMargin = 10;
    int cardRadius = AppRadii::card;
    QColor cardBorderColor; // none: no border
    int cardBorderWidth = 0;

    QColor dialogBackground;
    QColor dialogSurfaceTint; // none: the dialog background is painted untinted
    QColor listTileSelected;  // selected row fill
    // List rows: the text colour and the title and subtitle styles; none keeps the text theme's.
    QColor listTileTextColor;
    std::optional<TilloraTextStyle> listTileTitleStyle;
    std::optional<TilloraTextStyle> listTileSubtitleStyle;
    QColor chipSelected;
    QColor hoverOverlay; // icon-button hover
    bool compactDensity = false;

    bool isDark() const { return scheme.dark; }

    // The theme as a QPalette (window, base, text, button, highlight, tooltip, link ...).
    QPalette toQPalette() const;
    // The application style sheet of this theme (inputs, push buttons, menus, headers, tooltips,
    // scroll bars). Kit widgets that paint themselves are not affected by it.
    QString styleSheet() const;

    bool operator==(const TilloraTheme &other) const = default;
};

class AppTheme
{
public:
    AppTheme() = delete;
    static TilloraTheme light(TilloraThemeName name);
    static TilloraTheme dark(TilloraThemeName name);
    static TilloraTheme eyeComfort(TilloraThemeName name);
    static TilloraTheme forMode(TilloraThemeName name, TilloraAppearanceMode mode);
};

// Colour helpers shared by the theme code and the kit.
// `color` at `alpha` (0..1) painted over the opaque `surface`; the result is opaque.
QColor compositeOver(const QColor &color, double alpha, const QColor &surface);
// `color` with its alpha set to `alpha` (0..1).
QColor withAlpha(const QColor &color, double alpha);
// "#rrggbb" or "rgba(r, g, b, a)" for style sheets.
QString cssColor(const QColor &color);

} // namespace mirvanto

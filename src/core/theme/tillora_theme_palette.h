#pragma once

// The twelve colour palettes of the client and the two appearance enumerations: which palettes
// exist (`TilloraThemeName`, with stored keys and display names), the colour roles of one palette
// (`TilloraThemePalette`), the fixed semantic colours (`MirvantoSemantic`), the palette table
// (`AppColors::palette`) and the brand constants for code that has no theme at hand.
// The active palette is read through ThemeController::palette() (theme_controller.h).

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace mirvanto {

// The palettes, in the order every palette chooser lists them (the index is meaningful).
enum class TilloraThemeName {
    tilloraPurple = 0,
    oceanBlue,
    emeraldGreen,
    darkNavy,
    tealClean,
    softPink,
    softBlue,
    warmOrange,
    softRed,
    softViolet,
    softPurple,
    neutralGray,
};

// Every palette in index order.
const std::array<TilloraThemeName, 12> &allTilloraThemeNames();
// "tillora_purple", "ocean_blue", ...: what "theme_name" stores.
QString storageKey(TilloraThemeName name);
// "tilloraPurple", "oceanBlue", ...: the value's own name (also accepted from storage).
QString valueName(TilloraThemeName name);
// "Mirvanto Purple", "Ocean Blue", ...
QString label(TilloraThemeName name);
// Trimmed; a stored key or value name (case-sensitive); anything else gives tilloraPurple.
TilloraThemeName themeNameFromStorage(const std::optional<QString> &stored);

enum class TilloraAppearanceMode { light = 0, dark, eyeComfort };

const std::array<TilloraAppearanceMode, 3> &allTilloraAppearanceModes();
// "light", "dark", "eye_comfort": what "appearance_mode" stores.
QString storageKey(TilloraAppearanceMode mode);
// Exactly a stored key (no trimming, case-sensitive); anything else gives light.
TilloraAppearanceMode appearanceModeFromStorage(const std::optional<QString> &stored);

// A two-stop (or longer) linear gradient running centre-left to centre-right by default and
// clamping outside its range. Alignments are in the unit square: (0, 0.5) is centre-left.
struct TilloraGradient
{
    QList<QColor> colors;
    QPointF begin{0.0, 0.5};
    QPointF end{1.0, 0.5};

    QColor first() const { return colors.isEmpty() ? QColor() : colors.first(); }
    QColor last() const { return colors.isEmpty() ? QColor() : colors.last(); }
    // The gradient laid over `rect`, ready for a QBrush (pad spread = clamp).
    QLinearGradient toLinearGradient(const QRectF &rect) const;
    // Pairs the stops index by index over the shorter list; keeps this gradient's alignment.
    TilloraGradient lerp(const TilloraGradient &other, double t) const;

    bool operator==(const TilloraGradient &other) const = default;
};

// Linear interpolation of two colours (all four channels), t in [0, 1].
QColor lerpColor(const QColor &a, const QColor &b, double t);

// The colour roles of one palette.
struct TilloraThemePalette
{
    TilloraThemeName themeName = TilloraThemeName::tilloraPurple;
    QColor primary;   // accent of most screens: focus, outlined/text buttons, selections
    QColor secondary; // colour-scheme secondary
    TilloraGradient brandGradient;
    QColor buttonBackground; // filled buttons
    QColor buttonForeground;
    TilloraGradient actionGradient; // primary kit buttons, selected sidebar entry
    QColor onActionGradient;        // text and icons on actionGradient
    QColor icon;                    // primary icons, list-tile icons of module screens
    QColor fabBackground;
    QColor fabForeground;

    // t < 0.5 keeps this name, t >= 0.5 takes the other's; colours and gradients interpolate.
    TilloraThemePalette lerp(const TilloraThemePalette &other, double t) const;

    bool operator==(const TilloraThemePalette &other) const = default;
};

// The semantic colours: the same four in every theme, plus the palette's brand gradient.
struct MirvantoSemantic
{
    QColor success{0xFF16A34A};
    QColor warning{0xFFF59E0B};
    QColor danger{0xFFDC2626};
    QColor info{0xFF2563EB};
    TilloraGradient gradient;

    static MirvantoSemantic forPalette(const TilloraThemePalette &palette);
    MirvantoSemantic lerp(const MirvantoSemantic &other, double t) const;

    bool operator==(const MirvantoSemantic &other) const = default;
};

// The palette table.
class AppColors
{
public:
    AppColors() = delete;
    // The palette of `name`; an unknown value gives the tilloraPurple palette.
    static const TilloraThemePalette &palette(TilloraThemeName name);
    // Palette looked up by a stored key (documents store the key of the palette they print in).
    static const TilloraThemePalette &paletteForKey(const QString &storedKey);
};

// The tilloraPurple primary and secondary, for code without a theme.
inline const QColor kPrimary{0xFF6A5AE0};
inline const QColor kSecondary{0xFF3D8BFF};
// The fixed brand gradient 0xFF3B73D5 -> 0xFF9A57D3, centre-left to centre-right over `rect`
// (gradient-filled header titles).
QLinearGradient brandGradientShader(const QRectF &rect);

} // namespace mirvanto

/*
 * Holds the fixed tables of palette names and colours, and converts theme names and appearance
 * modes to and from their stored text. Unknown text or an out-of-range name ends at a default
 * instead of an error. The lookups index the tables by the enumerator's numeric value, so tables
 * and enum have to keep the same order. The rest blends colours, gradients and whole palettes
 * channel by channel, and maps a gradient onto a rectangle for painting.
 */
#include "core/theme/tillora_theme_palette.h"

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

// `key` is the text that gets stored, `value` is a second spelling accepted on reading, and
// `label` is never matched against stored text.
struct NameInfo
{
    TilloraThemeName name;
    const char *key;
    const char *value;
    const char *label;
};

// info() picks a row by the enumerator's number, so a row out of enum order would give a theme
// another theme's key and label.
constexpr NameInfo kNames[] = {
    {TilloraThemeName::tilloraPurple, "tillora_purple", "tilloraPurple", "Mirvanto Purple"},
    {TilloraThemeName::oceanBlue, "ocean_blue", "oceanBlue", "Ocean Blue"},
    {TilloraThemeName::emeraldGreen, "emerald_green", "emeraldGreen", "Emerald Green"},
    {TilloraThemeName::darkNavy, "dark_navy", "darkNavy", "Dark Navy"},
    {TilloraThemeName::tealClean, "teal_clean", "tealClean", "Teal Clean"},
    {TilloraThemeName::softPink, "soft_pink", "softPink", "Soft Pink"},
    {TilloraThemeName::softBlue, "soft_blue", "softBlue", "Soft Blue"},
    {TilloraThemeName::warmOrange, "warm_orange", "warmOrange", "Warm Orange"},
    {TilloraThemeName::softRed, "soft_red", "softRed", "Soft Red"},
    {TilloraThemeName::softViolet, "soft_violet", "softViolet", "Soft Violet"},
    {TilloraThemeName::softPurple, "soft_purple", "softPurple", "Soft Purple"},
    {TilloraThemeName::neutralGray, "neutral_gray", "neutralGray", "Neutral Gray"},
};

// A number outside the table, such as one cast from a bad integer, gets the first row, so the
// returned reference is always valid.
const NameInfo &info(TilloraThemeName name)
{
    const int index = static_cast<int>(name);
    if (index < 0 || index >= int(std::size(kNames))) return kNames[0];
    return kNames[index];
}

// Only the colours are set; the direction stays at the defaults of TilloraGradient.
TilloraGradient gradient(QRgb start, QRgb end)
{
    TilloraGradient g;
    g.colors = {QColor::fromRgba(start), QColor::fromRgba(end)};
    return g;
}

// Button and fab backgrounds repeat the primary colour and everything drawn on a coloured fill is
// opaque white, so a palette row needs to state only what differs.
TilloraThemePalette makePalette(TilloraThemeName name, QRgb primary, QRgb secondary,
                                QRgb brandStart, QRgb brandEnd, QRgb actionStart, QRgb actionEnd,
                                QRgb icon)
{
    TilloraThemePalette p;
    p.themeName = name;
    p.primary = QColor::fromRgba(primary);
    p.secondary = QColor::fromRgba(secondary);
    p.brandGradient = gradient(brandStart, brandEnd);
    p.buttonBackground = p.primary;
    p.buttonForeground = QColor::fromRgba(0xFFFFFFFF);
    p.actionGradient = gradient(actionStart, actionEnd);
    p.onActionGradient = QColor::fromRgba(0xFFFFFFFF);
    p.icon = QColor::fromRgba(icon);
    p.fabBackground = p.primary;
    p.fabForeground = QColor::fromRgba(0xFFFFFFFF);
    return p;
}

// Palettes whose action gradient is their brand gradient.
TilloraThemePalette makeSame(TilloraThemeName name, QRgb primary, QRgb secondary, QRgb start,
                             QRgb end)
{
    // The primary colour is passed a second time as the icon colour.
    return makePalette(name, primary, secondary, start, end, start, end, primary);
}

// Built on the first call and kept for the run, so references into it stay valid. Entries must
// follow the enum order, because AppColors::palette() indexes by the enumerator's number.
const std::array<TilloraThemePalette, 12> &table()
{
    using N = TilloraThemeName;
    static const std::array<TilloraThemePalette, 12> palettes = {
        makePalette(N::tilloraPurple, 0xFF6A5AE0, 0xFF3D8BFF, 0xFF3B73D5, 0xFF9A57D3, 0xFF6A5AE0,
                    0xFF3D8BFF, 0xFF6A5AE0),
        makePalette(N::oceanBlue, 0xFF2563EB, 0xFF0EA5E9, 0xFF0EA5E9, 0xFF2563EB, 0xFF0284C7,
                    0xFF2563EB, 0xFF0284C7),
        makeSame(N::emeraldGreen, 0xFF2F8F72, 0xFF6DBAA2, 0xFF3E9279, 0xFF72BDA6),
        makeSame(N::darkNavy, 0xFF526D9B, 0xFF8296B8, 0xFF536D99, 0xFF8296B8),
        makeSame(N::tealClean, 0xFF368C88, 0xFF73B8B2, 0xFF438F8B, 0xFF79BCB6),
        makeSame(N::softPink, 0xFFC75C91, 0xFFE397B9, 0xFFC75C91, 0xFFE397B9),
        makeSame(N::softBlue, 0xFF3974C7, 0xFF78A5E3, 0xFF3974C7, 0xFF78A5E3),
        makeSame(N::warmOrange, 0xFFC97835, 0xFFE2A56F, 0xFFC97835, 0xFFE2A56F),
        makeSame(N::softRed, 0xFFC45858, 0xFFDF8A8A, 0xFFC45858, 0xFFDF8A8A),
        makeSame(N::softViolet, 0xFF7861C9, 0xFFA294DB, 0xFF7861C9, 0xFFA294DB),
        makeSame(N::softPurple, 0xFF9A55B5, 0xFFBE88CF, 0xFF9A55B5, 0xFFBE88CF),
        makeSame(N::neutralGray, 0xFF667085, 0xFF98A2B3, 0xFF667085, 0xFF98A2B3),
    };
    return palettes;
}

} // namespace

const std::array<TilloraThemeName, 12> &allTilloraThemeNames()
{
    static const std::array<TilloraThemeName, 12> names = [] {
        std::array<TilloraThemeName, 12> all{};
        // Relies on the enumerators being numbered 0 to 11 without gaps.
        for (int i = 0; i < 12; ++i)
            all[i] = static_cast<TilloraThemeName>(i);
        return all;
    }();
    return names;
}

QString storageKey(TilloraThemeName name)
{
    return QString::fromLatin1(info(name).key);
}
QString valueName(TilloraThemeName name)
{
    return QString::fromLatin1(info(name).value);
}
QString label(TilloraThemeName name)
{
    return QString::fromLatin1(info(name).label);
}

// Surrounding spaces are dropped and both spellings are accepted, with case significant: "
// ocean_blue " and "oceanBlue" give oceanBlue, while "Ocean Blue" matches neither column and gives
// tilloraPurple, as missing or blank text does.
TilloraThemeName themeNameFromStorage(const std::optional<QString> &stored)
{
    const QString text = stored.value_or(QString()).trimmed();
    if (text.isEmpty()) return TilloraThemeName::tilloraPurple;
    for (const auto &entry : kNames) {
        if (text == QLatin1String(entry.key) || text == QLatin1String(entry.value))
            return entry.name;
    }
    return TilloraThemeName::tilloraPurple;
}

const std::array<TilloraAppearanceMode, 3> &allTilloraAppearanceModes()
{
    static const std::array<TilloraAppearanceMode, 3> modes = {TilloraAppearanceMode::light,
                                                               TilloraAppearanceMode::dark,
                                                               TilloraAppearanceMode::eyeComfort};
    return modes;
}

QString storageKey(TilloraAppearanceMode mode)
{
    switch (mode) {
    case TilloraAppearanceMode::dark:
        return QStringLiteral("dark");
    case TilloraAppearanceMode::eyeComfort:
        return QStringLiteral("eye_comfort");
    // Light shares the return after the switch, so a value outside the enumerators is also stored
    // as "light".
    case TilloraAppearanceMode::light:
        break;
    }
    return QStringLiteral("light");
}

// Compares with exactly what storageKey() writes, without trimming, so " dark" or "eyeComfort"
// reads as light.
TilloraAppearanceMode appearanceModeFromStorage(const std::optional<QString> &stored)
{
    if (!stored) return TilloraAppearanceMode::light;
    for (auto mode : allTilloraAppearanceModes()) {
        if (*stored == storageKey(mode)) return mode;
    }
    return TilloraAppearanceMode::light;
}

QLinearGradient TilloraGradient::toLinearGradient(const QRectF &rect) const
{
    // `begin` and `end` are fractions of the rectangle: with left 10 and width 200, an x of 0.5
    // lands at 110.
    const QPointF start(rect.left() + begin.x() * rect.width(),
                        rect.top() + begin.y() * rect.height());
    const QPointF stop(rect.left() + end.x() * rect.width(), rect.top() + end.y() * rect.height());
    QLinearGradient g(start, stop);
    g.setSpread(QGradient::PadSpread);
    const int n = int(colors.size());
    // A single colour is handled apart because the spacing below would divide by n - 1 = 0; one
    // stop with pad spread fills the whole area. With no colours no stop is set, and Qt then uses
    // its own black-to-white default.
    if (n == 1) g.setColorAt(0, colors.first());
    // Spreads the stops evenly from 0 to 1: three colours land at 0, 0.5 and 1.
    for (int i = 0; n > 1 && i < n; ++i)
        g.setColorAt(double(i) / (n - 1), colors.at(i));
    return g;
}

TilloraGradient TilloraGradient::lerp(const TilloraGradient &other, double t) const
{
    TilloraGradient result;
    // The direction is not blended: the result keeps this gradient's begin and end even at t = 1.
    result.begin = begin;
    result.end = end;
    // Colours are paired by position and the surplus of the longer list is dropped, so blending
    // with an empty gradient gives an empty one.
    const qsizetype n = std::min(colors.size(), other.colors.size());
    for (qsizetype i = 0; i < n; ++i)
        result.colors.append(lerpColor(colors[i], other.colors[i], t));
    return result;
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // Rounds to the nearest integer, so 0 to 255 at 0.5 gives 128. The clamp matters when t lies
    // outside 0..1: 100 to 200 at t = 2 would give 300 and is held at 255.
    auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    // Both colours are brought to RGB first, so the channels can be mixed whatever colour model
    // each was made in.
    const QColor ra = a.toRgb();
    const QColor rb = b.toRgb();
    return QColor(mix(ra.red(), rb.red()), mix(ra.green(), rb.green()), mix(ra.blue(), rb.blue()),
                  mix(ra.alpha(), rb.alpha()));
}

TilloraThemePalette TilloraThemePalette::lerp(const TilloraThemePalette &other, double t) const
{
    TilloraThemePalette p;
    // A name has no halfway value, so it switches over at the midpoint; t = 0.5 already gives the
    // other name.
    p.themeName = t < 0.5 ? themeName : other.themeName;
    p.primary = lerpColor(primary, other.primary, t);
    p.secondary = lerpColor(secondary, other.secondary, t);
    p.brandGradient = brandGradient.lerp(other.brandGradient, t);
    p.buttonBackground = lerpColor(buttonBackground, other.buttonBackground, t);
    p.buttonForeground = lerpColor(buttonForeground, other.buttonForeground, t);
    p.actionGradient = actionGradient.lerp(other.actionGradient, t);
    p.onActionGradient = lerpColor(onActionGradient, other.onActionGradient, t);
    p.icon = lerpColor(icon, other.icon, t);
    p.fabBackground = lerpColor(fabBackground, other.fabBackground, t);
    p.fabForeground = lerpColor(fabForeground, other.fabForeground, t);
    return p;
}

MirvantoSemantic MirvantoSemantic::forPalette(const TilloraThemePalette &palette)
{
    // Only the gradient follows the palette. Success, warning, danger and info keep the defaults
    // of MirvantoSemantic, the same for every palette.
    MirvantoSemantic s;
    s.gradient = palette.brandGradient;
    return s;
}

MirvantoSemantic MirvantoSemantic::lerp(const MirvantoSemantic &other, double t) const
{
    MirvantoSemantic s;
    s.success = lerpColor(success, other.success, t);
    s.warning = lerpColor(warning, other.warning, t);
    s.danger = lerpColor(danger, other.danger, t);
    s.info = lerpColor(info, other.info, t);
    s.gradient = gradient.lerp(other.gradient, t);
    return s;
}

const TilloraThemePalette &AppColors::palette(TilloraThemeName name)
{
    const int index = static_cast<int>(name);
    // Checked before indexing, as in info(), so a bad value gets the first palette.
    if (index < 0 || index >= 12) return table()[0];
    return table()[index];
}

const TilloraThemePalette &AppColors::paletteForKey(const QString &storedKey)
{
    // Accepts whatever themeNameFromStorage() does, so unknown text yields the tilloraPurple
    // palette.
    return palette(themeNameFromStorage(storedKey));
}

QLinearGradient brandGradientShader(const QRectF &rect)
{
    // Uses the brand colours of tilloraPurple whatever theme is active. Code that should follow
    // the theme takes the palette's brandGradient instead.
    return gradient(0xFF3B73D5, 0xFF9A57D3).toLinearGradient(rect);
}

} // namespace mirvanto

/*
 * Builds a theme's colours from a palette name and an appearance mode, then hands them to Qt as a
 * QPalette and a style sheet. base() fetches the palette, lightScheme() or darkScheme() derives
 * the scheme from its primary colour, and light() or dark() adds the fixed colours; eyeComfort()
 * starts from light() and overwrites part of it. Order matters: some colours are mixed over the
 * scheme's surface, and the text theme takes the text colours as they stand when it is built.
 * toQPalette() and styleSheet() read the finished theme and share stripeColor() and
 * tooltipColor(), so the two agree.
 */
#include "core/theme/app_theme.h"

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

// Literals are 0xAARRGGBB. fromRgba() keeps the alpha byte, so the leading FF is needed for an
// opaque colour: 0x00FFFFFF would be fully transparent.
QColor rgb(QRgb value)
{
    return QColor::fromRgba(value);
}

// A tone of the seed's hue: saturation and lightness in [0, 1]. Stands in for the tonal
// palettes of a seed-generated scheme for the roles the theme does not fix.
QColor tone(const QColor &seed, double saturation, double lightness)
{
    const QColor hsl = seed.toHsl();
    // A grey has no hue and Qt reports -1; unmapped, -1/359 would be out of range for fromHslF(),
    // which would then return an invalid colour. Greys therefore use hue 0, the red end.
    const int hue = hsl.hslHue() < 0 ? 0 : hsl.hslHue();
    return QColor::fromHslF(hue / 359.0f, float(std::clamp(saturation, 0.0, 1.0)),
                            float(std::clamp(lightness, 0.0, 1.0)))
        .toRgb();
}

// In [0, 1], the scale tone() expects, so callers can pass it on or add to it.
double seedSaturation(const QColor &seed)
{
    return seed.toHsl().hslSaturationF();
}

// Relative luminance as WCAG defines it: each channel is made linear, then weighted by how bright
// the eye sees it. The weights add up to 1, so black gives 0 and white 1.
double luminance(const QColor &color)
{
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio, the same whichever colour comes first: from 1 for equal luminance to 21
// for black and white (1.05 / 0.05). The added 0.05 also keeps black from causing a division by
// zero.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The accent as text on `surface`: mixed toward white (dark surfaces) or black until it reads.
QColor readableAccent(const QColor &accent, const QColor &surface, bool dark)
{
    const QColor target = dark ? QColor(Qt::white) : QColor(Qt::black);
    // Tries shares of 0 to 0.8 in steps of 0.08 and takes the first that reaches 4.5, WCAG's AA
    // minimum for normal text, so the accent changes as little as the steps allow. Yellow #FFFF00
    // on white is mixed with black: step 6 gives #858500 at about 3.9, step 7 gives #707000 at
    // about 5.2 and is returned. Step 0 tests the accent itself.
    for (int step = 0; step <= 10; ++step) {
        const QColor c = compositeOver(target, step * 0.08, accent);
        if (contrast(c, surface) >= 4.5) return c;
    }
    // The same mix as the last step, returned even though it stays under 4.5, so that the caller
    // gets a colour in every case.
    return compositeOver(target, 0.8, accent);
}

// The roles both brightnesses take from the palette unchanged.
TilloraColorScheme schemeFrom(const TilloraThemePalette &p, bool dark)
{
    // Sets the primary and secondary pairs and the dark flag only; the caller has to fill in the
    // surface, container, outline and error roles.
    TilloraColorScheme s;
    s.dark = dark;
    s.primary = p.primary;
    s.onPrimary = rgb(0xFFFFFFFF);
    s.secondary = p.secondary;
    s.onSecondary = rgb(0xFFFFFFFF);
    return s;
}

// The background roles follow the surface roles.
void matchBackgroundToSurface(TilloraColorScheme &s)
{
    // Copies the values as they are now, so it has to run after surface and onSurface are final,
    // and again whenever they change, as eyeComfort() does.
    s.background = s.surface;
    s.onBackground = s.onSurface;
}

TilloraColorScheme lightScheme(const TilloraThemePalette &p)
{
    TilloraColorScheme s = schemeFrom(p, false);
    // The container is a pale tint, more saturated than the seed so that some hue still shows at
    // lightness 0.92. The sum is capped: 0.9 + 0.2 becomes 1.0. The text on it keeps the seed's
    // saturation at lightness 0.14.
    s.primaryContainer = tone(p.primary, std::min(1.0, seedSaturation(p.primary) + 0.2), 0.92);
    s.onPrimaryContainer = tone(p.primary, seedSaturation(p.primary), 0.14);
    s.surface = rgb(0xFFFFFFFF);
    s.onSurface = tone(p.primary, 0.08, 0.11);
    s.onSurfaceVariant = tone(p.primary, 0.10, 0.30);
    // Needs the surface set above. A primary channel of 0 turns white's 255 into 0.96 x 255 =
    // 244.8, so 245; a channel of 255 leaves it white.
    s.surfaceContainer = compositeOver(p.primary, 0.04, s.surface);
    s.outline = tone(p.primary, 0.07, 0.47);
    s.outlineVariant = tone(p.primary, 0.12, 0.80);
    matchBackgroundToSurface(s);
    s.error = rgb(0xFFBA1A1A);
    s.onError = rgb(0xFFFFFFFF);
    return s;
}

TilloraColorScheme darkScheme(const TilloraThemePalette &p)
{
    TilloraColorScheme s = schemeFrom(p, true);
    // The reverse of the light scheme: a deep container at lightness 0.28 with pale text at 0.90,
    // so the extra saturation goes to the text here.
    s.primaryContainer = tone(p.primary, seedSaturation(p.primary), 0.28);
    s.onPrimaryContainer = tone(p.primary, std::min(1.0, seedSaturation(p.primary) + 0.2), 0.90);
    s.surface = rgb(0xFF1D2530);
    s.onSurface = tone(p.primary, 0.10, 0.90);
    s.onSurfaceVariant = tone(p.primary, 0.14, 0.80);
    // Raised with white, not with the primary colour as in the light scheme. The surface's red
    // channel, 0x1D = 29, becomes 0.05 x 255 + 0.95 x 29 = 40.3, so 40.
    s.surfaceContainer = compositeOver(rgb(0xFFFFFFFF), 0.05, s.surface);
    s.outline = tone(p.primary, 0.08, 0.58);
    s.outlineVariant = tone(p.primary, 0.10, 0.30);
    matchBackgroundToSurface(s);
    s.error = rgb(0xFFFFB4AB);
    s.onError = rgb(0xFF690005);
    return s;
}

// The part that depends on the name and mode alone. The palette comes first because the semantic
// colours, the icon colour and the focus border are read from it. The scheme, text and surface
// colours are left to light() and dark().
TilloraTheme base(TilloraThemeName name, TilloraAppearanceMode mode)
{
    TilloraTheme t;
    t.themeName = name;
    t.appearanceMode = mode;
    t.palette = AppColors::palette(name);
    t.semantic = MirvantoSemantic::forPalette(t.palette);
    t.primaryIconColor = t.palette.icon;
    t.inputFocusedBorder = t.palette.primary;
    return t;
}

// The text colours; the text theme is derived from them.
void setTextColors(TilloraTheme &t, QRgb muted, QRgb text, QRgb hint)
{
    // The order is muted, text, hint, and all three are plain QRgb values, so a mix-up would
    // compile. Use this function to change the muted or text colour: setting the member alone
    // would leave the text theme with the old one.
    t.mutedColor = rgb(muted);
    t.textColor = rgb(text);
    t.hintColor = rgb(hint);
    t.textTheme = AppTextStyles::textTheme(t.mutedColor, t.textColor);
}

// The alternate row colour of tables and lists.
QColor stripeColor(const TilloraTheme &t)
{
    // Needs the scheme's surface in place. The dark share is larger, 0.045 against 0.025.
    return compositeOver(t.palette.primary, t.isDark() ? 0.045 : 0.025, t.scheme.surface);
}

QColor tooltipColor(const TilloraTheme &t)
{
    // Dark in both cases, because toQPalette() and styleSheet() put white text on it.
    return t.isDark() ? QColor::fromRgba(0xFF34404F) : QColor::fromRgba(0xFF1F2937);
}

} // namespace

// Mixes channel by channel and returns an opaque colour; the alpha the two colours carry
// themselves is ignored, only `alpha` counts. With 0.5, channels 200 and 100 give 150. The clamp
// keeps a channel within 0 to 255 even for an `alpha` outside [0, 1].
QColor compositeOver(const QColor &color, double alpha, const QColor &surface)
{
    const QColor fg = color.toRgb();
    const QColor bg = surface.toRgb();
    auto mix = [alpha](int f, int b) {
        return std::clamp(int(std::lround(alpha * f + (1.0 - alpha) * b)), 0, 255);
    };
    return QColor(mix(fg.red(), bg.red()), mix(fg.green(), bg.green()), mix(fg.blue(), bg.blue()));
}

// Replaces the alpha the colour had, it does not multiply it. The result is translucent and tints
// whatever it is painted on, unlike compositeOver(), which needs to know the surface.
QColor withAlpha(const QColor &color, double alpha)
{
    QColor c = color.toRgb();
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QString cssColor(const QColor &color)
{
    const QColor c = color.toRgb();
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    // Qt style sheets take the alpha as 0 to 255 here, where CSS on the web expects 0 to 1. The
    // light text colour #1F2937 at 0.38 becomes rgba(31, 41, 55, 97).
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

TilloraTheme AppTheme::light(TilloraThemeName name)
{
    TilloraTheme t = base(name, TilloraAppearanceMode::light);
    // A reference into `t`, not a copy: it stays valid while `t` is filled in, and would show a
    // later change of the palette.
    const TilloraThemePalette &p = t.palette;
    t.scheme = lightScheme(p);
    setTextColors(t, 0xFF667085, 0xFF1F2937, 0xFF98A2B3);
    t.scaffoldBackground = rgb(0xFFFFFFFF);
    t.dividerColor = rgb(0xFFE1E6EF);
    t.iconColor = rgb(0xFF1F2937);
    t.appBarBackground = p.primary;
    t.appBarForeground = rgb(0xFFFFFFFF);
    t.inputFill = rgb(0xFFFFFFFF);
    t.inputBorder = rgb(0xFFE1E6EF);
    t.cardColor = rgb(0xFFFFFFFF);
    t.cardElevation = 1.5;
    t.dialogBackground = rgb(0xFFFFFFFF);
    // The three overlays are translucent primary, so they can lie on the scaffold, a card or a
    // dialog alike. eyeComfort() keeps these values.
    t.listTileSelected = withAlpha(p.primary, 0.08);
    t.chipSelected = withAlpha(p.primary, 0.12);
    t.hoverOverlay = withAlpha(p.primary, 0.06);
    return t;
}

TilloraTheme AppTheme::dark(TilloraThemeName name)
{
    TilloraTheme t = base(name, TilloraAppearanceMode::dark);
    const TilloraThemePalette &p = t.palette;
    t.scheme = darkScheme(p);
    setTextColors(t, 0xFFAAB6C5, 0xFFF2F5F8, 0xFFAAB6C5);
    t.scaffoldBackground = rgb(0xFF151B24);
    t.dividerColor = rgb(0xFF34404F);
    t.iconColor = rgb(0xFFD5DCE5);
    // The bar takes the surface colour here, not the primary as in light(). Inputs, cards and
    // dialogs repeat the same literal as darkScheme()'s surface, so a change of that surface has
    // to be made in each place.
    t.appBarBackground = rgb(0xFF1D2530);
    t.appBarForeground = rgb(0xFFFFFFFF);
    t.inputFill = rgb(0xFF1D2530);
    t.inputBorder = rgb(0xFF34404F);
    t.cardColor = rgb(0xFF1D2530);
    t.cardElevation = 1.0;
    t.dialogBackground = rgb(0xFF1D2530);
    // Twice the shares of light(), 0.16 for 0.08 and 0.24 for 0.12, as a tint shows less on a dark
    // ground. Hovering lightens with white instead of the primary colour.
    t.listTileSelected = withAlpha(p.primary, 0.16);
    t.chipSelected = withAlpha(p.primary, 0.24);
    t.hoverOverlay = withAlpha(rgb(0xFFFFFFFF), 0.08);
    return t;
}

TilloraTheme AppTheme::eyeComfort(TilloraThemeName name)
{
    // Starts from the finished light theme, so what is not overwritten below stays light's: the
    // app bar, the overlays, the outlines, the error and container pairs, and a scheme whose dark
    // flag is false.
    TilloraTheme t = light(name);
    // light() has stored its own mode, so the theme would call itself light without this.
    t.appearanceMode = TilloraAppearanceMode::eyeComfort;
    t.scheme.surface = rgb(0xFFF9FBF8);
    t.scheme.onSurface = rgb(0xFF26352F);
    t.scheme.onSurfaceVariant = rgb(0xFF687970);
    matchBackgroundToSurface(t.scheme);
    // Mixed again because light() mixed it over white; it has to follow the new surface set above.
    t.scheme.surfaceContainer = compositeOver(t.palette.primary, 0.04, t.scheme.surface);
    // Also rebuilds the text theme, which still holds light()'s colours.
    setTextColors(t, 0xFF687970, 0xFF26352F, 0xFF687970);
    t.scaffoldBackground = rgb(0xFFF2F6F3);
    t.iconColor = rgb(0xFF26352F);
    t.dividerColor = rgb(0xFFDDE7E0);
    t.inputFill = rgb(0xFFF9FBF8);
    t.inputBorder = rgb(0xFFDDE7E0);
    t.cardColor = rgb(0xFFF9FBF8);
    t.cardElevation = 0.5;
    t.dialogBackground = rgb(0xFFF9FBF8);
    return t;
}

TilloraTheme AppTheme::forMode(TilloraThemeName name, TilloraAppearanceMode mode)
{
    switch (mode) {
    case TilloraAppearanceMode::eyeComfort:
        return eyeComfort(name);
    case TilloraAppearanceMode::dark:
        return dark(name);
    // Leaves the switch for the return below, which also catches a value that is none of the
    // enumerators.
    case TilloraAppearanceMode::light:
        break;
    }
    return light(name);
}

QPalette TilloraTheme::toQPalette() const
{
    QPalette pal;
    const QColor surface = scheme.surface;
    const QColor disabledText = withAlpha(textColor, 0.38);
    const QColor stripe = stripeColor(*this);
    // QPalette keeps separate colours for each group, so every role is set three times. The
    // disabled group differs in its text roles and its highlight, which drop to 38 percent alpha;
    // the other roles are the same in all three.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? disabledText : textColor;
        pal.setColor(group, QPalette::Window, scaffoldBackground);
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::Base, inputFill);
        pal.setColor(group, QPalette::AlternateBase, stripe);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::PlaceholderText, hintColor);
        pal.setColor(group, QPalette::Button, surface);
        pal.setColor(group, QPalette::ButtonText, text);
        pal.setColor(group, QPalette::BrightText, QColor(Qt::white));
        pal.setColor(group, QPalette::Highlight,
                     disabled ? withAlpha(palette.primary, 0.38) : palette.primary);
        pal.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        pal.setColor(group, QPalette::Link, palette.primary);
        pal.setColor(group, QPalette::LinkVisited, palette.secondary);
        pal.setColor(group, QPalette::ToolTipBase, tooltipColor(*this));
        pal.setColor(group, QPalette::ToolTipText, QColor(Qt::white));
        // lighter(130) multiplies the HSV value by 1.3. On a dark surface that gives a modest
        // light edge where white would glare.
        pal.setColor(group, QPalette::Light, isDark() ? surface.lighter(130) : QColor(Qt::white));
        pal.setColor(group, QPalette::Midlight, compositeOver(dividerColor, 0.5, surface));
        pal.setColor(group, QPalette::Mid, dividerColor);
        // In dark mode this role is brighter than Mid, not darker, so that an edge drawn with it
        // still stands out from the dark surface.
        pal.setColor(group, QPalette::Dark,
                     isDark() ? dividerColor.lighter(130) : dividerColor.darker(130));
        // The last number is alpha out of 255: 160 is about 63 percent, 60 about 24 percent.
        pal.setColor(group, QPalette::Shadow, QColor(0, 0, 0, isDark() ? 160 : 60));
    }
    return pal;
}

QString TilloraTheme::styleSheet() const
{
    const QColor surface = scheme.surface;
    // These mixes are opaque, worked out over the surface beforehand, so they look the same
    // whatever lies behind the widget. The dark shares are larger throughout, since a faint tint
    // is harder to see on a dark ground.
    const QColor border = compositeOver(scheme.onSurface, isDark() ? 0.16 : 0.10, surface);
    const QColor header = compositeOver(palette.primary, isDark() ? 0.10 : 0.06, surface);
    const QColor stripe = stripeColor(*this);
    const QColor selection = compositeOver(palette.primary, isDark() ? 0.24 : 0.12, surface);
    const QColor menuHover = compositeOver(palette.primary, isDark() ? 0.16 : 0.08, surface);
    const QColor disabled = withAlpha(textColor, 0.38);
    const QColor tooltip = tooltipColor(*this);
    const QString muted = cssColor(mutedColor);
    // For the text of plain buttons, which have a transparent background. Their borders keep the
    // palette's own primary colour.
    const QColor accentText = readableAccent(palette.primary, surface, isDark());

    // Blocks are appended in order, and where two rules of equal weight match, Qt applies the
    // later one: the button's :disabled rule follows :default, so a disabled default button loses
    // its fill. The numbered markers are filled lowest first, and one arg() call takes at most
    // nine strings, so the button block's %10 gets a call of its own at the end.
    QString css;
    css += QStringLiteral("QToolTip { background-color: %1; color: #ffffff; border: none;"
                          " padding: 4px 8px; border-radius: 6px; }\n")
               .arg(cssColor(tooltip));
    // Inputs: filled, 1 px border, radius 12, the primary colour on focus.
    css += QStringLiteral(
               "QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {"
               " background-color: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
               " padding: 8px 12px; selection-background-color: %5; selection-color: #ffffff; }\n"
               "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus,"
               " QComboBox:focus { border: 1px solid %5; }\n"
               "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled,"
               " QAbstractSpinBox:disabled, QComboBox:disabled { color: %6; }\n"
               // The button of a drop-down and of a date field's calendar lies inside the
               // field's frame and shows the chevron of the kit's select fields.
               "QComboBox::drop-down { border: none; width: 24px; }\n"
               "QDateTimeEdit::drop-down { border: none; width: 20px; }\n"
               "QComboBox::down-arrow, QDateTimeEdit::down-arrow {"
               " image: url(:/assets/icons/drop_down_arrow.svg); width: 18px; height: 18px; }\n"
               "QComboBox::down-arrow:disabled, QDateTimeEdit::down-arrow:disabled {"
               " image: url(:/assets/icons/drop_down_arrow_disabled.svg); }\n"
               "QComboBox QAbstractItemView { background-color: %7; color: %2; border: 1px solid"
               " %3; selection-background-color: %8; selection-color: %2; padding: 4px; }\n")
               .arg(cssColor(inputFill), cssColor(textColor), cssColor(inputBorder))
               .arg(AppRadii::input)
               .arg(cssColor(palette.primary), cssColor(disabled), cssColor(surface),
                    cssColor(menuHover));
    // Editors inside tables and lists stay flat so they fit their rows.
    css += QStringLiteral("QAbstractItemView QLineEdit, QAbstractItemView QAbstractSpinBox,"
                          " QAbstractItemView QComboBox { border-radius: 0; padding: 0 4px; }\n");
    // Plain push buttons: outlined in the primary colour; the default button filled.
    css +=
        QStringLiteral(
            "QPushButton { background-color: transparent; color: %10; border: 1px solid %1;"
            " border-radius: %2px; padding: 8px 16px; font-weight: 500; }\n"
            "QPushButton:hover { background-color: %3; }\n"
            "QPushButton:pressed { background-color: %4; }\n"
            "QPushButton:default { background-color: %5; color: %6; border-color: %5; }\n"
            "QPushButton:default:hover { background-color: %7; }\n"
            "QPushButton:disabled { color: %8; border-color: %9; background-color:"
            " transparent; }\n")
            .arg(cssColor(palette.primary))
            .arg(AppRadii::button)
            .arg(cssColor(withAlpha(palette.primary, 0.06)),
                 cssColor(withAlpha(palette.primary, 0.12)), cssColor(palette.buttonBackground),
                 cssColor(palette.buttonForeground), cssColor(palette.buttonBackground.darker(110)),
                 cssColor(disabled), cssColor(border))
            .arg(cssColor(accentText));
    // Menus.
    css += QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3;"
                          " padding: 6px 0px; }\n"
                          "QMenu::item { padding: 7px 14px; background-color: transparent; }\n"
                          "QMenu::item:selected { background-color: %4; color: %2; }\n"
                          "QMenu::item:disabled { color: %5; }\n"
                          "QMenu::separator { height: 1px; background: %3; margin: 4px 0px; }\n")
               .arg(cssColor(surface), cssColor(textColor), cssColor(dividerColor),
                    cssColor(menuHover), muted);
    // Tables: module colours for the header, stripes and grid.
    css +=
        QStringLiteral(
            "QHeaderView { background-color: %1; }\n"
            "QHeaderView::section { background-color: %1; color: %2; padding: 8px 10px;"
            " border: none; border-bottom: 1px solid %3; border-right: 1px solid %3;"
            " font-weight: 600; }\n"
            "QTableView, QTreeView, QListView { background-color: %4; alternate-background-color:"
            " %5; color: %2; gridline-color: %3; border: 1px solid %3;"
            " selection-background-color: %6; selection-color: %2; }\n"
            "QTableView QTableCornerButton::section { background-color: %1; border: none; }\n")
            .arg(cssColor(header), cssColor(textColor), cssColor(border), cssColor(surface),
                 cssColor(stripe), cssColor(selection));
    // The unselected tab has a transparent border of the same 2 px as the selected one, so the
    // label does not move when the selection changes.
    css += QStringLiteral("QTabBar::tab { color: %1; padding: 8px 14px; border: none;"
                          " border-bottom: 2px solid transparent; background: transparent; }\n"
                          "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }\n")
               .arg(muted, cssColor(palette.primary));
    // Scroll bars: a slim rounded handle in the theme's colours on a clear track, no arrows.
    const QColor handle =
        withAlpha(scheme.onSurfaceVariant.value_or(scheme.onSurface), isDark() ? 0.42 : 0.34);
    // Used for both hovering and dragging, and stronger than the resting handle. The handle's 2 px
    // margin leaves 6 px of the 10 px bar, so its 3 px radius gives fully round ends; raising the
    // radius alone could exceed half the width. The 28 px minimum keeps the handle easy to grab in
    // very long lists.
    const QColor handleActive = withAlpha(palette.primary, isDark() ? 0.75 : 0.62);
    css +=
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0px;"
                       " border: none; }\n"
                       "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px;"
                       " border: none; }\n"
                       "QScrollBar::handle { background: %1; border: none; border-radius: 3px;"
                       " margin: 2px; }\n"
                       "QScrollBar::handle:vertical { min-height: 28px; }\n"
                       "QScrollBar::handle:horizontal { min-width: 28px; }\n"
                       "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }\n"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px;"
                       " border: none; background: none; }\n"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
                       "QAbstractScrollArea::corner { background: transparent; border: none; }\n")
            .arg(cssColor(handle), cssColor(handleActive));
    return css;
}

} // namespace mirvanto

#pragma once

// The client's five text styles (`AppTextStyles`), the fifteen-role text theme built from them,
// the four corner radii (`AppRadii`) and the spacing steps (`AppSpacing`) every screen uses.

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace mirvanto {

// A text style: family "Inter", a pixel size, a weight (100-900 as in CSS), a line height as a
// factor of the size, and optionally a colour (none inherits the ambient text colour).
struct TilloraTextStyle
{
    QString family = QStringLiteral("Inter");
    double size = 14;
    int weight = 500;
    double lineHeight = 1.35;
    std::optional<QColor> color;

    TilloraTextStyle withColor(const QColor &c) const
    {
        TilloraTextStyle s = *this;
        s.color = c;
        return s;
    }
    TilloraTextStyle withWeight(int w) const
    {
        TilloraTextStyle s = *this;
        s.weight = w;
        return s;
    }
    TilloraTextStyle withSize(double px) const
    {
        TilloraTextStyle s = *this;
        s.size = px;
        return s;
    }

    // A QFont of this family (falls back to the platform font where Inter is missing), pixel
    // size and weight, letter spacing 0.
    QFont font() const;
    // The line height in pixels (size x lineHeight, rounded up).
    int lineHeightPx() const;
    // "font-family: ...; font-size: Npx; font-weight: N; [color: #rrggbb;]" for style sheets.
    QString css() const;

    bool operator==(const TilloraTextStyle &other) const = default;
};

// The fifteen roles of a text theme.
struct TilloraTextTheme
{
    TilloraTextStyle displayLarge, displayMedium, displaySmall;
    TilloraTextStyle headlineLarge, headlineMedium, headlineSmall;
    TilloraTextStyle titleLarge, titleMedium, titleSmall;
    TilloraTextStyle bodyLarge, bodyMedium, bodySmall;
    TilloraTextStyle labelLarge, labelMedium, labelSmall;

    bool operator==(const TilloraTextTheme &other) const = default;
};

class AppTextStyles
{
public:
    AppTextStyles() = delete;

    static TilloraTextStyle display();  // 24 px, w700, 1.2
    static TilloraTextStyle title();    // 20 px, w600, 1.25
    static TilloraTextStyle subtitle(); // 16 px, w500, 1.35
    static TilloraTextStyle body();     // 14 px, w500, 1.35
    static TilloraTextStyle caption();  // 12 px, w400, 1.35

    // The text theme: muted colour first, then the text colour.
    static TilloraTextTheme textTheme(const QColor &muted, const QColor &text);

    // Loads the bundled Inter fonts once (no-op when they are not shipped).
    static void ensureFontsLoaded();
};

// Corner radii, the same on all four corners.
class AppRadii
{
public:
    AppRadii() = delete;
    static constexpr int menuItem = 8;
    static constexpr int button = 10;
    static constexpr int input = 12;
    static constexpr int card = 16;
};

// Spacing steps for margins and gaps.
class AppSpacing
{
public:
    AppSpacing() = delete;
    static constexpr int xxs = 2;
    static constexpr int xs = 4;
    static constexpr int sm = 8;
    static constexpr int md = 12;
    static constexpr int lg = 16;
    static constexpr int xl = 24;
    static constexpr int xxl = 32;
};

} // namespace mirvanto

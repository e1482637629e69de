/*
 * Turns the text styles into what Qt needs: a QFont, a pixel line height or a style sheet
 * fragment. The five named styles are built by make(), and textTheme() spreads coloured copies of
 * them over the fifteen roles.
 */
#include "core/theme/app_text_styles.h"

#include "platform/app_fonts.h"

#include <cmath>

namespace mirvanto {

namespace {

TilloraTextStyle make(double size, int weight, double lineHeight)
{
    TilloraTextStyle s;
    s.size = size;
    s.weight = weight;
    s.lineHeight = lineHeight;
    return s;
}

} // namespace

QFont TilloraTextStyle::font() const
{
    // Before the QFont is made, so that the family can be found on the first call.
    AppTextStyles::ensureFontsLoaded();
    QFont f(family);
    f.setStyleHint(QFont::SansSerif);
    // Rounded to whole pixels and at least 1, since QFont refuses a pixel size of zero or less.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return f;
}

int TilloraTextStyle::lineHeightPx() const
{
    // Rounded up so that a line is not cut: body is 14 x 1.35 = 18.9, so 19.
    return int(std::ceil(size * lineHeight));
}

QString TilloraTextStyle::css() const
{
    QString out = QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3;")
                      .arg(family)
                      .arg(int(std::lround(size)))
                      .arg(weight);
    // HexRgb leaves out the colour's alpha.
    if (color) out += QStringLiteral(" color: %1;").arg(color->name(QColor::HexRgb));
    return out;
}

TilloraTextStyle AppTextStyles::display()
{
    return make(24, 700, 1.2);
}
TilloraTextStyle AppTextStyles::title()
{
    return make(20, 600, 1.25);
}
TilloraTextStyle AppTextStyles::subtitle()
{
    return make(16, 500, 1.35);
}
TilloraTextStyle AppTextStyles::body()
{
    return make(14, 500, 1.35);
}
TilloraTextStyle AppTextStyles::caption()
{
    return make(12, 400, 1.35);
}

TilloraTextTheme AppTextStyles::textTheme(const QColor &muted, const QColor &text)
{
    // Both parameters are QColors, so swapped arguments would still compile.
    TilloraTextTheme t;
    t.displayLarge = display().withColor(text);
    t.displayMedium = display().withColor(text);
    t.displaySmall = title().withColor(text);
    t.headlineLarge = title().withColor(text);
    t.headlineMedium = title().withColor(text);
    t.headlineSmall = title().withColor(text);
    t.titleLarge = title().withColor(text);
    t.titleMedium = subtitle().withColor(text).withWeight(600);
    t.titleSmall = subtitle().withColor(text);
    t.bodyLarge = subtitle().withColor(text);
    t.bodyMedium = body().withColor(text);
    t.labelLarge = body().withColor(text);
    t.bodySmall = caption().withColor(muted);
    t.labelMedium = caption().withColor(text).withWeight(500);
    t.labelSmall = caption().withColor(muted);
    return t;
}

void AppTextStyles::ensureFontsLoaded()
{
    static bool loaded = false;
    if (loaded) return;
    // Set before the call, so a nested call returns at once and a load is not repeated.
    loaded = true;
    AppFonts::ensureLoaded();
}

} // namespace mirvanto

#pragma once

#include <QColor>

// The public site's own fixed colours: its pages look the same in every appearance of the app.
namespace mirvanto::landing_palette {

inline QColor brand()
{
    return QColor(0x6A, 0x5A, 0xE0);
}
inline QColor brand(double opacity)
{
    QColor c = brand();
    c.setAlphaF(float(opacity));
    return c;
}
inline QColor palePurple()
{
    return QColor(0xF0, 0xEE, 0xFF);
}
inline QColor palePurpleBorder()
{
    return QColor(0xE2, 0xDE, 0xFF);
}
inline QColor ink()
{
    return QColor(0x1A, 0x22, 0x38);
}
// The ink at `alpha` (0..255): the menu's shade and backdrop, the FAQ's arrows.
inline QColor ink(int alpha)
{
    QColor c = ink();
    c.setAlpha(alpha);
    return c;
}
inline QColor slate()
{
    return QColor(0x47, 0x55, 0x69);
}
inline QColor hairline()
{
    return QColor(0xE8, 0xED, 0xF5);
}
inline QColor tile()
{
    return QColor(0xF8, 0xFA, 0xFC);
}
inline QColor page()
{
    return QColor(0xF7, 0xF9, 0xFC);
}

// The home page's additions.
inline QColor headingInk()
{
    return QColor(0x15, 0x18, 0x20);
}
inline QColor bodyGrey()
{
    return QColor(0x59, 0x61, 0x70);
}
inline QColor mutedGrey()
{
    return QColor(0x7C, 0x85, 0x94);
}
inline QColor cardBorder()
{
    return QColor(0xE2, 0xE8, 0xF0);
}
inline QColor heroBackground()
{
    return QColor(0xFA, 0xFB, 0xFD);
}
inline QColor ledgerLine()
{
    return QColor(0xE7, 0xEC, 0xF3);
}
inline QColor alternateBand()
{
    return QColor(0xF6, 0xF8, 0xFB);
}
inline QColor footer()
{
    return QColor(0x12, 0x16, 0x1D);
}
inline QColor footerText()
{
    return QColor(0xB8, 0xC0, 0xCC);
}

// The greys of the pricing, contact and FAQ pages.
inline QColor gray900()
{
    return QColor(0x11, 0x18, 0x27);
}
inline QColor gray600()
{
    return QColor(0x4B, 0x55, 0x63);
}
inline QColor gray500()
{
    return QColor(0x6B, 0x72, 0x80);
}
inline QColor gray400()
{
    return QColor(0x9C, 0xA3, 0xAF);
}
inline QColor gray200()
{
    return QColor(0xE5, 0xE7, 0xEB);
}
inline QColor fieldFill()
{
    return QColor(0xF9, 0xFA, 0xFB);
}
inline QColor error()
{
    return QColor(0xEF, 0x44, 0x44);
}

} // namespace mirvanto::landing_palette

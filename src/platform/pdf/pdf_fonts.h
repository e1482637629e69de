#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>

class QPaintDevice;

namespace mirvanto {

// The three weights of the shipped document font (Ubuntu).
enum class PdfFontWeight { Regular, Medium, Bold };

// The fonts every PDF embeds: the Ubuntu TrueType files compiled into the assets, with the
// shipped Inter files behind them for glyphs they lack (arrows among them) and DejaVu Sans
// last. Usable from any thread.
class PdfFonts
{
public:
    PdfFonts() = delete;

    // Registers the three files with the font database the first time (reusing them when the
    // interface already registered them). Throws PdfError when a file cannot be read.
    static void ensureLoaded();
    // The font of `weight` at `sizePt` points, resolved for layout in points (72 dots per inch):
    // no hinting, so its measures are the same on paper, in a PDF and in a picture. Registers
    // the files first (ensureLoaded), so it throws PdfError when one cannot be read.
    static QFont font(PdfFontWeight weight, double sizePt);
    // The device text is laid out against: 72 dots per inch, one unit a point. One per thread.
    static const QPaintDevice *layoutDevice();
    // The family name the files register ("Ubuntu").
    static QString family();
};

// How one run of text looks: font weight, size in points, colour, alignment of its lines and
// how many lines it may take (0: as many as it needs; the last line kept is elided).
struct PdfTextStyle
{
    PdfFontWeight weight = PdfFontWeight::Regular;
    double size = 10.0;
    QColor color = Qt::black;
    Qt::Alignment align = Qt::AlignLeft;
    int maxLines = 0;

    PdfTextStyle withColor(const QColor &c) const
    {
        PdfTextStyle s = *this;
        s.color = c;
        return s;
    }
    PdfTextStyle withWeight(PdfFontWeight w) const
    {
        PdfTextStyle s = *this;
        s.weight = w;
        return s;
    }
    PdfTextStyle withAlign(Qt::Alignment a) const
    {
        PdfTextStyle s = *this;
        s.align = a;
        return s;
    }
    PdfTextStyle withMaxLines(int lines) const
    {
        PdfTextStyle s = *this;
        s.maxLines = lines;
        return s;
    }
    QFont font() const { return PdfFonts::font(weight, size); }
};

} // namespace mirvanto

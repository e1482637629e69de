#pragma once

#include "platform/pdf/pdf_fonts.h"

#include <QColor>

namespace mirvanto::daily_cash_pdf {

// The text style of the daily cash PDFs: a size in points, regular or bold, a colour.
inline PdfTextStyle style(double size, bool bold = false, QColor color = Qt::black)
{
    PdfTextStyle s;
    s.size = size;
    s.weight = bold ? PdfFontWeight::Bold : PdfFontWeight::Regular;
    s.color = color;
    return s;
}

} // namespace mirvanto::daily_cash_pdf

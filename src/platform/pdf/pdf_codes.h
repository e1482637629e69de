#pragma once

#include "platform/pdf/pdf_element.h"

#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

namespace mirvanto {

enum class PdfQrErrorCorrection { Low, Medium, Quartile, High };

// A QR code (libqrencode) of the UTF-8 text, drawn as vector squares that fill a square of
// `side` points (no quiet zone: give it room). Throws PdfError when the text does not fit in a
// QR code.
class PdfQrCode : public PdfElement
{
public:
    PdfQrCode(const QString &text, double side,
              PdfQrErrorCorrection level = PdfQrErrorCorrection::Low, QColor color = Qt::black);
    QSizeF layout(double maxWidth) override;
    void paint(QPainter &painter, const QRectF &rect) const override;

    // Modules per side.
    int modules() const { return m_modules; }

private:
    QPainterPath m_path; // in module units
    int m_modules = 0;
    double m_side;
    QColor m_color;
};

enum class PdfBarcodeKind { Code128, Ean13, Ean8 };

// A linear barcode (zint) drawn as vector bars stretched over `size` points, with the data as
// text under the bars when `humanReadable`. Throws PdfError when zint refuses the data.
class PdfBarcode : public PdfElement
{
public:
    PdfBarcode(PdfBarcodeKind kind, const QString &data, QSizeF size, bool humanReadable = true,
               QColor color = Qt::black);
    QSizeF layout(double maxWidth) override;
    void paint(QPainter &painter, const QRectF &rect) const override;

private:
    QPainterPath m_bars; // in zint's units
    QSizeF m_barsSize;
    QSizeF m_size;
    QColor m_color;
    std::shared_ptr<PdfText> m_text;
};

namespace pdf {
PdfElementPtr qrCode(const QString &text, double side,
                     PdfQrErrorCorrection level = PdfQrErrorCorrection::Low,
                     const QColor &color = Qt::black);
PdfElementPtr barcode(PdfBarcodeKind kind, const QString &data, QSizeF size,
                      bool humanReadable = true);
} // namespace pdf

} // namespace mirvanto

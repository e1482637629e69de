/*
 * Turns text into QR codes and linear barcodes drawn as filled vector paths. The constructors
 * encode once, throw PdfError for data that cannot be encoded, and keep the path in the encoder's
 * own units. layout() reports the size fixed at construction, whatever width is offered, and
 * paint() scales the path to that size.
 */
#include "platform/pdf/pdf_codes.h"

#include "platform/pdf/pdf_error.h"

#include <QPainter>

#include <qrencode.h>
#include <zint.h>

#include <algorithm>
#include <memory>

namespace mirvanto {

namespace {

QRecLevel qrLevel(PdfQrErrorCorrection level)
{
    switch (level) {
    case PdfQrErrorCorrection::Low:
        return QR_ECLEVEL_L;
    case PdfQrErrorCorrection::Medium:
        return QR_ECLEVEL_M;
    case PdfQrErrorCorrection::Quartile:
        return QR_ECLEVEL_Q;
    case PdfQrErrorCorrection::High:
        return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_L;
}

// Points between the bars and the text below them.
constexpr double kBarcodeTextGap = 2;

} // namespace

PdfQrCode::PdfQrCode(const QString &text, double side, PdfQrErrorCorrection level, QColor color)
    : m_side(side)
    , m_color(std::move(color))
{
    // Version 0 in the call below lets the library pick the smallest symbol that holds these bytes
    // at the chosen level.
    const QByteArray utf8 = text.toUtf8();
    // 8-bit mode keeps every byte (line feeds, non-ASCII) as it is.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(int(utf8.size()),
                          reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                          qrLevel(level)),
        QRcode_free);
    if (!code) throw PdfError(QStringLiteral("The text is too long for a QR code."));
    m_modules = code->width;
    // One path for all dark modules, runs of a row merged: renderers leave no seams inside it.
    m_path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < m_modules; ++y) {
        int x = 0;
        while (x < m_modules) {
            // The lowest bit of a module's byte tells dark (1) from light; the other bits hold
            // unrelated flags and are masked off.
            if (!(code->data[y * m_modules + x] & 1)) {
                ++x;
                continue;
            }
            // A row starting 1,1,1,0,0,1,0 gives two rectangles: x 0 with width 3, and x 5 with
            // width 1.
            const int start = x;
            while (x < m_modules && (code->data[y * m_modules + x] & 1))
                ++x;
            m_path.addRect(QRectF(start, y, x - start, 1));
        }
    }
}

QSizeF PdfQrCode::layout(double)
{
    return QSizeF(m_side, m_side);
}

void PdfQrCode::paint(QPainter &painter, const QRectF &rect) const
{
    // Also guards the divisions by m_modules below.
    if (m_modules <= 0) return;
    painter.save();
    // Centres the code when `rect` is larger than it: a side of 60 in a width of 100 starts 20
    // points in. The scale then maps a module to its share of the side, so 21 modules over 63
    // points are 3 points each.
    painter.translate(rect.left() + (rect.width() - m_side) / 2,
                      rect.top() + (rect.height() - m_side) / 2);
    painter.scale(m_side / m_modules, m_side / m_modules);
    painter.fillPath(m_path, m_color);
    painter.restore();
}

PdfBarcode::PdfBarcode(PdfBarcodeKind kind, const QString &data, QSizeF size, bool humanReadable,
                       QColor color)
    : m_size(size)
    , m_color(std::move(color))
{
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(),
                                                                 ZBarcode_Delete);
    if (!symbol) throw PdfError(QStringLiteral("The barcode cannot be made."));
    symbol->symbology = kind == PdfBarcodeKind::Code128 ? BARCODE_CODE128 : BARCODE_EANX;
    // Zint's own text stays off because paint() draws the text with PdfText.
    symbol->show_hrt = 0;
    const QByteArray bytes = data.toUtf8();
    if (kind != PdfBarcodeKind::Code128) {
        // The check digit may be left out: EAN-13 takes 12 or 13 digits, EAN-8 takes 7 or 8. The
        // length has to be tested here because zint's EANX picks the variant from it, so 8 digits
        // passed as Ean13 would come out as an EAN-8 code.
        const qsizetype digits = kind == PdfBarcodeKind::Ean13 ? 12 : 7;
        const bool numeric =
            std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!numeric || (bytes.size() != digits && bytes.size() != digits + 1))
            throw PdfError(QStringLiteral("\"%1\" is not a valid EAN code.").arg(data));
    }
    const int error = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()),
        0);
    // Codes below ZINT_ERROR are warnings, and the symbol is still usable.
    if (error >= ZINT_ERROR || !symbol->vector)
        throw PdfError(QStringLiteral("The barcode cannot be made: %1")
                           .arg(QString::fromLatin1(symbol->errtxt)));
    m_bars.setFillRule(Qt::WindingFill);
    // The height is measured from the rectangles themselves, so scaling by it brings the lowest
    // bar exactly to the bottom of the bar area.
    double bottom = 0;
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next) {
        m_bars.addRect(QRectF(r->x, r->y, r->width, r->height));
        bottom = std::max(bottom, double(r->y + r->height));
    }
    m_barsSize = QSizeF(symbol->vector->width, bottom);
    if (humanReadable) {
        PdfTextStyle style;
        // A fifth of the height, held between 6 and 10 points: a height of 40 gives 8, 20 gives 6
        // and 80 gives 10.
        style.size = std::clamp(size.height() * 0.2, 6.0, 10.0);
        style.color = m_color;
        style.align = Qt::AlignHCenter;
        style.maxLines = 1;
        m_text = std::make_shared<PdfText>(data, style);
    }
}

QSizeF PdfBarcode::layout(double)
{
    if (m_text) m_text->layout(m_size.width());
    return m_size;
}

void PdfBarcode::paint(QPainter &painter, const QRectF &rect) const
{
    // An empty size would mean a division by zero in the scale below.
    if (m_barsSize.isEmpty()) return;
    double barsHeight = m_size.height();
    QSizeF textSize;
    if (m_text) {
        textSize = m_text->layout(m_size.width());
        // The bars get what the text and gap leave: 40 points with a text of 9 leave 29. The
        // minimum of 1 keeps the scale positive when the text needs the whole height.
        barsHeight = std::max(1.0, barsHeight - textSize.height() - kBarcodeTextGap);
    }
    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(m_size.width() / m_barsSize.width(), barsHeight / m_barsSize.height());
    painter.fillPath(m_bars, m_color);
    painter.restore();
    // Drawn after restore(), so the text is not stretched with the bars.
    if (m_text)
        m_text->paint(painter, QRectF(rect.left(), rect.top() + barsHeight + kBarcodeTextGap,
                                      m_size.width(), textSize.height()));
}

namespace pdf {

PdfElementPtr qrCode(const QString &text, double side, PdfQrErrorCorrection level,
                     const QColor &color)
{
    return std::make_shared<PdfQrCode>(text, side, level, color);
}

PdfElementPtr barcode(PdfBarcodeKind kind, const QString &data, QSizeF size, bool humanReadable)
{
    return std::make_shared<PdfBarcode>(kind, data, size, humanReadable);
}

} // namespace pdf

} // namespace mirvanto

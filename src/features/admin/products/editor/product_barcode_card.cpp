/*
 * Shows a product's barcode as a card: the code in a scan field, and below it either a Code 128
 * drawing with the code in text or a "No barcode" box. The field holds the code, and refresh()
 * reads it back and hands it to the bars and the label. The bars encode a text once through zint,
 * keep the image, and scale it at each paint. A code set by setBarcode() takes that whole path.
 */
#include "features/admin/products/editor/product_barcode_card.h"

#include "core/theme/theme_controller.h"
#include "features/admin/products/products_theme_colors.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/widgets/tillora_barcode_scan_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <zint.h>

#include <memory>

namespace mirvanto {

namespace {

constexpr int kBarsHeight = 76;

} // namespace

ProductBarcodeBars::ProductBarcodeBars(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("barcodeBars"));
    setFixedHeight(kBarsHeight);
}

// Returns a null image for blank text, a failed symbol or an encoding error, and paintEvent() then
// draws nothing. The text is trimmed first, so spaces around a code do not become bars.
QImage ProductBarcodeBars::render(const QString &text)
{
    const QByteArray data = text.trimmed().toUtf8();
    if (data.isEmpty()) return {};
    // The deleter frees the symbol together with its bitmap on every return path, which is also
    // why the pixels are copied into a QImage before returning.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(),
                                                                 &ZBarcode_Delete);
    if (!symbol) return {};
    symbol->symbology = BARCODE_CODE128;
    // The readable text is left out of the image because the card shows the code in a label of its
    // own.
    symbol->show_hrt = 0;
    symbol->scale = 0.5f; // one pixel per module
    symbol->height = 50;
    const int rc = ZBarcode_Encode_and_Buffer(
        symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()),
        0);
    // Results below ZINT_ERROR are warnings and still come with a usable bitmap, so only real
    // errors are turned away.
    if (rc >= ZINT_ERROR || !symbol->bitmap || symbol->bitmap_width <= 0) return {};
    QImage image(symbol->bitmap_width, symbol->bitmap_height, QImage::Format_RGB32);
    // The bitmap holds three bytes per pixel, row after row without padding, so a single pointer
    // can run through it in step with both loops.
    const unsigned char *px = symbol->bitmap;
    for (int y = 0; y < symbol->bitmap_height; ++y)
        for (int x = 0; x < symbol->bitmap_width; ++x, px += 3)
            image.setPixel(x, y, qRgb(px[0], px[1], px[2]));
    return image;
}

void ProductBarcodeBars::setText(const QString &text)
{
    // An unchanged text keeps the image already encoded, so repeated refreshes cost neither
    // encoding nor a repaint.
    if (text == m_text) return;
    m_text = text;
    m_symbol = render(text);
    update();
}

void ProductBarcodeBars::paintEvent(QPaintEvent *)
{
    if (m_symbol.isNull() || width() <= 0 || height() <= 0) return;
    QPainter p(this);
    // Whole pixels per module keep the bars sharp and the widths exact.
    const int module = std::max(1, width() / m_symbol.width());
    const int w = m_symbol.width() * module;
    // Centres the bars and uses the full height. A symbol 123 wide in a widget 400 wide gets 3
    // pixels per module, so it is 369 wide and starts at (400 - 369) / 2 = 15.
    const QRect target((width() - std::min(w, width())) / 2, 0, std::min(w, width()), height());
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, m_symbol);
}

ProductBarcodeCard::ProductBarcodeCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("productBarcodeCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(8);
    headerRow->addWidget(new TilloraIcon(QStringLiteral("view_week"), 18, false, this));
    auto *header = new QLabel(QStringLiteral("Barcode (1D)"), this);
    header->setObjectName(QStringLiteral("barcodeCardTitle"));
    module_kit::themedSheet(header, [] {
        return QStringLiteral("font-weight:600;color:%1;").arg(tilloraPalette().primary.name());
    });
    headerRow->addWidget(header, 1);
    headerRow->addWidget(new TilloraIcon(QStringLiteral("qr_code_scanner"), 18, true, this));
    layout->addLayout(headerRow);

    TilloraBarcodeScanField::Options options;
    options.label = QStringLiteral("Barcode");
    options.hint = QStringLiteral("Barcode");
    // With focus and scan capture switched off, the field serves as a display, and the code
    // arrives through setBarcode().
    options.focusable = false;
    options.focusOnTap = false;
    options.captureScans = false;
    m_field = new TilloraBarcodeScanField(options, this);
    m_field->setObjectName(QStringLiteral("editorBarcodeField"));
    layout->addWidget(m_field);

    m_stamp = new QWidget(this);
    m_stamp->setObjectName(QStringLiteral("barcodeStamp"));
    // The id selector limits the paper colour to the stamp itself, so its children do not inherit
    // the rule.
    m_stamp->setStyleSheet(QStringLiteral("#barcodeStamp{background:%1;}")
                               .arg(ProductsThemeColors::barcodePaper().name()));
    auto *stamp = new QVBoxLayout(m_stamp);
    stamp->setContentsMargins(8, 8, 8, 6);
    m_bars = new ProductBarcodeBars(m_stamp);
    m_code = new QLabel(m_stamp);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setStyleSheet(QStringLiteral("color:%1;background:%2;")
                              .arg(ProductsThemeColors::barcodeInk().name(),
                                   ProductsThemeColors::barcodePaper().name()));
    stamp->addWidget(m_bars);
    stamp->addWidget(m_code);
    layout->addWidget(m_stamp);

    m_empty = new QLabel(QStringLiteral("No barcode"), this);
    m_empty->setObjectName(QStringLiteral("emptyBarcodePreview"));
    static_cast<QLabel *>(m_empty)->setAlignment(Qt::AlignCenter);
    // 76 + 36 gives 112 pixels. The stamp needs 76 for the bars and 14 for its margins, which
    // leaves 22 for the spacing and the code line, so swapping the two hardly moves the card.
    m_empty->setFixedHeight(kBarsHeight + 36);
    m_empty->setStyleSheet(QStringLiteral("background:%1;color:%2;")
                               .arg(ProductsThemeColors::barcodePaper().name(),
                                    ProductsThemeColors::barcodeMissing().name()));
    layout->addWidget(m_empty);
    // Needed before the first code is set, otherwise the stamp and the empty box would both be
    // visible.
    refresh();
}

// Does no trimming of its own, unlike the preview, so a caller that compares codes should allow
// for spaces at the ends.
QString ProductBarcodeCard::barcode() const
{
    return m_field->text();
}

void ProductBarcodeCard::setBarcode(const QString &code)
{
    m_field->setText(code);
    // Has to follow setText(), because refresh() takes the code from the field and not from the
    // argument.
    refresh();
}

// Shows exactly one of the stamp and the empty box. A code of spaces alone counts as empty.
void ProductBarcodeCard::refresh()
{
    const QString code = m_field->text().trimmed();
    m_stamp->setVisible(!code.isEmpty());
    m_empty->setVisible(code.isEmpty());
    m_bars->setText(code);
    m_code->setText(code);
}

void ProductBarcodeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(ProductsThemeColors::border());
    p.setBrush(ProductsThemeColors::surface());
    // The rectangle is one pixel smaller to the right and below, so the outline stays inside the
    // widget and is not cut off.
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 12, 12);
}

} // namespace mirvanto

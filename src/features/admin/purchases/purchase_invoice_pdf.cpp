/*
 * Turns a purchase, its lines and its payments, all held as loose JSON, into an A5 invoice, and
 * hands it out as a PDF or as a PNG of the first page. One layout function builds the document for
 * printing, page counting and the image, so the three agree on page breaks. Small readers at the
 * top turn missing, null or blank JSON values into fallbacks before any text is drawn. The sharing
 * coroutines run in a fixed order: fetch the theme name, lay out and encode through runPdfWork,
 * then pass the bytes and a cleaned file name to saveBytes. No state is carried from one invoice
 * to the next.
 */
#include "features/admin/purchases/purchase_invoice_pdf.h"

#include "core/network/api_client.h"
#include "core/theme/tillora_theme_palette.h"
#include "core/utils/lenient.h"
#include "features/admin/purchases/purchase_draft_line.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_raster.h"
#include "platform/pdf/pdf_worker.h"
#include "platform/save_bytes.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace mirvanto {

namespace {

const QColor kMuted(0x6B, 0x72, 0x80);
const QColor kDark(0x11, 0x18, 0x27);
const QColor kRule(0xE5, 0xE7, 0xEB);
const QColor kBand(0xF8, 0xFA, 0xFC);

// A5 portrait with 18 points of margin on every side.
constexpr double kPageWidth = 419.53;
// A5 is 148 by 210 mm; at 72 points to the inch, 210 / 25.4 * 72 gives 595.28, and the width
// follows in the same way.
constexpr double kPageHeight = 595.28;
constexpr double kMargin = 18;

// True for a key that is there and not null, even when its text is blank. Callers use it to choose
// which field to read, so a blank value still wins that choice over the next field.
bool holds(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

// Blank means empty after trimming, so a value of spaces also gives the fallback. The fallback
// itself is returned untrimmed.
QString textOf(const QJsonValue &v, const QString &fallback = {})
{
    const QString t = v.isNull() || v.isUndefined() ? QString() : lenient::toString(v).trimmed();
    return t.isEmpty() ? fallback : t;
}

Decimal numberOf(const QJsonValue &v)
{
    return lenient::toDecimalStrippingCommas(v);
}

// JSON numbers arrive as doubles, and printing one directly would turn 1234567 into 1.23457e+06.
// Going through qint64 keeps all digits; ids beyond 2^53 are already inexact in the double.
QString idText(const QJsonObject &purchase)
{
    const QJsonValue id = purchase.value(QStringLiteral("id"));
    return id.isDouble() ? QString::number(qint64(id.toDouble())) : textOf(id);
}

// The supplier's invoice number is used whenever its key is held, and po_number is read only when
// it is not. With a blank supplier_invoice_no, po_number "A7" and id 12, the prefix "PO#" gives
// "PO#12", not "A7".
QString baseText(const QJsonObject &purchase, const QString &prefix)
{
    const QString fallback = prefix + idText(purchase);
    if (holds(purchase, "supplier_invoice_no"))
        return textOf(purchase.value(QStringLiteral("supplier_invoice_no")), fallback);
    return textOf(purchase.value(QStringLiteral("po_number")), fallback);
}

QString purchaseCurrency(const QJsonObject &purchase)
{
    return textOf(purchase.value(QStringLiteral("currency")),
                  TilloraBusinessCurrencySettings::defaults().baseCurrency)
        .toUpper();
}

// A missing, null or blank base currency falls back to the document's own currency, which in turn
// falls back to the app's default. Upper case matters because fxLine compares codes as plain
// strings.
QString baseCurrencyOf(const QJsonObject &purchase)
{
    const QString own = purchaseCurrency(purchase);
    if (!holds(purchase, "base_currency")) return own;
    return textOf(purchase.value(QStringLiteral("base_currency")), own).toUpper();
}

PdfTextStyle style(PdfFontWeight weight, double size, const QColor &color,
                   Qt::Alignment align = Qt::AlignLeft)
{
    PdfTextStyle s;
    s.weight = weight;
    s.size = size;
    s.color = color;
    s.align = align;
    return s;
}

// The alignment is set on both the text and its box, so wrapped lines and the block as a whole sit
// on the same side. Text is held to three lines, which bounds the height of a table row.
PdfElementPtr cell(const QString &value, const PdfTextStyle &s, const QMarginsF &padding)
{
    PdfBoxStyle box;
    box.padding = padding;
    box.expand = true;
    box.childAlign = s.align | Qt::AlignTop;
    return pdf::box(pdf::text(value, s.withMaxLines(3)), box);
}

// Relative widths for number, description, quantity, unit price and total. They add up to 6.22, so
// the description takes 2.7 / 6.22, about 43% of the row. The header and the item rows share them,
// which keeps the columns in line.
const QList<double> kColumns{0.42, 2.7, 0.8, 1.1, 1.2};

// Cells, styles and kColumns are read with the same index, so a row needs a style for each cell
// and no more than five cells. Adding a column means changing the widths, the header, the row
// styles, the placeholder row and itemCells together.
PdfElementPtr tableRow(const QStringList &cells, const QList<PdfTextStyle> &styles,
                       std::optional<QColor> fill, const QMarginsF &padding)
{
    QList<PdfFlexChild> children;
    for (int i = 0; i < cells.size(); ++i)
        children << pdf::expanded(cell(cells.at(i), styles.at(i), padding), kColumns.at(i));
    PdfBoxStyle box;
    box.background = fill;
    box.expand = true;
    return pdf::box(pdf::row(children, PdfCross::Stretch), box);
}

// The name passed in wins; after it the purchase's own keys are tried in the order listed, and a
// blank value does not end the search. The theme affects only this accent colour, not sizes or
// spacing.
QColor accentFor(const QJsonObject &purchase, const std::optional<QString> &themeName)
{
    QString name = themeName.value_or(QString()).trimmed();
    for (const char *key : {"purchase_order_theme_name", "business_purchase_order_theme_name",
                            "theme_name", "business_theme_name"}) {
        if (!name.isEmpty()) break;
        name = textOf(purchase.value(QLatin1String(key)));
    }
    return AppColors::paletteForKey(name).primary;
}

// Blocks are added in reading order from the header down, and the footer is registered as a
// callback at the end. The returned document is not yet encoded: the callers ask it for PDF bytes,
// a page count or an image.
PdfDocument layOut(const QList<QJsonObject> &items, const QList<QJsonObject> &payments,
                   const QJsonObject &purchase, const std::optional<QString> &themeName,
                   const QDateTime &printedAt)
{
    // Comes before any text is added, since laying out text depends on the fonts.
    PdfFonts::ensureLoaded();
    PdfPageSetup setup;
    setup.size = QSizeF(kPageWidth, kPageHeight);
    setup.margins = QMarginsF(kMargin, kMargin, kMargin, kMargin);
    PdfDocument doc(setup);
    const QColor accent = accentFor(purchase, themeName);
    const QString base = baseCurrencyOf(purchase);
    const QString printed = printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString number = purchase_pdf::documentNumber(purchase);
    doc.setTitle(number);

    // Header band.
    PdfBoxStyle band;
    band.padding = QMarginsF(10, 10, 10, 10);
    band.background = kBand;
    band.borderColor = kRule;
    band.borderWidth = 1;
    band.radius = 8;
    band.expand = true;
    const Qt::Alignment right = Qt::AlignRight;
    doc.add(pdf::box(
        pdf::row(
            {pdf::expanded(pdf::column(
                 {pdf::text(QStringLiteral("PURCHASE INVOICE"),
                            style(PdfFontWeight::Bold, 16, accent)),
                  pdf::spacer(0, 3), pdf::text(number, style(PdfFontWeight::Medium, 9, accent))})),
             pdf::fixed(pdf::column(
                 {pdf::text(QStringLiteral("Date: ") +
                                purchase_pdf::dateText(purchase.value("created_at")),
                            style(PdfFontWeight::Regular, 8, kMuted, right)),
                  pdf::text(QStringLiteral("Status: ") +
                                textOf(purchase.value("status"), QStringLiteral("DRAFT")).toUpper(),
                            style(PdfFontWeight::Medium, 8, kDark, right)),
                  pdf::text(QStringLiteral("Payment: ") +
                                textOf(purchase.value("payment_status"), QStringLiteral("UNPAID"))
                                    .toUpper(),
                            style(PdfFontWeight::Medium, 8, kDark, right))},
                 PdfCross::End))}),
        band));
    doc.addSpacing(10);

    // Supplier and currency.
    PdfBoxStyle party;
    party.padding = QMarginsF(9, 9, 9, 9);
    party.borderColor = kRule;
    party.borderWidth = 1;
    party.radius = 7;
    party.expand = true;
    QList<PdfElementPtr> supplier{
        pdf::text(QStringLiteral("Supplier"), style(PdfFontWeight::Medium, 7.5, kMuted)),
        pdf::spacer(0, 3),
        pdf::text(textOf(purchase.value("supplier_name"), QStringLiteral("Supplier")),
                  style(PdfFontWeight::Bold, 11, kDark))};
    const QString warehouse = textOf(purchase.value("warehouse_name"));
    if (!warehouse.isEmpty())
        supplier << pdf::spacer(0, 3)
                 << pdf::text(QStringLiteral("Warehouse: ") + warehouse,
                              style(PdfFontWeight::Regular, 8, kMuted));
    // Copied from the supplier box so both share border, radius and padding; only the fixed width
    // differs, and the supplier box takes the rest of the row.
    PdfBoxStyle currencyBox = party;
    currencyBox.width = 112;
    doc.add(pdf::row(
        {pdf::expanded(pdf::box(pdf::column(supplier), party)),
         pdf::fixed(pdf::box(
             pdf::column(
                 {pdf::text(QStringLiteral("Currency"), style(PdfFontWeight::Medium, 7.5, kMuted)),
                  pdf::text(base, style(PdfFontWeight::Bold, 10, kDark)), pdf::spacer(0, 5),
                  pdf::text(QStringLiteral("Printed"), style(PdfFontWeight::Medium, 7.5, kMuted)),
                  pdf::text(printed, style(PdfFontWeight::Regular, 7.5, kMuted))}),
             currencyBox))},
        PdfCross::Stretch, 8));
    doc.addSpacing(10);

    // Items: one block per row, so the table breaks between rows.
    const PdfTextStyle head = style(PdfFontWeight::Bold, 7.8, Qt::white);
    doc.add(
        tableRow({QStringLiteral("#"), QStringLiteral("Description"), QStringLiteral("Qty"),
                  QStringLiteral("Unit"), QStringLiteral("Total")},
                 {head, head, head.withAlign(right), head.withAlign(right), head.withAlign(right)},
                 accent, QMarginsF(4, 4, 4, 4)));
    const PdfTextStyle body = style(PdfFontWeight::Regular, 9, kDark);
    const QList<PdfTextStyle> rowStyles{body.withAlign(Qt::AlignHCenter), body,
                                        body.withAlign(right), body.withAlign(right),
                                        body.withWeight(PdfFontWeight::Medium).withAlign(right)};
    // A row and the line under it go in as one block, so they are placed together. The last row
    // closes the table with a 1 point line instead of 0.7.
    auto addRow = [&doc](PdfElementPtr row, bool last) {
        doc.add(pdf::column({std::move(row), pdf::rule(last ? 1 : 0.7, kRule)}));
    };
    // With no items the loop below adds nothing, so one placeholder row stands in and is passed as
    // the last row to get the closing line.
    if (items.isEmpty()) {
        const PdfTextStyle none = style(PdfFontWeight::Regular, 9, kMuted);
        addRow(tableRow({QStringLiteral("-"), QStringLiteral("No items"), QStringLiteral("-"),
                         QStringLiteral("-"), QStringLiteral("-")},
                        {none.withAlign(Qt::AlignHCenter), none, none.withAlign(right),
                         none.withAlign(right), none.withAlign(right)},
                        std::nullopt, QMarginsF(4, 3, 4, 3)),
               true);
    }
    for (int i = 0; i < items.size(); ++i)
        addRow(tableRow(purchase_pdf::itemCells(items.at(i), i + 1, base), rowStyles, std::nullopt,
                        QMarginsF(4, 3, 4, 3)),
               i + 1 == items.size());
    doc.addSpacing(10);

    // Totals, printed as the server sent them.
    const PdfTextStyle label = style(PdfFontWeight::Regular, 8, kDark);
    // Reads the amount by key from the purchase and computes nothing. A colour, when given,
    // applies to the name and the amount alike, while bold applies to the amount alone.
    auto totalRow = [&](const QString &name, const char *key, bool bold,
                        std::optional<QColor> color) -> PdfElementPtr {
        const PdfTextStyle l = color ? label.withColor(*color) : label;
        PdfTextStyle v = l.withAlign(right);
        if (bold) v = v.withWeight(PdfFontWeight::Bold);
        PdfBoxStyle pad;
        pad.padding = QMarginsF(0, 2, 0, 2);
        pad.expand = true;
        return pdf::box(
            pdf::row({pdf::expanded(pdf::text(name, l)),
                      pdf::fixed(pdf::text(
                          purchase_pdf::money(base, purchase.value(QLatin1String(key))), v))}),
            pad);
    };
    // The box has a fixed width, and the empty expanding element before it takes up the remaining
    // space, which pushes the totals to the right edge.
    PdfBoxStyle totalsBox;
    totalsBox.width = 138;
    doc.add(pdf::row(
        {pdf::expanded(pdf::spacer(0, 0)),
         pdf::fixed(pdf::box(
             pdf::column({totalRow(QStringLiteral("Subtotal"), "subtotal", false, {}),
                          totalRow(QStringLiteral("Discount"), "discount_total", false, {}),
                          totalRow(QStringLiteral("Tax"), "tax_total", false, {}),
                          pdf::rule(0.7, kRule),
                          totalRow(QStringLiteral("Total"), "grand_total", true, {}),
                          totalRow(QStringLiteral("Paid"), "paid_amount", false, {}),
                          totalRow(QStringLiteral("Balance"), "balance_amount", true, accent)}),
             totalsBox))}));
    const QString reference = purchase_pdf::referenceLine(purchase, payments);
    if (!reference.isEmpty()) {
        doc.addSpacing(9);
        doc.add(pdf::text(reference, style(PdfFontWeight::Regular, 7.4, kMuted).withMaxLines(3)));
    }

    const QString fx = purchase_pdf::fxLine(purchase, items);
    // The exchange text and print time are captured by value because the callback runs when pages
    // are produced, after this function has returned. Capturing by reference would leave it
    // reading dead locals.
    doc.setFooter(
        [fx, printed](int page, int count) -> PdfElementPtr {
            const PdfTextStyle s = style(PdfFontWeight::Regular, 6.8, kMuted);
            // The expanding left slot holds the exchange rates when there are some, and otherwise
            // the print date. The date then moves to a slot of its own, so it is printed once in
            // either case.
            QList<PdfFlexChild> row{
                pdf::expanded(pdf::text(fx.isEmpty() ? QStringLiteral("Print date: ") + printed
                                                     : QStringLiteral("FX reference: ") + fx,
                                        s.withMaxLines(1)))};
            if (!fx.isEmpty())
                row << pdf::fixed(pdf::text(QStringLiteral("Print date: ") + printed, s));
            row << pdf::fixed(pdf::text(QStringLiteral("Page %1 of %2").arg(page).arg(count), s));
            return pdf::column(
                {pdf::rule(1, kRule), pdf::spacer(0, 8), pdf::row(row, PdfCross::Start, 8)});
        },
        8);
    return doc;
}

} // namespace

namespace purchase_pdf {

QString documentNumber(const QJsonObject &purchase)
{
    return baseText(purchase, QStringLiteral("PO#"));
}

// Each run of other characters becomes a single underscore: "INV/45 #7" gives "INV_45_7". A number
// written wholly in non-Latin letters shrinks to "_", so different purchases can share a name. The
// callers add the extension.
QString safeFileName(const QJsonObject &purchase)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_\\-]+"));
    QString name = baseText(purchase, QStringLiteral("PO"));
    name.replace(unsafe, QStringLiteral("_"));
    return name.isEmpty() ? QStringLiteral("_") : name;
}

QString money(const QString &code, const QJsonValue &amount)
{
    const QString c = code.trimmed().toUpper();
    return purchase_amounts::formatMoney(numberOf(amount), c) + QLatin1Char(' ') + c;
}

// Cuts the text rather than parsing it, so "YYYY-MM-DDThh:mm" keeps its first ten characters and
// no time zone shift takes place. Shorter text is shown as it is, and a missing value becomes a
// dash.
QString dateText(const QJsonValue &value)
{
    const QString t = value.isNull() || value.isUndefined() ? QString() : lenient::toString(value);
    if (t.isEmpty()) return QStringLiteral("-");
    return t.size() < 10 ? t : t.left(10);
}

// Lists a rate for each foreign currency found on the lines, as in "1 USD = 0.92 EUR" for a USD
// base and a EUR line at 0.92. Rates come from the purchase's table first, then from the lines,
// then from the document's single rate. An empty result makes the footer drop the exchange part.
QString fxLine(const QJsonObject &purchase, const QList<QJsonObject> &items)
{
    const QString base = baseCurrencyOf(purchase);
    QMap<QString, Decimal> rates;
    const QJsonObject table = purchase.value(QStringLiteral("fx_rates")).toObject();
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QString code = it.key().trimmed().toUpper();
        const Decimal rate = numberOf(it.value());
        // Zero and negative rates are left out here, which lets a line's own rate fill the gap
        // below.
        if (!code.isEmpty() && rate.isPositive()) rates.insert(code, rate);
    }
    QStringList foreign;
    for (const QJsonObject &item : items) {
        const QString code = textOf(item.value(QStringLiteral("currency")), base).toUpper();
        const Decimal rate = numberOf(item.value(QStringLiteral("fx_rate_used")));
        // Only fills codes that have no rate yet, so the purchase's table outranks the lines, and
        // among lines in the same currency the first usable rate stands.
        if (code != base && rate.isPositive() && !rates.contains(code)) rates.insert(code, rate);
        if (!code.isEmpty() && code != QStringLiteral("-") && code != base &&
            !foreign.contains(code))
            foreign << code;
    }
    // Sorting keeps the printed order the same however the lines are ordered.
    std::sort(foreign.begin(), foreign.end());
    Decimal documentRate;
    // The first key held decides, even if its value is not a positive rate; later spellings are
    // not tried then.
    for (const char *key : {"fx_rate_used", "fxRateUsed", "fx_rate", "fxRate"})
        if (holds(purchase, key)) {
            documentRate = numberOf(purchase.value(QLatin1String(key)));
            break;
        }
    QStringList out;
    for (const QString &code : foreign) {
        // A code without an entry gives a default Decimal, which the checks below treat as no
        // rate. The document rate names no currency, so it is used only when there is a single
        // foreign one; with EUR and GBP both lacking rates it could not be matched to either.
        Decimal rate = rates.value(code);
        if (!rate.isPositive() && foreign.size() == 1 && documentRate.isPositive())
            rate = documentRate;
        // A currency with no usable rate is left out of the text, while the others are still
        // listed.
        if (!rate.isPositive()) continue;
        out << QStringLiteral("1 ") + base + QStringLiteral(" = ") + rate.groupedUpTo(6) +
                   QLatin1Char(' ') + code;
    }
    return out.join(QStringLiteral(" | "));
}

// Builds up to two parts, references and then the note, joined by a wider separator than the one
// between references: "Reference: PO: 7 | Payment ref: X1   |   Note: urgent". Blank values add
// nothing, and with none left the result is empty and layOut adds no line.
QString referenceLine(const QJsonObject &purchase, const QList<QJsonObject> &payments)
{
    QStringList refs;
    const QString po = textOf(purchase.value(QStringLiteral("po_number")));
    if (!po.isEmpty()) refs << QStringLiteral("PO: ") + po;
    const QString sin = textOf(purchase.value(QStringLiteral("supplier_invoice_no")));
    if (!sin.isEmpty()) refs << QStringLiteral("Supplier invoice: ") + sin;
    for (const QJsonObject &p : payments) {
        const QString r = textOf(p.value(QStringLiteral("reference")));
        if (!r.isEmpty()) refs << QStringLiteral("Payment ref: ") + r;
    }
    QStringList parts;
    if (!refs.isEmpty()) parts << QStringLiteral("Reference: ") + refs.join(QStringLiteral(" | "));
    const QString note = textOf(purchase.value(QStringLiteral("note")));
    if (!note.isEmpty()) parts << QStringLiteral("Note: ") + note;
    return parts.join(QStringLiteral("   |   "));
}

// Returns five cells in the order of the table header and of kColumns. The position is the number
// to print, so callers count from 1.
QStringList itemCells(const QJsonObject &item, int position, const QString &baseCurrency)
{
    const QString currency = textOf(item.value(QStringLiteral("currency")), baseCurrency).toUpper();
    // A line without a kind counts as a product. The kind decides both the unit text and which
    // name field is read below.
    const bool asset =
        textOf(item.value(QStringLiteral("item_kind")), QStringLiteral("PRODUCT")).toUpper() ==
        QStringLiteral("FIXED_ASSET");
    const Decimal qty = numberOf(item.value(QStringLiteral("qty_ordered")));
    // Assets show a fixed word. For products a held unit_name is used even when blank, in which
    // case the quantity is printed with no unit; unit_code is read only when unit_name is missing
    // or null.
    QString unit;
    if (asset)
        unit = QStringLiteral("asset");
    else if (holds(item, "unit_name"))
        unit = textOf(item.value(QStringLiteral("unit_name")));
    else
        unit = textOf(item.value(QStringLiteral("unit_code")));
    // The native cost goes with the line's own currency, so it is preferred whenever it is held,
    // including when it is zero.
    const Decimal cost = holds(item, "unit_cost_native")
                             ? numberOf(item.value(QStringLiteral("unit_cost_native")))
                             : numberOf(item.value(QStringLiteral("unit_cost")));
    const QString description =
        textOf(item.value(asset ? QStringLiteral("asset_name") : QStringLiteral("product_name")),
               QStringLiteral("Item"));
    QString qtyText = purchase_amounts::formatQty(qty);
    if (!unit.isEmpty()) qtyText += QLatin1Char(' ') + unit;
    const QString c = currency;
    auto moneyOf = [&c](const Decimal &v) {
        return purchase_amounts::formatMoney(v, c) + QLatin1Char(' ') + c;
    };
    // The line total is worked out here from the unrounded cost: 3 at 2.50 gives 7.50. It takes no
    // account of discount or tax, and the totals block does not add these up, so the two need not
    // match.
    return {QString::number(position), description, qtyText, moneyOf(cost), moneyOf(qty * cost)};
}

QByteArray buildNow(const QList<QJsonObject> &items, const QList<QJsonObject> &payments,
                    const QJsonObject &purchase, const std::optional<QString> &themeName,
                    const QDateTime &printedAt)
{
    PdfDocument doc = layOut(items, payments, purchase, themeName, printedAt);
    return doc.toPdf();
}

// Lays out the whole document just to count pages. No theme name is needed because colour does not
// move page breaks.
int pageCountNow(const QList<QJsonObject> &items, const QList<QJsonObject> &payments,
                 const QJsonObject &purchase)
{
    PdfDocument doc = layOut(items, payments, purchase, std::nullopt, QDateTime::currentDateTime());
    return doc.pageCount();
}

// Pages count from 0. At 144 dots per inch, 419.53 by 595.28 points comes to about 839 by 1191
// pixels.
QImage firstPageNow(const QList<QJsonObject> &items, const QList<QJsonObject> &payments,
                    const QJsonObject &purchase, const std::optional<QString> &themeName)
{
    PdfDocument doc = layOut(items, payments, purchase, themeName, QDateTime::currentDateTime());
    return doc.renderPage(0, 144);
}

} // namespace purchase_pdf

// Looks up the theme the business has set, which then outranks the names stored on the purchase.
// The first key that is not null is returned, even if blank; accentFor trims it and moves on to
// the purchase's own keys.
QCoro::Task<std::optional<QString>> fetchPurchaseThemeName()
{
    // The theme is optional, so a failed request or unreadable reply ends in no theme name rather
    // than stopping the invoice from being made.
    try {
        QCoro::Task<HttpResponse> reading =
            ApiClient::client().get(QStringLiteral("business-settings/me/"));
        const HttpResponse reply = co_await std::move(reading);
        const QJsonValue body = reply.json();
        if (!body.isObject()) co_return std::nullopt;
        const QJsonObject o = body.toObject();
        for (const char *key :
             {"purchase_order_theme_name", "sales_invoice_theme_name", "theme_name"}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (!v.isUndefined() && !v.isNull()) co_return lenient::toString(v);
        }
    } catch (...) {
    }
    co_return std::nullopt;
}

// Arguments are taken by value so that they live in the coroutine's frame while it is suspended,
// and the work lambda holds its own copies. References to a caller's data could dangle before the
// work runs.
QCoro::Task<QByteArray> buildPurchaseInvoicePdf(QList<QJsonObject> items,
                                                QList<QJsonObject> payments, QJsonObject purchase,
                                                std::optional<QString> themeName)
{
    QCoro::Task<QByteArray> building = runPdfWork([items, payments, purchase, themeName] {
        return purchase_pdf::buildNow(items, payments, purchase, themeName);
    });
    co_return co_await std::move(building);
}

// The steps are awaited one after another because each needs the result of the one before. Unlike
// the theme lookup, building and saving have no catch here, so their exceptions reach the caller.
// The returned string is whatever saveBytes gives.
QCoro::Task<QString> sharePurchaseInvoicePdf(QList<QJsonObject> items, QList<QJsonObject> payments,
                                             QJsonObject purchase)
{
    QCoro::Task<std::optional<QString>> theming = fetchPurchaseThemeName();
    const std::optional<QString> theme = co_await std::move(theming);
    QCoro::Task<QByteArray> building = buildPurchaseInvoicePdf(items, payments, purchase, theme);
    const QByteArray bytes = co_await std::move(building);
    QCoro::Task<QString> saving =
        saveBytes(bytes, purchase_pdf::safeFileName(purchase) + QStringLiteral(".pdf"));
    co_return co_await std::move(saving);
}

QCoro::Task<QString> sharePurchaseInvoicePng(QList<QJsonObject> items, QList<QJsonObject> payments,
                                             QJsonObject purchase)
{
    QCoro::Task<std::optional<QString>> theming = fetchPurchaseThemeName();
    const std::optional<QString> theme = co_await std::move(theming);
    // Layout, painting and PNG encoding all happen inside the work lambda, so only finished bytes
    // come back. Lines that run on to a second page do not appear in the image.
    QCoro::Task<QByteArray> rendering = runPdfWork([items, payments, purchase, theme] {
        // The first page painted at twice the PDF's 72 points per inch.
        return PdfRaster::toPng(purchase_pdf::firstPageNow(items, payments, purchase, theme));
    });
    const QByteArray png = co_await std::move(rendering);
    QCoro::Task<QString> saving =
        saveBytes(png, purchase_pdf::safeFileName(purchase) + QStringLiteral(".png"));
    co_return co_await std::move(saving);
}

} // namespace mirvanto

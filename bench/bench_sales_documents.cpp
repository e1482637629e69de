// How fast a sales document is made: a 100-line invoice (mixed currencies, long names that
// wrap) from its JSON to PDF bytes, and to the PNG of its first page at 144 dots per inch.
// BM_InvoicePdf100Lines and BM_InvoicePng100Lines are the figures that count;
// BM_InvoicePngViaPoppler100Lines shows the road through the PDF and Poppler for comparison.

#include "features/admin/sales/documents/invoice_document_data.h"
#include "features/admin/sales/documents/standard_invoice_pdf.h"
#include "platform/pdf/pdf_fonts.h"
#include "platform/pdf/pdf_raster.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

using namespace mirvanto;

namespace {

QJsonObject invoice(int lines)
{
    QJsonArray items;
    for (int i = 1; i <= lines; ++i) {
        const bool slsh = i % 4 == 0;
        const double qty = i % 5 + 1;
        const double price = slsh ? 8500 : 2.5 + i;
        items.append(QJsonObject{
            {QStringLiteral("product_name"),
             i % 7 == 0 ? QStringLiteral("Line %1 stainless steel cooking pot with glass lid, "
                                         "induction base and two heat-proof handles")
                              .arg(i)
                        : QStringLiteral("Line %1 household item").arg(i)},
            {QStringLiteral("qty"), qty},
            {QStringLiteral("unit_name"), QStringLiteral("pcs")},
            {QStringLiteral("unit_currency"),
             slsh ? QStringLiteral("SLSH") : QStringLiteral("USD")},
            {QStringLiteral("unit_price"), QString::number(price, 'f', 2)},
            {QStringLiteral("line_total"), QString::number(price * qty, 'f', 2)}});
    }
    return QJsonObject{{QStringLiteral("id"), 900},
                       {QStringLiteral("invoice_no"), QStringLiteral("INV-000900")},
                       {QStringLiteral("issue_date"), QStringLiteral("2024-06-30")},
                       {QStringLiteral("customer_name"), QStringLiteral("Amina Yusuf")},
                       {QStringLiteral("status"), QStringLiteral("APPROVED")},
                       {QStringLiteral("payment_status"), QStringLiteral("PARTIAL")},
                       {QStringLiteral("subtotal_usd"), 5000},
                       {QStringLiteral("discount_total_usd"), 100},
                       {QStringLiteral("grand_total_usd"), 4900},
                       {QStringLiteral("amount_paid_usd"), 1000},
                       {QStringLiteral("balance_usd"), 3900},
                       {QStringLiteral("fx_rates"), QJsonObject{{QStringLiteral("SLSH"), 8600}}},
                       {QStringLiteral("items"), items}};
}

QJsonObject business()
{
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("Hargeisa Home Supplies")},
                       {QStringLiteral("address"), QStringLiteral("Road 1, Hargeisa")},
                       {QStringLiteral("phone1"), QStringLiteral("+252 63 444 1000")},
                       {QStringLiteral("base_currency"), QStringLiteral("USD")},
                       {QStringLiteral("secondary_currency"), QStringLiteral("SLSH")}};
}

QByteArray pdfOf(const QJsonObject &sale)
{
    const StandardInvoicePdfOptions options;
    return renderStandardInvoicePdf(InvoiceDocumentData::from(business(), sale, options), QImage(),
                                    {}, options);
}

void BM_InvoicePdf100Lines(benchmark::State &state)
{
    const QJsonObject sale = invoice(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(pdfOf(sale));
}

// What the PNG export does: the first page painted straight into a picture, then PNG.
void BM_InvoicePng100Lines(benchmark::State &state)
{
    const QJsonObject sale = invoice(100);
    const StandardInvoicePdfOptions options;
    for (auto _ : state)
        benchmark::DoNotOptimize(renderStandardInvoicePng(
            InvoiceDocumentData::from(business(), sale, options), QImage(), {}, options));
}

// The other road, for comparison: the PDF, then Poppler renders its first page, then PNG.
void BM_InvoicePngViaPoppler100Lines(benchmark::State &state)
{
    const QJsonObject sale = invoice(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(PdfRaster::renderPagePng(pdfOf(sale), 0, 144));
}

} // namespace

BENCHMARK(BM_InvoicePdf100Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoicePng100Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoicePngViaPoppler100Lines)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    PdfFonts::ensureLoaded();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

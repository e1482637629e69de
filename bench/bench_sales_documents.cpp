// How fast a sales document is made: a 100-line invoice (mixed currencies, long names that
// wrap) from its JSON to PDF bytes, and to the PNG of its first page at 144 dots per inch.
// BM_InvoicePdf100Lines and BM_InvoicePng100Lines (bench_sales_invoice.h) are the figures that
// count; BM_InvoicePngViaPoppler100Lines shows the road through the PDF and Poppler for
// comparison.

#include "platform/pdf/pdf_fonts.h"
#include "platform/pdf/pdf_raster.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonObject>
#include <QStandardPaths>

#include "bench_sales_invoice.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

// The other road, for comparison: the PDF, then Poppler renders its first page, then PNG.
void BM_InvoicePngViaPoppler100Lines(benchmark::State &state)
{
    const QJsonObject sale = salesInvoiceDocument(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(PdfRaster::renderPagePng(salesInvoicePdf(sale), 0, 144));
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

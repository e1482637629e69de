// A till's receipt: an invoice of 30 lines from its reply to a receipt ready to print (laid out
// on an 80 mm roll, as the PDF the print queue is sent), and the longest the GUI thread goes
// without serving its events while one is printed through the client's own road (the receipt
// read from the offline store, drawn and sent through Qt Print Support to a CUPS queue of the
// benchmark's own daemon, and its job followed to the end).

#include "bench_check.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/documents/receipt_data.h"
#include "features/admin/sales/documents/receipt_printing.h"
#include "features/admin/sales/documents/receipt_settings.h"
#include "platform/pdf/pdf_fonts.h"

#include "support/private_cups.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <memory>

#include <benchmark/benchmark.h>

#include "bench_probe.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

const QJsonObject kBusiness{{"name", "Nyeri Fresh Mart"},
                            {"address", "Kimathi Way 12, Nyeri"},
                            {"phone1", "+254 700 100 200"},
                            {"tax_id", "P051234567X"},
                            {"base_currency", "KES"}};

QJsonObject receiptSale(int lines)
{
    QJsonArray items;
    for (int i = 1; i <= lines; ++i)
        items.append(QJsonObject{{"product_name", QStringLiteral("Line %1 grocery item").arg(i)},
                                 {"qty", QString::number(i % 4 + 1)},
                                 {"unit_currency", "KES"},
                                 {"unit_price", QString::number(40 + i, 'f', 2)},
                                 {"line_total", QString::number((40 + i) * (i % 4 + 1), 'f', 2)}});
    return QJsonObject{{"id", -30},
                       {"offline_client_id", "offline-bench-receipt"},
                       {"offline_pending_sync", true},
                       {"status", "PENDING_SYNC"},
                       {"invoice_no", "INV-00930"},
                       {"created_at", "2025-03-14T13:05:00Z"},
                       {"customer_name", "Wanjiru Kamau"},
                       {"created_by_name", "Peter Otieno"},
                       {"grand_total_usd", "5000.00"},
                       {"items", items},
                       {"payment_lines", QJsonArray{QJsonObject{{"account_name", "Front Till"},
                                                                {"currency", "KES"},
                                                                {"amount_native", "6000"}}}}};
}

void BM_Receipt30Lines(benchmark::State &state)
{
    const QJsonObject sale = receiptSale(30);
    ReceiptData::Context context;
    context.footer = QStringLiteral("Asante! Goods sold are not returnable after 7 days.");
    for (auto _ : state) {
        const ReceiptData receipt = ReceiptData::from(kBusiness, sale, context);
        benchmark::DoNotOptimize(ReceiptPrinting::renderPdf(receipt, ReceiptPaper::roll80()));
    }
}
BENCHMARK(BM_Receipt30Lines)->Unit(benchmark::kMillisecond);

// One daemon for the whole run, started by the first repetition: a daemon started again for each
// repetition was at times not the one the printing found, which then had no such printer.
std::unique_ptr<test::PrivateCups> &runCups()
{
    static std::unique_ptr<test::PrivateCups> cups;
    return cups;
}

void BM_StallReceiptPrint30Lines(benchmark::State &state)
{
    bench::LoopCheck check(state);
    std::unique_ptr<test::PrivateCups> &daemon = runCups();
    if (!daemon) {
        auto started = std::make_unique<test::PrivateCups>();
        if (!check.expect(started->start() &&
                              started->addRollQueue(QStringLiteral("benchRoll"), 80),
                          "the CUPS daemon did not start: " + started->error().toStdString()))
            return;
        daemon = std::move(started);
    }
    test::PrivateCups &cups = *daemon;
    const QJsonObject sale = receiptSale(30);
    SalesOfflineStore::upsertPendingInvoice(sale);
    ReceiptSettings settings;
    settings.printerName = QStringLiteral("benchRoll");
    settings.save();
    ReceiptSource source;
    source.offlineClientId = sale.value("offline_client_id").toString();

    QWidget context;
    context.resize(1280, 800);
    context.show();
    waitUntil([&context] { return context.windowHandle() && context.windowHandle()->isExposed(); });
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (check.failed()) continue;
        const qsizetype before = cups.outputs().size();
        GapProbe probe;
        std::optional<bool> printed;
        auto run = [&]() -> QCoro::Task<> {
            printed = co_await ReceiptPrinting::printReceipt(&context, source);
        };
        auto printing = run();
        const bool finished = waitUntil([&printed] { return printed.has_value(); }, 60000);
        state.SetIterationTime(probe.longestGapMs() / 1000.0);
        // The daemon writes the job's file once it has run the job, after the print was handed
        // to it: the file is waited for, off the figure.
        check.expect(
            finished && printed.value_or(false) &&
                waitUntil([&cups, before] { return cups.outputs().size() > before; }, 60000),
            "the receipt was not printed");
    }
}
BENCHMARK(BM_StallReceiptPrint30Lines)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AppTextStyles::ensureFontsLoaded();
    PdfFonts::ensureLoaded();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    runCups().reset();
    return 0;
}

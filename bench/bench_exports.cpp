// Long work started from the window must not freeze it: a probe timer on the GUI thread
// measures the longest time it went without serving its events while a job runs, from the
// button to the saved file. The daily cash count list's Excel and PDF exports of 1,000 days,
// and the sales invoice of 100 lines shared as PDF and PNG.

#include "bench_check.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/daily_cash/daily_cash_count_exports.h"
#include "features/admin/sales/documents/standard_invoice_pdf.h"
#include "platform/pdf/pdf_fonts.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include "bench_probe.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

// Builds fixed documents in memory, starts the real export coroutines on them and reports the
// longest gap a GapProbe saw as the iteration's manual time. The coroutines need the event loop to
// finish, so each benchmark waits with waitUntil on a shared counter, done, which the tasks raise
// as they end. A result counts only if done is exactly 2. The probe must exist before the first
// task starts and be read after the last wait.
DailyCashCountExport countExport(int days)
{
    DailyCashCountExport data;
    // The keys are those used in each row's "buckets" object below; a key changed in one place
    // must be changed in the other.
    data.buckets = {QJsonObject{{"key", "cash_usd"}, {"name", "Cash"}, {"ccy", "USD"}},
                    QJsonObject{{"key", "cash_slsh"}, {"name", "Cash"}, {"ccy", "SLSH"}},
                    QJsonObject{{"key", "zaad"}, {"name", "Zaad"}, {"ccy", "USD"}},
                    QJsonObject{{"key", "bank"}, {"name", "Bank"}, {"ccy", "USD"}}};
    data.rangeLabel = QStringLiteral("All time");
    data.filtersLabel = QStringLiteral("All branches");
    // The dates run on without gaps: 1,000 days end on 2024-09-26.
    const QDate first(2022, 1, 1);
    for (int i = 0; i < days; ++i) {
        data.rows.push_back(
            QJsonObject{{"date", first.addDays(i).toString(Qt::ISODate)},
                        {"status", i % 5 ? "CLOSED" : "OPEN"},
                        {"base_currency", "USD"},
                        {"total_counted_usd", QString::number(1200 + i % 300, 'f', 2)},
                        {"expected_usd", QString::number(1210 + i % 290, 'f', 2)},
                        {"difference_usd", QString::number(-10 + i % 20, 'f', 2)},
                        {"fx_rates", QJsonObject{{"SLSH", 8500 + i % 100}}},
                        {"buckets", QJsonObject{{"cash_usd", 400 + i % 50},
                                                {"cash_slsh", 850000 + i * 10},
                                                {"zaad", 300 + i % 70},
                                                {"bank", 500 + i % 90}}}});
        data.totalCounted += Decimal::fromInt(1200);
    }
    return data;
}

void BM_StallDailyCashExports1000(benchmark::State &state)
{
    QWidget context;
    context.resize(1280, 800);
    context.show();
    // The window's own first frame is not the export's: it is painted before the probe starts.
    waitUntil([&context] { return context.windowHandle() && context.windowHandle()->isExposed(); });
    QCoreApplication::processEvents();
    const DailyCashCountExport data = countExport(1000);
    bench::LoopCheck check(state);
    for (auto _ : state) {
        if (check.failed()) continue;
        GapProbe probe;
        int done = 0;
        // The lambda must outlive the tasks it starts, because a coroutine lambda reaches its
        // captures through the lambda object and not through the coroutine's own frame.
        auto run = [&](bool excel) -> QCoro::Task<> {
            try {
                if (excel)
                    co_await exportDailyCashExcel(&context, data);
                else
                    co_await exportDailyCashPdf(data);
            } catch (...) {
                // With the increment below this makes at least 101, which ends the waits at once
                // but can no longer equal 2, so an exception is reported as a failure instead of a
                // long wait.
                done = 100;
            }
            ++done;
        };
        // One after the other, as the user asks for them.
        auto excel = run(true);
        bool finished = waitUntil([&done] { return done >= 1; });
        auto pdf = run(false);
        // The wait stands on the left of && so that it runs even if the first one timed out; the
        // other way round it would be skipped.
        finished = waitUntil([&done] { return done >= 2; }) && finished;
        // The figure is the single longest gap across both exports, not their sum, converted from
        // milliseconds to seconds.
        state.SetIterationTime(probe.longestGapMs() / 1000.0);
        check.expect(finished && done == 2, "an export did not finish");
    }
}
BENCHMARK(BM_StallDailyCashExports1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

QJsonObject sale(int lines)
{
    QJsonArray items;
    for (int i = 1; i <= lines; ++i)
        items.append(QJsonObject{{"product_name", QStringLiteral("Line %1 household item").arg(i)},
                                 {"qty", i % 5 + 1},
                                 {"unit_name", "pcs"},
                                 {"unit_currency", "USD"},
                                 {"unit_price", QString::number(2.5 + i, 'f', 2)},
                                 {"line_total", QString::number((2.5 + i) * (i % 5 + 1), 'f', 2)}});
    return QJsonObject{{"id", 900},
                       {"invoice_no", "INV-000900"},
                       {"issue_date", "2024-06-30"},
                       {"customer_name", "Amina Yusuf"},
                       {"status", "APPROVED"},
                       {"grand_total_usd", 4900},
                       {"items", items}};
}

// The sales invoice of 100 lines made as PDF and as PNG, as the share buttons do.
void BM_StallInvoicePdfPng100Lines(benchmark::State &state)
{
    // The business and the invoice are built once, outside the loop and before any probe, so
    // making them adds nothing to the stall.
    const QJsonObject business{{"name", "Hargeisa Home Supplies"}, {"base_currency", "USD"}};
    const QJsonObject document = sale(100);
    bench::LoopCheck check(state);
    for (auto _ : state) {
        if (check.failed()) continue;
        GapProbe probe;
        int done = 0;
        auto run = [&](bool png) -> QCoro::Task<> {
            try {
                if (png)
                    co_await buildStandardInvoicePng(business, QImage(), false, document);
                else
                    co_await buildStandardInvoicePdf(business, QImage(), false, document);
            } catch (...) {
                done = 100;
            }
            ++done;
        };
        // Unlike the daily cash exports, the second task starts without waiting for the first, so
        // the two may overlap, and one wait covers both. The figure therefore includes any gap
        // caused by their running together.
        auto pdf = run(false);
        auto png = run(true);
        const bool finished = waitUntil([&done] { return done >= 2; });
        state.SetIterationTime(probe.longestGapMs() / 1000.0);
        check.expect(finished && done == 2, "a document was not made");
    }
}
// The loop sets its own time, so manual time is required here; a single iteration gives one stall
// figure per repetition.
BENCHMARK(BM_StallInvoicePdfPng100Lines)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // The fonts are loaded once QApplication exists and before a benchmark starts, so that loading
    // them does not show up as a stall in the first document made.
    AppTextStyles::ensureFontsLoaded();
    PdfFonts::ensureLoaded();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

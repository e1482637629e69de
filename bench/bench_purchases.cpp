// The purchases screens: a list reply of 500 purchases to the table's model against the bare
// parse; the purchase editor opening a purchase of 200 lines, from its requests to the first
// painted frame, beside the sale editor's 200 lines; a purchase invoice of 100 lines to PDF and
// to the PNG of its first page, beside the sales invoice's. The sales yardsticks are the same
// benchmarks bench_sale_editor and bench_sales_documents run (bench_sale_editor_open.h,
// bench_sales_invoice.h), run here again so that each ratio compares two figures of one run.

#include "app/module_seams.h"
#include "bench_check.h"
#include "bench_stamp.h"
#include "core/network/api_client.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/purchases/purchase_documents_model.h"
#include "features/admin/purchases/purchase_invoice_create_screen.h"
#include "features/admin/purchases/purchase_invoice_pdf.h"
#include "features/admin/purchases/purchases_api.h"
#include "platform/pdf/pdf_fonts.h"
#include "platform/pdf/pdf_raster.h"
#include "platform/preferences_store.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#include <benchmark/benchmark.h>

#include "bench_fixtures.h"
#include "bench_probe.h"
#include "bench_sale_editor_open.h"
#include "bench_sales_invoice.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

// Builds its inputs in memory and times the purchases code on them. The two list benchmarks share
// one cached reply. purchaseItems and purchaseRecord describe a single purchase, number 7, which
// the editor gets as replies from a ServerThread and the PDF and PNG builders get directly as
// objects. The document benchmarks use the library's default clock, the editor uses the wall
// clock, and the stall benchmark hands over a time it measured itself. main sets up the platform,
// preferences, fonts and module seams before any benchmark runs.
constexpr int kListRows = 500;

// Built on the first call and kept for the process, so later iterations get the same bytes by
// reference and pay nothing for making them.
const QByteArray &listReply()
{
    static const QByteArray bytes = [] {
        QJsonArray rows;
        // The moduli mix the states while the amounts stay consistent: total is always paid plus
        // balance. Row i = 5 is APPROVED, PARTIAL, RECEIVED and in SLSH, with 136.75 = 65.00 +
        // 71.75. Days run from 01 to 28, so each date is valid.
        for (int i = 0; i < kListRows; ++i)
            rows.append(QJsonObject{
                {"id", 1 + i},
                {"supplier", 1 + i % 40},
                {"supplier_name", QStringLiteral("Supplier %1 Trading").arg(i % 40)},
                {"document_type", "INVOICE"},
                {"supplier_invoice_no", QStringLiteral("SUP-%1").arg(9000 + i)},
                {"po_date", QStringLiteral("2024-05-%1").arg(1 + i % 28, 2, 10, QChar('0'))},
                {"status", i % 3 == 0 ? "DRAFT" : "APPROVED"},
                {"payment_status", i % 4 == 0 ? "PAID" : "PARTIAL"},
                {"receive_status", i % 2 ? "RECEIVED" : "PARTIAL"},
                {"items_count", 1 + i % 30},
                {"currency", i % 5 == 0 ? "SLSH" : "USD"},
                {"total_base", QString::number(120.5 + i * 3.25, 'f', 2)},
                {"paid_amount_base", QString::number(60 + i, 'f', 2)},
                {"balance_base", QString::number(60.5 + i * 2.25, 'f', 2)}});
        // The count equals the rows sent and both page links are null, so the reply describes a
        // single complete page.
        return QJsonDocument(QJsonObject{{"count", kListRows},
                                         {"next", QJsonValue()},
                                         {"previous", QJsonValue()},
                                         {"results", rows}})
            .toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

void BM_PurchaseListParse500(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    // The floor for the next benchmark: what that one takes beyond this is the cost of reading the
    // page, filling the model and making the cell texts.
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(listReply()).object());
}
BENCHMARK(BM_PurchaseListParse500)->Unit(benchmark::kMillisecond);

// The reply read into a page, the page handed to the table's model, and the cells of a screenful
// (30 rows, every column): the model makes a cell's text when the table paints it.
void BM_PurchaseListReplyToModel500(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    // One model serves all iterations, so from the second one on setRows replaces a full page
    // instead of filling an empty model.
    PurchaseDocumentsModel model(true);
    for (auto _ : state) {
        const PurchasePage page =
            PurchasesApi::pageFrom(QJsonDocument::fromJson(listReply()).object());
        model.setRows(page.results, 1);
        for (int row = 0; row < std::min(30, model.rowCount()); ++row)
            for (const PurchaseDocumentsModel::Column column : model.columns())
                benchmark::DoNotOptimize(model.cellText(row, column));
    }
    // Setting rows again must leave 500, not add to them. A reply that was not read is reported as
    // an error, not as a very fast figure.
    if (model.rowCount() != kListRows) state.SkipWithError("the page was not read");
}
BENCHMARK(BM_PurchaseListReplyToModel500)->Unit(benchmark::kMillisecond);

QJsonArray purchaseItems(int lines)
{
    QJsonArray items;
    for (int i = 1; i <= lines; ++i)
        items.append(QJsonObject{
            {"id", i},
            {"purchase", 7},
            {"product", 100 + i},
            {"product_name", i % 7 == 0 ? QStringLiteral("Line %1 stainless steel cooking pot "
                                                         "with glass lid and two handles")
                                              .arg(i)
                                        : QStringLiteral("Product line %1").arg(i)},
            {"qty_ordered", QString::number(1 + i % 4)},
            {"qty_received", "0"},
            {"unit_code", "pcs"},
            {"currency", i % 3 == 0 ? "SLSH" : "USD"},
            {"unit_cost_native", i % 3 == 0 ? "25500" : QString::number(2.5 + i % 9, 'f', 2)},
            {"fx_rate_used", i % 3 == 0 ? "8500" : "0"},
            {"line_total_base", QString::number((2.5 + i % 9) * (1 + i % 4), 'f', 2)}});
    return items;
}

// The id 7 is repeated in purchaseItems, in editorHandler's path and in the editor's purchaseId,
// so change them together. Supplier 1 and warehouse 1 are the ones the handler's look-ups offer.
QJsonObject purchaseRecord()
{
    return QJsonObject{{"id", 7},
                       {"supplier", 1},
                       {"supplier_name", "Acacia Wholesale"},
                       {"warehouse", 1},
                       {"document_type", "INVOICE"},
                       {"status", "DRAFT"},
                       {"supplier_invoice_no", "SUP-9"},
                       {"po_date", "2024-06-30"},
                       {"currency", "USD"},
                       {"paid_amount", "10"},
                       {"payment_status", "PARTIAL"}};
}

// Both bodies are turned into bytes here and captured by value, so the handler outlives this call
// and answering a request costs only the path comparisons.
Responder::Handler editorHandler(int lines)
{
    const QByteArray record = compact(purchaseRecord());
    const QByteArray items = QJsonDocument(purchaseItems(lines)).toJson(QJsonDocument::Compact);
    return [record, items](const QByteArray &, const QByteArray &target, const QByteArray &) {
        // Only the path is compared, so a query does not matter: "/api/purchase-items/?purchase=7"
        // would match as "/api/purchase-items/".
        const QUrl url(QString::fromLatin1(target));
        const QString path = url.path();
        if (path == QStringLiteral("/api/purchases/7/")) return record;
        if (path == QStringLiteral("/api/purchase-items/")) return items;
        if (path == QStringLiteral("/api/currencies/"))
            return QByteArray(R"([{"code":"USD"},{"code":"SLSH"}])");
        if (path == QStringLiteral("/api/suppliers/"))
            return QByteArray(R"([{"id":1,"company_name":"Acacia Wholesale"}])");
        if (path == QStringLiteral("/api/inventory/warehouses/"))
            return QByteArray(R"([{"id":1,"name":"Main Store"}])");
        if (path == QStringLiteral("/api/asset-categories/"))
            return QByteArray(R"({"results":[{"id":1,"name":"Equipment"}]})");
        if (path == QStringLiteral("/api/payments/fxrates/")) return QByteArray("[]");
        // Gets the full target, query included. An empty result means it has no body for that
        // target, and the request is then answered with an empty object.
        const QByteArray settings = editorSettingsBody(target);
        return settings.isEmpty() ? QByteArray("{}") : settings;
    };
}

// A draft purchase invoice of 200 lines opened in the editor: its look-ups, the record and its
// lines, each answered at once, until the first frame with the lines is painted.
void BM_PurchaseEditorOpen200Lines(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    ServerThread server(editorHandler(200));
    // The address is known only once the server exists, and it must be set before a screen sends
    // its first request.
    ApiClient::setServerAddress(server.url());
    ApiClient::setAuthToken(QStringLiteral("bench-token"));
    bench::LoopCheck check(state);
    for (auto _ : state) {
        // After a failed check the remaining iterations do nothing, so a broken run does not sit
        // through the time-out again and again.
        if (check.failed()) continue;
        PurchaseInvoiceCreateScreen::Args args;
        args.purchaseId = 7;
        args.onChanged = []() -> QCoro::Task<> { co_return; };
        auto *scope = new TilloraCurrencyDisplayScope;
        auto *screen = new PurchaseInvoiceCreateScreen(args, scope);
        scope->setChild(screen);
        scope->resize(1600, 900);
        scope->show();
        // The line count is part of the condition so that the wait ends on the filled editor, not
        // just on one that is not loading.
        const bool opened = waitUntil(
            [screen] { return !screen->isLoading() && screen->allLines().size() == 200; }, 10000);
        // grab paints synchronously into a pixmap, which puts the first frame inside the measured
        // time.
        const QPixmap frame = scope->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        check.expect(opened && screen->loadError().isEmpty(), "the purchase did not open");
        // The screen was made the scope's child, so only the scope is deleted. This happens inside
        // the loop and therefore counts in the figure.
        delete scope;
    }
}
// Wall-clock time, because much of the opening can be spent waiting for replies, which the main
// thread's CPU time would leave out.
BENCHMARK(BM_PurchaseEditorOpen200Lines)->Unit(benchmark::kMillisecond)->UseRealTime();
// Its yardstick, right after it.
BENCHMARK(BM_SaleEditorOpen200Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The document builders take a list of objects, so the array is unpacked here, before the timed
// loops.
QList<QJsonObject> documentItems()
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : purchaseItems(100))
        out.push_back(v.toObject());
    return out;
}

// The single payment of 10 USD agrees with the record's paid_amount and its PARTIAL status.
QList<QJsonObject> documentPayments()
{
    return {QJsonObject{{"id", 1}, {"amount", "10"}, {"currency", "USD"}, {"reference", "CASH-1"}}};
}

void BM_PurchaseInvoicePdf100Lines(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    const QList<QJsonObject> items = documentItems();
    const QList<QJsonObject> payments = documentPayments();
    const QJsonObject record = purchaseRecord();
    for (auto _ : state)
        benchmark::DoNotOptimize(purchase_pdf::buildNow(items, payments, record, std::nullopt));
}
BENCHMARK(BM_PurchaseInvoicePdf100Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoicePdf100Lines)->Unit(benchmark::kMillisecond);

// What the PNG share does: the first page painted at 144 dots per inch, then PNG.
void BM_PurchaseInvoicePng100Lines(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    const QList<QJsonObject> items = documentItems();
    const QList<QJsonObject> payments = documentPayments();
    const QJsonObject record = purchaseRecord();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            PdfRaster::toPng(purchase_pdf::firstPageNow(items, payments, record, std::nullopt)));
}
BENCHMARK(BM_PurchaseInvoicePng100Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoicePng100Lines)->Unit(benchmark::kMillisecond);

// The shares of the 100-line purchase invoice, from the button to the saved file: the longest
// the GUI thread went without serving its events.
void BM_StallPurchaseInvoicePdfPng100Lines(benchmark::State &state)
{
    // One line is enough here: the 100 lines are passed to the shares as arguments, and the server
    // only answers requests made along the way.
    ServerThread server(editorHandler(1));
    ApiClient::setServerAddress(server.url());
    const QList<QJsonObject> items = documentItems();
    const QList<QJsonObject> payments = documentPayments();
    const QJsonObject record = purchaseRecord();
    bench::LoopCheck check(state);
    for (auto _ : state) {
        if (check.failed()) continue;
        GapProbe probe;
        int done = 0;
        // The captures live in this closure and not in the coroutine's frame, so it must stay a
        // named local that outlasts both tasks.
        auto share = [&](bool png) -> QCoro::Task<> {
            try {
                if (png)
                    co_await sharePurchaseInvoicePng(items, payments, record);
                else
                    co_await sharePurchaseInvoicePdf(items, payments, record);
            } catch (...) {
                // Marks a failure that the count can't hide: the increment below makes it 101, and
                // the other share can bring it to 102 but never to the 2 that the check wants.
                done = 100;
            }
            ++done;
        };
        // Both shares are started before the wait, so the gap is measured while they are under way
        // together.
        auto pdf = share(false);
        auto png = share(true);
        const bool finished = waitUntil([&done] { return done >= 2; });
        // The library takes seconds: a longest gap of 25 ms is passed as 0.025 and shown as 25 ms.
        state.SetIterationTime(probe.longestGapMs() / 1000.0);
        check.expect(finished && done == 2, "a share did not finish");
    }
}
// With manual time a short gap would make the library add iterations to fill its minimum time; one
// iteration keeps the figure a single run's longest gap.
BENCHMARK(BM_StallPurchaseInvoicePdfPng100Lines)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, which picks its platform plugin when constructed. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // A preferences folder of its own, as bench_sale_editor has: a run starts from an empty one
    // whatever ran before or runs beside it.
    QCoreApplication::setApplicationName(
        QStringLiteral("mirvanto-bench-purchases-%1").arg(QCoreApplication::applicationPid()));
    PreferencesStore::resetForTests();
    // Fonts are loaded ahead of the benchmarks so that this work stays out of their figures.
    AppTextStyles::ensureFontsLoaded();
    PdfFonts::ensureLoaded();
    installModuleSeams();
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows; anything left over ends the program before a
    // benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PreferencesStore::resetForTests();
    return 0;
}

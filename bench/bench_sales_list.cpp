// The sales list with 5,000 invoices of one session: parsing the server's reply, and loading it
// into the list (visibility filter, order by opening time, the summary, the table's page).

#include "bench_stamp.h"
#include "core/utils/lenient.h"
#include "features/admin/sales/list/sales_list_figures.h"
#include "features/admin/sales/list/sales_list_rows.h"
#include "features/admin/sales/list/sales_list_table_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace mirvanto;

namespace {

constexpr int kInvoices = 5000;

// Built on the first call and kept for the process, so both benchmarks read the same bytes and the
// building stays off the clock as long as the call comes before the timed loop.
QByteArray replyBytes()
{
    static const QByteArray bytes = [] {
        QJsonArray rows;
        // The step 7919 shares no factor with the 1440 minutes of a day, so the first 1440 rows
        // get different minutes: row 1 gets 719 (11:59), row 2 gets 1438 (23:58), row 3 gets 717
        // (11:57). After that the times repeat, so the sort also meets equal ones.
        for (int i = 0; i < kInvoices; ++i) {
            // Opening times out of order, as a server sorted newest first with clock drift.
            const int minute = (i * 7919) % (24 * 60);
            QJsonArray items;
            // The amounts fit together: 2 at 2.50 is 5.00 USD, or 42500 SLSH at 8500, and three
            // such lines make the invoice's 15.00.
            for (int l = 0; l < 3; ++l)
                items.push_back(QJsonObject{{"product", 100 + l},
                                            {"product_name", QStringLiteral("Product %1").arg(l)},
                                            {"qty", "2.000"},
                                            {"unit_currency", i % 3 == 0 ? "SLSH" : "USD"},
                                            {"unit_price_usd", "2.50"},
                                            {"line_total_usd", "5.00"},
                                            {"line_total_slsh", "42500"}});
            rows.push_back(QJsonObject{
                {"id", i + 1},
                {"session", 7},
                {"status", i % 4 == 0 ? "APPROVED" : (i % 4 == 1 ? "DRAFT" : "PENDING_SYNC")},
                {"invoice_no", QStringLiteral("INV-%1").arg(100000 + i)},
                {"currency", i % 3 == 0 ? "SLSH" : "USD"},
                {"fx_rate_used", i % 3 == 0 ? QJsonValue(8500) : QJsonValue()},
                {"customer_name", QStringLiteral("Customer %1").arg(i % 300)},
                {"customer_phone", "+000 000 1001"},
                {"created_by_name", "cashier"},
                {"issue_date", "2024-05-01"},
                {"created_at", QStringLiteral("2024-05-01T%1:%2:00Z")
                                   .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                   .arg(minute % 60, 2, 10, QLatin1Char('0'))},
                {"grand_total_usd", "15.00"},
                {"amount_paid_usd", "5.00"},
                {"draft_amount_paid_usd", "2.00"},
                {"items", items}});
        }
        return QJsonDocument(rows).toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

void BM_ParseReply(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    // Fetched before the loop, so that a pass times the parsing and the lenient conversion, not
    // the making of the reply.
    const QByteArray bytes = replyBytes();
    for (auto _ : state) {
        QList<QJsonObject> rows =
            lenient::objectsOf(lenient::listOf(QJsonDocument::fromJson(bytes).array()));
        benchmark::DoNotOptimize(rows);
    }
    state.counters["invoices"] = kInvoices;
}
BENCHMARK(BM_ParseReply)->Unit(benchmark::kMillisecond);

// What a load does with the parsed rows: merge with the pending ones, hide approved rows (no
// right to see them), sort once, sum the summary and fill the table's first page.
void BM_LoadFilterSortModel(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    // Parsed once and const: each pass starts from the same unsorted rows.
    const QList<QJsonObject> parsed =
        lenient::objectsOf(lenient::listOf(QJsonDocument::fromJson(replyBytes()).array()));
    // Declared before the model, which is handed its address, so it outlives the model.
    InvoiceFigureContext figures;
    figures.latestRate = Decimal::fromInt(8500);
    SalesListTableModel model;
    for (auto _ : state) {
        QList<QJsonObject> merged = SalesListRows::mergePending({}, parsed);
        QList<QJsonObject> visible;
        visible.reserve(merged.size());
        // The loop takes non-const references, which detaches merged if it shares its storage with
        // parsed. Moving rows out therefore leaves parsed whole for the next pass; merged itself
        // is not read again.
        for (QJsonObject &row : merged) {
            if (!SalesListFigures::isApproved(row)) visible.push_back(std::move(row));
        }
        // Sorting comes before the page is cut, since the page is simply the first rows of this
        // order.
        SalesListRows::sortByOpenedOrder(visible);
        // The summary covers all the visible rows, not just the page shown.
        const InvoiceListSummary summary = SalesListFigures::summaryForRows(visible, figures);
        benchmark::DoNotOptimize(summary);
        // When fewer rows than a page are left, mid returns what there is.
        model.setPage(visible.mid(0, SalesListRows::kPageSize), &figures, {}, QColor());
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["invoices"] = kInvoices;
}
BENCHMARK(BM_LoadFilterSortModel)->Unit(benchmark::kMillisecond);

} // namespace

// This stock main creates no Qt application object, so benchmarks added here must do without
// widgets and an event loop.
BENCHMARK_MAIN();

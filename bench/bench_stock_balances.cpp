// Stock Balances over 5,000 balances in 25 pages of 200 from a local server: the time until its
// first rows show, against the time until every page is in.

#include "bench_check.h"
#include "bench_stamp.h"
#include "core/network/api_client.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/inventory/pages/balances_page.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <functional>

#include <benchmark/benchmark.h>

#include "bench_fixtures.h"
#include "bench_probe.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

// The two constants set the number of pages: 5,000 rows at 200 to a page make 25. The condition of
// the all-rows benchmark compares against kBalances too, so a changed size carries through.
constexpr int kBalances = 5000;
constexpr int kPageSize = 200;

// One page of the balances, built once; "next" names the page after it.
QByteArray balancesPage(int page)
{
    // The first call builds the whole list and later calls read from it, so building JSON does not
    // weigh on later requests. The language runs this initialiser once, even if two threads arrive
    // together.
    static const QList<QByteArray> pages = [] {
        QList<QByteArray> out;
        // Rounds up, so a last page that is not full still counts: 5,199 / 200 gives 25, and with
        // 5,001 balances 5,200 / 200 would give 26.
        const int count = (kBalances + kPageSize - 1) / kPageSize;
        for (int p = 1; p <= count; ++p) {
            QJsonArray rows;
            // Page 25 covers i from 4,800 to 4,999; the minimum cuts the last page short when the
            // total is no multiple of the page size.
            for (int i = (p - 1) * kPageSize; i < std::min(kBalances, p * kPageSize); ++i)
                rows.append(
                    QJsonObject{{"product", i + 1},
                                {"product_name", QStringLiteral("Product %1 of the shelf").arg(i)},
                                {"sku", QStringLiteral("SKU-%1").arg(i, 5, 10, QChar('0'))},
                                {"barcode", QStringLiteral("6150%1").arg(i, 9, 10, QChar('0'))},
                                {"category", i % 2 ? "Drinks" : "Bakery"},
                                {"category_id", 1 + i % 2},
                                {"warehouse", 1 + i % 3},
                                {"warehouse_name", QStringLiteral("Store %1").arg(1 + i % 3)},
                                {"qty", QString::number(i % 40, 'f', 3)},
                                {"reorder_point", 5},
                                {"avg_cost", QString::number(0.5 + (i % 400) * 0.2, 'f', 2)}});
            // The last page carries a null "next", which marks the end of the chain.
            out.append(
                QJsonDocument(
                    QJsonObject{
                        {"count", kBalances},
                        {"results", rows},
                        {"next",
                         p < count
                             ? QJsonValue(
                                   QStringLiteral("/api/inventory/balances/?page=%1").arg(p + 1))
                             : QJsonValue()}})
                    .toJson(QJsonDocument::Compact));
        }
        return out;
    }();
    // Pages count from 1 and the list from 0. A number past the end gives an empty body, not a
    // failed index.
    return pages.value(page - 1);
}

QByteArray answer(const QByteArray &, const QByteArray &path, const QByteArray &)
{
    const QUrl url(QString::fromUtf8(path));
    if (url.path().endsWith(QStringLiteral("/inventory/warehouses/")))
        return QJsonDocument(QJsonArray{QJsonObject{{"id", 1}, {"name", "Store 1"}},
                                        QJsonObject{{"id", 2}, {"name", "Store 2"}},
                                        QJsonObject{{"id", 3}, {"name", "Store 3"}}})
            .toJson(QJsonDocument::Compact);
    if (url.path().endsWith(QStringLiteral("/inventory/balances/"))) {
        // A request without a page number reads as 0 and is raised to 1, the first page.
        const int page = QUrlQuery(url).queryItemValue(QStringLiteral("page")).toInt();
        return balancesPage(std::max(page, 1));
    }
    return {};
}

// The page opened and shown until `done` holds for it.
void openUntil(benchmark::State &state, const std::function<bool(const BalancesPage &)> &done)
{
    // The server starts before the timed loop, so its start is not measured, and it outlives the
    // pages deleted inside the loop.
    const ServerThread server(&answer);
    ApiClient::setServerAddress(server.url());
    ApiClient::setAuthToken(QStringLiteral("bench"));
    bench::LoopCheck check(state);
    for (auto _ : state) {
        // After a failure the remaining rounds pass empty instead of leaving the loop, which the
        // library expects to run to its end.
        if (check.failed()) continue;
        auto *page = new BalancesPage(std::nullopt, true);
        page->resize(1400, 800);
        page->show();
        check.expect(waitUntil([page, &done] { return done(*page); }),
                     "the balances did not arrive");
        state.PauseTiming();
        // When `done` asks for the first rows, later pages may still be on their way. They are
        // waited for off the clock, so they do not slow the next round.
        waitUntil([page] { return !page->isLoading(); });
        delete page;
        state.ResumeTiming();
    }
}

void BM_StockBalancesFirstRows5000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    openUntil(state, [](const BalancesPage &page) { return !page.rows().isEmpty(); });
}
// Real time is reported because much of the wait passes outside this thread, where its CPU time
// would not show it.
BENCHMARK(BM_StockBalancesFirstRows5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockBalancesAllRows5000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    openUntil(state, [](const BalancesPage &page) {
        // The row count is checked besides the loading state, so a load that ends short does not
        // pass as complete.
        return !page.isLoading() && page.rows().size() == kBalances;
    });
}
BENCHMARK(BM_StockBalancesAllRows5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Must precede the application object, which reads the variable; a platform already chosen is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sends Qt's standard paths to test folders, away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AppTextStyles::ensureFontsLoaded();
    // Qt has taken its options out of the arguments by now and the library takes its own here;
    // what is left over ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

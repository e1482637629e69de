// The product picker at scale: one keystroke's local search over 10,000 cached products (a
// typed word and a scanned barcode), and opening the picker on a warm cache of 10,000 products
// until its product table has painted.

#include "core/network/api_client.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/picker/pick_items_dialog.h"
#include "features/admin/sales/picker/picker_catalogue.h"
#include "features/admin/sales/picker/picker_search_index.h"
#include "platform/preferences_store.h"

#include <QApplication>
#include <QEvent>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTableView>
#include <QTcpServer>

#include <benchmark/benchmark.h>

#include "bench_fixtures.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

const QList<QJsonObject> &catalogue()
{
    return pickerCatalogue();
}

// One keystroke: the filter and the list of shown rows, as the picker builds it.
void keystroke(benchmark::State &state, const QString &query)
{
    PickerSearchIndex index;
    index.setRows(catalogue());
    for (auto _ : state) {
        const QList<int> hits = index.filter(query, 160);
        QList<QJsonObject> shown;
        shown.reserve(hits.size());
        for (int i : hits)
            shown.push_back(catalogue().at(i));
        benchmark::DoNotOptimize(shown);
    }
}

void BM_PickerSearchWord10k(benchmark::State &state)
{
    keystroke(state, QStringLiteral("coffee 99"));
}
BENCHMARK(BM_PickerSearchWord10k)->Unit(benchmark::kMillisecond);

void BM_PickerSearchBarcode10k(benchmark::State &state)
{
    keystroke(state, QStringLiteral("6150000009999"));
}
BENCHMARK(BM_PickerSearchBarcode10k)->Unit(benchmark::kMillisecond);

// The part of opening that reads the cache: the stored rows parsed, then indexed.
void BM_PickerReadWarmCache10k(benchmark::State &state)
{
    SalesOfflineStore::cacheProducts(false, true, catalogue(), 1);
    for (auto _ : state) {
        const auto rows = SalesOfflineStore::loadProducts(false, QString(), 1);
        PickerSearchIndex index;
        index.setRows(rows);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_PickerReadWarmCache10k)->Unit(benchmark::kMillisecond);

// Marks the first paint of a widget.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void BM_PickerOpenWarm10k(benchmark::State &state)
{
    SalesOfflineStore::cacheProducts(false, true, catalogue(), 1);
    QWidget host;
    host.resize(1280, 820);
    host.show();
    for (auto _ : state) {
        PickItemsOptions options;
        options.warehouseId = 1;
        options.productsOnly = true;
        options.allowAutoDisplayCurrency = false;
        auto *dialog = new PickItemsDialog(&host, options);
        PaintWatch watch;
        auto *table = dialog->findChild<QTableView *>(QStringLiteral("pickerProductTable"));
        table->viewport()->installEventFilter(&watch);
        dialog->show();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        table->viewport()->removeEventFilter(&watch);
        delete dialog;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PickerOpenWarm10k)->Unit(benchmark::kMillisecond)->Iterations(10);

// The dialog alone, on an empty cache: what opening costs besides reading the cache.
void BM_PickerOpenEmpty(benchmark::State &state)
{
    PreferencesStore::resetForTests();
    QWidget host;
    host.resize(1280, 820);
    host.show();
    for (auto _ : state) {
        PickItemsOptions options;
        options.warehouseId = 1;
        options.productsOnly = true;
        options.allowAutoDisplayCurrency = false;
        auto *dialog = new PickItemsDialog(&host, options);
        dialog->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete dialog;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PickerOpenEmpty)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(
        QStringLiteral("mirvanto-bench-picker-%1").arg(QCoreApplication::applicationPid()));
    QStandardPaths::setTestModeEnabled(true);
    PreferencesStore::resetForTests();
    // Nothing listens here: the picker's server refresh fails at once, as offline.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    ApiClient::setServerAddress(QStringLiteral("http://127.0.0.1:%1").arg(port));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PreferencesStore::resetForTests();
    return 0;
}

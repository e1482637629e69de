// The stock count screens: a count of 5,000 lines from the server's reply to the items table's
// sorted, searchable model, against the bare parse of the reply, and one search keystroke over
// them; the upload preview of a 50,000-row workbook against the bare workbook read, and the
// longest the window goes without its events while the popup reads that workbook.

#include "bench_check.h"
#include "bench_stamp.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/inventory/documents/count_items_model.h"
#include "features/admin/inventory/documents/count_items_table.h"
#include "features/admin/inventory/documents/stock_document_text.h"
#include "features/admin/inventory/widgets/count_upload_excel_popup.h"
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "bench_probe.h"

using namespace mirvanto;
using namespace mirvanto::bench;

namespace {

constexpr int kCountLines = 5000;
constexpr int kWorkbookRows = 50000;

const QByteArray &countReply()
{
    static const QByteArray bytes = [] {
        const QStringList words{"Green", "Black", "Tea",   "Coffee", "Rice",  "Sugar", "Soap",
                                "Milk",  "Oil",   "Dates", "Pen",    "Cable", "Bulb",  "Bag"};
        QJsonArray items;
        for (int i = 0; i < kCountLines; ++i) {
            const QString name = words.at(i % words.size()) + ' ' +
                                 words.at((i * 7 + 3) % words.size()) + ' ' + QString::number(i);
            items.append(QJsonObject{
                {"id", 10000 + i},
                {"product",
                 QJsonObject{{"id", i + 1},
                             {"name", name},
                             {"sku", QStringLiteral("SKU-%1").arg(i, 5, 10, QChar('0'))},
                             {"barcode", QStringLiteral("6150%1").arg(i, 9, 10, QChar('0'))}}},
                {"category_name", words.at(i % 12)},
                {"system_qty", QString::number(10 + i % 40, 'f', 3)},
                {"qty_counted", QString::number(9 + (i * 3) % 42, 'f', 3)},
                {"avg_cost", QString::number(0.5 + (i % 400) * 0.2, 'f', 2)},
                {"note", i % 9 == 0 ? QStringLiteral("Shelf %1").arg(i % 30) : QString()}});
        }
        return QJsonDocument(
                   QJsonObject{
                       {"id", 7}, {"status", "IN_PROGRESS"}, {"warehouse", 1}, {"items", items}})
            .toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

void BM_CountItemsParse5000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(countReply()).object());
}
BENCHMARK(BM_CountItemsParse5000)->Unit(benchmark::kMillisecond);

// What the count's page does with the reply: the record read, its lines handed to the items
// table, which reads them, searches and sorts them and shows the first page.
void BM_CountItemsReplyToModel5000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    CountItemsTable table(true, true);
    table.resize(1400, 800);
    for (auto _ : state) {
        const QJsonObject record = QJsonDocument::fromJson(countReply()).object();
        table.setLines(stock_document_text::itemsOf(record));
    }
    // After the loop, which has run all its iterations.
    if (table.model()->rows().size() != kCountLines) state.SkipWithError("the lines were not read");
}
BENCHMARK(BM_CountItemsReplyToModel5000)->Unit(benchmark::kMillisecond);

// One keystroke in the search over the 5,000 lines (the word grows by a letter, then shrinks).
void BM_CountItemsSearchKeystroke(benchmark::State &state)
{
    CountItemsTable table(true, true);
    table.resize(1400, 800);
    table.setLines(stock_document_text::itemsOf(QJsonDocument::fromJson(countReply()).object()));
    const QStringList typed{"s", "su", "sug", "suga", "sugar", "suga", "sug", "su"};
    int n = 0;
    for (auto _ : state)
        table.search(typed.at(n++ % typed.size()));
}
BENCHMARK(BM_CountItemsSearchKeystroke)->Unit(benchmark::kMillisecond);

const QByteArray &countWorkbook()
{
    static const QByteArray bytes = [] {
        XlsxWriter writer;
        const int sheet = writer.addSheet(QStringLiteral("Count"));
        writer.writeRow(sheet, 0,
                        {QStringLiteral("sku"), QStringLiteral("barcode"),
                         QStringLiteral("product"), QStringLiteral("counted_qty")});
        for (int i = 0; i < kWorkbookRows; ++i)
            writer.writeRow(sheet, i + 1,
                            {QStringLiteral("SKU-%1").arg(i, 6, 10, QChar('0')),
                             QStringLiteral("6150%1").arg(i, 9, 10, QChar('0')),
                             QStringLiteral("Product %1 of the shelf").arg(i), 1.0 + i % 40});
        return writer.finish();
    }();
    return bytes;
}

void BM_CountWorkbookBareRead50k(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    for (auto _ : state) {
        const XlsxReader reader(countWorkbook());
        benchmark::DoNotOptimize(reader.readSheet(0));
    }
}
BENCHMARK(BM_CountWorkbookBareRead50k)->Unit(benchmark::kMillisecond);

void BM_CountUploadPreview50k(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    bench::LoopCheck check(state);
    for (auto _ : state) {
        if (check.failed()) continue;
        const QList<QStringList> rows = CountUploadExcelPopup::previewOf(countWorkbook());
        check.expect(rows.size() == CountUploadExcelPopup::kPreviewRows,
                     "the preview is not of the first rows");
    }
}
BENCHMARK(BM_CountUploadPreview50k)->Unit(benchmark::kMillisecond);

// The popup given the 50,000-row workbook, until its preview shows: the longest the GUI thread
// went without serving its events (the figure is that gap, not the time the read took).
void BM_StallCountUpload50k(benchmark::State &state)
{
    QWidget context;
    context.resize(1280, 800);
    context.show();
    const QByteArray &bytes = countWorkbook();
    bench::LoopCheck check(state);
    for (auto _ : state) {
        if (check.failed()) continue;
        auto *popup = new CountUploadExcelPopup(&context, 7);
        popup->show();
        GapProbe probe;
        auto selecting = popup->selectFile(QStringLiteral("count.xlsx"), bytes);
        const bool read = waitUntil([popup] {
            return !popup->isReading() &&
                   popup->preview().size() == CountUploadExcelPopup::kPreviewRows;
        });
        QCoreApplication::processEvents();
        state.SetIterationTime(probe.longestGapMs() / 1000.0);
        check.expect(read, "the preview did not show");
        popup->hide();
        popup->deleteLater();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_StallCountUpload50k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AppTextStyles::ensureFontsLoaded();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

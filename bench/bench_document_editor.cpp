// Building and laying out the shared document editor with 500 lines (the table form and the
// narrow list form), offscreen.

#include "core/theme/app_text_styles.h"
#include "core/utils/number_format.h"
#include "shared/widgets/document_editor/document_desktop_lines.h"
#include "shared/widgets/document_editor/tillora_document_editor.h"
#include "shared/widgets/document_editor/tillora_document_items_panel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTableWidget>

#include <benchmark/benchmark.h>

using namespace mirvanto;

namespace {

// Each value comes from the index alone, so all the benchmarks here work on the same rows and
// their times can be compared. Index 13, for example, gives product 14 with SKU-10013, quantity 2,
// price 18.75 and total 37.50.
QList<TilloraDocumentLine> sampleLines(int count)
{
    QList<TilloraDocumentLine> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        TilloraDocumentLine line;
        line.source = i;
        line.name = QStringLiteral("Product %1 of the catalogue").arg(i + 1);
        line.subtitle = QStringLiteral("SKU-%1").arg(10000 + i);
        line.currency = i % 7 == 0 ? QStringLiteral("SLSH") : QStringLiteral("USD");
        // Quantities cycle through 1 to 12 and prices through 2.50 to 51.25, so the pair repeats
        // after 120 lines.
        const double quantity = 1 + i % 12;
        const double price = 2.5 + (i % 40) * 1.25;
        line.quantityText = NumberFormat::formatPattern(quantity, u"#,##0.##");
        line.unitText = QStringLiteral("pcs");
        line.unitPriceText = NumberFormat::formatFixed(price, 2) + u'$';
        // Only every fifth line gets a discount (100 of 500); the others leave the optional unset,
        // which readers of it must allow for.
        if (i % 5 == 0) line.discountText = QStringLiteral("5%");
        line.totalText = NumberFormat::formatFixed(quantity * price, 2) + u'$';
        lines.append(line);
    }
    return lines;
}

// The callbacks are set but empty, so calling one would add no work of its own to the measured
// time.
TilloraDocumentEditorInputs sampleInputs(const QList<TilloraDocumentLine> &lines)
{
    TilloraDocumentEditorInputs in;
    in.lines = lines;
    in.onAddItem = [] {};
    in.onEditLine = [](const TilloraDocumentLine &) {};
    in.onEditLineField = [](const TilloraDocumentLine &, TilloraDocumentLineField) {};
    in.onRemoveLine = [](const TilloraDocumentLine &) {};
    TilloraDocumentAction save;
    save.label = QStringLiteral("Save");
    save.icon = QStringLiteral("save");
    save.onPressed = [] {};
    // Copied from the save action to take over its empty handler; only the label and icon differ.
    TilloraDocumentAction approve = save;
    approve.label = QStringLiteral("Approve");
    approve.icon = QStringLiteral("check_circle");
    in.footerActions = {save, approve};
    return in;
}

// The lines are made once, before the clock starts. Each pass then pays for the inputs, the
// editor, its layout and one frame, and also for destroying the editor, which goes out of scope
// inside the loop.
void buildAndLayOut(benchmark::State &state, int width)
{
    const QList<TilloraDocumentLine> lines = sampleLines(500);
    for (auto _ : state) {
        TilloraDocumentEditor editor(sampleInputs(lines));
        editor.resize(width, 900);
        editor.show();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // One frame as the user sees it.
        const QPixmap frame = editor.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        // The table is dereferenced at both widths, so the items panel must have one in the narrow
        // form too.
        benchmark::DoNotOptimize(editor.itemsPanel()->table()->height());
        editor.hide();
    }
}

void BM_DocumentEditor500Lines(benchmark::State &state)
{
    buildAndLayOut(state, 1300);
}

void BM_DocumentEditor500LinesNarrow(benchmark::State &state)
{
    buildAndLayOut(state, 600);
}

// The yardstick: a plain QTableWidget holding the same 500 lines' texts (7 columns), built,
// shown and grabbed the same way, in the same run.
void BM_PlainTable500Rows(benchmark::State &state)
{
    const QList<TilloraDocumentLine> lines = sampleLines(500);
    for (auto _ : state) {
        QTableWidget table(int(lines.size()), 7);
        for (int row = 0; row < lines.size(); ++row) {
            const TilloraDocumentLine &line = lines.at(row);
            // An unset discount becomes an empty text, which keeps seven cells a row to match the
            // table's seven columns. The table owns the items set in it and frees them with
            // itself.
            const QStringList cells{line.name,          line.subtitle,
                                    line.quantityText,  line.unitText,
                                    line.unitPriceText, line.discountText.value_or(QString()),
                                    line.totalText};
            for (int column = 0; column < cells.size(); ++column)
                table.setItem(row, column, new QTableWidgetItem(cells.at(column)));
        }
        table.resize(1300, 900);
        table.show();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QPixmap frame = table.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        table.hide();
    }
}

// The caller passes new lines after an edit (one quantity changed).
void BM_DocumentEditor500LinesRedraw(benchmark::State &state)
{
    // Not const, since the loop edits it. The editor is built and first shown off the clock, so
    // only updates are timed.
    QList<TilloraDocumentLine> lines = sampleLines(500);
    TilloraDocumentEditor editor(sampleInputs(lines));
    editor.resize(1300, 900);
    editor.show();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // The counter keeps growing while the row wraps: pass 500 returns to the first line and
        // writes "500" over "0", so a revisited line still gets a changed text.
        lines[i % 500].quantityText = QString::number(i);
        editor.setLines(lines);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ++i;
    }
}

} // namespace

BENCHMARK(BM_DocumentEditor500Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentEditor500LinesNarrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTable500Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentEditor500LinesRedraw)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform when constructed; a value already set is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Needs the application object, and runs ahead of the benchmarks so that font loading is not
    // counted in the first one.
    AppTextStyles::ensureFontsLoaded();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so what is left is a mistyped option and ends the
    // program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

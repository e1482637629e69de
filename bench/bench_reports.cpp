// A report of 5,000 rows from the server's reply to its tables, laid out and painted in a
// scrolling page as the reports page shows it, against the bare parse of the reply.

#include "bench_stamp.h"
#include "core/theme/app_text_styles.h"
#include "features/admin/reports/models/report_reply.h"
#include "features/admin/reports/report_content.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QApplication>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

using namespace mirvanto;

namespace {

// Times one large journal reply twice: parsed only, then parsed, turned into widgets and painted.
// Both benchmarks read the same cached bytes, so the difference between them is the cost of
// building, laying out and painting the report. The second keeps one scroll area for its whole run
// and gives it new content in each iteration. main must create the application and load the fonts
// first, since widgets can't exist without a QApplication.
constexpr int kRows = 5000;

const QByteArray &reply()
{
    static const QByteArray bytes = [] {
        const QJsonArray columns{"Date",  "Account", "Description", "Reference",
                                 "Debit", "Credit",  "Balance"};
        QJsonArray rows;
        // Even rows are debits and odd rows credits, with "0.00" on the other side: row 0 debits
        // 10.00, row 1 credits 11.00 and has a balance of 1001.50. The account number is a literal
        // 1 followed by i % 40 padded to three digits, so row 5 gives "1005 Cash at bank".
        for (int i = 0; i < kRows; ++i)
            rows.append(QJsonObject{
                {"date", QStringLiteral("2024-05-%1").arg(1 + i % 28, 2, 10, QChar('0'))},
                {"account", QStringLiteral("1%1 Cash at bank").arg(i % 40, 3, 10, QChar('0'))},
                {"description", QStringLiteral("Sale invoice INV-%1 to a walk-in customer").arg(i)},
                {"reference", QStringLiteral("JE-%1").arg(70000 + i)},
                {"debit", QString::number(i % 2 ? 0 : 10 + i % 300, 'f', 2)},
                {"credit", QString::number(i % 2 ? 10 + i % 300 : 0, 'f', 2)},
                {"balance", QString::number(1000 + i * 1.5, 'f', 2)}});
        // The two totals are fixed texts, not sums of the rows; only Entries follows kRows.
        const QJsonArray summary{QJsonObject{{"label", "Total debit"}, {"value", "385000.00"}},
                                 QJsonObject{{"label", "Total credit"}, {"value", "385000.00"}},
                                 QJsonObject{{"label", "Entries"}, {"value", kRows}}};
        return QJsonDocument(
                   QJsonObject{{"summary", summary},
                               {"sections", QJsonArray{QJsonObject{{"title", "Journal lines"},
                                                                   {"columns", columns},
                                                                   {"rows", rows}}}}})
            .toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

void BM_ReportParse5000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(reply()).object());
}
BENCHMARK(BM_ReportParse5000)->Unit(benchmark::kMillisecond);

void BM_ReportReplyToTables5000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    // As the reports page's currency scope gives it once the business's settings are read.
    TilloraCurrencyDisplayData data;
    data.loaded = true;
    data.baseCurrency = QStringLiteral("USD");
    data.displayCurrency = QStringLiteral("USD");
    data.symbols = {{QStringLiteral("USD"), QStringLiteral("$")}};
    // Base and display currency are the same and the rate is 1, so converting an amount leaves it
    // unchanged.
    data.rates = {{QStringLiteral("USD"), Decimal::fromInt(1)}};
    QScrollArea page;
    // Lets the scroll area fit the content to its viewport, so the tables are laid out against the
    // page's width.
    page.setWidgetResizable(true);
    page.resize(1400, 900);
    page.show();
    for (auto _ : state) {
        // The parse is repeated inside the loop on purpose, so that this figure contains the one
        // above.
        const QJsonObject body = QJsonDocument::fromJson(reply()).object();
        QWidget *content = report_content::build(
            QStringLiteral("journal"), report_reply::asRows(body.value(QLatin1String("summary"))),
            report_reply::asRows(body.value(QLatin1String("sections"))), QDate(2024, 5, 1),
            QDate(2024, 5, 31), QStringLiteral("Main branch"), data);
        page.setWidget(content);
        // Paints what shows in the 1400 by 900 page, not the report's full height.
        benchmark::DoNotOptimize(page.grab().cacheKey());
        // takeWidget gives ownership back, so the content is deleted here. Its teardown counts in
        // its own iteration, and the next one starts with an empty page.
        delete page.takeWidget();
    }
}
BENCHMARK(BM_ReportReplyToTables5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, as the platform is chosen there; an existing choice
    // is respected.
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

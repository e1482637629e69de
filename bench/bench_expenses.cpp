// The expenses list: a reply of 5,000 expenses to the table's model (the rows read, sorted by
// date, the key figures and the first page) against the bare parse; the CSV export of 10,000
// rows against a hand loop writing the same rows' cells out raw.

#include "bench_check.h"
#include "bench_stamp.h"
#include "core/utils/lenient.h"
#include "features/admin/expenses/expenses_access.h"
#include "features/admin/expenses/expenses_api.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/models/expense_rows.h"
#include "features/admin/expenses/models/expense_rows_model.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace mirvanto;
using namespace mirvanto::expense_rows;

namespace {

// Builds synthetic expense replies and times the stages they pass through, from JSON bytes to
// table cells or a CSV file. replyBytes feeds readRows, whose rows go to the sort, the key
// figures, the model and the export, while lookups and money supply the names and rates those rows
// refer to. The ids and the 8500 rate in the three builders must agree. The replies and export
// rows are kept in function-local statics, so the benchmarks work on the same data.
QByteArray replyBytes(int count)
{
    const QStringList vendors{"City Taxi",     "Office Mart", "Harbour Foods",
                              "Power Company", "Water Board", "Net Provider"};
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        // Every fourth row is in shillings at 8500 to the dollar. Row 4 has amount "42500" and
        // amount_base "5.00"; row 5, in dollars, has "6.00" in both.
        const bool slsh = i % 4 == 0;
        // The day is 1 + (i * 7) % 28, which cycles through 1, 8, 15 and 22, so the sort meets
        // unordered input with many equal dates. The description holds a comma and double quotes,
        // characters that a CSV cell can only carry when quoted.
        rows.append(QJsonObject{
            {"id", 1 + i},
            {"expense_date", QStringLiteral("2024-05-%1").arg(1 + (i * 7) % 28, 2, 10, QChar('0'))},
            {"vendor", vendors.at(i % vendors.size())},
            {"description", QStringLiteral("Expense %1, \"monthly\" bill").arg(i)},
            {"category", 1 + i % 6},
            {"pay_from", 1 + i % 3},
            {"currency", slsh ? "SLSH" : "USD"},
            {"amount",
             slsh ? QString::number(8500 * (1 + i % 50)) : QString::number(1 + i % 50, 'f', 2)},
            {"amount_base", QString::number(1 + i % 50, 'f', 2)},
            {"status", i % 3 == 0 ? "DRAFT" : "APPROVED"}});
    }
    return QJsonDocument(QJsonObject{{"count", count}, {"next", QJsonValue()}, {"results", rows}})
        .toJson(QJsonDocument::Compact);
}

// The reference stays valid until the program exits, so callers need no copy of the bytes.
const QByteArray &listReply()
{
    static const QByteArray bytes = replyBytes(5000);
    return bytes;
}

// Category ids run from 1 to 6 and account ids from 1 to 3, the same ranges replyBytes draws from.
// Row 7 has category 2 and pay_from 2, which are "Office" and "Account 2". Widening a range there
// without adding an entry here leaves rows whose name cannot be found.
ExpenseLookups lookups()
{
    ExpenseLookups l;
    const QStringList names{"Transport", "Office", "Food", "Utilities", "Water", "Internet"};
    for (int i = 0; i < names.size(); ++i)
        l.categories.push_back(QJsonObject{{"id", i + 1}, {"name", names.at(i)}});
    for (int i = 0; i < 3; ++i)
        l.accounts.push_back(QJsonObject{{"id", i + 1},
                                         {"name", QStringLiteral("Account %1").arg(i + 1)},
                                         {"currency", i == 2 ? "SLSH" : "USD"},
                                         {"is_active", true}});
    l.baseCurrency = QStringLiteral("USD");
    l.enabledCurrencies = {QStringLiteral("USD"), QStringLiteral("SLSH")};
    return l;
}

// The shilling rate is the factor replyBytes multiplies by, so converting a row's amount gives its
// amount_base: 42500 / 8500 = 5. Base and display currency are both USD.
ExpensesCurrencyData money()
{
    ExpensesCurrencyData m;
    m.display.loaded = true;
    m.display.baseCurrency = QStringLiteral("USD");
    m.display.displayCurrency = QStringLiteral("USD");
    m.display.symbols = {{QStringLiteral("USD"), QStringLiteral("$")},
                         {QStringLiteral("SLSH"), QStringLiteral("SLSH")}};
    m.display.rates = {{QStringLiteral("USD"), Decimal::fromInt(1)},
                       {QStringLiteral("SLSH"), Decimal::fromInt(8500)}};
    return m;
}

// As the list reads a page: the reply's rows taken and the reply let go, then every row marked
// with its source.
QList<QJsonObject> readRows(const QByteArray &bytes)
{
    QList<QJsonObject> page = lenient::objectsOf(
        QJsonDocument::fromJson(bytes).object().value(QStringLiteral("results")).toArray());
    QList<QJsonObject> rows;
    rows.reserve(page.size());
    // The loop variable is a non-const reference, so the move really takes the row out of page
    // instead of copying it. page holds moved-from objects afterwards and must not be read again.
    for (QJsonObject &row : page)
        rows.push_back(ExpensesApi::moneyRow(std::move(row)));
    return rows;
}

// The baseline for the benchmark below: the same bytes parsed, with no rows taken out.
// DoNotOptimize keeps the unused result from being optimized away.
void BM_ExpensesListParse5000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(listReply()).object());
}
BENCHMARK(BM_ExpensesListParse5000)->Unit(benchmark::kMillisecond);

// What a load does: the rows read and marked with their source, the key figures, the rows
// sorted by date, and the first page into the table's model with every cell's text once.
void BM_ExpensesListReplyToModel5000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    // The lookups, rates, access and model are made before the loop, so their construction is not
    // timed. The model is reused, and each iteration sets its page anew.
    const ExpenseLookups l = lookups();
    const ExpensesCurrencyData m = money();
    const ExpensesAccess access({}, true, QString());
    ExpenseRowsModel model;
    bench::LoopCheck check(state);
    for (auto _ : state) {
        const QList<QJsonObject> rows = readRows(listReply());
        // The key figures are taken over all 5,000 rows, whereas the model below receives only one
        // page.
        benchmark::DoNotOptimize(keyFigures(rows, m));
        const QList<QJsonObject> sorted = sortedByDate(rows);
        // The slice is a half-open range, so its length is end minus start. The start is also
        // handed to the model along with the rows.
        const ExpensePageSlice slice = pageSlice(int(sorted.size()), 1);
        model.setPage(sorted.mid(slice.start, slice.end - slice.start), slice.start, l, m, access,
                      QColor(0x64748B));
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < ExpenseRowsModel::kColumns; ++column)
                benchmark::DoNotOptimize(model.data(model.index(row, column)));
        // A reply that failed to parse would give an empty list and a flatteringly short time; the
        // count turns that into a failure.
        check.expect(rows.size() == 5000, "the rows were not read");
    }
}
BENCHMARK(BM_ExpensesListReplyToModel5000)->Unit(benchmark::kMillisecond);

// The parts of the load above, for reference: the rows read and marked, and the sort.
void BM_ExpensesReadRows5000(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readRows(listReply()));
}
BENCHMARK(BM_ExpensesReadRows5000)->Unit(benchmark::kMillisecond);

// The rows are read before the loop, so only sorting is timed. sortedByDate returns a new list and
// rows is const, so each iteration starts from the same unsorted order.
void BM_ExpensesSortByDate5000(benchmark::State &state)
{
    const QList<QJsonObject> rows = readRows(listReply());
    for (auto _ : state)
        benchmark::DoNotOptimize(sortedByDate(rows));
}
BENCHMARK(BM_ExpensesSortByDate5000)->Unit(benchmark::kMillisecond);

// As with the sort, reading the rows and building the rates stay outside the timed loop.
void BM_ExpensesKeyFigures5000(benchmark::State &state)
{
    const QList<QJsonObject> rows = readRows(listReply());
    const ExpensesCurrencyData m = money();
    for (auto _ : state)
        benchmark::DoNotOptimize(keyFigures(rows, m));
}
BENCHMARK(BM_ExpensesKeyFigures5000)->Unit(benchmark::kMillisecond);

// Both CSV benchmarks take their rows from here, which is what makes their times comparable.
const QList<QJsonObject> &exportRows()
{
    static const QList<QJsonObject> rows = readRows(replyBytes(10000));
    return rows;
}

// The directory is static so that it lasts until the program exits, when QTemporaryDir removes it.
// The path is the same on each call, so successive writes replace one file.
QString exportFile()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("expenses.csv"));
}

// The export: the CSV text of the rows, written to its file.
void BM_ExpensesCsvExport10000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    const ExpenseLookups l = lookups();
    const ExpensesCurrencyData m = money();
    bench::LoopCheck check(state);
    for (auto _ : state) {
        const QByteArray bytes = csvText(exportRows(), l, m).toUtf8();
        // Opening with WriteOnly truncates the file left by the previous iteration. The file
        // closes at the end of the loop body, so flushing and closing are timed too. A short write
        // fails the check as well as a failed open.
        QFile file(exportFile());
        check.expect(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                     "the file was not written");
    }
}
BENCHMARK(BM_ExpensesCsvExport10000)->Unit(benchmark::kMillisecond);

// The yardstick: the same rows written out raw by a hand loop, one line each of the same cells
// read straight from the rows (names through a hash, amounts as plain numbers, no quoting, no
// sorting), then the same file write.
void BM_ExpensesCsvRawWrite10000(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    const ExpenseLookups l = lookups();
    // The hashes are filled before the loop, so only the lookups are timed. Their keys are the
    // integer ids that rows carry in category and pay_from.
    QHash<qint64, QString> categories;
    for (const QJsonObject &c : l.categories)
        categories.insert(c.value(QStringLiteral("id")).toInteger(),
                          c.value(QStringLiteral("name")).toString());
    QHash<qint64, QString> accounts;
    for (const QJsonObject &a : l.accounts)
        accounts.insert(a.value(QStringLiteral("id")).toInteger(),
                        a.value(QStringLiteral("name")).toString());
    bench::LoopCheck check(state);
    for (auto _ : state) {
        QString out = QStringLiteral("No,Date,Description,Category,Account,Amount,Native,Status\n");
        int number = 0;
        for (const QJsonObject &row : exportRows()) {
            // The cells follow the header's eight columns. Description joins vendor and
            // description with a space; Amount is amount_base; Native is amount and currency run
            // together, so "42500" and "SLSH" give 42500SLSH. An id missing from a hash gives an
            // empty cell.
            out += QString::number(++number) + QLatin1Char(',') +
                   row.value(QStringLiteral("expense_date")).toString() + QLatin1Char(',') +
                   row.value(QStringLiteral("vendor")).toString() + QLatin1Char(' ') +
                   row.value(QStringLiteral("description")).toString() + QLatin1Char(',') +
                   categories.value(row.value(QStringLiteral("category")).toInteger()) +
                   QLatin1Char(',') +
                   accounts.value(row.value(QStringLiteral("pay_from")).toInteger()) +
                   QLatin1Char(',') + row.value(QStringLiteral("amount_base")).toString() +
                   QLatin1Char(',') + row.value(QStringLiteral("amount")).toString() +
                   row.value(QStringLiteral("currency")).toString() + QLatin1Char(',') +
                   row.value(QStringLiteral("status")).toString() + QLatin1Char('\n');
        }
        const QByteArray bytes = out.toUtf8();
        QFile file(exportFile());
        check.expect(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                     "the file was not written");
    }
}
BENCHMARK(BM_ExpensesCsvRawWrite10000)->Unit(benchmark::kMillisecond);

} // namespace

// The platform must be set before QApplication reads it. QApplication then removes Qt's own
// options from the arguments and benchmark::Initialize removes the library's, so whatever is left
// is unknown and ends the run with code 1.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

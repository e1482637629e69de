// The products catalogue at scale: the list reply of 10,000 products read into the table model
// (read, load, sort, filter) against parsing the same reply with QJsonDocument, and reading plus
// checking a 5,000-row import workbook (the openpyxl yardstick reads the same file: scripts/bench).

#include "bench_check.h"
#include "bench_stamp.h"
#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "features/admin/products/models/product.h"
#include "features/admin/products/products_excel_uploader.h"
#include "features/admin/products/products_import_validator.h"
#include "features/admin/products/products_service.h"
#include "features/admin/products/products_table_model.h"
#include "platform/xlsx/xlsx_writer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include "bench_fixtures.h"
#include "bench_probe.h"

using namespace mirvanto;

namespace {

constexpr int kProducts = 10000;
constexpr int kImportRows = 5000;

// A page reply as the server sends it: 10,000 products with every field the list carries.
const QByteArray &productsJson()
{
    static const QByteArray json = [] {
        const QStringList words{"Green", "Black", "Tea",   "Coffee", "Rice",  "Sugar", "Soap",
                                "Milk",  "Oil",   "Dates", "Pen",    "Cable", "Bulb",  "Bag"};
        QJsonArray results;
        for (int i = 0; i < kProducts; ++i) {
            const QString name = words.at(i % words.size()) + ' ' +
                                 words.at((i * 7 + 3) % words.size()) + ' ' + QString::number(i);
            results.append(QJsonObject{
                {"id", i + 1},
                {"business", 1},
                {"category", 1 + i % 12},
                {"name", name},
                {"sku", QStringLiteral("SKU-%1").arg(i, 5, 10, QChar('0'))},
                {"barcode", QStringLiteral("6150%1").arg(i, 9, 10, QChar('0'))},
                {"uom", "pcs"},
                {"unit_family", "count"},
                {"base_unit", "pcs"},
                {"description", "A product of the benchmark catalogue"},
                {"image_url", QJsonValue()},
                {"is_active", true},
                {"selling_price", QString::number(1.0 + (i % 500) * 0.25, 'f', 2)},
                {"last_purchase_cost", QString::number(0.5 + (i % 400) * 0.2, 'f', 2)},
                {"avg_cost", QString::number(0.6 + (i % 300) * 0.2, 'f', 2)},
                {"min_level", i % 9},
                {"reorder_point", 2 * (i % 9)},
                {"price_currency", "USD"},
                {"base_currency", "USD"},
                {"base_currency_symbol", "$"},
                {"secondary_currency", "SLSH"},
                {"enabled_currencies", QJsonArray{"USD", "SLSH"}},
                {"currency_symbols", QJsonObject{{"USD", "$"}}},
                {"created_at", "2025-05-03T14:07:00Z"},
            });
        }
        return QJsonDocument(
                   QJsonObject{{"count", kProducts}, {"next", QJsonValue()}, {"results", results}})
            .toJson(QJsonDocument::Compact);
    }();
    return json;
}

QList<Product> parsedProducts()
{
    const QJsonArray rows =
        QJsonDocument::fromJson(productsJson()).object().value("results").toArray();
    QList<Product> products;
    products.reserve(rows.size());
    for (const QJsonValue &row : rows)
        products.push_back(Product::fromJson(row.toObject()));
    return products;
}

void sortAndFilter(ProductsTableModel &model)
{
    model.sortByOrdering(QStringLiteral("name"));
    model.sortByOrdering(QStringLiteral("-selling_price"));
    model.setFilterText(QStringLiteral("tea"));
    model.setFilterText(QString());
    benchmark::DoNotOptimize(model.rowCount());
}

// The yardstick: QJsonDocument reading the reply.
void BM_ProductsJsonParse10k(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    const QByteArray &json = productsJson();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(json);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_ProductsJsonParse10k)->Unit(benchmark::kMillisecond);

// The table model: 10,000 records loaded, sorted twice (by name, by price descending) and
// filtered and unfiltered.
void BM_ProductsModel10k(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    const QList<Product> products = parsedProducts();
    for (auto _ : state) {
        ProductsTableModel model;
        model.setProducts(products);
        sortAndFilter(model);
    }
}
BENCHMARK(BM_ProductsModel10k)->Unit(benchmark::kMillisecond);

// The whole road from the reply's bytes, as the products page takes it: the reply read into
// products (straight from its bytes), then the model.
void BM_ProductsReplyToModel10k(benchmark::State &state)
{
    mirvanto::bench::RepetitionStamp stamp(state);
    const HttpResponse reply(200, productsJson(), {}, QUrl(), "GET");
    bench::LoopCheck check(state);
    for (auto _ : state) {
        if (check.failed()) continue;
        ProductPage page = ProductsService::readPage(reply);
        check.expect(page.results.size() == kProducts, "the reply was not read");
        ProductsTableModel model;
        model.setProducts(std::move(page.results));
        sortAndFilter(model);
    }
}
BENCHMARK(BM_ProductsReplyToModel10k)->Unit(benchmark::kMillisecond);

// The same through QJsonDocument and Product::fromJson, the way any reply of another form goes.
void BM_ProductsReplyToModel10kViaDocument(benchmark::State &state)
{
    const QByteArray &json = productsJson();
    for (auto _ : state) {
        ProductPage page = ProductsService::readPage(QJsonDocument::fromJson(json).object());
        ProductsTableModel model;
        model.setProducts(std::move(page.results));
        sortAndFilter(model);
    }
}
BENCHMARK(BM_ProductsReplyToModel10kViaDocument)->Unit(benchmark::kMillisecond);

// The data() calls a screenful of the table makes (30 rows, every column).
void BM_ProductsModelScreenful(benchmark::State &state)
{
    ProductsTableModel model;
    model.setProducts(parsedProducts());
    for (auto _ : state) {
        for (int row = 0; row < 30; ++row) {
            for (int column = 0; column < int(ProductsColumn::Count); ++column)
                benchmark::DoNotOptimize(model.data(model.index(row, column)));
        }
    }
}
BENCHMARK(BM_ProductsModelScreenful)->Unit(benchmark::kMicrosecond);

const QByteArray &importWorkbook()
{
    static const QByteArray bytes = [] {
        XlsxWriter writer;
        const int sheet = writer.addSheet("Products Upload");
        const QStringList header = ProductsImportValidator::allHeaders(true);
        XlsxRow headerRow;
        for (const QString &key : header)
            headerRow << key;
        writer.writeRow(sheet, 0, headerRow);
        for (int i = 0; i < kImportRows; ++i) {
            writer.writeRow(sheet, i + 1,
                            {QStringLiteral("Category %1").arg(i % 20),
                             QStringLiteral("Product %1").arg(i), QString("pcs"),
                             1.0 + (i % 300) * 0.5, QStringLiteral("SKU-%1").arg(i),
                             QStringLiteral("9505%1").arg(i, 6, 10, QChar('0')),
                             0.5 + (i % 300) * 0.3, double(i % 9), double(2 * (i % 9)),
                             QStringLiteral("Imported product number %1").arg(i), true});
        }
        QByteArray out = writer.finish();
        // Left for the openpyxl yardstick of scripts/bench; a bare run leaves nothing behind.
        const QString dir = qEnvironmentVariable("MIRVANTO_BENCH_DIR");
        if (!dir.isEmpty()) {
            QFile file(QDir(dir).filePath("import-5000.xlsx"));
            if (file.open(QIODevice::WriteOnly)) file.write(out);
        }
        return out;
    }();
    return bytes;
}

void BM_ImportReadValidate5000(benchmark::State &state)
{
    const QByteArray &bytes = importWorkbook();
    bench::LoopCheck loop(state);
    for (auto _ : state) {
        ProductImportCheck check = ProductsImportValidator::readAndValidate(bytes, true);
        loop.expect(check.rowCount == kImportRows && check.totalErrors == 0,
                    "the workbook did not check out");
        benchmark::DoNotOptimize(check);
    }
}
BENCHMARK(BM_ImportReadValidate5000)->Unit(benchmark::kMillisecond);

// The import dialog given the 5,000-row workbook: read and checked, then uploaded to a server
// that answers at once; and the template saved. The figure is the longest the GUI thread went
// without serving its events.
void BM_StallProductsImport5000(benchmark::State &state)
{
    bench::ServerThread server([](const QByteArray &, const QByteArray &, const QByteArray &) {
        return QByteArray(R"({"created":5000,"updated":0,"errors":[]})");
    });
    ApiClient::setServerAddress(server.url());
    ApiClient::setAuthToken(QStringLiteral("bench-token"));
    const QByteArray &bytes = importWorkbook();
    bench::LoopCheck check(state);
    for (auto _ : state) {
        if (check.failed()) continue;
        ProductsExcelUploader uploader(true);
        uploader.resize(1000, 700);
        uploader.show();
        bench::GapProbe probe;
        auto selecting = uploader.selectFile(QStringLiteral("products.xlsx"), bytes);
        const bool checked = bench::waitUntil([&uploader] {
            return !uploader.isReading() && uploader.check().rowCount == kImportRows;
        });
        bool uploaded = false;
        if (checked) {
            auto uploading = uploader.uploadWithProgress();
            uploaded = bench::waitUntil(
                [&uploader] { return !uploader.isUploading() && uploader.result().has_value(); });
        }
        bool saved = false;
        const auto saveTemplate = [&]() -> QCoro::Task<> {
            co_await uploader.downloadTemplate();
            saved = true;
        };
        auto templating = saveTemplate();
        bench::waitUntil([&saved] { return saved; });
        state.SetIterationTime(probe.longestGapMs() / 1000.0);
        check.expect(checked && uploaded, "the import did not go through");
    }
}
BENCHMARK(BM_StallProductsImport5000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // The model reads fonts and theme colours: a GUI application, offscreen unless told.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    productsJson(); // built before any benchmark, so that profiles of one leave it out
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The offline sales queue with 500 pending invoices: changing one invoice and reading them all.

#include "features/admin/sales/data/sales_offline_store.h"
#include "platform/preferences_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace mirvanto;

namespace {

constexpr int kInvoices = 500;

QJsonObject line(qint64 id, int product)
{
    QJsonObject payload{
        {"line_type", "PRODUCT"}, {"product", product},         {"qty", "2.000"},
        {"unit_code", "pcs"},     {"unit_name", "Piece"},       {"unit_factor_to_base", "1"},
        {"base_qty", "2.000"},    {"discount_percent", "0"},    {"tax_percent", "0"},
        {"unit_currency", "USD"}, {"unit_price_usd", "2.5000"}, {"note", "Cash sale (USD)"}};
    QJsonObject item = payload;
    item.insert("id", id);
    item.insert("name", QStringLiteral("Product number %1 with a longer name").arg(product));
    item.insert("product_name", QStringLiteral("Product number %1").arg(product));
    item.insert("product_sku", QStringLiteral("SKU-%1").arg(product, 6, 10, QLatin1Char('0')));
    item.insert("product_description", "A product as the catalogue describes it");
    item.insert("product_units", QJsonArray{QJsonObject{{"code", "pcs"}, {"factor", 1}},
                                            QJsonObject{{"code", "box"}, {"factor", 12}}});
    item.insert("unit_price", "2.50");
    item.insert("unit_price_slsh", "21250");
    item.insert("line_total", "5.00");
    item.insert("line_total_usd", "5.00");
    item.insert("line_total_slsh", "42500");
    item.insert("offline_line_payload", payload);
    return item;
}

QJsonObject invoice(int n)
{
    QJsonArray items;
    for (int i = 0; i < 4; ++i)
        items << line(-(n * 10 + i + 1), 100 + i);
    return QJsonObject{
        {"id", -(1'000'000 + n)},
        {"offline_client_id", QStringLiteral("offline-%1").arg(1'700'000'000'000'000LL + n)},
        {"invoice_no", QStringLiteral("OFF-240501%1").arg(n, 6, 10, QLatin1Char('0'))},
        {"warehouse", 3},
        {"warehouse_name", "Main Store Warehouse"},
        {"business", 1},
        {"customer", 12},
        {"customer_name", "Amina Hassan"},
        {"customer_phone", "+000 000 1001"},
        {"currency", "USD"},
        {"issue_date", "2024-05-01"},
        {"due_date", "2024-05-01"},
        {"note", ""},
        {"items", items},
        {"payment_lines", QJsonArray{}},
        {"draft_amount_paid_usd", "20.00"},
        {"draft_payment_note", "cash"},
        {"grand_total_usd", "20.00"},
        {"amount_due_usd", "0.00"},
        {"offline_created_at", "2024-05-01T10:00:00.000"},
        {"offline_payment_entries",
         QJsonArray{QJsonObject{{"bucket", 40}, {"currency", "USD"}, {"amount_native", 20}}}},
    };
}

void fillQueue()
{
    PreferencesStore::resetForTests();
    SalesOfflineStore::resetForTests();
    for (int n = 0; n < kInvoices; ++n)
        SalesOfflineStore::upsertPendingInvoice(invoice(n));
    PreferencesStore::sync();
}

// One invoice of the 500 changed and stored for good: the store's call (which writes the
// record's own file) and the flush of the small preferences file that follows it (left to the
// next turn of the event loop in the program; an offline queue is only worth its write to disk).
void BM_QueueUpsertOne(benchmark::State &state)
{
    fillQueue();
    QJsonObject changed = invoice(kInvoices / 2);
    int i = 0;
    for (auto _ : state) {
        changed.insert("note", QString::number(++i));
        benchmark::DoNotOptimize(SalesOfflineStore::upsertPendingInvoice(changed));
        PreferencesStore::sync();
    }
}
BENCHMARK(BM_QueueUpsertOne)->Unit(benchmark::kMillisecond);

// The store's call alone, the flush of the preferences file left out.
void BM_QueueUpsertOneInMemory(benchmark::State &state)
{
    fillQueue();
    QJsonObject changed = invoice(kInvoices / 2);
    int i = 0;
    for (auto _ : state) {
        changed.insert("note", QString::number(++i));
        benchmark::DoNotOptimize(SalesOfflineStore::upsertPendingInvoice(changed));
    }
    PreferencesStore::sync();
}
BENCHMARK(BM_QueueUpsertOneInMemory)->Unit(benchmark::kMillisecond);

// The 500 invoices read as after a start or a change of session: the in-memory mirror is
// empty, every record is read from the preferences store and parsed.
void BM_QueueReadAll(benchmark::State &state)
{
    fillQueue();
    for (auto _ : state) {
        SalesOfflineStore::resetForTests();
        const auto all = SalesOfflineStore::pendingInvoices();
        benchmark::DoNotOptimize(all.size());
        if (all.size() != kInvoices) state.SkipWithError("queue is not complete");
    }
}
BENCHMARK(BM_QueueReadAll)->Unit(benchmark::kMillisecond);

// The yardstick of the write: one atomic file write (write, flush to disk, rename) of the
// record's bytes, in the same folder, in the same run.
void BM_QueueDiskWriteYardstick(benchmark::State &state)
{
    const QByteArray bytes = QJsonDocument(invoice(kInvoices / 2)).toJson(QJsonDocument::Compact);
    const QString path =
        QFileInfo(PreferencesStore::filePath()).absolutePath() + QStringLiteral("/yardstick.json");
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("the yardstick file was not written");
    }
    QFile::remove(path);
}
BENCHMARK(BM_QueueDiskWriteYardstick)->Unit(benchmark::kMillisecond);

// The yardstick of a first read: the same stored files read and parsed by plain Qt, one
// after the other, in the same run.
void BM_QueueReadAllYardstick(benchmark::State &state)
{
    fillQueue();
    const QDir folder(QFileInfo(PreferencesStore::filePath()).absolutePath() +
                      QStringLiteral("/preferences.d"));
    for (auto _ : state) {
        int parsed = 0;
        for (const QString &name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
            parsed += doc.isObject() ? 1 : 0;
        }
        if (parsed < kInvoices) state.SkipWithError("the stored invoices were not all read");
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_QueueReadAllYardstick)->Unit(benchmark::kMillisecond);

// Later reads, answered by the mirror.
void BM_QueueReadAllWarm(benchmark::State &state)
{
    fillQueue();
    for (auto _ : state) {
        const auto all = SalesOfflineStore::pendingInvoices();
        benchmark::DoNotOptimize(all.size());
        if (all.size() != kInvoices) state.SkipWithError("queue is not complete");
    }
}
BENCHMARK(BM_QueueReadAllWarm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A preferences file of its own, so runs side by side (or a test) never share it.
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("Mirvanto"));
    QCoreApplication::setApplicationName(QStringLiteral("mirvanto-bench-sales-queue"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PreferencesStore::resetForTests();
    return 0;
}

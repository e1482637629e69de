// The offline sales queue with 500 pending invoices: changing one invoice and reading them all.

#include "bench_check.h"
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

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace mirvanto;

namespace {

constexpr int kInvoices = 500;

// Every benchmark here runs a fixed count of iterations: the repetitions run interleaved with
// the other benchmarks', and on a busy machine the count each would choose by itself differs
// from one repetition to the next, which the statistics of the repetitions do not allow.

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

// One invoice of the 500 changed and stored for good: the store's call (which writes the change
// to the queue's file and flushes it) and a flush of the preferences file, which the program
// leaves to the next turn of the event loop (it has nothing to write when the call changed no
// preference).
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
BENCHMARK(BM_QueueUpsertOne)->Unit(benchmark::kMillisecond)->Iterations(150);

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
BENCHMARK(BM_QueueUpsertOneInMemory)->Unit(benchmark::kMillisecond)->Iterations(150);

// The 500 invoices read as after a start or a change of session: the in-memory mirror is
// empty, the queue's file is read and every record parsed.
void BM_QueueReadAll(benchmark::State &state)
{
    fillQueue();
    bench::LoopCheck check(state);
    for (auto _ : state) {
        SalesOfflineStore::resetForTests();
        const auto all = SalesOfflineStore::pendingInvoices();
        benchmark::DoNotOptimize(all.size());
        check.expect(all.size() == kInvoices, "queue is not complete");
    }
}
BENCHMARK(BM_QueueReadAll)->Unit(benchmark::kMillisecond)->Iterations(10);

// The yardstick of the write: one atomic file write (write, flush to disk, rename) of the
// record's bytes, in the same folder, in the same run.
void BM_QueueDiskWriteYardstick(benchmark::State &state)
{
    const QByteArray bytes = QJsonDocument(invoice(kInvoices / 2)).toJson(QJsonDocument::Compact);
    const QString path =
        QFileInfo(PreferencesStore::filePath()).absolutePath() + QStringLiteral("/yardstick.json");
    QDir().mkpath(QFileInfo(path).absolutePath());
    bench::LoopCheck check(state);
    for (auto _ : state) {
        QSaveFile file(path);
        check.expect(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
                         file.commit(),
                     "the yardstick file was not written");
    }
    QFile::remove(path);
}
BENCHMARK(BM_QueueDiskWriteYardstick)->Unit(benchmark::kMillisecond)->Iterations(80);

// The floor of a write: the record's bytes appended to an open file and flushed to disk
// (write and fdatasync), in the same folder, in the same run.
void BM_QueueAppendYardstick(benchmark::State &state)
{
    const QByteArray bytes = QJsonDocument(invoice(kInvoices / 2)).toJson(QJsonDocument::Compact);
    // The folder is made by the first benchmark that stores something: this one may run first.
    const QString folder = QFileInfo(PreferencesStore::filePath()).absolutePath();
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/yardstick.log"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    bench::LoopCheck check(state);
    check.expect(fd >= 0, "the yardstick file was not made");
    int n = 0;
    for (auto _ : state) {
        if (fd < 0) continue;
        // Started again now and then, as the queue's file is when it is rewritten.
        if (++n % 1000 == 0) check.expect(::ftruncate(fd, 0) == 0, "not cut");
        check.expect(::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
                         ::fdatasync(fd) == 0,
                     "the yardstick file was not written");
    }
    if (fd >= 0) ::close(fd);
    QFile::remove(QFile::decodeName(path));
}
BENCHMARK(BM_QueueAppendYardstick)->Unit(benchmark::kMillisecond)->Iterations(120);

// The stored form of the 500 invoices, as the store writes each of them.
QList<QByteArray> storedTexts()
{
    fillQueue();
    QList<QByteArray> texts;
    for (const QJsonObject &record : SalesOfflineStore::pendingInvoices())
        texts.push_back(QJsonDocument(record).toJson(QJsonDocument::Compact));
    return texts;
}

// The yardstick of a first read: the 500 records, one file each (as the queue was kept before
// it had a journal), read and parsed by plain Qt one after the other, in the same run.
void BM_QueueReadAllYardstick(benchmark::State &state)
{
    const QList<QByteArray> texts = storedTexts();
    QTemporaryDir dir(QFileInfo(PreferencesStore::filePath()).absolutePath() +
                      QStringLiteral("/yardstick-XXXXXX"));
    bench::LoopCheck check(state);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QFile file(dir.filePath(QStringLiteral("invoice-%1.txt").arg(i)));
        check.expect(file.open(QIODevice::WriteOnly) && file.write(texts[i]) == texts[i].size(),
                     "the yardstick files were not written");
    }
    const QDir folder(dir.path());
    for (auto _ : state) {
        int parsed = 0;
        for (const QString &name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
            parsed += doc.isObject() ? 1 : 0;
        }
        check.expect(parsed >= kInvoices, "the stored invoices were not all read");
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_QueueReadAllYardstick)->Unit(benchmark::kMillisecond)->Iterations(15);

// The floor of a first read: the same 500 records in one file (each after its length), read
// and parsed by plain Qt on one thread, in the same run.
void BM_QueueReadOneFileYardstick(benchmark::State &state)
{
    const QList<QByteArray> texts = storedTexts();
    const QString path = QFileInfo(PreferencesStore::filePath()).absolutePath() +
                         QStringLiteral("/yardstick-one.bin");
    bench::LoopCheck check(state);
    {
        QFile file(path);
        check.expect(file.open(QIODevice::WriteOnly), "not written");
        for (const QByteArray &text : texts) {
            const quint32 size = quint32(text.size());
            file.write(reinterpret_cast<const char *>(&size), sizeof size);
            file.write(text);
        }
    }
    for (auto _ : state) {
        QFile file(path);
        check.expect(file.open(QIODevice::ReadOnly), "not read");
        const QByteArray all = file.readAll();
        int parsed = 0;
        for (qsizetype at = 0; at + 4 <= all.size();) {
            quint32 size = 0;
            std::memcpy(&size, all.constData() + at, sizeof size);
            at += 4;
            const QJsonDocument doc = QJsonDocument::fromJson(all.sliced(at, size));
            at += size;
            parsed += doc.isObject() ? 1 : 0;
        }
        check.expect(parsed >= kInvoices, "the stored invoices were not all read");
        benchmark::DoNotOptimize(parsed);
    }
    QFile::remove(path);
}
BENCHMARK(BM_QueueReadOneFileYardstick)->Unit(benchmark::kMillisecond)->Iterations(25);

// Later reads, answered by the mirror.
void BM_QueueReadAllWarm(benchmark::State &state)
{
    fillQueue();
    bench::LoopCheck check(state);
    for (auto _ : state) {
        const auto all = SalesOfflineStore::pendingInvoices();
        benchmark::DoNotOptimize(all.size());
        check.expect(all.size() == kInvoices, "queue is not complete");
    }
}
BENCHMARK(BM_QueueReadAllWarm)->Unit(benchmark::kMillisecond)->Iterations(2000);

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

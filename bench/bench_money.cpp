// How fast money texts are made: 100,000 amounts through the money display (converted into the
// display currency and formatted with its decimals and symbol), and through the plain number
// formatter. BM_FormatMoney100k is the figure that counts (the fullest road: a source currency
// converted through the base into the display currency); the others show the cost of each road.

#include "core/utils/number_format.h"
#include "shared/data/tillora_currency_display_data.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <random>
#include <vector>

using namespace mirvanto;

namespace {

constexpr int kAmounts = 100000;

const std::vector<double> &amounts()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 random(20260105);
        std::uniform_real_distribution<double> cents(-5e8, 5e9);
        std::vector<double> out;
        out.reserve(kAmounts);
        for (int i = 0; i < kAmounts; ++i)
            out.push_back(std::round(cents(random)) / 100.0);
        return out;
    }();
    return values;
}

const std::vector<QString> &amountTexts()
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> out;
        out.reserve(kAmounts);
        for (double v : amounts())
            out.push_back(NumberFormat().format(v)); // "1,234.50"
        return out;
    }();
    return texts;
}

TilloraCurrencyDisplayData display(bool compact, const QString &displayCurrency)
{
    TilloraCurrencyDisplayData d;
    d.loaded = true;
    d.autoExchange = true;
    d.compact = compact;
    d.baseCurrency = QStringLiteral("USD");
    d.displayCurrency = displayCurrency;
    d.rates = {{QStringLiteral("USD"), Decimal::fromInt(1)},
               {QStringLiteral("SLSH"), Decimal::fromInt(8500)},
               {QStringLiteral("KES"), *Decimal::parse(u"129.4")}};
    d.symbols = {{QStringLiteral("USD"), QStringLiteral("$")},
                 {QStringLiteral("SLSH"), QStringLiteral("SLSH")}};
    return d;
}

// 100,000 base amounts shown in the base currency: "1,234.50$".
void BM_MoneyFromBase100k(benchmark::State &state)
{
    const auto d = display(false, QStringLiteral("USD"));
    for (auto _ : state) {
        for (double v : amounts())
            benchmark::DoNotOptimize(d.moneyFromBase(v));
    }
    state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_MoneyFromBase100k)->Unit(benchmark::kMillisecond);

// 100,000 KES amounts converted into SLSH through the base: "12,345,000SLSH".
void BM_FormatMoney100k(benchmark::State &state)
{
    const auto d = display(false, QStringLiteral("SLSH"));
    const QString source = QStringLiteral("KES");
    for (auto _ : state) {
        for (double v : amounts())
            benchmark::DoNotOptimize(d.money(v, source));
    }
    state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_FormatMoney100k)->Unit(benchmark::kMillisecond);

// 100,000 amounts in compact form: "1.2K$".
void BM_MoneyCompact100k(benchmark::State &state)
{
    const auto d = display(true, QStringLiteral("USD"));
    for (auto _ : state) {
        for (double v : amounts())
            benchmark::DoNotOptimize(d.moneyFromBase(v, true));
    }
    state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_MoneyCompact100k)->Unit(benchmark::kMillisecond);

// 100,000 amounts that arrive as decimal texts from the server ("1,234.50").
void BM_MoneyFromText100k(benchmark::State &state)
{
    const auto d = display(false, QStringLiteral("USD"));
    for (auto _ : state) {
        for (const QString &text : amountTexts())
            benchmark::DoNotOptimize(d.moneyFromBase(text));
    }
    state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_MoneyFromText100k)->Unit(benchmark::kMillisecond);

// The number formatter alone: "#,##0.00".
void BM_NumberFormat100k(benchmark::State &state)
{
    const NumberFormat format(u"#,##0.00");
    for (auto _ : state) {
        for (double v : amounts())
            benchmark::DoNotOptimize(format.format(v));
    }
    state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_NumberFormat100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

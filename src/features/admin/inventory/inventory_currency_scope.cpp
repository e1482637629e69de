/*
 * Loads the currency settings and, when needed, the exchange rate, and publishes them as one value
 * through the inherited setData(). Every trigger goes through reload() to load(), a coroutine that
 * may overlap with earlier runs. A counter lets only the latest run publish, whether it succeeds
 * or falls back.
 */
#include "features/admin/inventory/inventory_currency_scope.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/currency/tillora_fx_rates.h"
#include "core/network/api_client.h"
#include "core/user/tillora_user_settings_state.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_context.h"

#include <QTimer>

#include <memory>

namespace mirvanto {

namespace {

InventoryCurrencyData::Symbols sharedSymbols(QHash<QString, QString> symbols)
{
    return std::make_shared<const QHash<QString, QString>>(std::move(symbols));
}

// The settings could not be read: the base the device last read for the business, or none.
InventoryCurrencyData fallbackData()
{
    InventoryCurrencyData data;
    data.loaded = true;
    data.baseCurrency = TilloraCurrencies::cachedBaseCurrency();
    // The same code for view and base keeps canConvert() false, so amounts stay in the base
    // currency.
    data.viewCurrency = data.baseCurrency;
    data.compact = TilloraUserSettingsState::snapshot().compactMoneyDisplay;
    // An empty map rather than null; being a new pointer, it also makes setData() notify the
    // readers.
    data.symbols = std::make_shared<const QHash<QString, QString>>();
    return data;
}

} // namespace

InventoryCurrencyScope::InventoryCurrencyScope(QWidget *content, QWidget *parent)
    : InventoryCurrency({}, content, parent)
{
    setObjectName(QStringLiteral("inventoryCurrencyScope"));
    connect(&TilloraCurrencyState::changes(), &ChangeCounter::changed, this,
            &InventoryCurrencyScope::reload);
    connect(&TilloraBusinessSettingsState::changes(), &ChangeCounter::changed, this,
            &InventoryCurrencyScope::reload);
    connect(&TilloraUserSettingsState::changes(), &ChangeCounter::changed, this,
            &InventoryCurrencyScope::reload);
    QTimer::singleShot(0, this, &InventoryCurrencyScope::reload);
}

void InventoryCurrencyScope::reload()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    load();
}

QCoro::Task<> InventoryCurrencyScope::load()
{
    QPointer<InventoryCurrencyScope> self(this);
    // Each run remembers its own number. If run 3 is still waiting when run 4 starts, the counter
    // is 4 and run 3 leaves without touching the data.
    const int ticket = ++m_loadCounter;
    try {
        QCoro::Task<TilloraCurrencyContext> reading = TilloraCurrencyContextReader::readAll();
        TilloraCurrencyContext context = co_await std::move(reading);
        const TilloraUserSettingsSnapshot &user = context.user;
        const bool conversion = context.autoExchange;
        const QString base = context.base;
        const QString view = context.display.trimmed().toUpper();

        std::optional<Decimal> rate;
        // The rate is asked for only when it would be used. If none comes back, the optional stays
        // empty and amounts are shown in the base currency.
        if (conversion && !view.isEmpty() && view != base) {
            QCoro::Task<std::optional<Decimal>> asking =
                TilloraFxRates::latestExactRate(base, view);
            rate = co_await std::move(asking);
        }

        // The widget may have been destroyed during a wait, so self is tested before the member
        // counter is read. No wait follows, so the check holds until setData().
        if (!self || ticket != m_loadCounter) co_return;
        InventoryCurrencyData data;
        data.loaded = true;
        data.conversionEnabled = conversion;
        data.compact = user.compactMoneyDisplay;
        data.baseCurrency = base;
        data.viewCurrency = view.isEmpty() ? base : view;
        data.symbols = sharedSymbols(std::move(context.symbols));
        data.rate = rate;
        setData(std::move(data));
    } catch (...) {
        if (!self || ticket != m_loadCounter) co_return;
        setData(fallbackData());
    }
}

} // namespace mirvanto

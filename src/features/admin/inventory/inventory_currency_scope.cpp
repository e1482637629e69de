#include "features/admin/inventory/inventory_currency_scope.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/currency/tillora_fx_rates.h"
#include "core/network/api_client.h"
#include "core/user/tillora_user_settings_state.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonObject>
#include <QTimer>

namespace mirvanto {

namespace {

// (Braced lists stay out of the coroutine below: GCC 12 miscompiles them there.)
QJsonObject businessFlags(const TilloraBusinessCurrencySettings &settings)
{
    return QJsonObject{
        {QStringLiteral("services_enabled"), settings.servicesEnabled},
        {QStringLiteral("auto_currency_exchange_enabled"), settings.autoCurrencyExchangeEnabled},
    };
}

QStringList currencyCodes(const TilloraBusinessCurrencySettings &settings)
{
    QList<std::optional<QString>> candidates{settings.baseCurrency, settings.secondaryCurrency};
    for (const QString &code : settings.enabledCurrencies)
        candidates.push_back(code);
    return TilloraCurrencyState::normalizeCodes(candidates);
}

InventoryCurrencyData::Symbols symbolsOf(const QString &base,
                                         const TilloraBusinessCurrencySettings &settings)
{
    auto symbols = std::make_shared<QHash<QString, QString>>();
    for (auto it = settings.currencySymbols.constBegin(); it != settings.currencySymbols.constEnd();
         ++it)
        symbols->insert(it.key(), it.value());
    const QString baseSymbol = settings.baseCurrencySymbol.trimmed();
    if (!baseSymbol.isEmpty()) symbols->insert(base, baseSymbol);
    return symbols;
}

InventoryCurrencyData fallbackData()
{
    InventoryCurrencyData data;
    data.loaded = true;
    data.compact = TilloraUserSettingsState::snapshot().compactMoneyDisplay;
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
    load();
}

QCoro::Task<> InventoryCurrencyScope::load()
{
    QPointer<InventoryCurrencyScope> self(this);
    const int ticket = ++m_loadCounter;
    try {
        co_await TilloraCurrencyState::restore();
        co_await TilloraBusinessSettingsState::restore();
        co_await TilloraUserSettingsState::restore();
        TilloraUserSettingsSnapshot user;
        try {
            user = co_await TilloraUserSettingsState::load();
        } catch (...) {
            user = TilloraUserSettingsState::snapshot();
        }

        co_await ApiClient::ensureInitialized();
        const TilloraBusinessCurrencySettings settings =
            co_await TilloraCurrencies::businessSettingsOrConfig();
        // A changed flag is signalled and starts a newer load, which then wins.
        const QJsonObject flags = businessFlags(settings);
        co_await TilloraBusinessSettingsState::apply(flags);

        const QStringList codes = currencyCodes(settings);
        const bool conversion =
            settings.autoCurrencyExchangeEnabled && user.autoExchangeMoneyDisplay;
        const QString base = settings.baseCurrency.trimmed().toUpper();
        // (No co_await inside ?: here: GCC 12 destroys its temporaries twice.)
        QString view = base;
        if (conversion) view = co_await TilloraCurrencyState::ensureSelection(codes, base);
        view = view.trimmed().toUpper();

        std::optional<double> rate;
        if (conversion && !view.isEmpty() && view != base)
            rate = co_await TilloraFxRates::latestRate(base, view);

        if (!self || ticket != m_loadCounter) co_return;
        InventoryCurrencyData data;
        data.loaded = true;
        data.conversionEnabled = conversion;
        data.compact = user.compactMoneyDisplay;
        data.baseCurrency = base;
        data.viewCurrency = view.isEmpty() ? base : view;
        data.symbols = symbolsOf(base, settings);
        data.rate = rate;
        setData(std::move(data));
    } catch (...) {
        if (!self || ticket != m_loadCounter) co_return;
        setData(fallbackData());
    }
}

} // namespace mirvanto

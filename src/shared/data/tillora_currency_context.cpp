/*
 * Gathers what money screens need to show amounts: the user's settings, the business's settings,
 * the base and display currencies, the usable codes and their symbols. readUser() comes first,
 * because read() needs the user's exchange preference to choose the display currency. Along the
 * way read() passes the business flags to the shared settings state.
 */
#include "shared/data/tillora_currency_context.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"

#include <QJsonObject>

#include <optional>

namespace mirvanto {

namespace {

// (Braced lists stay out of the coroutines below: GCC 12 miscompiles them there.)
QJsonObject businessFlags(const TilloraBusinessCurrencySettings &settings)
{
    // The keys match those fromMap() reads, so the flags have the shape of a server map.
    return QJsonObject{
        {QStringLiteral("services_enabled"), settings.servicesEnabled},
        {QStringLiteral("auto_currency_exchange_enabled"), settings.autoCurrencyExchangeEnabled},
    };
}

QStringList currencyCodes(const QString &base, const TilloraBusinessCurrencySettings &settings)
{
    // The base goes first, then the secondary. The enabled codes repeat a known base, and the
    // repeats are passed on to normalizeCodes().
    QList<std::optional<QString>> candidates{base, settings.secondaryCurrency};
    for (const QString &code : settings.enabledCurrencies)
        candidates.push_back(code);
    return TilloraCurrencyState::normalizeCodes(candidates);
}

QHash<QString, QString> symbolsOf(const QString &base,
                                  const TilloraBusinessCurrencySettings &settings)
{
    QHash<QString, QString> symbols;
    for (auto it = settings.currencySymbols.constBegin(); it != settings.currencySymbols.constEnd();
         ++it)
        symbols.insert(it.key(), it.value());
    // Inserted last so that it replaces the map's entry for the base; a blank one leaves that
    // entry alone.
    if (!settings.baseCurrencySymbol.trimmed().isEmpty())
        symbols.insert(base, settings.baseCurrencySymbol.trimmed());
    return symbols;
}

} // namespace

QCoro::Task<TilloraUserSettingsSnapshot> TilloraCurrencyContextReader::readUser()
{
    co_await TilloraCurrencyState::restore();
    co_await TilloraBusinessSettingsState::restore();
    co_await TilloraUserSettingsState::restore();
    TilloraUserSettingsSnapshot user;
    // A failed load falls back to the state's current snapshot. The restores above are outside the
    // try, so their failures reach the caller.
    try {
        user = co_await TilloraUserSettingsState::load();
    } catch (...) {
        user = TilloraUserSettingsState::snapshot();
    }
    co_await ApiClient::ensureInitialized();
    co_return user;
}

QCoro::Task<TilloraCurrencyContext>
TilloraCurrencyContextReader::read(TilloraUserSettingsSnapshot user, bool joinRunning)
{
    TilloraCurrencyContext context;
    context.user = user;
    // (No co_await inside ?: here: GCC 12 destroys its temporaries twice.)
    if (joinRunning)
        context.settings = co_await TilloraCurrencies::runningOrNewBusinessSettings();
    else
        context.settings = co_await TilloraCurrencies::businessSettingsOrConfig();
    // A changed flag is signalled and starts a newer load, which then wins.
    const QJsonObject flags = businessFlags(context.settings);
    co_await TilloraBusinessSettingsState::apply(flags);

    context.base = context.settings.baseCurrency.trimmed().toUpper();
    // Settings that name no base (nor did any the device read before) leave it blank: the
    // figures then name no currency rather than a guessed one.
    context.codes = currencyCodes(context.base, context.settings);
    // Business and user must both allow exchange. If either declines, ensureSelection() is not
    // called and the display currency stays the base.
    context.autoExchange =
        context.settings.autoCurrencyExchangeEnabled && user.autoExchangeMoneyDisplay;
    context.display = context.base;
    if (context.autoExchange) {
        QCoro::Task<QString> picking =
            TilloraCurrencyState::ensureSelection(context.codes, context.base);
        context.display = co_await std::move(picking);
    }
    context.symbols = symbolsOf(context.base, context.settings);
    co_return context;
}

// Passes false, so this starts a new settings load and does not join one already running.
QCoro::Task<TilloraCurrencyContext> TilloraCurrencyContextReader::readAll()
{
    QCoro::Task<TilloraUserSettingsSnapshot> readingUser = readUser();
    TilloraUserSettingsSnapshot user = co_await std::move(readingUser);
    QCoro::Task<TilloraCurrencyContext> reading = read(std::move(user), false);
    co_return co_await std::move(reading);
}

} // namespace mirvanto

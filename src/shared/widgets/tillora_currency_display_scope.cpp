#include "shared/widgets/tillora_currency_display_scope.h"

#include "platform/ancestor_watch.h"

#include "core/currency/tillora_fx_rates.h"
#include "core/network/api_client.h"
#include "core/user/tillora_user_settings_state.h"
#include "core/utils/change_counter.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_context.h"

#include <optional>

namespace mirvanto {

namespace {

// The rates the last load of this session asked for. The next load asks for them at once,
// beside the settings read that says which rates are wanted, instead of after it: the settings
// decide, and rates asked for another base or other codes are not used.
struct RatesAsked
{
    QString session; // the server, the signed-in user and the business they were asked in
    QString base;
    QStringList codes;
};

QString currentSession()
{
    return ApiClient::serverAddress() + QChar(0x1f) + ApiClient::authToken().value_or(QString()) +
           QChar(0x1f) + QString::number(ApiClient::currentBusinessId().value_or(0));
}

std::optional<RatesAsked> &ratesAskedLast()
{
    static std::optional<RatesAsked> asked;
    return asked;
}

} // namespace

TilloraCurrencyDisplayScope::TilloraCurrencyDisplayScope(QWidget *child, QWidget *parent)
    : TilloraScopeFrame(QStringLiteral("currencyDisplayScope"), child, parent)
{
    // Until the first load ends the base is the one the device last read for the business, or
    // none: never a default that may not be the business's.
    m_data.baseCurrency = TilloraCurrencies::cachedBaseCurrency();
    m_data.displayCurrency = m_data.baseCurrency;
    connect(&ApiClient::branchChanges(), &ChangeCounter::changed, this,
            &TilloraCurrencyDisplayScope::reload);
}

TilloraCurrencyDisplayScope::~TilloraCurrencyDisplayScope() = default;

TilloraCurrencyDisplayScope *TilloraCurrencyDisplayScope::find(const QWidget *widget)
{
    return nearestAncestor<TilloraCurrencyDisplayScope>(widget);
}

TilloraCurrencyDisplayData TilloraCurrencyDisplayScope::of(const QWidget *widget)
{
    const TilloraCurrencyDisplayScope *scope = find(widget);
    return scope ? scope->data() : TilloraCurrencyDisplayData{};
}

void TilloraCurrencyDisplayScope::watch(QWidget *widget, std::function<void()> onChanged)
{
    watchNearestAncestor<TilloraCurrencyDisplayScope>(widget, std::move(onChanged));
}

void TilloraCurrencyDisplayScope::reload()
{
    load();
}

void TilloraCurrencyDisplayScope::setData(TilloraCurrencyDisplayData data)
{
    if (data == m_data) return;
    m_data = std::move(data);
    if (m_repaintsOnChange) repaintTree();
    Q_EMIT changed();
}

QCoro::Task<> TilloraCurrencyDisplayScope::load()
{
    QPointer<TilloraCurrencyDisplayScope> self(this);
    const int ticket = ++m_loadCounter;
    ++m_running;
    // Every exit below runs this once; `self` may be gone by then.
    bool finished = false;
    auto finish = [&self, &finished] {
        if (finished) return;
        finished = true;
        if (self) --self->m_running;
    };
    try {
        QCoro::Task<TilloraUserSettingsSnapshot> readingUser =
            TilloraCurrencyContextReader::readUser();
        const TilloraUserSettingsSnapshot user = co_await std::move(readingUser);

        const QString session = currentSession();
        std::optional<RatesAsked> guess = ratesAskedLast();
        if (guess && guess->session != session) guess.reset();
        std::optional<QCoro::Task<QHash<QString, Decimal>>> early;
        if (guess) early.emplace(TilloraFxRates::latestExactRates(guess->base, guess->codes));
        // The first load takes a read of the settings already running (the header's currency
        // selector made with the screen, say); a reload asks anew.
        const bool joinRunning = ticket == 1;
        QCoro::Task<TilloraCurrencyContext> reading =
            TilloraCurrencyContextReader::read(user, joinRunning);
        TilloraCurrencyContext context = co_await std::move(reading);
        const QString base = context.base;
        const QStringList codes = context.codes;

        const bool guessed = guess && guess->base == base && guess->codes == codes;
        QHash<QString, Decimal> rates;
        if (guessed) {
            rates = co_await *early;
        } else {
            QCoro::Task<QHash<QString, Decimal>> wanted =
                TilloraFxRates::latestExactRates(base, codes);
            rates = co_await wanted;
        }
        ratesAskedLast() = RatesAsked{session, base, codes};

        finish();
        if (!self || ticket != m_loadCounter) co_return;
        TilloraCurrencyDisplayData data;
        data.loaded = true;
        data.autoExchange = context.autoExchange;
        data.compact = user.compactMoneyDisplay;
        data.baseCurrency = base;
        data.displayCurrency = context.display;
        data.symbols = std::move(context.symbols);
        data.rates = std::move(rates);
        setData(std::move(data));
    } catch (...) {
        finish();
        if (!self || ticket != m_loadCounter) co_return;
        if (m_keepLastGood) co_return;
        // The settings could not be read and the device has no copy: amounts name no currency.
        TilloraCurrencyDisplayData data;
        data.loaded = true;
        data.baseCurrency = TilloraCurrencies::cachedBaseCurrency();
        data.displayCurrency = data.baseCurrency;
        data.compact = TilloraUserSettingsState::snapshot().compactMoneyDisplay;
        setData(std::move(data));
    }
}

} // namespace mirvanto

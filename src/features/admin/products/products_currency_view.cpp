/*
 * Decides in which currency product amounts are shown, and converts and formats them. loadSettings
 * gathers the user's and the business's settings, replaces the whole currency state in one go,
 * emits changed() and then fetches the rate it needs; handleGlobalCurrencyChanged later moves the
 * view and fetches again. Rates collect in a hash keyed by base and quote, and the formatting
 * methods only read from it, falling back to the base currency or "-" while a rate is missing. The
 * loaders are coroutines that may outlive the object, so they check a guarded pointer after
 * waiting, before they touch a member.
 */
#include "features/admin/products/products_currency_view.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/currency/tillora_fx_rates.h"
#include "core/network/api_client.h"
#include "core/user/tillora_user_settings_state.h"
#include "core/utils/lenient.h"

#include <QPointer>

namespace mirvanto {

namespace {

// Codes arrive in mixed forms; comparisons and keys here rely on this one, so " usd" and "USD"
// count as the same currency.
QString norm(const QString &code)
{
    return code.trimmed().toUpper();
}

} // namespace

// Starts in the base currency last known to the device, so prices have a label before loadSettings
// has finished.
ProductsCurrencyView::ProductsCurrencyView(bool employeeMode, QObject *parent)
    : QObject(parent)
    , m_employeeMode(employeeMode)
    , m_baseCurrency(TilloraCurrencies::cachedBaseCurrency())
    , m_viewCurrency(m_baseCurrency)
{}

// The first occurrence keeps its place: " usd", "SLSH", "USD" and a missing code give "USD",
// "SLSH". The order matters, as nativeSellingCurrency takes the first code that is not the base.
QStringList ProductsCurrencyView::normalizeCurrencyCodes(const QList<std::optional<QString>> &codes)
{
    QStringList out;
    for (const auto &code : codes) {
        const QString c = norm(code.value_or(QString()));
        if (!c.isEmpty() && !out.contains(c)) out.push_back(c);
    }
    return out;
}

// The direction is part of the key: "USD:SLSH" and "SLSH:USD" are separate entries.
QString ProductsCurrencyView::fxKey(const QString &base, const QString &quote)
{
    return norm(base) + u':' + norm(quote);
}

void ProductsCurrencyView::setViewCurrency(const QString &code)
{
    m_viewCurrency = norm(code);
    Q_EMIT changed();
}

QCoro::Task<> ProductsCurrencyView::loadSettings()
{
    QPointer self(this);
    // Declared outside the try block because the fallback below still needs it. It stays false
    // when the failure comes before the user settings are read.
    bool userAutoExchange = false;
    bool failed = false;
    QStringList codes;
    bool enabled = false;
    try {
        co_await TilloraCurrencyState::restore();
        co_await TilloraUserSettingsState::restore();
        TilloraUserSettingsSnapshot user = TilloraUserSettingsState::snapshot();
        try {
            // Failing to load the user settings is not fatal: the snapshot restored from the
            // device is used instead.
            user = co_await TilloraUserSettingsState::load();
        } catch (...) {
            user = TilloraUserSettingsState::snapshot();
        }
        userAutoExchange = user.autoExchangeMoneyDisplay;
        // Up to here only locals and static state were touched; from here on members are used, so
        // the check is repeated after each wait.
        if (!self) co_return;

        const ProductCurrencySettings settings = co_await m_service.currencySettings();
        if (!self) co_return;
        QList<TilloraCurrencyOption> options;
        // A missing currency list is replaced by the built-in one, whereas a failure of the
        // business settings above abandons the load and leads to the fallback.
        try {
            options = co_await TilloraCurrencies::fetch();
        } catch (...) {
            options = TilloraCurrencies::builtIn();
        }
        if (!self) co_return;

        // The base goes in first, so it leads the list even when the enabled currencies leave it
        // out.
        QList<std::optional<QString>> all{settings.baseCurrency};
        for (const QString &code : settings.enabledCurrencies)
            all.push_back(code);
        codes = normalizeCurrencyCodes(all);
        // The business and the user must both agree to automatic exchange. Otherwise the list
        // shrinks to the base alone, which also leaves no native selling currency.
        enabled = !codes.isEmpty() && settings.autoCurrencyExchangeEnabled && userAutoExchange;
        const QStringList viewCodes =
            enabled ? codes : normalizeCurrencyCodes({settings.baseCurrency});
        const QString view = enabled ? TilloraCurrencyState::resolve(codes, settings.baseCurrency)
                                     : settings.baseCurrency;

        // No wait stands between these assignments, so nobody sees a mix of old and new settings.
        // changed() follows once all are set, before the rates arrive, and views can already
        // repaint.
        m_baseCurrency = settings.baseCurrency;
        m_currencyOptions = options;
        m_viewCurrencies = viewCodes;
        m_viewCurrency = view;
        m_currencySymbols = settings.currencySymbols;
        m_baseCurrencySymbol = settings.baseCurrencySymbol;
        m_viewCurrencyEnabled = enabled;
        Q_EMIT changed();

        QJsonObject flags;
        flags.insert(QStringLiteral("services_enabled"), settings.servicesEnabled);
        flags.insert(QStringLiteral("auto_currency_exchange_enabled"),
                     settings.autoCurrencyExchangeEnabled);
        co_await TilloraBusinessSettingsState::apply(flags);
        if (!self) co_return;
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        // With the base as its only currency the view converts nothing. Symbols from an earlier
        // load are dropped, so the default ones apply.
        m_baseCurrency = TilloraCurrencies::cachedBaseCurrency();
        m_currencyOptions = TilloraCurrencies::builtIn();
        m_viewCurrencies = normalizeCurrencyCodes({m_baseCurrency});
        m_viewCurrency = m_baseCurrency;
        m_currencySymbols.clear();
        m_baseCurrencySymbol.reset();
        m_viewCurrencyEnabled = userAutoExchange;
        Q_EMIT changed();
        if (userAutoExchange && !m_baseCurrency.isEmpty())
            TilloraCurrencyState::ensureSelection(m_viewCurrencies, m_baseCurrency);
        co_return;
    }
    // Only one of the two loads below needs a request: with the view in another currency there is
    // no native currency, and with the view in the base the first load returns at once.
    if (enabled) {
        // Not waited for: it only stores the choice.
        TilloraCurrencyState::ensureSelection(codes, m_baseCurrency);
        co_await loadViewFxRate(m_viewCurrency);
        if (!self) co_return;
    }
    co_await loadNativeSellingFxIfNeeded();
}

// Failures are swallowed: the rate stays missing and amounts keep their fallback. `code` is a
// copy, so a change of m_viewCurrency during the wait does not affect it.
QCoro::Task<> ProductsCurrencyView::loadViewFxRate(QString code)
{
    QPointer self(this);
    const QString base = priceCurrencyLabel();
    const QString quote = norm(code);
    if (base.isEmpty() || quote.isEmpty() || quote == base) co_return;
    const QString key = fxKey(base, quote);
    // An absent key yields a default amount, which is not positive, so the fetch goes ahead. A
    // positive rate is kept for the object's lifetime and not refreshed.
    if (m_fxRates.value(key).isPositive()) co_return;
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("base"), base);
        query.addQueryItem(QStringLiteral("quote"), quote);
        const HttpResponse reply = co_await ApiClient::scoped(QStringLiteral("payments/"))
                                       .get(QStringLiteral("fxrates/latest/"), query);
        if (!self) co_return;
        QJsonValue body;
        // An unreadable body leaves `body` undefined, and toObject() then gives an empty object
        // instead of ending the load.
        try {
            body = reply.json();
        } catch (...) {
        }
        const QJsonObject map = body.toObject();
        const std::optional<Decimal> rate = TilloraFxRates::exactRateFromReply(map);
        if (rate) {
            // Rate and date are stored under the same key, because subtitle() shows them together.
            m_fxRates.insert(key, *rate);
            m_fxRateDates.insert(key, lenient::toDateTime(map.value(QStringLiteral("as_of"))));
        }
    } catch (...) {
    }
    // Sent after a failed request too. The object may have gone during the wait, also when an
    // exception led here.
    if (self) Q_EMIT changed();
}

QCoro::Task<> ProductsCurrencyView::loadNativeSellingFxIfNeeded()
{
    if (const auto native = nativeSellingCurrency()) co_await loadViewFxRate(*native);
}

void ProductsCurrencyView::handleGlobalCurrencyChanged()
{
    if (!m_viewCurrencyEnabled) return;
    const QString code = TilloraCurrencyState::resolve(viewCurrencyCodes(), priceCurrencyLabel());
    // Nothing to repaint or fetch when the resolved currency is already shown.
    if (code == viewCurrencyLabel()) return;
    // The view changes before its rate is there; until it arrives, viewMoney goes on showing base
    // amounts.
    m_viewCurrency = code;
    Q_EMIT changed();
    // Runs on without being waited for. The lambda object is gone after this statement, so the
    // coroutine receives its data as parameters, which live in its frame, and not as captures.
    [](QPointer<ProductsCurrencyView> self, QString next) -> QCoro::Task<> {
        co_await self->loadViewFxRate(next);
        if (self) co_await self->loadNativeSellingFxIfNeeded();
    }(QPointer(this), code);
}

QString ProductsCurrencyView::priceCurrencyLabel() const
{
    return norm(m_baseCurrency);
}

QString ProductsCurrencyView::viewCurrencyLabel() const
{
    const QString view = norm(m_viewCurrency);
    return view.isEmpty() ? priceCurrencyLabel() : view;
}

bool ProductsCurrencyView::isBaseViewCurrency() const
{
    return viewCurrencyLabel() == priceCurrencyLabel();
}

QStringList ProductsCurrencyView::viewCurrencyCodes() const
{
    QStringList out;
    for (const QString &code : m_viewCurrencies) {
        const QString c = norm(code);
        if (!c.isEmpty() && !out.contains(c)) out.push_back(c);
    }
    // Before the settings are loaded the list is empty; the base then stands in as the only
    // choice.
    if (out.isEmpty() && !priceCurrencyLabel().isEmpty()) out.push_back(priceCurrencyLabel());
    return out;
}

// With base USD and the codes USD, SLSH, EUR the result is SLSH. Once the view leaves the base
// there is none.
std::optional<QString> ProductsCurrencyView::nativeSellingCurrency() const
{
    if (!m_employeeMode || !isBaseViewCurrency()) return std::nullopt;
    const QString base = priceCurrencyLabel();
    for (const QString &code : viewCurrencyCodes()) {
        if (code != base) return code;
    }
    return std::nullopt;
}

int ProductsCurrencyView::currencyDecimals(const QString &code) const
{
    const QString c = norm(code);
    // The loaded list wins over the built-in entry, and the general default comes last.
    for (const TilloraCurrencyOption &option : m_currencyOptions) {
        if (option.code == c) return option.decimalPlaces;
    }
    if (const TilloraCurrencyOption *builtIn = TilloraCurrencies::findBuiltIn(c))
        return builtIn->decimalPlaces;
    return TilloraCurrencies::decimalPlacesFor(c);
}

QString ProductsCurrencyView::currencySymbol(const QString &code) const
{
    const QString c = norm(code);
    // The business's own symbol for the code comes first, then its base symbol, for the base only,
    // then the default. Blank entries count as missing.
    const QString own = m_currencySymbols.value(c).trimmed();
    if (!own.isEmpty()) return own;
    if (c == priceCurrencyLabel() && m_baseCurrencySymbol) {
        const QString base = m_baseCurrencySymbol->trimmed();
        if (!base.isEmpty()) return base;
    }
    return c.isEmpty() ? QString() : TilloraCurrencies::defaultSymbolFor(c);
}

std::optional<Decimal> ProductsCurrencyView::viewFxRate(const QString &code) const
{
    const QString c = norm(code);
    if (c.isEmpty() || c == priceCurrencyLabel()) return Decimal::fromInt(1);
    const auto it = m_fxRates.constFind(fxKey(priceCurrencyLabel(), c));
    // No value means not fetched or failed; callers must also check that a rate is positive before
    // converting.
    if (it == m_fxRates.constEnd()) return std::nullopt;
    return *it;
}

// 2.5 at a rate of 8600 gives 21500. Without a usable rate the base amount comes back unmarked, so
// code that adds a currency label has to check the rate itself, as viewMoney does.
Decimal ProductsCurrencyView::viewAmount(const Decimal &baseAmount) const
{
    if (isBaseViewCurrency()) return baseAmount;
    const auto rate = viewFxRate(viewCurrencyLabel());
    if (rate && rate->isPositive())
        return Decimal::convert(baseAmount, *rate, Decimal::RateDirection::Multiply);
    return baseAmount;
}

QString ProductsCurrencyView::viewMoney(const Decimal &baseAmount) const
{
    if (!isBaseViewCurrency()) {
        const auto rate = viewFxRate(viewCurrencyLabel());
        if (rate && rate->isPositive())
            return moneyForCurrency(viewCurrencyLabel(), viewAmount(baseAmount));
    }
    // Without a rate the amount is labelled with the base currency, so an unconverted figure does
    // not carry the view currency's symbol.
    return moneyForCurrency(priceCurrencyLabel(), baseAmount);
}

QString ProductsCurrencyView::moneyForCurrency(const QString &code, const Decimal &amount) const
{
    const QString c = norm(code);
    const QString symbol = currencySymbol(c).trimmed();
    const QString number = amount.isValid() ? amount.groupedFixed(currencyDecimals(c) == 0 ? 0 : 2)
                                            : QStringLiteral("-");
    // The code stands in for a missing symbol.
    const QString prefix = symbol.isEmpty() ? c : symbol;
    return prefix.isEmpty() ? number : prefix + u' ' + number;
}

QString ProductsCurrencyView::nativeSellingMoney(const Decimal &baseAmount) const
{
    const auto native = nativeSellingCurrency();
    if (!native) return QStringLiteral("-");
    const auto rate = viewFxRate(*native);
    // Here a missing rate gives "-" and not the base amount, which already has its own place
    // beside this one.
    if (!rate || !rate->isPositive()) return QStringLiteral("-");
    return moneyForCurrency(*native,
                            Decimal::convert(baseAmount, *rate, Decimal::RateDirection::Multiply));
}

QString ProductsCurrencyView::nativeSellingHeaderLabel() const
{
    const auto native = nativeSellingCurrency();
    return native ? QStringLiteral("Native (") + *native + u')' : QStringLiteral("Native");
}

QString ProductsCurrencyView::subtitle() const
{
    const QString base = priceCurrencyLabel();
    if (base.isEmpty()) return QString(); // no settings read, none on the device
    const QString view = viewCurrencyLabel();
    QString out = QStringLiteral("Base ") + base;
    if (!isBaseViewCurrency()) {
        const auto rate = viewFxRate(view);
        if (rate && rate->isPositive()) {
            out += QStringLiteral(" | 1 ") + base + QStringLiteral(" = ") + rate->groupedUpTo(4) +
                   u' ' + view;
            // An unknown date comes back invalid and its part of the text is left out.
            const QDateTime date = m_fxRateDates.value(fxKey(base, view));
            if (date.isValid())
                out += QStringLiteral(" | ") + date.date().toString(QStringLiteral("yyyy-MM-dd"));
            return out;
        }
    }
    // Reached in the base view and also while the rate is missing: "Base USD | View SLSH".
    return out + QStringLiteral(" | View ") + view;
}

} // namespace mirvanto

/*
 * Turns amounts into display text in the business's currency and keeps the settings behind that
 * text fresh for the widgets inside the scope. An amount goes from its source currency to the base
 * by division, from the base to the display currency by multiplication, and is then grouped and
 * given a symbol. The scope loads settings and rates asynchronously into one data value; a changed
 * value repaints the tree and emits changed(). Readers get a copy through ServicesCurrency::of.
 */
#include "features/admin/services/services_currency.h"

#include "core/currency/tillora_fx_rates.h"
#include "core/user/tillora_user_settings_state.h"
#include "core/utils/number_format.h"
#include "platform/ancestor_watch.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_context.h"

#include <QStringList>

#include <utility>

namespace mirvanto {

namespace {

// Expects plain decimal text: an optional leading minus, digits, an optional point. Sign and
// fraction are set aside so that commas go into the whole part alone: -1234567.5 becomes
// -1,234,567.5.
QString groupDigits(const QString &plain)
{
    const bool negative = plain.startsWith(QLatin1Char('-'));
    QString body = negative ? plain.mid(1) : plain;
    const qsizetype point = body.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? body : body.left(point);
    const QString fraction = point < 0 ? QString() : body.mid(point);
    // Going from the right keeps the remaining positions valid while commas are inserted: in
    // 1234567 they go in at 4, then at 1. Stopping above 0 spares 123 a leading comma.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + fraction;
}

} // namespace

// ---- ServicesCurrencyData ---------------------------------------------------------------

QString ServicesCurrencyData::knownBaseCurrency()
{
    return TilloraCurrencies::cachedBaseCurrency();
}

QString ServicesCurrencyData::normalize(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    if (!c.isEmpty()) return c;
    // With no base known this is blank too, so callers must cope with an empty code.
    return baseCurrency.trimmed().toUpper();
}

QString ServicesCurrencyData::displayCurrencyLabel() const
{
    return autoExchange ? normalize(displayCurrency) : normalize(QString());
}

QString ServicesCurrencyData::columnLabel(const QString &label) const
{
    const QString currency = displayCurrencyLabel();
    if (currency.isEmpty()) return label;
    return label + QStringLiteral(" (") + currency + QLatin1Char(')');
}

QString ServicesCurrencyData::symbolFor(const QString &code) const
{
    const QString c = normalize(code);
    const QString symbol = symbols.value(c).trimmed();
    if (!symbol.isEmpty()) return symbol;
    return TilloraCurrencies::defaultSymbolFor(c);
}

std::optional<Decimal> ServicesCurrencyData::toBase(Decimal value, const QString &code) const
{
    // The base needs no entry in the rates. The code is compared as it stands, so callers pass it
    // normalized.
    if (code == normalize(QString())) return value;
    const Decimal rate = rates.value(code);
    // An invalid, zero or negative rate counts as no rate, which also keeps the division away from
    // zero.
    if (!rate.isValid() || !rate.isPositive()) return std::nullopt;
    return value / rate;
}

std::optional<Decimal> ServicesCurrencyData::fromBase(Decimal value, const QString &code) const
{
    if (code == normalize(QString())) return value;
    const Decimal rate = rates.value(code);
    if (!rate.isValid() || !rate.isPositive()) return std::nullopt;
    return value * rate;
}

ServicesCurrencyData::Shown ServicesCurrencyData::shown(Decimal value,
                                                        const QString &sourceCurrency) const
{
    const QString source = normalize(sourceCurrency);
    const QString target = displayCurrencyLabel();
    // Needs no rates, so an amount already in the target currency comes back exactly as it was.
    if (source == target) return {value, source};
    const QString base = normalize(QString());
    const auto inBase = toBase(value, source);
    if (!inBase) return {value, source};
    if (target == base) return {*inBase, base};
    // With 4 source units and 3 target units per unit of the base, 20 becomes 5 in the base and 15
    // in the target.
    const auto converted = fromBase(*inBase, target);
    if (!converted) return {*inBase, base};
    return {*converted, target};
}

Decimal ServicesCurrencyData::valueInCurrency(Decimal value, const QString &sourceCurrency) const
{
    return shown(value, sourceCurrency).value;
}

QString ServicesCurrencyData::groupedFixed(Decimal value, int decimals)
{
    return groupDigits(value.fixed(decimals));
}

QString ServicesCurrencyData::money(Decimal value, const QString &sourceCurrency,
                                    bool compact) const
{
    if (!loaded) return QStringLiteral("...");
    const Shown s = shown(value, sourceCurrency);
    const QString symbol = symbolFor(s.currency);
    // The suffix belongs to the currency reached, not the one asked for; a currency without a
    // symbol is marked by its code.
    const QString suffix = symbol.isEmpty() ? s.currency : symbol;
    if (compact && compactDisplay) {
        // When there is no compact text for the value, the full grouped form below is used.
        if (const auto text = NumberFormat::compact(s.value)) return *text + suffix;
    }
    return groupedFixed(s.value, TilloraCurrencies::decimalPlacesFor(s.currency)) + suffix;
}

QString ServicesCurrencyData::moneyFromUsd(Decimal value, bool compact) const
{
    return money(value, QString(), compact);
}

double ServicesCurrencyData::chartValueFromUsd(Decimal value) const
{
    return valueInCurrency(value).toDouble();
}

// ---- ServicesCurrencyScope --------------------------------------------------------------

ServicesCurrencyScope::ServicesCurrencyScope(QWidget *child, QWidget *parent)
    : TilloraScopeFrame(QStringLiteral("servicesCurrencyScope"), child, parent)
{
    // Not on a branch change (the shared scope reloads then): the services shell rebuilds its
    // pages for a new branch itself, under this scope.
    // Until the first load ends the base is the one the device last read for the business.
    const QString known = ServicesCurrencyData::knownBaseCurrency();
    // The data stays marked as not loaded, so amounts still read "..." while column labels can
    // already name the currency.
    if (!known.isEmpty()) {
        m_data.baseCurrency = known;
        m_data.displayCurrency = known;
    }
}

ServicesCurrencyScope *ServicesCurrencyScope::find(const QWidget *widget)
{
    return nearestAncestor<ServicesCurrencyScope>(widget);
}

void ServicesCurrencyScope::watch(QWidget *widget, std::function<void()> onChanged)
{
    watchNearestAncestor<ServicesCurrencyScope>(widget, std::move(onChanged));
}

ServicesCurrencyData ServicesCurrency::of(const QWidget *widget)
{
    const ServicesCurrencyScope *scope = ServicesCurrencyScope::find(widget);
    return scope ? scope->data() : ServicesCurrencyData{};
}

void ServicesCurrencyScope::reload()
{
    load();
}

void ServicesCurrencyScope::setData(ServicesCurrencyData data)
{
    // A reload that brings nothing new ends here, so watchers do not rebuild their screens for it.
    if (data == m_data) return;
    m_data = std::move(data);
    repaintTree();
    Q_EMIT changed();
}

QCoro::Task<> ServicesCurrencyScope::load()
{
    // The scope can be destroyed during an await, so this pointer is tested before members are
    // touched again.
    QPointer<ServicesCurrencyScope> self(this);
    // A newer load raises the counter: an older one holding 1 finds 2 and drops its result, or its
    // failure.
    const int ticket = ++m_loads;
    try {
        QCoro::Task<TilloraCurrencyContext> reading = TilloraCurrencyContextReader::readAll();
        TilloraCurrencyContext context = co_await std::move(reading);
        const TilloraUserSettingsSnapshot &user = context.user;
        QCoro::Task<QHash<QString, Decimal>> loading =
            TilloraFxRates::latestExactRates(context.base, context.codes);
        QHash<QString, Decimal> rates = co_await std::move(loading);

        if (!self || ticket != m_loads) co_return;
        ServicesCurrencyData data;
        data.loaded = true;
        data.autoExchange = context.autoExchange;
        data.compactDisplay = user.compactMoneyDisplay;
        data.baseCurrency = context.base;
        data.displayCurrency = context.display;
        data.symbols = std::move(context.symbols);
        data.rates = std::move(rates);
        // Set here and not in the fallback below, so a later failure may replace fallback data but
        // not the data of a real load.
        m_goodLoad = true;
        setData(std::move(data));
    } catch (...) {
        if (!self || ticket != m_loads) co_return;
        // A failed reload keeps the figures of the last good load.
        if (m_data.loaded && m_goodLoad) co_return;
        // Amounts unconverted in the base the device last read for the business; without one
        // they cannot be labelled and stay "...", never in a currency that may not be the
        // business's.
        const QString known = ServicesCurrencyData::knownBaseCurrency();
        if (known.isEmpty()) co_return;
        ServicesCurrencyData data;
        data.loaded = true;
        // Automatic exchange stays off and the rates empty: base amounts pass straight through,
        // and other currencies keep their own label.
        data.baseCurrency = known;
        data.displayCurrency = known;
        data.compactDisplay = TilloraUserSettingsState::snapshot().compactMoneyDisplay;
        setData(std::move(data));
    }
}

} // namespace mirvanto

/*
 * Works out what a new invoice starts with: its money account, currency, warehouse and next
 * number. cached() reads the copies kept on the device, while load() awaits the service and lets a
 * failed request leave its part empty. Both fill the accounts before pickAccountAndCurrency, which
 * chooses from them, and look up the number last, because it depends on the business found through
 * the chosen warehouse.
 */
#include "features/admin/sales/data/sales_invoice_create_defaults.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/sales_service_api.h"
#include "shared/data/tillora_currencies.h"

namespace mirvanto {

namespace {

QString normalize(const QJsonValue &v)
{
    return lenient::toString(v).trimmed().toUpper();
}

// A reference may arrive as a nested object or as a bare id: {"id": 7} and 7 both give 7.
std::optional<qint64> idFrom(const QJsonValue &v)
{
    if (v.isObject()) return lenient::toInt64OrNull(v.toObject().value(QStringLiteral("id")));
    return lenient::toInt64OrNull(v);
}

// Gives none without a warehouse or without a readable business in it, which sends the callers on
// to the business named in the settings.
std::optional<qint64> businessIdOf(const std::optional<QJsonObject> &warehouse)
{
    if (!warehouse) return std::nullopt;
    return idFrom(warehouse->value(QStringLiteral("business")));
}

// The first of the three keys that is present and not null decides. With currency_kind null and
// bucket_currency "usd" the result is USD. An empty result makes the caller fall back to the
// business's currency.
QString accountCurrency(const std::optional<QJsonObject> &account)
{
    if (!account) return {};
    for (const char *key : {"currency_kind", "bucket_currency", "currency"}) {
        const QJsonValue v = account->value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull()) return normalize(v);
    }
    return {};
}

// The base currency wins when it is enabled or when no currencies are listed. Otherwise the first
// enabled one is taken: base USD with EUR and GBP enabled gives EUR.
QString defaultCurrency(const TilloraBusinessCurrencySettings &settings)
{
    const QString base = settings.baseCurrency.trimmed().toUpper();
    QStringList enabled;
    for (const QString &code : settings.enabledCurrencies)
        enabled << code.trimmed().toUpper();
    if (!enabled.isEmpty() && !enabled.contains(base)) return enabled.first();
    return base;
}

// The early return matters for the comparison below: two empty optionals are equal, so without it
// a missing id would match an account whose own id cannot be read.
std::optional<QJsonObject> accountById(const QList<QJsonObject> &accounts, std::optional<qint64> id)
{
    if (!id) return std::nullopt;
    for (const QJsonObject &account : accounts) {
        if (lenient::toInt64OrNull(account.value(QStringLiteral("id"))) == id) return account;
    }
    return std::nullopt;
}

// Keeps the order of the rows, which counts because the first account left is the fallback choice.
QList<QJsonObject> activeOnly(const QList<QJsonObject> &rows)
{
    QList<QJsonObject> out;
    for (const QJsonObject &row : rows) {
        if (SalesInvoiceCreateDefaults::isActive(row)) out.push_back(row);
    }
    return out;
}

std::optional<QJsonObject> warehouseWithId(const QList<QJsonObject> &rows, qint64 id)
{
    for (const QJsonObject &row : rows) {
        if (lenient::toInt64OrNull(row.value(QStringLiteral("id"))) == id) return row;
    }
    return std::nullopt;
}

// Steps shared by both builders: the account and the currency. Without the business's currency
// settings (none read, none kept on the device) its base currency is not known: it stays blank,
// never a guess, and the invoice takes the account's currency or the server's default.
void pickAccountAndCurrency(SalesInvoiceCreateDefaults &out,
                            const std::optional<QJsonObject> &settingsMap,
                            const std::optional<TilloraBusinessCurrencySettings> &currencySettings)
{
    const QJsonObject map = settingsMap.value_or(QJsonObject());
    // Needs out.accounts already filled and filtered. A default account that is no longer active
    // is not found there, so the first active account takes its place; with no accounts at all the
    // account stays empty.
    out.account = accountById(out.accounts,
                              idFrom(map.value(QStringLiteral("default_sales_receipt_account"))));
    if (!out.account && !out.accounts.isEmpty()) out.account = out.accounts.first();
    // The account's own currency comes before the business default, so a EUR account gives a EUR
    // invoice even when the base currency is USD.
    out.currency = accountCurrency(out.account);
    if (out.currency.isEmpty() && currencySettings)
        out.currency = defaultCurrency(*currencySettings);
    out.baseCurrency =
        currencySettings ? currencySettings->baseCurrency.trimmed().toUpper() : QString();
}

// The currency settings of a settings map that names its base currency, else the copy the
// device keeps of the business's settings, else none.
std::optional<TilloraBusinessCurrencySettings>
currencySettingsOf(const std::optional<QJsonObject> &settingsMap)
{
    if (settingsMap && settingsMap->contains(QStringLiteral("base_currency")))
        return TilloraBusinessCurrencySettings::fromMap(*settingsMap);
    return TilloraCurrencies::cachedBusinessSettings();
}

} // namespace

// A row without the flag counts as active. A flag that is present must be true, the number 1, or
// the text "true", "1" or "yes" in any letter case; the number 2 or the text "on" makes the row
// inactive.
bool SalesInvoiceCreateDefaults::isActive(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("is_active"));
    if (v.isUndefined()) return true;
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() == 1;
    const QString text = lenient::toString(v).trimmed().toLower();
    return text == QStringLiteral("true") || text == QStringLiteral("1") ||
           text == QStringLiteral("yes");
}

SalesInvoiceCreateDefaults SalesInvoiceCreateDefaults::cached()
{
    SalesInvoiceCreateDefaults out;
    const auto settingsMap = SalesOfflineStore::loadBusinessSettings();
    const std::optional<TilloraBusinessCurrencySettings> currencySettings =
        currencySettingsOf(settingsMap);
    const QJsonObject map = settingsMap.value_or(QJsonObject());

    out.accounts = activeOnly(SalesOfflineStore::loadPaymentAccounts());
    const QList<QJsonObject> warehouses = activeOnly(SalesOfflineStore::loadWarehouses());
    out.warehouseCount = static_cast<int>(warehouses.size());
    // A single active warehouse is taken even if the settings name another. With several, the
    // default is used only if it is among them; otherwise none is chosen, and warehouseCount still
    // tells how many there were.
    if (warehouses.size() == 1) {
        out.warehouse = warehouses.first();
    } else if (const auto id = idFrom(map.value(QStringLiteral("default_sales_warehouse")))) {
        out.warehouse = warehouseWithId(warehouses, *id);
    }
    pickAccountAndCurrency(out, settingsMap, currencySettings);

    auto businessId = businessIdOf(out.warehouse);
    if (!businessId) businessId = idFrom(map.value(QStringLiteral("business")));
    out.nextInvoiceNumber = SalesOfflineStore::loadNextInvoiceNumber(businessId);
    return out;
}

// The requests run one after another, each group in its own try block, so one that fails does not
// stop those after it from filling their fields.
QCoro::Task<SalesInvoiceCreateDefaults> SalesInvoiceCreateDefaults::load()
{
    SalesInvoiceCreateDefaults out;
    std::optional<TilloraBusinessCurrencySettings> currencySettings;
    try {
        currencySettings = co_await TilloraCurrencies::businessSettings();
    } catch (...) {
    }

    std::optional<QJsonObject> settingsMap;
    try {
        settingsMap = co_await SalesServiceApi::currentBusinessSettings();
    } catch (...) {
    }
    // Has to follow the settings request: when the currency request failed, the map just loaded is
    // the next source, and the device's copy comes after that.
    if (!currencySettings) currencySettings = currencySettingsOf(settingsMap);
    const QJsonObject map = settingsMap.value_or(QJsonObject());

    try {
        out.accounts = activeOnly(co_await SalesServiceApi::listInvoiceMoneyAccounts());
    } catch (...) {
        out.accounts.clear();
    }

    QList<QJsonObject> warehouses;
    try {
        warehouses = activeOnly(co_await SalesServiceApi::searchWarehouses());
    } catch (...) {
        warehouses.clear();
    }
    out.warehouseCount = static_cast<int>(warehouses.size());

    try {
        if (warehouses.size() == 1) {
            out.warehouse = warehouses.first();
        } else if (const auto id = idFrom(map.value(QStringLiteral("default_sales_warehouse")))) {
            out.warehouse = warehouseWithId(warehouses, *id);
            // The default may be absent from the list searched above, so it is asked for by its
            // id. warehouseCount is already set and does not include it.
            if (!out.warehouse) out.warehouse = co_await SalesServiceApi::getWarehouse(*id);
        }
    } catch (...) {
        out.warehouse.reset();
    }

    pickAccountAndCurrency(out, settingsMap, currencySettings);

    try {
        // The business comes from the warehouse, then the settings, and only when neither names
        // one is the service asked, which saves a request in the usual case. The chosen
        // warehouse's business comes first so that the number belongs to the same business as the
        // invoice's warehouse.
        auto businessId = businessIdOf(out.warehouse);
        if (!businessId) businessId = idFrom(map.value(QStringLiteral("business")));
        if (!businessId) businessId = co_await SalesServiceApi::currentBusinessId();
        out.nextInvoiceNumber = co_await SalesServiceApi::nextInvoiceNumberPreview(businessId);
    } catch (...) {
        out.nextInvoiceNumber.reset();
    }
    co_return out;
}

} // namespace mirvanto

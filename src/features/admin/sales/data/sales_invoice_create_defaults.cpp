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

std::optional<qint64> idFrom(const QJsonValue &v)
{
    if (v.isObject()) return lenient::toInt64OrNull(v.toObject().value(QStringLiteral("id")));
    return lenient::toInt64OrNull(v);
}

std::optional<qint64> businessIdOf(const std::optional<QJsonObject> &warehouse)
{
    if (!warehouse) return std::nullopt;
    return idFrom(warehouse->value(QStringLiteral("business")));
}

QString accountCurrency(const std::optional<QJsonObject> &account)
{
    if (!account) return {};
    for (const char *key : {"currency_kind", "bucket_currency", "currency"}) {
        const QJsonValue v = account->value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull()) return normalize(v);
    }
    return {};
}

QString defaultCurrency(const TilloraBusinessCurrencySettings &settings)
{
    const QString base = settings.baseCurrency.trimmed().toUpper();
    QStringList enabled;
    for (const QString &code : settings.enabledCurrencies)
        enabled << code.trimmed().toUpper();
    if (!enabled.isEmpty() && !enabled.contains(base)) return enabled.first();
    return base;
}

std::optional<QJsonObject> accountById(const QList<QJsonObject> &accounts, std::optional<qint64> id)
{
    if (!id) return std::nullopt;
    for (const QJsonObject &account : accounts) {
        if (lenient::toInt64OrNull(account.value(QStringLiteral("id"))) == id) return account;
    }
    return std::nullopt;
}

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

// Steps shared by both builders: the account and the currency.
void pickAccountAndCurrency(SalesInvoiceCreateDefaults &out,
                            const std::optional<QJsonObject> &settingsMap,
                            const TilloraBusinessCurrencySettings &currencySettings)
{
    const QJsonObject map = settingsMap.value_or(QJsonObject());
    out.account = accountById(out.accounts,
                              idFrom(map.value(QStringLiteral("default_sales_receipt_account"))));
    if (!out.account && !out.accounts.isEmpty()) out.account = out.accounts.first();
    out.currency = accountCurrency(out.account);
    if (out.currency.isEmpty()) out.currency = defaultCurrency(currencySettings);
    out.baseCurrency = currencySettings.baseCurrency.trimmed().toUpper();
}

} // namespace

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
    const TilloraBusinessCurrencySettings currencySettings =
        settingsMap ? TilloraBusinessCurrencySettings::fromMap(*settingsMap)
                    : TilloraBusinessCurrencySettings::defaults();
    const QJsonObject map = settingsMap.value_or(QJsonObject());

    out.accounts = activeOnly(SalesOfflineStore::loadPaymentAccounts());
    const QList<QJsonObject> warehouses = activeOnly(SalesOfflineStore::loadWarehouses());
    out.warehouseCount = static_cast<int>(warehouses.size());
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

QCoro::Task<SalesInvoiceCreateDefaults> SalesInvoiceCreateDefaults::load()
{
    SalesInvoiceCreateDefaults out;
    TilloraBusinessCurrencySettings currencySettings = TilloraBusinessCurrencySettings::defaults();
    try {
        currencySettings = co_await TilloraCurrencies::businessSettings();
    } catch (...) {
    }

    std::optional<QJsonObject> settingsMap;
    try {
        settingsMap = co_await SalesServiceApi::currentBusinessSettings();
    } catch (...) {
    }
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
            if (!out.warehouse) out.warehouse = co_await SalesServiceApi::getWarehouse(*id);
        }
    } catch (...) {
        out.warehouse.reset();
    }

    pickAccountAndCurrency(out, settingsMap, currencySettings);

    try {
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

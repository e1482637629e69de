/*
 * Fetches the data the picker shows: product and service rows, the business whose services are
 * listed, the picture setting, the display currencies and the exchange rate. The loads are
 * coroutines that write into the dialog's members, then refilter or redraw. The dialog can be
 * destroyed while one waits, so those that write members afterwards check a QPointer first. Row
 * and rate requests also take a ticket, so that a late reply does not replace newer data. Order
 * matters in two places: services need a business id first, and a rate needs the display currency
 * chosen first.
 */
#include "features/admin/sales/picker/pick_items_dialog.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/currency/tillora_fx_rates.h"
#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/network/image_cache.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/user/tillora_user_settings_state.h"
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "features/admin/sales/picker/barcode_lookup.h"
#include "features/admin/sales/picker/picker_catalogue.h"
#include "features/admin/sales/picker/picker_customize_sheet.h"
#include "features/admin/sales/picker/picker_table_model.h"
#include "features/admin/sales/picker/register_product_dialog.h"
#include "features/admin/sales/sales_service_api.h"
#include "platform/dialogs.h"
#include "platform/preferences_store.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

namespace mirvanto {

namespace {

// Numbers lose their fraction (12.9 gives 12), while text must be a whole number once trimmed: "
// 42 " gives 42, "4.5" gives nothing.
std::optional<qint64> intOrNull(const QJsonValue &v)
{
    if (v.isDouble()) return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = lenient::textForm(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Zero and negative ids count as no id, so a caller moves on to its next source.
std::optional<qint64> positive(std::optional<qint64> v)
{
    return v && *v > 0 ? v : std::nullopt;
}

} // namespace

// ---- Loads ----------------------------------------------------------------------------------

QCoro::Task<> PickItemsDialog::loadProducts()
{
    // Every co_await below may outlive the dialog. `self` turns null when that happens, and
    // members must not be touched before it is checked.
    QPointer self(this);
    m_loadingProducts = true;
    m_productsError.reset();
    redraw();
    const QString q = searchText().trimmed();
    // Named first: GCC 12 mishandles ?: inside co_await.
    const std::optional<QString> query = q.isEmpty() ? std::nullopt : std::optional<QString>(q);
    const QList<QJsonObject> cached =
        SalesOfflineStore::loadProducts(m_options.includeAllProducts, q, m_options.warehouseId);
    // Stored rows are shown at once and end the loading state. The server refresh is started
    // without being awaited, so this task finishes while the refresh carries on.
    if (!cached.isEmpty()) {
        m_allProducts = cached;
        m_productIndexStale = true;
        m_loadingProducts = false;
        applyLocalFilterProducts();
        // Indexed once the table has painted, so the first keystroke is as quick as the next.
        QTimer::singleShot(30, this, [this] {
            // A search within the 30 ms may have indexed the rows already, in which case the flag
            // is clear and the work is not repeated. Passing `this` as the timer's context drops
            // the call if the dialog goes first.
            if (m_productIndexStale) m_productIndex.setRows(m_allProducts);
            m_productIndexStale = false;
        });
        serverRefreshProducts();
        co_return;
    }
    const int ticket = m_productSearches.next();
    try {
        const auto rows = co_await PickerCatalogue::fetchProducts(
            m_options.includeAllProducts, m_options.warehouseId, false, query);
        if (!self) co_return;
        // A reply overtaken by a newer search is still used while there are no rows, since
        // something to show beats an empty list. Otherwise only the latest ticket may change the
        // rows.
        if (m_productSearches.isCurrent(ticket) || m_allProducts.isEmpty()) {
            m_allProducts = PickerCatalogue::mergeProductRows(m_allProducts, rows);
            m_productIndexStale = true;
        }
    } catch (const std::exception &e) {
        if (!self) co_return;
        m_productsError = tilloraErrorMessage(e, QStringLiteral("Unable to load products."));
    }
    // Reached after success and failure alike, so an error also ends the loading state.
    m_loadingProducts = false;
    applyLocalFilterProducts();
}

QCoro::Task<> PickItemsDialog::initServices()
{
    QPointer self(this);
    m_loadingServices = true;
    m_servicesError.reset();
    redraw();
    try {
        // The caller's business wins; the longer lookup runs only when it is missing or not above
        // zero.
        std::optional<qint64> business = positive(m_options.businessId);
        if (!business) business = co_await resolveBusinessIdFromContext();
        if (!self) co_return;
        m_businessId = business;
        // Without a business no services are requested and no error is set; the tab just leaves
        // its loading state.
        if (m_businessId) co_await loadServices();
    } catch (const std::exception &e) {
        if (!self) co_return;
        // Mainly catches a failed business lookup, because loadServices stores its own errors in
        // m_servicesError.
        m_servicesError = tilloraErrorMessage(e, QStringLiteral("Unable to load services."));
    }
    if (!self) co_return;
    m_loadingServices = false;
    redraw();
}

QCoro::Task<> PickItemsDialog::loadServices()
{
    // Returns before any state changes, so the loading flag is never raised for a request that
    // cannot be made.
    if (!m_businessId) co_return;
    QPointer self(this);
    m_loadingServices = true;
    m_servicesError.reset();
    redraw();
    const QString q = searchText().trimmed();
    // Named first: GCC 12 mishandles ?: inside co_await.
    const std::optional<QString> query = q.isEmpty() ? std::nullopt : std::optional<QString>(q);
    const int ticket = m_serviceSearches.next();
    try {
        const auto rows = co_await PickerCatalogue::fetchServices(*m_businessId, query);
        if (!self) co_return;
        // Unlike products, the reply replaces the rows instead of being merged, and the index is
        // rebuilt at once, so rows and index stay in step.
        if (m_serviceSearches.isCurrent(ticket)) {
            m_allServices = rows;
            m_serviceIndex.setRows(m_allServices);
        }
    } catch (const std::exception &e) {
        if (!self) co_return;
        m_servicesError = tilloraErrorMessage(e, QStringLiteral("Unable to load services."));
    }
    m_loadingServices = false;
    applyLocalFilterServices();
}

QCoro::Task<std::optional<qint64>> PickItemsDialog::resolveBusinessIdFromWarehouse(qint64 id)
{
    // Uses no members, so it needs no QPointer even though it waits.
    if (id <= 0) co_return std::nullopt;
    const QString path = QStringLiteral("%1/").arg(id);
    // The newer address, then the older one where the server has no such route; unreachable,
    // the warehouse the device keeps. Any other failure is the server's answer, and is said.
    std::optional<QJsonObject> body;
    std::exception_ptr failure;
    for (const QString &prefix :
         {QStringLiteral("inventory/warehouses/"), QStringLiteral("warehouses/")}) {
        try {
            const HttpResponse reply =
                co_await SalesServiceApi::scopedClient(prefix).get(path, QUrlQuery());
            body = reply.json().toObject();
            failure = nullptr;
            break;
        } catch (const HttpFailure &error) {
            failure = std::current_exception();
            // Only an unknown address leads on to the older prefix. Any other HTTP failure ends
            // the loop and stays in `failure` for the decision below.
            if (!SalesServiceApi::isUnknownAddress(error)) break;
        }
    }
    if (body) {
        // The business may be a bare id or an object holding one: 7 and {"id": 7} both give 7. A
        // reply that names none gives no id, and the stored warehouse is not consulted.
        QJsonValue business = body->value(QStringLiteral("business"));
        if (business.isObject()) business = business.toObject().value(QStringLiteral("id"));
        co_return positive(intOrNull(business));
    }
    if (failure && !SalesOfflineStore::isNetworkError(failure)) {
        try {
            std::rethrow_exception(failure);
        } catch (const HttpFailure &error) {
            // Neither address knows the warehouse: the business comes from elsewhere.
            if (SalesServiceApi::isUnknownAddress(error)) co_return std::nullopt;
            // Passes through resolveBusinessIdFromContext uncaught and ends up as the services
            // error in initServices.
            throw;
        }
    }
    const auto cached = SalesOfflineStore::loadWarehouse(id);
    if (!cached) co_return std::nullopt;
    const QJsonValue business = cached->value(QStringLiteral("business"));
    if (business.isObject()) co_return intOrNull(business.toObject().value(QStringLiteral("id")));
    co_return positive(intOrNull(business));
}

QCoro::Task<std::optional<qint64>> PickItemsDialog::resolveBusinessIdFromContext()
{
    // Sources are tried from the most specific to the most general, and the first id above zero
    // wins. The id is tested again here because a stored warehouse with a nested business returns
    // it untested.
    if (m_options.warehouseId) {
        if (const auto id =
                positive(co_await resolveBusinessIdFromWarehouse(*m_options.warehouseId)))
            co_return id;
    }
    std::optional<QJsonObject> settings;
    try {
        const HttpResponse reply =
            co_await SalesServiceApi::scopedClient(QStringLiteral("business-settings/"))
                .get(QStringLiteral("me/"), QUrlQuery());
        settings = reply.json().toObject();
        // An empty reply is not stored, so it cannot overwrite useful settings. It still counts as
        // an answer, so the stored copy below is read only when the request failed.
        if (!settings->isEmpty()) SalesOfflineStore::cacheBusinessSettings(settings);
    } catch (...) {
        settings.reset();
    }
    if (!settings) settings = SalesOfflineStore::loadBusinessSettings();
    if (settings) {
        QJsonValue business = settings->value(QStringLiteral("business"));
        if (business.isObject()) business = business.toObject().value(QStringLiteral("id"));
        if (const auto id = positive(intOrNull(business))) co_return id;
    }
    const HttpHeaders &headers = ApiClient::client().headers();
    for (const char *name : {"X-Business-Id", "X-Business", "business"}) {
        if (const auto value = findHeader(headers, QLatin1String(name))) {
            if (const auto id = positive(intOrNull(QJsonValue(*value)))) co_return id;
            // The first header present decides, even if its value is unusable: with X-Business-Id
            // set to 0, X-Business is not tried and the search goes on to the preferences.
            break;
        }
    }
    // The same key is read as an integer and then as text, so either stored form is found.
    if (const auto id = positive(PreferencesStore::getInt(QStringLiteral("business_id"))))
        co_return id;
    if (const auto text = PreferencesStore::getString(QStringLiteral("business_id")))
        if (const auto id = positive(intOrNull(QJsonValue(*text)))) co_return id;
    if (const auto json = PreferencesStore::getString(QStringLiteral("business_json"));
        json && !json->trimmed().isEmpty()) {
        // Unreadable stored JSON is treated like a missing id, not as an error.
        try {
            const auto decoded = json_text::parse(json->toUtf8());
            if (decoded && decoded->isObject())
                if (const auto id =
                        positive(intOrNull(decoded->toObject().value(QStringLiteral("id")))))
                    co_return id;
        } catch (...) {
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> PickItemsDialog::loadProductImageSetting()
{
    QPointer self(this);
    // Pictures stay off unless the reply holds a real JSON true; a failed request, a 1 or the text
    // "true" leaves them off.
    bool on = false;
    try {
        const HttpResponse reply =
            co_await SalesServiceApi::scopedClient(QStringLiteral("business-settings/"))
                .get(QStringLiteral("me/"), QUrlQuery());
        const QJsonValue body = reply.json();
        on = body.isObject() &&
             body.toObject().value(QStringLiteral("product_images_enabled")) == QJsonValue(true);
    } catch (...) {
    }
    if (!self) co_return;
    m_showImages = on;
    applyLocalFilterProducts();
}

QCoro::Task<> PickItemsDialog::loadCurrencySettings()
{
    QPointer self(this);
    try {
        co_await TilloraCurrencyState::restore();
        co_await TilloraUserSettingsState::restore();
        // Has its own try so that a failed load does not abandon the currency setup; the snapshot
        // below is then read as it stands.
        try {
            co_await TilloraUserSettingsState::load();
        } catch (...) {
        }
        if (!self) co_return;
        const TilloraBusinessCurrencySettings settings =
            co_await TilloraCurrencies::businessSettings();
        if (!self) co_return;
        // The base currency is added in case the enabled list omits it, and knownCodes removes the
        // repeat: base usd with USD and EUR enabled gives USD and EUR.
        QStringList enabledList{settings.baseCurrency};
        enabledList += settings.enabledCurrencies;
        const QStringList enabled = knownCodes(enabledList);
        // All three switches must be on: the caller's, the business's and the user's. Otherwise
        // only the caller's own currency is offered, and no rate is loaded from here.
        const bool autoOn = m_options.allowAutoDisplayCurrency &&
                            settings.autoCurrencyExchangeEnabled &&
                            TilloraUserSettingsState::snapshot().autoExchangeMoneyDisplay;
        const QStringList own = knownCodes({m_options.currency});
        const QString view = autoOn && !enabled.isEmpty()
                                 ? TilloraCurrencyState::resolve(enabled, settings.baseCurrency)
                                 : own.value(0);
        m_currencyCodes = autoOn ? enabled : own;
        m_currencySymbols = settings.currencySymbols;
        m_viewCurrency = view;
        m_autoDisplayCurrency = autoOn;
        // A rate belongs to one display currency, so it is dropped when the choice differs from
        // the caller's currency.
        if (view != m_options.currency.trimmed().toUpper()) clearRate();
        redraw();
        QJsonObject flags;
        flags.insert(QStringLiteral("services_enabled"), settings.servicesEnabled);
        flags.insert(QStringLiteral("auto_currency_exchange_enabled"),
                     settings.autoCurrencyExchangeEnabled);
        co_await TilloraBusinessSettingsState::apply(flags);
        // The dialog is checked again after each wait, while `enabled` and `settings` live in the
        // coroutine and remain valid.
        if (autoOn && self) {
            co_await TilloraCurrencyState::ensureSelection(enabled, settings.baseCurrency);
            if (self) co_await loadFxIfNeeded();
        }
    } catch (...) {
    }
}

void PickItemsDialog::clearRate()
{
    // The four fields describe one quote and must be cleared together; a leftover direction or
    // date would be applied to the next rate.
    m_fxRate.reset();
    m_fxDirection = Decimal::RateDirection::Multiply;
    m_fxCurrency.reset();
    m_fxAsOf = {};
}

QCoro::Task<> PickItemsDialog::loadFxIfNeeded()
{
    QPointer self(this);
    const QString view = m_viewCurrency.toUpper();
    const QString base = m_options.backendPriceBase.toUpper();
    // No rate is asked for against a currency nobody named.
    if (view == base || view.isEmpty() || base.isEmpty()) {
        clearRate();
        redraw();
        co_return;
    }
    // A positive rate already held for this currency is reused without a request.
    if (m_fxCurrency == view && m_fxRate && m_fxRate->isPositive()) co_return;
    // Cleared before waiting, so that prices are not converted at the previous currency's rate in
    // the meantime.
    clearRate();
    const int ticket = m_fxLoads.next();
    std::optional<Decimal> rate;
    auto direction = Decimal::RateDirection::Multiply;
    QDateTime asOf;
    const auto read = [](const QJsonValue &body, std::optional<Decimal> &r, QDateTime &date) {
        r = TilloraFxRates::exactRateFromReply(body);
        date = lenient::toDateTime(body.toObject().value(QStringLiteral("as_of")));
    };
    // Set once a reply to the direct quote has been read, even if it held no usable rate. The
    // reverse quote is asked for only after an HTTP failure; other errors end the load with no
    // rate.
    bool direct = false;
    try {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("base"), base);
        q.addQueryItem(QStringLiteral("quote"), view);
        const HttpResponse reply =
            co_await SalesServiceApi::scopedClient(QStringLiteral("payments/"))
                .get(QStringLiteral("fxrates/latest/"), q);
        read(reply.json(), rate, asOf);
        direct = true;
    } catch (const HttpFailure &) {
    } catch (...) {
        co_return;
    }
    if (!direct) {
        try {
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("base"), view);
            q.addQueryItem(QStringLiteral("quote"), base);
            const HttpResponse reply =
                co_await SalesServiceApi::scopedClient(QStringLiteral("payments/"))
                    .get(QStringLiteral("fxrates/latest/"), q);
            // Kept as the server gave it: a base price is divided by it.
            read(reply.json(), rate, asOf);
            // With base EUR and display USD, a reverse quote of 0.8 turns 10 EUR into 10 / 0.8 =
            // 12.5 USD. Dividing by the quote avoids rounding an inverse first.
            direction = Decimal::RateDirection::Divide;
        } catch (...) {
            co_return;
        }
    }
    // Both staleness checks are needed. After loads for SLSH, EUR and SLSH again, the first reply
    // matches the currency but not the ticket. A switch to the base currency takes no ticket, so
    // only the currency comparison rejects the late reply. `self` is tested first because the rest
    // reads members.
    if (!self || !rate || !rate->isPositive() || m_viewCurrency != view ||
        !m_fxLoads.isCurrent(ticket))
        co_return;
    m_fxRate = rate;
    m_fxDirection = direction;
    m_fxCurrency = view;
    m_fxAsOf = asOf;
    redraw();
}

} // namespace mirvanto

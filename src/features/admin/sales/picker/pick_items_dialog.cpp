/*
 * Runs the item picker: it filters products and services as the user types and hands back the
 * chosen line as a JSON record. Typing filters the loaded rows at once and starts a timer, whose
 * timeout asks the server and sends the answer through the same filter. A clicked row, a scan or a
 * newly registered product ends in finishWith, which stores the record and accepts the dialog.
 * m_adding and m_scanning keep these ways from running over one another. Coroutines hold a
 * QPointer to the dialog, because it may be destroyed while they wait.
 */
#include "features/admin/sales/picker/pick_items_dialog.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/network/image_cache.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/user/tillora_user_settings_state.h"
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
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

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>

namespace mirvanto {

namespace {

// Most product rows put in the table at once, fewer when images are shown. The caps limit only
// what is displayed; the search still covers all loaded rows.
constexpr int kCapWithImages = 80;
constexpr int kCapWithoutImages = 160;

} // namespace

QStringList PickItemsDialog::knownCodes(const QStringList &codes)
{
    // Upper-cased, without blanks or repeats, in order of first appearance: " usd", "EUR", "USD"
    // gives USD, EUR. The order matters, as normalizeViewCurrency falls back on the first code.
    QStringList out;
    for (const QString &code : codes) {
        const QString c = code.trimmed().toUpper();
        if (!c.isEmpty() && !out.contains(c)) out.append(c);
    }
    return out;
}

namespace {

// An amount of a row, a number or a decimal text; none for anything else.
std::optional<Decimal> amountOf(const QJsonValue &v)
{
    // The type is checked first, so null, booleans and objects count as no amount whatever the
    // lenient parser would make of them.
    if (!v.isDouble() && !v.isString()) return std::nullopt;
    return lenient::toDecimalOrNull(v);
}

} // namespace

PickItemsDialog::PickItemsDialog(QWidget *context, PickItemsOptions options)
    : TilloraDialogShell(context)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("pickItemsDialog"));
    setDismissible(true);
    setFillWidth(true);
    setCardRadius(8);
    // The card fills the window but for a margin on each side: a window of 1200 x 800, if not
    // compact, gives 1168 x 768.
    setMaximumCardSize([](const QSize &window) {
        const int margin = window.width() < kCompactWidth ? 8 : 16;
        return window - QSize(margin * 2, margin * 2);
    });

    // Opening, in order: preferences, codes, rate, listeners, loads.
    m_prefs = PickerTablePrefs::load(m_options.allowCostView);
    // The price base goes first, which makes it the fallback currency. The list must be filled
    // before normalizeViewCurrency reads it on the next line.
    m_currencyCodes = knownCodes({m_options.backendPriceBase, m_options.currency});
    m_viewCurrency = normalizeViewCurrency(m_options.currency);
    // The rate in the options belongs to the currency in the options, so it is taken only if the
    // view starts in that currency. A blank currency falls back to the price base and brings no
    // rate along.
    if (m_viewCurrency == m_options.currency.trimmed().toUpper() && m_options.fxRate)
        m_fxRate = m_options.fxRate;
    // m_fxCurrency names the currency the rate is for and is set only with a usable rate. A zero
    // or negative rate is dropped, so prices stay in the base currency instead of becoming zero or
    // negative.
    if (m_fxRate && m_fxRate->isPositive())
        m_fxCurrency = m_viewCurrency;
    else
        m_fxRate.reset();
    m_autoDisplayCurrency = m_options.allowAutoDisplayCurrency;

    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(kSearchDebounceMs);
    m_searchDebounce.setObjectName(QStringLiteral("pickerSearchDebounce"));
    // The tab is read when the timer fires, not when the key was typed. On the extra tab neither
    // branch runs, since a dialog with that tab has no service tab.
    connect(&m_searchDebounce, &QTimer::timeout, this, [this] {
        if (currentTab() == 0)
            serverRefreshProducts();
        else if (hasServiceTab())
            serverRefreshServices();
    });

    // Must come before the focus and the scanner settings below, which already use m_search.
    build();
    // Opened ready to search: typed keys reach the search, not the currency drop-down.
    m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
    if (m_autoDisplayCurrency)
        connect(&TilloraCurrencyState::changes(), &ChangeCounter::changed, this, [this] {
            // Tested again at each change, because the flag can differ from its value when the
            // listener was connected.
            if (!m_autoDisplayCurrency) return;
            const QString code = TilloraCurrencyState::resolve(m_currencyCodes, m_options.currency);
            // Also ends the echo of a change made in this dialog: setViewCurrency stores the new
            // code before it announces it, so the two are equal by then.
            if (code == m_viewCurrency) return;
            m_viewCurrency = code;
            clearRate();
            redraw();
            loadFxIfNeeded();
        });
    connect(this, &TilloraDialogShell::hostResized, this, [this] { relayout(); });

    // A scanner types into the search field: the code stays there and its product is picked.
    // Spaces are collected too, so words typed quickly are a search and never a code.
    TilloraKeyboardWedge::Settings scan;
    scan.minUnit = 32;
    scan.consumeKeys = false;
    scan.repairSpill = true;
    scan.spillExclude = m_search;
    m_scanner = new TilloraKeyboardWedge(this, scan, this);
    connect(m_scanner, &TilloraKeyboardWedge::scanned, this, &PickItemsDialog::onScanned);

    loadCurrencySettings();
    loadProductImageSetting();
    if (m_options.allowAutoDisplayCurrency) loadFxIfNeeded();
    loadProducts();
    if (hasServiceTab()) initServices();
    redraw();
}

PickItemsDialog::~PickItemsDialog()
{
    // done is not reached when the dialog is destroyed without being closed, for example together
    // with its parent, so the preview is hidden here as well.
    hideHoverPreview();
}

void PickItemsDialog::done(int result)
{
    // accept and reject both pass through done. A timer left running would start a server search
    // for a dialog that has already closed.
    m_searchDebounce.stop();
    hideHoverPreview();
    TilloraDialogShell::done(result);
}

void PickItemsDialog::finishWith(const QJsonObject &record)
{
    // Stored before accept, since openPickItemsDialog reads the result once the dialog has ended.
    // lookupScan also takes a stored result as the sign that a pick was made meanwhile.
    m_result = record;
    accept();
}

// ---- Tabs -----------------------------------------------------------------------------------

bool PickItemsDialog::hasExtraTab() const
{
    // Needs products-only mode, a builder and a label that is not blank. As the service tab needs
    // the opposite mode, there are never more than two tabs, and index 1 means one or the other.
    return m_options.productsOnly && m_options.extraTabBuilder &&
           !m_options.extraTabLabel.trimmed().isEmpty();
}

bool PickItemsDialog::hasServiceTab() const
{
    return !m_options.productsOnly;
}

int PickItemsDialog::tabCount() const
{
    return (hasExtraTab() || hasServiceTab()) ? 2 : 1;
}

int PickItemsDialog::currentTab() const
{
    // Without a tab bar the products are the only list, so they count as tab 0.
    return m_tabs ? m_tabs->currentIndex() : 0;
}

void PickItemsDialog::setCurrentTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

bool PickItemsDialog::isCompact() const
{
    return hostSize().width() < kCompactWidth;
}

QString PickItemsDialog::searchText() const
{
    return m_search->text();
}

void PickItemsDialog::setSearchText(const QString &text)
{
    m_search->setText(text);
    onQueryChanged();
}

// ---- Filters and search ---------------------------------------------------------------------

void PickItemsDialog::applyLocalFilterProducts()
{
    const int cap = m_showImages ? kCapWithImages : kCapWithoutImages;
    QList<QJsonObject> shown;
    if (searchText().trimmed().isEmpty()) {
        // No query: the first rows, without indexing what the user has not searched yet.
        shown = m_allProducts.mid(0, cap);
    } else {
        // The index is rebuilt only when a query needs it. Several loads in a row just set the
        // flag and cost one rebuild at the next search.
        if (m_productIndexStale) {
            m_productIndex.setRows(m_allProducts);
            m_productIndexStale = false;
        }
        // The hits are positions in m_allProducts, so they fit only if the index was built from
        // that same list. Code that changes the list must therefore set m_productIndexStale.
        const QList<int> hits = m_productIndex.filter(searchText(), cap);
        shown.reserve(hits.size());
        for (int i : hits)
            shown.push_back(m_allProducts.at(i));
    }
    m_products = std::move(shown);
    m_productModel->setRows(m_products);
    // The selected product may stand in another row now, so it is found again by its id. If the
    // filter hides it, no row is selected here but m_selectedProduct keeps it.
    if (m_selectedProduct) {
        const QJsonValue id = m_selectedProduct->value(QStringLiteral("product_id"));
        for (int r = 0; r < m_products.size(); ++r)
            if (m_products.at(r).value(QStringLiteral("product_id")) == id)
                m_productTable->selectRow(r);
    }
    rebuildColumns();
    redraw();
}

void PickItemsDialog::applyLocalFilterServices()
{
    // No stale flag and no cap here: whoever replaces m_allServices must rebuild this index at
    // once, as serverRefreshServices does.
    const QList<int> hits = m_serviceIndex.filter(searchText());
    QList<QJsonObject> shown;
    shown.reserve(hits.size());
    for (int i : hits)
        shown.push_back(m_allServices.at(i));
    m_services = std::move(shown);
    m_serviceModel->setRows(m_services);
    rebuildColumns();
    redraw();
}

void PickItemsDialog::onQueryChanged()
{
    // The extra tab has neither a local list nor a server search here, so a redraw is all it gets.
    if (hasExtraTab() && currentTab() == 1) {
        redraw();
        return;
    }
    if (currentTab() == 0)
        applyLocalFilterProducts();
    else if (hasServiceTab())
        applyLocalFilterServices();
    // Starting a running timer begins its wait anew, so a quick run of keys leads to one server
    // search after the last of them.
    m_searchDebounce.start();
}

void PickItemsDialog::onTabChanged()
{
    hideHoverPreview();
    redraw();
    if (hasExtraTab() && currentTab() == 1) {
        m_searchDebounce.stop();
        return;
    }
    // The search text is shared by the tabs, so the tab just opened is filtered by what was typed
    // on the other one, and the server is asked for it too.
    onQueryChanged();
}

QCoro::Task<> PickItemsDialog::serverRefreshProducts()
{
    QPointer self(this);
    // Each search takes a newer ticket, which makes the earlier ones outdated. If the answer for
    // "ab" arrives after the search for "abc" has begun, it is dropped and cannot replace newer
    // results.
    const int ticket = m_productSearches.next();
    // A counter and not a flag, because searches can overlap; the list stays marked as refreshing
    // until the last of them has returned.
    ++m_refreshingProducts;
    redraw();
    const QString q = searchText().trimmed();
    // Named first: GCC 12 mishandles ?: inside co_await.
    const std::optional<QString> query = q.isEmpty() ? std::nullopt : std::optional<QString>(q);
    try {
        const auto rows = co_await PickerCatalogue::fetchProducts(
            m_options.includeAllProducts, m_options.warehouseId, false, query);
        if (self && m_productSearches.isCurrent(ticket)) {
            // Merged and not replaced, so rows loaded earlier remain available to the local filter
            // when the query changes again.
            m_allProducts = PickerCatalogue::mergeProductRows(m_allProducts, rows);
            m_productIndexStale = true;
            applyLocalFilterProducts();
        }
    } catch (...) {
    }
    // Also reached after a failure, which is swallowed so that the rows already shown stay. The
    // count must go down for outdated and failed searches too, or the refreshing state would never
    // end.
    if (!self) co_return;
    --m_refreshingProducts;
    redraw();
}

QCoro::Task<> PickItemsDialog::serverRefreshServices()
{
    // Services are fetched per business, so without its id there is nothing to ask for. Leaving
    // before the counter is raised keeps it balanced.
    if (!m_businessId) co_return;
    QPointer self(this);
    const int ticket = m_serviceSearches.next();
    ++m_refreshingServices;
    redraw();
    const QString q = searchText().trimmed();
    // Named first: GCC 12 mishandles ?: inside co_await.
    const std::optional<QString> query = q.isEmpty() ? std::nullopt : std::optional<QString>(q);
    try {
        const auto rows = co_await PickerCatalogue::fetchServices(*m_businessId, query);
        if (self && m_serviceSearches.isCurrent(ticket)) {
            // Unlike the products, the services are replaced by the answer, so the index is
            // rebuilt before the filter uses positions from it.
            m_allServices = rows;
            m_serviceIndex.setRows(m_allServices);
            applyLocalFilterServices();
        }
    } catch (...) {
    }
    if (!self) co_return;
    --m_refreshingServices;
    redraw();
}

// ---- Display currency -----------------------------------------------------------------------

QString PickItemsDialog::normalizeViewCurrency(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    // An unknown code falls back on the first known one. value(0) gives an empty string if there
    // are no codes at all, where an index access would be out of range.
    return m_currencyCodes.contains(c) ? c : m_currencyCodes.value(0);
}

void PickItemsDialog::setViewCurrency(const QString &code)
{
    const QString c = normalizeViewCurrency(code);
    if (c == m_viewCurrency) return;
    // The code is stored and the old rate cleared before the redraw, so a rate is never applied to
    // a currency it was not quoted for. Until the new rate arrives, prices appear in the base
    // currency.
    m_viewCurrency = c;
    clearRate();
    redraw();
    // Only in automatic mode does the choice reach the shared currency state; otherwise it stays
    // within this dialog.
    if (m_autoDisplayCurrency) TilloraCurrencyState::selectCurrency(c);
    loadFxIfNeeded();
}

QString PickItemsDialog::formatMoney(const QString &code, Decimal amount) const
{
    const QString c = code.trimmed().toUpper();
    // A symbol from the loaded settings goes before the built-in one, and without either the
    // figure stands alone. Decimals are either 0 or 2, so a currency with three places is also
    // shown with 2.
    QString symbol = m_currencySymbols.value(c).trimmed();
    if (symbol.isEmpty()) symbol = TilloraCurrencies::defaultSymbolFor(c);
    const bool whole = TilloraCurrencies::decimalPlacesFor(c) == 0;
    const QString figure = amount.groupedFixed(whole ? 0 : 2);
    return symbol.isEmpty() ? figure : symbol + QLatin1Char(' ') + figure;
}

std::optional<Decimal> PickItemsDialog::fxRate() const
{
    if (!m_fxRate || !m_fxRate->isPositive()) return std::nullopt;
    // The stored quote can run either way: Multiply means base times rate gives the view currency,
    // Divide means base divided by rate. Callers get the Multiply form: a stored 4 with Divide
    // becomes 1 / 4 = 0.25, and 100 in the base is 25 both ways. A quotient that rounds to zero is
    // reported as no rate.
    if (m_fxDirection == Decimal::RateDirection::Multiply) return m_fxRate;
    // Worked out from the other way's quote, which the picked record carries beside it.
    const Decimal shown =
        Decimal::convert(Decimal::fromInt(1), *m_fxRate, Decimal::RateDirection::Divide);
    return shown.isPositive() ? std::optional<Decimal>(shown) : std::nullopt;
}

QString PickItemsDialog::priceView(const QJsonValue &raw) const
{
    const std::optional<Decimal> amount = amountOf(raw);
    if (!amount || !amount->isValid()) return QStringLiteral("—");
    const QString base = m_options.backendPriceBase.toUpper();
    const QString view = m_viewCurrency.toUpper();
    // Converts with the stored quote in its own direction and not with fxRate(), whose inverse may
    // be rounded: 100 divided by 3 is more exact than 100 times a rounded third. Without a rate,
    // or when the conversion fails, the amount is shown under the base currency's own symbol.
    if (view != base && m_fxRate && m_fxRate->isPositive()) {
        const Decimal shown = Decimal::convert(*amount, *m_fxRate, m_fxDirection);
        if (shown.isValid()) return formatMoney(view, shown);
    }
    return formatMoney(base, *amount);
}

QString PickItemsDialog::formatQuantity(const QJsonValue &value)
{
    // Anything that is not a number or a decimal text gives an empty string, where priceView shows
    // a dash.
    if (!value.isDouble() && !value.isString()) return {};
    const std::optional<Decimal> n = lenient::toDecimalOrNull(value);
    if (!n) return {};
    return n->groupedUpTo(2);
}

QString PickItemsDialog::fxChipText() const
{
    // Uses the Multiply form, so the chip reads from base to view currency even when the quote is
    // stored the other way round: a stored 4 with Divide shows 0.25. The date is added only if it
    // is known.
    const auto rate = fxRate();
    if (!rate || !rate->isPositive()) return {};
    QString text = QStringLiteral("FX 1 ") + m_options.backendPriceBase.toUpper() +
                   QStringLiteral(" = ") + rate->groupedUpTo(4) + QLatin1Char(' ') + m_viewCurrency;
    if (m_fxAsOf.isValid())
        text += QStringLiteral(" • ") + m_fxAsOf.toString(QStringLiteral("yyyy-MM-dd"));
    return text;
}

QString PickItemsDialog::productImageUrl(const QJsonObject &row)
{
    const QString value =
        lenient::textForm(
            lenient::firstPresent(row, {"image_url", "product_image_url", "image", "photo"}))
            .trimmed();
    if (value.isEmpty()) return {};
    if (value.startsWith(QStringLiteral("http://")) || value.startsWith(QStringLiteral("https://")))
        return ApiClient::rebaseApiUri(value).toString();
    // Image paths hang from the server's origin and not from its API path, so a closing "/api" or
    // "/api/" is cut from the base address. "media/a.png" then becomes the origin, a slash and
    // "media/a.png".
    static const QRegularExpression apiSuffix(QStringLiteral("/api/?$"));
    QString origin = ApiClient::baseUrl().toString();
    origin.replace(apiSuffix, QString());
    return value.startsWith(QLatin1Char('/')) ? origin + value : origin + QLatin1Char('/') + value;
}

double PickItemsDialog::clampPreviewPosition(double value, double max)
{
    // std::clamp requires its lower bound not to exceed the upper one, so a max below 12 has to be
    // handled first. A max of 5 gives 12; a value of 300 with a max of 200 gives 200.
    if (max < 12) return 12;
    return std::clamp(value, 12.0, max);
}

// ---- Picking --------------------------------------------------------------------------------

PickedLine::Context PickItemsDialog::lineContext() const
{
    PickedLine::Context context;
    context.allowCostView = m_options.allowCostView;
    context.allowInventoryView = m_options.allowInventoryView;
    context.backendPriceBase = m_options.backendPriceBase;
    context.uiCurrency = m_viewCurrency;
    context.fxRate = fxRate();
    // context.fxRate is worked out by division in this case and may be rounded, so the quote as it
    // was received is carried beside it as text.
    if (m_fxRate && m_fxDirection == Decimal::RateDirection::Divide)
        context.fxRateInverse = m_fxRate->toText();
    return context;
}

void PickItemsDialog::onRowClicked(bool products, const QModelIndex &index)
{
    if (!index.isValid()) return;
    if (products) {
        // The position of the image column is looked up in the model, because the columns shown
        // depend on the preferences. A click there opens the preview and picks nothing.
        if (m_productModel->columns().value(index.column()) == PickerTableModel::Column::Image) {
            openImagePreview(m_products.value(index.row()));
            return;
        }
        pickProductRow(index.row());
    } else {
        pickServiceRow(index.row());
    }
}

void PickItemsDialog::pickProductRow(int row)
{
    if (row < 0 || row >= m_products.size()) return;
    // Checked before the selection changes, so a second click cannot swap the product while the
    // first one is being added.
    if (m_adding) return;
    m_selectedProduct = m_products.at(row);
    m_productTable->selectRow(row);
    redraw();
    addSelectedItem();
}

void PickItemsDialog::pickServiceRow(int row)
{
    if (row < 0 || row >= m_services.size()) return;
    m_selectedService = m_services.at(row);
    if (m_serviceTable) m_serviceTable->selectRow(row);
    redraw();
    addSelectedItem();
}

QCoro::Task<> PickItemsDialog::addSelectedItem()
{
    if (m_adding) co_return;
    // Services need no further request, so their record is finished at once. Only the product tab
    // goes on to the waiting part below.
    if (currentTab() != 0) {
        if (hasServiceTab() && m_selectedService)
            finishWith(PickedLine::service(*m_selectedService, lineContext()));
        co_return;
    }
    if (!m_selectedProduct) co_return;
    QPointer self(this);
    // Set until the detail has arrived; it blocks a second pick, a scan and the registering of a
    // product.
    m_adding = true;
    redraw();
    co_await returnProduct(*m_selectedProduct);
    // returnProduct accepts the dialog when it succeeds, and the dialog may be deleted by then, so
    // no member may be touched before this check.
    if (!self) co_return;
    m_adding = false;
    redraw();
}

QCoro::Task<> PickItemsDialog::returnProduct(QJsonObject row)
{
    // The row is taken by value, so the coroutine has its own copy if the selection changes while
    // the detail loads. A row without an id is returned without a detail.
    QPointer self(this);
    std::optional<QJsonObject> detail;
    if (const auto id = PickedLine::productIdOf(row))
        detail = co_await PickerCatalogue::fetchProductDetail(*id);
    if (!self) co_return;
    finishWith(PickedLine::product(row, detail, lineContext()));
}

void PickItemsDialog::onScanned(const QString &code)
{
    if (hasExtraTab() && currentTab() == 1) return;
    lookupScan(code);
}

QCoro::Task<> PickItemsDialog::lookupScan(QString code)
{
    // A pick that waits for its product ends the dialog; a scan meanwhile does nothing.
    if (m_adding || m_scanning) co_return;
    QPointer self(this);
    // The code stays visible and filters the loaded rows at once. The timer is stopped so that no
    // server search for the same text runs beside the lookup; it is started again below if nothing
    // was found.
    m_search->setText(code);
    m_searchDebounce.stop();
    applyLocalFilterProducts();
    // Taken before the wait, so the record carries the currency and rate shown at the moment of
    // the scan even if the user switches meanwhile.
    const PickedLine::Context context = lineContext();
    BarcodeLookup lookup;
    lookup.allowCostView = m_options.allowCostView;
    lookup.allowInventoryView = m_options.allowInventoryView;
    lookup.backendPriceBase = m_options.backendPriceBase;
    lookup.code = code;
    lookup.uiCurrency = m_viewCurrency;
    lookup.fxRate = context.fxRate;
    lookup.warehouseId = m_options.warehouseId;
    lookup.includeAllProducts = m_options.includeAllProducts;
    // The lookup is not a pick: "Add" keeps its label, and a row tapped meanwhile is picked.
    m_scanning = true;
    std::optional<QJsonObject> record;
    try {
        record = co_await lookupProductForBarcodeScan(lookup);
    } catch (...) {
    }
    if (!self) co_return;
    m_scanning = false;
    // A row may have been tapped during the lookup. That pick goes first, whether finished or
    // still loading, and the scanned record is dropped.
    if (m_result || m_adding) co_return;
    if (record) {
        // The lookup was given only the rate in its Multiply form; the full context also holds the
        // inverse quote where there is one.
        finishWith(PickedLine::withCurrency(*record, context));
        co_return;
    }
    // Nothing found, or the lookup failed: the code is then treated as ordinary search text and
    // sent to the server after the usual delay.
    redraw();
    m_searchDebounce.start();
}

// ---- Preferences ----------------------------------------------------------------------------

void PickItemsDialog::applyPrefs(const PickerTablePrefs &prefs)
{
    m_prefs = prefs;
    // Forced off before saving, so the cost column can neither appear nor be stored as chosen when
    // the options do not allow it.
    if (!m_options.allowCostView) m_prefs.showCost = false;
    m_prefs.save(m_options.allowCostView);
    applyLocalFilterProducts();
    applyLocalFilterServices();
}

QCoro::Task<> PickItemsDialog::openCustomize()
{
    QPointer self(this);
    auto *sheet = new PickerCustomizeSheet(this, m_prefs, m_options.allowCostView);
    const auto chosen =
        co_await awaitDialogResult(sheet, [](PickerCustomizeSheet *s) { return s->prefs(); });
    // A sheet closed without a choice gives no value and leaves both the table and the stored
    // preferences unchanged.
    if (!self || !chosen) co_return;
    applyPrefs(*chosen);
}

QCoro::Task<> PickItemsDialog::openRegisterProduct()
{
    if (!m_options.allowCreateProduct || m_adding) co_return;
    QPointer self(this);
    const QString text = searchText().trimmed();
    std::optional<QString> code;
    std::optional<QString> name;
    // What was typed in the search is offered in the new product's form: as its code if it looks
    // like one, otherwise as its name.
    if (looksLikeProductLookupCode(text))
        code = text;
    else
        name = text;
    const auto created =
        co_await showRegisterProductDialog(this, m_options.allowCostView, code, name);
    if (!self || !created) co_return;
    // The product just registered is returned as the pick straight away, without a second click in
    // the list.
    finishWith(PickedLine::withCurrency(*created, lineContext()));
}

} // namespace mirvanto

namespace mirvanto {

QCoro::Task<std::optional<QJsonObject>> openPickItemsDialog(QWidget *context,
                                                            PickItemsOptions options)
{
    auto *dialog = new PickItemsDialog(context, std::move(options));
    const auto result =
        co_await awaitDialogResult(dialog, [](PickItemsDialog *d) { return d->result(); });
    // The awaited value is an optional around the dialog's own optional result. A dismissed dialog
    // and one that ended without a record both come out as none.
    co_return result ? *result : std::nullopt;
}

} // namespace mirvanto

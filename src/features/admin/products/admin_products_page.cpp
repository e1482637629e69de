/*
 * Drives the product catalogue page: it keeps the filters, the ordering and the page number, turns
 * them into requests, and hands the replies to the table model. Changes to the search, category,
 * status or ordering go through loadItems() from page 1, while the pager moves m_page first and
 * then loads. A load takes a ticket, shows the loading state, waits for the service, and applies
 * the reply only if the page still exists and no newer load has started. State is changed first
 * and refresh() then shows it, so a new operation should keep that order. Scans arrive through
 * onScanned() and become either a search or input for the open editor.
 */
#include "features/admin/products/admin_products_page.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/list_reply.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/user/tillora_user_settings_state.h"
#include "features/admin/products/new_category_dialog.h"
#include "features/admin/products/product_details_dialog.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_currency_view.h"
#include "features/admin/products/products_excel_uploader.h"
#include "features/admin/products/products_mobile_list.h"
#include "features/admin/products/products_nav.h"
#include "features/admin/products/products_table_model.h"
#include "features/admin/products/products_table_view.h"
#include "features/admin/products/products_theme_colors.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/save_bytes.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_keyboard_wedge.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

namespace mirvanto {

namespace {

// One clock shared by every page in the process. It is an empty function until setClockForTests()
// fills it, and exportExcel() then uses the current time.
std::function<QDateTime()> &clockOverride()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

// ---- Options ----------------------------------------------------------------------------------

AdminProductsPageOptions AdminProductsPageOptions::employee(const QStringList &codes,
                                                            bool fullAccess)
{
    // Codes are matched exactly, including case, and full access grants every code without looking
    // at the list.
    auto has = [&](const char *code) {
        return fullAccess || codes.contains(QString::fromLatin1(code));
    };
    // The defaults of this struct grant every right, so each one has to be overwritten here. A
    // right added to the struct but not set here would be open to all employees.
    AdminProductsPageOptions o;
    o.canManage = has("products.manage");
    o.canImport = has("products.import");
    o.canExport = has("products.export");
    o.canViewCost = has("cost.view");
    o.canViewProfit = has("profit.view");
    // Stays off even with full access, since no permission code is asked for it.
    o.showDataQuality = false;
    o.employeeMode = true;
    o.homeRoute = QStringLiteral("/employee");
    return o;
}

// ---- Construction -----------------------------------------------------------------------------

AdminProductsPage::AdminProductsPage(AdminProductsPageOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("adminProductsPage"));
    // The currency view comes before the model, which is given it two steps later. All three
    // helpers are children of the page, so Qt deletes them with it.
    m_currency = new ProductsCurrencyView(m_options.employeeMode, this);
    m_scan = new TilloraKeyboardWedge(this, scanSettings(false, nullptr), this);
    m_model = new ProductsTableModel(this);
    m_model->setCurrencyView(m_currency);

    build();
    applyOperationsModuleTheme(this);

    connect(m_currency, &ProductsCurrencyView::changed, this, [this] {
        m_model->setCurrencyView(m_currency);
        refresh();
    });
    connect(m_scan, &TilloraKeyboardWedge::scanned, this, &AdminProductsPage::onScanned);
    // These counters belong to shared state rather than to the page. Passing the page as context
    // ends the connections when it is destroyed, so the lambdas cannot run on a dead page.
    connect(&TilloraCurrencyState::changes(), &ChangeCounter::changed, this,
            [this] { m_currency->handleGlobalCurrencyChanged(); });
    connect(&TilloraUserSettingsState::changes(), &ChangeCounter::changed, this,
            [this] { m_currency->loadSettings(); });

    refresh();
    // The zero timer lets the constructor finish and control return to the event loop before any
    // request starts. If the page is destroyed first, the timer does not fire. The two tasks then
    // run side by side, neither waiting for the other.
    QTimer::singleShot(0, this, [this] {
        initializePage();
        loadProductImageSetting();
    });
}

AdminProductsPage::~AdminProductsPage() = default;

void AdminProductsPage::setClockForTests(std::function<QDateTime()> clock)
{
    // An empty function brings back the real time. The setting lasts beyond this page, so a test
    // that sets a clock has to clear it again.
    clockOverride() = std::move(clock);
}

// ---- Derived state ----------------------------------------------------------------------------

bool AdminProductsPage::isDesktop() const
{
    return width() >= kDesktopWidth;
}

QString AdminProductsPage::effectiveProductSearch() const
{
    // A scan made only of blanks counts as no scan, so the typed search applies again.
    const QString scanned = m_scannedSearch.value_or(QString()).trimmed();
    if (!scanned.isEmpty()) return scanned;
    return m_searchQuery.trimmed();
}

bool AdminProductsPage::hasProductFilters() const
{
    // The status is an optional compared with true, so both "inactive only" (false) and "all" (no
    // value) count as a filter.
    return m_selectedCategoryId.has_value() || !m_searchQuery.trimmed().isEmpty() ||
           !m_scannedSearch.value_or(QString()).trimmed().isEmpty() || m_activeFilter != true;
}

int AdminProductsPage::pageCount() const
{
    if (m_unpaged) return 1;
    // Rounds up without floating point: 120 products give 119 / 50 + 1 = 3 pages, and 100 give 99
    // / 50 + 1 = 2. An empty catalogue still has one page.
    return m_totalCount > 0 ? (m_totalCount - 1) / kPageSize + 1 : 1;
}

bool AdminProductsPage::canGoToPreviousPage() const
{
    return m_page >= 2 && !m_loading;
}

bool AdminProductsPage::canGoToNextPage() const
{
    if (m_loading || m_unpaged) return false;
    // Without a positive total, pageCount() would say 1 and block the way forward, so the last
    // reply's own word on a next page decides.
    if (m_totalCount < 1) return m_hasNext;
    return m_page < pageCount();
}

QString AdminProductsPage::categoryName(const std::optional<qint64> &id) const
{
    return m_model->categoryName(id);
}

QString AdminProductsPage::rangeText(bool withNoun) const
{
    const int shown = m_model->rowCount();
    // Page 3 of 120 products has offset 100 and 20 rows, which reads "Showing 101 to 120 of 120".
    // An empty first page reads 0 to 0 of 0.
    const int offset = m_unpaged ? 0 : (m_page - 1) * kPageSize;
    const int from = shown > 0 ? offset + 1 : 0;
    const int to = offset + shown;
    const int total = m_totalCount > 0 ? m_totalCount : to;
    QString text = QStringLiteral("Showing %1 to %2 of %3").arg(from).arg(to).arg(total);
    if (withNoun) text += QStringLiteral(" products");
    return text;
}

// ---- Loading ----------------------------------------------------------------------------------

QCoro::Task<> AdminProductsPage::initializePage()
{
    QPointer self(this);
    // Each restore has its own try block, so one that fails does not stop the others or the list
    // from loading. None of the three touches the page, which is why its existence is checked only
    // once they are done.
    try {
        co_await TilloraCurrencyState::restore();
    } catch (...) {
    }
    try {
        co_await TilloraBusinessSettingsState::restore();
    } catch (...) {
    }
    try {
        co_await TilloraUserSettingsState::restore();
    } catch (...) {
    }
    if (!self) co_return;
    const QString stored = TilloraCurrencyState::selectedCode().value_or(QString()).trimmed();
    // The stored currency is applied only if both the business and the user have automatic
    // exchange switched on. Both settings come from the restores above, so this cannot move before
    // them.
    if (TilloraBusinessSettingsState::autoCurrencyExchangeEnabled() &&
        TilloraUserSettingsState::snapshot().autoExchangeMoneyDisplay && !stored.isEmpty())
        m_currency->setViewCurrency(stored.toUpper());
    co_await m_currency->loadSettings();
    if (!self) co_return;
    // Not awaited: the task starts at once and runs beside the product load. Each has its own
    // ticket counter, so neither makes the other's reply stale.
    loadCategories();
    co_await loadItems(true);
}

QCoro::Task<> AdminProductsPage::loadProductImageSetting()
{
    QPointer self(this);
    bool enabled = false;
    try {
        enabled = co_await m_service.productImagesEnabled();
    } catch (...) {
        // A failed request counts as images switched off, and no message is shown.
        enabled = false;
    }
    if (!self) co_return;
    m_productImagesEnabled = enabled;
    m_table->setImagesEnabled(enabled);
    m_model->setImagesEnabled(enabled);
    refresh();
}

QCoro::Task<> AdminProductsPage::loadItems(bool resetPage, bool scrollToTop)
{
    QPointer self(this);
    // Taking a ticket makes this the newest load, so replies still on their way for earlier ones
    // will be dropped.
    const int ticket = m_itemsLoads.next();
    m_loading = true;
    if (resetPage) m_page = 1;
    // Shows the loading state before the first wait, and m_loading also holds back the pager
    // buttons until the load ends.
    refresh();

    ProductFilters filters;
    filters.category = m_selectedCategoryId;
    filters.isActive = m_activeFilter;
    filters.ordering = m_ordering;
    filters.page = m_page;
    filters.pageSize = kPageSize;
    filters.search = effectiveProductSearch();
    // The page that was asked for, kept in the coroutine so the row offset and the next-page test
    // match the request.
    const int sentPage = m_page;

    std::optional<ProductPage> reply;
    std::exception_ptr failure;
    try {
        QCoro::Task<ProductPage> asking = m_service.listProductsPage(filters);
        ProductPage got = co_await std::move(asking);
        // A row with neither a valid id nor a name is no product at all: the list failed to
        // read, never a product of blanks. One odd field alone still lists.
        for (const Product &product : std::as_const(got.results))
            if (product.id <= 0 && product.name.trimmed().isEmpty())
                list_reply::throwUnreadable(QStringLiteral("a product"),
                                            QStringLiteral("it has no valid id"));
        reply = std::move(got);
    } catch (...) {
        // Kept instead of handled here, so that the single check below guards both the success and
        // the failure path.
        failure = std::current_exception();
    }
    // A load that has been overtaken leaves m_loading alone, because the newer load owns the flag
    // and clears it when it ends.
    if (!self || !m_itemsLoads.isCurrent(ticket)) co_return;
    if (reply) {
        m_loadFailure.reset();
        // A server that does not page sends every row at once: they are all shown, as one page.
        m_unpaged = !reply->next && reply->results.size() > kPageSize;
        // Such a reply may answer a request for a later page, but its rows start at the first
        // product, so the page number and the offset go back to the start.
        if (m_unpaged) m_page = 1;
        m_model->setRowOffset(m_unpaged ? 0 : (sentPage - 1) * kPageSize);
        // For an unpaged reply the rows received are a lower bound: with 120 rows and a count of
        // 50, the total becomes 120.
        m_totalCount =
            m_unpaged ? std::max(reply->count, int(reply->results.size())) : reply->count;
        // The rows are moved out of the reply here, so whatever needs their number has to be
        // worked out before this line.
        m_model->setProducts(std::move(reply->results));
        // Either sign is enough: a next link, or a count beyond the pages seen. With 120 products,
        // page 2 gives 100 < 120, so there is more; page 3 gives 150, so only a next link could
        // say otherwise.
        m_hasNext = !m_unpaged && (reply->next.has_value() || sentPage * kPageSize < reply->count);
        // The timer fires after this function has run its refresh() and control is back in the
        // event loop, so the scroll acts on the new rows.
        if (scrollToTop)
            QTimer::singleShot(0, this, [this] {
                if (m_table) m_table->scrollToTop();
                if (m_mobileList) m_mobileList->scrollToTop();
            });
    } else {
        // What was shown stays; with nothing shown, the failure and a retry take the list's
        // place rather than a list that reads as no products.
        const QString reason = ProductDisplay::friendlyError(failure);
        m_loadFailure = reason;
        snack(reason, true);
    }
    m_loading = false;
    refresh();
}

QCoro::Task<> AdminProductsPage::loadCategories(bool force)
{
    QPointer self(this);
    // Only a list that holds something is reused. While it is empty, every call asks the server
    // again, even without force.
    if (!force && !m_categories.isEmpty()) co_return;
    const int ticket = m_categoryLoads.next();
    refresh();
    std::optional<QList<Category>> reply;
    std::exception_ptr failure;
    try {
        reply = co_await m_service.listCategories();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_categoryLoads.isCurrent(ticket)) co_return;
    if (reply) {
        // Repeated ids keep the place of their first occurrence and the record of their last.
        QList<Category> unique;
        // Maps an id to its index in the unique list. Ids 3, 5, 3 give the order 3, 5, with the
        // second record of 3 in first place.
        QHash<qint64, int> positions;
        for (const Category &c : std::as_const(*reply)) {
            const auto it = positions.constFind(c.id);
            if (it != positions.constEnd()) {
                unique[*it] = c;
                continue;
            }
            positions.insert(c.id, int(unique.size()));
            unique.push_back(c);
        }
        m_categories = unique;
        m_model->setCategories(m_categories);
        // A selected category that no longer exists would keep filtering by a dead id, so the
        // selection is dropped. No product load starts here; that is left to the caller.
        if (m_selectedCategoryId && !positions.contains(*m_selectedCategoryId))
            m_selectedCategoryId.reset();
    } else {
        snack(ProductDisplay::friendlyError(failure), true);
    }
    refresh();
}

QCoro::Task<> AdminProductsPage::refreshProducts()
{
    QPointer self(this);
    // Awaited before the products, because it may drop a selected category that has gone, and the
    // product request has to carry the corrected filter.
    co_await loadCategories(true);
    if (!self) co_return;
    co_await loadItems(true);
}

QCoro::Task<> AdminProductsPage::clearProductFilters()
{
    QPointer self(this);
    m_selectedCategoryId.reset();
    m_activeFilter = true;
    // The search state is emptied before the fields, so a call to applyProductSearch() with the
    // empty text finds nothing changed and starts no extra load.
    m_searchQuery.clear();
    m_scannedSearch.reset();
    // No wait lies between raising and lowering this flag, so user input cannot arrive while it is
    // up. Keep it that way when adding steps here.
    m_updatingControls = true;
    for (TilloraTextField *field : std::as_const(m_searchFields))
        field->setText(QString());
    m_updatingControls = false;
    refresh();
    // Without force this returns at once when categories are already held, so clearing the filters
    // normally costs one request.
    co_await loadCategories();
    if (!self) co_return;
    co_await loadItems(true);
}

void AdminProductsPage::applyProductSearch(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Unchanged text starts no load unless a scan is in force. In that case the same text still
    // has to remove the scan and search again.
    if (trimmed == m_searchQuery && !m_scannedSearch) return;
    m_searchQuery = trimmed;
    m_scannedSearch.reset();
    loadItems(true);
}

void AdminProductsPage::applyScannedProductSearch(const QString &code)
{
    m_scan->clearSpill();
    const QString trimmed = code.trimmed();
    if (!m_scan->isCode(trimmed)) return;
    // The typed search is left in m_searchQuery and only overridden, as effectiveProductSearch()
    // prefers the scan. Scanning the same code again still reloads the list.
    if (m_scannedSearch != trimmed) m_scannedSearch = trimmed;
    loadItems(true);
}

void AdminProductsPage::selectCategory(std::optional<qint64> id)
{
    // A negative id means all categories, the same as no value. Zero is passed on as an id.
    if (id && *id < 0) id.reset();
    m_selectedCategoryId = id;
    loadItems(true);
}

void AdminProductsPage::selectStatus(std::optional<bool> active)
{
    m_selectedCategoryId.reset();
    m_activeFilter = active;
    loadItems(true);
}

void AdminProductsPage::setOrdering(const QString &ordering)
{
    m_ordering = ordering;
    // The rows on screen follow at once; the server's page replaces them.
    m_model->sortByOrdering(ordering);
    loadItems(true);
}

void AdminProductsPage::goToPreviousPage()
{
    if (!canGoToPreviousPage()) return;
    // Moved before the load because loadItems() reads m_page for its request. The check above
    // refuses while a load is running, so quick presses cannot skip pages.
    --m_page;
    loadItems();
}

void AdminProductsPage::goToNextPage()
{
    if (!canGoToNextPage()) return;
    ++m_page;
    loadItems();
}

// ---- Actions ----------------------------------------------------------------------------------

void AdminProductsPage::snack(const QString &text, bool error, bool warning)
{
    // An error wins if both flags are set.
    if (error)
        showTilloraError(this, text);
    else if (warning)
        showTilloraWarning(this, text);
    else
        showTilloraSuccess(this, text);
}

QCoro::Task<bool> AdminProductsPage::createCategoryDialog()
{
    QPointer self(this);
    // The right is checked here as well, so the operation does nothing for a user without it,
    // whichever control called it.
    if (!m_options.canManage) co_return false;
    const std::optional<QString> name = co_await NewCategoryDialog::ask(this);
    if (!self || !name) co_return false;
    std::exception_ptr failure;
    try {
        co_await m_service.createCategory(*name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    if (failure) {
        snack(QStringLiteral("Category create failed: ") + ProductDisplay::friendlyError(failure),
              true);
        co_return false;
    }
    co_await loadCategories(true);
    // The category exists on the server by now, so the answer is true even if the page went away
    // during the reload. Only the message is left out.
    if (!self) co_return true;
    snack(QStringLiteral("Category created."));
    co_return true;
}

QCoro::Task<> AdminProductsPage::exportExcel()
{
    QPointer self(this);
    if (!m_options.canExport || m_exporting) co_return;
    // Set before the first wait, so a second press in the meantime finds it and returns.
    m_exporting = true;
    // A guarded pointer, since the button may be destroyed while the export runs; both uses check
    // it first.
    const auto exportButton =
        QPointer(findChild<TilloraButton *>(QStringLiteral("productsExportExcelButton")));
    if (exportButton) exportButton->setLoading(true);
    // The time is taken before the request, so the name tells when the export was asked for, not
    // when it ended. The hour is in 24-hour form: five past nine in the evening ends the name in
    // _2105.xlsx.
    const QDateTime now = clockOverride() ? clockOverride()() : QDateTime::currentDateTime();
    const QString fileName = QStringLiteral("products_") +
                             now.toString(QStringLiteral("yyyyMMdd_HHmm")) +
                             QStringLiteral(".xlsx");
    // The same filters and ordering as the list on screen, but with no page or page size set,
    // unlike in loadItems().
    ProductFilters filters;
    filters.category = m_selectedCategoryId;
    filters.isActive = m_activeFilter;
    filters.ordering = m_ordering;
    filters.search = effectiveProductSearch();
    QString path;
    std::exception_ptr failure;
    try {
        const QByteArray bytes = co_await m_service.exportProductsExcel(filters);
        path = co_await saveBytes(bytes, fileName);
        // An empty path means there is no file to open, and the message below then falls back to
        // the suggested name. The opening happens before the page check, so it does not depend on
        // the page still being there.
        if (!path.isEmpty()) openLocalFile(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    m_exporting = false;
    if (exportButton) exportButton->setLoading(false);
    if (failure)
        snack(ProductDisplay::friendlyError(failure), true);
    else
        snack(QStringLiteral("Saved: ") + (path.isEmpty() ? fileName : path));
}

QCoro::Task<> AdminProductsPage::openImportDialog()
{
    QPointer self(this);
    if (!m_options.canImport) co_return;
    auto *uploader = new ProductsExcelUploader(m_options.canViewCost);
    TilloraTitledDialog::Options options;
    options.colors = ProductsThemeColors::surfaceColors();
    options.title = QStringLiteral("Import Products");
    options.icon = QStringLiteral("upload");
    options.content = uploader;
    options.maxWidth = 900;
    options.insetPadding = 16;
    options.contentPadding = QMargins(12, 12, 12, 12);
    auto *dialog = new TilloraTitledDialog(this, options);
    dialog->setObjectName(QStringLiteral("importProductsDialog"));
    dialog->setDismissible(false);
    // The uploader's callbacks hold the dialog weakly, so one that comes after the dialog is gone
    // does nothing to it.
    QPointer<TilloraTitledDialog> guard(dialog);
    uploader->onClose = [guard] {
        if (guard) guard->reject();
    };
    uploader->onUploaded = [this, guard] {
        if (guard) guard->accept();
        snack(QStringLiteral("Import completed"));
        // The page is passed as a parameter, not captured. Parameters are copied into the
        // coroutine's frame, whereas captures live in this temporary lambda, which is gone after
        // the first suspension. The page is checked again between the two loads.
        [](QPointer<AdminProductsPage> page) -> QCoro::Task<> {
            if (!page) co_return;
            co_await page->loadCategories(true);
            if (page) co_await page->loadItems(true);
        }(QPointer(this));
    };
    co_await awaitDialog(dialog);
}

void AdminProductsPage::backHome()
{
    // Without a root navigator above the page, nothing happens.
    if (Navigator *root = Navigator::rootOf(this)) root->replaceAll(m_options.homeRoute);
}

void AdminProductsPage::openDataQuality()
{
    ProductsNav::open(this, ProductsNav::kDataQuality);
}

void AdminProductsPage::openEditor(const Product &product)
{
    if (!m_options.canManage) return;
    // The page has no editor of its own and depends on someone listening to the signal. With no
    // listener the user gets a message, so the press is not silently lost.
    if (isSignalConnected(QMetaMethod::fromSignal(&AdminProductsPage::editProductRequested)))
        Q_EMIT editProductRequested(product);
    else
        showTilloraInfo(this, QStringLiteral("The product editor is not available yet."));
}

void AdminProductsPage::openNewProduct()
{
    if (!m_options.canManage) return;
    if (isSignalConnected(QMetaMethod::fromSignal(&AdminProductsPage::newProductRequested)))
        Q_EMIT newProductRequested();
    else
        showTilloraInfo(this, QStringLiteral("The product editor is not available yet."));
}

QCoro::Task<> AdminProductsPage::showMobileProductDetails(Product product)
{
    // The product is taken by value, so the coroutine owns a copy while the dialog is open. A
    // reference into the model's rows could dangle once a load replaces them.
    QPointer self(this);
    ProductDetailsDialog::Rights rights{m_options.canManage, m_options.canViewCost,
                                        m_options.canViewProfit};
    const bool edit = co_await ProductDetailsDialog::ask(this, product, m_model, rights);
    // openEditor() checks the right to manage again, so the dialog's answer alone does not open
    // the editor.
    if (self && edit) openEditor(product);
}

// ---- Scanner ----------------------------------------------------------------------------------

TilloraKeyboardWedge::Settings AdminProductsPage::scanSettings(bool editorOpen,
                                                               QWidget *editorBarcodeField)
{
    TilloraKeyboardWedge::Settings settings;
    settings.keyGapMs = kScanKeyGapMs;
    settings.minLength = kScanMinLength;
    settings.consumeKeys = false;
    settings.includeDialogs = true;
    if (editorOpen) {
        // Scans anywhere in the editor go to its barcode, but only at a scanner's pace; what
        // the scanner typed into another field is taken out again.
        settings.burstLimitMs = kScanBurstLimitMs;
        // Both limits have to hold. Twelve keys 40 ms apart keep the pace of 55 ms but span 440
        // ms, which is over the limit of 420 ms, so they are not taken as a scan.
        settings.burstPaceMs = kScanBurstPaceMs;
        settings.repairSpill = true;
        settings.spillExclude = editorBarcodeField;
    } else {
        settings.ignoreTextInputs = true;
    }
    return settings;
}

void AdminProductsPage::setEditorOpen(bool open)
{
    if (m_editorOpen == open) return;
    m_editorOpen = open;
    // The field is passed in either state, but scanSettings() uses it only while the editor is
    // open.
    m_scan->setSettings(scanSettings(open, m_editorBarcodeField));
}

void AdminProductsPage::setEditorBarcodeField(QWidget *field)
{
    // Settings are rebuilt here too, so the editor may name its field before or after it reports
    // itself open. The pointer is guarded and turns null if the field is destroyed.
    m_editorBarcodeField = field;
    m_scan->setSettings(scanSettings(m_editorOpen, field));
}

void AdminProductsPage::setEditorBarcodeHandler(std::function<void(const QString &)> handler)
{
    // An empty function removes the handler; the owner should do so before anything the handler
    // captured is destroyed.
    m_editorBarcodeHandler = std::move(handler);
}

bool AdminProductsPage::handleBarcodeKey(QKeyEvent *event)
{
    return m_scan->handleKey(event);
}

void AdminProductsPage::onScanned(const QString &code)
{
    // While the editor is open a scan never becomes a list search. With no handler set it is
    // simply dropped.
    if (m_editorOpen) {
        if (m_editorBarcodeHandler) m_editorBarcodeHandler(code);
        return;
    }
    applyScannedProductSearch(code);
}

} // namespace mirvanto

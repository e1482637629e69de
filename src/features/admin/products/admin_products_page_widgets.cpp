/*
 * Builds the products admin page as two bodies, a wide one around a table and a narrow one around
 * a card list, and keeps both in step with one set of page state. build() creates the widgets,
 * refresh() copies filters, load state, paging and totals into both bodies, and relayout() picks
 * the visible body and places the floating buttons. refresh() ends in relayout(), while a resize
 * runs relayout() alone. User actions leave through callbacks to the page's loading, filtering and
 * editing methods, and their effect shows at the next refresh(). Both bodies read the same model,
 * so a row number means the same product in each.
 */
#include "features/admin/products/admin_products_page.h"

#include "core/theme/theme_controller.h"
#include "features/admin/products/product_details_dialog.h"
#include "features/admin/products/product_display.h"
#include "features/admin/products/products_currency_view.h"
#include "features/admin/products/products_mobile_list.h"
#include "features/admin/products/products_nav.h"
#include "features/admin/products/products_table_model.h"
#include "features/admin/products/products_table_view.h"
#include "features/admin/products/products_theme_colors.h"
#include "platform/desktop.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_floating_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace mirvanto {

namespace {

// The colours are read inside the lambda and not captured, so the same lambda serves the first
// styling here and any later run by followTheme(). The panel has no parent yet; the layout it is
// added to takes it over.
QFrame *borderedPanel(const QString &name)
{
    auto *panel = new QFrame;
    panel->setObjectName(name);
    auto apply = [panel] {
        module_kit::styleBox(panel, 12, ProductsThemeColors::surface(),
                             ProductsThemeColors::border());
    };
    apply();
    followTheme(panel, apply);
    return panel;
}

// The colour is passed as a function instead of a value, so the label can ask for it again when
// the palette differs.
TilloraLabel *mutedLabel(const QString &text, double size = 14, int weight = 500)
{
    return new TilloraLabel(text, tilloraTextStyle(size, weight),
                            [] { return ProductsThemeColors::mutedText(); });
}

} // namespace

// ---- Building ---------------------------------------------------------------------------------

void AdminProductsPage::build()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_frame = new TilloraModuleFrame(productsFrameOptions(QStringLiteral("products")), this);
    root->addWidget(m_frame);

    TilloraModuleHeader::Fields header;
    header.title = QStringLiteral("Products");
    header.desktop = true;
    m_wideHeader = new TilloraModuleHeader(header);
    m_wideHeader->setObjectName(QStringLiteral("productsHeader"));
    // The narrow header is null for now because its subtitle carries the product count.
    // rebuildNarrowHeader() makes it once relayout() or refresh() needs it.
    m_frame->setHeaders(m_wideHeader, nullptr);
    m_frame->setEntries(sidebarItems());

    m_layouts = new QStackedWidget;
    m_layouts->setObjectName(QStringLiteral("productsLayouts"));
    m_wide = buildWideBody();
    m_narrow = buildNarrowBody();
    m_layouts->addWidget(m_wide);
    m_layouts->addWidget(m_narrow);
    m_frame->setContent(m_layouts);

    // The floating buttons are given the page as parent and join no layout, so
    // placeFloatingButtons() has to position them in page coordinates and raise them above the
    // frame.
    auto *refreshFab = new TilloraFloatingButton(
        QStringLiteral("Refresh"), QStringLiteral("refresh"), 52, [this] { refreshProducts(); },
        this, ProductsThemeColors::surfaceColors());
    refreshFab->setObjectName(QStringLiteral("productsRefreshFab"));
    m_refreshFab = refreshFab;
    // Without the manage right no button is created here, which is why the code that places the
    // buttons tests each pointer for null.
    if (m_options.canManage) {
        auto *newFab = new TilloraFloatingButton(
            QStringLiteral("New Product"), QStringLiteral("add"), 52, [this] { openNewProduct(); },
            this, ProductsThemeColors::surfaceColors());
        newFab->setObjectName(QStringLiteral("productsNewProductFab"));
        m_newProductFab = newFab;
    }
}

// Builds the entries afresh from the user's rights and the current category. The selected flag is
// a snapshot taken at this moment, so refresh() compares it with m_selectedCategoryId and asks for
// a new list when the two differ.
QList<TilloraSidebarItem> AdminProductsPage::sidebarItems()
{
    QList<TilloraSidebarItem> items;
    if (m_options.canManage)
        items.push_back(sidebarItem(QStringLiteral("add"), QStringLiteral("New Product"),
                                    [this] { openNewProduct(); }));
    items.push_back(sidebarItem(
        QStringLiteral("inventory_2"), QStringLiteral("All Products"),
        [this] {
            // The callback drops the category alone; it does not touch the search text or the
            // status filter before loading.
            m_selectedCategoryId.reset();
            loadItems(true);
        },
        !m_selectedCategoryId.has_value()));
    if (m_options.showDataQuality && m_options.canManage)
        items.push_back(sidebarItem(QStringLiteral("rule_folder"), QStringLiteral("Data Quality"),
                                    [this] { openDataQuality(); }));
    if (m_options.canManage)
        items.push_back(sidebarItem(QStringLiteral("category"), QStringLiteral("New Category"),
                                    [this] { createCategoryDialog(); }));
    items.push_back(
        sidebarItem(QStringLiteral("home"), QStringLiteral("Back Home"), [this] { backHome(); }));
    return items;
}

void AdminProductsPage::openDrawer()
{
    m_frame->openDrawer();
}

// Called once for each body. The combo starts without entries and is recorded in m_categoryCombos,
// through which refreshCategoryCombos() fills both copies and sets their selection.
QWidget *AdminProductsPage::makeCategoryFilter(const QString &name)
{
    auto *frame = new TilloraInputFrame;
    frame->setObjectName(name + QStringLiteral("Frame"));
    auto *combo = new QComboBox;
    combo->setObjectName(name);
    combo->setFrame(false);
    // Sizes the combo by eight characters plus an icon instead of by its longest entry, so a long
    // category name cannot stretch the filter.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    combo->setStyleSheet(
        QStringLiteral("QComboBox { background: transparent; border: none; padding: 0; }"));
    TilloraInputDecorationOptions decoration;
    decoration.prefixIcon = new TilloraIcon(QStringLiteral("category"), 18, true);
    decoration.contentPadding = QMargins(10, 8, 10, 8);
    frame->setOptions(decoration);
    frame->setContent(combo);
    frame->setHasContent(true);
    // The activated signal comes from a user's choice and not from setCurrentIndex(), so refilling
    // the combo cannot start a load. The item data is the category id: -1 stands for "All
    // Categories" and becomes nullopt, while an id such as 7 is passed on as the filter. Real ids
    // therefore must not be negative.
    connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        const qint64 id = combo->itemData(index).toLongLong();
        selectCategory(id < 0 ? std::nullopt : std::optional<qint64>(id));
    });
    m_categoryCombos.push_back(combo);
    return frame;
}

QWidget *AdminProductsPage::makeStatusFilter()
{
    auto *frame = new TilloraInputFrame;
    frame->setObjectName(QStringLiteral("productsStatusFilterFrame"));
    m_statusCombo = new QComboBox;
    m_statusCombo->setObjectName(QStringLiteral("productsStatusFilter"));
    m_statusCombo->setFrame(false);
    m_statusCombo->setStyleSheet(
        QStringLiteral("QComboBox { background: transparent; border: none; padding: 0; }"));
    // refresh() selects these entries by position: 0 for all, 1 for active, 2 for inactive. Adding
    // or reordering entries means changing that mapping too.
    m_statusCombo->addItem(QStringLiteral("All Status"), QStringLiteral("all"));
    m_statusCombo->addItem(QStringLiteral("Active"), QStringLiteral("active"));
    m_statusCombo->addItem(QStringLiteral("Inactive"), QStringLiteral("inactive"));
    TilloraInputDecorationOptions decoration;
    decoration.prefixIcon = new TilloraIcon(QStringLiteral("filter_list"), 18, true);
    decoration.contentPadding = QMargins(10, 8, 10, 8);
    frame->setOptions(decoration);
    frame->setContent(m_statusCombo);
    frame->setHasContent(true);
    connect(m_statusCombo, &QComboBox::activated, this, [this](int index) {
        const QString value = m_statusCombo->itemData(index).toString();
        // Maps the three texts to an optional flag: "all" gives no value, "active" gives true, and
        // "inactive" gives false because it is not "active". A fourth value would also end up as
        // false.
        selectStatus(value == QStringLiteral("all")
                         ? std::nullopt
                         : std::optional<bool>(value == QStringLiteral("active")));
    });
    return frame;
}

// Makes one search field per body and records it in m_searchFields, the list the mirroring below
// walks through. The search itself waits for submitted; a changed text is only copied across.
TilloraTextField *AdminProductsPage::makeSearchField(const QString &name)
{
    TilloraTextField::Options options;
    options.hint = QStringLiteral("Search product...");
    options.prefixIcon = new TilloraIcon(QStringLiteral("search"), 18, true);
    options.contentPadding = QMargins(10, 10, 10, 10);
    auto *field = new TilloraTextField(options);
    field->setObjectName(name);
    if (QLineEdit *edit = field->lineEdit()) edit->setObjectName(name + QStringLiteral("Edit"));
    connect(field, &TilloraTextField::submitted, this,
            [this](const QString &text) { applyProductSearch(text); });
    // Both layouts' fields hold the same text.
    connect(field, &TilloraTextField::changed, this, [this, field](const QString &text) {
        if (m_updatingControls) return;
        // setText() on the other field can raise changed there as well. The flag makes that nested
        // call return at once, otherwise the two fields would keep answering each other. Typing
        // "tea" in the wide field writes "tea" to the narrow one and stops there.
        m_updatingControls = true;
        for (TilloraTextField *other : std::as_const(m_searchFields)) {
            if (other != field) other->setText(text);
        }
        m_updatingControls = false;
    });
    m_searchFields.push_back(field);
    return field;
}

QWidget *AdminProductsPage::buildFilterBar()
{
    auto *panel = borderedPanel(QStringLiteral("productsFilterBar"));
    // buildWideBody() centres the panel, so on a very wide window the filters stay together in the
    // middle instead of spreading out.
    panel->setMaximumWidth(1280);
    auto *flow = new TilloraFlowLayout(panel, 10);
    flow->setContentsMargins(12, 10, 12, 10);
    QWidget *category = makeCategoryFilter(QStringLiteral("productsCategoryFilter"));
    category->setFixedWidth(220);
    flow->addWidget(category);
    QWidget *search = makeSearchField(QStringLiteral("productsSearchField"));
    search->setFixedWidth(260);
    flow->addWidget(search);
    QWidget *status = makeStatusFilter();
    status->setFixedWidth(150);
    flow->addWidget(status);
    m_clearButton = new TilloraButton(
        QStringLiteral("Clear"), [this] { clearProductFilters(); }, TilloraButtonVariant::outline,
        QStringLiteral("clear"));
    m_clearButton->setObjectName(QStringLiteral("productsClearButton"));
    m_clearButton->setButtonHeight(38);
    flow->addWidget(m_clearButton);
    // Import and export depend on separate rights, and a button without its right is not created
    // at all. No member keeps these two, so refresh() has no state to update on them.
    if (m_options.canImport) {
        auto *upload = new TilloraButton(
            QStringLiteral("Upload Excel"), [this] { openImportDialog(); },
            TilloraButtonVariant::outline, QStringLiteral("upload"));
        upload->setObjectName(QStringLiteral("productsUploadExcelButton"));
        upload->setButtonHeight(38);
        flow->addWidget(upload);
    }
    if (m_options.canExport) {
        auto *exportButton = new TilloraButton(
            QStringLiteral("Export Excel"), [this] { exportExcel(); },
            TilloraButtonVariant::outline, QStringLiteral("grid_on"));
        exportButton->setObjectName(QStringLiteral("productsExportExcelButton"));
        exportButton->setButtonHeight(38);
        flow->addWidget(exportButton);
    }
    return panel;
}

// Called once for each body, with a prefix that keeps the object names apart: "products" gives
// "productsPrevPage" and "mobileProducts" gives "mobileProductsPrevPage". The buttons and the
// label go into shared lists, so refresh() updates both pagers in one pass.
QWidget *AdminProductsPage::buildPager(const QString &prefix)
{
    auto *pager = new QWidget;
    pager->setObjectName(prefix + QStringLiteral("Pager"));
    auto *row = new QHBoxLayout(pager);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *prev = new TilloraIconButton(QStringLiteral("chevron_left"), QStringLiteral("Prev"),
                                       [this] { goToPreviousPage(); });
    prev->setObjectName(prefix + QStringLiteral("PrevPage"));
    prev->setBoxSize(36);
    auto *label = mutedLabel(QString());
    label->setObjectName(prefix + QStringLiteral("PageLabel"));
    auto *next = new TilloraIconButton(QStringLiteral("chevron_right"), QStringLiteral("Next"),
                                       [this] { goToNextPage(); });
    next->setObjectName(prefix + QStringLiteral("NextPage"));
    next->setBoxSize(36);
    row->addWidget(prev);
    row->addWidget(label);
    row->addWidget(next);
    m_prevButtons.push_back(prev);
    m_nextButtons.push_back(next);
    m_pageLabels.push_back(label);
    return pager;
}

QWidget *AdminProductsPage::buildWideBody()
{
    auto *wide = new QWidget;
    wide->setObjectName(QStringLiteral("productsWideLayout"));
    m_subtitle = mutedLabel(QString(), 12.5, 500);
    m_subtitle->setObjectName(QStringLiteral("productsSubtitle"));
    m_subtitle->setContentsMargins(0, 0, 0, 0);

    auto *body = new QVBoxLayout(wide);
    body->setContentsMargins(8, 10, 16, 12);
    body->setSpacing(10);
    // The header's wide form has no subtitle line: the currency view's reads above the filters.
    body->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    body->addWidget(buildFilterBar(), 0, Qt::AlignHCenter);

    // The table, its loading state and its empty state share one bordered box.
    auto *box = borderedPanel(QStringLiteral("productsTableBox"));
    m_tableBox = box;
    auto *boxColumn = new QVBoxLayout(box);
    // One pixel on each side keeps the children from painting over the panel's border.
    boxColumn->setContentsMargins(1, 1, 1, 1);
    boxColumn->setSpacing(0);
    m_tableBar = new TilloraLoadingBar(3);
    m_tableBar->setObjectName(QStringLiteral("productsTableLoadingBar"));
    QSizePolicy keep = m_tableBar->sizePolicy();
    // The hidden bar keeps its three pixels of height, so the table does not jump each time a load
    // starts or ends. The narrow body does the same with its own bar.
    keep.setRetainSizeWhenHidden(true);
    m_tableBar->setSizePolicy(keep);
    boxColumn->addWidget(m_tableBar);
    m_tableStack = new QStackedWidget;
    m_tableLoading = new TilloraLoadingPanel(QStringLiteral("Loading products..."));
    m_tableLoading->setObjectName(QStringLiteral("productsTableLoading"));
    m_table = new ProductsTableView(m_model);
    m_table->setRights({m_options.canManage, m_options.canViewCost, m_options.canViewProfit});
    // The view reports just a row number, and the product is looked up in the model when the
    // signal arrives. The number must therefore be used at once and not stored across a reload.
    connect(m_table, &ProductsTableView::openRequested, this,
            [this](int row) { openEditor(m_model->productAt(row)); });
    connect(m_table, &ProductsTableView::sortRequested, this,
            [this](const QString &ordering) { setOrdering(ordering); });
    auto *empty = mutedLabel(QStringLiteral("No products found"), 14, 500);
    empty->setObjectName(QStringLiteral("productsTableEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    m_tableEmpty = empty;
    // refresh() chooses pages by pointer, so the order here only decides what shows before its
    // first run: a stacked widget starts on the first page added, which is the loading panel. The
    // narrow stack starts on its list instead.
    m_tableStack->addWidget(m_tableLoading);
    m_tableStack->addWidget(m_table);
    m_tableStack->addWidget(m_tableEmpty);
    m_tableFailure = new TilloraLoadFailurePanel(QStringLiteral("Could not load products"));
    m_tableFailure->setObjectName(QStringLiteral("productsTableFailure"));
    m_tableFailure->setOnRetry([this] { loadItems(false); });
    m_tableStack->addWidget(m_tableFailure);
    boxColumn->addWidget(m_tableStack, 1);
    body->addWidget(box, 1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    auto *texts = new QWidget;
    auto *textFlow = new TilloraFlowLayout(texts, 12);
    textFlow->setContentsMargins(0, 0, 0, 0);
    m_showingLabel = mutedLabel(QString(), 13, 500);
    m_showingLabel->setObjectName(QStringLiteral("productsShowing"));
    m_totalLabel = new TilloraLabel(QString(), tilloraTextStyle(13, 600),
                                    [] { return ProductsThemeColors::text(); });
    m_totalLabel->setObjectName(QStringLiteral("productsTotal"));
    textFlow->addWidget(m_showingLabel);
    textFlow->addWidget(m_totalLabel);
    footer->addWidget(texts, 1);
    footer->addWidget(buildPager(QStringLiteral("products")));
    auto *pageSize = borderedPanel(QStringLiteral("productsPageSize"));
    auto *pageSizeRow = new QHBoxLayout(pageSize);
    pageSizeRow->setContentsMargins(10, 6, 10, 6);
    // The text is fixed and not derived from kPageSize, so a change to that constant needs a
    // change here as well.
    pageSizeRow->addWidget(mutedLabel(QStringLiteral("50 / page"), 13, 500));
    footer->addWidget(pageSize);
    body->addLayout(footer);
    return wide;
}

QWidget *AdminProductsPage::buildNarrowBody()
{
    auto *narrow = new QWidget;
    narrow->setObjectName(QStringLiteral("productsNarrowLayout"));
    auto *column = new QVBoxLayout(narrow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *controls = new QVBoxLayout;
    controls->setContentsMargins(12, 10, 12, 8);
    controls->setSpacing(8);
    controls->addWidget(makeCategoryFilter(QStringLiteral("mobileCategoryFilter")));
    controls->addWidget(makeSearchField(QStringLiteral("mobileSearchField")));
    // A scan filters the list without typing into the search field: the code is shown here
    // with a way back to the whole list.
    m_mobileScanRow = new QWidget;
    m_mobileScanRow->setObjectName(QStringLiteral("mobileScannedSearch"));
    auto *scanRow = new QHBoxLayout(m_mobileScanRow);
    scanRow->setContentsMargins(0, 0, 0, 0);
    scanRow->setSpacing(8);
    m_mobileScanLabel = mutedLabel(QString(), 13, 500);
    m_mobileScanLabel->setObjectName(QStringLiteral("mobileScannedSearchText"));
    m_mobileScanLabel->setMaxLines(1);
    // An explicit minimum takes the place of the one derived from the text, so a long scanned code
    // cannot force the whole page wider.
    m_mobileScanLabel->setMinimumWidth(40);
    scanRow->addWidget(m_mobileScanLabel, 1);
    auto *clear = new TilloraButton(
        QStringLiteral("Clear"), [this] { clearProductFilters(); }, TilloraButtonVariant::outline,
        QStringLiteral("clear"));
    clear->setObjectName(QStringLiteral("mobileProductsClearButton"));
    clear->setButtonHeight(34);
    scanRow->addWidget(clear);
    // Hidden until refresh() finds a scanned code that is not blank.
    m_mobileScanRow->hide();
    controls->addWidget(m_mobileScanRow);
    column->addLayout(controls);

    m_mobileBar = new TilloraLoadingBar(3);
    m_mobileBar->setObjectName(QStringLiteral("mobileLoadingBar"));
    QSizePolicy keep = m_mobileBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_mobileBar->setSizePolicy(keep);
    column->addWidget(m_mobileBar);

    m_mobileStack = new QStackedWidget;
    m_mobileList = new ProductsMobileList(m_model);
    m_mobileList->setCanManage(m_options.canManage);
    m_mobileList->setShowMargin(canViewProfitMetrics());
    connect(m_mobileList, &ProductsMobileList::detailsRequested, this,
            [this](int row) { showMobileProductDetails(m_model->productAt(row)); });
    connect(m_mobileList, &ProductsMobileList::editRequested, this,
            [this](int row) { openEditor(m_model->productAt(row)); });
    m_mobileLoading = new TilloraLoadingPanel(QStringLiteral("Loading products..."));
    m_mobileLoading->setObjectName(QStringLiteral("mobileProductsLoading"));
    auto *empty = mutedLabel(QStringLiteral("No products found"), 14, 500);
    empty->setObjectName(QStringLiteral("mobileProductsEmpty"));
    empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty->setContentsMargins(0, 24, 0, 0);
    m_mobileEmpty = empty;
    m_mobileStack->addWidget(m_mobileList);
    m_mobileStack->addWidget(m_mobileLoading);
    m_mobileStack->addWidget(m_mobileEmpty);
    m_mobileFailure = new TilloraLoadFailurePanel(QStringLiteral("Could not load products"));
    m_mobileFailure->setObjectName(QStringLiteral("mobileProductsFailure"));
    m_mobileFailure->setOnRetry([this] { loadItems(false); });
    m_mobileStack->addWidget(m_mobileFailure);
    column->addWidget(m_mobileStack, 1);

    m_mobileFooter = new QWidget;
    m_mobileFooter->setObjectName(QStringLiteral("mobileProductsFooter"));
    auto *footer = new QHBoxLayout(m_mobileFooter);
    // Kept clear of the floating buttons at the right.
    footer->setContentsMargins(12, 6, 80, 10);
    m_mobileShowingLabel = mutedLabel(QString(), 13, 500);
    m_mobileShowingLabel->setObjectName(QStringLiteral("mobileProductsShowing"));
    m_mobileShowingLabel->setMinimumWidth(40);
    footer->addWidget(m_mobileShowingLabel, 1);
    footer->addWidget(buildPager(QStringLiteral("mobileProducts")));
    column->addWidget(m_mobileFooter);
    // The layout gives the footer its final place after relayout() has already run, so the page
    // watches the footer and places the button again whenever it moves, resizes or appears.
    m_mobileFooter->installEventFilter(this);
    return narrow;
}

// Replaces the narrow header when its subtitle has changed. The count is the total when that is at
// least 1 and otherwise the number of loaded rows, so 20 rows with a total of 0 read "20 products
// | " followed by the currency text.
void AdminProductsPage::rebuildNarrowHeader()
{
    const int n = m_totalCount >= 1 ? m_totalCount : m_model->rowCount();
    const QString subtitle =
        QString::number(n) + QStringLiteral(" products | ") + m_currency->subtitle();
    // refresh() comes here often, and an unchanged subtitle must not cost a new header widget each
    // time. The null test lets the first call through whatever the text is.
    if (m_narrowHeader && subtitle == m_narrowSubtitle) return;
    m_narrowSubtitle = subtitle;
    TilloraModuleHeader::Fields fields;
    fields.title = QStringLiteral("Products");
    fields.subtitle = subtitle;
    fields.desktop = false;
    fields.onMenu = [this] { openDrawer(); };
    fields.onRefresh = [this] { refreshProducts(); };
    m_narrowHeader = new TilloraModuleHeader(fields);
    m_narrowHeader->setObjectName(QStringLiteral("mobileProductsHeader"));
    // The frame takes both headers in one call, so the unchanged wide one has to be passed again.
    m_frame->setHeaders(m_wideHeader, m_narrowHeader);
}

// Refills each combo from m_categories and restores the selection by id, since positions shift
// when categories are added or removed.
void AdminProductsPage::refreshCategoryCombos()
{
    for (QComboBox *combo : std::as_const(m_categoryCombos)) {
        // Clearing and filling move the current index several times; blocking keeps those steps
        // from reaching listeners as if they were choices.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItem(QStringLiteral("All Categories"), qint64(-1));
        // Position 0 is "All Categories". It also remains selected when the chosen id is no longer
        // in the list, although m_selectedCategoryId is left as it is.
        int current = 0;
        for (const Category &c : std::as_const(m_categories)) {
            combo->addItem(c.name, c.id);
            // The entry was just appended, so its position is count() - 1: the first category,
            // added after the "All Categories" entry, sits at 1.
            if (m_selectedCategoryId && *m_selectedCategoryId == c.id) current = combo->count() - 1;
        }
        combo->setCurrentIndex(current);
    }
}

// Adapts the page to its size without reading filters or load state again. Both resizeEvent() and
// refresh() end up here, so it has to stay cheap and repeatable.
void AdminProductsPage::relayout()
{
    // The table pointer stands for "build() has run". A resize may arrive earlier, when the
    // widgets used below do not exist yet.
    if (!m_table) return;
    const bool desktop = isDesktop();
    m_layouts->setCurrentWidget(desktop ? m_wide : m_narrow);
    // The text is shortened from the full range text each time and not from what the label shows
    // now, so a wider label gets its lost words back. The floor of 40 matches the label's minimum
    // width and covers a label that has no real width yet.
    m_mobileShowingLabel->setPlainText(m_mobileShowingLabel->fontMetrics().elidedText(
        rangeText(false), Qt::ElideRight, std::max(40, m_mobileShowingLabel->width())));
    if (!desktop && !m_narrowHeader) rebuildNarrowHeader();
    // The narrow header has its own refresh action, so the floating one belongs to the wide
    // layout. This has to come before the placement below, which skips hidden buttons.
    if (m_refreshFab) m_refreshFab->setVisible(desktop);
    placeFloatingButtons();
}

// Copies the page's state into both bodies, the hidden one included, so switching layouts on a
// resize needs no second refresh.
void AdminProductsPage::refresh()
{
    if (!m_table) return;
    const bool desktop = isDesktop();

    // Filters.
    refreshCategoryCombos();
    {
        const QSignalBlocker block(m_statusCombo);
        // No filter gives 0, true gives 1 and false gives 2, the order in which makeStatusFilter()
        // adds its entries.
        m_statusCombo->setCurrentIndex(!m_activeFilter ? 0 : (*m_activeFilter ? 1 : 2));
    }
    m_clearButton->setEnabled(hasProductFilters());
    // A missing scan and a blank one are treated alike: both give an empty text, and the row with
    // its Clear button is hidden.
    const QString scanned = m_scannedSearch.value_or(QString()).trimmed();
    m_mobileScanLabel->setPlainText(QStringLiteral("Scanned: ") + scanned);
    m_mobileScanRow->setVisible(!scanned.isEmpty());

    // Table and list.
    const bool hasRows = m_model->rowCount() > 0;
    // A failure takes over the view only when loading has stopped and there are no rows. If a
    // reload fails while rows are present, those rows stay on screen.
    const bool failed = m_loadFailure && !m_loading && !hasRows;
    m_tableFailure->setMessage(m_loadFailure.value_or(QString()));
    m_mobileFailure->setMessage(m_loadFailure.value_or(QString()));
    // The tests run in order: failure first, then the loading panel for a first load without rows,
    // then the table, and the empty text for a finished load that found nothing.
    m_tableStack->setCurrentWidget(failed                  ? m_tableFailure
                                   : !hasRows && m_loading ? m_tableLoading
                                   : hasRows || m_loading  ? static_cast<QWidget *>(m_table)
                                                           : m_tableEmpty);
    // Read after the stack has been switched, because it asks which page is current. A load
    // without rows shows the loading panel, so the thin bar is kept for reloads over existing
    // rows.
    m_tableBar->setVisible(m_loading && (hasRows || m_tableStack->currentWidget() == m_table));
    // The order of tests differs from the table's, but the outcome agrees, since failed already
    // implies that there are no rows and no load is running.
    m_mobileStack->setCurrentWidget(hasRows     ? static_cast<QWidget *>(m_mobileList)
                                    : m_loading ? m_mobileLoading
                                    : failed    ? static_cast<QWidget *>(m_mobileFailure)
                                                : m_mobileEmpty);
    m_mobileBar->setVisible(m_loading);
    m_mobileFooter->setVisible(hasRows);
    m_table->setNativeColumn(m_currency->nativeSellingCurrency().has_value());
    m_table->setOrdering(m_ordering);

    // Pager and footers.
    const QString pageText = m_totalCount < 1
                                 ? QStringLiteral("Page ") + QString::number(m_page)
                                 : QStringLiteral("Page %1 of %2").arg(m_page).arg(pageCount());
    for (TilloraLabel *label : std::as_const(m_pageLabels))
        label->setPlainText(pageText);
    // The handler itself carries the state: an empty function leaves the button with nothing to
    // call on the first or last page, so it must be set again after every page change.
    for (TilloraIconButton *prev : std::as_const(m_prevButtons))
        prev->setOnPressed(canGoToPreviousPage()
                               ? std::function<void()>([this] { goToPreviousPage(); })
                               : std::function<void()>());
    for (TilloraIconButton *next : std::as_const(m_nextButtons))
        next->setOnPressed(canGoToNextPage() ? std::function<void()>([this] { goToNextPage(); })
                                             : std::function<void()>());
    m_showingLabel->setPlainText(failed ? QString() : rangeText());
    // Without a known total, the count is the rows before this page plus those on it. With a page
    // size of 50, page 3 holding 7 rows gives 100 + 7 = 107. An unpaged list has no rows before
    // it.
    const int offset = m_unpaged ? 0 : (m_page - 1) * kPageSize;
    const int total = m_totalCount > 0 ? m_totalCount : offset + m_model->rowCount();
    m_totalLabel->setPlainText(
        failed ? QString() : QStringLiteral("Total Products: ") + QString::number(total));

    // Header texts and the sidebar's selection.
    m_subtitle->setPlainText(m_currency->subtitle());
    // A wide page that has never been narrow skips this work. Once a narrow header exists it is
    // kept current even while hidden.
    if (!desktop || m_narrowHeader) rebuildNarrowHeader();
    const bool allSelected = !m_selectedCategoryId.has_value();
    for (const TilloraSidebarItem &item : m_frame->entries()) {
        // The entry is found by its title, so this text must equal the one in sidebarItems();
        // otherwise the highlight would stop following the category. The list is rebuilt only when
        // the flag is out of date.
        if (item.title == QStringLiteral("All Products") && item.selected != allSelected) {
            m_frame->setEntries(sidebarItems());
            break;
        }
    }

    // Comes after the visibility changes above, because the footer and the buttons shown decide
    // where things are placed. Listeners of stateChanged() then find the page fully updated.
    relayout();
    Q_EMIT stateChanged();
}

// Reserves room for the floating buttons in the visible body, then stacks them upwards from the
// lower right corner. It may run many times in a row, so margins and heights are written only when
// they differ.
void AdminProductsPage::placeFloatingButtons()
{
    constexpr int kEdge = 20; // from the page's right edge
    constexpr int kGap = 12;  // between the buttons and the content
    const bool desktop = isDesktop();
    int widest = 0;
    for (QWidget *fab : {m_newProductFab, m_refreshFab}) {
        // isVisibleTo() tells whether a button would show once the page does, so the space is also
        // right before the page first appears. With no such button, widest stays 0.
        if (fab && fab->isVisibleTo(this)) widest = std::max(widest, fab->width());
    }
    if (desktop) {
        // The buttons stand in a column of their own right of the table and its footer.
        if (auto *body = qobject_cast<QBoxLayout *>(m_wide->layout())) {
            // Space between the wide body's right edge and the page's right edge. It already lies
            // outside the table, so it is taken off the margin that the buttons need.
            const int outside = width() - m_wide->mapTo(this, QPoint(m_wide->width(), 0)).x();
            // For a button 52 wide and 16 pixels outside, the margin is 20 + 52 + 12 - 16 = 68. It
            // never falls below 16, the margin set in buildWideBody().
            const int right = widest > 0 ? std::max(16, kEdge + widest + kGap - outside) : 16;
            const QMargins m = body->contentsMargins();
            if (m.right() != right) body->setContentsMargins(m.left(), m.top(), right, m.bottom());
        }
    } else if (widest > 0) {
        // The button sits in the footer's right end, clear of the cards above and the pager.
        const int needed = widest + 2 * 8;
        // Raising the height resizes the footer, which brings eventFilter() back here. The
        // comparison ends that circle on the second pass.
        if (m_mobileFooter->minimumHeight() != needed) m_mobileFooter->setMinimumHeight(needed);
        if (auto *footer = m_mobileFooter->layout()) {
            const QMargins m = footer->contentsMargins();
            if (m.right() != kEdge + widest + kGap)
                footer->setContentsMargins(m.left(), m.top(), kEdge + widest + kGap, m.bottom());
        }
    }
    int bottom = height() - (desktop ? 58 : 14);
    if (!desktop && m_mobileFooter->isVisibleTo(this)) {
        const QRect footer(m_mobileFooter->mapTo(this, QPoint(0, 0)), m_mobileFooter->size());
        // QRect::bottom() is one less than the true edge, hence the + 1. The rest centres a round
        // button in the footer: with a height of 68 and a button of 52, its lower edge sits 8
        // pixels above the footer's.
        bottom = footer.bottom() + 1 - (footer.height() - widest) / 2;
    }
    for (QWidget *fab : {m_newProductFab, m_refreshFab}) {
        if (!fab || !fab->isVisibleTo(this)) continue;
        // On a wide page 800 high, bottom starts at 742. A first button 52 high has its top at
        // 690, bottom then becomes 678, and the second one has its top at 626. The list order puts
        // New Product lowest.
        fab->move(width() - fab->width() - kEdge, bottom - fab->height());
        fab->raise();
        bottom -= fab->height() + kGap;
    }
}

// Only observes the footer. The event goes on to the base class, so the footer still handles it as
// usual.
bool AdminProductsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mobileFooter &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Show))
        placeFloatingButtons();
    return QWidget::eventFilter(watched, event);
}

void AdminProductsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size changes where things go, never what they show.
    relayout();
}

} // namespace mirvanto

#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/products/models/category.h"
#include "features/admin/products/models/product.h"
#include "features/admin/products/products_frame_options.h"
#include "features/admin/products/products_service.h"
#include "shared/widgets/tillora_keyboard_wedge.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QKeyEvent;
class QStackedWidget;
class QVBoxLayout;

namespace mirvanto {

class TilloraLoadFailurePanel;

class TilloraTitledDialog;
class ProductsCurrencyView;
class ProductsMobileList;
class ProductsTableModel;
class ProductsTableView;
class TilloraButton;
class TilloraIconButton;
class TilloraLabel;
class TilloraLoadingBar;
class TilloraModuleFrame;
class TilloraModuleHeader;
class TilloraTextField;
struct TilloraSidebarItem;

// The rights and the setting the products page opens with.
struct AdminProductsPageOptions
{
    bool canManage = true;       // create and edit products, create categories
    bool canImport = true;       // "Upload Excel"
    bool canExport = true;       // "Export Excel"
    bool canViewCost = true;     // cost figures; the importer's cost column
    bool canViewProfit = true;   // profit and margin, together with canViewCost
    bool showDataQuality = true; // the "Data Quality" entry (also needs canManage)
    bool employeeMode = false;   // the currency view's native price
    QString homeRoute = QStringLiteral("/admin");

    // The admin workspace: every right.
    static AdminProductsPageOptions admin() { return {}; }
    // The employee workspace, from the employee's permission codes.
    static AdminProductsPageOptions employee(const QStringList &permissionCodes, bool fullAccess);
};

// The screen of the product catalogue ("/admin/products", "/employee/products"): a sidebar of
// actions, a filter bar, the current page of products (a table on windows of 1000 px or more,
// a list of cards below), a pager and floating buttons. From it the user creates categories,
// opens products in the editor, exports the catalogue and imports products from a workbook.
//
// Loads overlap freely (typing, paging and scanning start new loads); each reply is applied
// only when it belongs to the newest load and the page still exists. A barcode scanner that
// types like a keyboard works without clicking into the search field: a fast burst of
// printable characters with no text field focused becomes the search.
class AdminProductsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    static constexpr int kDesktopWidth = kProductsDesktopWidth;
    static constexpr int kDrawerDelayMs = kProductsDrawerDelayMs;

    explicit AdminProductsPage(AdminProductsPageOptions options = {}, QWidget *parent = nullptr);
    ~AdminProductsPage() override;

    const AdminProductsPageOptions &options() const { return m_options; }
    bool canViewProfitMetrics() const { return m_options.canViewCost && m_options.canViewProfit; }

    // ---- State ---------------------------------------------------------------------------
    std::optional<qint64> selectedCategoryId() const { return m_selectedCategoryId; }
    std::optional<bool> activeFilter() const { return m_activeFilter; }
    QString searchQuery() const { return m_searchQuery; }
    std::optional<QString> scannedSearch() const { return m_scannedSearch; }
    QString ordering() const { return m_ordering; }
    int page() const { return m_page; }
    int totalCount() const { return m_totalCount; }
    bool hasNext() const { return m_hasNext; }
    // Why the last list load failed (shown in place of the list); none after a success.
    std::optional<QString> loadFailure() const { return m_loadFailure; }
    bool isLoading() const { return m_loading; }
    const QList<Category> &categories() const { return m_categories; }
    bool productImagesEnabled() const { return m_productImagesEnabled; }
    bool isDesktop() const;
    TilloraModuleFrame *frame() const { return m_frame; }
    // The search the server gets: the scanned code, else the typed search.
    QString effectiveProductSearch() const;
    // Some filter differs from the start (a category, a search, a scan, a status other than
    // active-only).
    bool hasProductFilters() const;
    int pageCount() const;
    bool canGoToPreviousPage() const;
    bool canGoToNextPage() const;
    QString categoryName(const std::optional<qint64> &id) const;
    // "Showing 1 to 50 of 120 products".
    QString rangeText(bool withNoun = true) const;

    ProductsTableModel *tableModel() const { return m_model; }
    ProductsTableView *tableView() const { return m_table; }
    ProductsMobileList *mobileList() const { return m_mobileList; }
    ProductsCurrencyView *currencyView() const { return m_currency; }
    // The page's barcode scanner (one keyboard wedge over its window and its dialogs).
    TilloraKeyboardWedge *scanner() const { return m_scan; }

    // ---- Operations ------------------------------------------------------------------------
    QCoro::Task<> loadItems(bool resetPage = false, bool scrollToTop = true);
    QCoro::Task<> loadCategories(bool force = false);
    QCoro::Task<> refreshProducts();
    QCoro::Task<> clearProductFilters();
    void applyProductSearch(const QString &text);
    void applyScannedProductSearch(const QString &code);
    // The category filter (none: all categories); the status filter stays.
    void selectCategory(std::optional<qint64> id);
    // The status filter (none: all); the category filter is cleared.
    void selectStatus(std::optional<bool> active);
    // A new ordering, from page 1.
    void setOrdering(const QString &ordering);
    void goToPreviousPage();
    void goToNextPage();
    // True when a category was created.
    QCoro::Task<bool> createCategoryDialog();
    QCoro::Task<> exportExcel();
    QCoro::Task<> openImportDialog();
    void backHome();
    void openDataQuality();
    QCoro::Task<> showMobileProductDetails(Product product);

    // ---- The product editor's place ---------------------------------------------------------
    // Opens the editor on a product, or on a new one. The editor connects to the signals below
    // and reports itself open with setEditorOpen(), so scans go to it meanwhile.
    void openEditor(const Product &product);
    void openNewProduct();
    void setEditorOpen(bool open);
    bool isEditorOpen() const { return m_editorOpen; }
    // The editor's own barcode field: what the scanner typed there is kept.
    void setEditorBarcodeField(QWidget *field);
    // What a scan does while the editor is open (with the burst test: the whole code within
    // 420 ms at no more than 55 ms a key).
    void setEditorBarcodeHandler(std::function<void(const QString &)> handler);

    // What the page's scanner does with a key event of its window: true when it took it.
    bool handleBarcodeKey(QKeyEvent *event);

    // The scanner of the page: a burst of printable characters with no more than 120 ms between
    // keys and at least 4 of them, ended by Enter, Tab or a quiet spell of 120 ms.
    static constexpr int kScanKeyGapMs = 120;
    static constexpr int kScanMinLength = 4;
    static constexpr int kScanBurstLimitMs = 420;
    static constexpr double kScanBurstPaceMs = 55.0;
    static TilloraKeyboardWedge::Settings scanSettings(bool editorOpen,
                                                       QWidget *editorBarcodeField);

    // Tests: the moment the export's file name is made from (none: now).
    static void setClockForTests(std::function<QDateTime()> clock);

Q_SIGNALS:
    void editProductRequested(const mirvanto::Product &product);
    void newProductRequested();
    // Every state change the page shows (tests wait on it).
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Follows the footer the narrow layout's button sits in.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> initializePage();
    QCoro::Task<> loadProductImageSetting();
    void onScanned(const QString &code);
    void openDrawer();

    void build();
    QWidget *buildWideBody();
    QWidget *buildNarrowBody();
    QWidget *buildFilterBar();
    QWidget *buildPager(const QString &prefix);
    QWidget *makeCategoryFilter(const QString &name);
    QWidget *makeStatusFilter();
    TilloraTextField *makeSearchField(const QString &name);
    QList<TilloraSidebarItem> sidebarItems();
    void rebuildNarrowHeader();
    // Everything the page shows, from its state (then relayout()).
    void refresh();
    // What depends on the size only: the wide or narrow body, the floating buttons, elided texts.
    void relayout();
    void refreshCategoryCombos();
    void placeFloatingButtons();
    void snack(const QString &text, bool error = false, bool warning = false);

    AdminProductsPageOptions m_options;
    ProductsService m_service;

    std::optional<qint64> m_selectedCategoryId;
    std::optional<bool> m_activeFilter = true;
    QString m_searchQuery;
    std::optional<QString> m_scannedSearch;
    QString m_ordering = QStringLiteral("-created_at");
    int m_page = 1;
    int m_totalCount = 0;
    bool m_hasNext = false;
    bool m_unpaged = false; // the last reply held every row, more than a page
    QList<Category> m_categories;
    bool m_loading = false;
    LoadSerial m_itemsLoads;
    LoadSerial m_categoryLoads;
    bool m_productImagesEnabled = false;
    bool m_editorOpen = false;
    bool m_exporting = false; // one export at a time: a double press fetches once
    QPointer<QWidget> m_editorBarcodeField;
    std::function<void(const QString &)> m_editorBarcodeHandler;
    bool m_updatingControls = false;

    ProductsCurrencyView *m_currency = nullptr;
    TilloraKeyboardWedge *m_scan = nullptr;
    ProductsTableModel *m_model = nullptr;

    QStackedWidget *m_layouts = nullptr;
    QWidget *m_wide = nullptr;
    QWidget *m_narrow = nullptr;
    TilloraModuleFrame *m_frame = nullptr;
    TilloraModuleHeader *m_wideHeader = nullptr;
    TilloraLabel *m_subtitle = nullptr;
    QPointer<TilloraModuleHeader> m_narrowHeader;
    QString m_narrowSubtitle;
    ProductsTableView *m_table = nullptr;
    QStackedWidget *m_tableStack = nullptr;
    QWidget *m_tableLoading = nullptr;
    QWidget *m_tableEmpty = nullptr;
    TilloraLoadFailurePanel *m_tableFailure = nullptr;
    QWidget *m_tableBox = nullptr;
    TilloraLoadingBar *m_tableBar = nullptr;
    ProductsMobileList *m_mobileList = nullptr;
    QStackedWidget *m_mobileStack = nullptr;
    QWidget *m_mobileLoading = nullptr;
    QWidget *m_mobileEmpty = nullptr;
    TilloraLoadFailurePanel *m_mobileFailure = nullptr;
    // Why the last list load failed; none once a load succeeded.
    std::optional<QString> m_loadFailure;
    TilloraLoadingBar *m_mobileBar = nullptr;
    QList<QComboBox *> m_categoryCombos;
    QComboBox *m_statusCombo = nullptr;
    QList<TilloraTextField *> m_searchFields;
    TilloraButton *m_clearButton = nullptr;
    // The narrow layout's line for a scanned search: the code and its own "Clear".
    QWidget *m_mobileScanRow = nullptr;
    TilloraLabel *m_mobileScanLabel = nullptr;
    QList<TilloraIconButton *> m_prevButtons;
    QList<TilloraIconButton *> m_nextButtons;
    QList<TilloraLabel *> m_pageLabels;
    TilloraLabel *m_showingLabel = nullptr;
    TilloraLabel *m_totalLabel = nullptr;
    TilloraLabel *m_mobileShowingLabel = nullptr;
    QWidget *m_mobileFooter = nullptr;
    QWidget *m_refreshFab = nullptr;
    QWidget *m_newProductFab = nullptr;
};

} // namespace mirvanto

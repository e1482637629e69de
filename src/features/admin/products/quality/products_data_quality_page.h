#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/products/models/category.h"
#include "features/admin/products/models/product.h"
#include "features/admin/products/products_frame_options.h"
#include "features/admin/products/products_service.h"
#include "features/admin/products/quality/product_quality_rules.h"
#include "features/admin/products/quality/quality_rows_model.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTableView;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;
class TilloraLoadFailurePanel;
class TilloraLoadingPanel;
class TilloraModuleHeader;
class TilloraModuleFrame;
struct TilloraSidebarItem;

// "/admin/products/data-quality": the whole catalogue checked against the data-quality rules,
// the products with issues listed errors first, with search, severity and issue filters, totals,
// and a quick-fix editor per row whose save updates the row without a reload. A table with the
// sidebar beside it on windows of 1000 px or more; cards under a header with a drawer below.
class ProductsDataQualityPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDesktopWidth = kProductsDesktopWidth;
    static constexpr int kDrawerDelayMs = kProductsDrawerDelayMs;

    explicit ProductsDataQualityPage(QWidget *parent = nullptr);
    ~ProductsDataQualityPage() override;

    QCoro::Task<> load();
    // The quick-fix editor of a product; completes when it closes.
    QCoro::Task<> openEditor(Product product);

    const QList<Product> &products() const { return m_products; }
    QList<QualityRow> qualityRows() const;
    bool isLoading() const { return m_loading; }
    // Why the last load failed, shown with Retry in place of the rows; none after a good one.
    const std::optional<QString> &loadFailure() const { return m_loadFailure; }
    bool isDesktop() const { return width() >= kDesktopWidth; }
    bool imagesEnabled() const { return m_imagesEnabled; }
    QTableView *table() const { return m_table; }
    QListView *cards() const { return m_cards; }
    QualityRowsModel *model() const { return m_model; }
    TilloraModuleFrame *frame() const { return m_frame; }
    QString footerText() const;
    // "Selling (USD)" and the cost label of the quick fix use this code.
    QString priceCurrencyLabel() const;
    // The amount with two decimals and grouping after the base currency's symbol: "$1,234.50".
    QString money(const Decimal &amount) const;

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    ProductQualityRules::Filters filters() const;
    QList<TilloraSidebarItem> sidebarItems();
    void goToProducts();
    void scrollToTop();
    void placeRefreshButton();

    ProductsService m_service;
    QList<Product> m_products;
    QList<Category> m_categories;
    bool m_loading = true;
    std::optional<QString> m_loadFailure;
    LoadSerial m_loads;
    bool m_saving = false;
    bool m_imagesEnabled = false;
    QString m_baseCurrency; // the business's, once read; blank while not known
    QMap<QString, QString> m_currencySymbols;
    std::optional<QString> m_baseCurrencySymbol;
    QString m_search;
    QTimer m_searchDebounce;

    QualityRowsModel *m_model = nullptr;
    TilloraModuleHeader *m_wideHeader = nullptr;
    TilloraModuleHeader *m_narrowHeader = nullptr;
    TilloraModuleFrame *m_frame = nullptr;
    QLineEdit *m_searchField = nullptr;
    QComboBox *m_severity = nullptr;
    QComboBox *m_issue = nullptr;
    TilloraLoadFailurePanel *m_failurePanel = nullptr;
    TilloraButton *m_clear = nullptr;
    QStackedWidget *m_stack = nullptr;
    TilloraLoadingPanel *m_loadingPanel = nullptr;
    QWidget *m_statePanel = nullptr;
    QLabel *m_stateIcon = nullptr;
    TilloraLabel *m_stateTitle = nullptr;
    TilloraLabel *m_stateText = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    TilloraLabel *m_footer = nullptr;
    TilloraLabel *m_footerErrors = nullptr;
    TilloraLabel *m_footerWarnings = nullptr;
    TilloraLabel *m_footerWithErrors = nullptr;
    QWidget *m_refreshButton = nullptr;
};

} // namespace mirvanto

#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/sales/picker/picked_line.h"
#include "features/admin/sales/picker/picker_search_index.h"
#include "features/admin/sales/picker/picker_table_prefs.h"
#include "shared/ui/tillora_dialog_shell.h"
#include "shared/widgets/product_picker.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QStackedWidget;
class QTabBar;
class QTableView;
class QModelIndex;

namespace mirvanto {

class PickerTableModel;
class TilloraButton;
class TilloraKeyboardWedge;
class TilloraLoadFailurePanel;
class TilloraLoadingBar;
class TilloraTextField;

// The product and service picker: a modal dialog over the window with the products (and the
// service items, or a caller's tab), searched locally on every keystroke and on the server
// 250 ms after the last one, priced in a display currency of the user's choice. It closes with
// a picked-line record (PickedLine), an extra tab's map, or nothing. A barcode scanner typing
// into it picks the scanned product at once.
class PickItemsDialog : public TilloraDialogShell, public ProductPickerHost
{
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 250;
    static constexpr int kCompactWidth = 700;

    PickItemsDialog(QWidget *context, PickItemsOptions options);
    ~PickItemsDialog() override;

    // Closing stops the pending server search and removes a hover preview.
    void done(int result) override;

    const PickItemsOptions &options() const { return m_options; }
    // The record the dialog closed with.
    std::optional<QJsonObject> result() const { return m_result; }
    // Closes the dialog (accepted) with `record`.
    void finishWith(const QJsonObject &record) override;

    // ---- State --------------------------------------------------------------------------
    bool hasExtraTab() const;
    bool hasServiceTab() const;
    int tabCount() const;
    int currentTab() const;
    void setCurrentTab(int index);
    bool isCompact() const;
    QString viewCurrency() const { return m_viewCurrency; }
    QStringList currencyCodes() const { return m_currencyCodes; }
    // Units of the display currency per backend base unit, for display (a rate from the other
    // way's quote is shown as its inverse; prices are converted with the quote itself).
    std::optional<Decimal> fxRate() const;
    // The rate as the server gave it and how it converts a base price.
    std::optional<Decimal> fxQuote() const { return m_fxRate; }
    Decimal::RateDirection fxDirection() const { return m_fxDirection; }
    std::optional<qint64> businessId() const { return m_businessId; }
    bool isLoadingProducts() const { return m_loadingProducts; }
    bool isLoadingServices() const { return m_loadingServices; }
    bool isRefreshing() const { return m_refreshingProducts > 0 || m_refreshingServices > 0; }
    bool isAdding() const { return m_adding; }
    bool isScanning() const { return m_scanning; }
    const QList<QJsonObject> &allProducts() const { return m_allProducts; }
    const QList<QJsonObject> &products() const { return m_products; }
    const QList<QJsonObject> &services() const { return m_services; }
    const PickerTablePrefs &prefs() const { return m_prefs; }
    bool showImages() const { return m_showImages; }
    PickerTableModel *productModel() const { return m_productModel; }
    PickerTableModel *serviceModel() const { return m_serviceModel; }
    TilloraKeyboardWedge *scanner() const { return m_scanner; }
    QString searchText() const;
    void setSearchText(const QString &text);

    // ---- Actions ------------------------------------------------------------------------
    void setViewCurrency(const QString &code);
    // Selects the shown row and picks it (one tap picks and closes).
    void pickProductRow(int row);
    void pickServiceRow(int row);
    QCoro::Task<> addSelectedItem();
    QCoro::Task<> serverRefreshProducts();
    QCoro::Task<> serverRefreshServices();
    QCoro::Task<> openCustomize();
    QCoro::Task<> openRegisterProduct();
    // New table preferences: stored, then the tables follow.
    void applyPrefs(const PickerTablePrefs &prefs);

    // ---- Texts --------------------------------------------------------------------------
    // A raw price in the display currency (with a usable rate) or the backend base; "—" when
    // it is not a number.
    QString priceView(const QJsonValue &raw) const;
    QString formatMoney(const QString &code, Decimal amount) const;
    static QString formatQuantity(const QJsonValue &value);
    // The absolute address of a product row's picture; "" when it has none.
    static QString productImageUrl(const QJsonObject &row);
    // 12 when max is below 12, else value clamped into 12..max.
    static double clampPreviewPosition(double value, double max);
    // The codes trimmed and upper-cased, blanks and repeats left out.
    static QStringList knownCodes(const QStringList &codes);
    // "FX 1 USD = 8,500 SLSH • 2025-01-31", or "" without a rate.
    QString fxChipText() const;

Q_SIGNALS:
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void redraw();
    void relayout();
    void rebuildColumns();
    void applyLocalFilterProducts();
    void applyLocalFilterServices();
    void onQueryChanged();
    void onTabChanged();
    void onScanned(const QString &code);
    void onRowClicked(bool products, const QModelIndex &index);
    void showHoverPreview(const QModelIndex &index);
    void hideHoverPreview();
    void openImagePreview(const QJsonObject &row);
    PickedLine::Context lineContext() const;

    QCoro::Task<> loadProducts();
    QCoro::Task<> initServices();
    QCoro::Task<> loadServices();
    QCoro::Task<> loadCurrencySettings();
    QCoro::Task<> loadProductImageSetting();
    QCoro::Task<> loadFxIfNeeded();
    QCoro::Task<> returnProduct(QJsonObject row);
    QCoro::Task<> lookupScan(QString code);
    QCoro::Task<std::optional<qint64>> resolveBusinessIdFromContext();
    QCoro::Task<std::optional<qint64>> resolveBusinessIdFromWarehouse(qint64 warehouseId);
    QString normalizeViewCurrency(const QString &code) const;
    void clearRate();

    PickItemsOptions m_options;
    std::optional<QJsonObject> m_result;

    PickerTablePrefs m_prefs;
    bool m_showImages = false;
    QString m_viewCurrency;      // blank while no currency is known
    QStringList m_currencyCodes; // never a blank code; empty while none is known
    QMap<QString, QString> m_currencySymbols;
    bool m_autoDisplayCurrency = true;
    std::optional<Decimal> m_fxRate;
    Decimal::RateDirection m_fxDirection = Decimal::RateDirection::Multiply;
    std::optional<QString> m_fxCurrency;
    QDateTime m_fxAsOf;
    std::optional<qint64> m_businessId;

    bool m_loadingProducts = false;
    int m_refreshingProducts = 0;
    std::optional<QString> m_productsError;
    QList<QJsonObject> m_allProducts;
    PickerSearchIndex m_productIndex{PickerSearchIndex::Kind::Products};
    // The index is built at the first search after the rows changed.
    bool m_productIndexStale = true;
    QList<QJsonObject> m_products;
    std::optional<QJsonObject> m_selectedProduct;

    bool m_loadingServices = false;
    int m_refreshingServices = 0;
    std::optional<QString> m_servicesError;
    QList<QJsonObject> m_allServices;
    PickerSearchIndex m_serviceIndex{PickerSearchIndex::Kind::Services};
    QList<QJsonObject> m_services;
    std::optional<QJsonObject> m_selectedService;

    bool m_adding = false;
    // A scanned code is being looked up (a second scan waits for its end).
    bool m_scanning = false;
    LoadSerial m_productSearches;
    LoadSerial m_serviceSearches;
    LoadSerial m_fxLoads;
    QTimer m_searchDebounce;

    // Widgets.
    QWidget *m_body = nullptr;
    QLabel *m_title = nullptr;
    QComboBox *m_currencyBox = nullptr;
    QLabel *m_fxChip = nullptr;
    QLabel *m_fxChipLine = nullptr;
    TilloraLoadingBar *m_refreshBar = nullptr;
    QTabBar *m_tabs = nullptr;
    QWidget *m_searchArea = nullptr;
    TilloraTextField *m_search = nullptr;
    QLabel *m_noBusinessNote = nullptr;
    TilloraButton *m_registerButton = nullptr;
    QStackedWidget *m_pages = nullptr;
    QStackedWidget *m_productPage = nullptr;
    QStackedWidget *m_servicePage = nullptr;
    QWidget *m_extraPage = nullptr;
    TilloraLoadFailurePanel *m_productsFailure = nullptr;
    TilloraLoadFailurePanel *m_servicesFailure = nullptr;
    QTableView *m_productTable = nullptr;
    QTableView *m_serviceTable = nullptr;
    PickerTableModel *m_productModel = nullptr;
    PickerTableModel *m_serviceModel = nullptr;
    TilloraButton *m_refreshButton = nullptr;
    TilloraButton *m_addButton = nullptr;
    QPointer<QWidget> m_hoverCard;
    int m_hoverRow = -1;
    TilloraKeyboardWedge *m_scanner = nullptr;
};

// Opens the picker over `context` and completes with what it closed with: a picked-line record,
// an extra tab's map, or none. What the app installs as showPickProductDialog
// (shared/widgets/product_picker.h), which every editor calls.
QCoro::Task<std::optional<QJsonObject>> openPickItemsDialog(QWidget *context,
                                                            PickItemsOptions options);

} // namespace mirvanto

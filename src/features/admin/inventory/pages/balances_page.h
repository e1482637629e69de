#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/inventory/inventory_error_panel.h"
#include "features/admin/inventory/pages/balance_rules.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QGridLayout;
class QVBoxLayout;
class QVariantAnimation;

namespace mirvanto {

class InventoryFilterSelect;
class InventoryRowsModel;
class InventoryRowsView;
class TilloraButton;
class TilloraIconButton;
class TilloraLabel;
class TilloraLoadingBar;
class TilloraTextField;

// The stock on hand: every balance of every warehouse, loaded at once and then filtered on the
// client by warehouse, category, search and the view its summary cards select (stock value,
// low stock, out of stock, expired, near expiry). Cost figures only with cost view. Loads when
// it is created; the newest load wins.
class BalancesPage : public QWidget
{
    Q_OBJECT
public:
    using BalanceView = balance_rules::BalanceView;

    BalancesPage(std::optional<qint64> warehouseId, bool canViewCost, QWidget *parent = nullptr);
    ~BalancesPage() override;

    bool canViewCost() const { return m_canViewCost; }
    // Rebuilds the cost columns and card; without cost view the stock-value view goes.
    void setCanViewCost(bool canViewCost);
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<QJsonObject> &warehouses() const { return m_warehouses; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    std::optional<qint64> selectedWarehouse() const { return m_warehouseId; }
    std::optional<qint64> selectedCategory() const { return m_categoryId; }
    BalanceView view() const { return m_view; }
    bool isNarrowLayout() const { return m_narrow; }

    void selectWarehouse(std::optional<qint64> warehouseId);
    void selectCategory(std::optional<qint64> categoryId);
    // Selects the card's view; the view already selected goes back to all rows.
    void selectView(BalanceView view);
    void setSearchText(const QString &text);

    QList<QJsonObject> scopedRows() const;
    QList<QJsonObject> filteredRows() const;
    // The figure on the card of `view` as shown.
    QString cardFigure(BalanceView view) const;
    QString footerText() const;
    InventoryRowsModel *model() const { return m_model; }
    InventoryRowsView *rowsView() const { return m_rowsView; }

    QCoro::Task<> load();
    // Clears warehouse, category, view and search, then loads.
    QCoro::Task<> clear();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildCards();
    void placeCards();
    void placeControls();
    void refreshSelectors();
    void refreshFiltered();
    void showBody();
    void setFiltersShown(bool shown);
    QList<struct InventoryColumn> columns() const;
    QPixmap imageOf(const QJsonObject &row);

    bool m_canViewCost = false;
    QList<QJsonObject> m_warehouses;
    QList<QJsonObject> m_rows;
    std::optional<qint64> m_warehouseId;
    std::optional<qint64> m_categoryId;
    BalanceView m_view = BalanceView::all;
    QString m_search;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_narrow = false;
    bool m_filtersShown = true;
    int m_lastScroll = 0;
    LoadSerial m_loads;
    QSet<QString> m_imagesAsked;
    bool m_imageRefreshQueued = false;

    QWidget *m_filterArea = nullptr;
    QWidget *m_controls = nullptr;
    QWidget *m_controlsPanel = nullptr;
    InventoryFilterSelect *m_warehouse = nullptr;
    InventoryFilterSelect *m_category = nullptr;
    TilloraTextField *m_searchField = nullptr;
    TilloraButton *m_clear = nullptr;
    TilloraIconButton *m_refresh = nullptr;
    QWidget *m_cardsHolder = nullptr;
    QGridLayout *m_cardsGrid = nullptr;
    QList<QWidget *> m_cards;
    QWidget *m_bodyHolder = nullptr;
    TilloraLoadingBar *m_loadingBar = nullptr;
    InventoryLoadStates m_states;
    QWidget *m_empty = nullptr;
    InventoryRowsModel *m_model = nullptr;
    InventoryRowsView *m_rowsView = nullptr;
    TilloraLabel *m_footer = nullptr;
    QVariantAnimation *m_collapse = nullptr;
};

} // namespace mirvanto

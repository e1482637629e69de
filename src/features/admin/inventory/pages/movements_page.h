#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/inventory/inventory_error_panel.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace mirvanto {

class InventoryPage;
class InventoryRowsModel;
class InventoryRowsView;
class MovementFiltersDialog;
class TilloraIconButton;

// The stock ledger: the newest 100 posted moves matching the filters (search, warehouse, move
// type, date range, product), set in a dialog; every filter change asks the server again.
// Loads when it is created; the newest load wins.
class MovementsPage : public QWidget
{
    Q_OBJECT
public:
    explicit MovementsPage(bool canViewCost, QWidget *parent = nullptr);
    ~MovementsPage() override;

    bool canViewCost() const { return m_canViewCost; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<QJsonObject> &warehouses() const { return m_warehouses; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    InventoryPage *page() const { return m_page; }
    InventoryRowsModel *model() const { return m_model; }
    InventoryRowsView *rowsView() const { return m_rowsView; }

    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    std::optional<QString> moveType() const { return m_moveType; }
    std::optional<qint64> warehouseId() const { return m_warehouseId; }
    std::optional<qint64> productId() const { return m_productId; }
    std::optional<QString> productFilterLabel() const { return m_productLabel; }
    std::optional<QDateTime> dateFrom() const { return m_dateFrom; }
    std::optional<QDateTime> dateTo() const { return m_dateTo; }
    bool hasFilters() const;

    // The filter changes the dialog makes; each loads.
    void chooseWarehouse(std::optional<qint64> warehouseId);
    void chooseMoveType(std::optional<QString> moveType);
    // Sets the range (start day 00:00:00 to end day 23:59:59, local); none clears it.
    void chooseDates(std::optional<QDate> from, std::optional<QDate> to);
    void chooseProduct(std::optional<qint64> productId, std::optional<QString> label);
    void clearFilters();

    QCoro::Task<> load();
    QCoro::Task<> pickProduct();
    QCoro::Task<> pickDateRange();
    QCoro::Task<> showFilterDialog();
    MovementFiltersDialog *filterDialog() const;

    // "Warehouse #3" for an id the loaded warehouses lack, "-" without an id.
    QString warehouseName(const QJsonObject &row) const;

Q_SIGNALS:
    void filtersChanged();

private:
    QCoro::Task<> bootstrap();
    void showBody();
    QList<struct InventoryColumn> columns() const;
    void startLoad();

    bool m_canViewCost = false;
    QString m_search;
    std::optional<QString> m_moveType;
    std::optional<qint64> m_warehouseId;
    std::optional<qint64> m_productId;
    std::optional<QString> m_productLabel;
    std::optional<QDateTime> m_dateFrom;
    std::optional<QDateTime> m_dateTo;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<QJsonObject> m_warehouses;
    QList<QJsonObject> m_rows;
    LoadSerial m_loads;

    InventoryPage *m_page = nullptr;
    TilloraIconButton *m_clear = nullptr;
    InventoryLoadStates m_states;
    QWidget *m_empty = nullptr;
    InventoryRowsModel *m_model = nullptr;
    InventoryRowsView *m_rowsView = nullptr;
    QPointer<MovementFiltersDialog> m_dialog;
};

} // namespace mirvanto

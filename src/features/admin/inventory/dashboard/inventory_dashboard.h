#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/inventory/api/inventory_api.h"
#include "features/admin/inventory/dashboard/dashboard_grid.h"
#include "features/admin/inventory/dashboard/kpi_strip.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace mirvanto {

class DashboardFilters;
class InventoryPage;
class TilloraLoadingBar;

// The home page of the inventory module: one summary of the stock position from the server,
// with a filter bar, five key figures and the panel grid. Warehouse and date range ask the
// server again; category and search only filter the rows already here. Only the newest load
// may change what is shown. Built anew by the module layout on a branch change.
class InventoryDashboard : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryDashboard(bool canViewCost, QWidget *parent = nullptr);

    bool canViewCost() const { return m_canViewCost; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    std::optional<qint64> warehouseId() const { return m_warehouseId; }
    std::optional<QString> category() const { return m_category; }
    int rangeDays() const { return m_rangeDays; }
    QString query() const { return m_query; }
    const QJsonObject &summary() const { return m_summary; }
    const QList<QJsonObject> &warehouses() const { return m_warehouses; }

    // What the panels get from the summary under the current category and search text.
    DashboardGrid::Rows preparedRows() const;

    // Warehouses, then the summary (also "Retry").
    QCoro::Task<> bootstrap();
    // The summary again.
    QCoro::Task<> load();

    void setWarehouse(std::optional<qint64> warehouseId);
    void setRangeDays(int days);
    void setCategory(std::optional<QString> category);
    void setQuery(const QString &text);

    InventoryPage *page() const { return m_page; }
    DashboardFilters *filters() const { return m_filters; }
    KpiStrip *kpiStrip() const { return m_strip; }
    DashboardGrid *grid() const { return m_grid; }
    // "content", "loading" or "error".
    QString shownState() const;

    // The summary request's query for the current filters at `now`.
    QUrlQuery summaryQuery(const QDateTime &now) const;

private:
    void setLoadingFlag(bool loading);
    void redraw();
    void startLoad();

    bool m_canViewCost = false;
    InventoryApi m_api;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<qint64> m_warehouseId;
    std::optional<QString> m_category;
    int m_rangeDays = 7;
    QString m_query;
    QList<QJsonObject> m_warehouses;
    QJsonObject m_summary;
    LoadSerial m_loads;
    LoadSerial m_boots;

    InventoryPage *m_page = nullptr;
    QWidget *m_loadingPanel = nullptr;
    QPointer<QWidget> m_errorPanel;
    QWidget *m_main = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    QVBoxLayout *m_figuresColumn = nullptr;
    DashboardFilters *m_filters = nullptr;
    TilloraLoadingBar *m_bar = nullptr;
    QPointer<KpiStrip> m_strip;
    QPointer<DashboardGrid> m_grid;
};

} // namespace mirvanto

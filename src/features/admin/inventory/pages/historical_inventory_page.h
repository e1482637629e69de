#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/inventory/inventory_error_panel.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace mirvanto {

class InventoryFilterSelect;
class InventoryPage;
class InventoryPanel;
class InventoryRowsModel;
class InventoryRowsView;
class TilloraButton;
class TilloraDateTimeField;
class TilloraLabel;
class TilloraSwitch;
class TilloraTextField;

// The stock position per product and warehouse as it stood on a chosen day, as the server
// works it out, with the number of negative balances and (with cost view) the valuation.
// Read-only: the filters (day, warehouse, search, negative only) take effect on "Apply" or the
// search field's Enter. Loads when it is created; the newest load wins.
class HistoricalInventoryPage : public QWidget
{
    Q_OBJECT
public:
    explicit HistoricalInventoryPage(bool canViewCost, QWidget *parent = nullptr);
    ~HistoricalInventoryPage() override;

    bool canViewCost() const { return m_canViewCost; }
    QDateTime asOf() const { return m_asOf; }
    void setAsOf(const QDateTime &asOf);
    std::optional<qint64> warehouseId() const { return m_warehouseId; }
    bool negativeOnly() const { return m_negativeOnly; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<QJsonObject> &warehouses() const { return m_warehouses; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    int negativeCount() const { return m_negativeCount; }
    Decimal valuationTotal() const { return m_valuationTotal; }

    InventoryPage *page() const { return m_page; }
    InventoryRowsModel *model() const { return m_model; }
    InventoryRowsView *rowsView() const { return m_rowsView; }
    // The summary figure under `label` ("Stock Date", "Shown Records", ...), empty without one.
    QString metricText(const QString &label) const;
    QColor metricColor(const QString &label) const;

    QCoro::Task<> load();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> bootstrap();
    QCoro::Task<> retry();
    void setLoading(bool loading);
    void showBody();
    void refreshSummary();
    void refreshWarehouses();
    void placeFilters();
    QList<struct InventoryColumn> columns() const;

    bool m_canViewCost = false;
    QDateTime m_asOf;
    std::optional<qint64> m_warehouseId;
    bool m_negativeOnly = true;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<QJsonObject> m_warehouses;
    bool m_warehousesListed = false;
    QList<QJsonObject> m_rows;
    int m_negativeCount = 0;
    Decimal m_valuationTotal;
    LoadSerial m_loads;

    InventoryPage *m_page = nullptr;
    QWidget *m_filters = nullptr;
    TilloraDateTimeField *m_dateField = nullptr;
    InventoryFilterSelect *m_warehouse = nullptr;
    TilloraTextField *m_search = nullptr;
    QWidget *m_negativeRow = nullptr;
    TilloraSwitch *m_negativeSwitch = nullptr;
    TilloraButton *m_apply = nullptr;
    QWidget *m_summary = nullptr;
    QWidget *m_summaryPanel = nullptr;
    QHash<QString, TilloraLabel *> m_metrics;
    InventoryLoadStates m_states;
    InventoryRowsModel *m_model = nullptr;
    InventoryRowsView *m_rowsView = nullptr;
    QWidget *m_empty = nullptr;
};

} // namespace mirvanto

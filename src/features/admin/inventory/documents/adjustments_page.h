#pragma once

#include "features/admin/inventory/documents/stock_documents_page.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace mirvanto {

class InventoryFilterSelect;
class TilloraTextField;

// What the new-adjustment dialog gives back.
struct NewAdjustmentPick
{
    qint64 warehouseId = 0;
    QDateTime effectiveDate; // only its day is sent
    QString note;            // as typed
};

// The stock adjustments: the newest hundred that match the search, the warehouse and the
// status (an inline filter bar), a new draft adjustment of one warehouse on a posting date,
// and each adjustment in its dialog.
class AdjustmentsPage : public StockDocumentsPage
{
    Q_OBJECT
public:
    AdjustmentsPage(bool canAdjust, bool canViewCost, QWidget *parent = nullptr);

    bool canAdjust() const { return mayEdit(); }
    bool canViewCost() const { return mayViewCost(); }

    TilloraTextField *searchField() const { return m_search; }
    InventoryFilterSelect *warehouseFilter() const { return m_warehouse; }
    InventoryFilterSelect *statusFilter() const { return m_status; }

    QCoro::Task<> create() override;

protected:
    QCoro::Task<QList<QJsonObject>> fetchWarehouses() const override;
    QCoro::Task<QList<QJsonObject>> fetchRows() const override;
    QList<InventoryColumn> columns() const override;
    InventoryCard card(const QJsonObject &row) const override;
    StockDocumentDialog *makeDialog(qint64 id) override;
    void warehousesChanged() override;

private:
    TilloraTextField *m_search = nullptr;
    InventoryFilterSelect *m_warehouse = nullptr;
    InventoryFilterSelect *m_status = nullptr;
};

} // namespace mirvanto

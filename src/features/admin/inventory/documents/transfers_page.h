#pragma once

#include "features/admin/inventory/documents/stock_documents_page.h"

#include <QString>

#include <optional>

namespace mirvanto {

class TilloraIconButton;

// What the new-transfer dialog gives back.
struct NewTransferPick
{
    qint64 warehouseFrom = 0;
    qint64 warehouseTo = 0;
    QString note; // as typed
};

// The stock transfers: the newest hundred that match the search, the status and the source and
// destination warehouses (set in a filter dialog behind a small bar), a new draft transfer
// between two warehouses, and each transfer in its dialog.
// Transfers and adjustments share their list, load and dialog through StockDocumentsPage and
// StockDocumentDialog; what stands alike with AdjustmentsPage is the interface each fills in.
class TransfersPage : public StockDocumentsPage
{
    Q_OBJECT
public:
    TransfersPage(bool canTransfer, bool canViewCost, QWidget *parent = nullptr);

    bool canTransfer() const { return mayEdit(); }
    bool canViewCost() const { return mayViewCost(); }

    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    std::optional<QString> statusFilter() const { return m_status; }
    std::optional<qint64> sourceFilter() const { return m_from; }
    std::optional<qint64> destinationFilter() const { return m_to; }
    bool hasFilters() const;
    // Each sets its filter and loads.
    void chooseStatus(std::optional<QString> status);
    void chooseSource(std::optional<qint64> id);
    void chooseDestination(std::optional<qint64> id);
    void clearFilters();

    QCoro::Task<> showFilterDialog();
    QCoro::Task<> create() override;

protected:
    QCoro::Task<QList<QJsonObject>> fetchWarehouses() const override;
    QCoro::Task<QList<QJsonObject>> fetchRows() const override;
    QList<InventoryColumn> columns() const override;
    InventoryCard card(const QJsonObject &row) const override;
    StockDocumentDialog *makeDialog(qint64 id) override;

private:
    void filtersChanged();

    QString m_search;
    std::optional<QString> m_status;
    std::optional<qint64> m_from;
    std::optional<qint64> m_to;
    TilloraIconButton *m_clear = nullptr;
    bool m_filterOpen = false;
};

} // namespace mirvanto

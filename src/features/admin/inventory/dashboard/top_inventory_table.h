#pragma once

#include "features/admin/inventory/inventory_currency_data.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

namespace mirvanto {

// The products holding the most stock: product, SKU, category, on hand, reorder point, the
// stock value (with cost rights only) and a status pill. "No top inventory data." without rows.
class TopInventoryTable : public QWidget
{
    Q_OBJECT
public:
    TopInventoryTable(const QList<QJsonObject> &rows, bool canViewCost,
                      const InventoryCurrencyData &currency, QWidget *parent = nullptr);

    QStringList columnTitles() const { return m_titles; }

    struct Status
    {
        QString label;
        QColor color;
    };
    // "Out" with nothing on hand; "Low" at or below a reorder point above 0; else "Healthy".
    static Status statusOf(const QJsonObject &row);

private:
    QStringList m_titles;
};

} // namespace mirvanto

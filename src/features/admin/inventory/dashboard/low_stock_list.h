#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

namespace mirvanto {

// The products at or below their reorder level: thumbnail, name over SKU, "On Hand: " and the
// quantity, and an "Out" (red, nothing on hand) or "Low" (amber) pill. "No low stock alerts."
// without rows.
class LowStockList : public QWidget
{
    Q_OBJECT
public:
    explicit LowStockList(const QList<QJsonObject> &rows, QWidget *parent = nullptr);
};

// One product line of a panel list: thumbnail, title over subtitle, a trailing text and a pill.
QWidget *compactProductRow(const QJsonObject &row, const QString &icon, const QColor &color,
                           const QString &title, const QString &subtitle, const QString &trailing,
                           const QString &status, const QColor &statusColor);

// A 1 px line in the module's border colour.
QWidget *panelDivider();

} // namespace mirvanto

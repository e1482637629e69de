#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

namespace mirvanto {

// Three figures: moves today, items below their reorder level, and the out-of-stock items, or
// the count of expiry alerts while there are any.
class InventoryInsights : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QString title;
        QString caption;
        QString value;
    };

    InventoryInsights(const QJsonObject &kpis, const QList<QJsonObject> &expiryRows,
                      QWidget *parent = nullptr);

    static QList<Row> rowsOf(const QJsonObject &kpis, const QList<QJsonObject> &expiryRows);
};

} // namespace mirvanto

#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

namespace mirvanto {

// The latest stock moves: an arrow and "IN" / "OUT" in the move's direction colour, the product
// over its SKU, and the signed quantity over the day of the move. "No recent movements."
// without rows.
class RecentMovements : public QWidget
{
    Q_OBJECT
public:
    explicit RecentMovements(const QList<QJsonObject> &rows, QWidget *parent = nullptr);
};

} // namespace mirvanto

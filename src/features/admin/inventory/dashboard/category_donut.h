#pragma once

#include "core/money/decimal.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

namespace mirvanto {

// The stock by category: a donut of the first six categories with the total in its middle, and
// a legend of name, whole percent and quantity. "No category stock data." without rows.
class CategoryDonut : public QWidget
{
    Q_OBJECT
public:
    struct Slice
    {
        QString name;
        Decimal quantity;
        QColor color;
        // "42% (1,250)".
        QString share;
    };

    explicit CategoryDonut(const QList<QJsonObject> &rows, QWidget *parent = nullptr);

    bool isEmpty() const { return m_slices.isEmpty(); }
    const QList<Slice> &slices() const { return m_slices; }
    Decimal total() const { return m_total; }
    // The ring (an empty widget when the charts module is missing).
    QWidget *view() const { return m_view; }

    // The slices of the rows: the first six, coloured by place, with their shares of the total.
    static QList<Slice> slicesOf(const QList<QJsonObject> &rows, Decimal *total = nullptr);

    static constexpr int kMaxSlices = 6;

private:
    QList<Slice> m_slices;
    Decimal m_total;
    QWidget *m_view = nullptr;
};

} // namespace mirvanto

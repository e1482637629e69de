#pragma once

#include <QLayout>
#include <QList>

#include <functional>

namespace mirvanto {

// Lays its items out in a grid whose column count follows the width (`columns`), `gap` apart
// both ways. With a ratio for the column count (width / height above 0) every item is that
// shape; otherwise a row is as tall as its tallest item.
class TilloraRatioGridLayout : public QLayout
{
public:
    using Columns = std::function<int(int width)>;
    using Ratio = std::function<double(int columns)>;
    TilloraRatioGridLayout(Columns columns, Ratio ratio, int gap = 12, QWidget *parent = nullptr);
    ~TilloraRatioGridLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    int columnsAt(int width) const { return std::max(1, m_columns(width)); }

private:
    int doLayout(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
    Columns m_columns;
    Ratio m_ratio;
    int m_gap;
};

} // namespace mirvanto

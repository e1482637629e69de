#pragma once

#include <QLayout>
#include <QList>

namespace mirvanto {

// Lays its items out in rows that wrap, `spacing` apart in both directions (rows may be set
// apart by another gap with setLineSpacing), each row aligned left (or right with
// Qt::AlignRight), its items at its top (or centred on it with Qt::AlignVCenter). An item
// wider than a row is given the row's width and, when its height depends on its width, the
// height for that width.
class TilloraFlowLayout : public QLayout
{
public:
    explicit TilloraFlowLayout(QWidget *parent = nullptr, int spacing = 8);
    ~TilloraFlowLayout() override;

    void setRowAlignment(Qt::Alignment alignment) { m_rowAlignment = alignment; }
    void setLineSpacing(int lineSpacing) { m_lineSpacing = lineSpacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int doLayout(const QRect &rect, bool apply) const;
    QSize itemSize(const QLayoutItem *item, int rowWidth) const;

    QList<QLayoutItem *> m_items;
    Qt::Alignment m_rowAlignment = Qt::AlignLeft;
    int m_lineSpacing = -1; // below zero: the same as spacing()
};

} // namespace mirvanto

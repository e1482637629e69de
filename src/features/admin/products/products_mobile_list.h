#pragma once

#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

namespace mirvanto {

class ProductsTableModel;

// The narrow layout's list of products: one card per product of the page (avatar, name, barcode
// or SKU, category, price, the native price in employee mode, the margin with the profit
// right), painted by a delegate over the table's model.
class ProductsMobileList : public QListView
{
    Q_OBJECT
public:
    static constexpr int kCardHeight = 88;

    ProductsMobileList(ProductsTableModel *model, QWidget *parent = nullptr);

    void setCanManage(bool canManage);
    bool canManage() const { return m_canManage; }
    void setShowMargin(bool show);
    bool showMargin() const { return m_showMargin; }
    ProductsTableModel *productsModel() const { return m_model; }

    // Where a card's "more" glyph lies, in viewport coordinates.
    QRect editRect(int row) const;

Q_SIGNALS:
    void detailsRequested(int row);
    void editRequested(int row);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ProductsTableModel *m_model;
    bool m_canManage = true;
    bool m_showMargin = true;
};

class ProductCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ProductCardDelegate(ProductsMobileList *list);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QRect editRectIn(const QRect &item);

private:
    ProductsMobileList *m_list;
    mutable QSet<QString> m_requested;
};

} // namespace mirvanto

#pragma once

#include "features/admin/products/product_image_preview.h"
#include "features/admin/products/products_table_model.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>

namespace mirvanto {

// What the user may see and do in the products table.
struct ProductsTableRights
{
    bool canManage = true;
    bool canViewCost = true;
    bool canViewProfit = true;
};

// Paints the cells of the products table: striped rows with a hover tint and a thin line
// between rows, the avatar of the image column (the picture through the one image cache, else
// the initials), bold names, profit in the success or danger colour, the "more" glyph of the
// actions column.
class ProductsTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ProductsTableDelegate(QTableView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The decoded picture of `url` when it is in memory; asks the cache for it otherwise.
    QImage pictureFor(const QUrl &url) const;
    bool pictureFailed(const QUrl &url) const { return m_failed.contains(url.toString()); }

private:
    QTableView *m_view;
    mutable QSet<QString> m_requested;
    mutable QSet<QString> m_failed;
};

// The wide layout's products table: model/view over ProductsTableModel. Which columns show
// follows the width the table has and the user's rights; fixed columns keep their width and
// the others share the rest by their weights. Sortable headers show the server ordering's
// direction and ask for a new ordering when clicked; with the manage right, a click on a name
// or the actions glyph and a double click anywhere on a row ask to open the product. Resting
// the pointer on a product's picture shows a larger preview next to it.
class ProductsTableView : public QTableView
{
    Q_OBJECT
public:
    explicit ProductsTableView(ProductsTableModel *model, QWidget *parent = nullptr);
    ~ProductsTableView() override;

    ProductsTableModel *productsModel() const { return m_model; }

    void setRights(const ProductsTableRights &rights);
    const ProductsTableRights &rights() const { return m_rights; }
    void setImagesEnabled(bool enabled);
    void setNativeColumn(bool shown);
    void setOrdering(const QString &ordering);
    QString ordering() const { return m_ordering; }

    // The columns shown in a table `width` pixels wide.
    static QList<ProductsColumn> columnsForWidth(int width, const ProductsTableRights &rights,
                                                 bool imagesEnabled, bool nativeColumn);
    QList<ProductsColumn> shownColumns() const;
    // The ordering a click on a sortable header asks for, from the current one.
    static QString nextOrdering(const QString &current, const QString &field);

    int hoveredRow() const { return m_hoveredRow; }
    ProductImagePreview *imagePreview() const { return m_preview; }
    void hideImagePreview();
    // The rectangle of a cell in viewport coordinates (tests).
    QRect cellRect(int row, ProductsColumn column) const;

Q_SIGNALS:
    // The product in `row` is to be opened in the editor.
    void openRequested(int row);
    // A sortable header was clicked: the new ordering.
    void sortRequested(const QString &ordering);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateColumns();
    void updateHover(const QPoint &pos, const QPoint &globalPos);
    bool isClickable(const QModelIndex &index) const;

    ProductsTableModel *m_model;
    ProductsTableDelegate *m_delegate;
    ProductsTableRights m_rights;
    bool m_imagesEnabled = false;
    bool m_nativeColumn = false;
    QString m_ordering = QStringLiteral("-created_at");
    int m_hoveredRow = -1;
    QPointer<ProductImagePreview> m_preview;
};

} // namespace mirvanto

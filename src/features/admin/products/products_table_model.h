#pragma once

#include "features/admin/products/models/category.h"
#include "features/admin/products/models/product.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

namespace mirvanto {

class ProductsCurrencyView;

// The columns of the products table, in their order. Which of them show depends on the width
// the table has and on the user's rights (ProductsTableView).
enum class ProductsColumn {
    Index = 0,
    Image,
    Sku,
    Barcode,
    Product,
    Cost,
    Selling,
    Native,
    Category,
    Base,
    Min,
    Reorder,
    Profit,
    Margin,
    Updated,
    Actions,
    Count
};

// The products of the table (one page on the products page, or a whole catalogue), with the
// texts every column shows. Money goes through the page's currency view. Rows can be sorted
// and filtered locally (sort(), setFilterText()); sort keys and search texts are prepared once
// when the rows are set, so both stay quick at tens of thousands of rows.
class ProductsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        InitialsRole = Qt::UserRole + 1,
        AvatarColorRole,
        ImageUrlRole,  // QUrl, only while pictures are enabled and the product has one
        SortFieldRole, // header: the server's ordering field of a sortable column
        ProfitNegativeRole,
        SourceRowRole, // the row's index in products()
    };

    static constexpr int kPageSize = 50;

    explicit ProductsTableModel(QObject *parent = nullptr);
    ~ProductsTableModel() override;

    void setProducts(QList<Product> products);
    const QList<Product> &products() const { return m_products; }
    // The product shown in `row` (after sorting and filtering).
    const Product &productAt(int row) const;
    int sourceRow(int row) const { return m_view.value(row, -1); }

    // The number shown in "#" is offset + row + 1 (offset = (page - 1) × 50).
    void setRowOffset(int offset);
    int rowOffset() const { return m_rowOffset; }
    void setCategories(const QList<Category> &categories);
    // "-" for none, the loaded category's name, else "Category #" and the id.
    QString categoryName(const std::optional<qint64> &id) const;
    void setCurrencyView(const ProductsCurrencyView *view);
    const ProductsCurrencyView *currencyView() const;
    void setImagesEnabled(bool enabled);
    bool imagesEnabled() const { return m_imagesEnabled; }

    // Sorts locally by a server ordering key ("name", "-selling_price", "created_at"); an
    // unknown key keeps the server's order.
    void sortByOrdering(const QString &ordering);
    // Keeps the rows whose name, SKU or barcode holds `text` (any case); empty shows all.
    void setFilterText(const QString &text);
    QString filterText() const { return m_filter; }

    // The ordering field of a sortable column, empty for the others.
    static QString sortFieldOf(ProductsColumn column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The cell text of a product in a column, as the table shows it.
    QString cellText(const Product &product, ProductsColumn column, int row) const;

private:
    struct Keys
    {
        QString name;   // case-folded
        QString search; // case-folded name, SKU and barcode
    };
    void rebuildView();
    void applySort();
    void emitAllChanged();

    QList<Product> m_products;
    std::vector<Keys> m_keys;
    QList<int> m_view;
    QHash<qint64, QString> m_categoryNames;
    QPointer<const ProductsCurrencyView> m_currencyView;
    std::unique_ptr<ProductsCurrencyView> m_defaultCurrency;
    int m_rowOffset = 0;
    bool m_imagesEnabled = false;
    QString m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace mirvanto

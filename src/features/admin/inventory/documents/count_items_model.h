#pragma once

#include "core/money/decimal.h"

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <functional>

namespace mirvanto {

// One count line read once into what the items table shows, sorts and sums.
struct CountItemRow
{
    QJsonObject raw; // the line as the server sent it
    int line = 0;    // its place in the count's list
    QString product;
    QString sku;
    QString barcode;
    QString category;
    QString note;
    Decimal system;
    Decimal counted;
    Decimal diff;
    Decimal avgCost;
    Decimal systemValue;
    Decimal countedValue;
    Decimal diffValue;
    // Lower-cased once, for the search and the sorts.
    QString productKey;
    QString skuKey;
    QString barcodeKey;
    QString categoryKey;
    QString searchText; // the four keys joined by spaces

    // Reads a count line: names through the product object and its fallbacks, numbers as
    // numbers or plain numeric texts (a text with thousands separators reads as nothing), and
    // each value worked out from its quantity and the average cost when the server sent 0.
    static CountItemRow from(const QJsonObject &line, int index);
    // "Sugar 1kg #12" -> "Sugar 1kg"; "Cola 330ml - 24PK" -> "Cola 330ml"; "Rice - Grains"
    // with category "grains" -> "Rice"; "Rice - 5kg" stays.
    static QString displayName(const QString &name, const QString &category);
};

// The count lines of one count, one row per line in the count's order, with a column per
// figure. Each column's Qt::UserRole is the value sorting compares.
class CountItemsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        Product,
        Sku,
        Barcode,
        Category,
        System,
        Counted,
        Diff,
        AvgCost,
        CountedValue,
        DiffValue,
        Edit,
        Delete,
        ColumnCount
    };
    enum Role { SortRole = Qt::UserRole + 1, RowIndexRole };

    explicit CountItemsModel(QObject *parent = nullptr);

    void setLines(const QList<QJsonObject> &lines);
    const QList<CountItemRow> &rows() const { return m_rows; }
    // The text money cells show (set by the table from its currency data).
    void setMoneyText(std::function<QString(const Decimal &)> money);
    void setHeaders(QStringList headers);

    // The sort key of a column ("product", "counted", ...); empty for the button columns.
    static QString sortKey(int column);
    static int columnOfKey(const QString &key);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<CountItemRow> m_rows;
    QStringList m_headers;
    std::function<QString(const Decimal &)> m_money;
};

// The rows that match the search, in the chosen order: a text search over product, SKU,
// barcode and category, and a sort by any key with the product name breaking ties.
class CountItemsProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CountItemsProxy(QObject *parent = nullptr);

    void setQuery(const QString &text);
    QString query() const { return m_query; }
    void setSortKey(const QString &key, bool ascending);
    QString sortKeyName() const { return m_key; }
    bool isAscending() const { return m_ascending; }
    // The rows of the view, in order.
    QList<const CountItemRow *> viewRows() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    enum class Key {
        Product,
        Sku,
        Barcode,
        Category,
        System,
        Counted,
        Diff,
        AvgCost,
        SystemValue,
        CountedValue,
        DiffValue
    };
    const CountItemRow &rowAt(int sourceRow) const;

    QString m_query;
    QString m_key = QStringLiteral("product");
    Key m_sortBy = Key::Product;
    bool m_ascending = true;
};

// One page of the view: rows [page * size, page * size + size) of the proxy below it.
class CountItemsPage : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit CountItemsPage(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;
    void setRowsPerPage(int rows);
    int rowsPerPage() const { return m_size; }
    void setPageIndex(int index);
    int pageIndex() const { return m_page; }
    int pageCount() const;
    int viewCount() const;
    // "51-100 of 230"; "0 of 0".
    QString rangeLabel() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    void pagingChanged();

private:
    void reset();
    void clamp();

    int m_size = 50;
    int m_page = 0;
};

} // namespace mirvanto

#pragma once

#include "core/money/decimal.h"

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

namespace mirvanto {

// One count line read once into what the items table shows, sorts and sums. Its texts live in
// one block: a row is one allocation however many texts it shows.
struct CountItemRow
{
    int line = 0; // its place in the count's list
    Decimal system;
    Decimal counted;
    Decimal diff;
    Decimal avgCost;
    Decimal systemValue;
    Decimal countedValue;
    Decimal diffValue;

    QStringView product() const { return piece(ProductText); }
    QStringView sku() const { return piece(SkuText); }
    QStringView barcode() const { return piece(BarcodeText); }
    QStringView category() const { return piece(CategoryText); }
    QStringView note() const { return piece(NoteText); }
    // Product, SKU, barcode and category lower-cased once and joined by spaces: what the search
    // looks in; the sorts compare its pieces.
    QStringView searchText() const { return span(ProductKeyText, TextEnd); }
    QStringView productKey() const { return piece(ProductKeyText, 1); }
    QStringView skuKey() const { return piece(SkuKeyText, 1); }
    QStringView barcodeKey() const { return piece(BarcodeKeyText, 1); }
    QStringView categoryKey() const { return piece(CategoryKeyText); }

    // Reads a count line: names through the product object and its fallbacks, numbers as
    // numbers or plain numeric texts (a text with thousands separators reads as nothing), and
    // each value worked out from its quantity and the average cost when the server sent 0.
    static CountItemRow from(const QJsonObject &line, int index);
    // "Sugar 1kg #12" -> "Sugar 1kg"; "Cola 330ml - 24PK" -> "Cola 330ml"; "Rice - Grains"
    // with category "grains" -> "Rice"; "Rice - 5kg" stays.
    static QString displayName(const QString &name, const QString &category);

private:
    friend class CountItemsModel;
    // Reads the line into this row, every field anew; the text block keeps its storage.
    void read(const QJsonObject &line, int index);

    // The pieces of m_text in order; each starts where the one before ends (the keys but the
    // last end with the blank that joins them).
    enum Piece {
        ProductText,
        SkuText,
        BarcodeText,
        CategoryText,
        NoteText,
        ProductKeyText,
        SkuKeyText,
        BarcodeKeyText,
        CategoryKeyText,
        TextEnd
    };
    QStringView span(int from, int to) const
    {
        return QStringView(m_text).sliced(m_at[from], m_at[to] - m_at[from]);
    }
    QStringView piece(int p, int blank = 0) const
    {
        const int size = m_at[p + 1] - m_at[p] - blank;
        return size > 0 ? QStringView(m_text).sliced(m_at[p], size) : QStringView();
    }

    QString m_text;
    int m_at[TextEnd + 1] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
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
// barcode and category, and a sort by any key with the product name breaking ties. The order of
// all rows is kept, so a keystroke only filters it (a longer word filters the rows already
// shown); a new sort key or new lines sort again. Any change resets the proxy once.
class CountItemsProxy : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit CountItemsProxy(QObject *parent = nullptr);
    ~CountItemsProxy() override;

    void setSourceModel(QAbstractItemModel *source) override;
    void setQuery(const QString &text);
    QString query() const { return m_query; }
    void setSortKey(const QString &key, bool ascending);
    QString sortKeyName() const { return m_key; }
    bool isAscending() const { return m_ascending; }
    // The rows of the view, in order; their places in the items model.
    QList<const CountItemRow *> viewRows() const;
    const QList<int> &viewSourceRows() const { return m_view; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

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
    const QList<CountItemRow> &sourceRows() const;
    // Sorts all source rows (m_order), then filters them.
    void sortRows();
    // Fills m_view from m_order, or from the rows shown when the new query narrows the last.
    void filterRows(bool narrowing);
    void rebuild();

    QString m_query;
    QString m_key = QStringLiteral("product");
    Key m_sortBy = Key::Product;
    bool m_ascending = true;
    QList<int> m_order;    // every source row, sorted
    QList<int> m_view;     // the source rows that match, sorted
    QList<int> m_position; // source row -> its row in the view, or -1
    struct SortScratch;
    std::unique_ptr<SortScratch> m_scratch; // the sort's working rows, kept between sorts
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

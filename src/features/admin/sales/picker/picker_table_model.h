#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace mirvanto {

// The rows of one picker table (products or service items) with the columns the picker shows.
// Every text cell is one line; the image cell shows the product's picture from the image cache
// (42 x 42, cropped), fetched the first time the cell is drawn.
class PickerTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class Column {
        Image,
        Name,
        OnHand,
        Sku,
        Barcode,
        Category,
        Cost,
        Selling,
        ServiceName,
        Code,
        BasePrice,
    };

    // Price text of a raw price; quantity text of a raw quantity; image URL of a row (none: "").
    struct Formatters
    {
        std::function<QString(const QJsonValue &)> price;
        std::function<QString(const QJsonValue &)> quantity;
        std::function<QString(const QJsonObject &)> imageUrl;
    };

    explicit PickerTableModel(Formatters formatters, QObject *parent = nullptr);

    void setRows(const QList<QJsonObject> &rows);
    const QList<QJsonObject> &rows() const { return m_rows; }
    void setColumns(const QList<Column> &columns);
    const QList<Column> &columns() const { return m_columns; }
    int columnOf(Column column) const { return int(m_columns.indexOf(column)); }
    void setFonts(const QFont &cell, const QFont &heading);
    // Redraws every cell (the display currency or the rate changed).
    void refresh();

    static QString heading(Column column);
    // The cell's text as the table shows it.
    QString cellText(int row, Column column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant image(int row) const;

    Formatters m_formatters;
    QList<QJsonObject> m_rows;
    QList<Column> m_columns;
    QFont m_cellFont;
    QFont m_headingFont;
    mutable QSet<QString> m_requested;
};

} // namespace mirvanto

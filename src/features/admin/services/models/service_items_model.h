#pragma once

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>

#include <functional>

namespace mirvanto {

// The catalogue's rows: the service items of one reply in the server's order. Columns "NO",
// "SERVICE", "CODE", "CATEGORY", "PRICE", "STATUS"; the price texts come from the screen (they
// depend on its currencies and rates).
class ServiceItemsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        NoColumn,
        ServiceColumn,
        CodeColumn,
        CategoryColumn,
        PriceColumn,
        StatusColumn,
        ColumnCount
    };
    enum Role { InitialsRole = Qt::UserRole + 1, ImageUrlRole, ActiveRole, ItemRole };

    using PriceText = std::function<QString(const QJsonObject &item)>;

    explicit ServiceItemsModel(QObject *parent = nullptr);

    void setRows(QList<QJsonObject> rows);
    const QList<QJsonObject> &rows() const { return m_rows; }
    void setPriceText(PriceText priceText);
    // The prices' currencies or rates changed.
    void refreshPrices();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<QJsonObject> m_rows;
    PriceText m_priceText;
};

} // namespace mirvanto

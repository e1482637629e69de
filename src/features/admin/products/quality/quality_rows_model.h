#pragma once

#include "core/money/decimal.h"
#include "features/admin/products/models/category.h"
#include "features/admin/products/quality/product_quality_rules.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <functional>

namespace mirvanto {

// The rows of the data-quality page for its table and its cards.
class QualityRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Number, Image, Name, Issues, CategoryCol, Sku, Barcode, Selling, Edit };
    enum Role { IssuesRole = Qt::UserRole + 1, InitialsRole, AvatarColorRole, ImageUrlRole };

    explicit QualityRowsModel(QObject *parent = nullptr);

    void setRows(QList<QualityRow> rows, const QList<Category> &categories);
    void setImagesEnabled(bool enabled);
    void setMoney(std::function<QString(const Decimal &)> money, const QString &currencyLabel);
    bool imagesEnabled() const { return m_images; }
    const QualityRow &rowAt(int row) const { return m_rows.at(row); }
    // The model column shown at a view position (the image column only when images are on).
    Column columnAt(int section) const;
    // The view position of a model column: one less past the image column while images are off.
    int sectionOf(Column column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<QualityRow> m_rows;
    QList<Category> m_categories;
    bool m_images = false;
    std::function<QString(const Decimal &)> m_money;
    QString m_currencyLabel;
};

} // namespace mirvanto

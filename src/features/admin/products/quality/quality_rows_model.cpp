/*
 * Serves checked products to item views as a flat table whose image column can be switched off.
 * Cell and header lookups first translate the visible section into a Column, so both stay in step
 * when that column disappears. Changing the rows or the image setting resets the model, while new
 * money formatting only announces changed data. Values that belong to a whole product are served
 * through roles that work from any column.
 */
#include "features/admin/products/quality/quality_rows_model.h"

#include "core/money/decimal.h"
#include "features/admin/products/product_display.h"

#include <algorithm>

namespace mirvanto {

QualityRowsModel::QualityRowsModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void QualityRowsModel::setRows(QList<QualityRow> rows, const QList<Category> &categories)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_categories = categories;
    endResetModel();
}

void QualityRowsModel::setImagesEnabled(bool enabled)
{
    // A reset makes views drop their selection and current index, so an unchanged setting must not
    // cause one. A real change needs it, since the column count moves between 8 and 9.
    if (enabled == m_images) return;
    beginResetModel();
    m_images = enabled;
    endResetModel();
}

void QualityRowsModel::setMoney(std::function<QString(const Decimal &)> money,
                                const QString &currencyLabel)
{
    m_money = std::move(money);
    m_currencyLabel = currencyLabel;
    // With no rows the last index would be invalid, so only the header change is announced.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QualityRowsModel::Column QualityRowsModel::columnAt(int section) const
{
    // With images off, the sections before Image keep their number and the rest move up by one:
    // the section numbered Image stands for the column after it, and the last section, 7, becomes
    // 8.
    if (!m_images && section >= Image) ++section;
    return Column(std::clamp(section, int(Number), int(Edit)));
}

int QualityRowsModel::sectionOf(Column column) const
{
    // Inverse of columnAt() for visible columns. Image has no section while images are off; asking
    // for it then returns the number of the column that took its place.
    return !m_images && column > Image ? int(column) - 1 : int(column);
}

int QualityRowsModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent must report none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QualityRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (m_images ? 9 : 8);
}

QVariant QualityRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QualityRow &row = m_rows[index.row()];
    const Product &p = row.product;
    // These roles ignore the column, so a list view showing a single column can still draw the
    // whole product.
    switch (role) {
    case IssuesRole:
        return QVariant::fromValue(row.issues);
    case InitialsRole:
        return ProductDisplay::productInitials(p);
    case AvatarColorRole:
        return ProductDisplay::avatarColor(ProductDisplay::productInitials(p));
    case ImageUrlRole: {
        const auto url = ProductDisplay::resolveImageUrl(p.imageUrl);
        return url ? url->toString() : QString();
    }
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (columnAt(index.column())) {
    case Number:
        // Position in the current list, counted from 1, not a product identifier.
        return QString::number(index.row() + 1);
    case Name:
        return p.name.trimmed().isEmpty() ? QStringLiteral("Unnamed product") : p.name.trimmed();
    case Issues: {
        QStringList titles;
        for (const QualityIssue &issue : row.issues)
            titles << issue.title;
        return titles.join(QStringLiteral(", "));
    }
    case CategoryCol:
        return ProductQualityRules::categoryName(p.category, m_categories);
    case Sku:
        return ProductDisplay::textOrDash(p.sku);
    case Barcode:
        return ProductDisplay::textOrDash(p.barcode);
    case Selling: {
        // A missing price is formatted as a default Decimal instead of being left blank. Until a
        // formatter is set, the amount appears with two decimals and no currency.
        const Decimal amount = p.sellingPrice.value_or(Decimal());
        return m_money ? m_money(amount) : amount.fixed(2);
    }
    default:
        return {};
    }
}

QVariant QualityRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    const Column c = columnAt(section);
    // Must come before the display-role check below, which would otherwise discard the alignment
    // request.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment(Qt::AlignVCenter | (c == Image ? Qt::AlignHCenter : Qt::AlignLeft)));
    if (role != Qt::DisplayRole) return {};
    switch (c) {
    case Number:
        return QStringLiteral("#");
    case Image:
        return QStringLiteral("Image");
    case Name:
        return QStringLiteral("Product");
    case Issues:
        return QStringLiteral("Issues");
    case CategoryCol:
        return QStringLiteral("Category");
    case Sku:
        return QStringLiteral("SKU");
    case Barcode:
        return QStringLiteral("Barcode");
    case Selling:
        return m_currencyLabel.isEmpty()
                   ? QStringLiteral("Selling")
                   : QStringLiteral("Selling (") + m_currencyLabel + QStringLiteral(")");
    case Edit:
        return QString();
    }
    return {};
}
} // namespace mirvanto

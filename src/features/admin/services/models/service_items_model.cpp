/*
 * Presents service items, held as JSON objects, as a read-only table with one row per item. Cell
 * texts, colours and fonts are worked out on request from the stored object, and extra roles hand
 * out initials, picture address, active flag and the whole item. Price texts come from a callback
 * set from outside, so a change of currency or rate needs refreshPrices() and not new rows.
 */
#include "features/admin/services/models/service_items_model.h"

#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/services/api/service_items_api.h"
#include "features/admin/services/services_colors.h"

#include <QColor>
#include <QFont>

namespace mirvanto {

ServiceItemsModel::ServiceItemsModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

// Replaces the whole list inside a model reset, so indexes taken earlier are no longer valid and
// must be fetched again.
void ServiceItemsModel::setRows(QList<QJsonObject> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The new callback is stored first, because the refresh makes views ask for the price texts again.
// It is called from data() later on, so what it captures must stay alive.
void ServiceItemsModel::setPriceText(PriceText priceText)
{
    m_priceText = std::move(priceText);
    refreshPrices();
}

void ServiceItemsModel::refreshPrices()
{
    // An empty table would give a last row of -1 and so an invalid index in the signal.
    if (m_rows.isEmpty()) return;
    Q_EMIT dataChanged(index(0, PriceColumn), index(int(m_rows.size()) - 1, PriceColumn));
}

int ServiceItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ServiceItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ServiceItemsModel::data(const QModelIndex &index, int role) const
{
    // An index can outlive the rows it was made for, so the row is checked against the present
    // list before at(), which requires a valid position.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QJsonObject &item = m_rows.at(index.row());
    const bool active = ServiceItemsApi::isActive(item);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NoColumn:
            // The number is the place in the list, counted from 1, and not the item's id: it
            // changes when the order does.
            return index.row() + 1;
        case ServiceColumn:
            return lenient::toString(item.value(QStringLiteral("name")));
        case CodeColumn:
            return lenient::toString(item.value(QStringLiteral("code")));
        case CategoryColumn:
            return lenient::toString(item.value(QStringLiteral("category")));
        case PriceColumn:
            return m_priceText ? m_priceText(item) : QString();
        case StatusColumn:
            return active ? QStringLiteral("Active") : QStringLiteral("Inactive");
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        if (index.column() == PriceColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (index.column() == StatusColumn)
            return active ? services_colors::usageApproved()
                          : OperationsThemeColors::operationsMuted();
        return OperationsThemeColors::operationsText();
    case Qt::FontRole: {
        QFont f;
        f.setPixelSize(13);
        f.setWeight(index.column() == ServiceColumn || index.column() == StatusColumn
                        ? QFont::DemiBold
                        : QFont::Medium);
        return f;
    }
    case InitialsRole:
        return ServiceItemsApi::serviceInitials(
            lenient::toString(item.value(QStringLiteral("name"))));
    case ImageUrlRole:
        // An item without a picture gives an empty string, so the reader of this role gets a
        // string either way.
        return ServiceItemsApi::imageUrlOf(item).value_or(QString());
    case ActiveRole:
        return active;
    case ItemRole:
        // The whole object travels in the variant, so a reader can act on the item without keeping
        // its row number.
        return QVariant::fromValue(item);
    default:
        return {};
    }
}

QVariant ServiceItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        // Indexed by Column, so titles and enum must keep the same order. A column added to the
        // enum needs a title here too, or the bounds check would let the read run past the array.
        static const char *const titles[] = {"NO",       "SERVICE", "CODE",
                                             "CATEGORY", "PRICE",   "STATUS"};
        if (section >= 0 && section < ColumnCount) return QString::fromLatin1(titles[section]);
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

} // namespace mirvanto

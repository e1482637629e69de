/*
 * Serves one list of JSON rows in two forms: as table cells through data(), and as whole cards
 * through cardAt(). The columns hold the callbacks that turn a row into text, colour and tool tip,
 * and these run on every request, so nothing is cached here. Replacing rows or columns resets the
 * model, while refreshAll() announces that the same rows may now read differently.
 */
#include "features/admin/inventory/pages/inventory_rows_model.h"

#include "core/theme/app_text_styles.h"

#include <QFont>
#include <QPixmap>

namespace mirvanto {

InventoryRowsModel::InventoryRowsModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void InventoryRowsModel::setColumns(QList<InventoryColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

void InventoryRowsModel::setRows(QList<QJsonObject> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Gives an empty card when no card callback is set or the row is out of range, so a delegate can
// paint the result without checking.
InventoryCard InventoryRowsModel::cardAt(int row) const
{
    if (!m_cardOf || row < 0 || row >= m_rows.size()) return {};
    return m_cardOf(m_rows.at(row));
}

void InventoryRowsModel::refreshAll()
{
    // Without a row or a column there is no last cell, and index() would give an invalid corner
    // for the signal.
    if (m_rows.isEmpty() || m_columns.isEmpty()) return;
    Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_columns.size()) - 1));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

QString InventoryRowsModel::cellText(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size()) return {};
    const InventoryColumn &c = m_columns.at(column);
    // Callbacks get a position counted from 1, so row 0 passes 1; a numbering column can print it
    // as it is.
    return c.text ? c.text(m_rows.at(row), row + 1) : QString();
}

int InventoryRowsModel::columnOf(const QString &title) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).title == title) return i;
    }
    return -1;
}

int InventoryRowsModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children, so a valid parent must report none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int InventoryRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant InventoryRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const InventoryColumn &c = m_columns.at(index.column());
    const QJsonObject &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::ForegroundRole:
        if (c.color) {
            const QColor color = c.color(row);
            // An invalid colour is returned as an empty variant below, which lets the delegates
            // tell "no colour" from a real one.
            if (color.isValid()) return color;
        }
        return {};
    case Qt::TextAlignmentRole:
        return int((c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::FontRole: {
        TilloraTextStyle style = AppTextStyles::body().withSize(13);
        // Read as (semiBold or Pill) ? 600 : 400. The font depends on the column and not on the
        // row, which the view relies on when it measures a column with one font.
        style.weight = c.semiBold || c.look == InventoryColumn::Look::Pill ? 600 : 400;
        return style.font();
    }
    case Qt::ToolTipRole:
        return c.toolTip ? c.toolTip(row) : QVariant();
    case PillRole:
        return c.look == InventoryColumn::Look::Pill;
    case AvatarRole:
        return c.look == InventoryColumn::Look::Avatar;
    case ImageRole:
        if (c.look == InventoryColumn::Look::Avatar && m_imageOf) {
            const QPixmap pixmap = m_imageOf(row);
            // A null picture is reported as none, and the delegate then draws initials.
            if (!pixmap.isNull()) return pixmap;
        }
        return {};
    default:
        return {};
    }
}

QVariant InventoryRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    const InventoryColumn &c = m_columns.at(section);
    if (role == Qt::DisplayRole) return c.title;
    if (role == Qt::TextAlignmentRole)
        return int((c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

} // namespace mirvanto

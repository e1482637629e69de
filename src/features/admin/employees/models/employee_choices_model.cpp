#include "features/admin/employees/models/employee_choices_model.h"

#include "features/admin/employees/models/employee_rows.h"

namespace mirvanto {

EmployeeChoicesModel::EmployeeChoicesModel(Label label, QObject *parent)
    : QAbstractListModel(parent)
    , m_label(label)
{}

void EmployeeChoicesModel::setRows(const EmployeeRowList &rows)
{
    beginResetModel();
    // Every row of a list load has an id (a row without one fails the load): an entry a row,
    // nothing copied or indexed here.
    m_rows = rows;
    endResetModel();
}

int EmployeeChoicesModel::rowOf(std::optional<qint64> id) const
{
    return id ? int(m_rows.indexOfId(*id)) : -1;
}

qint64 EmployeeChoicesModel::idAt(int row) const
{
    return m_rows.idAt(row).value_or(0);
}

int EmployeeChoicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EmployeeChoicesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    if (role == Qt::UserRole) return idAt(index.row());
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const QString name = m_rows.nameAt(index.row());
    if (m_label == Label::Name) return name;
    return QStringLiteral("%1 (#%2)").arg(name).arg(idAt(index.row()));
}

} // namespace mirvanto

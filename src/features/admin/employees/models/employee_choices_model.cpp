#include "features/admin/employees/models/employee_choices_model.h"

#include "features/admin/employees/models/employee_rows.h"

namespace mirvanto {

EmployeeChoicesModel::EmployeeChoicesModel(Label label, QObject *parent)
    : QAbstractListModel(parent)
    , m_label(label)
{}

void EmployeeChoicesModel::setRows(const QList<QJsonObject> &rows)
{
    beginResetModel();
    m_rows = rows;
    m_entries.clear();
    m_ids.clear();
    m_rowOfId.clear();
    m_entries.reserve(rows.size());
    m_ids.reserve(rows.size());
    for (int i = 0; i < int(rows.size()); ++i) {
        const auto id = employeeIdOf(rows.at(i));
        if (!id) continue;
        if (!m_rowOfId.contains(*id)) m_rowOfId.insert(*id, int(m_entries.size()));
        m_entries.push_back(i);
        m_ids.push_back(*id);
    }
    endResetModel();
}

int EmployeeChoicesModel::rowOf(std::optional<qint64> id) const
{
    return id ? m_rowOfId.value(*id, -1) : -1;
}

qint64 EmployeeChoicesModel::idAt(int row) const
{
    return row >= 0 && row < int(m_ids.size()) ? m_ids.at(row) : 0;
}

int EmployeeChoicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant EmployeeChoicesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size())) return {};
    if (role == Qt::UserRole) return m_ids.at(index.row());
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const QJsonObject &row = m_rows.at(m_entries.at(index.row()));
    const QString name = employeeNameOf(row);
    if (m_label == Label::Name) return name;
    return QStringLiteral("%1 (#%2)").arg(name).arg(m_ids.at(index.row()));
}

} // namespace mirvanto

#pragma once

#include "features/admin/employees/models/employee_row_list.h"

#include <QAbstractListModel>

#include <optional>

namespace mirvanto {

// The employees a picker offers, over the rows of one list load (shared, never copied row by
// row): one entry per row, in the list's order, its text the name (or "name (#id)")
// and its Qt::UserRole the id. A picker of 30,000 employees costs no item per employee.
class EmployeeChoicesModel : public QAbstractListModel
{
public:
    enum class Label { Name, NameAndId };

    explicit EmployeeChoicesModel(Label label, QObject *parent = nullptr);

    // The rows of a new load.
    void setRows(const EmployeeRowList &rows);
    // The entry of `id`, or -1.
    int rowOf(std::optional<qint64> id) const;
    qint64 idAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    Label m_label;
    EmployeeRowList m_rows;
};

} // namespace mirvanto

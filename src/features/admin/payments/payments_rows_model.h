#pragma once

#include <QJsonObject>
#include <QList>
#include <QModelIndex>

namespace mirvanto {

// The rows of a payments list as the server gave them, replaced by a first page and grown by
// the next ones. `Base` is the Qt model it shows them through (a list or a table).
template <typename Base> class PaymentsRowsModel : public Base
{
public:
    using Base::Base;

    void setRows(const QList<QJsonObject> &rows)
    {
        this->beginResetModel();
        m_rows = rows;
        this->endResetModel();
    }
    void appendRows(const QList<QJsonObject> &rows)
    {
        if (rows.isEmpty()) return;
        this->beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
        m_rows.append(rows);
        this->endInsertRows();
    }
    const QList<QJsonObject> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

protected:
    QList<QJsonObject> m_rows;
};

} // namespace mirvanto

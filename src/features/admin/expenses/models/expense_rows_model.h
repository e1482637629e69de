#pragma once

#include "features/admin/expenses/expenses_access.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/models/expense_rows.h"

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>

namespace mirvanto {

// The rows of one page of the expenses table: NO, Date, Description, Category, Account,
// Amount (in the display currency), Native, Status and Action.
class ExpenseRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { No = 0, Date, Description, Category, Account, Amount, Native, Status, Action };
    static constexpr int kColumns = 9;
    // The row's map (Qt::UserRole).
    static constexpr int RowRole = Qt::UserRole + 1;

    explicit ExpenseRowsModel(QObject *parent = nullptr);

    void setPage(QList<QJsonObject> rows, int startIndex, ExpenseLookups lookups,
                 ExpensesCurrencyData money, ExpensesAccess access, QColor muted);
    const QJsonObject &rowAt(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The texts a cell shows (also for the cards): the base amount in the display currency (at
    // the known rate when the server gave no base figure; "-" without one), and the amount as
    // spent, in its own currency.
    static QString amountText(const QJsonObject &row, const ExpensesCurrencyData &money);
    static QString nativeText(const QJsonObject &row, const ExpenseLookups &lookups,
                              const ExpensesCurrencyData &money);

private:
    QList<QJsonObject> m_rows;
    int m_start = 0;
    ExpenseLookups m_lookups;
    ExpensesCurrencyData m_money;
    ExpensesAccess m_access;
    QColor m_muted;
};

} // namespace mirvanto

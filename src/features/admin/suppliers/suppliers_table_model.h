#pragma once

#include "features/admin/suppliers/supplier.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStyledItemDelegate>

#include <functional>

namespace mirvanto {

// The directory's rows: the suppliers in the server's order with their balances (cents; a
// supplier without one counts as 0). Each cell's display text is what the table shows; the
// delegate paints the two-line cells, the status pill and the actions button.
class SuppliersTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        SupplierColumn,
        ContactColumn,
        AddressColumn,
        BalanceColumn,
        StatusColumn,
        ActionsColumn,
        ColumnCount
    };
    enum Role { SecondLineRole = Qt::UserRole + 1, InitialsRole, PositiveRole, ActiveRole };

    using MoneyText = std::function<QString(qint64 cents)>;

    explicit SuppliersTableModel(QObject *parent = nullptr);

    void setRows(QList<Supplier> suppliers, QHash<qint64, qint64> balances);
    void setMoneyText(MoneyText money);
    // The money texts changed (another currency display): repaint.
    void refreshMoney();

    const QList<Supplier> &suppliers() const { return m_suppliers; }
    const Supplier &supplierAt(int row) const { return m_suppliers.at(row); }
    qint64 balanceCents(qint64 supplierId) const { return m_balances.value(supplierId, 0); }
    const QHash<qint64, qint64> &balances() const { return m_balances; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<Supplier> m_suppliers;
    QHash<qint64, qint64> m_balances;
    MoneyText m_money;
};

// Paints the directory's rows: table cells (wide) or one card per row (narrow, one column).
class SupplierRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Form { Table, Card };
    explicit SupplierRowDelegate(Form form, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Card form: the actions button's box in a row's rectangle.
    static QRect cardActionsRect(const QRect &row);

private:
    void paintTableCell(QPainter *p, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const;
    void paintCard(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    Form m_form;
};

} // namespace mirvanto

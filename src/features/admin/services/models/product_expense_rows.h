#pragma once

// The rows of the product expense list: service usages ("product") and stand-alone service
// money expenses ("money") in one list, with what each column shows.

#include "core/money/decimal.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace mirvanto {

namespace product_expense_rows {

bool isMoney(const QJsonObject &row);
qint64 idOf(const QJsonObject &row);
// "ME#12", "SU#7", "Draft" for an id below 1.
QString invoiceNo(const QJsonObject &row);
// "Product", or the money label without " Expense".
QString typeLabel(const QJsonObject &row, const QString &moneyLabel);
QString storeNames(const QJsonObject &row);
QString itemsPreview(const QJsonObject &row);
QString dateField(const QJsonObject &row);
// "yyyy-MM-dd" in local time; an unparsable text as it is (its first 10 characters); "-".
QString dateText(const QJsonObject &row);
qint64 sortKey(const QJsonObject &row);
// The amount of a money row (in its currency) or the total of a usage (in the base currency).
Decimal total(const QJsonObject &row);
// The currency of total(): the money row's "currency" upper-cased; empty (the business's base
// currency) for usages and for a money row without one.
QString totalCurrency(const QJsonObject &row);
bool isEmptyDraft(const QJsonObject &row);
QColor statusColor(const QString &status);
QString searchText(const QJsonObject &row, const QString &moneyLabel);
// The usages then the money expenses, marked, newest first (equal dates: larger id first),
// then kept when their search text holds the trimmed, lower-cased `search`.
QList<QJsonObject> merge(const QList<QJsonObject> &usages, const QList<QJsonObject> &money,
                         const QString &moneyLabel, const QString &search);
// The week runs Saturday to Friday.
QDate startOfWeekSat(const QDate &day);

} // namespace product_expense_rows

// The model behind the list's table: TYPE, INVOICE, DATE, ACCOUNT / STORE, DETAIL, TOTAL,
// STATUS, APPROVE (the actions column).
class ProductExpenseRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        TypeColumn,
        InvoiceColumn,
        DateColumn,
        StoreColumn,
        DetailColumn,
        TotalColumn,
        StatusColumn,
        ActionsColumn,
        ColumnCount
    };
    enum Role {
        RowRole = Qt::UserRole + 1,
        StatusColorRole,
        CanApproveRole,
        CanDeleteRole,
        MaxLinesRole, // how many lines a cell's text may take before its ellipsis
    };

    using MoneyText = std::function<QString(const QJsonObject &row)>;
    using Permission = std::function<bool(const QJsonObject &row)>;

    explicit ProductExpenseRowsModel(QObject *parent = nullptr);

    void setRows(QList<QJsonObject> rows);
    const QList<QJsonObject> &rows() const { return m_rows; }
    void setMoneyLabel(const QString &label) { m_moneyLabel = label; }
    void setTotalText(MoneyText text) { m_totalText = std::move(text); }
    void setTotalHeading(const QString &heading);
    void setPermissions(Permission canApprove, Permission canDelete);
    void refreshMoney();
    // The narrow table: the type centred, texts on up to two lines (the status on one), and the
    // status of a draft that can be deleted from there in red.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<QJsonObject> m_rows;
    QString m_moneyLabel = QStringLiteral("Money Expense");
    QString m_totalHeading = QStringLiteral("TOTAL (USD)");
    MoneyText m_totalText;
    Permission m_canApprove;
    Permission m_canDelete;
    bool m_compact = false;
};

} // namespace mirvanto

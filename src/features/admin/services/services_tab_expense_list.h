#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/services/services_access.h"
#include "features/admin/services/services_ui.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QTableView;

namespace mirvanto {

class TilloraButton;

namespace services_expense_list {

// The rows of the review table: every money expense ("_kind" "expense"), then the draft
// usages, each usage's lines folded into one group row ("_kind" "usage_line") carrying its
// product total ("_prod_total", from the "[auto-su-line:" expenses when they give one, else
// from its lines), its linked money total ("_money_total") and its line count; group rows are
// in the business's base currency.
QList<QJsonObject> buildRows(const QList<QJsonObject> &expenses,
                             const QList<std::pair<QJsonObject, QList<QJsonObject>>> &usages,
                             const QString &baseCurrency);
// One line's description: product, "for <service>", "(@ <store>)", "x <qty>".
QString lineDescription(const QJsonObject &line);
// The DESCRIPTION cell of a row.
QString descriptionCell(const QJsonObject &row);
bool isUsageRow(const QJsonObject &row);
bool isDraftExpense(const QJsonObject &row);

} // namespace services_expense_list

class ServicesExpenseListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        TypeColumn,
        IdColumn,
        DescriptionColumn,
        AmountColumn,
        StatusColumn,
        ActionsColumn,
        ColumnCount
    };
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit ServicesExpenseListModel(QObject *parent = nullptr);
    void setRows(QList<QJsonObject> rows);
    const QList<QJsonObject> &rows() const { return m_rows; }
    void setAmountText(std::function<QString(const QJsonObject &)> text);
    void setAmountHeading(const QString &heading);
    // The texts typed into a draft's description and amount (kept until the next load).
    void setEdit(int row, const QString &description, const QString &amount);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<QJsonObject> m_rows;
    std::function<QString(const QJsonObject &)> m_amountText;
    QString m_amountHeading = QStringLiteral("AMOUNT (USD)");
};

// "/expenses": every service money expense, newest id first, and below them each draft product
// expense as one row summing its lines and the money linked to it. Draft money expenses can be
// corrected (description, amount), approved and deleted; draft usages approved. Only the latest
// load applies its rows; a failed approval or deletion is reported.
class ServicesTabExpenseList : public QWidget
{
    Q_OBJECT
public:
    ServicesTabExpenseList(std::optional<qint64> businessId, ServicesAccess access,
                           QWidget *parent = nullptr);

    ServicesExpenseListModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }

    QCoro::Task<> fetch();
    QCoro::Task<> save(int row);
    QCoro::Task<> approve(int row);
    QCoro::Task<> deleteExpense(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Runs `request` while the list is busy: a failure says "<action> failed: <reason>", a
    // success reloads the list and says `done`.
    QCoro::Task<> act(std::function<QCoro::Task<>()> request, QString action, QString done);
    void showState();
    void layoutColumns();
    void onClicked(const QModelIndex &index);

    std::optional<qint64> m_businessId;
    ServicesAccess m_access;
    LoadSerial m_loads;
    bool m_loading = false;
    bool m_busy = false;
    QString m_error;
    ServicesExpenseListModel *m_model = nullptr;
    services_ui::ListPages m_pages;
    QLabel *m_messageText = nullptr;
    QTableView *m_table = nullptr;
};

} // namespace mirvanto

#pragma once

#include "features/admin/accounting/accounting_report_panels.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace mirvanto {

// One column of a detail table: its title, width and whether it holds numbers (right-aligned).
struct ReportColumn
{
    QString label;
    int width = 100;
    bool right = false;
};

// One record table of a closing report's details.
struct ReportTable
{
    QString title;
    QString icon;
    QString emptyText;
    QList<ReportColumn> columns;
    QList<QStringList> rows;
};

// The rows of a detail table for a list view: one cell per column ("-" for an empty text).
class ReportTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ReportTableModel(ReportTable table, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    const ReportTable &table() const { return m_table; }

private:
    ReportTable m_table;
};

namespace accounting_report {

// The record tables a tab shows, in order (none for the overview).
QList<ReportTable> detailTables(AccountingReportTab tab, const AccountingClosingReport &report,
                                const QString &base);

} // namespace accounting_report

// The detail dialog of one part of a report: its panel (profit and loss, audit) and its record
// tables, each scrolling sideways when wider than the dialog.
QCoro::Task<> showAccountingDetailDialog(QWidget *context, AccountingReportTab tab,
                                         AccountingPeriod period, AccountingClosingReport report,
                                         QString base);

} // namespace mirvanto

#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/daily_cash/daily_cash_count_exports.h"
#include "features/admin/daily_cash/daily_cash_count_rows.h"
#include "features/admin/daily_cash/daily_cash_report_page.h"
#include "features/admin/daily_cash/daily_cash_table_view_dialog.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace mirvanto {

// The list of the branch's cash counts ("session closings"): loaded from the server, narrowed
// on the client by a day range (this month at first) and a status, with the figures in the
// base currency, the FX rates used, the status and one column per cash bucket. With
// "dailycash.count.report" it shows the figures, the totals and the exports; the table's text
// size and columns are kept on the device.
class DailyCashCountListPage : public DailyCashReportPage
{
    Q_OBJECT
public:
    using NewCount = std::function<QCoro::Task<>()>;

    explicit DailyCashCountListPage(NewCount onNewCount, QWidget *parent = nullptr);

    // ---- What the page holds (tests read these) -------------------------------------------
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const QList<QJsonObject> &allRows() const { return m_all; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    const QList<DailyCashBucketColumn> &bucketColumns() const { return m_columns; }
    const QMap<QString, Decimal> &bucketTotals() const { return m_bucketTotals; }
    const count_rows::Filter &filter() const { return m_filter; }
    void setFilter(const count_rows::Filter &filter);
    const DailyCashTableView &tableView() const { return m_view; }
    void setTableView(const DailyCashTableView &view);
    QString baseCurrency() const;
    count_rows::Totals totals() const;
    // The headings of the desktop table as they stand.
    QStringList desktopHeadings() const;
    // What the exports would get.
    DailyCashCountExport exportData() const;

    // ---- Actions --------------------------------------------------------------------------
    QCoro::Task<> load();
    QCoro::Task<> showFilterDialog();
    QCoro::Task<> showTableViewDialog();
    QCoro::Task<> showCountDetailsDialog(QJsonObject row);
    QCoro::Task<> newCountPressed();
    QCoro::Task<> exportPdf();
    QCoro::Task<> exportExcel();

private:
    bool can(const QString &code) const;
    void applyFilters(bool redraw = true);
    void rebuild() override;
    QWidget *buildDesktop();
    QWidget *buildMobile();
    bool exportAllowed(const QString &kind);
    // exportData without the rows, and exportData with its rows made off the window's thread.
    DailyCashCountExport exportLabels() const;
    QCoro::Task<DailyCashCountExport> exportDataOffThread() const;

    NewCount m_onNewCount;
    bool m_loading = false;
    LoadSerial m_loads;
    std::optional<QString> m_error;
    QString m_errorReason; // the failure under m_error
    count_rows::Filter m_filter;
    std::pair<QDate, QDate> m_month;
    QList<QJsonObject> m_all;
    QList<QJsonObject> m_rows;
    QList<DailyCashBucketColumn> m_columns;
    QMap<QString, Decimal> m_bucketTotals;
    DailyCashTableView m_view;
    bool m_expanded = false;
};

} // namespace mirvanto

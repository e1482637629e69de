#pragma once

#include "features/admin/accounting/accounting_periods_service.h"
#include "features/admin/accounting/accounting_report_panels.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QString>

#include <QCoroTask>

class QScrollArea;

namespace mirvanto {

class TilloraButton;
class TilloraIconButton;

// "Accounting Period Report": the full-screen closing report of a period (key figures, profit
// and loss, financial position, daily sales trend, activity and audit), whose panels open their
// record tables, and the download of the server's workbook.
class AccountingReportDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 700;
    static constexpr int kSideBySideFrom = 980;

    AccountingReportDialog(QWidget *context, AccountingPeriod period,
                           AccountingClosingReport report, QString baseCurrency);

    bool isCompact() const { return m_compact; }
    bool isExporting() const { return m_exporting; }
    // The saved workbook's path, once an export has finished.
    QString savedPath() const { return m_savedPath; }
    QCoro::Task<> exportExcel();
    QCoro::Task<> showDetailedReport(AccountingReportTab tab);

    static QCoro::Task<> present(QWidget *context, AccountingPeriod period,
                                 AccountingClosingReport report, QString baseCurrency);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void refreshExport();

    AccountingPeriodsService m_service;
    AccountingPeriod m_period;
    AccountingClosingReport m_report;
    QString m_base;
    bool m_compact = false;
    bool m_sideBySide = true;
    bool m_exporting = false;
    QString m_savedPath;
    QWidget *m_body = nullptr;
    TilloraButton *m_exportButton = nullptr;
    TilloraIconButton *m_exportIcon = nullptr;
};

} // namespace mirvanto

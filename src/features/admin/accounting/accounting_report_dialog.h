#pragma once

#include "features/admin/accounting/accounting_periods_service.h"
#include "features/admin/accounting/accounting_report_panels.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QString>

#include <functional>
#include <vector>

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
    // Whether every panel of the report is made (they are made one an event-loop turn).
    bool isComplete() const { return m_panelsMade == int(m_panelSteps.size()); }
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
    void makeNextPanel(int round);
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
    // The makers of the body's panels, in order, and how many have run; a new build starts a
    // new round and leaves the last one's makers unrun.
    std::vector<std::function<void()>> m_panelSteps;
    int m_panelsMade = 0;
    int m_buildRound = 0;
    TilloraButton *m_exportButton = nullptr;
    TilloraIconButton *m_exportIcon = nullptr;
};

} // namespace mirvanto

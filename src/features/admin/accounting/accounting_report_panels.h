#pragma once

#include "features/admin/accounting/models/accounting_closing_report.h"
#include "features/admin/accounting/models/accounting_period.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace mirvanto {

// The parts of a closing report that open in detail, with their titles.
enum class AccountingReportTab { overview, profitLoss, cashBank, inventory, receivables, audit };
QString accountingReportTabLabel(AccountingReportTab tab);

// The panels of the closing report, shared by the overview and the detail dialog. `base` is the
// currency the "_usd" figures are in. An empty action leaves its button out.
namespace accounting_report {

// The base currency of a report: the one its balances name, else `fallback`.
QString baseOf(const AccountingClosingReport &report, const QString &fallback);

QWidget *periodBar(const AccountingPeriod &period, const AccountingClosingReport &report, bool wide,
                   QWidget *parent = nullptr);
QWidget *kpiRow(const AccountingClosingReport &report, const QString &base,
                QWidget *parent = nullptr);
QWidget *profitAndLossPanel(const AccountingClosingReport &report, const QString &base,
                            std::function<void()> open, QWidget *parent = nullptr);
QWidget *financialPositionPanel(const AccountingClosingReport &report, const QString &base,
                                std::function<void(AccountingReportTab)> open,
                                QWidget *parent = nullptr);
QWidget *dailySalesTrendPanel(const AccountingClosingReport &report, QWidget *parent = nullptr);
QWidget *activityPanel(const AccountingClosingReport &report, const QString &base,
                       QWidget *parent = nullptr);
QWidget *auditPanel(const AccountingPeriod &period, const AccountingClosingReport &report,
                    std::function<void()> open, QWidget *parent = nullptr);

// The lines of the financial position: label, value text, the tab it opens (overview: none).
struct FinancialLine
{
    QString label;
    QString value;
    AccountingReportTab opens = AccountingReportTab::overview;
    bool emphasised = false;
    bool negative = false;
};
QList<FinancialLine> financialLines(const AccountingClosingReport &report, const QString &base);

} // namespace accounting_report

} // namespace mirvanto

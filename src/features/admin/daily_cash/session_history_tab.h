#pragma once

#include "core/money/decimal.h"
#include "core/utils/load_serial.h"
#include "features/admin/daily_cash/daily_cash_report_page.h"
#include "features/admin/daily_cash/daily_cash_table_view_dialog.h"
#include "features/admin/daily_cash/session_history.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace mirvanto {

// The read-only record of the business's cash sessions: loaded once from the server, then
// narrowed on the client by a day range (this month at first), a cashier and a shift, totalled,
// and shown as a wide table or as narrow summary cards. A row opens the session's details;
// the visible columns and the text size are chosen for this visit only; "Export PDF" prints
// the sessions in view. It needs "dailycash.sessions.view" (or any other sessions right).
class SessionHistoryTab : public DailyCashReportPage
{
    Q_OBJECT
public:
    explicit SessionHistoryTab(QWidget *parent = nullptr);

    // ---- What the tab holds (tests read these) --------------------------------------------
    bool isLoading() const { return m_loading; }
    bool isCurrentLoading() const { return m_currentLoading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const QList<DailyCashSessionHistory> &sessions() const { return m_sessions; }
    const std::optional<DailyCashSessionHistory> &currentOpen() const { return m_current; }
    const session_history::Filter &filter() const { return m_filter; }
    void setFilter(const session_history::Filter &filter);
    const DailyCashTableView &tableView() const { return m_view; }
    void setTableView(const DailyCashTableView &view);
    bool detailsShown() const { return m_detailsShown; }
    QList<DailyCashSessionHistory> inView() const;
    session_history::Totals totals() const;
    QString openSessionLabel() const;
    // The currency the totals are written in (blank until the business's is known), and a
    // total in it.
    QString summaryCurrencyLabel() const;
    QString formatSessionTotal(Decimal amount, bool showSign = false) const;

    // ---- Actions --------------------------------------------------------------------------
    QCoro::Task<> fetchSessionsHistory();
    QCoro::Task<> fetchCurrentOpenSession();
    // The history and then the open session (the Refresh action and F5).
    QCoro::Task<> refresh();
    QCoro::Task<> showFilterDialog();
    QCoro::Task<> showColumnSettings();
    QCoro::Task<> showSessionDetailsDialog(DailyCashSessionHistory session);
    QCoro::Task<> exportPdf();

    static DailyCashTableView defaultTableView();

private:
    void rebuild() override;
    QWidget *buildWide();
    QWidget *buildNarrow();
    QWidget *buildActions(QWidget *parent);
    bool allowed() const;

    bool m_loading = false;
    bool m_currentLoading = false;
    std::optional<QString> m_error;
    QList<DailyCashSessionHistory> m_sessions;
    std::optional<DailyCashSessionHistory> m_current;
    session_history::Filter m_filter;
    DailyCashTableView m_view;
    bool m_detailsShown = false;
    LoadSerial m_historyLoads;
    LoadSerial m_currentLoads;
};

} // namespace mirvanto

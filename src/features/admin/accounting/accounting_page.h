#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/accounting/accounting_periods_service.h"
#include "features/admin/accounting/models/accounting_period.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QStackedWidget;

namespace mirvanto {

class AccountingPeriodsView;
class TilloraModuleFrame;

// The accounting workspace of the admin area ("/admin/accounting"): the accounting periods (the
// list of the chosen date range, the open period's opening snapshot, and the period actions:
// open a new period, report, reopen, lock, and the review that ends in closing) and the chart of
// accounts, chosen in the sidebar. One period action runs at a time; the periods reload after
// every action that changed one.
class AccountingPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 1000;
    static constexpr int kSidebarWidth = 260;

    explicit AccountingPage(QWidget *parent = nullptr);
    ~AccountingPage() override;

    int section() const { return m_section; }
    // A change of section cross-fades from the old content over this long.
    static constexpr int kSectionFadeMs = 180;
    bool isSectionFading() const { return m_sectionFade != nullptr; }
    void navigate(int section);
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<AccountingPeriod> &periods() const { return m_periods; }
    QList<AccountingPeriod> filteredPeriods() const;
    std::optional<AccountingPeriod> openPeriod() const;
    std::optional<qint64> busyPeriodId() const { return m_busyPeriodId; }
    QDate rangeStart() const { return m_rangeStart; }
    QDate rangeEnd() const { return m_rangeEnd; }
    void setRange(const QDate &start, const QDate &end);
    bool isThisYearRange() const;
    QString rangeLabel() const;
    QString baseCurrency() const { return m_service.baseCurrency(); }
    AccountingPeriodsView *periodsView() const { return m_periodsView; }
    TilloraModuleFrame *frame() const { return m_frame; }
    AccountingPeriodsService &service() { return m_service; }

    QCoro::Task<> load();
    QCoro::Task<> pickPeriodRange();
    void showThisYear();
    QCoro::Task<> openNewPeriod();
    QCoro::Task<> showReport(AccountingPeriod period);
    QCoro::Task<> reopen(AccountingPeriod period);
    QCoro::Task<> lock(AccountingPeriod period);
    QCoro::Task<> reviewAndClose(AccountingPeriod period);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();
    void rebuildHeader();
    void rebuildSidebar();
    void showSection();
    void snack(const QString &text, bool error = false);
    // The failure being handled as an error snack, `fallback` when it has no text of its own.
    void snackFailure(const QString &fallback);
    // Ends a period action: the period is no longer busy, and the periods load again when the
    // action changed one.
    QCoro::Task<> finishPeriodAction(bool reload);
    bool actionRunning() const { return m_busyPeriodId.has_value() || m_creating; }

    AccountingPeriodsService m_service;
    TilloraModuleFrame *m_frame = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPointer<QWidget> m_sectionFade;
    AccountingPeriodsView *m_periodsView = nullptr;
    QPointer<QWidget> m_chart;
    int m_section = 0;
    QList<AccountingPeriod> m_periods;
    bool m_loading = true;
    bool m_creating = false;
    bool m_baseLoaded = false;
    std::optional<qint64> m_busyPeriodId;
    std::optional<QString> m_error;
    std::optional<qint64> m_businessId;
    QDate m_rangeStart;
    QDate m_rangeEnd;
    LoadSerial m_loads;
};

// "/admin/accounting".
QWidget *createAccountingPage(QWidget *parent = nullptr);

} // namespace mirvanto

#pragma once

#include "features/admin/accounting/models/accounting_period.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

// What the periods section shows; the page fills it.
struct AccountingPeriodsViewData
{
    bool loading = true;
    std::optional<QString> error;
    QList<AccountingPeriod> periods; // those of the range, in server order
    int totalCount = 0;              // every loaded period
    std::optional<AccountingPeriod> openPeriod;
    std::optional<qint64> busyPeriodId;
    // An action runs: the other periods' buttons and "New Period" take no presses meanwhile.
    bool actionRunning = false;
    QString rangeLabel;
    QDate rangeStart;
    QDate rangeEnd;
    bool thisYear = true;
    QString baseCurrency;
};

// What the periods section calls back.
struct AccountingPeriodsViewActions
{
    std::function<void()> reload;
    std::function<void()> newPeriod;
    std::function<void()> pickRange;
    std::function<void()> thisYear;
    std::function<void(const AccountingPeriod &)> review;
    std::function<void(const AccountingPeriod &)> lock;
    std::function<void(const AccountingPeriod &)> reopen;
    std::function<void(const AccountingPeriod &)> report;
};

// The periods section: the periods card (heading, buttons, range banner, then the table from
// 980 px inside the card, else one card per period, or the empty state) and the open period's
// opening snapshot; a loading panel or the error panel in their place. It keeps no state of its
// own: setData() redraws it.
class AccountingPeriodsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTableFrom = 980;

    explicit AccountingPeriodsView(AccountingPeriodsViewActions actions, QWidget *parent = nullptr);

    void setData(AccountingPeriodsViewData data);
    const AccountingPeriodsViewData &data() const { return m_data; }
    // Whether the periods show as the table (else as cards).
    bool showsTable() const { return m_table; }
    // The width inside the periods card for a view this wide.
    static int cardInnerWidth(int viewWidth);
    QScrollArea *scrollArea() const { return m_scroll; }

    // The whole days of a period, both ends included.
    static int periodDays(const AccountingPeriod &period);
    // "Closing Soon · 3 Days Left", "Closing Today", "Closing Overdue · 1 Day Late".
    static QString closingTagText(int daysLeft);
    // "Current Year" when this year lies within the period's years, else "Previous Year".
    static QString yearTagText(const AccountingPeriod &period, const QDate &today);
    // The actions a period offers, in order: "Report", "Review", "Reopen", "Lock".
    static QStringList actionsFor(const AccountingPeriod &period);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *periodsCard();
    QWidget *dateRangeBanner();
    QWidget *emptyState();
    QWidget *desktopTable();
    QWidget *desktopRow(const AccountingPeriod &period, int row);
    QWidget *mobileCard(const AccountingPeriod &period);
    QWidget *identityCell(const AccountingPeriod &period);
    QWidget *dateRangeCell(const AccountingPeriod &period);
    QWidget *personCell(const std::optional<QString> &name, const std::optional<QDateTime> &at);
    QWidget *periodActions(const AccountingPeriod &period, bool stacked);
    QWidget *openingSnapshot(const AccountingBalancesSnapshot &snapshot);

    AccountingPeriodsViewActions m_actions;
    AccountingPeriodsViewData m_data;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    bool m_table = true;
};

} // namespace mirvanto

#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/expenses/expenses_access.h"
#include "features/admin/expenses/expenses_api.h"
#include "features/admin/expenses/models/expense_dashboard.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QDialog;

namespace mirvanto {

class TilloraButton;

// The expenses module's first page for those who may read reports: for a range (this month
// until another is picked) and a status it loads every expense of the range and the monthly
// templates, and shows the key figures, the daily trend, the split by category and the ranking
// of the categories. A floating "Expense" opens the new-expense chooser. It reloads when the
// module's expenses change (on being shown again when that happened while it was hidden), on
// refresh (button, F5), on a new range or status; the newest load decides what is shown.
class ExpensesDashboardPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactWidth = 720;

    explicit ExpensesDashboardPage(ExpensesAccess access, QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> setDateRange(QDate start, QDate end);
    QCoro::Task<> resetDateRange();
    QCoro::Task<> setStatusFilter(std::optional<QString> status);
    QCoro::Task<> openFilters();

    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    expense_dashboard::DateRange dateRange() const { return m_range; }
    std::optional<QString> statusFilter() const { return m_status; }
    const QList<QJsonObject> &rows() const { return m_rows; }
    const QList<QJsonObject> &templates() const { return m_templates; }
    const expense_dashboard::Currencies &currencies() const { return m_currencies; }
    int loadsStarted() const { return m_loadsStarted; }
    bool isCompact() const { return width() < kCompactWidth; }

    // What the page shows, worked out from the loaded rows and the currency data in force.
    expense_dashboard::KeyFigures keyFigures() const;
    QList<expense_dashboard::CategoryGroup> groups() const;
    QList<expense_dashboard::RankedCategory> ranking() const;
    QList<expense_dashboard::TrendPoint> trend() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void placeFloating();
    QWidget *buildBody(bool compact);
    QWidget *buildToolbar(bool compact, QWidget *parent);
    QWidget *buildKpis(bool compact, QWidget *parent);
    QWidget *buildCharts(bool compact, QWidget *parent);
    QWidget *trendChart(bool compact, QWidget *parent);
    QWidget *categoryChart(QWidget *parent);
    QWidget *buildRanking(bool compact, QWidget *parent);
    QWidget *rangeField(QWidget *parent, std::function<void()> afterChange = {});
    void handleExpensesChanged();

    ExpensesAccess m_access;
    ExpensesApi m_api;
    LoadSerial m_loads;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<QJsonObject> m_rows;
    QList<QJsonObject> m_templates;
    expense_dashboard::Currencies m_currencies;
    expense_dashboard::DateRange m_range;
    std::optional<QString> m_status;
    bool m_stale = false;
    int m_loadsStarted = 0;
    std::optional<bool> m_renderedCompact;
    QWidget *m_body = nullptr;
    TilloraButton *m_floating = nullptr;
    QPointer<QDialog> m_sheet;
};

} // namespace mirvanto

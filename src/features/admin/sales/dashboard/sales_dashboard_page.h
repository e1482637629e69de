#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/sales/dashboard/sales_dashboard_data.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QScrollArea;

namespace mirvanto {

// The sales workspace's first page ("/" and "/dashboard"): the sales, collections, services,
// money accounts, trends, best customers and products of one period (this month, or a custom
// range from the range picker), and today's task progress. From 900 px of page width the
// desktop layout, below it the compact one (narrow below 600 px).
class SalesDashboardPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDesktopFrom = 900;
    static constexpr int kNarrowBelow = 600;

    enum class Layout { Loading, Empty, Narrow, Compact, Desktop };

    explicit SalesDashboardPage(std::optional<qint64> businessId = {}, QWidget *parent = nullptr);
    ~SalesDashboardPage() override;

    const sales_dashboard::DashboardRange &range() const { return m_range; }
    bool isLoading() const { return m_loading; }
    const std::optional<QJsonObject> &data() const { return m_data; }
    Layout layoutShown() const { return m_layout; }
    bool tasksLoading() const { return m_tasksLoading; }
    std::optional<QString> tasksError() const { return m_tasksError; }
    int tasksTotal() const { return m_tasksTotal; }
    int tasksDone() const { return m_tasksDone; }
    static Layout layoutFor(int width, bool loading, bool hasData);

    QCoro::Task<> fetchDashboard();
    QCoro::Task<> fetchTodayTasks();
    QCoro::Task<> refreshAll();
    // "Refresh" (its buttons, F5): reloads the period's figures and today's tasks, keeping what
    // is shown until the answers are in; does nothing while a load runs.
    void refresh();
    bool isRefreshing() const { return m_loading || m_tasksLoading; }
    // The last dashboard load's failure, shown with Retry while no figures came yet.
    std::optional<QString> loadError() const { return m_error; }
    QCoro::Task<> pickCustomRange();
    void setCustomRange(const QDate &start, const QDate &end);
    void resetToMonth();
    QCoro::Task<> openTasksDashboard();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void installMobileHeader();
    // Whether the page is the top of its navigator.
    bool isCurrentPage() const;
    QWidget *buildDesktop(const sales_dashboard::DashboardFigures &f);
    QWidget *buildCompact(const sales_dashboard::DashboardFigures &f, bool narrow);
    QWidget *buildTasksCard(bool narrow);
    QWidget *refreshButton(const QString &name, int box, QWidget *parent);

    std::optional<qint64> m_businessId;
    sales_dashboard::DashboardRange m_range;
    std::optional<QJsonObject> m_data;
    bool m_loading = false;
    std::optional<QString> m_error;
    QPointer<QWidget> m_mobileRefresh;
    bool m_tasksLoading = false;
    std::optional<QString> m_tasksError;
    int m_tasksTotal = 0;
    int m_tasksDone = 0;
    Layout m_layout = Layout::Loading;
    QScrollArea *m_scroll = nullptr;
    LoadSerial m_loads;
    LoadSerial m_taskLoads;
};

} // namespace mirvanto

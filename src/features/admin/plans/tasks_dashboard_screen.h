#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/plans/models/task_item.h"
#include "features/admin/plans/plans_links.h"
#include "features/admin/plans/plans_service.h"
#include "features/admin/plans/tasks_board_panels.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QScrollArea;

namespace mirvanto {

class TilloraModuleFrame;

// The day's plan tasks, grouped by plan, with four figures, a plan and a status filter, and
// ticks that show at once and roll back when the server refuses them.
class TasksDashboardScreen : public QWidget
{
    Q_OBJECT
public:
    explicit TasksDashboardScreen(PlansLinks links, QWidget *parent = nullptr);
    ~TasksDashboardScreen() override;

    QDate selectedDate() const { return m_selectedDate; }
    const QList<TaskItem> &tasks() const { return m_tasks; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    QString filter() const { return m_filter; }
    std::optional<QString> effectivePlan() const;
    bool isBusy(qint64 taskId) const { return m_busy.contains(taskId); }
    // A choice of plan or filter changes the board's look over this long; a tick its checkbox.
    static constexpr int kChoiceFadeMs = 180;
    static constexpr int kTickFadeMs = 160;
    bool isFading() const { return m_fade != nullptr; }

    // The status logged for the task on `day` (first log of that calendar day, upper-cased).
    static std::optional<QString> statusOnDate(const TaskItem &task, const QDate &day);
    // The status shown for the task on the selected day: this client's tick, else the log.
    std::optional<QString> effectiveStatus(const TaskItem &task) const;
    // The plan's trimmed name, else its id in digits.
    QString planTitle(const TaskItem &task) const;
    // Groups in the order their titles first occur.
    QList<tasks_board::Group> groupByPlan(const QList<TaskItem> &tasks) const;
    QList<tasks_board::Group> shownGroups() const;
    tasks_board::Figures figures() const;

    QCoro::Task<> load();
    QCoro::Task<> tickTask(TaskItem task, QString status);
    QCoro::Task<> shiftDate(int days);
    QCoro::Task<> goToday();
    QCoro::Task<> pickDate();
    void selectPlan(std::optional<QString> title);
    void setFilter(const QString &filter);
    void togglePlan(const QString &title);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuildSidebar();
    void rebuildHeader();
    void render();
    // render(), the board as it was fading out over the new one.
    void renderFading(int ms);
    void openPlansSection();
    bool compact() const;

    PlansLinks m_links;
    PlansService m_service;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<TaskItem> m_tasks;
    QHash<qint64, QString> m_planTitles;
    QSet<qint64> m_busy;
    // A status chosen while the task's tick ran: sent when it ends (the latest choice wins).
    QHash<qint64, QString> m_queued;
    QSet<QString> m_collapsed;
    QDate m_selectedDate;
    std::optional<QString> m_selectedPlan;
    QString m_filter = QStringLiteral("ALL");
    LoadSerial m_loads;
    bool m_lastCompact = false;

    TilloraModuleFrame *m_frame = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_fade;
};

} // namespace mirvanto

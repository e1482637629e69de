#pragma once

#include "features/admin/plans/models/plan_item.h"
#include "features/admin/plans/models/task_item.h"
#include "features/admin/plans/plan_report_dialog.h"
#include "features/admin/plans/plans_service.h"

#include <QDate>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mirvanto {

// The dialog that creates a task in a plan or edits one: texts, type, priority, status, order,
// dates and the schedule of its type. It sends one request and gives the saved task back. A
// create whose answer is lost is looked for among the plan's tasks before it may be sent again.
class TaskForm : public PlanReportDialog
{
    Q_OBJECT
public:
    TaskForm(const PlanItem &plan, int taskCount, std::optional<TaskItem> task, QWidget *context);

    // Opens the dialog; the task the server saved, or none.
    QCoro::Task<std::optional<TaskItem>> run();

    void applyTaskType(const QString &type);
    void toggleDay(const QString &code);
    void setPriority(const QString &priority);
    void setStatus(const QString &status);
    void setStartDate(std::optional<QDate> date);
    void setEndDate(std::optional<QDate> date);
    void setDueDate(std::optional<QDate> date);

    QString taskType() const { return m_type; }
    const QStringList &selectedDays() const { return m_days; }
    std::optional<QDate> dueDate() const { return m_due; }
    QLineEdit *titleField() const { return m_title; }
    QLineEdit *sortOrderField() const { return m_sortOrder; }
    QLineEdit *timesPerWeekField() const { return m_timesPerWeek; }
    QLineEdit *targetTicksField() const { return m_targetTicks; }
    bool isEditing() const { return m_task.has_value(); }
    // The plan's tasks known before a create: a task read back after a lost answer is never one
    // of them.
    void setKnownTasks(QSet<qint64> ids) { m_knownTasks = std::move(ids); }

    // The message that stops a save, or empty.
    QString check();
    QJsonObject body() const;
    QCoro::Task<> save();

    static const QStringList &allDays();

private:
    void buildSchedule();
    void refresh();
    QCoro::Task<> pick(int which);

    PlanItem m_plan;
    std::optional<TaskItem> m_task;
    PlansService m_service;
    QString m_type = QStringLiteral("DAILY");
    QString m_status = QStringLiteral("ACTIVE");
    QString m_priority = QStringLiteral("MEDIUM");
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    std::optional<QDate> m_due;
    QStringList m_days;
    std::optional<TaskItem> m_saved;
    QSet<qint64> m_knownTasks;
    // The last create's answer was lost (whether or not the tasks could be read back): look
    // before sending again.
    bool m_createUnsure = false;

    QLineEdit *m_title = nullptr;
    QLabel *m_titleError = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QComboBox *m_typeBox = nullptr;
    QLineEdit *m_sortOrder = nullptr;
    QPushButton *m_startTile = nullptr;
    QPushButton *m_endTile = nullptr;
    QWidget *m_schedule = nullptr;
    QPushButton *m_dueTile = nullptr;
    QLineEdit *m_targetTicks = nullptr;
    QLineEdit *m_timesPerWeek = nullptr;
    QString m_targetText;
    QString m_timesText;
};

} // namespace mirvanto

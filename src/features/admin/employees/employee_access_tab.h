#pragma once

#include "features/admin/employees/models/employee_row_list.h"
#include "features/admin/employees/models/weekly_schedule.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QScrollArea;

namespace mirvanto {

class EmployeeChoicesModel;

class TilloraTextField;

// The "Access Rules" section: when an employee may use the employee workspace ("ALWAYS",
// "SCHEDULED" inside weekly windows, "BLOCKED"), and a temporary block until a chosen time.
// The server keeps and enforces the rule; every write is followed by a fresh read of it. Until
// the chosen employee's rule has loaded, the editor is not shown and nothing can be saved: a
// failed load shows its failure with Retry.
//
// Shown for one given employee (embedded, without outer margins) inside the settings' access
// rules dialog; a host gives it a new instance per employee.
class EmployeeAccessTab : public QWidget
{
    Q_OBJECT
public:
    explicit EmployeeAccessTab(std::optional<qint64> employeeId = std::nullopt,
                               bool embedded = false, QWidget *parent = nullptr);

    static constexpr int kSegmentedFrom = 680;
    static constexpr int kWeekRowFrom = 1180;
    static constexpr int kWeekScrollFrom = 680;
    static constexpr int kQuickRowFrom = 560;
    // The zone the rule is saved with: the one the server holds for the rule, else this
    // machine's zone.
    QString timezoneName() const;

    bool isBusy() const { return m_busy; }
    bool isRuleLoading() const { return m_ruleLoadingFor.has_value(); }
    // Whether the editor holds the selected employee's rule as last read.
    bool ruleReady() const;
    bool ruleFailed() const { return m_ruleFailed; }
    // The employees' load failed: shown with Retry, never as "No employees found."
    std::optional<QString> employeesError() const { return m_employeesError; }
    const EmployeeRowList &employees() const { return m_employees; }
    std::optional<qint64> selectedId() const { return m_selected; }
    QString mode() const { return m_mode; }
    void setMode(const QString &mode);
    std::optional<QString> blockedUntil() const { return m_blockedUntil; }
    void setBlockedUntil(std::optional<QString> value);
    QString blockedUntilDisplay() const { return m_blockedUntilDisplay; }
    bool blockPanelOpen() const { return m_blockPanelOpen; }
    QString blockReason() const { return m_blockReason; }
    void setBlockReason(const QString &text);
    WeeklySchedule &schedule() { return m_schedule; }
    const WeeklySchedule &schedule() const { return m_schedule; }

    QCoro::Task<> loadEmployees();
    // The employees read again (one was made): the picker offers them; the selected employee
    // and what was set for them stay as they are.
    QCoro::Task<> refreshEmployees();
    QCoro::Task<> changeEmployee(qint64 id);
    QCoro::Task<> loadRule();
    QCoro::Task<> saveAccessRule();
    QCoro::Task<> blockUntil();
    QCoro::Task<> unblock();
    QCoro::Task<> saveSchedule();
    QCoro::Task<> clearSchedule();
    QCoro::Task<> pickBlockedUntil();
    void applyQuickSetup();
    void toggleDay(int day, bool on);
    void toggleBreak(int day);
    // Redraws from the state (tests call it after changing the schedule directly).
    void render();

    // The local time picked for a temporary block, as ISO 8601 with its UTC offset.
    static QString blockedUntilText(const QDateTime &local);
    // The display text of a held blocked-until value ("yyyy-MM-dd HH:mm" in local time).
    static QString blockedUntilDisplayOf(const std::optional<QString> &value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> pickScheduleTime(WeeklySchedule::Slot slot, int day);
    QCoro::Task<> pickQuickTime(bool start);
    QCoro::Task<> runWrite(std::function<QCoro::Task<>()> write, QString success);
    void applyRule(const QJsonObject &rule);
    QWidget *selectorRow(QWidget *parent);
    QWidget *ruleEditor(QWidget *parent);
    QWidget *modeSelector(QWidget *parent);
    QWidget *reasonField(QWidget *parent);
    QWidget *temporaryBlock(QWidget *parent);
    QWidget *scheduleEditor(QWidget *parent);
    QWidget *quickSetup(QWidget *parent);
    QWidget *dayCard(int day, bool narrow, QWidget *parent);
    QWidget *timeButton(const QString &text, const QString &tooltip, const QString &name,
                        std::function<void()> onTap, bool compact, QWidget *parent);
    QWidget *summary(QWidget *parent);
    int layoutWidth() const;

    bool m_embedded = false;
    bool m_busy = false;
    std::optional<qint64> m_ruleLoadingFor;
    std::optional<qint64> m_ruleLoadedFor;
    bool m_ruleFailed = false;
    EmployeeRowList m_employees;
    std::optional<qint64> m_selected;
    EmployeeChoicesModel *m_choices = nullptr; // the picker's entries, over m_employees
    QString m_mode = QStringLiteral("ALWAYS");
    WeeklySchedule m_schedule;
    std::optional<QString> m_blockedUntil;
    bool m_blockPanelOpen = false;
    QString m_blockedUntilDisplay;
    QString m_blockReason;
    QString m_ruleTimezone;
    std::optional<QString> m_employeesError;
    int m_widthClass = -1;
    QScrollArea *m_scroll = nullptr;
    QList<QPointer<TilloraTextField>> m_reasonFields;
};

} // namespace mirvanto

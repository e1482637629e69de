#pragma once

#include "features/admin/plans/models/plan_draft.h"
#include "features/admin/plans/models/plan_item.h"
#include "features/admin/plans/models/plan_user_item.h"
#include "features/admin/plans/plan_report_dialog.h"
#include "features/admin/plans/plans_service.h"

#include <QDate>
#include <QJsonObject>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mirvanto {

// The dialog that changes a plan from its report: name, description, status, dates and, for a
// user who may assign users, personal or shared with chosen users. Without that right the
// plan's scope and users are kept as they are and no users are sent. It shares its draft with
// the new-plan form but not its look: it is a report dialog, in the report's own style.
class PlanEditForm : public PlanReportDialog
{
    Q_OBJECT
public:
    struct Context
    {
        qint64 businessId = 0;
        bool canAssign = false;
        QList<PlanUserItem> users;
    };

    PlanEditForm(const PlanItem &plan, Context context, QWidget *context_);

    // Opens the dialog; the plan the server returned, or none.
    QCoro::Task<std::optional<PlanItem>> run();

    void setStatus(const QString &status);
    void setScope(const QString &scope);
    void toggleUser(qint64 id, bool chosen);
    void setStartDate(const QDate &date);
    void setEndDate(const QDate &date);

    QString scope() const { return m_draft.scope; }
    const QList<qint64> &chosenUsers() const { return m_draft.chosen; }
    QLineEdit *nameField() const { return m_name; }
    QString check();
    QJsonObject body() const;
    QCoro::Task<> save();

private:
    void buildUsers();
    void refresh();
    QCoro::Task<> pick(bool start);

    PlanItem m_plan;
    Context m_context;
    PlansService m_service;
    PlanDraft m_draft;
    std::optional<PlanItem> m_saved;

    QLineEdit *m_name = nullptr;
    QLabel *m_nameError = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QComboBox *m_scopeBox = nullptr;
    QWidget *m_users = nullptr;
    QPushButton *m_startTile = nullptr;
    QPushButton *m_endTile = nullptr;
    QWidget *m_dates = nullptr;
};

} // namespace mirvanto

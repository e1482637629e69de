#pragma once

#include "features/admin/plans/models/plan_draft.h"
#include "features/admin/plans/models/plan_user_item.h"
#include "features/admin/plans/plans_service.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>

#include <QCoroTask>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace mirvanto {

// The dialog that creates a plan: name, description, duration or dates, status and, for a user
// who may assign users, personal or shared with chosen users. It sends the plan once and
// closes; the plans screen then reloads. When the server's answer is lost, the plan is looked
// for on the server before it may be sent again.
class NewPlanForm : public TilloraDialogShell
{
    Q_OBJECT
public:
    struct Context
    {
        qint64 businessId = 0;
        bool canAssign = false;
        QList<PlanUserItem> users;
        QDate today = QDate::currentDate();
        // The plans the screen holds: a plan read back after a lost answer is never one of them.
        QSet<qint64> knownPlans;
    };

    NewPlanForm(Context context, QWidget *parent);

    // A duration chip changes its look over this long.
    static constexpr int kChipFadeMs = 180;
    bool isChipsFading() const { return m_chipsFade != nullptr; }

    // Opens the dialog; true once a plan was created.
    QCoro::Task<bool> run();

    void applyDuration(const QString &value);
    void setStartDate(const QDate &date);
    void setEndDate(const QDate &date);
    void setStatus(const QString &status);
    void setScope(const QString &scope);
    void toggleUser(qint64 id, bool chosen);

    QString duration() const { return m_duration; }
    QDate startDate() const { return m_draft.start; }
    QDate endDate() const { return m_draft.end; }
    QString scope() const { return m_draft.scope; }
    const QList<qint64> &chosenUsers() const { return m_draft.chosen; }
    bool isSaving() const { return m_saving; }
    // The request body the form would send now.
    QJsonObject body() const;
    // Checks the values; the message that stops the save, or empty. A missing name shows its
    // message under the field.
    QString check();

    QCoro::Task<> save();

public Q_SLOTS:
    void reject() override;

private:
    void build();
    void refresh();
    QCoro::Task<> pickStart();
    QCoro::Task<> pickEnd();

    Context m_context;
    PlansService m_service;
    QString m_duration = QStringLiteral("30_DAYS");
    PlanDraft m_draft;
    bool m_saving = false;
    bool m_created = false;
    // The last create's answer was lost (whether or not the plans could be read back): look
    // before sending again.
    bool m_createUnsure = false;

    QLineEdit *m_name = nullptr;
    QLabel *m_nameError = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QWidget *m_chips = nullptr;
    QPointer<QWidget> m_chipsFade;
    QComboBox *m_statusBox = nullptr;
    QComboBox *m_scopeBox = nullptr;
    QWidget *m_usersBlock = nullptr;
    QVBoxLayout *m_usersLayout = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_endButton = nullptr;
    QWidget *m_dates = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_create = nullptr;
};

} // namespace mirvanto

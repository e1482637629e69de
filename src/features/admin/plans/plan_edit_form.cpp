/*
 * Edits an existing plan in a dialog. The name and description live in their text widgets until
 * they are read, while status, scope, chosen users and dates live in m_draft. Edits to scope,
 * users and dates go through a setter that changes the draft and then calls refresh(), which
 * redraws the widgets from it. Saving runs check(), builds the request with body() and sends it
 * through the service; the saved plan reaches the caller of run() by way of m_saved.
 */
#include "features/admin/plans/plan_edit_form.h"

#include "core/network/error_message.h"
#include "features/admin/plans/plans_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_flow_layout.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace mirvanto {

namespace ui = plans_ui;

// Works on its own copy of the plan, so the caller's plan stays as it was while the user edits.
// The draft is filled before any widget is made because the dropdowns take their first value from
// it.
PlanEditForm::PlanEditForm(const PlanItem &plan, Context context, QWidget *context_)
    : PlanReportDialog(context_, 560, QStringLiteral("Edit Plan"),
                       QStringLiteral("Update the plan details without leaving the report."))
    , m_plan(plan)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("planEditForm"));
    m_draft.businessId = m_context.businessId;
    m_draft.canAssign = m_context.canAssign;
    // An empty status or scope gets a default that is among the dropdown's entries, so the box has
    // something to select.
    m_draft.status = plan.status.isEmpty() ? QStringLiteral("ACTIVE") : plan.status;
    m_draft.scope = plan.scope.isEmpty() ? QStringLiteral("PERSONAL") : plan.scope;
    m_draft.chosen = plan.assignedUsers;
    m_draft.start = plan.startDate.date();
    m_draft.end = plan.endDate.date();
    m_name = textField(QStringLiteral("planEditName"), QStringLiteral("Plan Name"), plan.name);
    // The helper returns the inner edit, which is what gets read later; its parent widget is what
    // goes into the form.
    form()->addWidget(m_name->parentWidget());
    m_nameError =
        fieldError(QStringLiteral("planEditNameError"), QStringLiteral("Please enter a plan name"));
    m_description = textArea(QStringLiteral("planEditDescription"), QStringLiteral("Description"),
                             plan.description, 3);
    form()->addWidget(m_description->parentWidget());
    QComboBox *status = dropdown(QStringLiteral("planEditStatus"), QStringLiteral("Status"),
                                 {{"DRAFT", "Draft"},
                                  {"ACTIVE", "Active"},
                                  {"COMPLETED", "Completed"},
                                  {"CANCELLED", "Cancelled"}},
                                 m_draft.status, [this](const QString &v) { setStatus(v); });
    form()->addWidget(status->parentWidget());
    // Without the right to assign, neither the scope box nor the users block is made, which is why
    // refresh() tests both before using them.
    if (m_context.canAssign) {
        m_scopeBox = dropdown(QStringLiteral("planEditScope"), QStringLiteral("Plan Type"),
                              {{"PERSONAL", "Personal"}, {"SHARED", "Shared"}}, m_draft.scope,
                              [this](const QString &v) { setScope(v); });
        form()->addWidget(m_scopeBox->parentWidget());
        m_users = new QWidget(card());
        m_users->setObjectName(QStringLiteral("planEditUsers"));
        m_users->setAttribute(Qt::WA_TranslucentBackground);
        buildUsers();
        form()->addWidget(m_users);
    }
    m_dates = new QWidget(card());
    m_dates->setAttribute(Qt::WA_TranslucentBackground);
    QBoxLayout *dates = pairRow();
    m_dates->setLayout(dates);
    dates->setContentsMargins(0, 0, 0, 0);
    m_startTile = dateTile(QStringLiteral("planEditStart"));
    m_endTile = dateTile(QStringLiteral("planEditEnd"));
    m_startTile->setParent(m_dates);
    m_endTile->setParent(m_dates);
    // The returned task is dropped on purpose of the call: a QCoro task starts at once and runs on
    // to its end without its handle.
    connect(m_startTile, &QPushButton::clicked, this, [this] { pick(true); });
    connect(m_endTile, &QPushButton::clicked, this, [this] { pick(false); });
    dates->addWidget(m_startTile, 1);
    dates->addWidget(m_endTile, 1);
    form()->addWidget(m_dates);
    // The guarded pointer turns null when the form is destroyed, so a callback that outlives the
    // form does nothing.
    QPointer<PlanEditForm> self(this);
    addActions(QStringLiteral("Save Changes"), [self] {
        if (self) self->save();
    });
    // Must come after all widgets exist: it fills the date tiles without testing them, and gives
    // the user chips their first checked state and look.
    refresh();
}

// Runs once, from the constructor. The chips are made unchecked; which of them are chosen is left
// to refresh().
void PlanEditForm::buildUsers()
{
    auto *column = new QVBoxLayout(m_users);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(ui::label(QStringLiteral("Assigned Users"), 12, 600, {}, m_users));
    if (m_context.users.isEmpty()) {
        column->addWidget(
            ui::label(QStringLiteral("No assignable users found."), 12.5, 400, ui::muted, m_users));
        return;
    }
    auto *chips = new QWidget(m_users);
    chips->setAttribute(Qt::WA_TranslucentBackground);
    auto *flow = new TilloraFlowLayout(chips, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const PlanUserItem &user : m_context.users) {
        auto *chip = new QPushButton(user.label(), chips);
        // The id travels in the object name, and refresh() reads it back by skipping the 13
        // characters of the prefix: planEditUser_42 gives 42. A change of prefix must be matched
        // there.
        chip->setObjectName(QStringLiteral("planEditUser_%1").arg(user.id));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::toggled, this,
                [this, id = user.id](bool on) { toggleUser(id, on); });
        flow->addWidget(chip);
    }
    column->addWidget(chips);
}

// Copies the draft to the widgets, never the other way, so it can be called after any change to
// the draft.
void PlanEditForm::refresh()
{
    showDate(m_startTile, QStringLiteral("Start Date"), m_draft.start);
    showDate(m_endTile, QStringLiteral("End Date"), m_draft.end);
    if (m_users) m_users->setVisible(m_draft.scope == QStringLiteral("SHARED"));
    // Selecting the entry that is already current emits no change signal, so a choice made in the
    // box, which arrives here through setScope(), does not go round again. A scope without an
    // entry leaves the box as it is.
    if (m_scopeBox)
        for (int i = 0; i < m_scopeBox->count(); ++i)
            if (m_scopeBox->itemData(i).toString() == m_draft.scope) m_scopeBox->setCurrentIndex(i);
    const QColor accent = ui::primary();
    if (m_users) {
        for (QPushButton *chip : m_users->findChildren<QPushButton *>()) {
            const qint64 id = chip->objectName().mid(13).toLongLong();
            // Without the block, setChecked() would emit toggled, which calls toggleUser() and so
            // refresh() again from inside this loop.
            const QSignalBlocker block(chip);
            const bool on = m_draft.chosen.contains(id);
            chip->setChecked(on);
            ui::themedSheet(chip, [=] {
                return on ? QStringLiteral(
                                "QPushButton { color: %1; background: %2; border: 1px solid "
                                "%3; border-radius: 14px; padding: 5px 12px; }")
                                .arg(accent.name(),
                                     ui::withAlpha(accent, 0.10).name(QColor::HexArgb),
                                     ui::withAlpha(accent, 0.32).name(QColor::HexArgb))
                          : QStringLiteral(
                                "QPushButton { color: %1; background: %2; border: 1px solid "
                                "%3; border-radius: 14px; padding: 5px 12px; }")
                                .arg(ui::text().name(), ui::surface().name(), ui::border().name());
            });
        }
    }
}

void PlanEditForm::setStatus(const QString &status)
{
    // No refresh() here, since it draws nothing from the status.
    m_draft.setStatus(status);
}

void PlanEditForm::setScope(const QString &scope)
{
    // A user who may not assign cannot change the scope, so the draft keeps the one it was opened
    // with.
    if (!m_context.canAssign) return;
    m_draft.setScope(scope);
    refresh();
}

void PlanEditForm::toggleUser(qint64 id, bool chosen)
{
    m_draft.toggleUser(id, chosen);
    refresh();
}

void PlanEditForm::setStartDate(const QDate &date)
{
    m_draft.start = date;
    refresh();
}

void PlanEditForm::setEndDate(const QDate &date)
{
    m_draft.end = date;
    refresh();
}

QCoro::Task<> PlanEditForm::pick(bool start)
{
    QPointer<PlanEditForm> self(this);
    QCoro::Task<std::optional<QDate>> picking = ui::pickDate(
        this, start ? m_draft.start : m_draft.end, QDate(2020, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> picked = co_await std::move(picking);
    // The form may be gone by the time the picker answers, so self is tested before any member is
    // touched. An empty answer keeps the old date.
    if (!self || !picked) co_return;
    if (start)
        setStartDate(*picked);
    else
        setEndDate(*picked);
}

QString PlanEditForm::check()
{
    // Set on every check, so the message also disappears once a name is entered. A name of spaces
    // only counts as missing.
    m_nameError->setVisible(m_name->text().trimmed().isEmpty());
    return m_draft.check(m_name->text());
}

QJsonObject PlanEditForm::body() const
{
    return m_draft.body(m_name->text(), m_description->toPlainText());
}

QCoro::Task<> PlanEditForm::save()
{
    // When startSaving() returns false, nothing is sent.
    if (!startSaving([this] { return check(); }, m_nameError)) co_return;
    // The id comes from the plan the dialog was opened with, and the body is read from the form
    // when the request is made. The service's result is meant for m_saved, the same member run()
    // hands over.
    QCoro::Task<> saving =
        acceptWhenSaved<PlanItem>([this] { return m_service.updatePlan(m_plan.id, body()); },
                                  m_saved, QStringLiteral("Failed to save plan: "));
    co_await std::move(saving);
}

QCoro::Task<std::optional<PlanItem>> PlanEditForm::run()
{
    return showForSaved(m_saved);
}

} // namespace mirvanto

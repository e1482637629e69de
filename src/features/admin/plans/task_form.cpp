/*
 * Runs the dialog that creates a task in a plan or edits an existing one. The constructor fills
 * members from the task, or from defaults, and builds the fields from them. The part that depends
 * on the task type is torn down and rebuilt by buildSchedule, after which refresh brings dates and
 * day chips in line with the members. Saving goes through check and then body, which turns members
 * and field texts into the request. A new task is sent through a retry that can look for a record
 * whose answer was lost, while an edit is a plain update. Both paths leave the result in m_saved,
 * which run passes on.
 */
#include "features/admin/plans/task_form.h"

#include "core/network/error_message.h"
#include "features/admin/plans/plans_created_slot.h"
#include "features/admin/plans/plans_ui.h"
#include "features/admin/settings/models/create_once.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_flow_layout.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace mirvanto {

namespace ui = plans_ui;

namespace {

// Accepts a whole base-10 number with spaces around it, signs included. Empty text, "1.5", "1,000"
// and values beyond 64 bits give none, which callers turn into null or a default.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A missing day becomes an explicit null, so its key stays in the request.
QJsonValue dayOrNull(const std::optional<QDate> &d)
{
    return d ? QJsonValue(PlansService::dayForm(*d)) : QJsonValue(QJsonValue::Null);
}

// Takes the date as the QDateTime holds it, without a change of time zone; an invalid one gives
// none.
std::optional<QDate> dayOf(const QDateTime &dt)
{
    return dt.isValid() ? std::optional<QDate>(dt.date()) : std::nullopt;
}

} // namespace

// The order matters: buildSchedule pairs these codes with its labels by index. The codes also end
// the chips' object names and go into the request as they are.
const QStringList &TaskForm::allDays()
{
    static const QStringList days{"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
    return days;
}

// The base class is built before m_task takes over the task, so the dialog's title can still test
// the parameter. The plan is copied, since check and pick need its dates for as long as the form
// lives.
TaskForm::TaskForm(const PlanItem &plan, int taskCount, std::optional<TaskItem> task,
                   QWidget *context)
    : PlanReportDialog(context, 700,
                       task ? QStringLiteral("Edit Task") : QStringLiteral("New Task"), plan.name)
    , m_plan(plan)
    , m_task(std::move(task))
{
    setObjectName(QStringLiteral("taskForm"));
    // A new task is offered the place after the existing ones: with 4 tasks the field starts at 5.
    // An edited task replaces this with its own number.
    QString title, description, sortOrder = QString::number(taskCount + 1);
    if (m_task) {
        title = m_task->title;
        description = m_task->description;
        sortOrder = QString::number(m_task->sortOrder);
        // A missing number becomes empty text, which keeps it apart from a stored 0.
        m_timesText = m_task->timesPerWeek ? QString::number(*m_task->timesPerWeek) : QString();
        m_targetText =
            m_task->targetTotalTicks ? QString::number(*m_task->targetTotalTicks) : QString();
        m_type = m_task->taskType;
        m_status = m_task->status;
        m_priority = m_task->priority;
        m_start = dayOf(m_task->startDate);
        m_end = dayOf(m_task->endDate);
        m_due = dayOf(m_task->dueDate);
    }
    // A daily task without stored days starts with all seven. One stored with MON and WED keeps
    // just those two, and other types show their days as stored.
    if (m_type == QStringLiteral("DAILY") && (!m_task || m_task->daysOfWeek.isEmpty()))
        m_days = allDays();
    else if (m_task)
        m_days = m_task->daysOfWeek;

    m_title = textField(QStringLiteral("taskTitleField"), QStringLiteral("Task Title"), title);
    // textField returns the inner line edit; its parent widget is what goes into the layout, here
    // and for the other fields.
    form()->addWidget(m_title->parentWidget());
    m_titleError =
        fieldError(QStringLiteral("taskTitleError"), QStringLiteral("Please enter a task title"));
    m_description = textArea(QStringLiteral("taskDescriptionField"), QStringLiteral("Description"),
                             description, 2);
    form()->addWidget(m_description->parentWidget());
    auto *first = pairRow();
    m_typeBox = dropdown(QStringLiteral("taskTypeField"), QStringLiteral("Task Type"),
                         {{"ONE_TIME", "One Time"}, {"DAILY", "Daily"}, {"WEEKLY", "Weekly"}},
                         m_type, [this](const QString &v) { applyTaskType(v); });
    first->addWidget(m_typeBox->parentWidget(), 1);
    QComboBox *priority = dropdown(QStringLiteral("taskPriorityField"), QStringLiteral("Priority"),
                                   {{"LOW", "Low"}, {"MEDIUM", "Medium"}, {"HIGH", "High"}},
                                   m_priority, [this](const QString &v) { setPriority(v); });
    first->addWidget(priority->parentWidget(), 1);
    form()->addLayout(first);
    auto *second = pairRow();
    QComboBox *status =
        dropdown(QStringLiteral("taskStatusField"), QStringLiteral("Status"),
                 {{"ACTIVE", "Active"}, {"PAUSED", "Paused"}, {"ARCHIVED", "Archived"}}, m_status,
                 [this](const QString &v) { setStatus(v); });
    second->addWidget(status->parentWidget(), 1);
    m_sortOrder =
        textField(QStringLiteral("taskSortOrderField"), QStringLiteral("Sort Order"), sortOrder);
    m_sortOrder->setInputMethodHints(Qt::ImhDigitsOnly);
    second->addWidget(m_sortOrder->parentWidget(), 1);
    form()->addLayout(second);
    auto *dates = pairRow();
    m_startTile = dateTile(QStringLiteral("taskStartDate"));
    m_endTile = dateTile(QStringLiteral("taskEndDate"));
    // The number tells pick which date to set: 0 start, 1 end, and 2 for the due date tile made in
    // buildSchedule.
    connect(m_startTile, &QPushButton::clicked, this, [this] { pick(0); });
    connect(m_endTile, &QPushButton::clicked, this, [this] { pick(1); });
    dates->addWidget(m_startTile, 1);
    dates->addWidget(m_endTile, 1);
    form()->addLayout(dates);
    // A lasting holder for the part that changes with the task type. buildSchedule empties and
    // refills it, so the rest of the form keeps its place and its input.
    m_schedule = new QWidget(card());
    m_schedule->setObjectName(QStringLiteral("taskSchedule"));
    m_schedule->setAttribute(Qt::WA_TranslucentBackground);
    new QVBoxLayout(m_schedule);
    m_schedule->layout()->setContentsMargins(0, 0, 0, 0);
    m_schedule->layout()->setSpacing(8);
    form()->addWidget(m_schedule);
    QPointer<TaskForm> self(this);
    // The action holds a guarded pointer, so a call after the form is gone does nothing.
    addActions(m_task ? QStringLiteral("Save Changes") : QStringLiteral("Create Task"), [self] {
        if (self) self->save();
    });
    // The chips and the due date tile have to exist before refresh can fill them in.
    buildSchedule();
    refresh();
}

void TaskForm::buildSchedule()
{
    // Keep what was typed in the fields about to go.
    if (m_timesPerWeek) m_timesText = m_timesPerWeek->text();
    if (m_targetTicks) m_targetText = m_targetTicks->text();
    QLayout *layout = m_schedule->layout();
    // takeAt hands the layout item over, so it is deleted here. The widget is a separate object:
    // it is hidden at once and left to the event loop to delete.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old fields are on their way out, so their pointers are cleared. refresh, check and body
    // read null as "this type has no such field".
    m_dueTile = nullptr;
    m_targetTicks = nullptr;
    m_timesPerWeek = nullptr;
    if (m_type == QStringLiteral("ONE_TIME")) {
        m_dueTile = dateTile(QStringLiteral("taskDueDate"));
        // Moved under the holder together with the layout entry, so the tile belongs to the part
        // that the next rebuild clears.
        m_dueTile->setParent(m_schedule);
        connect(m_dueTile, &QPushButton::clicked, this, [this] { pick(2); });
        layout->addWidget(m_dueTile);
        m_targetTicks = textField(QStringLiteral("taskTargetTicksField"),
                                  QStringLiteral("Target Total Ticks"), m_targetText);
        m_targetTicks->parentWidget()->setParent(m_schedule);
        layout->addWidget(m_targetTicks->parentWidget());
        return;
    }
    // Types other than ONE_TIME and WEEKLY get the daily form: chips without the count field.
    const bool weekly = m_type == QStringLiteral("WEEKLY");
    if (weekly) {
        m_timesPerWeek = textField(QStringLiteral("taskTimesPerWeekField"),
                                   QStringLiteral("Times Per Week"), m_timesText);
        m_timesPerWeek->parentWidget()->setParent(m_schedule);
        layout->addWidget(m_timesPerWeek->parentWidget());
    }
    layout->addWidget(
        ui::label(weekly ? QStringLiteral("Select Days") : QStringLiteral("Selected Days"), 12, 500,
                  ui::muted, m_schedule));
    auto *chips = new QWidget(m_schedule);
    chips->setAttribute(Qt::WA_TranslucentBackground);
    auto *flow = new TilloraFlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const QStringList labels{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Index 2 pairs "Wed" with the code WED and names the chip "taskDay_WED"; refresh reads the
    // code back from that name.
    for (int i = 0; i < 7; ++i) {
        auto *chip = new QPushButton(labels.at(i), chips);
        chip->setObjectName(QStringLiteral("taskDay_") + allDays().at(i));
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this,
                [this, code = allDays().at(i)] { toggleDay(code); });
        flow->addWidget(chip);
    }
    layout->addWidget(chips);
}

// Brings the date tiles and day chips in line with the members. It has to run after a change to a
// date or to m_days, as the widgets don't follow by themselves.
void TaskForm::refresh()
{
    showDate(m_startTile, QStringLiteral("Start Date"), m_start);
    showDate(m_endTile, QStringLiteral("End Date"), m_end);
    if (m_dueTile) showDate(m_dueTile, QStringLiteral("Due Date"), m_due);
    const QColor accent = ui::primary();
    for (QPushButton *chip : m_schedule->findChildren<QPushButton *>()) {
        if (!chip->objectName().startsWith(QStringLiteral("taskDay_"))) continue;
        // The prefix "taskDay_" is 8 characters long, so mid(8) turns "taskDay_MON" into MON. A
        // new prefix needs a new number here.
        const bool on = m_days.contains(chip->objectName().mid(8));
        chip->setProperty("selected", on);
        ui::themedSheet(chip, [=] {
            return on ? QStringLiteral(
                            "QPushButton { color: white; background: %1; border: none; "
                            "border-radius: 14px; padding: 5px 12px; font-weight: 600; }")
                            .arg(accent.name())
                      : QStringLiteral(
                            "QPushButton { color: %1; background: %2; border: 1px solid %3; "
                            "border-radius: 14px; padding: 5px 12px; }")
                            .arg(ui::text().name(), ui::surface().name(), ui::border().name());
        });
    }
}

// Switches the form to another type and drops what that type doesn't use; an empty value counts as
// DAILY. Choosing DAILY again selects all seven days anew, while choosing WEEKLY again keeps the
// days and the count.
void TaskForm::applyTaskType(const QString &value)
{
    const QString previous = m_type;
    m_type = value.isEmpty() ? QStringLiteral("DAILY") : value;
    // Typed texts are saved first and cleared by type afterwards; the other order would bring the
    // cleared ones back.
    if (m_timesPerWeek) m_timesText = m_timesPerWeek->text();
    if (m_targetTicks) m_targetText = m_targetTicks->text();
    if (m_type == QStringLiteral("DAILY")) {
        m_days = allDays();
        m_timesText.clear();
        m_due.reset();
        m_targetText.clear();
    } else if (m_type == QStringLiteral("ONE_TIME")) {
        // The due date and target are left alone here, as a one-time task uses them.
        m_days.clear();
        m_timesText.clear();
    } else if (m_type == QStringLiteral("WEEKLY") && previous != QStringLiteral("WEEKLY")) {
        m_days.clear();
        m_timesText.clear();
        m_due.reset();
        m_targetText.clear();
    }
    // Fields rebuilt from the kept texts.
    m_timesPerWeek = nullptr;
    m_targetTicks = nullptr;
    // With both field pointers null, buildSchedule finds nothing to read back, so the texts
    // cleared above stay cleared.
    buildSchedule();
    refresh();
    // Brings the box in line when the type was set by code or fell back to DAILY. After a pick in
    // the box the entry is already current, and setting the same index signals no change. The box
    // is still null while the constructor is making it.
    if (m_typeBox)
        for (int i = 0; i < m_typeBox->count(); ++i)
            if (m_typeBox->itemData(i).toString() == m_type) m_typeBox->setCurrentIndex(i);
}

void TaskForm::toggleDay(const QString &code)
{
    // removeOne tells whether the day was there; if not, it is added at the end. The list is thus
    // in the order of clicks: adding WED to MON, FRI gives MON, FRI, WED, and body sends it that
    // way.
    if (!m_days.removeOne(code)) m_days.push_back(code);
    // For a weekly task the count follows the chosen days and replaces a typed number: a third day
    // writes 3. Removing the last day leaves the count as it was, since a weekly task may have a
    // count and no days.
    if (m_type == QStringLiteral("WEEKLY") && !m_days.isEmpty() && m_timesPerWeek)
        m_timesPerWeek->setText(QString::number(m_days.size()));
    refresh();
}

void TaskForm::setPriority(const QString &priority)
{
    // An empty choice falls back to MEDIUM, so the request has a priority in it.
    m_priority = priority.isEmpty() ? QStringLiteral("MEDIUM") : priority;
}

void TaskForm::setStatus(const QString &status)
{
    m_status = status.isEmpty() ? QStringLiteral("ACTIVE") : status;
}

// Takes any date, or none to clear it; the start and end limits are tested by check when saving.
void TaskForm::setStartDate(std::optional<QDate> date)
{
    m_start = date;
    refresh();
}

void TaskForm::setEndDate(std::optional<QDate> date)
{
    m_end = date;
    refresh();
}

void TaskForm::setDueDate(std::optional<QDate> date)
{
    m_due = date;
    refresh();
}

// Runs as a coroutine started by a tile's click, with nobody waiting for its end, so it has to
// watch for the form's life itself.
QCoro::Task<> TaskForm::pick(int which)
{
    QPointer<TaskForm> self(this);
    const QDate first = m_plan.startDate.date();
    // A plan that ends before it starts is narrowed to its first day, since both the clamp below
    // and pickDate need a range in order.
    const QDate last = std::max(first, m_plan.endDate.date());
    const std::optional<QDate> current = which == 0 ? m_start : which == 1 ? m_end : m_due;
    // A stored day outside the plan opens the picker at the nearest day of the plan.
    const QDate initial = std::clamp(current.value_or(first), first, last);
    QCoro::Task<std::optional<QDate>> picking = ui::pickDate(this, initial, first, last);
    const std::optional<QDate> picked = co_await std::move(picking);
    // The form may have been destroyed while the picker was open, so this test comes before any
    // use of a member. A cancelled picker leaves the date unchanged.
    if (!self || !picked) co_return;
    if (which == 0)
        setStartDate(picked);
    else if (which == 1)
        setEndDate(picked);
    else
        setDueDate(picked);
}

// Returns the first problem found, or an empty string when there is none. It also shows or hides
// the title's error line, so a corrected title clears the mark on the next run.
QString TaskForm::check()
{
    const bool noTitle = m_title->text().trimmed().isEmpty();
    m_titleError->setVisible(noTitle);
    if (noTitle) return QStringLiteral("Please enter a task title");
    // The plan's first and last day are themselves allowed, and a date that isn't set passes.
    if (m_start && *m_start < m_plan.startDate.date())
        return QStringLiteral("Task start date is before plan start.");
    if (m_end && *m_end > m_plan.endDate.date())
        return QStringLiteral("Task end date is after plan end.");
    // A task that starts and ends on the same day passes.
    if (m_start && m_end && *m_end < *m_start)
        return QStringLiteral("Task end date cannot be before start.");
    // Either one is enough. The field pointer is tested because it is null for types without that
    // field.
    if (m_type == QStringLiteral("ONE_TIME") && !m_due &&
        (!m_targetTicks || m_targetTicks->text().trimmed().isEmpty()))
        return QStringLiteral("Choose a due date or target ticks.");
    // The days or the count will do, in line with toggleDay, which leaves the count when the last
    // day goes.
    if (m_type == QStringLiteral("WEEKLY") && m_days.isEmpty() &&
        (!m_timesPerWeek || m_timesPerWeek->text().trimmed().isEmpty()))
        return QStringLiteral("Weekly task needs days or count.");
    return {};
}

// The keys are the same for each type; what a type doesn't use goes out as null or an empty list.
// A weekly task with MON, WED and the count 2 sends both days and 2, with null for due_date and
// target_total_ticks.
QJsonObject TaskForm::body() const
{
    const bool once = m_type == QStringLiteral("ONE_TIME");
    const bool weekly = m_type == QStringLiteral("WEEKLY");
    QJsonArray days;
    if (!once)
        for (const QString &d : m_days)
            days.append(d);
    // A field that isn't there and a text that isn't a whole number both give null.
    auto numberOrNull = [](const QLineEdit *field) -> QJsonValue {
        const auto v = field ? wholeNumber(field->text()) : std::nullopt;
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
    };
    return QJsonObject{
        {QStringLiteral("plan"), m_plan.id},
        {QStringLiteral("title"), m_title->text().trimmed()},
        {QStringLiteral("description"), m_description->toPlainText().trimmed()},
        {QStringLiteral("task_type"), m_type},
        {QStringLiteral("status"), m_status},
        {QStringLiteral("priority"), m_priority},
        {QStringLiteral("sort_order"), wholeNumber(m_sortOrder->text()).value_or(0)},
        {QStringLiteral("start_date"), dayOrNull(m_start)},
        {QStringLiteral("end_date"), dayOrNull(m_end)},
        {QStringLiteral("days_of_week"), days},
        {QStringLiteral("times_per_week"),
         weekly ? numberOrNull(m_timesPerWeek) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("due_date"), once ? dayOrNull(m_due) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("target_total_ticks"),
         once ? numberOrNull(m_targetTicks) : QJsonValue(QJsonValue::Null)},
    };
}

QCoro::Task<> TaskForm::save()
{
    if (!startSaving([this] { return check(); }, m_titleError)) co_return;
    QPointer<TaskForm> self(this);
    // Taken once before the first wait, so the create and the search for a lost record work with
    // the same data even if the fields change meanwhile.
    const QJsonObject request = body();
    if (!m_task) {
        // Shared by the two functions below: whichever gets the record, from the create's answer
        // or from the search, puts it here.
        const auto made = std::make_shared<std::optional<TaskItem>>();
        // The functions get copies of the service, the request and the known ids instead of the
        // form, because the form may be gone before the sending ends.
        const PlansService service = m_service;
        const QSet<qint64> seen = m_knownTasks;
        QCoro::Task<create_once::Result> sending = create_once::retry(
            m_createUnsure,
            [service, request, made] {
                return plans_created::keepMade<TaskItem>(
                    [service, request] { return service.createTask(request); }, made);
            },
            [service, request, seen, made] {
                return plans_created::keepFound<TaskItem>(
                    [service, request, seen] { return service.findCreatedTask(request, seen); },
                    made);
            });
        const create_once::Result created = co_await std::move(sending);
        if (!self) co_return;
        // Kept for the next press of the button: after an uncertain outcome, the flag handed to
        // retry tells it so.
        m_createUnsure = create_once::lookFirstNext(created.outcome);
        setSaving(false);
        if (created.saved()) {
            // Stored before accept, because run hands m_saved to its caller once the dialog has
            // ended.
            m_saved = *made;
            accept();
        } else if (created.outcome == create_once::Outcome::Failed) {
            snackFailure(QStringLiteral("Failed to save task: "), created.error);
        } else {
            ui::snack(this, create_once::lostAnswerText(created.outcome));
        }
        co_return;
    }
    // An edit names its task by id, so sending it twice makes no second record, and this path has
    // no search for a lost one.
    QCoro::Task<> saving = acceptWhenSaved<TaskItem>(
        [this, request] { return m_service.updateTask(m_task->id, request); }, m_saved,
        QStringLiteral("Failed to save task: "));
    co_await std::move(saving);
}

// m_saved is empty until one of the two saving paths fills it, so a form closed without saving has
// no task to give.
QCoro::Task<std::optional<TaskItem>> TaskForm::run()
{
    return showForSaved(m_saved);
}

} // namespace mirvanto

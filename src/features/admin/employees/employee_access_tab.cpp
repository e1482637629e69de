/*
 * Edits when one employee may use the workspace: an access mode, a weekly schedule and a temporary
 * block. The employee list loads first, then the rule of the chosen employee, and the answers land
 * in member fields from which render() rebuilds the whole page. Edits change only those fields
 * until a save, block, unblock or clear sends them through one shared write path, which then reads
 * the rule back from the server. A busy flag disables the controls meanwhile, and writes are
 * refused until the selected employee's own rule has loaded. Loads and dialogs can outlast the
 * widget, so coroutines check a QPointer after waiting before they touch members.
 */
#include "features/admin/employees/employee_access_tab.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_roles.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/employees/employees_ui.h"
#include "features/admin/employees/models/employee_choices_model.h"
#include "features/admin/employees/models/employee_rows.h"
#include "platform/gui_turns.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/widgets/tillora_date_dialog.h"
#include "shared/widgets/tillora_time_picker.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

const QString kSaveFallback = QStringLiteral("Unable to save access rules.");

// One access mode. The value is what the rule carries to and from the server and what m_mode is
// compared with, so it must not change with the wording of the label.
struct ModeChoice
{
    QString value;
    QString label;
    QString icon;
};

// Built once and returned by reference. The order here is the order of both the segments and the
// drop-down in modeSelector().
const QList<ModeChoice> &modes()
{
    static const QList<ModeChoice> list{
        {QStringLiteral("ALWAYS"), QStringLiteral("Always"), QStringLiteral("lock_open")},
        {QStringLiteral("SCHEDULED"), QStringLiteral("Scheduled"), QStringLiteral("schedule")},
        {QStringLiteral("BLOCKED"), QStringLiteral("Blocked"), QStringLiteral("block")},
    };
    return list;
}

// A row that answers a click anywhere on it.
class TapRow : public QWidget
{
public:
    TapRow(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the row and released outside does nothing. The callback
        // comes last because a tap may rebuild the page this row stands in, so no member is used
        // after it.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QWidget *divider(QWidget *parent)
{
    return new TilloraDivider(Qt::Horizontal, 0, parent);
}

} // namespace

EmployeeAccessTab::EmployeeAccessTab(std::optional<qint64> employeeId, bool embedded,
                                     QWidget *parent)
    : QWidget(parent)
    , m_embedded(embedded)
    , m_selected(employeeId)
    , m_choices(new EmployeeChoicesModel(EmployeeChoicesModel::Label::Name, this))
{
    // The scroll area has to exist before the first render(), which puts its body there, and
    // m_choices before that, because the employee picker shows it.
    setObjectName(QStringLiteral("employeeAccessTab"));
    auto *column = new QVBoxLayout(this);
    const int margin = embedded ? 0 : 16;
    column->setContentsMargins(margin, margin, margin, margin);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll);
    render();
    QPointer<EmployeeAccessTab> self(this);
    // The load starts from the event loop, after the constructor has returned. With the tab as
    // context the timer is dropped if the tab is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self) self->loadEmployees();
    });
}

// True only when the rule in the fields belongs to the employee now selected and no rule load is
// running. After a switch from employee 7 to 9 the fields still hold the rule of 7, so this stays
// false until the answer for 9 is applied. The write actions rely on it to keep one employee's
// rule from being saved to another.
bool EmployeeAccessTab::ruleReady() const
{
    return m_selected && m_ruleLoadedFor == m_selected && !m_ruleLoadingFor;
}

QString EmployeeAccessTab::blockedUntilText(const QDateTime &local)
{
    // Qt writes an offset into ISO text only for a time that carries one; a plain local time would
    // come out without it and be ambiguous to the server. At UTC+2, 23:00 on 10 March 2025 becomes
    // "2025-03-10T23:00:00.000+02:00".
    const QDateTime withOffset = local.toOffsetFromUtc(local.offsetFromUtc());
    return withOffset.toString(Qt::ISODateWithMs);
}

// Turns the stored ISO text into this computer's local time: "2025-03-10T21:00:00.000Z" reads
// "2025-03-10 23:00" at UTC+2. A missing or unreadable value gives an empty string, which the date
// field takes as its cue to show the placeholder.
QString EmployeeAccessTab::blockedUntilDisplayOf(const std::optional<QString> &value)
{
    if (!value) return QString();
    const QDateTime parsed = QDateTime::fromString(*value, Qt::ISODateWithMs);
    if (!parsed.isValid()) return QString();
    return parsed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Changes the mode in the form only; nothing is sent before Save Changes. The redraw swaps the
// part below the selector, since the schedule and the block reason belong to one mode each.
void EmployeeAccessTab::setMode(const QString &mode)
{
    m_mode = mode.isEmpty() ? QStringLiteral("ALWAYS") : mode;
    render();
}

void EmployeeAccessTab::setBlockedUntil(std::optional<QString> value)
{
    m_blockedUntil = std::move(value);
    // The display text is derived from the value, so both change together here and in applyRule().
    m_blockedUntilDisplay = blockedUntilDisplayOf(m_blockedUntil);
    render();
}

void EmployeeAccessTab::setBlockReason(const QString &text)
{
    m_blockReason = text;
    // In BLOCKED mode with the temporary block panel open, two reason fields stand on the page and
    // share one text. The other field is brought into line without a render(), which would replace
    // the field being typed in; the comparison leaves that field and its cursor alone.
    for (const QPointer<TilloraTextField> &field : std::as_const(m_reasonFields))
        if (field && field->text() != text) field->setText(text);
}

// The width the schedule can count on, taken from the tab and not from the widgets, which do not
// exist yet while a page is being built. A tab 1200 px wide gives 1200 - 32 - 26 = 1142, or 1174
// when embedded, where the two 16 px margins are absent.
int EmployeeAccessTab::layoutWidth() const
{
    return qMax(0, width() - (m_embedded ? 0 : 32) - 26);
}

void EmployeeAccessTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = layoutWidth();
    const int windowWidth = window() ? window()->width() : width();
    // Packs the four layout decisions into one number, a bit for each threshold. A window wide
    // enough for segments and a tab past the scrolling-week and quick-row widths but not the
    // full-week width give 1 + 4 + 8 = 13. A new width threshold in the views needs a bit here, or
    // crossing it will not redraw the page.
    const int cls = (windowWidth >= kSegmentedFrom ? 1 : 0) + (w >= kWeekRowFrom ? 2 : 0) +
                    (w >= kWeekScrollFrom ? 4 : 0) + (w >= kQuickRowFrom ? 8 : 0);
    // Dragging the window edge sends many resize events; rebuilding the page is needed only when a
    // threshold is crossed, and doing it more often would replace the widgets under the user.
    if (cls == m_widthClass) return;
    m_widthClass = cls;
    render();
}

// Reads the employee list again without reading the rule, so unsaved edits to the open rule
// survive. It does not raise the busy flag either, and the controls stay usable while it waits.
QCoro::Task<> EmployeeAccessTab::refreshEmployees()
{
    QPointer<EmployeeAccessTab> self(this);
    // Without a list (or with none chosen) there is nothing to keep: the whole load.
    if (m_employeesError || !m_selected) {
        if (m_busy) co_return;
        QCoro::Task<> loading = loadEmployees();
        co_await std::move(loading);
        co_return;
    }
    try {
        QCoro::Task<EmployeeRowList> loading = EmployeesApi::rows();
        EmployeeRowList rows = co_await loading;
        if (!self) co_return;
        m_employees = std::move(rows);
        m_choices->setRows(m_employees);
    } catch (...) {
        // The list as it was stays; Refresh reads it again.
        co_return;
    }
    // While busy, the running operation draws the page when it ends, and that picks up the new
    // list as well.
    if (self && !m_busy) render();
}

// The full load: the list, then the rule of the selected employee. The busy flag stays up across
// both, so the controls remain disabled until the rule is in. Because the rule is read again,
// edits that were not saved are lost.
QCoro::Task<> EmployeeAccessTab::loadEmployees()
{
    QPointer<EmployeeAccessTab> self(this);
    m_busy = true;
    render();
    try {
        QCoro::Task<EmployeeRowList> loading = EmployeesApi::rows();
        EmployeeRowList rows = co_await loading;
        if (!self) co_return;
        m_employees = std::move(rows);
        // The picker's model has to hold the new rows before the next render(), which asks it for
        // the row of the selected employee.
        m_choices->setRows(m_employees);
        m_employeesError.reset();
        // The selection is settled against the new list and can come back empty, in which case no
        // rule is loaded and the page says that there are no employees.
        m_selected = keepOrFirstEmployee(m_employees, m_selected);
        // The rule's load draws the page with the list at once.
        if (!m_selected) render();
        if (m_selected) {
            QCoro::Task<> rule = loadRule();
            co_await rule;
            if (!self) co_return;
        }
    } catch (const HttpFailure &failure) {
        // The old list and selection are kept on a failure. With an employee selected the editor
        // therefore stays on the page and only the message tells of the failure; the retry panel
        // is for a tab with no selection.
        if (self) {
            m_employeesError =
                tilloraErrorMessage(failure, QStringLiteral("Unable to load employees."));
            employees_ui::message(this, QStringLiteral("Unable to load employees."), true);
        }
    } catch (...) {
        if (self) m_employeesError = QStringLiteral("Unable to load employees.");
    }
    // Success and failure both arrive here, so the flag comes down and the controls are enabled
    // again either way.
    if (!self) co_return;
    m_busy = false;
    render();
}

QCoro::Task<> EmployeeAccessTab::changeEmployee(qint64 id)
{
    // Choosing the employee already shown must not reload the rule, since that would discard the
    // edits in the form.
    if (m_selected == id) co_return;
    m_selected = id;
    m_ruleFailed = false;
    render();
    QCoro::Task<> rule = loadRule();
    co_await rule;
}

// Loads the rule of the selected employee. It can be overtaken by a second call when the selection
// changes while it waits, so it works with its own copy of the id and applies the answer only if
// that id is still selected.
QCoro::Task<> EmployeeAccessTab::loadRule()
{
    QPointer<EmployeeAccessTab> self(this);
    if (!m_selected) co_return;
    const qint64 id = *m_selected;
    // From here until the marker is cleared ruleReady() is false and render() shows the loading
    // panel in place of the editor.
    m_ruleLoadingFor = id;
    m_ruleFailed = false;
    render();
    try {
        QCoro::Task<QJsonValue> loading = EmployeesApi::accessRule(id);
        const QJsonValue reply = co_await loading;
        // Drawn on a turn of its own: the other tabs' loads answer at about the same time.
        co_await gui_turns::ownTurn();
        if (!self) co_return;
        // Suppose 7 is chosen, then 9, and the answer for 7 comes in late: the ids differ, so the
        // answer is dropped and the form waits for 9.
        if (m_selected == id) {
            // A reply of another shape must not be read as an empty rule, which would show the
            // employee as unrestricted. The throw is caught just below and handled like a failed
            // request.
            if (!reply.isObject())
                throw HttpFailure(HttpFailure::Kind::BadData, QStringLiteral("Not an object"));
            applyRule(reply.toObject());
            m_ruleLoadedFor = id;
        }
    } catch (const HttpFailure &) {
        if (!self) co_return;
        if (m_selected == id) {
            m_ruleFailed = true;
            // Forgetting the loaded rule makes ruleReady() false, so the page offers a retry and
            // no write can start from the old fields.
            m_ruleLoadedFor.reset();
            employees_ui::message(this, QStringLiteral("Unable to load access rules."), true);
        }
    } catch (...) {
        if (!self) co_return;
    }
    // Clears only its own marker. When 9 has been chosen since, the marker holds 9 and stays,
    // which keeps the loading panel up until that load ends.
    if (m_ruleLoadingFor == id) m_ruleLoadingFor.reset();
    render();
}

// Replaces the form's fields with the server's rule, discarding whatever was edited. Fields that
// are missing or of the wrong type get a default, so nothing of the previous employee's rule stays
// behind.
void EmployeeAccessTab::applyRule(const QJsonObject &rule)
{
    const QJsonValue mode = rule.value(QStringLiteral("mode"));
    m_mode =
        mode.isString() && !mode.toString().isEmpty() ? mode.toString() : QStringLiteral("ALWAYS");
    const QJsonValue until = rule.value(QStringLiteral("blocked_until"));
    // A JSON null is not a string and therefore means that there is no temporary block.
    m_blockedUntil = until.isString() ? std::optional<QString>(until.toString()) : std::nullopt;
    // An existing block is unfolded at once; without one the panel starts closed.
    m_blockPanelOpen = m_blockedUntil.has_value();
    const QJsonValue reason = rule.value(QStringLiteral("block_reason"));
    m_blockReason = reason.isString() ? reason.toString() : QString();
    const QJsonValue zone = rule.value(QStringLiteral("timezone_name"));
    // A zone name that Qt does not know on this computer is dropped, and timezoneName() then falls
    // back to the system zone.
    m_ruleTimezone = zone.isString() && QTimeZone::isTimeZoneIdAvailable(zone.toString().toUtf8())
                         ? zone.toString()
                         : QString();
    QJsonArray windows;
    // A missing list reads as an empty array, so the schedule is still loaded, with no windows. An
    // entry that is not an object becomes an empty object.
    for (const QJsonValue &w : rule.value(QStringLiteral("shift_windows")).toArray())
        windows.append(QJsonObject(w.toObject()));
    m_schedule.loadWindows(windows);
    m_blockedUntilDisplay = blockedUntilDisplayOf(m_blockedUntil);
}

// The zone sent with a saved rule: the rule's own if it had a usable one, then this computer's,
// then UTC. Keeping the rule's zone means that saving from a computer in another zone does not
// move it.
QString EmployeeAccessTab::timezoneName() const
{
    if (!m_ruleTimezone.isEmpty()) return m_ruleTimezone;
    const QByteArray system = QTimeZone::systemTimeZoneId();
    return system.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(system);
}

// The common path of the writes: raise the busy flag, send, report, then load the rule again so
// that the form shows what the server now holds. The write and the success text are taken by
// value, so they live in the coroutine for as long as it is suspended.
QCoro::Task<> EmployeeAccessTab::runWrite(std::function<QCoro::Task<>()> write, QString success)
{
    QPointer<EmployeeAccessTab> self(this);
    m_busy = true;
    render();
    try {
        QCoro::Task<> writing = write();
        co_await writing;
        if (!self) co_return;
        employees_ui::message(this, success);
        // Runs while still busy, so nothing can be edited between the write and the reload that
        // would overwrite it. A failed write does not get this far, and the user's entries stay in
        // the form for another try.
        QCoro::Task<> rule = loadRule();
        co_await rule;
        if (!self) co_return;
    } catch (const HttpFailure &failure) {
        if (self) employees_ui::message(this, tilloraErrorMessage(failure, kSaveFallback), true);
    } catch (...) {
    }
    if (!self) co_return;
    m_busy = false;
    render();
}

// Save Changes goes one of two ways. In SCHEDULED mode the weekly windows are sent by
// saveSchedule(); in the other modes the rule itself is sent with its mode, zone and block fields.
QCoro::Task<> EmployeeAccessTab::saveAccessRule()
{
    if (!m_selected || m_busy || !ruleReady()) co_return;
    if (m_mode == QStringLiteral("SCHEDULED")) {
        // saveSchedule() makes the same checks again and passes them, because the busy flag is
        // raised only later, in runWrite().
        QCoro::Task<> saving = saveSchedule();
        co_await saving;
        co_return;
    }
    const qint64 id = *m_selected;
    // With no time chosen, blocked_until is sent as an explicit null and not left out. The reason
    // loses its outer spaces in the request only; the field keeps them until the rule is reloaded.
    const QJsonObject body{
        {QStringLiteral("mode"), m_mode},
        {QStringLiteral("timezone_name"), timezoneName()},
        {QStringLiteral("blocked_until"),
         m_blockedUntil ? QJsonValue(*m_blockedUntil) : QJsonValue()},
        {QStringLiteral("block_reason"), m_blockReason.trimmed()},
    };
    QCoro::Task<> writing = runWrite([id, body] { return EmployeesApi::saveAccessRule(id, body); },
                                     QStringLiteral("Access rule saved."));
    co_await writing;
}

// Sends only the temporary block, its time and reason, and leaves the other edits unsent. The rule
// is reloaded after a success, so an unsaved change of mode or schedule gives way to the server's.
QCoro::Task<> EmployeeAccessTab::blockUntil()
{
    if (m_busy) co_return;
    if (!m_selected || !m_blockedUntil || !ruleReady()) {
        employees_ui::message(this, QStringLiteral("Choose a blocked-until time first."), true);
        co_return;
    }
    // The request gets its own copies, so later changes to the selection or the fields cannot
    // alter what is sent.
    const qint64 id = *m_selected;
    const QString until = *m_blockedUntil;
    const QString reason = m_blockReason.trimmed();
    QCoro::Task<> writing =
        runWrite([id, until, reason] { return EmployeesApi::blockUntil(id, until, reason); },
                 QStringLiteral("Temporary block saved."));
    co_await writing;
}

// Removes the block on the server; the form loses its blocked-until time through the reload in
// runWrite(), not here.
QCoro::Task<> EmployeeAccessTab::unblock()
{
    if (!m_selected || m_busy || !ruleReady()) co_return;
    const qint64 id = *m_selected;
    QCoro::Task<> writing = runWrite([id] { return EmployeesApi::unblock(id); },
                                     QStringLiteral("Temporary block removed."));
    co_await writing;
}

QCoro::Task<> EmployeeAccessTab::saveSchedule()
{
    if (!m_selected || m_busy || !ruleReady()) co_return;
    // The schedule is checked before the busy flag goes up, so a rejected one leaves the form as
    // it is, with a message only.
    if (m_schedule.workingDays.isEmpty()) {
        employees_ui::message(this, QStringLiteral("Choose at least one working day."), true);
        co_return;
    }
    // The result holds either the windows or the text of what is wrong with the times. The error
    // must be handled before the windows are read, as the optional is empty then.
    const WeeklySchedule::Windows built = m_schedule.buildWindows();
    if (!built.windows) {
        employees_ui::message(this, built.error, true);
        co_return;
    }
    const qint64 id = *m_selected;
    const QJsonArray windows = *built.windows;
    QCoro::Task<> writing =
        runWrite([id, windows] { return EmployeesApi::replaceShifts(id, windows); },
                 QStringLiteral("Weekly access schedule saved."));
    co_await writing;
}

// Deletes the shifts on the server at once, without waiting for Save Changes. The cards change
// only when the rule is read back, so a failed request leaves the schedule on the page.
QCoro::Task<> EmployeeAccessTab::clearSchedule()
{
    if (!m_selected || m_busy || !ruleReady()) co_return;
    const qint64 id = *m_selected;
    QCoro::Task<> writing = runWrite([id] { return EmployeesApi::clearShifts(id); },
                                     QStringLiteral("Schedule cleared."));
    co_await writing;
}

// Asks for a date and then a time, and stores the pair in the form; Apply Block or Save Changes
// sends it. Cancelling either dialog keeps the earlier value.
QCoro::Task<> EmployeeAccessTab::pickBlockedUntil()
{
    QPointer<EmployeeAccessTab> self(this);
    if (m_busy) co_return;
    const QDate today = QDate::currentDate();
    // The choice runs from today to the first of January next year: on 15 June 2025 the last day
    // offered is 1 January 2026.
    QCoro::Task<std::optional<QDate>> pickingDate =
        showTilloraDatePicker(this, today, today, QDate(today.year() + 1, 1, 1));
    const std::optional<QDate> date = co_await pickingDate;
    if (!self || !date) co_return;
    QCoro::Task<std::optional<QTime>> pickingTime =
        showTilloraTimePicker(this, QTime(23, 0), QStringLiteral("Blocked until"));
    const std::optional<QTime> time = co_await pickingTime;
    if (!self || !time) co_return;
    // Only hours and minutes are taken over, so the block ends on a full minute.
    setBlockedUntil(blockedUntilText(QDateTime(*date, QTime(time->hour(), time->minute()))));
}

QCoro::Task<> EmployeeAccessTab::pickScheduleTime(WeeklySchedule::Slot slot, int day)
{
    QPointer<EmployeeAccessTab> self(this);
    if (m_busy) co_return;
    // The dialog opens at the time the card shows, or at 08:00 when the text does not parse as a
    // time.
    const auto initial = WeeklySchedule::parseTime(m_schedule.text(slot, day));
    QCoro::Task<std::optional<QTime>> picking =
        showTilloraTimePicker(this, initial.value_or(QTime(8, 0)));
    const std::optional<QTime> time = co_await picking;
    if (!self || !time) co_return;
    m_schedule.setTime(slot, day, tilloraTimeText(*time));
    render();
}

QCoro::Task<> EmployeeAccessTab::pickQuickTime(bool start)
{
    QPointer<EmployeeAccessTab> self(this);
    if (m_busy) co_return;
    // This reference into the tab is good only before the wait, since the tab may be gone
    // afterwards. After the check of self the member is therefore looked up again.
    QString &text = start ? m_schedule.quickStart : m_schedule.quickEnd;
    const auto initial = WeeklySchedule::parseTime(text);
    QCoro::Task<std::optional<QTime>> picking =
        showTilloraTimePicker(this, initial.value_or(QTime(8, 0)));
    const std::optional<QTime> time = co_await picking;
    if (!self || !time) co_return;
    (start ? m_schedule.quickStart : m_schedule.quickEnd) = tilloraTimeText(*time);
    render();
}

// Copies the quick start and end times to the schedule in memory. The outcome's message is shown
// in both cases, but an error needs no redraw.
void EmployeeAccessTab::applyQuickSetup()
{
    if (m_busy) return;
    const WeeklySchedule::Outcome outcome = m_schedule.applyQuickSetup();
    employees_ui::message(this, outcome.message, outcome.error);
    if (!outcome.error) render();
}

// Called with the state wanted, not as a flip: the switch on a day card passes its new position
// and the button at the foot passes the opposite of what the card showed.
void EmployeeAccessTab::toggleDay(int day, bool on)
{
    if (m_busy) return;
    m_schedule.toggleDay(day, on);
    render();
}

void EmployeeAccessTab::toggleBreak(int day)
{
    if (m_busy) return;
    m_schedule.toggleBreak(day);
    render();
}

// ---- Views -------------------------------------------------------------------------------

void EmployeeAccessTab::render()
{
    // The fields of the old page are on their way out. Emptying the list keeps setBlockReason() to
    // the new ones and restarts their numbering at 0.
    m_reasonFields.clear();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("accessBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // Only the first load has nothing to show. Later loads keep the selector and panel on the
    // page, with the controls disabled.
    if (m_busy && m_employees.isEmpty()) {
        column->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Loading access rules..."), 160, body));
        column->addStretch(1);
        employees_ui::replaceBody(m_scroll, body);
        return;
    }
    auto *panel = new employees_ui::Panel(body);
    panel->setMaximumWidth(1800);
    // Works only as long as Panel installs a QVBoxLayout; quickSetup() and dayCard() depend on the
    // same thing.
    auto *inner = static_cast<QVBoxLayout *>(panel->layout());
    inner->setSpacing(12);
    inner->addWidget(selectorRow(panel));
    // The order of these branches matters. A failed list is reported only when no employee is
    // selected, and loading is tested before ruleReady(), which is false during a load too and
    // would otherwise show the failure panel. The editor comes last, so it appears only over a
    // rule that belongs to the selected employee.
    if (!m_selected && m_employeesError) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Could not load employees"), 120, panel);
        failed->setObjectName(QStringLiteral("accessEmployeesFailure"));
        failed->setMessage(*m_employeesError);
        QPointer<EmployeeAccessTab> self(this);
        failed->setOnRetry([self] {
            if (self) self->loadEmployees();
        });
        inner->addWidget(failed);
    } else if (!m_selected) {
        auto *none = employees_ui::muted(QStringLiteral("No employees found."), 13, panel);
        none->setObjectName(QStringLiteral("accessNoEmployees"));
        inner->addWidget(none);
    } else if (m_ruleLoadingFor) {
        inner->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Loading access rules..."), 100, panel));
    } else if (!ruleReady()) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Unable to load access rules."), 120, panel);
        failed->setObjectName(QStringLiteral("accessRuleFailure"));
        failed->setMessage(
            QStringLiteral("Nothing can be saved for this employee until the rule has loaded."));
        QPointer<EmployeeAccessTab> self(this);
        failed->setOnRetry([self] {
            if (self) self->loadRule();
        });
        inner->addWidget(failed);
    } else {
        inner->addWidget(divider(panel));
        inner->addWidget(ruleEditor(panel));
        inner->addWidget(divider(panel));
        inner->addWidget(temporaryBlock(panel));
    }
    column->addWidget(panel);
    column->addStretch(1);
    employees_ui::replaceBody(m_scroll, body);
}

QWidget *EmployeeAccessTab::selectorRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *employee = employees_ui::employeeDropdown(QStringLiteral("accessEmployee"), row);
    // The picker shows the tab's model: a page redrawn builds no item per employee.
    employees_ui::showChoices(employee, m_choices);
    // Setting the index here does not start a load: the slot below listens to activated, which
    // QComboBox emits for a user's choice and not for a change made in code.
    employee->setCurrentIndex(m_choices->rowOf(m_selected));
    employee->setEnabled(!m_busy);
    QPointer<EmployeeAccessTab> self(this);
    // The raw pointer to the combo box is fine inside the slot, because the box is the sender and
    // the connection ends with it.
    connect(employee, &QComboBox::activated, this, [self, employee](int index) {
        if (self) self->changeEmployee(employee->itemData(index).toLongLong());
    });
    line->addWidget(employees_ui::labelled(QStringLiteral("Employee"), employee, row), 1);
    auto *refresh =
        new TilloraIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh employees"), row);
    refresh->setObjectName(QStringLiteral("accessRefresh"));
    refresh->setBoxSize(40);
    refresh->setGlyphSize(20);
    // While busy the button gets no action, so a second load cannot start beside the first. The
    // action is the full load, which reads the rule again as well.
    if (!m_busy)
        refresh->setOnPressed([self] {
            if (self) self->loadEmployees();
        });
    line->addWidget(refresh, 0, Qt::AlignBottom);
    return row;
}

QWidget *EmployeeAccessTab::ruleEditor(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(employees_ui::title(QStringLiteral("Workspace Access"), 16, box));
    column->addWidget(employees_ui::muted(
        QStringLiteral("Choose when this employee can use Mirvanto."), 12, box));
    column->addSpacing(8);
    column->addWidget(modeSelector(box));
    // ALWAYS needs no further input. The reason shown for BLOCKED is the same text as the one in
    // the temporary block panel.
    if (m_mode == QStringLiteral("SCHEDULED")) {
        column->addSpacing(8);
        column->addWidget(scheduleEditor(box));
    } else if (m_mode == QStringLiteral("BLOCKED")) {
        column->addSpacing(8);
        column->addWidget(reasonField(box));
    }
    column->addSpacing(8);
    QPointer<EmployeeAccessTab> self(this);
    auto *save = new TilloraButton(QStringLiteral("Save Changes"), box);
    save->setObjectName(QStringLiteral("accessSave"));
    save->setIconName(QStringLiteral("check"));
    save->setLoading(m_busy);
    // The action is attached only when a save would be accepted; saveAccessRule() still checks
    // again, since the state can change after the page was drawn.
    if (!m_busy && ruleReady())
        save->setOnPressed([self] {
            if (self) self->saveAccessRule();
        });
    column->addWidget(save, 0, Qt::AlignLeft);
    return box;
}

QWidget *EmployeeAccessTab::modeSelector(QWidget *parent)
{
    QPointer<EmployeeAccessTab> self(this);
    // The window's width decides here, not the tab's, just as in resizeEvent(). The two tests must
    // stay the same for the page to switch form at the right moment.
    const int windowWidth = window() ? window()->width() : width();
    if (windowWidth >= kSegmentedFrom) {
        auto *row = new QWidget(parent);
        row->setObjectName(QStringLiteral("accessModeSegments"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        for (const ModeChoice &choice : modes()) {
            const bool selected = choice.value == m_mode;
            auto *segment = new TilloraButton(choice.label, row);
            segment->setObjectName(QStringLiteral("accessMode_") + choice.value);
            segment->setIconName(choice.icon);
            segment->setVariant(selected ? TilloraButtonVariant::primary
                                         : TilloraButtonVariant::outline);
            segment->setCheckable(true);
            segment->setChecked(selected);
            if (!m_busy) {
                // The closure takes its own copy of the value and does not depend on the loop
                // variable.
                const QString value = choice.value;
                segment->setOnPressed([self, value] {
                    if (self) self->setMode(value);
                });
            }
            line->addWidget(segment, 1);
        }
        return row;
    }
    auto *combo = employees_ui::dropdown(QStringLiteral("accessModeSelect"), parent);
    for (const ModeChoice &choice : modes())
        combo->addItem(choice.label, choice.value);
    // A mode from the server that is not in the list gives -1 and leaves the box blank; in the
    // wide form no segment is highlighted then. The mode itself is kept and would be saved
    // unchanged.
    combo->setCurrentIndex(combo->findData(m_mode));
    combo->setEnabled(!m_busy);
    connect(combo, &QComboBox::activated, this, [self, combo](int index) {
        if (self) self->setMode(combo->itemData(index).toString());
    });
    return employees_ui::labelled(QStringLiteral("Access Mode"), combo, parent);
}

QWidget *EmployeeAccessTab::reasonField(QWidget *parent)
{
    TilloraTextField::Options o;
    o.label = QStringLiteral("Block Reason");
    o.hint = QStringLiteral("Optional");
    o.enabled = !m_busy;
    auto *field = new TilloraTextField(o, parent);
    // Numbered in the order of building. In BLOCKED mode the rule editor's field is accessReason0
    // and the one in the block panel accessReason1; in the other modes the panel's field is number
    // 0.
    field->setObjectName(QStringLiteral("accessReason%1").arg(m_reasonFields.size()));
    field->setText(m_blockReason);
    m_reasonFields.append(field);
    QPointer<EmployeeAccessTab> self(this);
    connect(field, &TilloraTextField::changed, this, [self](const QString &text) {
        if (self) self->setBlockReason(text);
    });
    return field;
}

// A header that folds and unfolds, and below it the time, the reason and the buttons of the
// temporary block. Whether it is open is kept in m_blockPanelOpen, because the widgets themselves
// do not outlive a redraw.
QWidget *EmployeeAccessTab::temporaryBlock(QWidget *parent)
{
    QPointer<EmployeeAccessTab> self(this);
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *head = new TapRow(
        [self] {
            if (!self) return;
            self->m_blockPanelOpen = !self->m_blockPanelOpen;
            self->render();
        },
        box);
    head->setObjectName(QStringLiteral("accessBlockHeader"));
    auto *headLine = new QHBoxLayout(head);
    headLine->setContentsMargins(0, 12, 0, 12);
    headLine->addWidget(new TilloraIcon(QStringLiteral("timer_off"), 20, false, head));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(employees_ui::title(QStringLiteral("Temporary Block"), 14, head));
    auto *status = employees_ui::muted(m_blockedUntil ? QStringLiteral("Blocked until ") +
                                                            m_blockedUntilDisplay
                                                      : QStringLiteral("Optional"),
                                       12, head);
    status->setObjectName(QStringLiteral("accessBlockStatus"));
    texts->addWidget(status);
    headLine->addLayout(texts, 1);
    headLine->addWidget(new TilloraIcon(m_blockPanelOpen ? QStringLiteral("keyboard_arrow_up")
                                                         : QStringLiteral("keyboard_arrow_down"),
                                        22, true, head));
    column->addWidget(head);
    // Folded, the box is the header alone. The reason field is not built, and so is not in the
    // list that setBlockReason() updates.
    if (!m_blockPanelOpen) return box;

    auto *fields = new QWidget(box);
    auto *flow = new TilloraFlowLayout(fields, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    TilloraSelectField::Options until;
    until.label = QStringLiteral("Blocked Until");
    until.value = m_blockedUntilDisplay.isEmpty() ? QStringLiteral("Choose date and time")
                                                  : m_blockedUntilDisplay;
    until.placeholder = m_blockedUntilDisplay.isEmpty();
    until.prefixIcon = new TilloraIcon(QStringLiteral("event_busy"), 18, true);
    until.enabled = !m_busy;
    until.onTap = [self] {
        if (self) self->pickBlockedUntil();
    };
    auto *untilField = new TilloraSelectField(until, fields);
    untilField->setObjectName(QStringLiteral("accessBlockedUntil"));
    untilField->setFixedWidth(260);
    flow->addWidget(untilField);
    QWidget *reason = reasonField(fields);
    reason->setFixedWidth(260);
    flow->addWidget(reason);
    column->addWidget(fields);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *apply = new TilloraButton(QStringLiteral("Apply Block"), box);
    apply->setObjectName(QStringLiteral("accessApplyBlock"));
    apply->setIconName(QStringLiteral("block"));
    apply->setVariant(TilloraButtonVariant::danger);
    // Without a time there is nothing to apply, so the button stays without an action until one is
    // chosen.
    if (!m_busy && m_blockedUntil)
        apply->setOnPressed([self] {
            if (self) self->blockUntil();
        });
    buttons->addWidget(apply);
    // Appears as soon as the form holds a time, whether it came from the server or was just
    // picked. Pressing it sends the unblock request in both cases.
    if (m_blockedUntil) {
        auto *remove = new TilloraButton(QStringLiteral("Remove Block"), box);
        remove->setObjectName(QStringLiteral("accessRemoveBlock"));
        remove->setIconName(QStringLiteral("lock_open"));
        if (!m_busy)
            remove->setOnPressed([self] {
                if (self) self->unblock();
            });
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return box;
}

// Builds the button for one time of day, showing the stored text in display form. Compact buttons,
// used for the two break times side by side, are 34 px high and drop the icon; the others are 40
// px with it. While busy the button shows its time but has no action.
QWidget *EmployeeAccessTab::timeButton(const QString &text, const QString &tooltip,
                                       const QString &name, std::function<void()> onTap,
                                       bool compact, QWidget *parent)
{
    auto *button = new TilloraButton(WeeklySchedule::displayTime(text), parent);
    button->setObjectName(name);
    button->setVariant(TilloraButtonVariant::outline);
    if (!compact) button->setIconName(QStringLiteral("schedule"));
    button->setButtonHeight(compact ? 34 : 40);
    button->setToolTip(tooltip);
    if (!m_busy) button->setOnPressed(std::move(onTap));
    return button;
}

QWidget *EmployeeAccessTab::scheduleEditor(QWidget *parent)
{
    QPointer<EmployeeAccessTab> self(this);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("scheduleEditor"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(employees_ui::title(QStringLiteral("Weekly Schedule"), 16, box));
    titles->addWidget(employees_ui::muted(
        QStringLiteral("Set a specific schedule for each day of the week."), 12, box));
    head->addLayout(titles, 1);
    auto *clear =
        new TilloraIconButton(QStringLiteral("delete"), QStringLiteral("Clear schedule"), box);
    clear->setObjectName(QStringLiteral("scheduleClear"));
    clear->setDanger(true);
    clear->setBoxSize(40);
    if (!m_busy)
        clear->setOnPressed([self] {
            if (self) self->clearSchedule();
        });
    head->addWidget(clear, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(quickSetup(box));

    // The week has three forms by width: all days share one row, fixed cards in a strip that
    // scrolls sideways, or narrow cards stacked under each other. The thresholds are tested from
    // the widest down, and resizeEvent() tests the same ones.
    const int w = layoutWidth();
    if (w >= kWeekRowFrom) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (int day : WeeklySchedule::kDisplayOrder)
            row->addWidget(dayCard(day, false, box), 1);
        column->addLayout(row);
    } else if (w >= kWeekScrollFrom) {
        auto *strip = new QScrollArea(box);
        strip->setObjectName(QStringLiteral("scheduleWeekScroll"));
        strip->setFrameShape(QFrame::NoFrame);
        // The strip must not squeeze its content to the visible width: the cards keep 180 px and
        // the rest is reached by scrolling. Seven cards with 8 px gaps take 7 x 180 + 6 x 8 = 1308
        // px.
        strip->setWidgetResizable(false);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (int day : WeeklySchedule::kDisplayOrder) {
            QWidget *card = dayCard(day, false, inner);
            card->setFixedWidth(180);
            row->addWidget(card);
        }
        // The content is given its full size before it goes into the strip, since a scroll area
        // that does not resize its widget shows it at the size it has.
        inner->adjustSize();
        strip->setWidget(inner);
        // There is no vertical scroll bar, so the strip has to be as high as the cards. A hint of
        // 450 px gives 466, the extra 16 leaving room at the bottom for the horizontal bar.
        strip->setFixedHeight(inner->sizeHint().height() + 16);
        column->addWidget(strip);
    } else {
        for (int day : WeeklySchedule::kDisplayOrder)
            column->addWidget(dayCard(day, true, box));
    }
    column->addWidget(summary(box));
    return box;
}

QWidget *EmployeeAccessTab::quickSetup(QWidget *parent)
{
    QPointer<EmployeeAccessTab> self(this);
    auto *panel = new employees_ui::Panel(parent);
    panel->setObjectName(QStringLiteral("scheduleQuickSetup"));
    auto *column = static_cast<QVBoxLayout *>(panel->layout());
    column->setSpacing(8);
    column->addWidget(employees_ui::title(QStringLiteral("Quick Setup"), 14, panel));
    column->addWidget(employees_ui::muted(
        QStringLiteral("Set the same hours for every working day."), 12, panel));
    // Wide enough, the two times and the button stand in one line, with 150 px for each time;
    // otherwise they are stacked and the button fills the width.
    const bool row = layoutWidth() >= kQuickRowFrom;
    auto *line = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    line->setSpacing(8);
    // Captures by reference because it is called only inside this function. The press handler it
    // creates lives longer and therefore copies self and start.
    auto timeBox = [&](const QString &label, const QString &text, const QString &tooltip,
                       const QString &name, bool start) {
        auto *b = timeButton(
            text, tooltip, name,
            [self, start] {
                if (self) self->pickQuickTime(start);
            },
            false, panel);
        QWidget *labelled = employees_ui::labelled(label, b, panel);
        if (row) labelled->setFixedWidth(150);
        return labelled;
    };
    line->addWidget(timeBox(QStringLiteral("Start"), m_schedule.quickStart,
                            QStringLiteral("Choose start time for all working days"),
                            QStringLiteral("quickStart"), true));
    line->addWidget(timeBox(QStringLiteral("End"), m_schedule.quickEnd,
                            QStringLiteral("Choose end time for all working days"),
                            QStringLiteral("quickEnd"), false));
    auto *apply = new TilloraButton(QStringLiteral("Apply to all working days"), panel);
    apply->setObjectName(QStringLiteral("quickApply"));
    apply->setIconName(QStringLiteral("done_all"));
    apply->setExpanded(!row);
    if (!m_busy)
        apply->setOnPressed([self] {
            if (self) self->applyQuickSetup();
        });
    line->addWidget(apply, 0, row ? Qt::AlignBottom : Qt::Alignment());
    if (row) line->addStretch(1);
    column->addLayout(line);
    return panel;
}

// One day of the schedule. A working day shows its times, an optional break and the hours they
// come to; a day off shows a note instead. The narrow form puts start and end side by side and
// drops the minimum height, as stacked cards need not match their neighbours.
QWidget *EmployeeAccessTab::dayCard(int day, bool narrow, QWidget *parent)
{
    QPointer<EmployeeAccessTab> self(this);
    using Slot = WeeklySchedule::Slot;
    const QString name = WeeklySchedule::dayName(day);
    const bool working = m_schedule.isWorking(day);
    auto *card = new employees_ui::Panel(parent);
    card->setObjectName(QStringLiteral("scheduleDay%1").arg(day));
    // Keeps a day off as tall as a working day beside it, up to this height; the stretches below
    // take up the slack.
    if (!narrow) card->setMinimumHeight(410);
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(employees_ui::title(name, 14, card), 1);
    auto *toggle = new TilloraSwitch(working, card);
    toggle->setObjectName(QStringLiteral("scheduleWorking%1").arg(day));
    toggle->setEnabled(!m_busy);
    // The change waits for the next turn of the event loop because toggleDay() redraws the page
    // and replaces this very switch, which is still handling its click. self is checked again, as
    // the tab may go in between.
    connect(toggle, &QAbstractButton::clicked, this, [self, day](bool on) {
        if (self)
            QTimer::singleShot(0, self, [self, day, on] {
                if (self) self->toggleDay(day, on);
            });
    });
    head->addWidget(toggle);
    column->addLayout(head);

    // Makes the press handler for one of the four times of a day. It returns a closure with its
    // own copies of the slot and the day, which the button can keep after this function has ended.
    auto pick = [self](Slot slot, int d) {
        return [self, slot, d] {
            if (self) self->pickScheduleTime(slot, d);
        };
    };
    if (working) {
        auto *startButton = timeButton(
            m_schedule.start[day], QStringLiteral("Choose %1 start time").arg(name),
            QStringLiteral("scheduleStart%1").arg(day), pick(Slot::Start, day), false, card);
        auto *endButton =
            timeButton(m_schedule.end[day], QStringLiteral("Choose %1 end time").arg(name),
                       QStringLiteral("scheduleEnd%1").arg(day), pick(Slot::End, day), false, card);
        if (narrow) {
            auto *line = new QHBoxLayout;
            line->addWidget(employees_ui::labelled(QStringLiteral("Start"), startButton, card), 1);
            line->addWidget(employees_ui::labelled(QStringLiteral("End"), endButton, card), 1);
            column->addLayout(line);
        } else {
            column->addWidget(employees_ui::labelled(QStringLiteral("Start"), startButton, card));
            column->addWidget(employees_ui::labelled(QStringLiteral("End"), endButton, card));
        }
        // Adding and removing a break call the same toggleBreak(); which of the two buttons is
        // built depends on the schedule at the time of drawing.
        if (m_schedule.hasBreak(day)) {
            column->addWidget(employees_ui::muted(QStringLiteral("Break"), 12, card));
            auto *line = new QHBoxLayout;
            line->setSpacing(4);
            line->addWidget(timeButton(m_schedule.breakStart[day],
                                       QStringLiteral("Choose %1 break start").arg(name),
                                       QStringLiteral("scheduleBreakStart%1").arg(day),
                                       pick(Slot::BreakStart, day), true, card),
                            1);
            line->addWidget(timeButton(m_schedule.breakEnd[day],
                                       QStringLiteral("Choose %1 break end").arg(name),
                                       QStringLiteral("scheduleBreakEnd%1").arg(day),
                                       pick(Slot::BreakEnd, day), true, card),
                            1);
            column->addLayout(line);
            auto *remove = new TilloraButton(QStringLiteral("Remove break"), card);
            remove->setObjectName(QStringLiteral("scheduleRemoveBreak%1").arg(day));
            remove->setVariant(TilloraButtonVariant::ghost);
            remove->setIconName(QStringLiteral("close"));
            remove->setButtonHeight(32);
            if (!m_busy)
                remove->setOnPressed([self, day] {
                    if (self) self->toggleBreak(day);
                });
            column->addWidget(remove, 0, Qt::AlignLeft);
        } else {
            auto *add = new TilloraButton(QStringLiteral("Break"), card);
            add->setObjectName(QStringLiteral("scheduleAddBreak%1").arg(day));
            add->setVariant(TilloraButtonVariant::outline);
            add->setIconName(QStringLiteral("add"));
            add->setButtonHeight(34);
            if (!m_busy)
                add->setOnPressed([self, day] {
                    if (self) self->toggleBreak(day);
                });
            column->addWidget(add, 0, Qt::AlignLeft);
        }
        auto *hours = new QFrame(card);
        hours->setObjectName(QStringLiteral("scheduleHoursBox%1").arg(day));
        // The name in the selector carries the day, so the sheet has to be made for each box. The
        // tint is the highlight colour at 6 % opacity, written with alpha first as Qt style sheets
        // read it: #3366cc becomes #0f3366cc.
        module_kit::themedSheet(hours, [this, day] {
            QColor tint = palette().color(QPalette::Highlight);
            tint.setAlphaF(0.06);
            return QStringLiteral("#scheduleHoursBox%1 { background: %2; border-radius: 8px; }")
                .arg(day)
                .arg(tint.name(QColor::HexArgb));
        });
        auto *hline = new QHBoxLayout(hours);
        hline->setContentsMargins(8, 6, 8, 6);
        hline->addWidget(new TilloraIcon(QStringLiteral("timelapse"), 18, false, hours));
        auto *hcol = new QVBoxLayout;
        hcol->setSpacing(0);
        hcol->addWidget(employees_ui::muted(QStringLiteral("Working hours"), 11, hours));
        // Computed from the schedule at each drawing, so the figure follows an edited time,
        // switched day or break at once.
        auto *value = new TilloraLabel(
            WeeklySchedule::formatMinutes(m_schedule.workingMinutes(day)),
            TilloraTextStyle{}.withSize(18).withWeight(700), TilloraLabel::onSurface(), hours);
        value->setObjectName(QStringLiteral("scheduleHours%1").arg(day));
        hcol->addWidget(value);
        hline->addLayout(hcol, 1);
        column->addWidget(hours);
    } else {
        // With the stretch further down, this centres the icon and the note vertically in a tall
        // card.
        if (!narrow) column->addStretch(1);
        if (!narrow) {
            auto *icon = new TilloraIcon(QStringLiteral("block"), 28, true, card);
            column->addWidget(icon, 0, Qt::AlignHCenter);
        }
        auto *off = employees_ui::muted(QStringLiteral("Day off"), 12, card);
        off->setAlignment(narrow ? Qt::AlignLeft : Qt::AlignHCenter);
        column->addWidget(off);
    }
    if (!narrow) column->addStretch(1);
    column->addWidget(divider(card));
    auto *footer =
        new TilloraButton(working ? QStringLiteral("Clear") : QStringLiteral("Set working"), card);
    footer->setObjectName(QStringLiteral("scheduleFooter%1").arg(day));
    footer->setVariant(working ? TilloraButtonVariant::ghost : TilloraButtonVariant::ghost);
    footer->setIconName(working ? QStringLiteral("delete") : QStringLiteral("add"));
    footer->setButtonHeight(32);
    // working is the state the card was drawn with, so Clear asks for a day off and Set working
    // for a working day. Pressing twice before a redraw asks for the same state again and does not
    // flip it back.
    if (!m_busy)
        footer->setOnPressed([self, day, working] {
            if (self) self->toggleDay(day, !working);
        });
    column->addWidget(footer, 0, Qt::AlignLeft);
    return card;
}

// Totals of the week as it stands in the form, unsaved edits included, because each redraw takes
// them from m_schedule again. The items wrap to further lines when the width runs out.
QWidget *EmployeeAccessTab::summary(QWidget *parent)
{
    auto *panel = new employees_ui::Panel(parent);
    panel->setObjectName(QStringLiteral("scheduleSummary"));
    auto *holder = new QWidget(panel);
    auto *flow = new TilloraFlowLayout(holder, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    // Builds one icon, label and value group. The object name goes on the value label, not on the
    // group, so the figure itself can be looked up.
    auto metric = [holder](const QString &icon, const QString &label, const QString &value,
                           const QString &name) {
        auto *box = new QWidget(holder);
        box->setFixedWidth(190);
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new TilloraIcon(icon, 20, false, box));
        auto *col = new QVBoxLayout;
        col->setSpacing(0);
        col->addWidget(employees_ui::muted(label, 12, box));
        auto *v = new TilloraLabel(value, TilloraTextStyle{}.withSize(14),
                                   TilloraLabel::onSurface(), box);
        v->setObjectName(name);
        col->addWidget(v);
        line->addLayout(col, 1);
        return box;
    };
    flow->addWidget(metric(QStringLiteral("calendar_month"), QStringLiteral("Working Days"),
                           QStringLiteral("%1 days").arg(m_schedule.workingDays.size()),
                           QStringLiteral("summaryDays")));
    flow->addWidget(metric(QStringLiteral("schedule"), QStringLiteral("Working Hours"),
                           WeeklySchedule::formatMinutes(m_schedule.totalWorkingMinutes()),
                           QStringLiteral("summaryHours")));
    flow->addWidget(metric(QStringLiteral("free_breakfast"), QStringLiteral("Break Time"),
                           WeeklySchedule::formatMinutes(m_schedule.totalBreakMinutes()),
                           QStringLiteral("summaryBreak")));
    auto *badge = new QLabel(QStringLiteral("✓ Active Schedule"), holder);
    badge->setObjectName(QStringLiteral("summaryBadge"));
    // The placeholders for red, green and blue occur twice and are filled in both places by one
    // arg() call each. Fill and border share the success colour and differ in alpha: 20 of 255 is
    // about 8 %, 77 of 255 about 30 %.
    module_kit::themedSheet(badge, [] {
        const QColor success = theme_role::success();
        return QStringLiteral("#summaryBadge { color: %1; background: rgba(%2,%3,%4,20);"
                              " border: 1px solid rgba(%2,%3,%4,77); border-radius: 12px;"
                              " padding: 4px 10px; font-weight: 600; }")
            .arg(success.name(QColor::HexRgb).toUpper())
            .arg(success.red())
            .arg(success.green())
            .arg(success.blue());
    });
    flow->addWidget(badge);
    panel->layout()->addWidget(holder);
    return panel;
}

} // namespace mirvanto

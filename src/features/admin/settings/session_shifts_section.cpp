/*
 * Lists the cash session shifts, lets an administrator add, edit or switch them, and sends each
 * change to the server. The section redraws itself from m_shifts and its loading, error and saving
 * state, so its methods change that state first and call rebuild() afterwards. The form's draft()
 * passes through openShiftForm() to saveShift(), which reloads the list; a card's switch reaches
 * the same saveShift() through toggleShift(). Loading, saving and asking are coroutines, so a
 * QPointer is tested after a wait before the object is touched again.
 */
#include "features/admin/settings/session_shifts_section.h"

#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_roles.h"
#include "features/admin/settings/models/create_once.h"
#include "features/admin/settings/settings_api.h"
#include "features/admin/settings/settings_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_time_picker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using settings_ui::text;

namespace {

// Builds one summary tile. The number is also kept in the "value" property, so it can be read from
// the named tile without parsing its label.
QWidget *shiftMetric(const QString &icon, const QString &label, int value,
                     const module_kit::KitColor &colour, const QString &name, QWidget *parent)
{
    auto *tile = new settings_ui::Panel(parent, 12);
    tile->setObjectName(name);
    tile->setProperty("value", value);
    tile->setMinimumWidth(150);
    auto *row = new QHBoxLayout;
    auto *glyph = new TilloraIcon(icon, 22, false, tile);
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(settings_ui::coloured(QString::number(value), 18, 700, colour, tile));
    texts->addWidget(text(label, 12, 400, true, tile));
    row->addLayout(texts, 1);
    // The unchecked cast relies on Panel creating a QVBoxLayout. The same assumption is made
    // wherever a panel's layout is cast below, so a different layout in Panel would break them
    // all.
    static_cast<QVBoxLayout *>(tile->layout())->addLayout(row);
    return tile;
}

// Builds the small status label of a card. Fill and border get the same tint, 0.12 of the text
// colour, so no separate outline shows.
QWidget *chip(const QString &label, const module_kit::KitColor &colour, QWidget *parent)
{
    auto *box = new settings_ui::Panel(parent, 0);
    box->setObjectName(QStringLiteral("shiftStatusChip"));
    // The colour is captured by value because the lambda can run again on a theme change, long
    // after this function has returned. Colours that do not follow the theme are painted just
    // once.
    const auto paint = [box, colour] {
        const QColor tint = module_kit::fade(colour.resolve(&module_kit::text), 0.12);
        box->setFill(tint);
        box->setBorderColor(tint);
    };
    paint();
    if (colour.followsTheme()) followTheme(box, paint);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 2, 8, 2);
    row->addWidget(settings_ui::coloured(label, 11, 600, colour, box));
    static_cast<QVBoxLayout *>(box->layout())->addLayout(row);
    // A fixed size policy keeps the chip at its own size hint instead of letting the layout
    // stretch it.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

// Draws one shift and reports clicks through the two callbacks it is given. It does not update
// itself when the shift changes: rebuild() makes new cards, and passes enabled as false while the
// section is busy.
class ShiftCard : public settings_ui::Panel
{
public:
    ShiftCard(const SessionShift &shift, bool saving, bool enabled, int width,
              std::function<void()> onEdit, std::function<void(bool)> onSwitch, QWidget *parent)
        : settings_ui::Panel(parent, 12)
        , m_onEdit(enabled ? onEdit : std::function<void()>())
    {
        setObjectName(QStringLiteral("shiftCard_%1").arg(shift.id));
        setProperty("shiftName", shift.name);
        auto *details = new QHBoxLayout;
        auto *badge = new settings_ui::Panel(this, 0);
        badge->setFixedSize(40, 40);
        badge->setFill(settings_ui::primary(0.1));
        badge->setBorderColor(settings_ui::primary(0.1));
        auto *glyph = new TilloraIcon(QStringLiteral("schedule"), 20, false, badge);
        badge->layout()->addWidget(glyph);
        badge->layout()->setAlignment(glyph, Qt::AlignCenter);
        details->addWidget(badge, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(text(shift.name, 14, 700, false, this));
        auto *range = text(shift_rules::timeRange(shift.start, shift.end), 12, 400, true, this);
        range->setObjectName(QStringLiteral("shiftRange"));
        texts->addWidget(range);
        texts->addWidget(shift.active ? chip(QStringLiteral("Active"), theme_role::success, this)
                                      : chip(QStringLiteral("Inactive"), module_kit::muted, this),
                         0, Qt::AlignLeft);
        details->addLayout(texts, 1);

        auto *actions = new QHBoxLayout;
        actions->setSpacing(6);
        auto *edit =
            new TilloraIconButton(QStringLiteral("edit"), QStringLiteral("Edit shift"), this);
        edit->setObjectName(QStringLiteral("shiftEdit"));
        edit->setEnabled(enabled);
        // The edit button and the card's own surface run the same callback. Neither gets it when
        // the card is disabled.
        if (enabled) edit->setOnPressed(onEdit);
        actions->addWidget(edit);
        // The spinner stands in for the switch on the shift being saved, so that shift cannot be
        // switched again until the save ends.
        if (saving) {
            auto *spinner = new TilloraLoadingPanel(QString(), 24, this);
            spinner->setObjectName(QStringLiteral("shiftSaving"));
            spinner->setFixedSize(32, 32);
            actions->addWidget(spinner);
        } else {
            auto *toggle = new TilloraSwitch(shift.active, this);
            toggle->setObjectName(QStringLiteral("shiftSwitch"));
            toggle->setEnabled(enabled);
            // The starting state went into the switch's constructor, before this connection
            // exists, so drawing a card does not start a save. Only later changes reach onSwitch.
            QObject::connect(toggle, &QAbstractButton::toggled, this, std::move(onSwitch));
            actions->addWidget(toggle);
        }
        auto *layout = static_cast<QVBoxLayout *>(this->layout());
        // The width is passed in because the card has not been laid out yet and its own width()
        // would mean nothing here. It is the section's width: from 560 the buttons share the row
        // with the details, and below that they get a right-aligned row underneath.
        if (width >= 560) {
            details->addLayout(actions);
            layout->addLayout(details);
        } else {
            layout->addLayout(details);
            auto *row = new QHBoxLayout;
            row->addStretch(1);
            row->addLayout(actions);
            layout->addLayout(row);
        }
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it. The rect() test therefore lets a user drag off the card to call the click off.
        if (event->button() == Qt::LeftButton && m_onEdit && rect().contains(event->pos()))
            m_onEdit();
    }

private:
    // Empty while the card is disabled, which is what makes a click on its surface do nothing.
    std::function<void()> m_onEdit;
};

} // namespace

// ---- The form ----------------------------------------------------------------------------

ShiftFormDialog::ShiftFormDialog(QWidget *context, const std::optional<SessionShift> &shift)
    : TilloraTitledDialog(
          context,
          [&shift] {
              // The options are built by a lambda called on the spot, because the base class needs
              // them before any member of this dialog exists. For the same reason it cannot use
              // "this", so the buttons get their names here and their handlers at the end of the
              // constructor.
              TilloraTitledDialog::Options o;
              o.title = shift ? QStringLiteral("Edit Session Shift")
                              : QStringLiteral("New Session Shift");
              o.icon = QStringLiteral("schedule");
              o.maxWidth = kFormWidth;
              o.colors.text = [] { return OperationsThemeColors::operationsText(); };
              o.colors.surface = [] { return OperationsThemeColors::operationsSurface(); };
              o.colors.border = [] { return OperationsThemeColors::operationsBorder(); };
              // The constructor body later casts this widget's layout back to QVBoxLayout, so the
              // two must be changed together.
              o.content = new QWidget;
              auto *column = new QVBoxLayout(o.content);
              column->setContentsMargins(0, 0, 0, 0);
              column->setSpacing(12);
              auto *cancel = new TilloraButton(QStringLiteral("Cancel"));
              cancel->setObjectName(QStringLiteral("shiftFormCancel"));
              cancel->setVariant(TilloraButtonVariant::ghost);
              auto *save = new TilloraButton(shift ? QStringLiteral("Save Changes")
                                                   : QStringLiteral("Create Shift"));
              save->setObjectName(QStringLiteral("shiftFormSave"));
              save->setIconName(QStringLiteral("check"));
              o.actions = {cancel, save};
              return o;
          }())
    , m_start(shift ? shift->start : std::nullopt)
    , m_end(shift ? shift->end : std::nullopt)
    , m_editing(shift.has_value())
{
    setObjectName(QStringLiteral("shiftFormDialog"));
    // The times stack or stand side by side as the window changes: the card follows them.
    setFollowContent(true);
    auto *column = static_cast<QVBoxLayout *>(content()->layout());
    column->addWidget(
        text(QStringLiteral("This shift will be available when a user opens a new cash session."),
             12, 400, true, content()));
    TilloraTextField::Options o;
    o.label = QStringLiteral("Shift name");
    o.hint = QStringLiteral("Morning");
    // Trims before testing, as draft() does, so a name of spaces alone is refused instead of being
    // sent as an empty one.
    o.validator = [](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QStringLiteral("Shift name is required.");
        return std::nullopt;
    };
    m_name = new TilloraTextField(o, content());
    m_name->setObjectName(QStringLiteral("shiftName"));
    m_name->setText(shift ? shift->name : QString());
    column->addWidget(m_name);
    // The time fields have a holder of their own, so rebuildTimes() can replace them without
    // touching the name field or the switch, and without losing what was typed there. Its layout
    // must exist before the first rebuildTimes() call.
    m_timesHolder = new QWidget(content());
    new QVBoxLayout(m_timesHolder);
    m_timesHolder->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_timesHolder);

    auto *activeBox = new settings_ui::Panel(content(), 10);
    auto *activeRow = new QHBoxLayout;
    auto *activeTexts = new QVBoxLayout;
    activeTexts->setSpacing(2);
    activeTexts->addWidget(text(QStringLiteral("Active"), 13, 600, false, activeBox));
    // A new shift starts out active.
    const bool active = shift ? shift->active : true;
    m_activeSubtitle = text(QString(), 12, 400, true, activeBox);
    m_activeSubtitle->setObjectName(QStringLiteral("shiftActiveSubtitle"));
    activeTexts->addWidget(m_activeSubtitle);
    activeRow->addLayout(activeTexts, 1);
    m_active = new TilloraSwitch(active, activeBox);
    m_active->setObjectName(QStringLiteral("shiftActive"));
    activeRow->addWidget(m_active);
    static_cast<QVBoxLayout *>(activeBox->layout())->addLayout(activeRow);
    column->addWidget(activeBox);
    const auto subtitle = [this](bool on) {
        static_cast<TilloraLabel *>(m_activeSubtitle)
            ->setPlainText(on ? QStringLiteral("Users can select this shift.")
                              : QStringLiteral("The shift remains saved but cannot be selected."));
    };
    // Called once by hand because the switch was created in its final state and so sends no
    // toggled signal for it. After that the signal keeps the text in step, also when
    // openShiftForm() sets the switch on a reopened form.
    subtitle(active);
    connect(m_active, &QAbstractButton::toggled, this, subtitle);
    rebuildTimes();
    // Rebuilds only when the arrangement really flips. m_sideBySide holds what rebuildTimes() last
    // drew, so most steps of a window resize leave the fields alone.
    connect(this, &TilloraDialogShell::hostResized, this, [this] {
        if (timesSideBySide() != m_sideBySide) rebuildTimes();
    });

    // The buttons were made inside the option lambda and are found again by object name. Renaming
    // one there without renaming it here would leave it with no handler.
    if (auto *cancel = findChild<TilloraButton *>(QStringLiteral("shiftFormCancel")))
        cancel->setOnPressed([this] { reject(); });
    if (auto *save = findChild<TilloraButton *>(QStringLiteral("shiftFormSave")))
        save->setOnPressed([this] { submit(); });
    connect(m_name, &TilloraTextField::submitted, this, [this] { submit(); });
}

// For example, a host 500 px wide leaves 500 - 48 - 32 = 420, so the times stand side by side; at
// 499 px 419 is left and they stack.
bool ShiftFormDialog::timesSideBySide() const
{
    // The form is as wide as its card less the card's 16 px sides: 520 px, or the window less
    // the card's 24 px insets and those sides. The times stand side by side from 420 px of it.
    const int formWidth = std::min(kFormWidth, hostSize().width() - 2 * 24 - 2 * 16);
    return formWidth >= 420;
}

QString ShiftFormDialog::timeText(const std::optional<QTime> &time)
{
    return time ? shift_rules::twelveHour(*time) : QStringLiteral("Not set");
}

// Needs both times. An end that is not later than the start counts as the next day: 22:00 to 06:00
// shows the note and 08:00 to 17:00 does not. Equal times show it too, since the test is "not
// greater".
bool ShiftFormDialog::showsNextDayNote() const
{
    return m_start && m_end && !(shift_rules::minutes(*m_end) > shift_rules::minutes(*m_start));
}

// Replaces both times at once, where an empty value means "not set". openShiftForm() uses it to
// put back the times of a draft that could not be saved.
void ShiftFormDialog::setTimes(std::optional<QTime> start, std::optional<QTime> end)
{
    m_start = start;
    m_end = end;
    rebuildTimes();
}

// Throws away the time fields and draws them again from m_start and m_end. Whoever changes either
// time must call this afterwards, because the fields hold only a copy of the text.
void ShiftFormDialog::rebuildTimes()
{
    QLayout *column = m_timesHolder->layout();
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately. Widgets are hidden at once, or the old fields would stay visible beside the new
    // ones until the event loop runs deleteLater().
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // Side by side, the fields sit in a nested row. Deleting that row would not delete its
        // widgets, so they are taken out first; the row itself goes with "delete item" below.
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (QWidget *w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    QPointer<ShiftFormDialog> self(this);
    // Captures by reference because it is only called within this function. The handlers made
    // inside it outlive the call, so they capture self and start by value.
    const auto field = [&](bool start) {
        const QString label = start ? QStringLiteral("Start time") : QStringLiteral("End time");
        const std::optional<QTime> value = start ? m_start : m_end;
        TilloraSelectField::Options o;
        o.label = label;
        o.value = timeText(value);
        // An unset time is drawn as a placeholder and gets the arrow icon; a set one gets a clear
        // button in the same place.
        o.placeholder = !value;
        o.showArrow = false;
        o.prefixIcon = new TilloraIcon(QStringLiteral("schedule"), 18, true);
        if (value) {
            auto *clear = new TilloraIconButton(
                QStringLiteral("close"), QStringLiteral("Clear ") + label,
                [self, start] {
                    if (!self) return;
                    if (start)
                        self->m_start.reset();
                    else
                        self->m_end.reset();
                    // Runs from the event loop, after the clear button's own handler has returned,
                    // because the rebuild replaces that very button.
                    QTimer::singleShot(0, self, [self] {
                        if (self) self->rebuildTimes();
                    });
                },
                nullptr);
            clear->setObjectName(start ? QStringLiteral("clearStart") : QStringLiteral("clearEnd"));
            clear->setBoxSize(28);
            o.suffixIcon = clear;
        } else {
            o.suffixIcon = new TilloraIcon(QStringLiteral("arrow_drop_down"), 20, true);
        }
        o.onTap = [self, start] {
            if (self) self->pickTime(start);
        };
        auto *f = new TilloraSelectField(o, m_timesHolder);
        f->setObjectName(start ? QStringLiteral("shiftStart") : QStringLiteral("shiftEnd"));
        return f;
    };
    auto *startField = field(true);
    auto *endField = field(false);
    // Recorded for the hostResized handler, which compares it with the arrangement the new size
    // calls for.
    m_sideBySide = timesSideBySide();
    if (m_sideBySide) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(startField, 1);
        row->addWidget(endField, 1);
        static_cast<QVBoxLayout *>(column)->addLayout(row);
    } else {
        column->addWidget(startField);
        column->addWidget(endField);
    }
    if (showsNextDayNote()) {
        auto *note = settings_ui::coloured(QStringLiteral("The end time is on the following day."),
                                           12, 500, settings_ui::primaryRole, m_timesHolder);
        note->setObjectName(QStringLiteral("shiftNextDayNote"));
        column->addWidget(note);
    }
}

// Asks for one time and redraws the fields with the answer. A picker closed without a choice
// leaves the time as it was, so an unset time stays unset even though the picker opened on a
// suggestion.
QCoro::Task<> ShiftFormDialog::pickTime(bool start)
{
    QPointer<ShiftFormDialog> self(this);
    const std::optional<QTime> current = start ? m_start : m_end;
    // With no time set, the picker opens at 08:00 for the start and 17:00 for the end. These are
    // only suggestions and are not stored unless picked.
    const QTime initial = current.value_or(start ? QTime(8, 0) : QTime(17, 0));
    QCoro::Task<std::optional<QTime>> picking = showTilloraTimePicker(
        this, initial, start ? QStringLiteral("Start time") : QStringLiteral("End time"));
    const std::optional<QTime> picked = co_await picking;
    // The form may have been closed and destroyed while the picker was open, so self is tested
    // before any member is used.
    if (!self || !picked) co_return;
    if (start)
        m_start = *picked;
    else
        m_end = *picked;
    rebuildTimes();
}

// Returns the form's contents with the name trimmed. The times may be empty. Callers read it
// through awaitDialogResult() while the dialog still exists.
ShiftDraft ShiftFormDialog::draft() const
{
    return ShiftDraft{m_name->text().trimmed(), m_start, m_end, m_active->isChecked()};
}

void ShiftFormDialog::submit()
{
    // Only the name is required; missing times do not stop the form. When validation fails the
    // dialog stays open.
    if (!m_name->validate()) return;
    accept();
}

// ---- The section -------------------------------------------------------------------------

SessionShiftsSettingsSection::SessionShiftsSettingsSection(QWidget *parent)
    : settings_ui::RebuiltSection(QStringLiteral("sessionShiftsSection"), {560, 620}, 980, parent)
{
    // The first load runs with the loading state on. The 560 and 620 given to the base are also
    // the widths at which the cards and the header change their arrangement, so keep them in step
    // with those tests.
    start([this] { loadShifts(); });
}

// Fetches the shifts and redraws. With showLoading the list gives way to the loading panel and an
// old error is cleared first; without it the present content stays up until the answer arrives.
// Failures end up in m_error and are not thrown on, so callers need no try block.
QCoro::Task<> SessionShiftsSettingsSection::loadShifts(bool showLoading)
{
    QPointer<SessionShiftsSettingsSection> self(this);
    if (showLoading) {
        m_loading = true;
        m_error.reset();
        rebuild();
    }
    try {
        QCoro::Task<QList<SessionShift>> loading = SettingsApi::shifts();
        QList<SessionShift> shifts = co_await loading;
        if (!self) co_return;
        // m_shifts is replaced only on success. After a failure it keeps the previous list, which
        // the summary tiles still count while the error panel takes the place of the cards.
        m_shifts = std::move(shifts);
        m_error.reset();
    } catch (...) {
        if (!self) co_return;
        m_error = tilloraErrorMessage(std::current_exception(),
                                      QStringLiteral("Unable to load session shifts."));
    }
    if (showLoading) m_loading = false;
    rebuild();
}

// Opens the form for a new shift, or for the given one, and keeps at it until the draft is saved
// or the user gives up. The shift is taken by value so that the copy in the coroutine's frame
// lasts through every wait.
QCoro::Task<> SessionShiftsSettingsSection::openShiftForm(std::optional<SessionShift> shift)
{
    QPointer<SessionShiftsSettingsSection> self(this);
    if (isBusy()) co_return;
    auto *dialog = new ShiftFormDialog(this, shift);
    QCoro::Task<std::optional<ShiftDraft>> asking =
        awaitDialogResult(dialog, [](ShiftFormDialog *d) { return d->draft(); });
    std::optional<ShiftDraft> draft = co_await asking;
    // An empty draft means the form was closed without a result and ends the loop. If the save
    // fails, saveShift() returns false and another round begins.
    while (self && draft) {
        QCoro::Task<bool> saving = saveShift(*draft, shift, true);
        const bool saved = co_await saving;
        if (!self || saved) co_return;
        // Nothing typed is lost: the form opens again with what was sent.
        auto *again = new ShiftFormDialog(this, shift);
        // The new dialog was filled from the stored shift, so each field is overwritten with the
        // user's draft. The children are found by the object names set in the form's constructor.
        again->findChild<TilloraTextField *>(QStringLiteral("shiftName"))->setText(draft->name);
        again->setTimes(draft->start, draft->end);
        again->findChild<TilloraSwitch *>(QStringLiteral("shiftActive"))->setChecked(draft->active);
        QCoro::Task<std::optional<ShiftDraft>> retrying =
            awaitDialogResult(again, [](ShiftFormDialog *d) { return d->draft(); });
        draft = co_await retrying;
    }
}

// Creates a shift, or updates the given one, and returns whether the server has it. It returns
// false at once if another save is running. From the first rebuild() to the last, m_creating or
// m_savingShiftId marks the save in progress, and every failure path must clear it or the section
// would stay busy. Errors are shown here, so callers only need to act on the result.
QCoro::Task<bool> SessionShiftsSettingsSection::saveShift(ShiftDraft draft,
                                                          std::optional<SessionShift> shift,
                                                          bool showSuccess)
{
    QPointer<SessionShiftsSettingsSection> self(this);
    if (isBusy()) co_return false;
    if (shift)
        m_savingShiftId = shift->id;
    else
        m_creating = true;
    rebuild();
    // An edited shift keeps its place, while a new one gets its order from the shifts loaded so
    // far.
    const int order = shift ? shift->order : shift_rules::nextOrder(m_shifts);
    const QJsonObject body = shift_rules::body(draft, order);
    try {
        if (shift) {
            QCoro::Task<> sending = SettingsApi::updateShift(shift->id, body);
            co_await sending;
        } else {
            // A lambda that is a coroutine reads its captures from the lambda object, not from its
            // own frame. The object must therefore outlive the wait, which is why create and
            // lookup are named locals and not temporaries.
            const create_once::Create create = [body]() -> QCoro::Task<QJsonObject> {
                QCoro::Task<> sending = SettingsApi::createShift(body);
                co_await std::move(sending);
                co_return QJsonObject();
            };
            // Looks for a shift on the server that matches the draft, for a create whose answer
            // was lost. Name and both times must agree, and two unset times count as equal. The
            // active state is not compared, so "Morning" 08:00 to 17:00 matches whether it is on
            // or off.
            const create_once::Lookup lookup =
                [draft]() -> QCoro::Task<std::optional<QJsonObject>> {
                QCoro::Task<QList<SessionShift>> reading = SettingsApi::shifts();
                const QList<SessionShift> shifts = co_await std::move(reading);
                for (const SessionShift &s : shifts)
                    if (s.name.trimmed() == draft.name.trimmed() && s.start == draft.start &&
                        s.end == draft.end)
                        co_return QJsonObject{{QStringLiteral("id"), s.id}};
                co_return std::nullopt;
            };
            QCoro::Task<create_once::Result> sending =
                create_once::retry(m_createUnsure, create, lookup);
            const create_once::Result created = co_await std::move(sending);
            if (!self) co_return false;
            // Rethrown so that a failed create ends in the same handlers as a failed update. The
            // exception keeps its type, so an HttpFailure still reaches the first handler.
            if (created.outcome == create_once::Outcome::Failed)
                std::rethrow_exception(created.error);
            // Kept in a member so that it outlasts this call: the next create, perhaps from the
            // reopened form, hands it to create_once::retry().
            m_createUnsure = create_once::lookFirstNext(created.outcome);
            if (!created.saved()) {
                // Nothing is known to be on the server: the form opens again as typed.
                showTilloraError(this, create_once::lostAnswerText(created.outcome));
                m_creating = false;
                rebuild();
                co_return false;
            }
        }
    } catch (const HttpFailure &failure) {
        // Only an HttpFailure has its own message worked into the text. Any other exception falls
        // to the handler below, which shows a fixed sentence.
        if (self) {
            showTilloraError(
                this,
                tilloraErrorMessage(failure, QStringLiteral("Unable to save the session shift.")));
            m_creating = false;
            m_savingShiftId.reset();
            rebuild();
        }
        co_return false;
    } catch (...) {
        if (self) {
            showTilloraError(this, QStringLiteral("Unable to save the session shift."));
            m_creating = false;
            m_savingShiftId.reset();
            rebuild();
        }
        co_return false;
    }
    // The save went through even though the section is gone, so the answer is still true.
    if (!self) co_return true;
    // Reloads quietly with the saving marks still set, so the redraw inside loadShifts() keeps the
    // controls disabled. A failed reload is shown in the section but does not turn the save into a
    // failure.
    QCoro::Task<> reloading = loadShifts(false);
    co_await reloading;
    if (!self) co_return true;
    if (showSuccess)
        showTilloraSuccess(this, shift ? QStringLiteral("Session shift updated.")
                                       : QStringLiteral("Session shift created."));
    // The marks are cleared only now, and a final redraw is needed to enable the buttons and cards
    // again.
    m_creating = false;
    m_savingShiftId.reset();
    rebuild();
    co_return true;
}

// Sends the whole shift with only its active state changed. showSuccess is false because this
// method shows its own message, which names the shift.
QCoro::Task<> SessionShiftsSettingsSection::toggleShift(SessionShift shift, bool active)
{
    QPointer<SessionShiftsSettingsSection> self(this);
    const ShiftDraft draft{shift.name, shift.start, shift.end, active};
    QCoro::Task<bool> saving = saveShift(draft, shift, false);
    const bool saved = co_await saving;
    if (!self) co_return;
    if (saved)
        showTilloraSuccess(this, shift.name + (active ? QStringLiteral(" activated.")
                                                      : QStringLiteral(" deactivated.")));
    else
        rebuild();
}

// Draws the whole section again: header, summary, then one of loading, error, empty state or
// cards. newBody() comes first because everything below is parented to m_body. Handlers capture a
// QPointer, since they may run after the section is gone.
void SessionShiftsSettingsSection::rebuild()
{
    QVBoxLayout *column = newBody(14);
    QPointer<SessionShiftsSettingsSection> self(this);
    // Before the first layout the width can be 0, which would pick the narrow arrangement; 980 is
    // assumed instead.
    const int w = width() > 0 ? width() : 980;
    const bool busy = isBusy();
    // Called without a shift, openShiftForm() creates one. The header button and the button of the
    // empty state share this handler.
    const auto create = [self] {
        if (self) self->openShiftForm();
    };

    // Header.
    auto *header = new QWidget(m_body);
    header->setObjectName(QStringLiteral("shiftSectionHeader"));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = text(QStringLiteral("Session Shifts"), 18, 700, false, header);
    title->setObjectName(QStringLiteral("sectionTitle"));
    titles->addWidget(title);
    titles->addWidget(
        text(QStringLiteral("Set the working periods users choose when opening a cash session."),
             13, 400, true, header));
    auto *newShift = new TilloraButton(QStringLiteral("New Shift"), header);
    newShift->setObjectName(QStringLiteral("newShift"));
    newShift->setIconName(QStringLiteral("add"));
    // Shows progress only for a create. While an existing shift is being saved the button merely
    // has no handler, and the spinner is on that shift's card.
    newShift->setLoading(m_creating);
    if (!busy) newShift->setOnPressed(create);
    if (w >= 620) {
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->addLayout(titles, 1);
        row->addWidget(newShift, 0, Qt::AlignVCenter);
    } else {
        auto *stack = new QVBoxLayout(header);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addLayout(titles);
        newShift->setExpanded(true);
        stack->addWidget(newShift);
    }
    column->addWidget(header);

    // Summary.
    int active = 0;
    // Inactive is worked out as the total less the active ones, so the tiles always add up: of 3
    // shifts with 2 active they show 3, 2 and 1.
    for (const SessionShift &s : std::as_const(m_shifts))
        active += s.active ? 1 : 0;
    const int total = int(m_shifts.size());
    auto *summary = new QWidget(m_body);
    summary->setObjectName(QStringLiteral("shiftSummary"));
    auto *flow = new TilloraFlowLayout(summary, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(shiftMetric(QStringLiteral("schedule"), QStringLiteral("Configured"), total,
                                settings_ui::primaryRole, QStringLiteral("shiftsConfigured"),
                                summary));
    flow->addWidget(shiftMetric(QStringLiteral("check_circle"), QStringLiteral("Active"), active,
                                theme_role::success, QStringLiteral("shiftsActive"), summary));
    flow->addWidget(shiftMetric(QStringLiteral("pause_circle"), QStringLiteral("Inactive"),
                                total - active, module_kit::muted, QStringLiteral("shiftsInactive"),
                                summary));
    column->addWidget(summary);

    // The order of these tests matters. The error comes before the empty check, or a failed first
    // load, which leaves m_shifts empty, would claim that there are no shifts yet.
    if (m_loading) {
        column->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Loading session shifts..."), 160, m_body));
    } else if (m_error) {
        auto *panel = new settings_ui::Panel(m_body, 16);
        panel->setObjectName(QStringLiteral("shiftErrorPanel"));
        const QColor error = theme_role::danger();
        panel->setBorderColor(error);
        auto *inner = static_cast<QVBoxLayout *>(panel->layout());
        inner->addWidget(new TilloraIcon(QStringLiteral("error_outline"), 28, false, panel), 0,
                         Qt::AlignHCenter);
        auto *message = settings_ui::coloured(*m_error, 13, 500, theme_role::danger, panel);
        message->setObjectName(QStringLiteral("shiftErrorText"));
        message->setAlignment(Qt::AlignCenter);
        inner->addWidget(message);
        auto *retry = new TilloraButton(
            QStringLiteral("Retry"),
            [self] {
                // Loads with the loading state on, which clears m_error and so replaces this panel
                // while the request runs.
                if (self) self->loadShifts(true);
            },
            TilloraButtonVariant::primary, QStringLiteral("refresh"), panel);
        retry->setObjectName(QStringLiteral("shiftRetry"));
        inner->addWidget(retry, 0, Qt::AlignHCenter);
        column->addWidget(panel);
    } else if (m_shifts.isEmpty()) {
        auto *empty = new settings_ui::Panel(m_body, 24);
        empty->setObjectName(QStringLiteral("shiftEmptyState"));
        auto *inner = static_cast<QVBoxLayout *>(empty->layout());
        inner->addWidget(new TilloraIcon(QStringLiteral("schedule"), 44, true, empty), 0,
                         Qt::AlignHCenter);
        auto *heading = text(QStringLiteral("No session shifts yet"), 15, 700, false, empty);
        heading->setAlignment(Qt::AlignCenter);
        inner->addWidget(heading);
        auto *hint =
            text(QStringLiteral("Create the first shift, such as Morning, Evening, or Night."), 13,
                 400, true, empty);
        hint->setAlignment(Qt::AlignCenter);
        inner->addWidget(hint);
        auto *first = new TilloraButton(QStringLiteral("Create Shift"), empty);
        first->setObjectName(QStringLiteral("createFirstShift"));
        first->setIconName(QStringLiteral("add"));
        if (!busy) first->setOnPressed(create);
        inner->addWidget(first, 0, Qt::AlignHCenter);
        column->addWidget(empty);
    } else {
        // Shown above the cards only when shifts exist but all of them are inactive; with no
        // shifts at all the empty state is drawn instead.
        if (active == 0) {
            auto *notice = new settings_ui::Panel(m_body, 12);
            notice->setObjectName(QStringLiteral("noActiveShiftNotice"));
            const QColor error = theme_role::danger();
            notice->setFill(module_kit::fade(error, 0.08));
            notice->setBorderColor(module_kit::fade(error, 0.3));
            auto *row = new QHBoxLayout;
            row->addWidget(new TilloraIcon(QStringLiteral("warning_amber"), 20, false, notice));
            row->addWidget(
                settings_ui::coloured(
                    QStringLiteral("Activate at least one shift so users can open cash sessions."),
                    13, 500, theme_role::danger, notice),
                1);
            static_cast<QVBoxLayout *>(notice->layout())->addLayout(row);
            column->addWidget(notice);
        }
        for (const SessionShift &shift : std::as_const(m_shifts)) {
            // The handlers hold their own copy because loadShifts() replaces m_shifts, and a
            // reference into the old list would then dangle.
            const SessionShift copy = shift;
            // Only the card whose id matches m_savingShiftId shows the spinner, but a save
            // anywhere in the section disables all the cards.
            column->addWidget(new ShiftCard(
                shift, m_savingShiftId && *m_savingShiftId == shift.id, !busy, w,
                [self, copy] {
                    if (self) self->openShiftForm(copy);
                },
                [self, copy](bool on) {
                    if (!self) return;
                    // Redrawing inside the switch's own signal would delete it under Qt.
                    QTimer::singleShot(0, self, [self, copy, on] {
                        if (self) self->toggleShift(copy, on);
                    });
                },
                m_body));
        }
    }
    // Takes up the spare height, so the content stays at the top instead of spreading out.
    column->addStretch(1);
}

} // namespace mirvanto

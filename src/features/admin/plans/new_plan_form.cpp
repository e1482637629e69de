/*
 * Shows the dialog that creates a plan and sends it to the server. The widgets report to setters,
 * which change m_draft and mostly end in refresh(), where the draft is written back to the
 * widgets; name and description stay in their fields until body() reads them. save() checks the
 * form, locks it through m_saving, waits for the request, then closes the dialog or shows the
 * failure. Because the form can be destroyed while a coroutine waits, code after an await tests a
 * QPointer before using it. run() shows the dialog and tells whether a plan was created.
 */
#include "features/admin/plans/new_plan_form.h"

#include "core/network/error_message.h"
#include "core/theme/theme_roles.h"
#include "features/admin/plans/plans_created_slot.h"
#include "features/admin/plans/plans_ui.h"
#include "features/admin/settings/models/create_once.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <optional>

namespace mirvanto {

namespace ui = plans_ui;

namespace {

// Each pair holds the label shown and the value. The value also ends the chip's object name, by
// which refresh() finds the chip, so values must stay unique.
const QList<QPair<QString, QString>> kDurations{
    {QStringLiteral("1 Week"), QStringLiteral("WEEK")},
    {QStringLiteral("30 Days"), QStringLiteral("30_DAYS")},
    {QStringLiteral("90 Days"), QStringLiteral("90_DAYS")},
    {QStringLiteral("Custom"), QStringLiteral("CUSTOM")}};
// The order matters to build(), which selects index 1 to match the draft's starting status
// "ACTIVE".
const QList<QPair<QString, QString>> kStatuses{
    {QStringLiteral("Draft"), QStringLiteral("DRAFT")},
    {QStringLiteral("Active"), QStringLiteral("ACTIVE")},
    {QStringLiteral("Completed"), QStringLiteral("COMPLETED")},
    {QStringLiteral("Cancelled"), QStringLiteral("CANCELLED")}};

QString chipStyle(bool selected)
{
    if (selected) {
        const TilloraGradient g = TilloraKitColors::current().palette.brandGradient;
        // An empty gradient falls back to the primary colour, and a single colour serves both
        // ends. With three or more, just the first and last are used.
        const QColor a = g.colors.isEmpty() ? ui::primary() : g.colors.first();
        const QColor b = g.colors.size() > 1 ? g.colors.last() : a;
        return QStringLiteral("QPushButton { color: white; border: none; border-radius: 12px; "
                              "padding: 6px 14px; background: qlineargradient(x1:0, y1:0, x2:1, "
                              "y2:0, stop:0 %1, stop:1 %2); font-weight: 600; }")
            .arg(a.name(), b.name());
    }
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                          "border-radius: 12px; padding: 6px 14px; }")
        .arg(ui::text().name(), ui::surface().name(), ui::border().name());
}

// Bare declarations without a selector, so the text can be a whole sheet for the input fields or
// go inside the QPushButton block of the date buttons.
QString fieldStyle()
{
    return QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 10px; "
                          "padding: 8px 10px;")
        .arg(ui::text().name(), ui::surface().name(), ui::border().name());
}

QLabel *heading(const QString &text, QWidget *parent)
{
    return ui::label(text, 13, 600, {}, parent);
}

} // namespace

// Fills the draft before any widget exists, then calls build() and refresh() in that order, since
// refresh() uses pointers that build() sets.
NewPlanForm::NewPlanForm(Context context, QWidget *parent)
    : TilloraDialogShell(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("newPlanForm"));
    m_draft.businessId = m_context.businessId;
    m_draft.canAssign = m_context.canAssign;
    m_draft.start = m_context.today;
    // Same span as the "30_DAYS" chip: a start of 1 March gives an end of 31 March.
    m_draft.end = m_draft.start.addDays(30);
    setCardRadius(26);
    setCardColor(ui::withAlpha(ui::surface(), 0.96));
    // The colour is passed as a fixed value, so it has to be worked out again when the theme
    // changes.
    followTheme(this, [this] { setCardColor(ui::withAlpha(ui::surface(), 0.96)); });
    setFillWidth(true);
    // The limit follows the window: 600 wide leaves 600 - 28 = 572, 640 wide leaves 640 - 48 =
    // 592, and 800 wide is capped at 640. The height leaves 48 in total.
    setMaximumCardSize([](const QSize &window) {
        const int side = window.width() < 640 ? 14 : 24;
        return QSize(std::min(640, window.width() - 2 * side), window.height() - 48);
    });
    build();
    refresh();
}

// Creates the widgets once and connects them; values that change later are set in refresh(). The
// scope box and the user block are created only with the right to assign users, so other methods
// must test those pointers.
void NewPlanForm::build()
{
    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("newPlanBody"));
    // The selector limits the transparent background to this widget; without it the rule would
    // reach the child widgets too.
    body->setStyleSheet(QStringLiteral("QWidget#newPlanBody { background: transparent; }"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(10);

    column->addWidget(ui::label(QStringLiteral("Create Plan"), 20, 700, {}, body));
    auto *sub = ui::label(
        QStringLiteral("Create and manage plans with a simple and user-friendly workflow."), 13,
        400, ui::muted, body);
    sub->setWordWrap(true);
    column->addWidget(sub);
    column->addSpacing(6);

    column->addWidget(heading(QStringLiteral("Plan Name"), body));
    m_name = new QLineEdit(body);
    m_name->setObjectName(QStringLiteral("planNameField"));
    ui::themedSheet(m_name, [=] { return fieldStyle(); });
    column->addWidget(m_name);
    m_nameError =
        ui::label(QStringLiteral("Please enter a plan name"), 12, 500, theme_role::danger, body);
    m_nameError->setObjectName(QStringLiteral("planNameError"));
    // Starts hidden; check() shows or hides it at each save attempt.
    m_nameError->hide();
    column->addWidget(m_nameError);

    column->addWidget(heading(QStringLiteral("Description"), body));
    m_description = new QPlainTextEdit(body);
    m_description->setObjectName(QStringLiteral("planDescriptionField"));
    ui::themedSheet(m_description, [=] { return fieldStyle(); });
    // Room for three lines of text plus 24 pixels: a line spacing of 16 gives 72.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 3 + 24);
    column->addWidget(m_description);

    column->addWidget(heading(QStringLiteral("Plan Duration"), body));
    m_chips = new QWidget(body);
    auto *flow = new TilloraFlowLayout(m_chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[label, value] : kDurations) {
        auto *chip = new QPushButton(label, m_chips);
        chip->setObjectName(QStringLiteral("durationChip_") + value);
        chip->setCursor(Qt::PointingHandCursor);
        // The value is copied into the handler, since the loop's reference is gone by the time of
        // a click.
        connect(chip, &QPushButton::clicked, this, [this, v = value] { applyDuration(v); });
        flow->addWidget(chip);
    }
    column->addWidget(m_chips);

    column->addWidget(heading(QStringLiteral("Status"), body));
    m_statusBox = new QComboBox(body);
    m_statusBox->setObjectName(QStringLiteral("planStatusField"));
    for (const auto &[label, value] : kStatuses)
        m_statusBox->addItem(label, value);
    m_statusBox->setCurrentIndex(1);
    // activated fires only when the user picks an entry, so setCurrentIndex() in setStatus() does
    // not call back into it. The scope box relies on the same rule.
    connect(m_statusBox, &QComboBox::activated, this,
            [this](int i) { setStatus(m_statusBox->itemData(i).toString()); });
    column->addWidget(m_statusBox);

    if (m_context.canAssign) {
        column->addWidget(heading(QStringLiteral("Plan Type"), body));
        m_scopeBox = new QComboBox(body);
        m_scopeBox->setObjectName(QStringLiteral("planScopeField"));
        m_scopeBox->addItem(QStringLiteral("Personal"), QStringLiteral("PERSONAL"));
        m_scopeBox->addItem(QStringLiteral("Shared"), QStringLiteral("SHARED"));
        connect(m_scopeBox, &QComboBox::activated, this,
                [this](int i) { setScope(m_scopeBox->itemData(i).toString()); });
        column->addWidget(m_scopeBox);
        m_usersBlock = new QWidget(body);
        m_usersBlock->setObjectName(QStringLiteral("planAssignedUsers"));
        m_usersLayout = new QVBoxLayout(m_usersBlock);
        m_usersLayout->setContentsMargins(0, 4, 0, 0);
        m_usersLayout->setSpacing(6);
        m_usersLayout->addWidget(heading(QStringLiteral("Assigned Users"), m_usersBlock));
        // An empty list gets a note in place of the chips, so a shared plan cannot pass the check
        // then, as it needs at least one user.
        if (m_context.users.isEmpty()) {
            auto *none = ui::label(QStringLiteral("No assignable users found."), 13, 400, ui::muted,
                                   m_usersBlock);
            none->setObjectName(QStringLiteral("planNoAssignableUsers"));
            m_usersLayout->addWidget(none);
        } else {
            auto *chips = new QWidget(m_usersBlock);
            auto *userFlow = new TilloraFlowLayout(chips, 8);
            userFlow->setContentsMargins(0, 0, 0, 0);
            for (const PlanUserItem &user : m_context.users) {
                auto *chip = new QPushButton(user.label(), chips);
                // refresh() reads the id back from this name by skipping the nine characters of
                // "userChip_", so the prefix and that number must change together.
                chip->setObjectName(QStringLiteral("userChip_%1").arg(user.id));
                chip->setCheckable(true);
                chip->setCursor(Qt::PointingHandCursor);
                // toggled also fires when code changes the check state, which is why refresh()
                // blocks the chip's signals.
                connect(chip, &QPushButton::toggled, this,
                        [this, id = user.id](bool on) { toggleUser(id, on); });
                userFlow->addWidget(chip);
            }
            m_usersLayout->addWidget(chips);
        }
        column->addWidget(m_usersBlock);
    }

    m_dates = new QWidget(body);
    auto *dates = new QBoxLayout(QBoxLayout::LeftToRight, m_dates);
    dates->setContentsMargins(0, 6, 0, 0);
    dates->setSpacing(10);
    // Gives both date buttons the same look; their texts are left to refresh(), which knows the
    // dates.
    auto dateButton = [this](const QString &name) {
        auto *b = new QPushButton(m_dates);
        b->setObjectName(name);
        b->setIcon(
            QIcon(TilloraIcons::pixmap(QStringLiteral("calendar_today"), ui::primary(), 18)));
        b->setCursor(Qt::PointingHandCursor);
        ui::themedSheet(b, [=] {
            return QStringLiteral("QPushButton { text-align: left; %1 }").arg(fieldStyle());
        });
        return b;
    };
    m_startButton = dateButton(QStringLiteral("planStartDate"));
    m_endButton = dateButton(QStringLiteral("planEndDate"));
    connect(m_startButton, &QPushButton::clicked, this, [this] { pickStart(); });
    connect(m_endButton, &QPushButton::clicked, this, [this] { pickEnd(); });
    dates->addWidget(m_startButton, 1);
    dates->addWidget(m_endButton, 1);
    column->addWidget(m_dates);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 10, 0, 0);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), body);
    m_cancel->setObjectName(QStringLiteral("planCancel"));
    m_cancel->setFlat(true);
    ui::themedSheet(m_cancel, [=] {
        return QStringLiteral("QPushButton { color: %1; border: none; padding: 10px "
                              "16px; } QPushButton:disabled { color: %2; }")
            .arg(ui::primary().name(), ui::muted().name());
    });
    // Cancel goes through this class's reject(), so the rule about a running save holds for it as
    // well.
    connect(m_cancel, &QPushButton::clicked, this, &NewPlanForm::reject);
    m_create = new QPushButton(QStringLiteral("Create Plan"), body);
    m_create->setObjectName(QStringLiteral("planCreate"));
    ui::themedSheet(m_create, [] {
        return QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                              "border-radius: 12px; padding: 10px 20px; font-weight: 600; } "
                              "QPushButton:disabled { background: %2; }")
            .arg(ui::primary().name(), ui::withAlpha(ui::primary(), 0.45).name(QColor::HexArgb));
    });
    connect(m_create, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    // The body was created without a parent and enters the card through this scroll area.
    outer->addWidget(new TilloraFitScrollArea(body, card()));
}

// Writes the state of the draft, the duration and m_saving to the widgets. It can be called after
// any change, because nothing it sets leads back into a setter.
void NewPlanForm::refresh()
{
    for (const auto &[label, value] : kDurations) {
        if (auto *chip = m_chips->findChild<QPushButton *>(QStringLiteral("durationChip_") + value))
            ui::themedSheet(chip,
                            [this, chosen = value] { return chipStyle(chosen == m_duration); });
    }
    // The C locale keeps month names in English whatever the system language, as in "05 Mar 2025".
    const QLocale c = QLocale::c();
    m_startButton->setText(QStringLiteral("Start Date: ") +
                           c.toString(m_draft.start, QStringLiteral("dd MMM yyyy")));
    m_endButton->setText(QStringLiteral("End Date: ") +
                         c.toString(m_draft.end, QStringLiteral("dd MMM yyyy")));
    if (auto *dates = qobject_cast<QBoxLayout *>(m_dates->layout())) {
        const QWidget *host = hostWindow();
        // Without a host window the width counts as 800, which puts the dates side by side; below
        // 640 they are stacked.
        const int width = host ? host->width() : 800;
        dates->setDirection(width >= 640 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    if (m_usersBlock) m_usersBlock->setVisible(m_draft.scope == QStringLiteral("SHARED"));
    // The block and the box both follow the draft, so a scope set from code shows up just like one
    // picked by the user.
    if (m_scopeBox) m_scopeBox->setCurrentIndex(m_draft.scope == QStringLiteral("SHARED") ? 1 : 0);
    if (m_usersBlock) {
        // Takes each push button below the block for a user chip. A button of another kind placed
        // there would have its name misread as an id.
        for (QPushButton *chip : m_usersBlock->findChildren<QPushButton *>()) {
            const qint64 id = chip->objectName().mid(9).toLongLong();
            // Without the blocker setChecked() would emit toggled, which calls toggleUser() and
            // from there refresh() again.
            const QSignalBlocker block(chip);
            // The check state is set before the sheet, because the style is chosen from
            // isChecked().
            chip->setChecked(m_draft.chosen.contains(id));
            ui::themedSheet(chip, [=] { return chipStyle(chip->isChecked()); });
        }
    }
    m_cancel->setEnabled(!m_saving);
    m_create->setEnabled(!m_saving);
    TilloraDialogShell::setBusy(m_saving);
}

// Sets the end date from the start date for the fixed spans; "CUSTOM" leaves it alone. With a
// start of 1 March, "WEEK" gives 8 March and "90_DAYS" gives 30 May.
void NewPlanForm::applyDuration(const QString &value)
{
    // The chips change their look by a short cross-fade.
    const TilloraCrossFade::Picture before =
        value != m_duration ? TilloraCrossFade::take(m_chips) : TilloraCrossFade::Picture{};
    m_duration = value;
    if (value == QStringLiteral("WEEK"))
        m_draft.end = m_draft.start.addDays(7);
    else if (value == QStringLiteral("30_DAYS"))
        m_draft.end = m_draft.start.addDays(30);
    else if (value == QStringLiteral("90_DAYS"))
        m_draft.end = m_draft.start.addDays(90);
    refresh();
    // A fade from an earlier click is removed first, so two do not overlap on the chips.
    if (m_chipsFade) delete m_chipsFade;
    m_chipsFade = TilloraCrossFade::play(m_chips->parentWidget(), before, kChipFadeMs,
                                         QStringLiteral("durationChipsFade"));
}

void NewPlanForm::setStartDate(const QDate &date)
{
    m_draft.start = date;
    // A fixed span moves the end along: with "WEEK", a start of 10 March sets the end to 17 March.
    // A custom end stays, so the start can pass it; check() then stops the save.
    if (m_duration != QStringLiteral("CUSTOM"))
        applyDuration(m_duration);
    else
        refresh();
}

void NewPlanForm::setEndDate(const QDate &date)
{
    m_draft.end = date;
    // An end chosen by hand no longer follows a span, so a later change of the start leaves it as
    // it is.
    m_duration = QStringLiteral("CUSTOM");
    refresh();
}

void NewPlanForm::setStatus(const QString &status)
{
    m_draft.setStatus(status);
    // Reads the status back from the draft, not from the argument, so an empty argument selects
    // "ACTIVE".
    for (int i = 0; i < m_statusBox->count(); ++i)
        if (m_statusBox->itemData(i).toString() == m_draft.status) m_statusBox->setCurrentIndex(i);
}

void NewPlanForm::setScope(const QString &scope)
{
    if (!m_context.canAssign) return;
    m_draft.setScope(scope);
    // Going back to personal has emptied the chosen users, so this hides the block and unchecks
    // the chips.
    refresh();
}

void NewPlanForm::toggleUser(qint64 id, bool chosen)
{
    m_draft.toggleUser(id, chosen);
    refresh();
}

QJsonObject NewPlanForm::body() const
{
    return m_draft.body(m_name->text(), m_description->toPlainText());
}

// Updates the message under the name field as a side effect and returns the first broken rule. A
// blank name is the first rule the draft tests, so that label and the returned text then say the
// same.
QString NewPlanForm::check()
{
    m_nameError->setVisible(m_name->text().trimmed().isEmpty());
    return m_draft.check(m_name->text());
}

// Sends one create request at a time. Each way out after the wait, except a destroyed form, clears
// m_saving, without which the dialog could neither be closed nor saved again.
QCoro::Task<> NewPlanForm::save()
{
    if (m_saving) co_return;
    const QString refusal = check();
    if (!refusal.isEmpty()) {
        // When the label under the name field is showing, it already carries the message; other
        // refusals have no place in the form and appear as a snack.
        if (m_nameError->isHidden()) ui::snack(this, refusal);
        co_return;
    }
    QPointer<NewPlanForm> self(this);
    // Set before the first wait, so a second click returns at the top and reject() is ignored
    // while the request runs.
    m_saving = true;
    refresh();
    // The request, the service and the known plans are copied, and the callbacks capture the
    // copies, so they do not reach into the form if it is destroyed meanwhile.
    const QJsonObject request = body();
    const PlansService service = m_service;
    const QSet<qint64> seen = m_context.knownPlans;
    // The form reports only that a plan was made: the record itself is not kept.
    QCoro::Task<create_once::Result> sending = create_once::retry(
        m_createUnsure,
        [service, request] {
            return plans_created::keepMade<PlanItem>(
                [service, request] { return service.createPlan(request); });
        },
        [service, request, seen] {
            return plans_created::keepFound<PlanItem>(
                [service, request, seen] { return service.findCreatedPlan(request, seen); });
        });
    const create_once::Result created = co_await std::move(sending);
    // Must come before any use of a member, as the form may be gone after the wait.
    if (!self) co_return;
    // Kept for the next press of the button: the outcome of this attempt decides the flag passed
    // to retry() then.
    m_createUnsure = create_once::lookFirstNext(created.outcome);
    m_saving = false;
    if (created.saved()) {
        // Set before accept(), because run() reads it when the dialog finishes.
        m_created = true;
        accept();
        co_return;
    }
    // A definite failure shows the server's or network's error; the remaining outcomes get their
    // own text from create_once.
    if (created.outcome == create_once::Outcome::Failed)
        ui::snack(this, QStringLiteral("Failed to save plan: ") +
                            tilloraErrorMessage(created.error, QStringLiteral("Unknown error")));
    else
        ui::snack(this, create_once::lostAnswerText(created.outcome));
    // Enables the buttons again; what the user entered stays for another try.
    refresh();
}

// Holds the dialog open during a save, so its outcome can still be shown. Escape ends up here too,
// as QDialog turns that key into reject().
void NewPlanForm::reject()
{
    if (m_saving) return;
    TilloraDialogShell::reject();
}

QCoro::Task<> NewPlanForm::pickStart()
{
    QPointer<NewPlanForm> self(this);
    QCoro::Task<std::optional<QDate>> picking =
        ui::pickDate(this, m_draft.start, QDate(2024, 1, 1), QDate(2100, 1, 1));
    const auto picked = co_await std::move(picking);
    // No date means the picker gave none, and the draft stays unchanged. Going through
    // setStartDate() lets a fixed span move the end as well.
    if (self && picked) setStartDate(*picked);
}

QCoro::Task<> NewPlanForm::pickEnd()
{
    QPointer<NewPlanForm> self(this);
    QCoro::Task<std::optional<QDate>> picking =
        ui::pickDate(this, m_draft.end, QDate(2024, 1, 1), QDate(2100, 1, 1));
    const auto picked = co_await std::move(picking);
    // setEndDate() also switches the duration to "CUSTOM".
    if (self && picked) setEndDate(*picked);
}

// Shows the form and waits until it is finished; true only when save() recorded a created plan.
QCoro::Task<bool> NewPlanForm::run()
{
    bool created = false;
    // The flag is copied out as the dialog finishes, into a local that lives on in the coroutine
    // across the wait, so nothing after the await has to read the form.
    DialogFinishedHook read = [&created](QDialog *dialog, int) {
        created = static_cast<NewPlanForm *>(dialog)->m_created;
    };
    QCoro::Task<int> showing = awaitDialog(this, std::move(read));
    co_await std::move(showing);
    co_return created;
}

} // namespace mirvanto

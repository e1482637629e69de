/*
 * Shows a dialog that creates a staff record, optionally with a login and a role, and keeps the
 * outcome in m_result. The constructor builds the form and schedules load() for the role
 * catalogue; while m_loading is set the form is hidden and submit() returns at once. Handlers
 * store the user's choices in members, and refresh() carries the loading, error and submitting
 * state back to the widgets. submit() has two steps, create then role, and m_createReply marks the
 * first as done, so a later press sends only the role. load() and submit() test a QPointer after
 * each await, because the sheet may be gone by then.
 */
#include "features/admin/settings/employee_creator_sheet.h"

#include "core/business/business_id_detector.h"
#include "core/network/error_message.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/settings/models/branch_rows.h"
#include "features/admin/settings/models/create_once.h"
#include "features/admin/settings/settings_colors.h"
#include "features/admin/settings/settings_ui.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using settings_ui::text;

namespace {

// The employee an unanswered create would have made: the login's username, else the same name
// and phone without a login.
QCoro::Task<std::optional<QJsonObject>> findCreated(staff_forms::EmployeeDraft draft)
{
    // `draft` is a by-value parameter, so the coroutine frame owns a copy that stays valid across
    // this await, whatever happens to the caller's draft.
    QCoro::Task<QList<QJsonObject>> reading = EmployeesApi::fetchAll();
    const QList<QJsonObject> rows = co_await std::move(reading);
    // Compares trimmed text without regard to case, so " Ana " equals "ana". A missing key reads
    // as empty text, so a draft without a phone matches a row without one.
    const auto same = [](const QJsonObject &row, const char *key, const QString &value) {
        return row.value(QLatin1String(key))
                   .toString()
                   .trimmed()
                   .compare(value.trimmed(), Qt::CaseInsensitive) == 0;
    };
    // The first matching row wins. With a login the username alone decides; without one the name
    // and the phone must both match.
    for (const QJsonObject &row : rows) {
        if (draft.createLogin
                ? same(row, "username", draft.username)
                : same(row, "full_name", draft.fullName) && same(row, "phone", draft.phone))
            co_return row;
    }
    // An empty result means that no row matched; a failed read leaves as an exception instead, so
    // the two cases stay distinct.
    co_return std::nullopt;
}

constexpr int kTwoColumns = 760;

// Runs as an argument of the base constructor, before any member of the sheet exists. The
// constructor therefore gets at these widgets later: the column through content(), the close
// button by its object name.
TilloraTitledDialog::Options sheetOptions()
{
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("New Employee");
    o.icon = QStringLiteral("person_add");
    o.maxWidth = 920;
    o.content = new QWidget;
    auto *c = new QVBoxLayout(o.content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    auto *close = new TilloraButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("creatorClose"));
    close->setVariant(TilloraButtonVariant::ghost);
    o.titleTrailing = close;
    return o;
}

// A caption over a drop-down, as the text fields carry theirs.
QWidget *choiceBox(const QString &caption, QComboBox **out, const QString &name, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *c = new QVBoxLayout(box);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(4);
    c->addWidget(text(caption, 12, 500, true, box));
    // The caller gets the combo through `out` to read and fill it, while the returned box is what
    // goes into the grid. Hiding the box hides the caption and the list together.
    auto *combo = new QComboBox(box);
    combo->setObjectName(name);
    combo->setMinimumHeight(44);
    combo->setMaxVisibleItems(9);
    styleTilloraInput(combo, 13);
    c->addWidget(combo);
    *out = combo;
    return box;
}

// Text stays readable unless `masked` is set, which only the password field does.
TilloraTextField *field(const QString &label, const QString &name, QWidget *parent,
                        bool masked = false)
{
    TilloraTextField::Options o;
    o.label = label;
    o.obscureText = masked;
    auto *f = new TilloraTextField(o, parent);
    f->setObjectName(name);
    return f;
}

} // namespace

EmployeeCreatorSheet::EmployeeCreatorSheet(QWidget *context, std::optional<qint64> businessId,
                                           QList<BranchModel> branches)
    : TilloraTitledDialog(context, sheetOptions())
    , m_branches(std::move(branches))
{
    setObjectName(QStringLiteral("employeeCreator"));
    setFollowContent(true);
    // Taken now, whatever the role catalogue does.
    // The page's business, else the session's (the shared client's header), else the stored one.
    m_businessId = BusinessIdDetector::detect(businessId);
    if (!m_businessId) m_businessId = PreferencesStore::getInt(QStringLiteral("business"));
    m_managerId = PreferencesStore::getInt(QStringLiteral("user_id"));
    m_branchId = branch_rows::defaultBranchId(m_branches);

    // The cast is unchecked and relies on sheetOptions() giving the content a QVBoxLayout; change
    // both together.
    auto *column = static_cast<QVBoxLayout *>(content()->layout());
    column->addWidget(text(QStringLiteral("Create a staff record and attach it to a branch."), 12,
                           400, true, content()));
    column->addWidget(new TilloraDivider(Qt::Horizontal, 0, content()));
    m_loadingPanel =
        new TilloraLoadingPanel(QStringLiteral("Loading employee form..."), 160, content());
    column->addWidget(m_loadingPanel);

    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("creatorForm"));
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    m_errorBox = new settings_ui::ErrorBox(QStringLiteral("creatorError"), m_form);
    form->addWidget(m_errorBox);
    // Without the roles the form still creates a staff record without a login.
    m_loadFailure =
        new TilloraLoadFailurePanel(QStringLiteral("Could not load employee roles"), 0, m_form);
    m_loadFailure->setObjectName(QStringLiteral("creatorLoadFailure"));
    // load() clears m_loading but does not set it, so it is set here first. The refresh() in
    // between swaps the form, with this panel in it, for the loading panel before the new request
    // starts.
    m_loadFailure->setOnRetry([this] {
        m_loading = true;
        m_loadError.reset();
        refresh();
        load();
    });
    form->addWidget(m_loadFailure);
    auto *fields = new QWidget(m_form);
    fields->setObjectName(QStringLiteral("creatorFields"));
    // Maximum makes the height hint the upper limit, so spare height in the sheet does not pull
    // the rows of fields apart.
    fields->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_grid = new QGridLayout(fields);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(8);
    form->addWidget(fields);

    m_fullName = field(QStringLiteral("Full Name"), QStringLiteral("creatorFullName"), fields);
    m_fullName->setValidator(
        [](const QString &t) { return staff_forms::required(t, QStringLiteral("Full name")); });
    // The phone has no validator and validateForm() skips it, so it may be left empty. The hint
    // below only advises input methods such as an on-screen keyboard.
    m_phone = field(QStringLiteral("Phone"), QStringLiteral("creatorPhone"), fields);
    if (QLineEdit *line = m_phone->lineEdit())
        line->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_branchBox =
        choiceBox(QStringLiteral("Branch"), &m_branch, QStringLiteral("creatorBranch"), fields);
    // The invalid QVariant marks "no branch chosen"; the handler below turns it back into an empty
    // m_branchId.
    m_branch->addItem(QStringLiteral("Use default branch"), QVariant());
    for (const BranchModel &b : std::as_const(m_branches))
        m_branch->addItem(branch_rows::entryLabel(b), b.id);
    // findData() gives -1 for an id that is not in the list, and max() turns that into 0, the
    // default entry, so the box does not show blank.
    m_branch->setCurrentIndex(m_branchId ? std::max(0, m_branch->findData(*m_branchId)) : 0);
    // activated fires only on a choice by the user, so setting the index from code does not write
    // to m_branchId.
    connect(m_branch, &QComboBox::activated, this, [this](int i) {
        const QVariant id = m_branch->itemData(i);
        m_branchId = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });

    m_loginBox = new QWidget(fields);
    auto *loginRow = new QHBoxLayout(m_loginBox);
    loginRow->setContentsMargins(4, 0, 4, 0);
    auto *loginTexts = new QVBoxLayout;
    loginTexts->setSpacing(2);
    loginTexts->addWidget(text(QStringLiteral("Create Login"), 13, 600, false, m_loginBox));
    loginTexts->addWidget(text(QStringLiteral("Give the employee a username, password and role."),
                               12, 400, true, m_loginBox));
    loginRow->addLayout(loginTexts, 1);
    m_login = new TilloraSwitch(true, m_loginBox);
    m_login->setObjectName(QStringLiteral("creatorLogin"));
    loginRow->addWidget(m_login);
    // relayout() comes first, to show or hide the login fields. The suggestion is then brought up
    // to date, since name changes are ignored while the switch is off.
    connect(m_login, &QAbstractButton::toggled, this, [this](bool on) {
        m_createLogin = on;
        relayout();
        syncUsernameSuggestion();
        refresh();
    });

    m_roleBox =
        choiceBox(QStringLiteral("Role"), &m_roleChoice, QStringLiteral("creatorRole"), fields);
    m_roleError =
        settings_ui::coloured(QString(), 12, 400, settings_colors::roleError(), m_roleBox);
    m_roleError->setObjectName(QStringLiteral("creatorRoleError"));
    m_roleError->hide();
    m_roleBox->layout()->addWidget(m_roleError);
    // An empty value is stored as no role, which validateForm() reports as missing. Choosing an
    // entry clears the old message at once instead of at the next submit.
    connect(m_roleChoice, &QComboBox::activated, this, [this](int i) {
        const QString value = m_roleChoice->itemData(i).toString();
        m_role = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        m_roleError->hide();
    });
    m_username = field(QStringLiteral("Username"), QStringLiteral("creatorUsername"), fields);
    m_username->setValidator(
        [](const QString &t) { return staff_forms::required(t, QStringLiteral("Username")); });
    m_email = field(QStringLiteral("Email"), QStringLiteral("creatorEmail"), fields);
    if (QLineEdit *line = m_email->lineEdit())
        line->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setValidator([](const QString &t) { return staff_forms::emailProblem(t); });
    m_password = field(QStringLiteral("Password"), QStringLiteral("creatorPassword"), fields, true);
    m_password->setValidator([](const QString &t) { return staff_forms::passwordProblem(t); });
    // Connected after m_username is created, because the handler reads and writes that field.
    connect(m_fullName, &TilloraTextField::changed, this, [this] { syncUsernameSuggestion(); });

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_submit = new TilloraButton(QStringLiteral("Create Employee"), m_form);
    m_submit->setObjectName(QStringLiteral("creatorSubmit"));
    m_submit->setButtonHeight(44);
    QPointer<EmployeeCreatorSheet> self(this);
    // The task returned by submit() is dropped, yet the coroutine runs on by itself; it catches
    // its own failures and shows them in the form.
    m_submit->setOnPressed([self] {
        if (self) self->submit();
    });
    actions->addWidget(m_submit);
    form->addLayout(actions);

    auto *scroll = new TilloraFitScrollArea(m_form, content());
    scroll->setObjectName(QStringLiteral("creatorScroll"));
    column->addWidget(scroll, 1);

    // The button was made in sheetOptions(), so the name here must match the one set there.
    // Without a match m_close stays null, which is why its uses are guarded.
    m_close = findChild<TilloraButton *>(QStringLiteral("creatorClose"));
    if (m_close) m_close->setOnPressed([this] { reject(); });

    // Two columns when the content is at least 760 wide: the card is 920 at most, 24 from the
    // window's edges, with 16 of padding on each side.
    const auto fitColumns = [this](const QSize &window) {
        // A window 840 wide leaves 840 - 48 - 32 = 760 and gets two columns; at 839 it is 759 and
        // gets one. From 1000 upwards the result stays at 920.
        const bool wide = std::min(920, window.width() - 48 - 32) >= kTwoColumns;
        // Resizing sends many sizes, but the grid is rebuilt only when the threshold is crossed.
        if (wide == m_wide) return;
        m_wide = wide;
        relayout();
    };
    m_wide = std::min(920, hostSize().width() - 48 - 32) >= kTwoColumns;
    // Called without the check in fitColumns, because the grid is still empty and needs its first
    // placement whichever width applies.
    relayout();
    connect(this, &TilloraDialogShell::hostResized, this, fitColumns);
    refresh();
    // Starts the request on the next turn of the event loop, so none is made from inside the
    // constructor.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

// Reads the role catalogue and preselects its default role. Success and failure both end in the
// lines after the try block, so the form appears either way; after a failure it also carries the
// message and the retry panel.
QCoro::Task<> EmployeeCreatorSheet::load()
{
    QPointer<EmployeeCreatorSheet> self(this);
    try {
        QCoro::Task<QJsonValue> loading = EmployeesApi::permissionCatalog();
        const QJsonValue reply = co_await loading;
        // The sheet may have been closed during the await; from here on each line touches members,
        // so this test has to come first.
        if (!self) co_return;
        m_roles = PermissionCatalog::fromJson(reply).roles;
        m_role = staff_forms::defaultRole(m_roles);
    } catch (...) {
        if (!self) co_return;
        m_loadError = tilloraErrorMessage(std::current_exception(),
                                          QStringLiteral("Unable to load employee roles."));
    }
    m_loading = false;
    rebuildRoles();
    refresh();
}

// Refills the list from m_roles and selects m_role. An unknown or absent role gives index -1,
// which shows no selection; setting the index does not emit activated, so m_role itself is left as
// it is.
void EmployeeCreatorSheet::rebuildRoles()
{
    m_roleChoice->clear();
    for (const PermissionRole &r : std::as_const(m_roles))
        m_roleChoice->addItem(r.label, r.value);
    m_roleChoice->setCurrentIndex(m_role ? m_roleChoice->findData(*m_role) : -1);
}

// Keeps the username following the full name until the user types their own. It is replaced only
// when blank or equal to the last suggestion: if "ana" was suggested and the field now holds
// "ana7", it stays. Clearing the field lets the next change of name fill it again.
void EmployeeCreatorSheet::syncUsernameSuggestion()
{
    if (!m_createLogin) return;
    const QString suggestion = staff_forms::usernameSuggestion(m_fullName->text());
    const QString typed = m_username->text();
    // A username of the user's own stays.
    if (!typed.trimmed().isEmpty() && typed != m_lastSuggestion.value_or(QString())) return;
    m_username->setText(suggestion);
    m_lastSuggestion = suggestion;
}

bool EmployeeCreatorSheet::validateForm()
{
    // Messages under the fields make the form taller.
    QPointer<EmployeeCreatorSheet> self(this);
    // The zero timer fires after this method has returned, when the messages are already shown or
    // hidden. Both layouts are activated before refit() so that it measures the new heights.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->m_form->layout()->activate();
        self->card()->layout()->activate();
        self->refit();
    });
    bool ok = m_fullName->validate();
    // With the login switched off, the role, username, email and password are hidden and must not
    // block the create, so the name alone decides.
    if (!m_createLogin) {
        m_roleError->hide();
        return ok;
    }
    if (!m_role || m_role->isEmpty()) {
        m_roleError->setPlainText(QStringLiteral("Role is required."));
        m_roleError->show();
        ok = false;
    } else {
        m_roleError->hide();
    }
    // validate() stands on the left of && so that it runs even when `ok` is already false;
    // otherwise only the first bad field would show its message.
    ok = m_username->validate() && ok;
    ok = m_email->validate() && ok;
    ok = m_password->validate() && ok;
    return ok;
}

// Takes a snapshot of the form. The login fields are copied even when the switch is off, so
// readers of the draft must look at createLogin first.
staff_forms::EmployeeDraft EmployeeCreatorSheet::draft() const
{
    staff_forms::EmployeeDraft d;
    d.businessId = m_businessId;
    d.managerId = m_managerId;
    d.branchId = m_branchId;
    d.fullName = m_fullName->text();
    d.phone = m_phone->text();
    d.createLogin = m_createLogin;
    d.username = m_username->text();
    d.email = m_email->text();
    d.password = m_password->text();
    d.role = m_role;
    d.roleLabel = staff_forms::roleLabel(m_roles, m_role);
    return d;
}

QCoro::Task<> EmployeeCreatorSheet::submit()
{
    QPointer<EmployeeCreatorSheet> self(this);
    // Prevents a second create while one is running, and a submit before the role catalogue has
    // answered.
    if (m_submitting || m_loading) co_return;
    if (!validateForm()) co_return;
    // The business is needed only for the create; once the record exists, the role can be sent
    // without it.
    if (!m_createReply && !m_businessId) {
        m_error = QStringLiteral("Business session is missing. Sign in again.");
        refresh();
        co_return;
    }
    // After a create whose role failed, only the role is sent again (the one chosen now).
    staff_forms::EmployeeDraft d = m_sent.value_or(draft());
    // A draft kept in m_sent still holds the role of the earlier attempt, so the role and its
    // label are overwritten together with the current choice.
    d.role = m_role;
    d.roleLabel = staff_forms::roleLabel(m_roles, m_role);
    m_submitting = true;
    m_error.reset();
    refresh();
    try {
        if (!m_createReply) {
            const QJsonObject body = d.toBody();
            // A coroutine lambda keeps its captures in the lambda object, not in its own frame.
            // `create` is therefore a named local, which stays alive in this frame until the await
            // below has finished.
            const create_once::Create create = [body]() -> QCoro::Task<QJsonObject> {
                QCoro::Task<QJsonValue> creating = EmployeesApi::create(body);
                const QJsonValue reply = co_await std::move(creating);
                co_return reply.isObject() ? reply.toObject() : QJsonObject();
            };
            // m_createUnsure carries over what the previous press learned. findCreated() is the
            // way to look for a record that an unanswered create may have left, using the draft of
            // this attempt.
            QCoro::Task<create_once::Result> creating =
                create_once::retry(m_createUnsure, create, [d] { return findCreated(d); });
            const create_once::Result created = co_await std::move(creating);
            if (!self) co_return;
            // Rethrown so that a failed create lands in the catch block with the other errors;
            // m_createReply is still empty there, which selects the "Unable to create employee."
            // text.
            if (created.outcome == create_once::Outcome::Failed)
                std::rethrow_exception(created.error);
            m_createUnsure = create_once::lookFirstNext(created.outcome);
            if (!created.saved()) {
                // Nothing is known to be on the server: the form stays as typed.
                m_error = create_once::lostAnswerText(created.outcome);
                m_submitting = false;
                refresh();
                co_return;
            }
            // These two are set as a pair: the catch block and the next press take m_createReply
            // as proof that m_sent is filled. From here on a press no longer creates.
            m_createReply = created.record;
            m_sent = d;
        }
        // Starts as an empty object, not as nullopt: nullopt is what the catch block passes when
        // the role step failed, while a staff record without a login has no role step at all.
        std::optional<QJsonObject> roleReply = QJsonObject();
        const auto id = branch_rows::idOf(m_createReply->value(QStringLiteral("id")));
        if (d.createLogin && id && d.role) {
            QCoro::Task<QJsonValue> giving = EmployeesApi::setRole(*id, *d.role);
            const QJsonValue reply = co_await giving;
            if (!self) co_return;
            roleReply = reply.isObject() ? reply.toObject() : QJsonObject();
        }
        m_result = staff_forms::createdEmployee(*m_createReply, roleReply, d, m_branches);
        m_submitting = false;
        accept();
        co_return;
    } catch (...) {
        if (!self) co_return;
        // Separates the two failures. If the create succeeded and setRole() threw, the sheet stays
        // open with "Save Role", and the next press goes straight to setRole() with the role then
        // selected.
        if (m_createReply) {
            // The record exists: closing the sheet hands it back as the server holds it.
            m_result =
                staff_forms::createdEmployee(*m_createReply, std::nullopt, *m_sent, m_branches);
            m_error = QStringLiteral("The employee was created, but the role was not set: ") +
                      tilloraErrorMessage(std::current_exception(),
                                          QStringLiteral("Network request failed."));
        } else {
            m_error = tilloraErrorMessage(std::current_exception(),
                                          QStringLiteral("Unable to create employee."));
        }
    }
    m_submitting = false;
    refresh();
}

// Places the visible fields again for the current width and login switch. It must run after either
// m_wide or m_createLogin changes.
void EmployeeCreatorSheet::relayout()
{
    QList<QWidget *> shown{m_fullName, m_phone, m_branchBox, m_loginBox};
    const QList<QWidget *> loginOnly{m_roleBox, m_username, m_email, m_password};
    if (m_createLogin) shown += loginOnly;
    for (QWidget *w : loginOnly)
        w->setVisible(m_createLogin);
    for (QWidget *w : shown)
        m_grid->removeWidget(w);
    // The login fields are taken out even when they are not shown, so that a hidden one keeps no
    // cell from the previous arrangement.
    for (QWidget *w : loginOnly)
        m_grid->removeWidget(w);
    const int perLine = m_wide ? 2 : 1;
    // Fills the grid row by row. In two columns the role box, index 4, goes to row 4 / 2 = 2,
    // column 0, and the password, index 7, to row 3, column 1. In one column the index is the row.
    for (int i = 0; i < shown.size(); ++i)
        m_grid->addWidget(shown.at(i), i / perLine, i % perLine, Qt::AlignTop);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, m_wide ? 1 : 0);
}

// Brings the widgets in line with the members and can be called repeatedly. It does not touch the
// typed text, the visibility of the login fields or the role list, which belong to other methods.
void EmployeeCreatorSheet::refresh()
{
    m_loadingPanel->setVisible(m_loading);
    m_loadFailure->setMessage(m_loadError.value_or(QString()));
    m_loadFailure->setVisible(m_loadError.has_value());
    if (auto *scroll = findChild<QWidget *>(QStringLiteral("creatorScroll")))
        scroll->setVisible(!m_loading);
    m_errorBox->setMessage(m_error);
    // Once the record exists, its fields stay as they were sent.
    const bool locked = m_submitting || m_createReply.has_value();
    for (TilloraTextField *f : {m_fullName, m_phone, m_username, m_email, m_password})
        f->setReadOnly(locked);
    m_branch->setEnabled(!locked);
    m_login->setEnabled(!locked);
    // Unlike the other fields, the role stays open after the record exists, so that a different
    // one can be picked when the first was refused.
    m_roleChoice->setEnabled(!m_submitting);
    const bool roleOnly = m_createReply.has_value();
    m_submit->setLabel(
        m_submitting
            ? (roleOnly ? QStringLiteral("Saving...") : QStringLiteral("Creating..."))
            : (roleOnly ? QStringLiteral("Save Role") : QStringLiteral("Create Employee")));
    m_submit->setLoading(m_submitting);
    m_submit->setEnabled(!m_submitting);
    if (m_close) m_close->setEnabled(!m_submitting);
    TilloraDialogShell::setBusy(m_submitting);
    QPointer<EmployeeCreatorSheet> self(this);
    // Delayed for the same reason as in validateForm(): panels and messages have just changed, and
    // the size is taken once the layouts have caught up.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->m_form->layout()->activate();
        self->card()->layout()->activate();
        self->refit();
    });
}

} // namespace mirvanto

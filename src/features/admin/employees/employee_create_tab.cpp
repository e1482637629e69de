/*
 * Builds the form that creates an employee, optionally with a login, and sends it to the server.
 * Edits restart single-shot timers whose checks ask whether the username and email are free, while
 * changes to the name can fill in a suggested username. The results, the errors, the banner and
 * the busy flag are shared state: handlers change them, then refresh() and showErrors() bring the
 * widgets into line. submit() trims, validates and sends what payload() collects, then either
 * empties the form or shows the refusal. Coroutines guard themselves with a QPointer, since the
 * tab may be destroyed while they wait.
 */
#include "features/admin/employees/employee_create_tab.h"

#include "core/business/business_id_detector.h"
#include "core/network/http_failure.h"
#include "core/theme/theme_roles.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/employees/employees_ui.h"
#include "features/admin/employees/models/employee_create_rules.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_input_frame.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_date_dialog.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSizePolicy>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace rules = employee_create_rules;

namespace {

// Each entry is both a key of m_fields and the JSON name written by payload(). A key that was
// never registered in m_fields would give payload() a null pointer to dereference.
const QStringList kEmployeeKeys{QStringLiteral("full_name"), QStringLiteral("position"),
                                QStringLiteral("phone"), QStringLiteral("notes")};
// setCreateLogin() uses these keys to drop the errors of the login fields. They must match the
// keys under which errors are stored in m_errors.
const QStringList kLoginKeys{QStringLiteral("username"), QStringLiteral("email"),
                             QStringLiteral("password")};

// Picks the suffix of a field from what is known about its text: a known result gives a check or
// error icon, an unknown one gives the suggest button if asked for, and otherwise there is no
// suffix (null). A known result therefore takes the place of the suggest button until the state is
// reset.
QWidget *availabilityIcon(std::optional<bool> state, bool suggest, std::function<void()> onSuggest)
{
    if (state.has_value()) {
        auto *icon =
            new TilloraIcon(*state ? QStringLiteral("check_circle") : QStringLiteral("error"), 20);
        icon->setObjectName(*state ? QStringLiteral("availableIcon") : QStringLiteral("takenIcon"));
        icon->setStyleSheet(QString());
        icon->setProperty("available", *state);
        return icon;
    }
    if (!suggest) return nullptr;
    auto *button = new TilloraIconButton(QStringLiteral("auto_fix_high"), QStringLiteral("Suggest"),
                                         std::move(onSuggest));
    button->setObjectName(QStringLiteral("createSuggestUsername"));
    button->setBoxSize(32);
    button->setGlyphSize(18);
    return button;
}

} // namespace

// Builds the widgets first, then the timers and connections that look fields up in m_fields, and
// calls relayout() and refresh() last, because both touch the fields, the buttons and the switch
// and need them all to exist.
EmployeeCreateTab::EmployeeCreateTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("employeeCreateTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 16);
    pageColumn->setSpacing(12);
    auto *content = new QWidget(page);
    content->setMaximumWidth(1000);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred by stretches, not by an alignment: an aligned item gets the height of its size
    // hint, not of its width, so the wrapped rows of the form would overlap.
    auto *centred = new QHBoxLayout;
    // The content has stretch 1 and a maximum width of 1000, the spacers stretch 0. The content
    // takes the width up to its limit and the spacers share what is left: with 1200 available,
    // about 100 falls on each side.
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(0);
    centred->addWidget(content, 1);
    centred->addStretch(0);
    pageColumn->addLayout(centred);
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_bannerBox = new QFrame(content);
    m_bannerBox->setObjectName(QStringLiteral("createBanner"));
    // The sheet is given as a function, so the warning colour is read when it is called and not
    // fixed here. Each arg() replaces both uses of its marker, so background and border share one
    // colour, with alpha 26 of 255 (about 10%) and 77 of 255 (about 30%).
    module_kit::themedSheet(m_bannerBox, [] {
        const QColor warning = theme_role::warning();
        return QStringLiteral("#createBanner { background: rgba(%1, %2, %3, 26); "
                              "border: 1px solid rgba(%1, %2, %3, 77);"
                              " border-radius: 8px; }")
            .arg(warning.red())
            .arg(warning.green())
            .arg(warning.blue());
    });
    auto *bannerLine = new QHBoxLayout(m_bannerBox);
    bannerLine->setContentsMargins(12, 8, 12, 8);
    auto *warn = new TilloraIcon(QStringLiteral("warning_amber"), 20, false, m_bannerBox);
    bannerLine->addWidget(warn);
    m_bannerText = new TilloraLabel(QString(), TilloraTextStyle{}.withSize(13).withWeight(600),
                                    TilloraLabel::onSurface(), m_bannerBox);
    m_bannerText->setObjectName(QStringLiteral("createBannerText"));
    m_bannerText->setWordWrap(true);
    bannerLine->addWidget(m_bannerText, 1);
    column->addWidget(m_bannerBox);

    auto *card = new employees_ui::Panel(content, 16);
    column->addWidget(card);
    // The cast is unchecked: it relies on Panel having a QVBoxLayout as its layout.
    auto *cardColumn = static_cast<QVBoxLayout *>(card->layout());
    cardColumn->setSpacing(12);

    // Makes a text field and registers it in m_fields under its key, through which validation,
    // error display, enabling and payload() reach it. Equal minimum and maximum line counts fix
    // its height. An edit clears m_createdUntouched, which lets submit() work again after a
    // successful save.
    auto field = [this, card](const QString &key, const QString &label, const QString &hint,
                              QValidator *validator, bool obscure = false, int lines = 1) {
        TilloraTextField::Options o;
        o.label = label;
        o.hint = hint;
        o.inputValidator = validator;
        o.obscureText = obscure;
        o.minLines = lines;
        o.maxLines = lines;
        auto *f = new TilloraTextField(o, card);
        f->setObjectName(QStringLiteral("create_") + key);
        m_fields.insert(key, f);
        connect(f, &TilloraTextField::changed, this, [this] { m_createdUntouched = false; });
        return f;
    };
    m_employeeBox = new QWidget(card);
    auto *employeeFlow = new TilloraFlowLayout(m_employeeBox, 12);
    employeeFlow->setContentsMargins(0, 0, 0, 0);
    employeeFlow->addWidget(field(QStringLiteral("full_name"), QStringLiteral("Full Name"),
                                  QStringLiteral("e.g., ") + rules::kSampleFullName, nullptr));
    employeeFlow->addWidget(field(QStringLiteral("position"), QStringLiteral("Position"),
                                  QStringLiteral("e.g., Manager, Assistant"), nullptr));
    // The pattern accepts up to 15 digits and also an empty text, so the field can be cleared
    // again. Whether the number is acceptable is decided later by validatePhone().
    employeeFlow->addWidget(
        field(QStringLiteral("phone"), QStringLiteral("Phone"),
              QStringLiteral("digits only (e.g., 63xxxxxxx)"),
              new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,15}")))));
    TilloraSelectField::Options hired;
    hired.label = QStringLiteral("Hired at");
    hired.value = QStringLiteral("-");
    hired.prefixIcon = new TilloraIcon(QStringLiteral("event"), 18, true);
    hired.onTap = [this] { pickHiredDate(); };
    m_hiredField = new TilloraSelectField(hired, m_employeeBox);
    m_hiredField->setObjectName(QStringLiteral("create_hired_at"));
    employeeFlow->addWidget(m_hiredField);
    employeeFlow->addWidget(field(QStringLiteral("notes"), QStringLiteral("Notes"),
                                  QStringLiteral("optional note"), nullptr, false, 3));
    cardColumn->addWidget(m_employeeBox);

    auto *switchRow = new QHBoxLayout;
    auto *switchText = new QVBoxLayout;
    switchText->setSpacing(2);
    switchText->addWidget(
        employees_ui::title(QStringLiteral("Create Login for this Employee"), 14, card));
    switchText->addWidget(
        employees_ui::muted(QStringLiteral("Turn off if you don't need login access."), 12, card));
    switchRow->addLayout(switchText, 1);
    // The switch starts on before its signal is connected, so building the form does not run
    // setCreateLogin().
    m_loginSwitch = new TilloraSwitch(true, card);
    m_loginSwitch->setObjectName(QStringLiteral("createLoginSwitch"));
    connect(m_loginSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_createdUntouched = false;
        setCreateLogin(on);
    });
    switchRow->addWidget(m_loginSwitch);
    cardColumn->addLayout(switchRow);

    m_loginBox = new QWidget(card);
    m_loginBox->setObjectName(QStringLiteral("createLoginFields"));
    auto *loginFlow = new TilloraFlowLayout(m_loginBox, 12);
    loginFlow->setContentsMargins(0, 0, 0, 0);
    // The pattern limits input to 24 lowercase letters, digits, dots and underscores. It accepts
    // partial names too; runCheck() and submit() apply the stricter rules.
    loginFlow->addWidget(field(
        QStringLiteral("username"), QStringLiteral("Username"),
        QStringLiteral("e.g., ") + rules::kSampleUsername,
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-z0-9._]{0,24}")))));
    // This pattern keeps out whitespace and nothing else. The shape of the address is judged by
    // emailShaped() before a check and by validateEmail() on saving.
    loginFlow->addWidget(
        field(QStringLiteral("email"), QStringLiteral("Email"),
              QStringLiteral("e.g., ") + rules::kSampleEmail,
              new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\S*")))));
    loginFlow->addWidget(field(QStringLiteral("password"), QStringLiteral("Password"),
                               QStringLiteral("at least 6 characters"), nullptr, true));
    cardColumn->addWidget(m_loginBox);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The button gets no handler here. refresh() installs or removes it, depending on whether a
    // save is allowed at that moment.
    m_save = new TilloraButton(QStringLiteral("Save Employee"), card);
    m_save->setObjectName(QStringLiteral("createSave"));
    m_save->setIconName(QStringLiteral("check"));
    m_newForm = new TilloraButton(
        QStringLiteral("New Form"), [this] { resetForm(); }, TilloraButtonVariant::primary,
        QStringLiteral("restart_alt"), card);
    m_newForm->setObjectName(QStringLiteral("createNewForm"));
    buttons->addWidget(m_save);
    buttons->addWidget(m_newForm);
    buttons->addStretch(1);
    cardColumn->addLayout(buttons);

    // Starting a running single-shot timer begins its interval anew, so a burst of typing leads to
    // one request, kCheckDelayMs after the last change, instead of one per character.
    m_usernameTimer = new QTimer(this);
    m_usernameTimer->setObjectName(QStringLiteral("usernameCheckTimer"));
    m_usernameTimer->setSingleShot(true);
    m_usernameTimer->setInterval(kCheckDelayMs);
    connect(m_usernameTimer, &QTimer::timeout, this, [this] { runCheck(true); });
    m_emailTimer = new QTimer(this);
    m_emailTimer->setObjectName(QStringLiteral("emailCheckTimer"));
    m_emailTimer->setSingleShot(true);
    m_emailTimer->setInterval(kCheckDelayMs);
    connect(m_emailTimer, &QTimer::timeout, this, [this] { runCheck(false); });

    connect(m_fields.value(QStringLiteral("full_name")), &TilloraTextField::changed, this,
            [this] { maybeAutofillUsername(); });
    // QLineEdit emits textChanged for text set by code as well as for typed text, so a suggested
    // or trimmed value is scheduled for a check too.
    connect(m_fields.value(QStringLiteral("username"))->lineEdit(), &QLineEdit::textChanged, this,
            [this] { scheduleCheck(true); });
    connect(m_fields.value(QStringLiteral("email"))->lineEdit(), &QLineEdit::textChanged, this,
            [this] { scheduleCheck(false); });

    loadSession();
    relayout();
    refresh();
}

// Returns nothing for a field without an error, which showErrors() passes on to clear an error
// shown earlier.
std::optional<QString> EmployeeCreateTab::fieldError(const QString &key) const
{
    if (!m_errors.contains(key)) return std::nullopt;
    return m_errors.value(key);
}

// Reads the ids that payload() sends and that username suggestions are built from. Either may stay
// unset; submit() then stops with the expired session message before anything is sent.
void EmployeeCreateTab::loadSession()
{
    // The session's business (the shared client's header) before what is stored.
    m_businessId = BusinessIdDetector::detect();
    if (!m_businessId) m_businessId = PreferencesStore::getInt(QStringLiteral("business"));
    m_managerId = PreferencesStore::getInt(QStringLiteral("user_id"));
}

void EmployeeCreateTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideForm;
    if (wide == m_wide) return;
    m_wide = wide;
    relayout();
}

// Sets fixed widths for the flow layouts to wrap. In the narrow form every field gets the tab's
// width, capped at 1000, less 64, but at least 240: a width of 600 gives 536, and a width of 280
// gives 216, raised to 240. In the wide form the fields are 340 wide and the notes 696.
void EmployeeCreateTab::relayout()
{
    const int full = qMax(240, qMin(1000, width()) - 64);
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        const bool notes = it.key() == QStringLiteral("notes");
        it.value()->setFixedWidth(m_wide ? (notes ? 696 : 340) : full);
    }
    m_hiredField->setFixedWidth(m_wide ? 340 : full);
}

// Keeps the date and its display together. The dash stands for no date, and payload() then leaves
// hired_at out altogether.
void EmployeeCreateTab::setHiredAt(std::optional<QDate> date)
{
    m_hiredAt = date;
    m_hiredField->setValue(date ? date->toString(QStringLiteral("yyyy-MM-dd"))
                                : QStringLiteral("-"));
}

QCoro::Task<> EmployeeCreateTab::pickHiredDate()
{
    QPointer<EmployeeCreateTab> self(this);
    if (m_busy) co_return;
    const int year = QDate::currentDate().year();
    // The range runs from 1 January five years back to 31 December of next year: in 2025 that is
    // 2020-01-01 to 2026-12-31. The dialog opens at the date already chosen, or at today.
    QCoro::Task<std::optional<QDate>> picking =
        showTilloraDatePicker(this, QDate(year - 5, 1, 1), m_hiredAt.value_or(QDate::currentDate()),
                              QDate(year + 1, 12, 31));
    const std::optional<QDate> picked = co_await picking;
    if (!self || !picked) co_return;
    // The date field is not made by the field helper in the constructor, so its change has to
    // clear the flag here.
    m_createdUntouched = false;
    setHiredAt(picked);
}

// Follows the name with a suggested username as long as the user has not chosen their own: the
// field is overwritten only if it is blank or still holds the last suggestion exactly. Once the
// user edits a suggestion, the two differ and later changes to the name leave the username alone.
void EmployeeCreateTab::maybeAutofillUsername()
{
    if (!m_createLogin) return;
    const QString suggestion = rules::suggestUsername(
        m_fields.value(QStringLiteral("full_name"))->text(), m_managerId, m_businessId);
    TilloraTextField *username = m_fields.value(QStringLiteral("username"));
    const QString current = username->text();
    if (current.trimmed().isEmpty() || (m_lastSuggested && current == *m_lastSuggested)) {
        m_lastSuggested = suggestion;
        username->setText(suggestion);
        scheduleCheck(true);
    }
}

// Unlike the automatic fill, this replaces whatever the username field holds, because the user
// asked for it. Remembering the suggestion lets later changes to the name go on updating it.
void EmployeeCreateTab::forceSuggestUsername()
{
    const QString suggestion = rules::suggestUsername(
        m_fields.value(QStringLiteral("full_name"))->text(), m_managerId, m_businessId);
    m_lastSuggested = suggestion;
    m_fields.value(QStringLiteral("username"))->setText(suggestion);
    scheduleCheck(true);
    showTilloraInfo(this, QStringLiteral("Username: ") + suggestion);
}

// Does nothing while no login is wanted, so edits to the hidden login fields, such as those made
// by trimming, start no check.
void EmployeeCreateTab::scheduleCheck(bool username)
{
    if (!m_createLogin) return;
    QTimer *timer = username ? m_usernameTimer : m_emailTimer;
    timer->start();
}

// Stores one of three results: true for free, false for taken, and no value for unknown. An empty
// or malformed text resets the result without a request, and a failed request also gives unknown.
// Unknown does not block saving, so a check that cannot be made does not stop the user.
QCoro::Task<> EmployeeCreateTab::runCheck(bool username)
{
    QPointer<EmployeeCreateTab> self(this);
    TilloraTextField *field =
        m_fields.value(username ? QStringLiteral("username") : QStringLiteral("email"));
    const QString asked = field->text().trimmed();
    std::optional<bool> &state = username ? m_usernameAvailable : m_emailAvailable;
    const bool checkable = username ? rules::usernameCheckable(asked) : rules::emailShaped(asked);
    if (asked.isEmpty() || !checkable) {
        state.reset();
        refresh();
        co_return;
    }
    std::optional<bool> result;
    try {
        QCoro::Task<bool> asking =
            username ? EmployeesApi::usernameAvailable(asked) : EmployeesApi::emailAvailable(asked);
        result = co_await asking;
    } catch (...) {
        result.reset();
    }
    // The fields belong to the tab, so this test must come before field is read again after the
    // wait.
    if (!self) co_return;
    // An answer about a text the field no longer holds says nothing about the field.
    if (field->text().trimmed() != asked) co_return;
    (username ? m_usernameAvailable : m_emailAvailable) = result;
    refresh();
}

// Reached from the switch and from code. Turning the login off also forgets both availability
// results and stops the pending checks, so a taken username no longer holds up the save.
void EmployeeCreateTab::setCreateLogin(bool on)
{
    // The login fields cross-fade in and out.
    const bool changed = on != m_createLogin;
    // The picture must be taken while the login fields are still visible, since refresh() below
    // hides them. When turning on, or when nothing changes, an empty picture is passed on instead.
    const TilloraCrossFade::Picture before =
        changed && !on ? TilloraCrossFade::take(m_loginBox) : TilloraCrossFade::Picture{};
    m_createLogin = on;
    // setChecked() emits toggled and so enters this method again. As m_createLogin already has the
    // new value, the inner call sees no change and starts no second fade.
    if (m_loginSwitch->isChecked() != on) m_loginSwitch->setChecked(on);
    for (const QString &key : kLoginKeys)
        m_errors.remove(key);
    if (!on) {
        m_usernameAvailable.reset();
        m_emailAvailable.reset();
        m_usernameTimer->stop();
        m_emailTimer->stop();
    }
    showErrors();
    refresh();
    // The fade-in comes after refresh(), which is what makes the box visible.
    if (changed && on) TilloraCrossFade::fadeIn(m_loginBox, kLoginFadeMs);
    TilloraCrossFade::play(m_loginBox->parentWidget(), before, kLoginFadeMs,
                           QStringLiteral("loginFieldsGhost"));
}

void EmployeeCreateTab::clearErrors()
{
    m_banner.clear();
    m_errors.clear();
}

// Writes to every field, including those without an error, so that messages from an earlier
// attempt disappear. The hired date has no local rule in submit(); an error for it can come from
// the server's refusal.
void EmployeeCreateTab::showErrors()
{
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        it.value()->frame()->setErrorText(fieldError(it.key()));
    m_hiredField->frame()->setErrorText(fieldError(QStringLiteral("hired_at")));
}

// Derives visibility, enabled state, the save handler and the suffixes from the members. It does
// not write error texts, so code that changes m_errors must call showErrors() as well.
void EmployeeCreateTab::refresh()
{
    m_bannerText->setPlainText(m_banner);
    m_bannerBox->setVisible(!m_banner.trimmed().isEmpty());
    m_loginBox->setVisible(m_createLogin);
    // Comparing an optional with false is true only if it holds false; an empty one compares
    // unequal. A username that has not been checked therefore does not count as taken.
    const bool taken = m_createLogin && (m_usernameAvailable == false || m_emailAvailable == false);
    m_save->setLoading(m_busy);
    if (!m_busy && !taken)
        m_save->setOnPressed([this] { submit(); });
    else
        m_save->setOnPressed({});
    m_newForm->setEnabled(!m_busy);
    for (TilloraTextField *f : std::as_const(m_fields))
        f->setEnabled(!m_busy);
    m_hiredField->setFieldEnabled(!m_busy);
    m_loginSwitch->setEnabled(!m_busy);
    QPointer<EmployeeCreateTab> self(this);
    auto *username = m_fields.value(QStringLiteral("username"));
    // A new suffix is made on each call. The handler holds a QPointer, so a press that arrives
    // after the tab is gone does nothing.
    username->frame()->setSuffix(availabilityIcon(m_usernameAvailable, true, [self] {
        if (self) self->forceSuggestUsername();
    }));
    m_fields.value(QStringLiteral("email"))
        ->frame()
        ->setSuffix(availabilityIcon(m_emailAvailable, false, {}));
}

// Builds the request body from the current fields. Login values are added only if a login is
// wanted, and the password is sent exactly as typed, while the other texts are trimmed. A missing
// business or manager id would become JSON null, but submit() returns before that point.
QJsonObject EmployeeCreateTab::payload() const
{
    QJsonObject body;
    body.insert(QStringLiteral("business"),
                m_businessId ? QJsonValue(*m_businessId) : QJsonValue());
    body.insert(QStringLiteral("manager"), m_managerId ? QJsonValue(*m_managerId) : QJsonValue());
    for (const QString &key : kEmployeeKeys)
        body.insert(key, m_fields.value(key)->text().trimmed());
    body.insert(QStringLiteral("create_login"), m_createLogin);
    if (m_hiredAt)
        body.insert(QStringLiteral("hired_at"), m_hiredAt->toString(QStringLiteral("yyyy-MM-dd")));
    if (m_createLogin) {
        body.insert(QStringLiteral("username"),
                    m_fields.value(QStringLiteral("username"))->text().trimmed());
        body.insert(QStringLiteral("email"),
                    m_fields.value(QStringLiteral("email"))->text().trimmed());
        body.insert(QStringLiteral("password"), m_fields.value(QStringLiteral("password"))->text());
    }
    return body;
}

// Runs in a fixed order: session, local rules, a question if an earlier save went unanswered, then
// the request. Each early stop shows its reason through the banner, except a declined question,
// which leaves the form as it is.
QCoro::Task<> EmployeeCreateTab::submit()
{
    QPointer<EmployeeCreateTab> self(this);
    // A second press of a double press reaches the emptied form after the success: the
    // employee was created and the screen says so; nothing is validated or sent.
    if (m_busy || m_createdUntouched) co_return;
    clearErrors();
    // Trimmed text is written back so that the user sees what is validated and sent. It is set
    // only if it differs, which avoids needless change signals. The password is left out on
    // purpose of the list, as spaces may be part of it.
    for (const QString &key :
         {QStringLiteral("full_name"), QStringLiteral("position"), QStringLiteral("phone"),
          QStringLiteral("notes"), QStringLiteral("username"), QStringLiteral("email")}) {
        TilloraTextField *f = m_fields.value(key);
        const QString trimmed = f->text().trimmed();
        if (trimmed != f->text()) f->setText(trimmed);
    }
    if (!m_businessId || !m_managerId) {
        m_banner = QStringLiteral("Session looks expired. Please sign in again.");
        showErrors();
        refresh();
        showTilloraWarning(this, m_banner);
        co_return;
    }
    auto put = [this](const QString &key, std::optional<QString> error) {
        if (error) m_errors.insert(key, *error);
    };
    put(QStringLiteral("full_name"),
        rules::validateFullName(m_fields.value(QStringLiteral("full_name"))->text()));
    put(QStringLiteral("phone"),
        rules::validatePhone(m_fields.value(QStringLiteral("phone"))->text()));
    if (m_createLogin) {
        put(QStringLiteral("username"),
            rules::validateUsername(m_fields.value(QStringLiteral("username"))->text(),
                                    m_usernameAvailable == false));
        put(QStringLiteral("email"),
            rules::validateEmail(m_fields.value(QStringLiteral("email"))->text(),
                                 m_emailAvailable == false));
        put(QStringLiteral("password"),
            rules::validatePassword(m_fields.value(QStringLiteral("password"))->text()));
    }
    // Tested beside m_errors so that a known taken username or email stops the save even if no
    // field error was recorded for it.
    const bool taken = m_createLogin && (m_usernameAvailable == false || m_emailAvailable == false);
    if (!m_errors.isEmpty() || taken) {
        m_banner = QStringLiteral("Please check the highlighted fields.");
        showErrors();
        refresh();
        co_return;
    }
    showErrors();
    // Set after a save that got no answer. Sending again could create the same employee twice, so
    // the user has to confirm first.
    if (m_mayHaveCreated) {
        QCoro::Task<bool> asking = showTilloraConfirmDialog(
            this, QStringLiteral("Save again?"),
            QStringLiteral("The last save got no answer, so this employee may already exist. "
                           "Check the employee list first. Save anyway?"),
            QStringLiteral("Save anyway"));
        const bool again = co_await asking;
        if (!self || !again) co_return;
    }
    // The busy flag is set before the request and refresh() applies it at once: the save handler
    // is removed and the inputs are disabled while the reply is awaited.
    m_busy = true;
    refresh();
    const QJsonObject body = payload();
    try {
        QCoro::Task<QJsonValue> sending = EmployeesApi::create(body);
        const QJsonValue reply = co_await sending;
        if (!self) co_return;
        // The flag is cleared on a successful reply. A refusal leaves it set, since it says
        // nothing about the earlier save that went unanswered.
        m_mayHaveCreated = false;
        const QJsonValue id = reply.toObject().value(QStringLiteral("id"));
        // The id is optional in the reply: {"id": 57} gives "Employee #57 created successfully.",
        // and a missing or non-numeric id gives the general message.
        if (id.isDouble())
            showTilloraSuccess(
                this,
                QStringLiteral("Employee #%1 created successfully.").arg(qint64(id.toDouble())));
        else
            showTilloraSuccess(this, QStringLiteral("Employee created successfully."));
        // Must precede resetForm(), whose refresh() would otherwise leave the emptied form
        // disabled.
        m_busy = false;
        resetForm();
        // Must follow resetForm(): emptying the fields or turning the switch back on can run the
        // handlers that clear this flag.
        m_createdUntouched = true;
        Q_EMIT created();
    } catch (const HttpFailure &failure) {
        if (!self) co_return;
        // Only a timeout or a lost connection without a response leaves the outcome open. Other
        // failures go to readRefusal(), which turns the status and body into a banner, a toast and
        // errors by field.
        if (!failure.hasResponse() && (failure.kind() == HttpFailure::Kind::Timeout ||
                                       failure.kind() == HttpFailure::Kind::Connection)) {
            // The request may have reached the server before the answer was lost.
            m_mayHaveCreated = true;
            m_banner = QStringLiteral("No answer came from the server, so the employee may have "
                                      "been created. Check the employee list before saving again.");
            showTilloraWarning(this, m_banner);
        } else {
            const rules::Refusal refusal =
                rules::readRefusal(failure.status(), failure.body(), failure.rawText());
            m_banner = refusal.banner;
            m_errors = refusal.fieldErrors;
            // Recording the refusal as an availability result makes refresh() show the error icon
            // and withhold the save handler. Editing the field schedules a new check that can lift
            // this.
            if (refusal.usernameTaken) m_usernameAvailable = false;
            if (refusal.emailTaken) m_emailAvailable = false;
            showTilloraWarning(this, refusal.toast);
        }
        showErrors();
    } catch (...) {
    }
    // Reached after success too, where a receiver of created() may already have destroyed the tab.
    if (!self) co_return;
    m_busy = false;
    refresh();
}

// Returns to the initial state: login on, fields empty, and no date, suggestion, check results or
// errors. The session ids are kept.
void EmployeeCreateTab::resetForm()
{
    if (QWidget *focus = focusWidget()) focus->clearFocus();
    // Set before the switch, so that the toggled handler finds no change in setCreateLogin() and
    // plays no fade.
    m_createLogin = true;
    m_loginSwitch->setChecked(true);
    for (TilloraTextField *f : std::as_const(m_fields))
        f->setText(QString());
    setHiredAt(std::nullopt);
    m_lastSuggested.reset();
    m_usernameAvailable.reset();
    m_emailAvailable.reset();
    // Stopped only after the fields were emptied, because emptying the username or email can
    // itself start these timers.
    m_usernameTimer->stop();
    m_emailTimer->stop();
    clearErrors();
    showErrors();
    refresh();
}

} // namespace mirvanto

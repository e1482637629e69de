/*
 * Builds the settings page, which turns into a step-by-step setup wizard when the setup flag is
 * on. load works out what the user may open, fetches the data those rights call for and stores it
 * in members; render then rebuilds sidebar, header, body and footer from those members. Edits wait
 * in m_values and m_profile until a save, and stored data refills them afterwards. m_saving is
 * shared by the save paths, so a second save is refused while one runs. Coroutines that touch the
 * page after a wait check a QPointer first, because the page can be deleted in the meantime.
 */
#include "features/admin/settings/business_settings_page.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/network/api_client.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/settings/backup_restore_section.h"
#include "features/admin/settings/branches_section.h"
#include "features/admin/settings/business_settings_parts.h"
#include "features/admin/settings/company_profile_section.h"
#include "features/admin/settings/security_settings_content.h"
#include "features/admin/settings/session_shifts_section.h"
#include "features/admin/settings/settings_api.h"
#include "features/admin/settings/settings_ui.h"
#include "features/admin/settings/user_profile_settings_content.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/navigator.h"
#include "platform/next_emission.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_confirm_dialog.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_bar.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_picker.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

using business_settings_ui::accountsFactory;
using business_settings_ui::keep;
using business_settings_ui::saving;

namespace {

// The slot is a function-local static, so it is built on first use and does not depend on the
// order in which other globals are set up. It stays empty until setProfileFactory fills it, and
// sectionBody tests for that.
BusinessSettingsPage::SectionFactory &profileFactory()
{
    static BusinessSettingsPage::SectionFactory f;
    return f;
}
BusinessSettingsPage::SectionFactory &securityFactory()
{
    static BusinessSettingsPage::SectionFactory f;
    return f;
}
using settings_ui::formBody;
using settings_ui::Panel;
using settings_ui::text;

} // namespace

// The slot is shared by every page in the process. sectionBody reads it on each render, so a page
// already on screen picks up a new factory at its next render, and setting an empty factory brings
// the built-in section back.
void BusinessSettingsPage::setProfileFactory(SectionFactory factory)
{
    profileFactory() = std::move(factory);
}
void BusinessSettingsPage::setSecurityFactory(SectionFactory factory)
{
    securityFactory() = std::move(factory);
}
// Unlike the two setters above, this one writes to a slot in business_settings_ui, so code outside
// this class can reach the same factory.
void BusinessSettingsPage::setMoneyAccountsFactory(SectionFactory factory)
{
    accountsFactory() = std::move(factory);
}

// initialSection is clamped because m_section is used directly as an index into
// settingsSections(). For example, -1 becomes 0, and a value past the end becomes kSectionCount -
// 1. Whether the user may open that section is only settled in load, once the access rights are
// known.
BusinessSettingsPage::BusinessSettingsPage(int initialSection, QString homeRoute, bool setup,
                                           QWidget *parent)
    : QWidget(parent)
    , m_section(qBound(0, initialSection, kSectionCount - 1))
    , m_homeRoute(std::move(homeRoute))
    , m_setup(setup)
{
    setObjectName(QStringLiteral("businessSettingsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    TilloraModuleFrame::Options options;
    options.name = QStringLiteral("settings");
    options.sidebarTitle = setup ? QStringLiteral("Business Setup") : QStringLiteral("Settings");
    options.wideBreakpoint = kWideBreakpoint;
    options.sidebarWidth = 250;
    options.background = OperationsThemeColors::operationsBackground();
    if (setup) {
        // The step progress under the wizard's steps; rebuildChrome keeps it current.
        options.sidebarExtra = [] {
            // This runs as a callback and can build more than one copy, which is why the widgets
            // are found again by object name instead of being held in members. The label starts
            // empty and the bar at 0.0; rebuildChrome fills in both.
            auto *progress = new QWidget;
            progress->setObjectName(QStringLiteral("settingsSidebarProgress"));
            auto *column = new QVBoxLayout(progress);
            column->setContentsMargins(16, 8, 16, 12);
            column->setSpacing(6);
            auto *label = text(QString(), 12, 600, false, progress);
            label->setObjectName(QStringLiteral("settingsSidebarProgressLabel"));
            column->addWidget(label);
            auto *bar = new TilloraLoadingBar(4, 0.0, progress);
            bar->setObjectName(QStringLiteral("settingsSidebarProgressBar"));
            column->addWidget(bar);
            return progress;
        };
    }
    m_frame = new TilloraModuleFrame(options, this);
    outer->addWidget(m_frame);
    applyOperationsModuleTheme(this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stack holds just the scroll area and leaves the footer outside, so the picture
    // selectSection takes for its cross-fade covers the section content and not the wizard
    // buttons.
    m_stack = new QStackedWidget(content);
    column->addWidget(m_stack, 1);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("settingsContent"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);
    // The holder stays for the life of the page while its contents are replaced. Its layout is
    // created here because rebuildWizardFooter empties and refills it without checking that it
    // exists.
    m_footerHolder = new QWidget(content);
    new QVBoxLayout(m_footerHolder);
    m_footerHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_footerHolder->setVisible(setup);
    column->addWidget(m_footerHolder);
    m_frame->setContent(content);
    // Only the chrome depends on the docked or narrow form here, so a width change leaves the
    // section body, with its focus and scroll place, alone.
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildChrome(); });
    // The first render must come after m_frame, m_scroll and m_footerHolder exist, since it uses
    // all three without null checks.
    render();
    QPointer<BusinessSettingsPage> self(this);
    // Loading waits for the event loop, so the constructor has returned and the caller can finish
    // placing the page before the requests start.
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

BusinessSettingsPage::~BusinessSettingsPage() = default;

void BusinessSettingsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The wizard's footer is one row from 560 px and a stack of full-width buttons below.
    if (m_setup && m_footerHolder && (event->size().width() >= 560) != m_footerWide)
        rebuildWizardFooter();
}

// The position counts within wizardSteps(), not within all sections. With steps 0, 2 and 5 and
// section 2 open, the result is 1. A section that is not among the steps counts as position 0, so
// callers get no negative index, but they still have to handle an empty step list.
int BusinessSettingsPage::wizardPosition() const
{
    const QList<int> steps = wizardSteps();
    const int at = int(steps.indexOf(m_section));
    return at < 0 ? 0 : at;
}

// Positions start at zero and the label at one: with steps 0, 2 and 5 and section 2 open, it reads
// "Step 2 of 3". An empty step list gets a fixed text, so "Step 1 of 0" is not shown.
QString BusinessSettingsPage::wizardProgressLabel() const
{
    const int count = int(wizardSteps().size());
    if (count == 0) return QStringLiteral("Step 1 of 1");
    return QStringLiteral("Step %1 of %2").arg(wizardPosition() + 1).arg(count);
}

// The current step counts as reached, so the second of three steps gives 2 / 3, about 0.67, and
// the last gives 1.0. An empty list also returns 1.0, which avoids dividing by zero.
double BusinessSettingsPage::wizardProgress() const
{
    const int count = int(wizardSteps().size());
    if (count <= 1) return 1.0;
    return double(wizardPosition() + 1) / count;
}

// Moves on without saving anything. On the last step, or when there are no steps, it leaves the
// wizard through goHome. It is ignored during a save, so the section cannot change under a request
// that is still running.
void BusinessSettingsPage::wizardNext()
{
    if (m_saving) return;
    const QList<int> steps = wizardSteps();
    const int position = wizardPosition();
    if (steps.isEmpty() || position >= steps.size() - 1) {
        goHome();
        return;
    }
    selectSection(steps.at(position + 1));
}

// On the first step this does nothing, where wizardNext would leave the page at the other end. The
// upper bound also covers an empty step list, for which the position is 0.
void BusinessSettingsPage::wizardBack()
{
    if (m_saving) return;
    const QList<int> steps = wizardSteps();
    const int position = wizardPosition();
    if (position > 0 && position < steps.size()) selectSection(steps.at(position - 1));
}

// Does nothing when the page is not inside a navigator. The navigator decides whether the route
// may be opened, so a call here does not guarantee that the page closes.
void BusinessSettingsPage::goHome()
{
    if (Navigator *nav = Navigator::of(this)) nav->replaceAllIfAllowed(m_homeRoute);
}

// Finds edits by rebuilding the stored state and comparing, so no change flag has to be kept. A
// value that is changed and then put back counts as unedited. While loading or after a load error
// it answers false, because the members may not match anything the user has seen.
bool BusinessSettingsPage::hasUnsavedEdits() const
{
    if (m_loading || m_loadError) return false;
    // It starts from a copy of m_values, not an empty object, because currencyOptions is set apart
    // from hydrate and has to be the same on both sides.
    BusinessSettingsValues stored = m_values;
    stored.hydrate(m_settings);
    // Comparing the request bodies means two states are equal when they would send the same data.
    // A setting that gets a new body must be added to this list, or changes to it go unnoticed.
    // symbolTexts is compared separately below.
    const auto bodies = [](const BusinessSettingsValues &v) {
        return QList<QJsonObject>{v.currenciesBody(), v.modulesBody(),    v.inventoryBody(),
                                  v.salesRulesBody(), v.appearanceBody(), v.documentsBody()};
    };
    if (bodies(stored) != bodies(m_values) || stored.symbolTexts != m_values.symbolTexts)
        return true;
    CompanyProfileValues profile = m_profile;
    profile.hydrate(m_business, ApiClient::baseUrl());
    // A newly picked logo is held as bytes and counts as an edit by itself, even when the rest of
    // the profile body is unchanged.
    return !m_profile.logoBytes.isEmpty() || profile.body() != m_profile.body();
}

// Gives true at once when there is nothing to lose; otherwise the answer is the user's choice in
// the dialog. It only asks: the edits stay in the members, and the caller does the leaving.
QCoro::Task<bool> BusinessSettingsPage::confirmLeave()
{
    if (!hasUnsavedEdits()) co_return true;
    QCoro::Task<bool> asking = showTilloraConfirmDialog(
        this, QStringLiteral("Discard changes?"),
        QStringLiteral("What you changed in the settings has not been saved."),
        QStringLiteral("Discard"));
    co_return co_await asking;
}

// Refuses an index out of range, a section the user may not open, and the one already open. The
// data is not fetched again; the new section is drawn from the members as they stand.
void BusinessSettingsPage::selectSection(int index)
{
    if (index < 0 || index >= kSectionCount || !m_access.canOpenSection(index)) return;
    if (index == m_section) return;
    // The picture has to be taken before m_section changes and render replaces the body, or there
    // would be no old content left to fade from.
    const TilloraCrossFade::Picture before = TilloraCrossFade::take(m_stack);
    if (m_sectionFade) delete m_sectionFade;
    m_section = index;
    render();
    // The new section opens at its top: the content glides there from where the last one was.
    delete m_scrollGlide;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (bar->value() > 0) {
        auto *glide = new QPropertyAnimation(bar, "value", bar);
        glide->setDuration(kScrollTopMs);
        glide->setEndValue(0);
        glide->setEasingCurve(QEasingCurve::OutCubic);
        m_scrollGlide = glide;
        glide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    m_sectionFade = TilloraCrossFade::play(m_stack->parentWidget(), before, kSectionFadeMs,
                                           QStringLiteral("settingsSectionGhost"));
}

// For sections that run their own request but share the page's lock. When it returns true the
// caller must call endSave on every way out, including failure, or all later saves and the wizard
// buttons stay blocked. When it returns false another save holds the lock, and endSave must not be
// called.
bool BusinessSettingsPage::beginSave()
{
    if (m_saving) return false;
    m_saving = true;
    render();
    return true;
}

void BusinessSettingsPage::endSave()
{
    m_saving = false;
    render();
}

// Takes in a business record that has already been stored. Both value sets are filled again, the
// profile from the new record and the settings from the last stored m_settings, so hasUnsavedEdits
// then compares against the new record.
void BusinessSettingsPage::applyBusiness(const QJsonObject &business)
{
    m_business = business;
    m_profile.hydrate(m_business, ApiClient::baseUrl());
    m_values.hydrate(m_settings);
    render();
}

void BusinessSettingsPage::notify(const QString &text, bool error)
{
    message(text, error);
}

// Null as long as the section has not been built, since keptSection creates it on first opening.
// Callers must check.
SessionShiftsSettingsSection *BusinessSettingsPage::shiftsSection() const
{
    return static_cast<SessionShiftsSettingsSection *>(m_shiftsSection.data());
}

BackupRestoreSection *BusinessSettingsPage::backupSection() const
{
    return static_cast<BackupRestoreSection *>(m_backupSection.data());
}

// Creates the section once and afterwards only hands it fresh inputs, so its own state survives a
// render. The callbacks hold a QPointer because the section may call them after the page has
// started to go away.
QWidget *BusinessSettingsPage::branchesSection()
{
    QPointer<BusinessSettingsPage> self(this);
    BranchesSectionInputs inputs;
    inputs.businessId = lenient::serverIdOf(m_business.value(QStringLiteral("id")));
    // Someone who may manage warehouses but not read the business settings has an empty
    // m_business, so the id then comes from the API client.
    if (!inputs.businessId) inputs.businessId = ApiClient::currentBusinessId();
    inputs.defaults = m_values.defaults;
    inputs.warehouseOptions = m_warehouses.rows;
    inputs.accountOptions = m_accounts.rows;
    inputs.warehouseOptionsFailure = m_warehouses.failure();
    inputs.accountOptionsFailure = m_accounts.failure();
    inputs.retryWarehouseOptions = [self]() -> QCoro::Task<> {
        if (!self) co_return;
        QCoro::Task<> reloading = self->reloadWarehouseOptions();
        co_await reloading;
    };
    inputs.retryAccountOptions = [self]() -> QCoro::Task<> {
        if (!self) co_return;
        QCoro::Task<> reloading = self->reloadMoneyAccountOptions();
        co_await reloading;
    };
    inputs.saving = m_saving;
    inputs.saveDefaults = [self](BranchDefaultsValue value) -> QCoro::Task<> {
        if (!self) co_return;
        QCoro::Task<> saving = self->saveBranchDefaults(value);
        co_await saving;
    };
    inputs.warehousesChanged = [self]() -> QCoro::Task<> {
        if (!self) co_return;
        QCoro::Task<> reloading = self->reloadWarehouseOptions();
        co_await reloading;
    };
    inputs.mayManageBranches = m_access.canManageSettings();
    inputs.mayManageEmployees = m_access.canManageEmployees();
    inputs.mayManageWarehouses = m_access.canManageWarehouses();
    inputs.mayEditDefaults = m_access.canManageSettings();
    if (!m_branchesSection) {
        m_branchesSection = new BranchesSettingsSection(std::move(inputs), this);
    } else {
        static_cast<BranchesSettingsSection *>(m_branchesSection.data())
            ->setInputs(std::move(inputs));
    }
    // render hides a kept section when it takes it out of the old body, so it has to be shown
    // again each time it is reused. The same goes for keptSection.
    m_branchesSection->show();
    return m_branchesSection;
}

// Hands back a long-lived section, building it the first time it is asked for. Any key other than
// the three named here falls through to the backup section, so a new kept section needs a branch
// in both the slot choice and the creation below.
QWidget *BusinessSettingsPage::keptSection(const QString &key)
{
    // This is a reference to the member itself, so assigning to slot stores the new widget in the
    // page. If the widget is ever deleted the QPointer becomes null, and the next call builds
    // another.
    QPointer<QWidget> &slot = key == QStringLiteral("session_shifts") ? m_shiftsSection
                              : key == QStringLiteral("profile")      ? m_profileSection
                              : key == QStringLiteral("security")     ? m_securitySection
                                                                      : m_backupSection;
    if (!slot) {
        if (key == QStringLiteral("session_shifts"))
            slot = new SessionShiftsSettingsSection(this);
        else if (key == QStringLiteral("profile"))
            slot = new UserProfileSettingsContent(this);
        else if (key == QStringLiteral("security"))
            slot = new SecuritySettingsContent(this);
        else
            slot = new BackupRestoreSection(this);
        slot->setParent(this);
    }
    slot->show();
    return slot;
}

void BusinessSettingsPage::message(const QString &text, bool error)
{
    if (error)
        showTilloraError(this, text);
    else
        showTilloraSuccess(this, text);
}

// Roles with full access skip the employee permissions entirely. For the others the result comes
// from the permission snapshot, and a failure is thrown so that load shows it as the page's load
// error.
QCoro::Task<SettingsAccess> BusinessSettingsPage::loadAccess()
{
    const QString role = authProvider()->state().role.value_or(QString());
    if (SettingsAccess::roleHasFullAccess(role)) co_return SettingsAccess::full();
    EmployeePermissionsProvider *provider = EmployeePermissionsProvider::instance();
    provider->start();
    // This is a loop because a change signal does not mean loading is over; the status is read
    // again after each one. It ends on success or on error, and the two are told apart below.
    while (provider->status() == EmployeePermissionsProvider::Status::Loading)
        co_await nextEmission(provider, &EmployeePermissionsProvider::changed);
    const auto snapshot = provider->snapshot();
    if (provider->status() == EmployeePermissionsProvider::Status::Error || !snapshot)
        throw UserFacingError(QStringLiteral("Unable to load your permissions."));
    SettingsAccess access;
    access.fullAccess = snapshot->isFullAccess;
    access.codes = snapshot->permissions;
    co_return access;
}

// Results are gathered in local variables and copied to the members only after the fetches are
// done. If the access check, the business or the settings fail, the earlier members stay as they
// were and the page shows the error with a Retry button.
QCoro::Task<> BusinessSettingsPage::load()
{
    QPointer<BusinessSettingsPage> self(this);
    m_loading = true;
    m_loadError.reset();
    render();
    try {
        QCoro::Task<> initializing = ApiClient::ensureInitialized();
        co_await initializing;
        if (!self) co_return;
        QCoro::Task<SettingsAccess> accessing = loadAccess();
        const SettingsAccess access = co_await accessing;
        if (!self) co_return;
        QJsonObject business;
        QJsonObject settings;
        OptionList warehouses;
        OptionList accounts;
        QList<TilloraCurrencyOption> currencies;
        bool currenciesFailed = false;
        if (access.needsBusinessSettings()) {
            QCoro::Task<QJsonObject> companying = SettingsApi::business();
            business = co_await companying;
            if (!self) co_return;
            // These tasks start running when they are created, so the requests overlap and the
            // awaits below only collect the results. Lists the user may not view are not requested
            // at all, hence the optionals.
            QCoro::Task<QJsonObject> settingsLoad = SettingsApi::settings();
            QCoro::Task<QList<TilloraCurrencyOption>> currencyLoad = TilloraCurrencies::fetch();
            std::optional<QCoro::Task<QList<SettingsOption>>> warehouseLoad;
            std::optional<QCoro::Task<QList<SettingsOption>>> accountLoad;
            if (access.canViewWarehouses()) warehouseLoad.emplace(SettingsApi::warehouses());
            if (access.canViewMoney()) accountLoad.emplace(SettingsApi::accounts());
            // There is no inner catch here, unlike the lists below: without the settings the page
            // has nothing to edit, so a failure goes to the outer handler and becomes the load
            // error.
            settings = co_await settingsLoad;
            try {
                currencies = co_await currencyLoad;
            } catch (...) {
                currenciesFailed = true;
            }
            // A list that fails leaves the rest of the page working; the choices say why.
            if (warehouseLoad) {
                try {
                    warehouses.rows = co_await *warehouseLoad;
                } catch (...) {
                    warehouses.error = SettingsApi::message(std::current_exception());
                }
            }
            if (accountLoad) {
                try {
                    accounts.rows = co_await *accountLoad;
                } catch (...) {
                    accounts.error = SettingsApi::message(std::current_exception());
                }
            }
        } else if (access.canManageWarehouses()) {
            try {
                QCoro::Task<QList<SettingsOption>> warehouseLoad = SettingsApi::warehouses();
                warehouses.rows = co_await warehouseLoad;
            } catch (...) {
                warehouses.error = SettingsApi::message(std::current_exception());
            }
        }
        // Everything since the last check wrote only to locals, so this one check is enough before
        // the members are touched.
        if (!self) co_return;
        m_access = access;
        // The rights may have changed since the last load, or the requested section may never have
        // been allowed, so the open section is moved to a permitted one before the render.
        m_section = m_access.coerce(m_section);
        m_business = business;
        m_profile.hydrate(m_business, ApiClient::baseUrl());
        m_settings = settings;
        m_warehouses = warehouses;
        m_accounts = accounts;
        if (access.needsBusinessSettings()) {
            // The currency options go in before hydrate so that it works with the new list. An
            // empty list is treated as a failed fetch, since there would be nothing to choose
            // from.
            m_values.currencyOptions = currencies;
            m_currenciesFailed = currenciesFailed || currencies.isEmpty();
            m_values.hydrate(m_settings);
            QCoro::Task<> publishing = TilloraBusinessSettingsState::apply(m_settings);
            co_await publishing;
            if (!self) co_return;
        }
    } catch (...) {
        if (!self) co_return;
        m_loadError = SettingsApi::message(std::current_exception());
    }
    m_loading = false;
    render();
}

// Fetches only the currency list, leaving the rest of the page loaded. If the fetch fails,
// m_values is not touched and just the failure flag comes back on.
QCoro::Task<> BusinessSettingsPage::reloadCurrencies()
{
    QPointer<BusinessSettingsPage> self(this);
    m_currenciesFailed = false;
    render();
    try {
        QCoro::Task<QList<TilloraCurrencyOption>> loading = TilloraCurrencies::fetch();
        const QList<TilloraCurrencyOption> currencies = co_await loading;
        if (!self) co_return;
        m_values.currencyOptions = currencies;
        m_currenciesFailed = currencies.isEmpty();
        // The table starts again from what the server stores.
        m_values.hydrate(m_settings);
    } catch (...) {
        if (!self) co_return;
        m_currenciesFailed = true;
    }
    render();
}

// Sends one group of settings and then refills the values from the server's reply, so the page
// shows what was stored and not what was typed. If the request fails, m_values is left alone and
// the user can try again without retyping.
QCoro::Task<> BusinessSettingsPage::saveSettings(QJsonObject body)
{
    QPointer<BusinessSettingsPage> self(this);
    if (m_saving) co_return;
    m_saving = true;
    render();
    try {
        QCoro::Task<QJsonObject> sending = SettingsApi::patchSettings(body);
        const QJsonObject reply = co_await sending;
        // Only the page's own part is skipped when the page is gone. The server has already stored
        // the change, so the reply is still published below for the rest of the application.
        if (self) {
            m_settings = reply;
            m_values.hydrate(reply);
            m_profile.hydrate(m_business, ApiClient::baseUrl());
        }
        QCoro::Task<> publishing = TilloraBusinessSettingsState::apply(reply);
        co_await publishing;
        if (self) message(QStringLiteral("Settings saved."));
    } catch (...) {
        if (self) message(SettingsApi::message(std::current_exception()), true);
    }
    if (!self) co_return;
    m_saving = false;
    render();
}

// Separate from saveSettings because the saved theme must also be switched on. The theme is read
// from m_values after the reply has been taken in, so what gets applied is what the server stored.
QCoro::Task<> BusinessSettingsPage::saveAppearance()
{
    QPointer<BusinessSettingsPage> self(this);
    if (m_saving) co_return;
    m_saving = true;
    render();
    try {
        QCoro::Task<QJsonObject> sending = SettingsApi::patchSettings(m_values.appearanceBody());
        const QJsonObject reply = co_await sending;
        if (!self) co_return;
        m_settings = reply;
        m_values.hydrate(reply);
        QCoro::Task<> applying = ThemeController::instance()->applyTheme(
            storageKey(m_values.appearanceMode), storageKey(m_values.themeName));
        co_await applying;
        if (!self) co_return;
        message(QStringLiteral("Appearance saved."));
    } catch (...) {
        if (self) message(SettingsApi::message(std::current_exception()), true);
    }
    if (!self) co_return;
    m_saving = false;
    render();
}

// The lock is checked here as well as in saveSettings. Without this check a call during another
// save would change m_values.defaults although nothing was sent.
QCoro::Task<> BusinessSettingsPage::saveBranchDefaults(BranchDefaultsValue value)
{
    if (m_saving) co_return;
    m_values.defaults = value;
    QCoro::Task<> saving = saveSettings(BusinessSettingsValues::branchDefaultsBody(value));
    co_await saving;
}

// No value means the list loaded, even if it is empty. With an error, the retrying flag lets the
// section show that a new attempt is under way.
std::optional<OptionsFailure> BusinessSettingsPage::OptionList::failure() const
{
    if (!error) return std::nullopt;
    OptionsFailure failed;
    failed.message = *error;
    failed.retrying = reloading;
    return failed;
}

// Works on either option list through a member pointer, in two modes. If the list had failed, this
// is a visible retry: it is marked as reloading and a second retry is turned away. If the list was
// fine, it is a quiet refresh, and the old rows stay in use until new ones arrive.
QCoro::Task<> BusinessSettingsPage::reloadOptions(OptionList BusinessSettingsPage::*list,
                                                  QCoro::Task<QList<SettingsOption>> (*fetch)())
{
    QPointer<BusinessSettingsPage> self(this);
    const bool failed = (this->*list).error.has_value();
    if (failed) {
        if ((this->*list).reloading) co_return;
        (this->*list).reloading = true;
        render();
    }
    try {
        QCoro::Task<QList<SettingsOption>> loading = fetch();
        QList<SettingsOption> rows = co_await loading;
        if (!self) co_return;
        (this->*list).rows = std::move(rows);
        (this->*list).error.reset();
    } catch (...) {
        if (!self) co_return;
        const QString text = SettingsApi::message(std::current_exception());
        // After a failed retry the new text replaces the old one beside the choices. After a
        // failed refresh the rows are still usable, so a passing message is shown and the list is
        // not marked as failed.
        if ((this->*list).error)
            (this->*list).error = text;
        else
            message(text, true);
    }
    (this->*list).reloading = false;
    render();
}

// Serves both the retry action and the notice that warehouses were changed; reloadOptions picks
// the right mode from the list's current error.
QCoro::Task<> BusinessSettingsPage::reloadWarehouseOptions()
{
    QCoro::Task<> reloading =
        reloadOptions(&BusinessSettingsPage::m_warehouses, &SettingsApi::warehouses);
    co_await reloading;
}

QCoro::Task<> BusinessSettingsPage::reloadMoneyAccountOptions()
{
    QCoro::Task<> reloading =
        reloadOptions(&BusinessSettingsPage::m_accounts, &SettingsApi::accounts);
    co_await reloading;
}

// Changes only the values held by the page; no request is sent here. It ends quietly when no
// currency is left to add or when the picker is closed without a choice.
QCoro::Task<> BusinessSettingsPage::addCurrency()
{
    QPointer<BusinessSettingsPage> self(this);
    const QList<TilloraCurrencyOption> choices = m_values.availableFor(std::nullopt);
    if (choices.isEmpty()) co_return;
    QCoro::Task<std::optional<QString>> picking = showTilloraCurrencyPicker(this, choices);
    const std::optional<QString> picked = co_await picking;
    if (!self || !picked) co_return;
    m_values.addCurrency(*picked);
    render();
}

// ---- Views -------------------------------------------------------------------------------

void BusinessSettingsPage::rebuildChrome()
{
    // The callbacks below are stored in the sidebar and the header, so they keep a QPointer to the
    // page instead of a bare pointer.
    QPointer<BusinessSettingsPage> self(this);
    QList<TilloraSidebarItem> items;
    const QList<int> steps = wizardSteps();
    if (!m_loading || !m_loadError) {
        for (int index : m_access.openSections()) {
            const SettingsSection &s = settingsSections().at(index);
            // The number is the place among the wizard steps, not the section index. With steps 0,
            // 2 and 5, section 5 is titled with "3." in front, which agrees with the progress
            // label.
            const QString title =
                m_setup ? QStringLiteral("%1. %2").arg(steps.indexOf(index) + 1).arg(s.label)
                        : s.label;
            items.append(sidebarItem(
                s.icon, title,
                [self, index] {
                    if (self) self->selectSection(index);
                },
                index == m_section));
        }
    }
    items.append(sidebarItem(m_setup ? QStringLiteral("dashboard") : QStringLiteral("home"),
                             m_setup ? QStringLiteral("Finish Setup") : QStringLiteral("Back Home"),
                             [self] {
                                 if (self) self->goHome();
                             }));
    m_frame->setEntries(items);
    if (m_setup) {
        // Both sidebars (docked, and in the drawer, which may sit on the window).
        QWidget *scope = window() ? window() : this;
        for (QWidget *progress :
             scope->findChildren<QWidget *>(QStringLiteral("settingsSidebarProgress"))) {
            if (auto *label = progress->findChild<TilloraLabel *>(
                    QStringLiteral("settingsSidebarProgressLabel")))
                label->setPlainText(wizardProgressLabel());
            if (auto *bar = progress->findChild<TilloraLoadingBar *>(
                    QStringLiteral("settingsSidebarProgressBar")))
                bar->setValue(wizardProgress());
        }
    }

    const QString label = settingsSections().at(m_section).label;
    TilloraModuleHeader::Fields fields;
    fields.desktop = m_frame->isWide();
    if (fields.desktop) {
        fields.title = (m_setup ? QStringLiteral("Business Setup") : QStringLiteral("Settings")) +
                       QStringLiteral(" / ") + label;
    } else {
        fields.title = label;
        fields.subtitle = m_setup ? wizardProgressLabel() : QStringLiteral("Settings");
    }
    // Docked, the sidebar is on screen: only the narrow form has the menu button.
    QPointer<TilloraModuleFrame> frame(m_frame);
    if (!fields.desktop)
        fields.onMenu = [frame] {
            if (frame) frame->openDrawer();
        };
    // Refresh is offered only when no load is running; otherwise a second load could overlap the
    // first, and whichever finished last would win.
    if (!m_loading)
        fields.onRefresh = [self] {
            if (self) self->load();
        };
    m_frame->setHeader(new TilloraModuleHeader(fields));
}

// Rebuilds everything from the members, so code that changes them calls this afterwards. The body
// shows one of four things, checked in this order: loading, load error, a section the user may not
// open, or the section itself.
void BusinessSettingsPage::render()
{
    rebuildChrome();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("settingsBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(24);
    QPointer<BusinessSettingsPage> self(this);
    if (m_loading) {
        column->addWidget(new TilloraLoadingPanel(m_setup ? QStringLiteral("Loading setup...")
                                                          : QStringLiteral("Loading settings..."),
                                                  160, body));
    } else if (m_loadError) {
        auto *error = new QWidget(body);
        error->setObjectName(QStringLiteral("settingsLoadError"));
        auto *errorColumn = new QVBoxLayout(error);
        errorColumn->setContentsMargins(16, 16, 16, 16);
        auto *icon = new TilloraIcon(QStringLiteral("error_outline"), 32, false, error);
        errorColumn->addWidget(icon, 0, Qt::AlignHCenter);
        auto *msg = text(*m_loadError, 14, 500, false, error);
        msg->setObjectName(QStringLiteral("settingsLoadErrorText"));
        msg->setAlignment(Qt::AlignCenter);
        errorColumn->addWidget(msg);
        auto *retry = new TilloraButton(
            QStringLiteral("Retry"),
            [self] {
                if (self) self->load();
            },
            TilloraButtonVariant::primary, QStringLiteral("refresh"), error);
        retry->setObjectName(QStringLiteral("settingsRetry"));
        errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
        column->addWidget(error);
    } else if (!m_access.canOpenSection(m_section)) {
        column->addWidget(
            new TilloraLoadingPanel(QStringLiteral("Opening settings..."), 160, body));
        const int target = m_access.coerce(m_section);
        // The move to a permitted section is put off to the event loop, because calling render
        // from inside render would replace a body that is still being built. The target is
        // compared again in case the section changed in between.
        QTimer::singleShot(0, this, [self, target] {
            if (self && self->m_section != target) {
                self->m_section = target;
                self->render();
            }
        });
    } else {
        if (m_setup) {
            auto *progress = new Panel(body, 10);
            progress->setObjectName(QStringLiteral("wizardProgressPanel"));
            progress->setMaximumWidth(980);
            auto *progressLabel = text(wizardProgressLabel(), 12, 600, false, progress);
            progressLabel->setObjectName(QStringLiteral("wizardProgressLabel"));
            progress->layout()->addWidget(progressLabel);
            progress->layout()->addWidget(new TilloraLoadingBar(4, wizardProgress(), progress));
            column->addWidget(progress);
        }
        column->addWidget(sectionBody(m_section, body));
    }
    column->addStretch(1);
    // The offset is read before the widget is taken out, because an empty scroll area has no range
    // and would lose it.
    const int scroll = m_scroll->verticalScrollBar()->value();
    // takeWidget passes ownership to the caller, so the old body must be deleted below. setWidget
    // on its own would delete it at once, together with any kept section still inside.
    QWidget *old = m_scroll->takeWidget();
    // Sections that keep their own state outlive the body they were shown in.
    for (QWidget *kept :
         {m_shiftsSection.data(), m_backupSection.data(), m_profileSection.data(),
          m_securitySection.data(), m_branchesSection.data(), m_accountsSection.data()}) {
        // Qt deletes children with their parent, so a kept section still in the old body is moved
        // to the page first. A section that sectionBody has just placed in the new body is left
        // where it is. Any new kept section must be added to this list.
        if (kept && old && old->isAncestorOf(kept) && !body->isAncestorOf(kept)) {
            kept->hide();
            kept->setParent(this);
        }
    }
    m_scroll->setWidget(body);
    if (old) {
        old->hide();
        old->setParent(nullptr);
        // Deletion is deferred because render can be running inside a click on a button of the old
        // body, such as Retry, which calls load and so render straight away.
        old->deleteLater();
    }
    keepScrollPlace(m_scroll->verticalScrollBar(), scroll);

    rebuildWizardFooter();
}

// Called on each render and when the width crosses the limit. The width class is stored first,
// since wizardFooter lays out its buttons by it.
void BusinessSettingsPage::rebuildWizardFooter()
{
    m_footerWide = width() >= 560;
    QLayout *footerLayout = m_footerHolder->layout();
    // A layout item does not own its widget, so the two are disposed of separately. The widget
    // goes later because the click that led here may come from one of its own buttons; the item
    // can go at once.
    while (QLayoutItem *item = footerLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Outside setup, while loading and after a load error the holder stays empty, so nobody can
    // step through sections that have no data.
    if (m_setup && !m_loading && !m_loadError)
        footerLayout->addWidget(wizardFooter(m_footerHolder));
}

QWidget *BusinessSettingsPage::wizardFooter(QWidget *parent)
{
    QPointer<BusinessSettingsPage> self(this);
    auto *footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("wizardFooter"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(16, 0, 16, 12);
    column->addWidget(new TilloraDivider(Qt::Horizontal, 0, footer));
    const QList<int> steps = wizardSteps();
    const int position = wizardPosition();
    // The same test as in wizardNext, so the button reads "Finish Setup" exactly when pressing it
    // would leave the wizard.
    const bool last = steps.isEmpty() || position >= steps.size() - 1;
    const bool first = position < 1;
    auto *back = new TilloraButton(QStringLiteral("Back"), footer);
    back->setObjectName(QStringLiteral("wizardBack"));
    back->setVariant(TilloraButtonVariant::outline);
    back->setIconName(QStringLiteral("arrow_back"));
    // Buttons are given no handler while a save runs or when there is nowhere to go back to. The
    // render at the end of the save builds a new footer with the handlers in place.
    if (!first && !m_saving)
        back->setOnPressed([self] {
            if (self) self->wizardBack();
        });
    TilloraButton *skip = nullptr;
    if (!last) {
        skip = new TilloraButton(QStringLiteral("Skip"), footer);
        skip->setObjectName(QStringLiteral("wizardSkip"));
        skip->setVariant(TilloraButtonVariant::ghost);
        skip->setIconName(QStringLiteral("skip_next"));
        // Skip and Next do the same thing: neither saves, both move one step on. On the last step
        // Skip is left out, since Finish Setup already covers it.
        if (!m_saving)
            skip->setOnPressed([self] {
                if (self) self->wizardNext();
            });
    }
    auto *next =
        new TilloraButton(last ? QStringLiteral("Finish Setup") : QStringLiteral("Next"), footer);
    next->setObjectName(QStringLiteral("wizardNext"));
    next->setIconName(last ? QStringLiteral("dashboard") : QStringLiteral("arrow_forward"));
    if (!m_saving)
        next->setOnPressed([self] {
            if (self) self->wizardNext();
        });
    // In the wide row Back is on the left, with Skip and Next together on the right. The narrow
    // stack turns the order round, with Next on top and Back at the bottom.
    if (m_footerWide) {
        auto *row = new QHBoxLayout;
        row->addWidget(back);
        row->addStretch(1);
        if (skip) row->addWidget(skip);
        row->addWidget(next);
        column->addLayout(row);
    } else {
        next->setExpanded(true);
        back->setExpanded(true);
        column->addWidget(next);
        if (skip) {
            skip->setExpanded(true);
            column->addWidget(skip);
        }
        column->addWidget(back);
    }
    footer->setMaximumWidth(980);
    return footer;
}

// The label and the missing handler both follow m_saving at the time of building, so the button is
// correct only because a render follows each change of that flag. With enabled false the label
// stays "Save Changes", but onSave is dropped.
void BusinessSettingsPage::addSaveButton(QVBoxLayout *column, const QString &name,
                                         std::function<void()> onSave, QWidget *parent,
                                         bool enabled)
{
    auto *button = new TilloraButton(
        m_saving ? QStringLiteral("Saving...") : QStringLiteral("Save Changes"), parent);
    button->setObjectName(name);
    button->setIconName(QStringLiteral("save"));
    if (!m_saving && enabled) button->setOnPressed(std::move(onSave));
    column->addWidget(button, 0, Qt::AlignRight);
}

QWidget *BusinessSettingsPage::notice(const QString &title, const QString &body, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QWidget *panel = formBody(title, body, parent, &column);
    panel->setObjectName(QStringLiteral("settingsNotice"));
    return panel;
}

// Chooses by the section's key rather than its index, so the order of settingsSections() can
// change without touching this code. The widget returned is put into the new body by render, which
// also moves a kept section over from the old one.
QWidget *BusinessSettingsPage::sectionBody(int index, QWidget *parent)
{
    const QString key = settingsSections().at(index).key;
    auto stack = [parent](std::initializer_list<QWidget *> panels) {
        auto *box = new QWidget(parent);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(24);
        for (QWidget *p : panels) {
            p->setParent(box);
            column->addWidget(p);
        }
        return box;
    };
    if (key == QStringLiteral("profile")) {
        // A widget from a factory is not entered in any kept slot here. The factory is called
        // again on each render of the section, and a widget left in the old body is deleted along
        // with it.
        if (profileFactory()) return profileFactory()(this);
        return keptSection(key);
    }
    if (key == QStringLiteral("security")) {
        if (securityFactory()) return securityFactory()(this);
        return keptSection(key);
    }
    if (key == QStringLiteral("money")) return moneySection(parent);
    if (key == QStringLiteral("operations")) return operationsSection(parent);
    if (key == QStringLiteral("appearance")) return appearanceSection(parent);
    if (key == QStringLiteral("general")) return branchesSection();
    if (key == QStringLiteral("business")) return stack({company_profile::section(this, parent)});
    // Session shifts and backup end up here, as does any key not handled above, which keptSection
    // then answers with the backup section.
    return keptSection(key);
}

// Lets callers open the page through a plain QWidget pointer. With a null parent, the caller owns
// the result.
QWidget *createBusinessSettingsPage(int initialSection, const QString &homeRoute, bool setup,
                                    QWidget *parent)
{
    return new BusinessSettingsPage(initialSection, homeRoute, setup, parent);
}

} // namespace mirvanto

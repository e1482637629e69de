#include "features/admin/settings/business_settings_page.h"

#include "core/business/tillora_business_settings_state.h"
#include "core/network/api_client.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/settings/backup_restore_section.h"
#include "features/admin/settings/branches_section.h"
#include "features/admin/settings/company_profile_section.h"
#include "features/admin/settings/security_settings_content.h"
#include "features/admin/settings/session_shifts_section.h"
#include "features/admin/settings/settings_api.h"
#include "features/admin/settings/settings_ui.h"
#include "features/admin/settings/theme_pickers.h"
#include "features/admin/settings/user_profile_settings_content.h"
#include "features/auth/auth_notifier.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/navigator.h"
#include "platform/next_emission.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_cross_fade.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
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

#include <QComboBox>
#include <QEasingCurve>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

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
BusinessSettingsPage::SectionFactory &accountsFactory()
{
    static BusinessSettingsPage::SectionFactory f;
    return f;
}

using settings_ui::formBody;
using settings_ui::Panel;
using settings_ui::text;

// Keeps what a control changed in the page's values; nothing once the page is gone.
template <typename T>
std::function<void(T)> keep(QPointer<BusinessSettingsPage> self, T BusinessSettingsValues::*member)
{
    return [self, member](T value) {
        if (self) self->values().*member = std::move(value);
    };
}

// Saves the body the page's values give for one panel.
std::function<void()> saving(QPointer<BusinessSettingsPage> self,
                             QJsonObject (BusinessSettingsValues::*body)() const)
{
    return [self, body] {
        if (self) self->saveSettings((self->values().*body)());
    };
}

// Two columns from 760 px, one below.
// A document colour picker's row: its texts and sample beside "Choose Color", or the button
// under them where the row is too narrow for both.
class PickerRow : public QWidget
{
public:
    explicit PickerRow(QWidget *parent)
        : QWidget(parent)
        , m_box(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(12);
    }
    QBoxLayout *box() const { return m_box; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const auto direction = width() >= 480 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_box->direction() != direction) m_box->setDirection(direction);
    }

private:
    QBoxLayout *m_box;
};

class ResponsiveFields : public QWidget
{
public:
    explicit ResponsiveFields(QWidget *parent)
        : QWidget(parent)
        , m_grid(new QGridLayout(this))
    {
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(12);
        m_grid->setVerticalSpacing(8);
    }
    void add(QWidget *field)
    {
        field->setParent(this);
        m_fields.append(field);
        place();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const bool two = width() >= 760;
        if (two != m_two) {
            m_two = two;
            place();
        }
    }

private:
    void place()
    {
        for (QWidget *f : std::as_const(m_fields))
            m_grid->removeWidget(f);
        const int columns = m_two ? 2 : 1;
        for (int i = 0; i < m_fields.size(); ++i)
            m_grid->addWidget(m_fields.at(i), i / columns, i % columns);
    }
    QGridLayout *m_grid;
    QList<QWidget *> m_fields;
    bool m_two = true;
};

QWidget *toggleRow(const QString &title, const QString &subtitle, bool value, const QString &name,
                   std::function<void(bool)> onChange, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, 13, 600, false, row));
    texts->addWidget(text(subtitle, 12, 400, true, row));
    line->addLayout(texts, 1);
    auto *toggle = new TilloraSwitch(value, row);
    toggle->setObjectName(name);
    QObject::connect(toggle, &QAbstractButton::toggled, row, std::move(onChange));
    line->addWidget(toggle);
    return row;
}

// A switch row that keeps its state in one of the page's values.
QWidget *boundToggle(QPointer<BusinessSettingsPage> self, const QString &title,
                     const QString &subtitle, bool BusinessSettingsValues::*member,
                     const QString &name, QWidget *parent)
{
    return toggleRow(title, subtitle, self->values().*member, name, keep(self, member), parent);
}

QWidget *selectField(const QString &label, const QList<QPair<QString, QString>> &choices,
                     const QString &current, const QString &name,
                     std::function<void(QString)> onChange, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(label, 12, 400, true, box));
    auto *combo = new QComboBox(box);
    combo->setObjectName(name);
    combo->setMinimumHeight(40);
    combo->setMaxVisibleItems(10);
    styleTilloraInput(combo, 14);
    for (const auto &choice : choices)
        combo->addItem(choice.second, choice.first);
    combo->setCurrentIndex(combo->findData(current));
    QObject::connect(combo, &QComboBox::activated, box,
                     [combo, onChange = std::move(onChange)](int index) {
                         onChange(combo->itemData(index).toString());
                     });
    column->addWidget(combo);
    return box;
}

TilloraTextField *textField(const QString &label, const QString &value, const QString &name,
                            std::function<void(QString)> onChange, QWidget *parent, int lines = 1,
                            const QString &hint = {})
{
    TilloraTextField::Options o;
    o.label = label;
    o.hint = hint;
    o.minLines = lines;
    o.maxLines = lines;
    auto *field = new TilloraTextField(o, parent);
    field->setObjectName(name);
    field->setText(value);
    QObject::connect(field, &TilloraTextField::changed, parent, std::move(onChange));
    return field;
}

} // namespace

void BusinessSettingsPage::setProfileFactory(SectionFactory factory)
{
    profileFactory() = std::move(factory);
}
void BusinessSettingsPage::setSecurityFactory(SectionFactory factory)
{
    securityFactory() = std::move(factory);
}
void BusinessSettingsPage::setMoneyAccountsFactory(SectionFactory factory)
{
    accountsFactory() = std::move(factory);
}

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
    m_frame = new TilloraModuleFrame(options, this);
    outer->addWidget(m_frame);
    applyOperationsModuleTheme(this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stack = new QStackedWidget(content);
    column->addWidget(m_stack, 1);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("settingsContent"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);
    m_footerHolder = new QWidget(content);
    new QVBoxLayout(m_footerHolder);
    m_footerHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_footerHolder->setVisible(setup);
    column->addWidget(m_footerHolder);
    m_frame->setContent(content);
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { rebuildChrome(); });
    render();
    QPointer<BusinessSettingsPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->load();
    });
}

BusinessSettingsPage::~BusinessSettingsPage() = default;

void BusinessSettingsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

int BusinessSettingsPage::wizardPosition() const
{
    const QList<int> steps = wizardSteps();
    const int at = int(steps.indexOf(m_section));
    return at < 0 ? 0 : at;
}

QString BusinessSettingsPage::wizardProgressLabel() const
{
    const int count = int(wizardSteps().size());
    if (count == 0) return QStringLiteral("Step 1 of 1");
    return QStringLiteral("Step %1 of %2").arg(wizardPosition() + 1).arg(count);
}

double BusinessSettingsPage::wizardProgress() const
{
    const int count = int(wizardSteps().size());
    if (count <= 1) return 1.0;
    return double(wizardPosition() + 1) / count;
}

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

void BusinessSettingsPage::wizardBack()
{
    if (m_saving) return;
    const QList<int> steps = wizardSteps();
    const int position = wizardPosition();
    if (position > 0 && position < steps.size()) selectSection(steps.at(position - 1));
}

void BusinessSettingsPage::goHome()
{
    if (Navigator *nav = Navigator::of(this)) nav->replaceAll(m_homeRoute);
}

void BusinessSettingsPage::selectSection(int index)
{
    if (index < 0 || index >= kSectionCount || !m_access.canOpenSection(index)) return;
    if (index == m_section) return;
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

SessionShiftsSettingsSection *BusinessSettingsPage::shiftsSection() const
{
    return static_cast<SessionShiftsSettingsSection *>(m_shiftsSection.data());
}

BackupRestoreSection *BusinessSettingsPage::backupSection() const
{
    return static_cast<BackupRestoreSection *>(m_backupSection.data());
}

QWidget *BusinessSettingsPage::branchesSection()
{
    QPointer<BusinessSettingsPage> self(this);
    BranchesSectionInputs inputs;
    inputs.businessId = lenient::serverIdOf(m_business.value(QStringLiteral("id")));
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
    m_branchesSection->show();
    return m_branchesSection;
}

QWidget *BusinessSettingsPage::keptSection(const QString &key)
{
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

QCoro::Task<SettingsAccess> BusinessSettingsPage::loadAccess()
{
    const QString role = authProvider()->state().role.value_or(QString());
    if (SettingsAccess::roleHasFullAccess(role)) co_return SettingsAccess::full();
    EmployeePermissionsProvider *provider = EmployeePermissionsProvider::instance();
    provider->start();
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
            QCoro::Task<QJsonObject> settingsLoad = SettingsApi::settings();
            QCoro::Task<QList<TilloraCurrencyOption>> currencyLoad = TilloraCurrencies::fetch();
            std::optional<QCoro::Task<QList<SettingsOption>>> warehouseLoad;
            std::optional<QCoro::Task<QList<SettingsOption>>> accountLoad;
            if (access.canViewWarehouses()) warehouseLoad.emplace(SettingsApi::warehouses());
            if (access.canViewMoney()) accountLoad.emplace(SettingsApi::accounts());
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
        if (!self) co_return;
        m_access = access;
        m_section = m_access.coerce(m_section);
        m_business = business;
        m_profile.hydrate(m_business, ApiClient::baseUrl());
        m_settings = settings;
        m_warehouses = warehouses;
        m_accounts = accounts;
        if (access.needsBusinessSettings()) {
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

QCoro::Task<> BusinessSettingsPage::saveSettings(QJsonObject body)
{
    QPointer<BusinessSettingsPage> self(this);
    if (m_saving) co_return;
    m_saving = true;
    render();
    try {
        QCoro::Task<QJsonObject> sending = SettingsApi::patchSettings(body);
        const QJsonObject reply = co_await sending;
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

QCoro::Task<> BusinessSettingsPage::saveBranchDefaults(BranchDefaultsValue value)
{
    if (m_saving) co_return;
    m_values.defaults = value;
    QCoro::Task<> saving = saveSettings(BusinessSettingsValues::branchDefaultsBody(value));
    co_await saving;
}

std::optional<OptionsFailure> BusinessSettingsPage::OptionList::failure() const
{
    if (!error) return std::nullopt;
    OptionsFailure failed;
    failed.message = *error;
    failed.retrying = reloading;
    return failed;
}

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
        if ((this->*list).error)
            (this->*list).error = text;
        else
            message(text, true);
    }
    (this->*list).reloading = false;
    render();
}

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
    QPointer<BusinessSettingsPage> self(this);
    QList<TilloraSidebarItem> items;
    const QList<int> steps = wizardSteps();
    if (!m_loading || !m_loadError) {
        for (int index : m_access.openSections()) {
            const SettingsSection &s = settingsSections().at(index);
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
    if (!m_loading)
        fields.onRefresh = [self] {
            if (self) self->load();
        };
    m_frame->setHeader(new TilloraModuleHeader(fields));
}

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
    const int scroll = m_scroll->verticalScrollBar()->value();
    QWidget *old = m_scroll->takeWidget();
    // Sections that keep their own state outlive the body they were shown in.
    for (QWidget *kept :
         {m_shiftsSection.data(), m_backupSection.data(), m_profileSection.data(),
          m_securitySection.data(), m_branchesSection.data(), m_accountsSection.data()}) {
        if (kept && old && old->isAncestorOf(kept) && !body->isAncestorOf(kept)) {
            kept->hide();
            kept->setParent(this);
        }
    }
    m_scroll->setWidget(body);
    if (old) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    keepScrollPlace(m_scroll->verticalScrollBar(), scroll);

    // The wizard's footer.
    QLayout *footerLayout = m_footerHolder->layout();
    while (QLayoutItem *item = footerLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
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
    const bool last = steps.isEmpty() || position >= steps.size() - 1;
    const bool first = position < 1;
    auto *back = new TilloraButton(QStringLiteral("Back"), footer);
    back->setObjectName(QStringLiteral("wizardBack"));
    back->setVariant(TilloraButtonVariant::outline);
    back->setIconName(QStringLiteral("arrow_back"));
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
    if (width() >= 560) {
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

QWidget *BusinessSettingsPage::saveButton(const QString &name, std::function<void()> onSave,
                                          QWidget *parent, bool enabled)
{
    auto *button = new TilloraButton(
        m_saving ? QStringLiteral("Saving...") : QStringLiteral("Save Changes"), parent);
    button->setObjectName(name);
    button->setIconName(QStringLiteral("save"));
    if (!m_saving && enabled) button->setOnPressed(std::move(onSave));
    return button;
}

QWidget *BusinessSettingsPage::notice(const QString &title, const QString &body, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QWidget *panel = formBody(title, body, parent, &column);
    panel->setObjectName(QStringLiteral("settingsNotice"));
    return panel;
}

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
    return keptSection(key);
}

QWidget *BusinessSettingsPage::moneySection(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    QVBoxLayout *accountsColumn = nullptr;
    QWidget *accounts = formBody(
        QStringLiteral("Money Accounts"),
        QStringLiteral(
            "Create, review, and edit the cash, bank, and wallet accounts used by payments."),
        box, &accountsColumn);
    accounts->setObjectName(QStringLiteral("moneyAccountsPanel"));
    if (accountsFactory()) {
        // The accounts list is made once and kept across redraws: it holds its own load.
        if (!m_accountsSection) {
            auto *frame = new QFrame(this);
            frame->setObjectName(QStringLiteral("moneyAccountsBox"));
            frame->setAttribute(Qt::WA_StyledBackground, true);
            frame->setStyleSheet(
                QStringLiteral("QFrame#moneyAccountsBox { background: %1; border: 1px solid %2; "
                               "border-radius: 8px; }")
                    .arg(OperationsThemeColors::operationsSurface().name(),
                         OperationsThemeColors::operationsBorder().name()));
            auto *inner = new QVBoxLayout(frame);
            inner->setContentsMargins(1, 1, 1, 1);
            inner->addWidget(accountsFactory()(this));
            m_accountsSection = frame;
        }
        m_accountsSection->show();
        accountsColumn->addWidget(m_accountsSection);
    } else if (m_accounts.error) {
        QPointer<BusinessSettingsPage> self(this);
        accountsColumn->addWidget(settings_ui::loadFailureLine(
            QStringLiteral("moneyAccountsFailure"), QStringLiteral("moneyAccountsRetry"),
            QStringLiteral("Unable to load money accounts."), *m_accounts.error,
            m_accounts.reloading,
            [self] {
                if (self) self->reloadMoneyAccountOptions();
            },
            accounts));
    } else {
        QStringList names;
        for (const SettingsOption &o : m_accounts.rows)
            names << o.name;
        accountsColumn->addWidget(text(names.isEmpty() ? QStringLiteral("No money accounts yet.")
                                                       : names.join(QStringLiteral(" • ")),
                                       13, 400, true, accounts));
    }
    column->addWidget(accounts);
    column->addWidget(currencyPanel(box));
    return box;
}

QWidget *BusinessSettingsPage::currencyPanel(QWidget *parent)
{
    QPointer<BusinessSettingsPage> self(this);
    QVBoxLayout *column = nullptr;
    QWidget *panel =
        formBody(QStringLiteral("Currencies"),
                 QStringLiteral("Choose one or more operating currencies for this business."),
                 parent, &column);
    panel->setObjectName(QStringLiteral("currenciesPanel"));
    auto *tableScroll = new QScrollArea(panel);
    tableScroll->setFrameShape(QFrame::NoFrame);
    tableScroll->setWidgetResizable(true);
    tableScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *table = new QFrame;
    table->setObjectName(QStringLiteral("currencyTable"));
    table->setMinimumWidth(620);
    QColor tint = OperationsThemeColors::operationsTableHeader();
    table->setStyleSheet(
        QStringLiteral("#currencyTable { background: %1; border-radius: 8px; }")
            .arg(OperationsThemeColors::operationsTableStripe(1).name(QColor::HexArgb)));
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(8, 0, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 2);
    grid->setColumnMinimumWidth(2, 110);
    grid->setColumnMinimumWidth(3, 40);
    const QStringList heads{QStringLiteral("Currency"), QStringLiteral("Symbol"),
                            QStringLiteral("Base"), QString()};
    for (int i = 0; i < heads.size(); ++i) {
        auto *head = text(heads.at(i), 12, 600, true, table);
        head->setMinimumHeight(46);
        head->setStyleSheet(QStringLiteral("background: %1;").arg(tint.name(QColor::HexArgb)));
        grid->addWidget(head, 0, i);
    }
    const QList<TilloraCurrencyOption> rows = m_values.enabledOptions();
    const bool removable = rows.size() > 1;
    int r = 1;
    for (const TilloraCurrencyOption &option : rows) {
        const QString code = option.code;
        TilloraCurrencyPicker::Options po;
        po.label = QStringLiteral("Currency");
        po.value = code;
        po.options = m_values.availableFor(code);
        po.compact = true;
        po.onChanged = [self, code](const QString &picked) {
            if (!self) return;
            self->m_values.changeCurrency(code, picked);
            QTimer::singleShot(0, self, [self] {
                if (self) self->render();
            });
        };
        auto *picker = new TilloraCurrencyPicker(po, table);
        picker->setObjectName(QStringLiteral("currencyRow_") + code);
        grid->addWidget(picker, r, 0);
        TilloraTextField::Options so;
        so.label = QStringLiteral("Symbol");
        so.hint = option.symbol;
        auto *symbol = new TilloraTextField(so, table);
        symbol->setObjectName(QStringLiteral("currencySymbol_") + code);
        symbol->setText(m_values.symbolTexts.value(code));
        connect(symbol, &TilloraTextField::changed, this, [self, code](const QString &value) {
            if (self) self->m_values.symbolTexts.insert(code, value);
        });
        grid->addWidget(symbol, r, 1);
        if (code == m_values.baseCurrency) {
            auto *badge = new QLabel(QStringLiteral("◉ Base"), table);
            badge->setObjectName(QStringLiteral("baseBadge_") + code);
            QColor primary = ThemeController::palette().primary;
            QColor fill = primary;
            fill.setAlphaF(0.10);
            badge->setAlignment(Qt::AlignCenter);
            badge->setMinimumHeight(40);
            badge->setStyleSheet(
                QStringLiteral("background: %1; color: %2; border-radius: 8px; font-weight: 700;")
                    .arg(fill.name(QColor::HexArgb), primary.name()));
            grid->addWidget(badge, r, 2);
        } else {
            auto *makeBase = new TilloraIconButton(
                QStringLiteral("radio_button_unchecked"), QStringLiteral("Make base currency"),
                [self, code] {
                    if (!self) return;
                    self->m_values.setBaseCurrency(code);
                    QTimer::singleShot(0, self, [self] {
                        if (self) self->render();
                    });
                },
                table);
            makeBase->setObjectName(QStringLiteral("makeBase_") + code);
            grid->addWidget(makeBase, r, 2, Qt::AlignCenter);
        }
        auto *remove = new TilloraIconButton(QStringLiteral("close"),
                                             QStringLiteral("Remove currency"), table);
        remove->setObjectName(QStringLiteral("removeCurrency_") + code);
        if (removable)
            remove->setOnPressed([self, code] {
                if (!self) return;
                self->m_values.removeCurrency(code);
                QTimer::singleShot(0, self, [self] {
                    if (self) self->render();
                });
            });
        grid->addWidget(remove, r, 3, Qt::AlignCenter);
        ++r;
    }
    tableScroll->setWidget(table);
    fitSidewaysBand(tableScroll);
    column->addWidget(tableScroll);

    if (m_currenciesFailed) {
        auto *failure = new QWidget(panel);
        failure->setObjectName(QStringLiteral("currenciesFailure"));
        auto *line = new QHBoxLayout(failure);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new TilloraIcon(QStringLiteral("error_outline"), 20, false, failure));
        line->addWidget(
            text(QStringLiteral(
                     "The currency list could not be loaded, so currencies cannot be saved now."),
                 13, 500, false, failure),
            1);
        auto *retry = new TilloraButton(
            QStringLiteral("Retry"),
            [self] {
                if (self) self->reloadCurrencies();
            },
            TilloraButtonVariant::outline, QStringLiteral("refresh"), failure);
        retry->setObjectName(QStringLiteral("currenciesRetry"));
        line->addWidget(retry);
        column->addWidget(failure);
    }
    auto *add = new TilloraButton(QStringLiteral("Add Currency"), panel);
    add->setObjectName(QStringLiteral("addCurrency"));
    add->setVariant(TilloraButtonVariant::outline);
    add->setIconName(QStringLiteral("add"));
    if (!m_values.availableFor(std::nullopt).isEmpty())
        add->setOnPressed([self] {
            if (self) self->addCurrency();
        });
    column->addWidget(add, 0, Qt::AlignLeft);
    if (m_values.currencyOptions.isEmpty() && !m_currenciesFailed)
        column->addWidget(new TilloraLoadingBar(2, std::nullopt, panel));
    column->addWidget(saveButton(QStringLiteral("saveCurrencies"),
                                 saving(self, &BusinessSettingsValues::currenciesBody), panel,
                                 !m_currenciesFailed && !m_values.currencyOptions.isEmpty()),
                      0, Qt::AlignRight);
    return panel;
}

QWidget *BusinessSettingsPage::operationsSection(QWidget *parent)
{
    QPointer<BusinessSettingsPage> self(this);
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    BusinessSettingsValues &v = m_values;

    QVBoxLayout *c1 = nullptr;
    QWidget *modules = formBody(
        QStringLiteral("Modules & Display"),
        QStringLiteral(
            "Turn optional modules on and choose how money is displayed across the workspace."),
        box, &c1);
    c1->addWidget(boundToggle(
        self, QStringLiteral("Enable Services"),
        QStringLiteral("Show and allow the Services module for this business. Turn it off for "
                       "businesses that do not sell services."),
        &BusinessSettingsValues::servicesEnabled, QStringLiteral("servicesEnabled"), modules));
    c1->addWidget(boundToggle(
        self, QStringLiteral("Auto Exchange to Header Currency"),
        QStringLiteral("When enabled, screens can display amounts in the currency selected in the "
                       "top header."),
        &BusinessSettingsValues::autoCurrencyExchangeEnabled, QStringLiteral("autoExchange"),
        modules));
    c1->addWidget(saveButton(QStringLiteral("saveModules"),
                             saving(self, &BusinessSettingsValues::modulesBody), modules),
                  0, Qt::AlignRight);
    column->addWidget(modules);

    QVBoxLayout *c2 = nullptr;
    QWidget *inventory =
        formBody(QStringLiteral("Inventory Behaviour"),
                 QStringLiteral("Control stock rules and the product experience."), box, &c2);
    auto *fields = new ResponsiveFields(inventory);
    fields->add(selectField(QStringLiteral("Consumption Mode"),
                            {{QStringLiteral("log_only"), QStringLiteral("Log Only")},
                             {QStringLiteral("deduct"), QStringLiteral("Deduct Stock")}},
                            v.inventoryConsumptionMode, QStringLiteral("consumptionMode"),
                            keep(self, &BusinessSettingsValues::inventoryConsumptionMode), fields));
    c2->addWidget(fields);
    c2->addWidget(boundToggle(self, QStringLiteral("Allow Negative Stock"),
                              QStringLiteral("Allow inventory transactions to move below zero."),
                              &BusinessSettingsValues::inventoryAllowNegative,
                              QStringLiteral("allowNegative"), inventory));
    c2->addWidget(boundToggle(
        self, QStringLiteral("Use Product Images"),
        QStringLiteral("Show product images in product lists and supported pickers."),
        &BusinessSettingsValues::productImagesEnabled, QStringLiteral("productImages"), inventory));
    c2->addWidget(saveButton(QStringLiteral("saveInventory"),
                             saving(self, &BusinessSettingsValues::inventoryBody), inventory),
                  0, Qt::AlignRight);
    column->addWidget(inventory);

    QVBoxLayout *c3 = nullptr;
    QWidget *sales =
        formBody(QStringLiteral("Sales Rules"),
                 QStringLiteral("Set the defaults applied to sales and POS activity."), box, &c3);
    auto *salesFields = new ResponsiveFields(sales);
    auto *tax = textField(QStringLiteral("Default Tax Rate"), v.salesDefaultTaxRate,
                          QStringLiteral("taxRate"),
                          keep(self, &BusinessSettingsValues::salesDefaultTaxRate), salesFields, 1,
                          QStringLiteral("0.00"));
    tax->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9. ]*")), tax));
    salesFields->add(tax);
    salesFields->add(selectField(QStringLiteral("Daily Cash Mode"),
                                 {{QStringLiteral("DAILY"), QStringLiteral("Daily")},
                                  {QStringLiteral("SHIFT"), QStringLiteral("Per Shift")}},
                                 v.dailycashMode, QStringLiteral("dailycashMode"),
                                 keep(self, &BusinessSettingsValues::dailycashMode), salesFields));
    c3->addWidget(salesFields);
    c3->addWidget(boundToggle(self, QStringLiteral("Allow Discounts"),
                              QStringLiteral("Allow authorized users to apply sales discounts."),
                              &BusinessSettingsValues::salesAllowDiscount,
                              QStringLiteral("allowDiscounts"), sales));
    c3->addWidget(
        boundToggle(self, QStringLiteral("Require Cash Session for POS"),
                    QStringLiteral("Require an open cash session before recording POS sales."),
                    &BusinessSettingsValues::requireCashSessionForPos,
                    QStringLiteral("requireSession"), sales));
    c3->addWidget(saveButton(QStringLiteral("saveSalesRules"),
                             saving(self, &BusinessSettingsValues::salesRulesBody), sales),
                  0, Qt::AlignRight);
    column->addWidget(sales);
    return box;
}

QWidget *BusinessSettingsPage::appearanceSection(QWidget *parent)
{
    QPointer<BusinessSettingsPage> self(this);
    auto rerender = [self] {
        QTimer::singleShot(0, self, [self] {
            if (self) self->render();
        });
    };
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    BusinessSettingsValues &v = m_values;

    QVBoxLayout *c1 = nullptr;
    QWidget *appearance = formBody(
        QStringLiteral("System Appearance"),
        QStringLiteral("Manage the workspace mode and accent theme used across the system."), box,
        &c1);
    c1->addWidget(text(QStringLiteral("Workspace Mode"), 12, 600, false, appearance));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QList<std::tuple<TilloraAppearanceMode, QString, QString>> modes{
        {TilloraAppearanceMode::light, QStringLiteral("Light"), QStringLiteral("light_mode")},
        {TilloraAppearanceMode::dark, QStringLiteral("Dark"), QStringLiteral("dark_mode")},
        {TilloraAppearanceMode::eyeComfort, QStringLiteral("Comfort"),
         QStringLiteral("visibility")}};
    for (const auto &[mode, label, icon] : modes) {
        auto *segment = new TilloraButton(label, appearance);
        segment->setObjectName(QStringLiteral("appearanceMode_") + storageKey(mode));
        segment->setIconName(icon);
        segment->setVariant(mode == v.appearanceMode ? TilloraButtonVariant::primary
                                                     : TilloraButtonVariant::outline);
        const TilloraAppearanceMode chosen = mode;
        segment->setOnPressed([self, chosen, rerender] {
            if (!self) return;
            self->m_values.appearanceMode = chosen;
            rerender();
        });
        segments->addWidget(segment, 1);
    }
    c1->addLayout(segments);
    c1->addWidget(text(QStringLiteral("Accent Theme"), 14, 600, false, appearance));
    c1->addSpacing(-10);
    c1->addWidget(
        text(QStringLiteral(
                 "Choose the system color used by shared headers, sidebar states, and controls."),
             12, 400, true, appearance));
    auto *preview = new ThemePreview(v.themeName, v.appearanceMode, false, appearance);
    preview->setObjectName(QStringLiteral("systemThemePreview"));
    c1->addWidget(preview);
    c1->addWidget(makeThemePicker(
        v.themeName,
        [self, rerender](TilloraThemeName theme) {
            if (!self) return;
            self->m_values.themeName = theme;
            rerender();
        },
        QStringLiteral("accentTheme_"), appearance));
    c1->addWidget(saveButton(
                      QStringLiteral("saveAppearance"),
                      [self] {
                          if (self) self->saveAppearance();
                      },
                      appearance),
                  0, Qt::AlignRight);
    column->addWidget(appearance);

    QVBoxLayout *c2 = nullptr;
    QWidget *documents =
        formBody(QStringLiteral("Document Numbering"),
                 QStringLiteral("Configure the prefixes and next numbers used for new documents."),
                 box, &c2);
    auto *fields = new ResponsiveFields(documents);
    auto prefix = [&](const QString &label, QString *target, const QString &name) {
        fields->add(textField(
            label, *target, name,
            [self, target](const QString &value) {
                if (self) *target = value;
            },
            fields));
    };
    auto number = [&](const QString &label, qint64 *target, const QString &name) {
        const qint64 start = *target;
        fields->add(textField(
            label, QString::number(start), name,
            [self, target, start](const QString &value) {
                if (!self) return;
                bool ok = false;
                const qint64 n = value.trimmed().toLongLong(&ok);
                *target = ok ? n : start;
            },
            fields));
    };
    prefix(QStringLiteral("Invoice Prefix"), &v.saleInvoicePrefix, QStringLiteral("invoicePrefix"));
    number(QStringLiteral("Next Invoice Number"), &v.saleInvoiceNextNo,
           QStringLiteral("invoiceNextNo"));
    prefix(QStringLiteral("Quotation Prefix"), &v.quotationPrefix,
           QStringLiteral("quotationPrefix"));
    number(QStringLiteral("Next Quotation Number"), &v.quotationNextNo,
           QStringLiteral("quotationNextNo"));
    prefix(QStringLiteral("Service Receipt Prefix"), &v.serviceReceiptPrefix,
           QStringLiteral("serviceReceiptPrefix"));
    number(QStringLiteral("Next Service Receipt Number"), &v.serviceReceiptNextNo,
           QStringLiteral("serviceReceiptNextNo"));
    prefix(QStringLiteral("Purchase Order Prefix"), &v.purchaseOrderPrefix,
           QStringLiteral("purchaseOrderPrefix"));
    number(QStringLiteral("Next Purchase Order Number"), &v.purchaseOrderNextNo,
           QStringLiteral("purchaseOrderNextNo"));
    c2->addWidget(fields);
    c2->addWidget(textField(QStringLiteral("Receipt Footer"), v.receiptFooter,
                            QStringLiteral("receiptFooter"),
                            keep(self, &BusinessSettingsValues::receiptFooter), documents, 3));
    c2->addWidget(text(QStringLiteral("Document Colors"), 14, 600, false, documents));
    c2->addSpacing(-10);
    c2->addWidget(text(
        QStringLiteral("Choose a separate accent color for each invoice and receipt document."), 12,
        400, true, documents));
    auto *pickers = new ResponsiveFields(documents);
    auto picker = [&](const QString &label, TilloraThemeName *target, const QString &name) {
        auto *card = new Panel(pickers, 10);
        card->setObjectName(name);
        // The label, the palette's name and its sample on the left; "Choose Color" beside them.
        auto *row = new PickerRow(card);
        QBoxLayout *line = row->box();
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        texts->addWidget(text(label, 14, 600, false, row));
        auto *paletteLabel = text(mirvanto::label(*target), 12, 400, true, row);
        paletteLabel->setObjectName(name + QStringLiteral("Label"));
        texts->addWidget(paletteLabel);
        texts->addSpacing(6);
        auto *sample = new InvoiceThemeSample(*target, label, false, row);
        sample->setObjectName(name + QStringLiteral("Sample"));
        texts->addWidget(sample);
        line->addLayout(texts, 1);
        card->layout()->addWidget(row);
        auto *choose = new TilloraButton(QStringLiteral("Choose Color"), row);
        choose->setObjectName(name + QStringLiteral("Choose"));
        choose->setVariant(TilloraButtonVariant::outline);
        choose->setIconName(QStringLiteral("palette"));
        choose->setOnPressed([self, label, target, rerender]() -> void {
            if (!self) return;
            [](QPointer<BusinessSettingsPage> page, QString document, TilloraThemeName *slot,
               std::function<void()> redraw) -> QCoro::Task<> {
                QCoro::Task<std::optional<TilloraThemeName>> choosing =
                    showDocumentThemeDialog(page, document, *slot);
                const std::optional<TilloraThemeName> picked = co_await choosing;
                if (!page || !picked) co_return;
                *slot = *picked;
                redraw();
            }(self, label, target, rerender);
        });
        line->addWidget(choose, 0, Qt::AlignTop | Qt::AlignLeft);
        pickers->add(card);
    };
    picker(QStringLiteral("Sales Invoice"), &v.salesInvoiceTheme,
           QStringLiteral("documentSalesInvoice"));
    picker(QStringLiteral("Quotation"), &v.quotationTheme, QStringLiteral("documentQuotation"));
    picker(QStringLiteral("Service Receipt"), &v.serviceReceiptTheme,
           QStringLiteral("documentServiceReceipt"));
    picker(QStringLiteral("Purchase Order / Invoice"), &v.purchaseOrderTheme,
           QStringLiteral("documentPurchaseOrder"));
    c2->addWidget(pickers);
    c2->addWidget(saveButton(QStringLiteral("saveDocuments"),
                             saving(self, &BusinessSettingsValues::documentsBody), documents),
                  0, Qt::AlignRight);
    column->addWidget(documents);
    return box;
}

QWidget *createBusinessSettingsPage(int initialSection, const QString &homeRoute, bool setup,
                                    QWidget *parent)
{
    return new BusinessSettingsPage(initialSection, homeRoute, setup, parent);
}

} // namespace mirvanto

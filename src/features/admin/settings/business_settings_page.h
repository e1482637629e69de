#pragma once

#include "features/admin/settings/models/company_profile.h"
#include "features/admin/settings/models/settings_values.h"
#include "features/admin/settings/settings_access.h"
#include "platform/navigator.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace mirvanto {

class TilloraModuleFrame;
class BackupRestoreSection;
class SessionShiftsSettingsSection;

// The business settings page: nine sections, each opened only with the access it needs, the
// company row and the business settings loaded once when it opens, each panel saved on its own
// with a partial update. In setup mode it is the first-run wizard (numbered steps, Back, Skip
// and Next). Leaving it with edits no panel has saved asks first (NavigatorLeaveGuard).
class BusinessSettingsPage : public QWidget, public NavigatorLeaveGuard
{
    Q_OBJECT
public:
    BusinessSettingsPage(int initialSection, QString homeRoute, bool setup,
                         QWidget *parent = nullptr);
    ~BusinessSettingsPage() override;

    static constexpr int kSectionCount = 9;
    static constexpr int kWideBreakpoint = 1000;

    // Views other modules supply for a section (profile, security, the money accounts list);
    // none: a short notice stands there.
    using SectionFactory = std::function<QWidget *(BusinessSettingsPage *page)>;
    static void setProfileFactory(SectionFactory factory);
    static void setSecurityFactory(SectionFactory factory);
    static void setMoneyAccountsFactory(SectionFactory factory);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isSetup() const { return m_setup; }
    int section() const { return m_section; }
    // A change of section cross-fades from the old section's content over this long.
    static constexpr int kSectionFadeMs = 160;
    bool isSectionFading() const { return m_sectionFade != nullptr; }
    // ...and the content glides back to its top over this long.
    static constexpr int kScrollTopMs = 260;
    const SettingsAccess &access() const { return m_access; }
    const BusinessSettingsValues &values() const { return m_values; }
    BusinessSettingsValues &values() { return m_values; }
    const QJsonObject &settingsMap() const { return m_settings; }
    const QJsonObject &business() const { return m_business; }
    std::optional<QString> loadError() const { return m_loadError; }
    bool currenciesFailed() const { return m_currenciesFailed; }
    const QList<SettingsOption> &warehouseOptions() const { return m_warehouses.rows; }
    const QList<SettingsOption> &accountOptions() const { return m_accounts.rows; }
    // Why the warehouse or money-account choices could not be loaded; none once they were.
    std::optional<QString> warehouseOptionsError() const { return m_warehouses.error; }
    std::optional<QString> accountOptionsError() const { return m_accounts.error; }

    // The wizard.
    QList<int> wizardSteps() const { return m_access.openSections(); }
    int wizardPosition() const;
    QString wizardProgressLabel() const;
    double wizardProgress() const;
    void wizardNext();
    void wizardBack();

    QCoro::Task<> load();
    QCoro::Task<> reloadCurrencies();
    void selectSection(int index);
    // Opens the home route in place of the whole stack, once unsaved edits were given up.
    void goHome();
    // A value of a panel, or the company profile, edited and not saved.
    bool hasUnsavedEdits() const;
    bool mayLeaveNow() const override { return !hasUnsavedEdits(); }
    QCoro::Task<bool> confirmLeave() override;
    // The shared save of every settings panel (one at a time).
    QCoro::Task<> saveSettings(QJsonObject body);
    QCoro::Task<> saveAppearance();
    QCoro::Task<> saveBranchDefaults(BranchDefaultsValue value);
    // Load one list of choices again and redraw. A list that had loaded keeps its choices when
    // this fails (a toast says why); one that had failed stays failed with the new reason.
    QCoro::Task<> reloadWarehouseOptions();
    QCoro::Task<> reloadMoneyAccountOptions();
    QCoro::Task<> addCurrency();
    // Redraws the shown section from the page's values.
    void render();

    // The company profile as edited (filled from the business row at every load and save).
    CompanyProfileValues &profile() { return m_profile; }
    // The shared saving flag: false when a save already runs.
    bool beginSave();
    void endSave();
    // A new business row from the server: the profile and every other value refilled.
    void applyBusiness(const QJsonObject &business);
    // A toast over the page.
    void notify(const QString &text, bool error = false);
    // The sections that keep their own state (made when first shown).
    SessionShiftsSettingsSection *shiftsSection() const;
    BackupRestoreSection *backupSection() const;
    QWidget *profileSection() const { return m_profileSection; }
    QWidget *securitySection() const { return m_securitySection; }
    QWidget *branchesSectionWidget() const { return m_branchesSection; }
    // The money accounts list the app supplies, once the Money section was shown.
    QWidget *moneyAccountsWidget() const { return m_accountsSection; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<SettingsAccess> loadAccess();
    void message(const QString &text, bool error = false);
    QWidget *keptSection(const QString &key);
    QWidget *branchesSection();
    void rebuildChrome();
    QWidget *sectionBody(int index, QWidget *parent);
    // A section's "Save Changes" button, added at the right end of its column.
    void addSaveButton(QVBoxLayout *column, const QString &name, std::function<void()> onSave,
                       QWidget *parent, bool enabled = true);
    QWidget *moneySection(QWidget *parent);
    QWidget *currencyPanel(QWidget *parent);
    QWidget *operationsSection(QWidget *parent);
    QWidget *appearanceSection(QWidget *parent);
    QWidget *notice(const QString &title, const QString &text, QWidget *parent);
    // One list of choices: its rows, why it could not be loaded, and whether a reload runs.
    struct OptionList
    {
        QList<SettingsOption> rows;
        std::optional<QString> error;
        bool reloading = false;

        std::optional<OptionsFailure> failure() const;
    };
    QCoro::Task<> reloadOptions(OptionList BusinessSettingsPage::*list,
                                QCoro::Task<QList<SettingsOption>> (*fetch)());
    QWidget *wizardFooter(QWidget *parent);
    void rebuildWizardFooter();

    int m_section = 0;
    QString m_homeRoute;
    bool m_setup = false;
    bool m_loading = true;
    bool m_saving = false;
    bool m_currenciesFailed = false;
    bool m_wide = true;
    std::optional<QString> m_loadError;
    SettingsAccess m_access;
    QJsonObject m_business;
    QJsonObject m_settings;
    OptionList m_warehouses;
    OptionList m_accounts;
    BusinessSettingsValues m_values;
    CompanyProfileValues m_profile;
    QPointer<QWidget> m_shiftsSection;
    QPointer<QWidget> m_backupSection;
    QPointer<QWidget> m_profileSection;
    QPointer<QWidget> m_securitySection;
    QPointer<QWidget> m_branchesSection;
    QPointer<QWidget> m_accountsSection;
    QPointer<QWidget> m_sectionFade;
    QPointer<QObject> m_scrollGlide;
    TilloraModuleFrame *m_frame = nullptr;
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_footerHolder = nullptr;
    // Whether the wizard's footer was laid out as one row (wide enough for it).
    bool m_footerWide = false;
};

// "/admin/settings/business", "/employee/settings" and the setup wizard.
QWidget *createBusinessSettingsPage(int initialSection, const QString &homeRoute, bool setup,
                                    QWidget *parent = nullptr);

} // namespace mirvanto

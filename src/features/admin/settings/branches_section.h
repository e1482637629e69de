#pragma once

#include "features/admin/settings/settings_ui.h"

#include "core/branch/branch_model.h"
#include "features/admin/settings/models/branch_rows.h"
#include "features/admin/settings/models/settings_values.h"

#include <QJsonObject>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

class TilloraTitledDialog;

// What the settings page hands the branches section.
struct BranchesSectionInputs
{
    std::optional<qint64> businessId;
    BranchDefaultsValue defaults;
    QList<SettingsOption> warehouseOptions;
    QList<SettingsOption> accountOptions;
    // Set while that list failed to load: its selects keep the stored value and cannot change
    // it, and the defaults offer the retry action, which loads that list alone.
    std::optional<OptionsFailure> warehouseOptionsFailure;
    std::optional<OptionsFailure> accountOptionsFailure;
    std::function<QCoro::Task<>()> retryWarehouseOptions;
    std::function<QCoro::Task<>()> retryAccountOptions;
    bool saving = false;
    std::function<QCoro::Task<>(BranchDefaultsValue)> saveDefaults;
    std::function<QCoro::Task<>()> warehousesChanged;
    bool mayManageBranches = false;
    bool mayManageEmployees = false;
    bool mayManageWarehouses = false;
    bool mayEditDefaults = false;
};

// The branch editor ("New Branch" / "Edit Branch") and the warehouse creator: they give back
// what was typed and send nothing. Object names "branchEditor", "warehouseEditor".
class BranchEditorDialog;
class WarehouseEditorDialog;

// "Branches": the business's branches with their staff and warehouse counts, their defaults,
// the warehouses' branches and the staff table. Changes are written at once and the lists
// updated in place; a failed write opens its editor again with what was typed.
class BranchesSettingsSection : public settings_ui::RebuiltSection
{
    Q_OBJECT
public:
    // The defaults panel puts its drop-downs two per line from this available width.
    static constexpr int kDefaultsTwoFrom = 720;
    // The warehouse panel's head puts its action beside the title from this width; a warehouse
    // row puts its branch selector beside its texts from this width of its own.
    static constexpr int kAssignmentHeadBesideFrom = 620;
    static constexpr int kAssignmentRowBesideFrom = 700;

    explicit BranchesSettingsSection(BranchesSectionInputs inputs, QWidget *parent = nullptr);

    void setInputs(BranchesSectionInputs inputs);
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<BranchModel> &branches() const { return m_branches; }
    const QList<QJsonObject> &employees() const { return m_employees; }
    const QList<QJsonObject> &warehouses() const { return m_warehouses; }
    const QSet<QString> &busyKeys() const { return m_busy; }

    QCoro::Task<> load();
    // A branch: none opens "New Branch"; `draft` refills the form (after a failed write).
    QCoro::Task<> openBranchEditor(std::optional<BranchModel> branch = std::nullopt,
                                   std::optional<branch_rows::BranchDraft> draft = std::nullopt);
    QCoro::Task<> saveBranch(std::optional<BranchModel> branch, branch_rows::BranchDraft draft);
    QCoro::Task<> setBranchActive(BranchModel branch, bool active);
    QCoro::Task<>
    openWarehouseCreator(std::optional<branch_rows::WarehouseDraft> draft = std::nullopt);
    QCoro::Task<> createWarehouse(branch_rows::WarehouseDraft draft);
    QCoro::Task<> assignWarehouse(QJsonObject row, std::optional<qint64> branchId);
    QCoro::Task<> assignEmployee(QJsonObject row, std::optional<qint64> branchId);
    QCoro::Task<> openEmployeeCreator();
    QCoro::Task<> openEmployeePermissions(QJsonObject row);
    QCoro::Task<> openEmployeeDetails(QJsonObject row);
    QCoro::Task<> openAccessRules(QJsonObject row);

private:
    QCoro::Task<bool> withBusy(QString key, std::function<QCoro::Task<>()> action);
    // Moves a warehouse or employee row (busy key "`kind`:id") to `branchId` through `patch`,
    // which sends the body, then in `rows`, and says `done`.
    QCoro::Task<> moveToBranch(QString kind, QList<QJsonObject> *rows, QJsonObject row,
                               std::optional<qint64> branchId,
                               std::function<QCoro::Task<>(qint64, QJsonObject)> patch,
                               QString done);
    void toast(const QString &text, bool error = false);
    void rebuild() override;
    QWidget *header(QWidget *parent);
    QWidget *overview(QWidget *parent);
    QWidget *branchCard(const BranchModel &branch, const branch_rows::Stats &stats,
                        QWidget *parent);
    QWidget *defaultsPanel(const BranchModel &branch, QWidget *parent);
    QWidget *warehousePanel(QWidget *parent);
    QWidget *staffPanel(QWidget *parent);
    QWidget *branchChoice(const QString &name, std::optional<qint64> current,
                          std::optional<QString> currentName, bool enabled,
                          std::function<void(std::optional<qint64>)> onChange, QWidget *parent);

    BranchesSectionInputs m_inputs;
    QSet<QString> m_busy;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<BranchModel> m_branches;
    QList<QJsonObject> m_employees;
    QList<QJsonObject> m_warehouses;
    // A create went unanswered: the next try looks first.
    bool m_branchUnsure = false;
    bool m_warehouseUnsure = false;
    // Unsaved choices of each card's defaults panel, kept until the page's defaults change.
    QHash<qint64, BranchDefaultsValue> m_pendingDefaults;
};

} // namespace mirvanto

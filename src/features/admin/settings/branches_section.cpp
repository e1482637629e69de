/*
 * Fetches the branch, employee and warehouse lists of a settings section and carries out the edits
 * made there. The load coroutine fills three lists held in memory; dialog methods collect input
 * and hand it to methods that send it, and once the server accepts a change the local list is
 * patched and the section rebuilt, without fetching that list again. Row changes are guarded by a
 * shared set of busy keys, while creates carry an "unsure" flag from one attempt to the next. The
 * widget can be destroyed during a wait, so coroutines that use members afterwards hold a guarded
 * pointer and test it first.
 */
#include "features/admin/settings/branches_section.h"

#include "core/branch/branch_controller.h"
#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "features/admin/employees/employees_api.h"
#include "features/admin/settings/branch_editor_dialogs.h"
#include "features/admin/settings/branch_settings_api.h"
#include "features/admin/settings/branches_section_parts.h"
#include "features/admin/settings/employee_creator_sheet.h"
#include "features/admin/settings/employee_permissions_dialog.h"
#include "features/admin/settings/models/create_once.h"
#include "features/admin/settings/models/staff_forms.h"
#include "features/admin/settings/settings_seams.h"
#include "features/admin/settings/settings_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_divider.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_input_style.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_ratio_grid_layout.h"
#include "shared/ui/tillora_switch.h"
#include "shared/ui/tillora_text_field.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"

#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <initializer_list>
#include <optional>
#include <utility>

namespace mirvanto {

using branches_ui::badge;

using settings_ui::text;

namespace {

// Finds the first row whose listed fields all equal the given texts, ignoring case and outer
// spaces: a typed " Main " matches a stored "main". The create methods use it to recognise a
// record whose creation got no answer. An empty list of texts would match the first row, so
// callers must name at least one field.
std::optional<QJsonObject> sameRecord(const QList<QJsonObject> &rows,
                                      std::initializer_list<std::pair<const char *, QString>> texts)
{
    for (const QJsonObject &row : rows) {
        bool same = true;
        for (const auto &[key, value] : texts)
            same = same && lenient::textForm(row.value(QLatin1String(key)))
                                   .trimmed()
                                   .compare(value.trimmed(), Qt::CaseInsensitive) == 0;
        if (same) return row;
    }
    return std::nullopt;
}

// Turns a caught exception into text for a toast or the error state. Callers pass
// std::current_exception(), which is only set inside a catch block.
QString errorText(std::exception_ptr e)
{
    return tilloraErrorMessage(e, QStringLiteral("Network request failed."));
}

} // namespace

// ---- The section -------------------------------------------------------------------------

BranchesSettingsSection::BranchesSettingsSection(BranchesSectionInputs inputs, QWidget *parent)
    : settings_ui::RebuiltSection(QStringLiteral("branchesSection"), {620, 700, 960, 1040}, 1180,
                                  parent)
    , m_inputs(std::move(inputs))
{
    // The task returned by load() is dropped on purpose of nothing waiting for it; load() catches
    // its own errors and keeps them in m_error.
    start([this] { load(); });
}

// Takes new inputs and redraws, but does not fetch the lists again; they change only through
// load() or an edit.
void BranchesSettingsSection::setInputs(BranchesSectionInputs inputs)
{
    // The comparison has to come before the move below, which overwrites the old defaults. Inputs
    // that arrive with equal defaults, for instance when only `saving` changed, leave the unsaved
    // choices alone.
    if (!(inputs.defaults == m_inputs.defaults)) m_pendingDefaults.clear();
    m_inputs = std::move(inputs);
    rebuild();
}

void BranchesSettingsSection::toast(const QString &value, bool error)
{
    if (error)
        showTilloraError(this, value);
    else
        showTilloraSuccess(this, value);
}

// Replaces all three lists or none: results are gathered in locals and assigned after the last
// wait, so if one request fails the earlier lists stay and m_error is set beside them.
QCoro::Task<> BranchesSettingsSection::load()
{
    QPointer<BranchesSettingsSection> self(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        // QCoro tasks start running when they are created, so the requests made here overlap and
        // the waits below only collect their results. Awaiting each one as it is made would run
        // them one after another.
        QCoro::Task<QList<BranchModel>> branches = BranchSettingsApi::branches(m_inputs.businessId);
        std::optional<QCoro::Task<QList<QJsonObject>>> employees;
        std::optional<QCoro::Task<QList<QJsonObject>>> warehouses;
        // Without the right to manage employees no request is sent and the list ends up empty
        // instead of failing the whole load; warehouses work the same way.
        if (m_inputs.mayManageEmployees) employees.emplace(EmployeesApi::fetchAll());
        if (m_inputs.mayManageWarehouses) warehouses.emplace(BranchSettingsApi::warehouses());
        QList<BranchModel> b = co_await branches;
        QList<QJsonObject> e;
        QList<QJsonObject> w;
        if (employees) e = co_await *employees;
        if (warehouses) w = co_await *warehouses;
        // Up to here only locals were written. Past this point members are touched, so the widget
        // must still exist.
        if (!self) co_return;
        m_branches = b;
        m_employees = e;
        m_warehouses = w;
    } catch (...) {
        if (!self) co_return;
        m_error = errorText(std::current_exception());
    }
    m_loading = false;
    rebuild();
}

// Runs `action` while `key` is marked busy and reports whether it finished without throwing. False
// means either that the key was already busy, which shows nothing, or that the action threw, which
// has already been toasted; callers should just stop on false.
QCoro::Task<bool> BranchesSettingsSection::withBusy(QString key,
                                                    std::function<QCoro::Task<>()> action)
{
    QPointer<BranchesSettingsSection> self(this);
    if (m_busy.contains(key)) co_return false;
    // Marked and redrawn before the action starts, so a second call with the same key is turned
    // away while the first is waiting.
    m_busy.insert(key);
    rebuild();
    bool ok = false;
    try {
        QCoro::Task<> running = action();
        co_await running;
        ok = true;
    } catch (...) {
        if (self) toast(errorText(std::current_exception()), true);
    }
    // If the section went away during the action there is no busy set left to tidy, but the result
    // still stands. Callers therefore test their own pointer as well as the result.
    if (!self) co_return ok;
    m_busy.remove(key);
    rebuild();
    // The key is released on success and on failure alike; leaving it in the set would block that
    // row for the life of the section.
    co_return ok;
}

// Asks for a branch's data and passes it to saveBranch(), which calls back here with the draft
// when the write does not go through.
QCoro::Task<>
BranchesSettingsSection::openBranchEditor(std::optional<BranchModel> branch,
                                          std::optional<branch_rows::BranchDraft> draft)
{
    QPointer<BranchesSettingsSection> self(this);
    // A draft wins over the stored branch, so a retry shows what the user typed and not the old
    // values. With neither, the form starts blank.
    const branch_rows::BranchDraft start =
        draft ? *draft
              : (branch ? branch_rows::BranchDraft::of(*branch) : branch_rows::BranchDraft{});
    auto *dialog = new BranchEditorDialog(this, branch.has_value(), start);
    QCoro::Task<std::optional<branch_rows::BranchDraft>> asking =
        awaitDialogResult(dialog, [](BranchEditorDialog *d) { return d->draft(); });
    const std::optional<branch_rows::BranchDraft> typed = co_await asking;
    // No draft means the dialog was closed without one, and nothing is sent.
    if (!self || !typed) co_return;
    QCoro::Task<> saving = saveBranch(branch, *typed);
    co_await saving;
}

// Patches an existing branch or creates a new one, then updates the local list and reloads the
// shared branch controller. Creation has three ends: a saved record, a failure that is thrown into
// the catch below, and an unclear outcome that reopens the form.
QCoro::Task<> BranchesSettingsSection::saveBranch(std::optional<BranchModel> branch,
                                                  branch_rows::BranchDraft draft)
{
    QPointer<BranchesSettingsSection> self(this);
    try {
        QJsonObject reply;
        if (branch) {
            QCoro::Task<QJsonObject> sending =
                BranchSettingsApi::patchBranch(branch->id, draft.toBody(std::nullopt));
            reply = co_await sending;
        } else {
            const QJsonObject body = draft.toBody(m_inputs.businessId);
            // The closures below hold copies of the body, business and draft rather than `this`,
            // so they stay valid if the section is destroyed while a request is under way.
            const std::optional<qint64> business = m_inputs.businessId;
            // The retry gets the flag from the previous attempt, a closure that sends the create
            // and a closure that looks for the record on the server. The flag makes an attempt
            // after an unanswered one look before sending.
            QCoro::Task<create_once::Result> sending = create_once::retry(
                m_branchUnsure, [body] { return BranchSettingsApi::createBranch(body); },
                [business, draft]() -> QCoro::Task<std::optional<QJsonObject>> {
                    QUrlQuery query;
                    if (business)
                        query.addQueryItem(QStringLiteral("business"), QString::number(*business));
                    // Reads every page through collectAll(), since a match may lie beyond the
                    // first 500 rows, and keeps raw JSON because sameRecord() compares by field
                    // name.
                    QCoro::Task<QList<QJsonObject>> reading =
                        BranchSettingsApi::collectAll(QStringLiteral("branches/"), query);
                    const QList<QJsonObject> rows = co_await std::move(reading);
                    // Name and code must both match: a branch "Main" with code "B2" is not taken
                    // for a draft "Main" with code "B1".
                    co_return sameRecord(rows, {{"name", draft.name}, {"code", draft.code}});
                });
            const create_once::Result created = co_await std::move(sending);
            if (!self) co_return;
            // Rethrown so that a refused create shares the error path of a failed patch. This
            // happens before the flag is written, so m_branchUnsure keeps its earlier value.
            if (created.outcome == create_once::Outcome::Failed)
                std::rethrow_exception(created.error);
            // Must be stored before the form reopens, because the next attempt reads it to decide
            // whether to look first.
            m_branchUnsure = create_once::lookFirstNext(created.outcome);
            if (!created.saved()) {
                toast(create_once::lostAnswerText(created.outcome), true);
                // Reopening is posted to the event loop so this coroutine can finish first;
                // calling the editor directly would nest one save inside the next. With the
                // section as context object, Qt drops the call if the section is destroyed.
                QTimer::singleShot(0, self, [self, draft] {
                    if (self) self->openBranchEditor(std::nullopt, draft);
                });
                co_return;
            }
            reply = created.record;
        }
        if (!self) co_return;
        const BranchModel saved = BranchModel::fromJson(reply);
        bool replaced = false;
        // Matches by id in the current list, not by a position remembered from before the wait,
        // since load() may have replaced the list meanwhile.
        for (BranchModel &b : m_branches)
            if (b.id == saved.id) {
                b = saved;
                replaced = true;
            }
        // Puts a new branch at the top. An edited branch that is no longer in the list is added
        // back the same way.
        if (!replaced) m_branches.prepend(saved);
        toast(branch ? QStringLiteral("Branch updated.") : QStringLiteral("Branch created."));
        rebuild();
        // The controller keeps its own branch data, which the change to m_branches does not reach.
        QCoro::Task<> reloading = BranchController::instance()->load();
        co_await reloading;
    } catch (...) {
        if (!self) co_return;
        // C++ forbids co_await inside a catch handler, so the editor cannot be awaited here and is
        // reopened through the timer instead.
        toast(errorText(std::current_exception()), true);
        // What was typed comes back for another try.
        QTimer::singleShot(0, self, [self, branch, draft] {
            if (self) self->openBranchEditor(branch, draft);
        });
    }
}

// Sends only the is_active field, leaving the branch's other data alone, and changes the local
// flag after the server has accepted it.
QCoro::Task<> BranchesSettingsSection::setBranchActive(BranchModel branch, bool active)
{
    QPointer<BranchesSettingsSection> self(this);
    QCoro::Task<bool> running =
        withBusy(QStringLiteral("branch:%1").arg(branch.id), [branch, active]() -> QCoro::Task<> {
            QCoro::Task<QJsonObject> sending = BranchSettingsApi::patchBranch(
                branch.id, QJsonObject{{QStringLiteral("is_active"), active}});
            co_await sending;
            // Part of the busy action, so the key, for example "branch:7", is held until the
            // controller has reloaded too.
            QCoro::Task<> reloading = BranchController::instance()->load();
            co_await reloading;
        });
    // Failure needs no message here, as withBusy() has already shown one, and the list still holds
    // the old state.
    const bool ok = co_await running;
    if (!self || !ok) co_return;
    for (BranchModel &b : m_branches)
        if (b.id == branch.id) b.isActive = active;
    toast(active ? QStringLiteral("Branch activated.") : QStringLiteral("Branch deactivated."));
    rebuild();
}

QCoro::Task<>
BranchesSettingsSection::openWarehouseCreator(std::optional<branch_rows::WarehouseDraft> draft)
{
    QPointer<BranchesSettingsSection> self(this);
    // The last argument tells the dialog whether the values were given by the caller or are just
    // the blank default, which the draft alone would not show.
    auto *dialog = new WarehouseEditorDialog(
        this, m_branches, draft.value_or(branch_rows::WarehouseDraft{}), draft.has_value());
    QCoro::Task<std::optional<branch_rows::WarehouseDraft>> asking =
        awaitDialogResult(dialog, [](WarehouseEditorDialog *d) { return d->draft(); });
    const std::optional<branch_rows::WarehouseDraft> typed = co_await asking;
    if (!self || !typed) co_return;
    QCoro::Task<> creating = createWarehouse(*typed);
    co_await creating;
}

// Follows the same course as creating a branch, with its own unsure flag, so an unanswered
// warehouse create has no effect on the next branch create.
QCoro::Task<> BranchesSettingsSection::createWarehouse(branch_rows::WarehouseDraft draft)
{
    QPointer<BranchesSettingsSection> self(this);
    try {
        const QJsonObject body = draft.toBody();
        QCoro::Task<create_once::Result> sending = create_once::retry(
            m_warehouseUnsure, [body] { return BranchSettingsApi::createWarehouse(body); },
            [draft]() -> QCoro::Task<std::optional<QJsonObject>> {
                QCoro::Task<QList<QJsonObject>> reading = BranchSettingsApi::warehouses();
                const QList<QJsonObject> rows = co_await std::move(reading);
                std::optional<QJsonObject> found =
                    sameRecord(rows, {{"name", draft.name}, {"code", draft.code}});
                // Name and code are not enough here, as the branch has to agree as well: a found
                // row of branch 5 is rejected for a draft meant for branch 3, and the lookup then
                // reports no record.
                if (found &&
                    branch_rows::idOf(found->value(QStringLiteral("branch"))) != draft.branch)
                    found.reset();
                co_return found;
            });
        const create_once::Result created = co_await std::move(sending);
        if (!self) co_return;
        if (created.outcome == create_once::Outcome::Failed) std::rethrow_exception(created.error);
        m_warehouseUnsure = create_once::lookFirstNext(created.outcome);
        // Without a confirmed record nothing is added to the list; the user gets the typed values
        // back and decides whether to try again.
        if (!created.saved()) {
            toast(create_once::lostAnswerText(created.outcome), true);
            QTimer::singleShot(0, self, [self, draft] {
                if (self) self->openWarehouseCreator(draft);
            });
            co_return;
        }
        QJsonObject row = created.record;
        const std::optional<QString> name = branch_rows::branchName(
            m_branches, branch_rows::idOf(row.value(QStringLiteral("branch"))));
        // The name is filled in from the branches already loaded. When there is no match an
        // explicit null is stored, which also clears a name that came with the record.
        row.insert(QStringLiteral("branch_name"), name ? QJsonValue(*name) : QJsonValue());
        branch_rows::upsert(m_warehouses, row);
        toast(QStringLiteral("Warehouse created."));
        rebuild();
        // The callback is optional, and calling an empty std::function would throw. Here that
        // would land in the catch below after the warehouse was already created.
        if (m_inputs.warehousesChanged) {
            QCoro::Task<> reloading = m_inputs.warehousesChanged();
            co_await reloading;
        }
    } catch (...) {
        if (!self) co_return;
        toast(errorText(std::current_exception()), true);
        QTimer::singleShot(0, self, [self, draft] {
            if (self) self->openWarehouseCreator(draft);
        });
    }
}

// Shared by the warehouse and employee moves: sends the new branch first and changes the local row
// only on success. `rows` points at a list owned by this section, so it may be used only after the
// check that the section still exists.
QCoro::Task<> BranchesSettingsSection::moveToBranch(
    QString kind, QList<QJsonObject> *rows, QJsonObject row, std::optional<qint64> branchId,
    std::function<QCoro::Task<>(qint64, QJsonObject)> patch, QString done)
{
    QPointer<BranchesSettingsSection> self(this);
    const auto id = branch_rows::idOf(row.value(QStringLiteral("id")));
    // A row without a usable id cannot be addressed on the server, so the call ends before
    // anything is sent or marked busy.
    if (!id) co_return;
    const qint64 moved = *id;
    // No branch is sent as JSON null rather than left out of the body, so the patch names the
    // field: {"branch": null} against {"branch": 3}.
    const QJsonValue branch = branchId ? QJsonValue(*branchId) : QJsonValue();
    // The kind is part of the key because ids of the two lists may coincide: "warehouse:12" and
    // "employee:12" can be busy independently.
    QCoro::Task<bool> running = withBusy(
        QStringLiteral("%1:%2").arg(kind).arg(moved), [patch, moved, branch]() -> QCoro::Task<> {
            QCoro::Task<> sending = patch(moved, QJsonObject{{QStringLiteral("branch"), branch}});
            co_await sending;
        });
    const bool ok = co_await running;
    if (!self || !ok) co_return;
    const std::optional<QString> name = branch_rows::branchName(m_branches, branchId);
    // Both fields change together, so the row does not show an old branch name beside a new id.
    // The row is found again by id because the list may have been replaced during the wait.
    branch_rows::merge(*rows, moved,
                       {{QStringLiteral("branch"), branch},
                        {QStringLiteral("branch_name"), name ? QJsonValue(*name) : QJsonValue()}});
    toast(done);
    rebuild();
}

QCoro::Task<> BranchesSettingsSection::assignWarehouse(QJsonObject row,
                                                       std::optional<qint64> branchId)
{
    // Not a coroutine itself; it returns the task of moveToBranch(). The lambda drops the JSON
    // reply to fit the patch signature, and it captures nothing, so its coroutine does not depend
    // on a closure staying alive.
    return moveToBranch(
        QStringLiteral("warehouse"), &m_warehouses, std::move(row), branchId,
        [](qint64 id, QJsonObject body) -> QCoro::Task<> {
            QCoro::Task<QJsonObject> sending = BranchSettingsApi::patchWarehouse(id, body);
            co_await sending;
        },
        QStringLiteral("Warehouse branch updated."));
}

QCoro::Task<> BranchesSettingsSection::assignEmployee(QJsonObject row,
                                                      std::optional<qint64> branchId)
{
    return moveToBranch(
        QStringLiteral("employee"), &m_employees, std::move(row), branchId,
        [](qint64 id, QJsonObject body) -> QCoro::Task<> {
            // Employees are written through their own client, whose reply is likewise dropped; the
            // local row is built from the value sent, not from the answer.
            QCoro::Task<QJsonValue> sending = EmployeesApi::update(id, body);
            co_await sending;
        },
        QStringLiteral("Employee branch updated."));
}

QCoro::Task<> BranchesSettingsSection::openEmployeeCreator()
{
    QPointer<BranchesSettingsSection> self(this);
    auto *sheet = new EmployeeCreatorSheet(this, m_inputs.businessId, m_branches);
    std::optional<QJsonObject> created;
    // Read whichever way the sheet closes: a record whose role failed exists all the same.
    DialogFinishedHook read = [&created](QDialog *d, int) {
        // Writes to a local by reference, which works because that local lives in the coroutine
        // frame and the frame is waiting for this very dialog.
        created = static_cast<EmployeeCreatorSheet *>(d)->createdEmployee();
    };
    QCoro::Task<int> showing = awaitDialog(sheet, std::move(read));
    co_await showing;
    // Nothing created means the sheet was just closed, so neither the list nor the user is told
    // anything.
    if (!self || !created) co_return;
    branch_rows::upsert(m_employees, *created);
    toast(QStringLiteral("Employee created."));
    rebuild();
}

QCoro::Task<> BranchesSettingsSection::openEmployeePermissions(QJsonObject row)
{
    QPointer<BranchesSettingsSection> self(this);
    auto *dialog = new EmployeePermissionsDialog(this, row);
    QCoro::Task<std::optional<QJsonObject>> asking =
        awaitDialogValue(dialog, [](EmployeePermissionsDialog *d) { return d->saved(); });
    // The dialog does the saving; what comes back is the saved record, or nothing, in which case
    // the row stays as it was.
    const std::optional<QJsonObject> saved = co_await asking;
    if (!self || !saved) co_return;
    const auto id = branch_rows::idOf(row.value(QStringLiteral("id")));
    if (!id) co_return;
    // Merges the permission changes drawn from the reply into the row instead of replacing it, so
    // the row's other fields survive.
    branch_rows::merge(m_employees, *id, staff_forms::permissionChanges(*saved));
    toast(QStringLiteral("Employee permissions saved."));
    rebuild();
}

QCoro::Task<> BranchesSettingsSection::openEmployeeDetails(QJsonObject row)
{
    const auto flag = [&row](const char *key) {
        const QJsonValue v = row.value(QLatin1String(key));
        // Only a real JSON true counts. A missing field, null, 1 or the text "true" all read as
        // false, so such a row shows as "Suspended" or "Disabled".
        return v.isBool() && v.toBool();
    };
    const QString name = branch_rows::textOrDash(row.value(QStringLiteral("full_name")));
    struct Tile
    {
        QString label;
        QString value;
        bool wide;
    };
    // A missing name appears as "Employee", while other missing texts keep the dash. Permissions
    // is the one wide tile, as its text can be long.
    const QList<Tile> tiles{
        {QStringLiteral("Name"), name == QLatin1String("-") ? QStringLiteral("Employee") : name,
         false},
        {QStringLiteral("Role"), branch_rows::roleText(row), false},
        {QStringLiteral("Phone"), branch_rows::textOrDash(row.value(QStringLiteral("phone"))),
         false},
        {QStringLiteral("Username"), branch_rows::textOrDash(row.value(QStringLiteral("username"))),
         false},
        {QStringLiteral("Email"), branch_rows::textOrDash(row.value(QStringLiteral("email"))),
         false},
        {QStringLiteral("Branch"),
         branch_rows::textOrDash(row.value(QStringLiteral("branch_name"))), false},
        {QStringLiteral("Status"),
         flag("is_active") ? QStringLiteral("Active") : QStringLiteral("Suspended"), false},
        {QStringLiteral("Login"),
         flag("can_login") ? QStringLiteral("Enabled") : QStringLiteral("Disabled"), false},
        {QStringLiteral("Permissions"), branch_rows::permissionsText(row), true}};

    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Employee Details");
    o.icon = QStringLiteral("badge");
    o.maxWidth = 720;
    o.content = new QWidget;
    auto *flow = new TilloraFlowLayout(o.content, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Tile &t : tiles) {
        auto *tile = new QFrame(o.content);
        tile->setObjectName(QStringLiteral("employeeDetailTile"));
        tile->setProperty("label", t.label);
        tile->setProperty("value", t.value);
        // The wash is written as #AARRGGBB because the default colour name omits alpha, and the 8
        // percent tint would come out solid.
        module_kit::themedSheet(tile, [] {
            QColor wash = OperationsThemeColors::operationsMuted();
            wash.setAlphaF(0.08);
            return QStringLiteral("QFrame#employeeDetailTile { background: %1; "
                                  "border-radius: 8px; }")
                .arg(wash.name(QColor::HexArgb));
        });
        // Two narrow tiles take 660 of the 688 pixels of the wide one, which leaves 28 for the gap
        // between them.
        tile->setFixedWidth(t.wide ? 688 : 330);
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(2);
        column->addWidget(text(t.label, 12, 500, true, tile));
        auto *value = new QLabel(tile);
        value->setObjectName(QStringLiteral("employeeDetailValue"));
        value->setFont(tilloraFont(13, 600));
        module_kit::themedSheet(value, [] {
            return QStringLiteral("color: %1; background: transparent;")
                .arg(OperationsThemeColors::operationsText().name());
        });
        // The tile width less the column's left and right margins of 12 each: 306 for a narrow
        // tile. Changing those margins means changing the 24 too, or the elided text no longer
        // fits.
        const int inner = (t.wide ? 688 : 330) - 24;
        // Measured after the font was set above; earlier metrics would belong to the default font
        // and cut the text in the wrong place.
        const QFontMetrics metrics(value->font());
        if (t.wide) {
            value->setWordWrap(true);
            value->setMaximumHeight(metrics.lineSpacing() * 3);
            value->setText(t.value);
        } else {
            value->setText(metrics.elidedText(t.value, Qt::ElideRight, inner));
        }
        // Holds the full text, since the label may show it shortened or cut off after three lines.
        value->setToolTip(t.value);
        column->addWidget(value);
        flow->addWidget(tile);
    }
    auto *close = new TilloraButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("employeeDetailsClose"));
    close->setVariant(TilloraButtonVariant::ghost);
    o.actions = {close};
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("employeeDetailsDialog"));
    // 720 wide from a 900 px window, else the window less 48, never below 320.
    dialog->setMaximumCardSize([](const QSize &window) {
        return QSize(window.width() >= 900 ? 720 : std::max(320, window.width() - 48),
                     std::max(320, window.height() - 48));
    });
    close->setOnPressed([dialog] { dialog->reject(); });
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
}

QCoro::Task<> BranchesSettingsSection::openAccessRules(QJsonObject row)
{
    const auto id = branch_rows::idOf(row.value(QStringLiteral("id")));
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Access Rules");
    o.icon = QStringLiteral("schedule");
    o.maxWidth = 1080;
    o.content = new QWidget;
    auto *column = new QVBoxLayout(o.content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Whose rules these are, under the title, on one line.
    const QString fullName = branch_rows::textOrDash(row.value(QStringLiteral("full_name")));
    QLabel *subtitle = text(fullName == QLatin1String("-") ? QStringLiteral("Employee") : fullName,
                            13, 500, true, o.content);
    subtitle->setObjectName(QStringLiteral("employeeAccessRulesSubtitle"));
    subtitle->setWordWrap(false);
    module_kit::elide(subtitle);
    column->addWidget(subtitle);
    // Three cases follow: no id shows a message, an available editor is placed in a scroll area,
    // and a null editor leaves a note on where the rules are edited. The dialog opens in all
    // three.
    if (!id) {
        auto *missing =
            text(QStringLiteral("Employee record is missing an ID."), 13, 500, false, o.content);
        missing->setObjectName(QStringLiteral("employeeAccessRulesMissingId"));
        missing->setAlignment(Qt::AlignCenter);
        column->addWidget(missing, 1);
    } else if (QWidget *editor = SettingsSeams::accessRules(*id, nullptr)) {
        auto *scroll = new QScrollArea(o.content);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMinimumHeight(420);
        // The editor was made without a parent; QScrollArea takes ownership here, so it is deleted
        // along with the dialog's content.
        scroll->setWidget(editor);
        column->addWidget(scroll);
    } else {
        column->addWidget(text(QStringLiteral("Access rules are edited in Employees."), 13, 400,
                               true, o.content));
    }
    auto *close = new TilloraButton(QStringLiteral("Close"));
    close->setVariant(TilloraButtonVariant::ghost);
    o.actions = {close};
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("employeeAccessRulesDialog"));
    dialog->setMaximumCardSize([](const QSize &window) {
        // A window of 1280 by 900 allows 1080 by 720, and one of 1000 by 800 allows 952 by 680. At
        // 400 by 500 the height would be 380, so the minimum of 420 applies.
        return QSize(std::max(320, window.width() >= 1180 ? 1080 : window.width() - 48),
                     std::max(420, window.height() >= 860 ? 720 : window.height() - 120));
    });
    close->setOnPressed([dialog] { dialog->reject(); });
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
}

} // namespace mirvanto

/*
 * Gates the sales workspace for an employee by the permission snapshot and builds the two service
 * usage pages reached from inside it. The snapshot provider's changes drive one decision routine,
 * which shows an error, loading or redirect panel, or else the sales module; a panel and the
 * module replace each other in the same layout. Once the module stands, branch changes are also
 * followed and the employee's branch is chosen again. The service usage pages wait one turn of the
 * event loop, then ask for the access in scope and either redirect or fill themselves through
 * hooks.
 */
#include "features/admin/sales/employee_sales_module.h"

#include "core/branch/branch_controller.h"
#include "core/branch/branch_model.h"
#include "core/branch/branch_state.h"
#include "core/business/business_id_detector.h"
#include "core/network/api_client.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/theme_controller.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_module.h"
#include "features/admin/sales/sales_nav.h"
#include "features/admin/sales/sales_service_usage_hooks.h"
#include "features/admin/sales/sales_unwired_page.h"
#include "features/admin/services/services_access.h"
#include "features/employee/employee_permission_snapshot.h"
#include "platform/navigator.h"
#include "platform/preferences_store.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_module_kit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

// Builds a centred column of at most 420 px between two stretches. The panel comes back without a
// parent, so the caller must take it over, as showPanel does.
QWidget *accessPanel(const QString &icon, const QString &title, const QString &message,
                     const QString &actionLabel, std::function<void()> onAction)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("salesAccessPanel"));
    auto *outer = new QVBoxLayout(panel);
    outer->addStretch(1);
    auto *box = new QWidget(panel);
    box->setMaximumWidth(420);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(10);
    QLabel *glyph = module_kit::glyph(icon, ThemeController::palette().primary, 42, box);
    glyph->setObjectName(QStringLiteral("salesAccessPanelIcon"));
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    TilloraTextStyle bold = AppTextStyles::subtitle();
    bold.weight = 700;
    auto *t = new TilloraLabel(title, bold, TilloraLabel::onSurface(), box);
    t->setObjectName(QStringLiteral("salesAccessPanelTitle"));
    t->setAlignment(Qt::AlignCenter);
    column->addWidget(t);
    auto *m =
        new TilloraLabel(message, AppTextStyles::body(), TilloraLabel::onSurfaceVariant(), box);
    m->setAlignment(Qt::AlignCenter);
    m->setWordWrap(true);
    column->addWidget(m);
    // Needs both a label and a handler. The loading panel passes neither and so has no button,
    // while the error panel gets "Retry".
    if (!actionLabel.isEmpty() && onAction) {
        auto *button = new TilloraButton(actionLabel, std::move(onAction),
                                         TilloraButtonVariant::primary, QString(), box);
        button->setObjectName(QStringLiteral("salesAccessPanelAction"));
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return panel;
}

// A page the access in scope may not open: after the frame, while the page stands, the sales
// navigator starts over on the access's preferred route. A redirect asks no page to leave.
void redirectToPreferredRoute(QWidget *page, const SalesAccessPtr &access)
{
    // Read now and captured by value, so the timer depends on neither the access object nor a
    // later change of it.
    const QString route = access->preferredInitialRoute();
    QTimer::singleShot(0, page, [route] {
        if (Navigator *nav = SalesNav::nav()) nav->replaceAll(route);
    });
}

} // namespace

// Connects before it starts the provider, so a change emitted during start() is not missed. The
// closing apply() covers a provider that already holds a snapshot and emits nothing. Running
// apply() twice is harmless, because an existing module is only given the access again.
EmployeeSalesModule::EmployeeSalesModule(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("employeeSalesModule"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *provider = EmployeePermissionsProvider::instance();
    connect(provider, &EmployeePermissionsProvider::changed, this, [this] { apply(); });
    connect(BranchController::instance(), &BranchController::stateChanged, this,
            [this] { selectEmployeeBranch(); });
    provider->start();
    apply();
}

// Takes ownership of `panel` and makes it the only content. The old widgets go through
// deleteLater, since the call can come from a signal raised while one of their own handlers, such
// as the Retry click, is still running.
void EmployeeSalesModule::showPanel(QWidget *panel)
{
    // Cleared at once, not when the deletion happens: apply() and selectEmployeeBranch() test this
    // pointer to learn whether a module is in place.
    if (m_module) {
        m_module->deleteLater();
        m_module = nullptr;
    }
    if (m_panel) m_panel->deleteLater();
    m_panel = panel;
    panel->setParent(this);
    layout()->addWidget(panel);
    panel->show();
}

// Moves the widget to the state the provider now calls for. `m_state` remembers what is shown so
// that repeated changes do not rebuild the loading panel or redirect twice. Losing the snapshot
// while the module is open replaces the module, and its pages go with it.
void EmployeeSalesModule::apply()
{
    auto *provider = EmployeePermissionsProvider::instance();
    const auto snapshot = provider->snapshot();
    if (!snapshot) {
        if (provider->status() == EmployeePermissionsProvider::Status::Error) {
            // Retry only discards the provider's state; this panel stays until the provider's next
            // change brings apply() back.
            m_state = QStringLiteral("error");
            showPanel(accessPanel(
                QStringLiteral("cloud_off"), QStringLiteral("Sales access could not be loaded"),
                QStringLiteral("Check your connection and try again."), QStringLiteral("Retry"),
                [] { EmployeePermissionsProvider::instance()->discard(); }));
        } else if (m_state != QStringLiteral("loading")) {
            m_state = QStringLiteral("loading");
            showPanel(accessPanel(
                QStringLiteral("hourglass_empty"), QStringLiteral("Loading sales access"),
                QStringLiteral("Please wait while we check your permissions."), {}, {}));
        }
        return;
    }
    const SalesAccessPtr access =
        SalesAccess::fromPermissionCodes(snapshot->isFullAccess, snapshot->permissions);
    if (!access->hasSalesWorkspaceAccess()) {
        // The redirect is already under way, so a further change must not queue a second one.
        if (m_state == QStringLiteral("redirect")) return;
        m_state = QStringLiteral("redirect");
        // An empty page stands in until the root navigator leaves. The navigator is looked up from
        // this page on the next turn of the event loop, because apply() also runs in the
        // constructor, when this widget may not be placed yet.
        auto *page = new QWidget;
        showPanel(page);
        QPointer<QWidget> guard(page);
        QTimer::singleShot(0, page, [guard] {
            if (!guard) return;
            if (Navigator *root = Navigator::rootOf(guard))
                root->replaceAll(QStringLiteral("/employee"));
        });
        return;
    }
    // New permissions go to the running module instead of a new one, so it is not torn down on
    // each change.
    if (m_module) {
        m_module->setAccess(access);
        return;
    }
    if (m_panel) m_panel->deleteLater();
    m_panel = nullptr;
    m_state = QStringLiteral("module");
    m_module = new SalesModule(access, std::nullopt, {}, this);
    layout()->addWidget(m_module);
    // Branch changes that came before the module existed were ignored, so the choice is made here
    // once.
    selectEmployeeBranch();
}

// Picks by falling order: the primary branch if it is listed, the selected id, the first active
// branch, the first branch. With branches 3 (inactive) and 5 (active), primary 7 and nothing
// selected, 7 is not found and the result is 5; with 9 selected it is 9, as that id is not looked
// up in the list. An empty list with no selection gives none.
std::optional<qint64> EmployeeSalesModule::employeeBranchId(const QList<BranchModel> &branches,
                                                            std::optional<qint64> primaryId,
                                                            std::optional<qint64> selectedId)
{
    if (primaryId)
        for (const BranchModel &b : branches)
            if (b.id == *primaryId) return b.id;
    if (selectedId) return selectedId;
    for (const BranchModel &b : branches)
        if (b.isActive) return b.id;
    if (!branches.isEmpty()) return branches.first().id;
    return std::nullopt;
}

void EmployeeSalesModule::selectEmployeeBranch()
{
    if (!m_module) return;
    const BranchState &state = BranchController::instance()->state();
    const auto id = employeeBranchId(state.branches, state.primaryBranchId, state.selectedBranchId);
    // Also ends the cycle: selecting a branch can raise stateChanged and lead back here, and
    // nothing more is queued once the API client holds the chosen id. While the primary branch is
    // listed, a different branch in the client is replaced by it.
    if (!id || id == ApiClient::branchId()) return;
    const qint64 branch = *id;
    // Deferred so that the controller is not changed from inside its own stateChanged signal. The
    // id is copied because `state` is only a reference to the controller's data.
    QTimer::singleShot(0, this, [branch] { BranchController::instance()->selectBranchId(branch); });
}

namespace {

// What the services pages are given of the user's sales rights.
SalesServiceUsageArgs serviceUsageArgs(const SalesAccessPtr &access,
                                       std::optional<qint64> businessId)
{
    // Leaves `usageId` and `openProductExpense` unset; the editor page fills in the first and the
    // list page the second.
    SalesServiceUsageArgs args;
    args.businessId = businessId;
    args.codes = access->codes();
    args.fullAccess = access->fullAccess();
    args.homeRoute = access->homeRoute();
    return args;
}

// "/service-usage": the services product expense list once the services module installed it,
// with the sales access turned into services rights; without any services right, the sales
// module's first page.
class SalesServiceUsageListPage : public QWidget
{
public:
    SalesServiceUsageListPage(std::optional<qint64> businessId, QWidget *parent)
        : QWidget(parent)
        , m_businessId(businessId)
    {
        setObjectName(QStringLiteral("salesServiceUsagePage"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QPointer<SalesServiceUsageListPage> self(this);
        // Waits until the constructor has returned, so the creator can place the page before
        // build() asks for the access scope of this widget.
        QTimer::singleShot(0, this, [self] {
            if (self) self->build();
        });
    }

private:
    void build()
    {
        const SalesAccessPtr access = SalesAccessScope::of(this);
        const auto services = ServicesAccess::fromPermissionCodes(
            access->codes(), access->fullAccess(), access->homeRoute());
        if (!services.hasModuleAccess()) {
            redirectToPreferredRoute(this, access);
            return;
        }
        SalesServiceUsageArgs args = serviceUsageArgs(access, m_businessId);
        // The lambda captures nothing and takes the id by value, so the coroutine does not depend
        // on this page while it is suspended. It ends when the pushed route's task ends, and the
        // result is dropped.
        args.openProductExpense = [](std::optional<qint64> usageId) -> QCoro::Task<> {
            QVariantMap arguments;
            // The key must match the one createSalesServiceUsagePage reads. An id of 42 travels as
            // usageId = 42; without an id the key is left out.
            if (usageId) arguments.insert(QStringLiteral("usageId"), *usageId);
            QCoro::Task<QVariant> pushing =
                SalesNav::go(QStringLiteral("/service-usage/new"), arguments);
            co_await std::move(pushing);
        };
        QWidget *content = SalesServiceUsageHooks::list(args, this);
        if (!content)
            content = unwiredSalesPage(QStringLiteral("Services"), QStringLiteral("/service-usage"),
                                       this);
        layout()->addWidget(content);
    }

    std::optional<qint64> m_businessId;
};

// "/service-usage/new": the services product expense editor once the services module installed
// it, only with the right to create product expenses; without it, the sales module's first
// page.
class SalesServiceUsageEditorPage : public QWidget
{
public:
    SalesServiceUsageEditorPage(std::optional<qint64> businessId, std::optional<qint64> usageId,
                                QWidget *parent)
        : QWidget(parent)
        , m_businessId(businessId)
        , m_usageId(usageId)
    {
        setObjectName(QStringLiteral("salesServiceUsageEditorPage"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QPointer<SalesServiceUsageEditorPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->build();
        });
    }

private:
    void build()
    {
        const SalesAccessPtr access = SalesAccessScope::of(this);
        // Asks the sales access directly for the one right to create, whereas the list page
        // converts the codes and accepts any access to the services module.
        if (!access->canCreateServiceUsage()) {
            redirectToPreferredRoute(this, access);
            return;
        }
        SalesServiceUsageArgs args = serviceUsageArgs(access, m_businessId);
        args.usageId = m_usageId;
        QWidget *content = SalesServiceUsageHooks::editor(args, this);
        if (!content)
            content = unwiredSalesPage(QStringLiteral("Create Service"),
                                       QStringLiteral("/service-usage/new"), this);
        layout()->addWidget(content);
    }

    std::optional<qint64> m_businessId;
    std::optional<qint64> m_usageId;
};

} // namespace

QWidget *createSalesServiceUsagePage(const QString &route, const QVariantMap &args, QWidget *parent)
{
    // Both pages get the detector's result, not the raw argument, and detection runs before either
    // is built.
    const auto business = BusinessIdDetector::detectAndApply(
        SalesModule::readInt(args.value(QStringLiteral("businessId"))));
    // Only this exact route gives the list; any other route passed in opens the editor.
    if (route == QStringLiteral("/service-usage"))
        return new SalesServiceUsageListPage(business, parent);
    return new SalesServiceUsageEditorPage(
        business, SalesModule::readInt(args.value(QStringLiteral("usageId"))), parent);
}

} // namespace mirvanto

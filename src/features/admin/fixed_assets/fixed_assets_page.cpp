/*
 * Builds the module's frame, header, sidebar and body, and runs the load that fills the page's
 * lists. loadAll reads permissions, then currencies, then the lists together, and keeps the
 * replies in locals until all are in; it ends in render, which rebuilds the page from its members.
 * Sidebar entries go through select, which switches section and renders again without fetching.
 * Both loading methods take a ticket first and, after waiting, go on only if the page still exists
 * and the ticket is current, so a call overtaken by a later one of the same method changes
 * nothing.
 */
#include "features/admin/fixed_assets/fixed_assets_page.h"

#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_register.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "features/auth/auth_notifier.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/widgets/tillora_module_frame.h"
#include "shared/widgets/tillora_module_header.h"
#include "shared/widgets/tillora_module_page_frame.h"
#include "shared/widgets/tillora_sidebar_item.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QResizeEvent>
#include <QTimer>

namespace mirvanto {

namespace fa = fixed_assets;
namespace ui = fixed_assets_ui;

namespace {

// Shared by all pages, since pickFile is static. It starts as an empty function, which pickFile
// reads as "use the system dialog".
FixedAssetsPage::FilePicker &filePicker()
{
    static FixedAssetsPage::FilePicker picker;
    return picker;
}

// The result of a request as data: a null error means value holds the reply, otherwise value stays
// empty. It lets loadAll wait for all requests before judging any of them.
template <class T> struct Outcome
{
    T value{};
    std::exception_ptr error;
};

// Awaiting inside the try turns a throw into a stored exception, so awaiting the returned task
// does not rethrow the request's failure. The task is taken by value and so lives in this
// coroutine's frame until it finishes.
QCoro::Task<Outcome<QList<QJsonObject>>> guarded(QCoro::Task<QList<QJsonObject>> task)
{
    Outcome<QList<QJsonObject>> out;
    try {
        out.value = co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// The same wrapping for a reply that is one object rather than a list.
QCoro::Task<Outcome<QJsonObject>> guardedMap(QCoro::Task<QJsonObject> task)
{
    Outcome<QJsonObject> out;
    try {
        out.value = co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// Takes the place of a request the user has no right to make: it finishes with an empty list and
// no error, so loadAll can await it like the others.
QCoro::Task<Outcome<QList<QJsonObject>>> none()
{
    co_return Outcome<QList<QJsonObject>>{};
}

} // namespace

void FixedAssetsPage::setFilePickerForTests(FilePicker picker)
{
    filePicker() = std::move(picker);
}

// A set picker replaces the dialog and the file reading alike. With the dialog, an empty result
// means it was cancelled; a file that cannot be opened still comes back with its name, but with
// empty bytes.
QCoro::Task<std::optional<FixedAssetsPage::PickedFile>> FixedAssetsPage::pickFile(QWidget *parent,
                                                                                  bool image)
{
    if (filePicker()) {
        QCoro::Task<std::optional<PickedFile>> picking = filePicker()(parent, image);
        co_return co_await std::move(picking);
    }
    QCoro::Task<std::optional<QString>> asking = pickExistingFile(
        parent, image ? QStringLiteral("Choose an image") : QStringLiteral("Choose a file"),
        image ? QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)")
              : QStringLiteral("All files (*)"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!path) co_return std::nullopt;
    PickedFile picked;
    picked.name = QFileInfo(*path).fileName();
    QFile file(*path);
    if (file.open(QIODevice::ReadOnly)) picked.bytes = file.readAll();
    co_return picked;
}

FixedAssetsPage::FixedAssetsPage(QString homeRoute, QString purchasesRoute, QWidget *parent)
    : QWidget(parent)
    , m_homeRoute(std::move(homeRoute))
    , m_purchasesRoute(std::move(purchasesRoute))
{
    setObjectName(QStringLiteral("fixedAssetsPage"));

    m_frame = module_page::addFrame(this, QStringLiteral("fixedAssets"),
                                    QStringLiteral("Fixed Assets"), kSidebarWidth, kWideFrom);

    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("fixedAssetsBody"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_frame->setContent(m_body);
    connect(m_frame, &TilloraModuleFrame::wideChanged, this, [this] { render(); });
    // m_loading starts out true, so this first render shows the loading panel before any request
    // is made.
    render();
    followTheme(this, [this] { render(); });
    QPointer<FixedAssetsPage> self(this);
    // The zero timer runs the load from the event loop, after the constructor has returned, so the
    // creator can finish placing the page first.
    QTimer::singleShot(0, this, [self] {
        if (self) self->loadAll();
    });
}

FixedAssetsPage::~FixedAssetsPage() = default;

QWidget *createFixedAssetsPage(const QString &homeRoute, const QString &purchasesRoute,
                               QWidget *parent)
{
    return new FixedAssetsPage(homeRoute, purchasesRoute, parent);
}

// The switch has no default, so compilers that check enum switches can point out a section added
// without a title. The empty return covers a value outside the enum.
QString FixedAssetsPage::headerTitle(Section section)
{
    switch (section) {
    case Section::dashboard:
        return QStringLiteral("Fixed Assets");
    case Section::registration:
        return QStringLiteral("Register Fixed Asset");
    case Section::assets:
        return QStringLiteral("Asset Register");
    case Section::categories:
        return QStringLiteral("Asset Categories");
    case Section::depreciation:
        return QStringLiteral("Depreciation");
    case Section::counts:
        return QStringLiteral("Physical Counts");
    case Section::maintenance:
        return QStringLiteral("Maintenance");
    case Section::journal:
        return QStringLiteral("Asset Journal");
    }
    return {};
}

// Renders from the lists already in memory, even when the section is the one being shown.
void FixedAssetsPage::select(Section section)
{
    if (m_frame->isDrawerOpen()) m_frame->closeDrawer();
    m_section = section;
    render();
}

// The business's own symbol wins over the built-in one. With base "USD", a stored " $ " gives "$",
// while a missing or blank entry gives the default symbol for "USD". The lookup uses upper case,
// so the stored keys must be upper case to match.
QString FixedAssetsPage::baseSymbol() const
{
    if (!baseKnown()) return {};
    const QString own = m_symbols.value(m_baseCurrency.toUpper()).trimmed();
    return own.isEmpty() ? TilloraCurrencies::defaultSymbolFor(m_baseCurrency) : own;
}

int FixedAssetsPage::baseDecimals() const
{
    return TilloraCurrencies::decimalPlacesFor(m_baseCurrency);
}

QString FixedAssetsPage::withBase(const QString &label) const
{
    return baseKnown() ? label + QStringLiteral(" (") + m_baseCurrency + QLatin1Char(')') : label;
}

namespace {
// One text for both guards below, so the user reads the same words whether the failure is shown
// directly or thrown.
QString noBaseText()
{
    return QStringLiteral("The business's base currency could not be loaded, so amounts cannot "
                          "be saved. Reload the page and try again.");
}
} // namespace

bool FixedAssetsPage::refuseWithoutBase()
{
    if (baseKnown()) return false;
    message(noBaseText(), TilloraMessageType::error);
    return true;
}

// Shows nothing itself, unlike refuseWithoutBase: the caller's error handling decides where the
// text appears.
void FixedAssetsPage::throwWithoutBase() const
{
    if (!baseKnown()) throw UserFacingError(noBaseText());
}

// An absent or unreadable value becomes zero in fa::number, so it is shown as a zero amount, not
// as a blank.
QString FixedAssetsPage::money(const QJsonValue &value) const
{
    return fa::money(fa::number(value), baseSymbol());
}

QString FixedAssetsPage::money(const Decimal &value) const
{
    return fa::money(value, baseSymbol());
}

// Stores the filter only. The list changes once reloadAssets or loadAll runs afterwards, as both
// read it when they send their request.
void FixedAssetsPage::setStatusFilter(const QString &status)
{
    m_statusFilter = status;
}

void FixedAssetsPage::message(const QString &text, TilloraMessageType type)
{
    showTilloraMessage(this, text, type);
}

QString FixedAssetsPage::failureText(const QString &prefix, std::exception_ptr error)
{
    return prefix + tilloraErrorMessage(error, failureOwnText(error));
}

// The body is rebuilt only when its width moves to another class: 800 to 850 stays in class 2,
// while 890 to 900 goes from 2 to 3. m_widthClass starts at -1, which bodyWidthClass does not
// return, so the first resize rebuilds in any case.
void FixedAssetsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int cls = bodyWidthClass();
    if (cls != m_widthClass) {
        m_widthClass = cls;
        rebuildBody();
    }
}

// Measures the body rather than the page. The tests run from wide to narrow and the first match
// wins, so 950 gives 3. A section view whose layout is fixed when it is built needs its
// breakpoints here too, or crossing one will not rebuild it.
int FixedAssetsPage::bodyWidthClass() const
{
    const int w = m_body->width();
    if (w >= 1020) return 4;
    if (w >= 900) return 3;
    if (w >= 720) return 2;
    if (w >= 560) return 1;
    return 0;
}

// Reads everything from the members, so callers set section, loading, error and rights before
// calling it.
void FixedAssetsPage::render()
{
    rebuildHeader();
    rebuildSidebar();
    const bool wide = m_frame->isWide();
    m_bodyLayout->setContentsMargins(wide ? 16 : 12, 8, 12, 12);
    rebuildBody();
}

// The key joins the title and the width mode, such as "Depreciation|wide". While it is unchanged
// and a header is in place, the existing widget is kept, so the renders at the start and end of a
// load do not replace it.
void FixedAssetsPage::rebuildHeader()
{
    const QString key =
        headerTitle(m_section) + (m_frame->isWide() ? QStringLiteral("|wide") : QString());
    if (key == m_headerKey && m_frame->header()) return;
    m_headerKey = key;
    // Hidden before the new header goes in, so the two are not seen together.
    if (QWidget *old = m_frame->header()) old->hide();
    TilloraModuleHeader::Fields fields;
    fields.title = headerTitle(m_section);
    fields.subtitle = QStringLiteral("Track cost, custody, depreciation and disposal");
    module_page::setHeader(m_frame, QStringLiteral("fixedAssetsHeader"), std::move(fields));
}

// The callbacks hold a guarded pointer to the page, so one that runs after the page is destroyed
// does nothing.
void FixedAssetsPage::rebuildSidebar()
{
    QPointer<FixedAssetsPage> self(this);
    auto go = [self](Section s) {
        return [self, s] {
            if (self) self->select(s);
        };
    };
    QList<TilloraSidebarItem> items;
    items.append(sidebarItem(QStringLiteral("home"), QStringLiteral("Home"), [self] {
        if (!self) return;
        if (Navigator *nav = Navigator::of(self)) nav->replaceAll(self->m_homeRoute);
    }));
    items.append(sidebarItem(QStringLiteral("dashboard"), QStringLiteral("Dashboard"),
                             go(Section::dashboard), m_section == Section::dashboard));
    TilloraSidebarItem group;
    group.icon = QStringLiteral("precision_manufacturing");
    group.title = QStringLiteral("Assets");
    // The group counts as selected while any of its three sections is open, in addition to the
    // child's own mark.
    group.selected = m_section == Section::registration || m_section == Section::assets ||
                     m_section == Section::categories;
    // Follows m_access, which loadAll sets, so the entry can appear or vanish with a load. loadAll
    // also leaves this section when the right is gone.
    if (m_access.canManage())
        group.children.append(
            sidebarItem(QStringLiteral("add_business"), QStringLiteral("Register Asset"),
                        go(Section::registration), m_section == Section::registration));
    group.children.append(sidebarItem(QStringLiteral("list"), QStringLiteral("Asset Register"),
                                      go(Section::assets), m_section == Section::assets));
    group.children.append(sidebarItem(QStringLiteral("category"), QStringLiteral("Categories"),
                                      go(Section::categories), m_section == Section::categories));
    items.append(group);
    items.append(sidebarItem(QStringLiteral("trending_down"), QStringLiteral("Depreciation"),
                             go(Section::depreciation), m_section == Section::depreciation));
    items.append(sidebarItem(QStringLiteral("fact_check"), QStringLiteral("Physical Counts"),
                             go(Section::counts), m_section == Section::counts));
    items.append(sidebarItem(QStringLiteral("build"), QStringLiteral("Maintenance"),
                             go(Section::maintenance), m_section == Section::maintenance));
    // The same right decides in loadAll whether the journals are requested at all; keep the two
    // tests alike.
    if (m_access.canAccount())
        items.append(sidebarItem(QStringLiteral("menu_book"), QStringLiteral("Asset Journal"),
                                 go(Section::journal), m_section == Section::journal));
    m_frame->setEntries(items);
}

void FixedAssetsPage::rebuildBody()
{
    if (m_content) {
        m_bodyLayout->removeWidget(m_content);
        // The register view is hidden but kept, still a child of m_body, and reloadAssets can go
        // on giving it rows through m_register. Other views are deleted later, not at once,
        // because a rebuild can start inside one of their own callbacks: Retry on the failure
        // panel calls loadAll, which renders before its first wait.
        if (m_content == m_register) {
            m_content->hide();
        } else {
            m_content->hide();
            m_content->deleteLater();
        }
        m_content = nullptr;
    }
    QWidget *next = sectionBody();
    m_bodyLayout->addWidget(next, 1);
    // A kept register was hidden explicitly, and adding it to a layout does not show it again, so
    // this call is needed.
    next->show();
    m_content = next;
}

// Loading comes before an error, and an error before the sections. After a failed load no section
// can be opened until a retry succeeds, even though the lists of an earlier load are still held.
QWidget *FixedAssetsPage::sectionBody()
{
    if (m_loading) {
        auto *loading = new TilloraLoadingPanel(QStringLiteral("Loading fixed assets..."), 160);
        loading->setObjectName(QStringLiteral("fixedAssetsLoading"));
        return loading;
    }
    if (m_error) {
        QPointer<FixedAssetsPage> self(this);
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Unable to load fixed assets."), 160);
        failed->setObjectName(QStringLiteral("faErrorState"));
        failed->setMessage(*m_error);
        failed->setOnRetry([self] {
            if (self) self->loadAll();
        });
        return failed;
    }
    switch (m_section) {
    case Section::dashboard:
        return dashboardView();
    case Section::registration:
        return registrationView();
    case Section::assets:
        return assetsView();
    case Section::categories:
        return categoriesView();
    case Section::depreciation:
        return depreciationView();
    case Section::counts:
        return countsView();
    case Section::maintenance:
        return maintenanceView();
    case Section::journal:
        return journalView();
    }
    // Reached only by a value outside the enum; rebuildBody needs a widget in every case.
    return new QWidget;
}

// m_assets holds just the rows that matched the search and status filter, so an asset in use
// elsewhere may be missing, and the caller's own copy is returned instead. Pass a real id: a row
// with an unreadable id counts as 0.
QJsonObject FixedAssetsPage::findAsset(qint64 id, const QJsonObject &fallback) const
{
    for (const QJsonObject &row : m_assets)
        if (fa::asInt(row.value(QStringLiteral("id"))) == id) return row;
    return fallback;
}

QCoro::Task<> FixedAssetsPage::loadAll()
{
    QPointer<FixedAssetsPage> self(this);
    // Taking a new ticket outdates a loadAll that is still waiting.
    const int ticket = m_loads.next();
    m_loading = true;
    m_error.reset();
    render();

    std::optional<EmployeePermissionSnapshot> snapshot;
    std::exception_ptr snapshotError;
    try {
        QCoro::Task<EmployeePermissionSnapshot> fetching = EmployeePermissionsService::current();
        snapshot = co_await std::move(fetching);
    } catch (...) {
        snapshotError = std::current_exception();
    }
    // The pointer is tested first because m_loads belongs to the page. An outdated call leaves
    // m_loading alone, since the newer call is responsible for clearing it.
    if (!self || !m_loads.isCurrent(ticket)) co_return;

    FixedAssetsAccess access;
    access.snapshot = snapshot;
    if (snapshotError) {
        // No snapshot and an empty snapshot are different things. A user who may run without one
        // goes on with access.snapshot unset; anyone else gets an empty snapshot and the load
        // stops here.
        const std::optional<QString> role = authProvider()->state().role;
        if (!FixedAssetsAccess::runsWithoutSnapshot(role, m_homeRoute)) {
            // Without a snapshot nothing is granted to an employee: show the failure.
            m_access = FixedAssetsAccess{EmployeePermissionSnapshot{}};
            m_error = QStringLiteral("Your fixed asset permissions could not be loaded: ") +
                      tilloraErrorMessage(snapshotError, failureOwnText(snapshotError));
            m_loading = false;
            render();
            co_return;
        }
    }

    // A throw here ends the load with an error. A bundle that arrives with settingsRead false does
    // not: the page then opens without a base currency.
    TilloraCurrencyBundle bundle;
    try {
        QCoro::Task<TilloraCurrencyBundle> fetching = TilloraCurrencies::businessBundle();
        bundle = co_await std::move(fetching);
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = failureOwnText(std::current_exception());
        m_loading = false;
        render();
        co_return;
    }
    if (!self || !m_loads.isCurrent(ticket)) co_return;

    // Taken from the local access, not m_access, which still holds the rights of the previous load
    // until this one succeeds.
    const bool manage = access.canManage();
    const bool accounting = access.canAccount();
    const bool dispose = access.canDispose();

    // A QCoro task starts running when it is called, so the requests are under way together and
    // the awaits below only collect them. Awaiting each call directly would run them one after
    // another.
    QCoro::Task<Outcome<QJsonObject>> dashboardTask = guardedMap(m_api.dashboard());
    QCoro::Task<Outcome<QList<QJsonObject>>> assetsTask =
        guarded(m_api.assets(m_search, m_statusFilter));
    QCoro::Task<Outcome<QList<QJsonObject>>> categoriesTask = guarded(m_api.categories(false));
    QCoro::Task<Outcome<QList<QJsonObject>>> runsTask = guarded(m_api.depreciationRuns());
    QCoro::Task<Outcome<QList<QJsonObject>>> countsTask = guarded(m_api.counts());
    QCoro::Task<Outcome<QList<QJsonObject>>> maintenanceTask = guarded(m_api.maintenance());
    QCoro::Task<Outcome<QList<QJsonObject>>> journalsTask =
        accounting ? guarded(m_api.journals()) : none();
    QCoro::Task<Outcome<QList<QJsonObject>>> branchesTask = guarded(m_api.branches());
    QCoro::Task<Outcome<QList<QJsonObject>>> custodiansTask = guarded(m_api.custodians());
    QCoro::Task<Outcome<QList<QJsonObject>>> accountsTask =
        (manage || dispose) ? guarded(m_api.moneyAccounts()) : none();

    Outcome<QJsonObject> dashboard = co_await std::move(dashboardTask);
    Outcome<QList<QJsonObject>> assets = co_await std::move(assetsTask);
    Outcome<QList<QJsonObject>> categories = co_await std::move(categoriesTask);
    Outcome<QList<QJsonObject>> runs = co_await std::move(runsTask);
    Outcome<QList<QJsonObject>> counts = co_await std::move(countsTask);
    Outcome<QList<QJsonObject>> maintenance = co_await std::move(maintenanceTask);
    Outcome<QList<QJsonObject>> journals = co_await std::move(journalsTask);
    Outcome<QList<QJsonObject>> branches = co_await std::move(branchesTask);
    Outcome<QList<QJsonObject>> custodians = co_await std::move(custodiansTask);
    Outcome<QList<QJsonObject>> accounts = co_await std::move(accountsTask);
    // One check is enough for all the awaits above, because nothing on the page is touched between
    // them.
    if (!self || !m_loads.isCurrent(ticket)) co_return;

    // These lists are required, and the first failure in this order is the one shown: if runs and
    // branches both fail, the user reads the error for runs. Journals, custodians and money
    // accounts are left out on purpose of the list and become empty below. Returning here leaves
    // the earlier lists, rights and currencies as they were.
    for (const std::exception_ptr &error :
         {dashboard.error, assets.error, categories.error, runs.error, counts.error,
          maintenance.error, branches.error}) {
        if (!error) continue;
        m_error = failureOwnText(error);
        m_loading = false;
        render();
        co_return;
    }

    // From here to render there is no wait, so the page is not drawn with a mix of two loads.
    m_access = access;
    if (bundle.settingsRead) {
        // " usd" becomes "USD", the form baseSymbol looks up. A blank code ends up empty, which
        // baseKnown treats as not known.
        m_baseCurrency = bundle.settings.baseCurrency.trimmed().toUpper();
        m_enabledCurrencies = bundle.settings.enabledCurrencies;
        m_symbols = bundle.settings.currencySymbols;
    } else {
        // Settings not read: hold no base rather than a guessed one.
        m_baseCurrency.clear();
        m_enabledCurrencies.clear();
        m_symbols.clear();
    }
    m_dashboard = dashboard.value;
    m_assets = assets.value;
    m_categories = categories.value;
    m_runs = runs.value;
    m_counts = counts.value;
    m_maintenance = maintenance.value;
    m_journals = journals.error ? QList<QJsonObject>() : journals.value;
    m_journalsError.reset();
    if (journals.error) m_journalsError = failureOwnText(journals.error);
    m_branches = branches.value;
    m_custodians = custodians.error ? QList<QJsonObject>() : custodians.value;
    m_moneyAccounts = accounts.error ? QList<QJsonObject>() : accounts.value;
    m_loading = false;
    // The new rights may no longer cover the open section. This is settled before render, so the
    // sidebar and the body agree.
    if (m_section == Section::registration && !m_access.canManage()) m_section = Section::dashboard;
    if (m_section == Section::journal && !m_access.canAccount()) m_section = Section::dashboard;
    render();
}

// Refreshes the asset rows alone, with no loading panel and no render, so the register view stays
// in place. On failure the old rows remain and a toast tells why.
QCoro::Task<> FixedAssetsPage::reloadAssets()
{
    QPointer<FixedAssetsPage> self(this);
    // Numbered apart from m_loads, so a search does not cancel a full load in progress.
    const int ticket = m_assetLoads.next();
    try {
        QCoro::Task<QList<QJsonObject>> fetching = m_api.assets(m_search, m_statusFilter);
        QList<QJsonObject> rows = co_await std::move(fetching);
        if (!self || !m_assetLoads.isCurrent(ticket)) co_return;
        m_assets = std::move(rows);
        // Null until a register view has been built; the rows kept in m_assets are then all that
        // changes.
        if (m_register) m_register->setRows(m_assets);
    } catch (...) {
        // An overtaken request stays silent when it fails, so no toast appears for a search the
        // user has already replaced.
        if (!self || !m_assetLoads.isCurrent(ticket)) co_return;
        message(failureText(QStringLiteral("Unable to load assets: "), std::current_exception()),
                TilloraMessageType::error);
    }
}

// Creates nothing here: it opens the purchases route with a flag asking for a new invoice, and
// does nothing when no navigator is found.
void FixedAssetsPage::openPurchaseAsset()
{
    if (Navigator *nav = Navigator::of(this))
        nav->push(m_purchasesRoute, {{QStringLiteral("openNewInvoice"), true}});
}

} // namespace mirvanto

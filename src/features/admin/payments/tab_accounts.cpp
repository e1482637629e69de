/*
 * Shows money accounts grouped by branch, as a table when wide and as cards when narrow, with
 * totals in the base currency. refresh() loads the settings, branches, rates and first page in
 * turn; loadMore() adds a page. Both go through fetch(), which fills m_rows, and render() derives
 * the header, groups and model entries from it. Each load takes a ticket from m_loads, and its
 * results are stored only while that ticket is current and the tab exists. A saved dialog starts a
 * full refresh.
 */
#include "features/admin/payments/tab_accounts.h"

#include "core/branch/branch_api.h"
#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/account_dialog.h"
#include "features/admin/payments/account_txns_page.h"
#include "features/admin/payments/account_visuals.h"
#include "features/admin/payments/accounts_table_model.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/payments/payments_label.h"
#include "features/admin/payments/payments_list_states.h"
#include "shared/data/tillora_money_accounts.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_floating_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_list_states.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/ui/tillora_table_sheet.h"
#include "shared/widgets/tillora_branch_change_listener.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace mirvanto {

namespace {

const QString kLoadFailed = QStringLiteral("Unable to load accounts.");

// The name as stored, untrimmed and possibly empty; it serves for sorting, while render() trims it
// and fills in a default for display.
QString nameOf(const QJsonObject &row)
{
    return lenient::toString(row.value(QStringLiteral("name")));
}

// Adds a plain "s" unless the count is 1: "0 accounts", "1 account", "2 accounts".
QString plural(int count, const QString &word)
{
    return QString::number(count) + QLatin1Char(' ') + word +
           (count == 1 ? QString() : QStringLiteral("s"));
}

// A rate read leniently: a number through its text, or a decimal text.
std::optional<Decimal> positiveRate(const QJsonObject &body)
{
    // Zero and negative rates count as missing, because loadFx() may store the rate as a divisor.
    const auto rate = payments::amountOf(body.value(QStringLiteral("rate")));
    if (rate && rate->isPositive()) return rate;
    return std::nullopt;
}

} // namespace

// Builds the widgets for both widths once; render() and layoutForWidth() later only show, hide and
// fill them. The configuration is fixed from here on, so the add buttons and model columns need no
// later change.
AccountsTab::AccountsTab(Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("accountsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(m_config.embedded ? 0 : 16, m_config.embedded ? 0 : 12,
                               m_config.embedded ? 0 : 16, m_config.embedded ? 0 : 12);
    column->setSpacing(12);

    // Buttons, timers and listeners may call back after the tab has been destroyed, so their
    // callbacks hold this guarded pointer and do nothing once it is null.
    QPointer self(this);
    auto create = [self] {
        if (self) self->openCreate();
    };
    auto refreshNow = [self] {
        if (self) self->refresh();
    };
    // Stays null outside manage mode, where the toolbar then holds only the refresh button.
    TilloraButton *add = nullptr;
    if (m_config.manageMode) {
        // Inside the settings the add button is a quiet ghost that names what it adds.
        add = toolbarButton(
            m_config.embedded ? QStringLiteral("Add Money Account") : QStringLiteral("Add Account"),
            create, m_config.embedded ? TilloraButtonVariant::ghost : TilloraButtonVariant::primary,
            QStringLiteral("add"), QStringLiteral("addAccountButton"));
    }
    m_toolbar =
        paymentsToolbar(this, QMargins(), add, QStringLiteral("accountsRefreshButton"), refreshNow);
    m_toolbar->setObjectName(QStringLiteral("accountsToolbar"));
    column->addWidget(m_toolbar);

    // The header card: title, total or count, and the shared toggle with its note.
    m_headerCard = new QFrame(this);
    m_headerCard->setObjectName(QStringLiteral("accountsHeaderCard"));
    auto *headerColumn = new QVBoxLayout(m_headerCard);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    headerColumn->setSpacing(8);
    auto *headerRow = new QHBoxLayout;
    m_headerTitle = paymentsLabel(QString(), 18, 700, module_kit::text, m_headerCard);
    m_headerTitle->setObjectName(QStringLiteral("accountsHeaderTitle"));
    headerRow->addWidget(m_headerTitle, 1);
    auto *rightColumn = new QVBoxLayout;
    rightColumn->setSpacing(2);
    m_headerRight = paymentsLabel(QString(), 12, 500, module_kit::muted, m_headerCard);
    m_headerRight->setObjectName(QStringLiteral("accountsHeaderCaption"));
    m_headerRight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_headerTotal = paymentsLabel(QString(), 18, 700, module_kit::primary, m_headerCard);
    m_headerTotal->setObjectName(QStringLiteral("accountsHeaderTotal"));
    m_headerTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rightColumn->addWidget(m_headerRight);
    rightColumn->addWidget(m_headerTotal);
    headerRow->addLayout(rightColumn);
    headerColumn->addLayout(headerRow);
    m_sharedLine = new QWidget(m_headerCard);
    auto *sharedRow = new QHBoxLayout(m_sharedLine);
    sharedRow->setContentsMargins(0, 0, 0, 0);
    m_sharedToggle = new QPushButton(m_sharedLine);
    m_sharedToggle->setObjectName(QStringLiteral("sharedAccountsToggle"));
    m_sharedToggle->setCheckable(true);
    m_sharedToggle->setCursor(Qt::PointingHandCursor);
    m_sharedToggle->setFont(tilloraFont(13, 600));
    m_sharedToggle->setFixedHeight(kSharedToggleHeight);
    m_sharedToggle->setIconSize(QSize(16, 16));
    // The icon is made in a fixed colour, so it has to be made again when the theme changes.
    followTheme(m_sharedToggle, [this] { paintSharedToggle(); });
    // The button's checked state feeds m_showShared here, and render() copies it back the other
    // way with the signals blocked.
    connect(m_sharedToggle, &QPushButton::toggled, this, [this](bool on) { setShowShared(on); });
    sharedRow->addWidget(m_sharedToggle);
    m_sharedNote = paymentsLabel(QString(), 12, 400, module_kit::muted, m_sharedLine);
    m_sharedNote->setObjectName(QStringLiteral("sharedAccountsNote"));
    m_sharedNote->setWordWrap(true);
    sharedRow->addWidget(m_sharedNote, 1);
    headerColumn->addWidget(m_sharedLine);
    column->addWidget(m_headerCard, 0);

    const TilloraListStates states = tilloraListStates(
        this, QStringLiteral("Loading accounts..."), QStringLiteral("Could not load accounts"),
        QStringLiteral("accounts"), [this] { refresh(); });
    m_stack = states.stack;
    m_loadingView = states.loading;
    m_loadingView->setObjectName(QStringLiteral("accountsLoading"));
    m_errorLabel = states.failure;

    m_listView = new QWidget;
    auto *listColumn = new QVBoxLayout(m_listView);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(10);
    // One model feeds both the table and the cards, so a single setEntries() in render() updates
    // the two; the delegates differ only in the flag that selects the card form.
    m_model = new AccountsTableModel(m_config.manageMode, this);
    m_tableDelegate = new AccountsDelegate(m_model, false, this);
    m_cardDelegate = new AccountsDelegate(m_model, true, this);
    m_table = new QTableView(m_listView);
    m_table->setObjectName(QStringLiteral("accountsTable"));
    module_kit::themedSheet(m_table, [] {
        return module_kit::tableSheet(QStringLiteral("QTableView#accountsTable"), 12, {},
                                      QStringLiteral("font-size: 12px; "), 10);
    });
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_tableDelegate);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->horizontalHeader()->setFixedHeight(46);
    // sizeColumns() sets the widths from the space at hand, so the user cannot drag them.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSectionsClickable(false);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // Group headings are rows of the model too, so they are told apart here and do not react
        // to a click.
        const AccountsEntry &e = m_model->entry(index.row());
        if (!e.group) openRow(e.row);
    });
    listColumn->addWidget(m_table, 1);

    m_cards = new QListView(m_listView);
    m_cards->setObjectName(QStringLiteral("accountsCards"));
    m_cards->setModel(m_model);
    m_cards->setItemDelegate(m_cardDelegate);
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cards->setFocusPolicy(Qt::NoFocus);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setStyleSheet(QStringLiteral("QListView#accountsCards { background: transparent; }"));
    connect(m_cards, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The same rule as for the table: only account rows open something.
        const AccountsEntry &e = m_model->entry(index.row());
        if (!e.group) openRow(e.row);
    });
    listColumn->addWidget(m_cards, 1);

    m_loadMore = addLoadMore(listColumn, QStringLiteral("accountsLoadMore"), [self] {
        if (self) self->loadMore();
    });
    m_stack->addWidget(m_listView);
    column->addWidget(m_stack, 1);

    if (!m_config.embedded) {
        // Embedded, the host scrolls and nothing here is pulled.
        for (QAbstractScrollArea *rows :
             std::initializer_list<QAbstractScrollArea *>{m_table, m_cards})
            TilloraPullRefresh::install(
                rows,
                [self] {
                    if (self) self->refresh();
                },
                [self] { return self && self->m_loading; });
        // Stands in for the toolbar's refresh button when the tab is narrow and the toolbar is
        // hidden. It is never made when embedded, so render() and resizeEvent() test the pointer
        // first.
        m_fabRefresh = floatingButton(QStringLiteral("Refresh"), QStringLiteral("refresh"), 40,
                                      refreshNow, this, QStringLiteral("accountsFabRefresh"));
        if (m_config.manageMode) {
            m_fabAdd = floatingButton(QStringLiteral("Add Account"), QStringLiteral("add"), 56,
                                      create, this, QStringLiteral("accountsFabAdd"));
        }
    }

    new TilloraBranchChangeListener(this, [self] {
        if (!self) return;
        // Each branch starts with its shared accounts hidden again, whatever was chosen for the
        // one before.
        self->m_showShared = false;
        self->refresh();
    });
    render();
    // The first load starts from the event loop, after the constructor has returned, rather than
    // while the tab is still being built.
    QTimer::singleShot(0, this, [self] {
        if (self) self->refresh();
    });
}

void AccountsTab::setShowShared(bool on)
{
    // Only the view changes: m_rows keeps the shared accounts even while they are hidden, so no
    // request is needed to show them again.
    if (m_showShared == on) return;
    m_showShared = on;
    render();
}

// ---- Readers ------------------------------------------------------------------------------

bool AccountsTab::shouldHideSharedForBranch() const
{
    // Shared accounts are hidden only when a branch is chosen and the tab isn't managing accounts;
    // manage mode and a view without a branch list them all.
    return !m_config.manageMode && ApiClient::branchId().has_value() && !m_showShared;
}

QList<QJsonObject> AccountsTab::visibleRows() const
{
    // The total and the groups both start from this list, so the header's sum covers the same
    // accounts as the groups below it.
    if (!shouldHideSharedForBranch()) return m_rows;
    QList<QJsonObject> rows;
    for (const QJsonObject &row : m_rows)
        if (!TilloraMoneyAccounts::isShared(row)) rows.append(row);
    return rows;
}

int AccountsTab::sharedRowCount() const
{
    // Counts the pages loaded so far, so the number can grow after "Load more".
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const QJsonObject &row) {
        return TilloraMoneyAccounts::isShared(row);
    }));
}

int AccountsTab::hiddenSharedCount() const
{
    return shouldHideSharedForBranch() ? sharedRowCount() : 0;
}

bool AccountsTab::showSharedToggle() const
{
    // Doesn't depend on m_showShared, so the toggle stays on screen after the shared accounts are
    // shown and they can be hidden again.
    return !m_config.manageMode && ApiClient::branchId().has_value() && sharedRowCount() >= 1;
}

// `code` must already be trimmed and in upper case, as it is compared with the base and looked up
// as it stands. With base USD and a stored EUR rate of 0.8 to divide by, 100 EUR gives 125 USD;
// with 1.25 to multiply by, it gives 125 as well.
Decimal AccountsTab::baseValue(const QString &code, Decimal amount) const
{
    const QString base = m_settings.baseCurrency.trimmed().toUpper();
    if (code == base) return amount;
    const auto found = m_rates.constFind(code);
    if (found != m_rates.constEnd() && found->rate.isPositive())
        return Decimal::convert(amount, found->rate, found->direction);
    // A currency without a usable rate counts as zero, so its accounts are listed but add nothing
    // to the totals.
    return Decimal();
}

Decimal AccountsTab::totalBase() const
{
    // Sums the visible rows of the loaded pages only, so the total may change as further pages
    // arrive.
    Decimal total;
    for (const QJsonObject &row : visibleRows())
        total += baseValue(TilloraMoneyAccounts::currencyCode(row), accountBalance(row));
    return total;
}

QList<AccountBranchGroup> AccountsTab::accountGroups() const
{
    QList<AccountBranchGroup> groups;
    // Maps a group's identity to its index in `groups`; an index stays right when the list grows
    // and moves its elements, which a pointer would not.
    QHash<QString, int> byIdentity;
    for (const QJsonObject &row : visibleRows()) {
        const bool shared = TilloraMoneyAccounts::isShared(row);
        const auto branch = TilloraMoneyAccounts::branchId(row);
        // Groups are kept apart by branch id, not by label, so two branches of the same name stay
        // separate. Rows without an id share "branch:0".
        const QString identity =
            shared ? QStringLiteral("shared")
                   : QStringLiteral("branch:") + QString::number(branch.value_or(0));
        auto it = byIdentity.constFind(identity);
        int index = 0;
        if (it == byIdentity.constEnd()) {
            AccountBranchGroup group;
            // The label comes from the first row met for the group; later rows only add to its
            // list and total.
            group.label = shared ? QStringLiteral("Shared accounts") : accountScopeLabel(row);
            group.shared = shared;
            index = int(groups.size());
            groups.append(group);
            byIdentity.insert(identity, index);
        } else {
            index = *it;
        }
        groups[index].rows.append(row);
        // Converted to the base currency before adding, since one group may mix currencies.
        groups[index].total +=
            baseValue(TilloraMoneyAccounts::currencyCode(row), accountBalance(row));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const AccountBranchGroup &a, const AccountBranchGroup &b) {
                         // Shared accounts go last, the branches before them by name without
                         // regard to case: "Shared accounts", "beta", "Alpha" becomes "Alpha",
                         // "beta", "Shared accounts".
                         if (a.shared != b.shared) return !a.shared;
                         return a.label.toLower() < b.label.toLower();
                     });
    return groups;
}

QString AccountsTab::amountText(const QString &rawCode, Decimal amount) const
{
    const QString code = rawCode.trimmed().toUpper();
    const auto option = currencyOption(code);
    // The decimals of a loaded or built-in option come first; the general lookup is asked only for
    // a code that has neither.
    const int decimals = option ? option->decimalPlaces : TilloraCurrencies::decimalPlacesFor(code);
    const QString number = payments::groupedFixed(amount, decimals).trimmed();
    QString suffix;
    if (!code.isEmpty()) {
        // The symbol follows the number without a space, and the code takes its place when there
        // is no symbol. An empty code leaves the number bare.
        suffix = m_settings.symbolFor(code).trimmed();
        if (suffix.isEmpty()) suffix = code;
    }
    return number + suffix;
}

std::optional<TilloraCurrencyOption> AccountsTab::currencyOption(const QString &rawCode) const
{
    const QString code = rawCode.trimmed().toUpper();
    // The loaded currencies are searched before the built-in ones, so what the business set for a
    // code wins over the default.
    for (const TilloraCurrencyOption &option : m_options)
        if (option.code == code) return option;
    if (const TilloraCurrencyOption *builtIn = TilloraCurrencies::findBuiltIn(code))
        return *builtIn;
    return std::nullopt;
}

TilloraCurrencyOption AccountsTab::currencyOptionForDisplay(const QString &rawCode) const
{
    QString code = rawCode.trimmed().toUpper();
    if (const auto option = currencyOption(code)) {
        // Works on a copy and fills only the blank fields, so values that came with the loaded
        // currency are kept.
        TilloraCurrencyOption filled = *option;
        const TilloraCurrencyOption *builtIn = TilloraCurrencies::findBuiltIn(filled.code);
        if (filled.name.isEmpty()) filled.name = builtIn ? builtIn->name : filled.code;
        if (filled.country.isEmpty() && builtIn) filled.country = builtIn->country;
        if (filled.countryCode.isEmpty() && builtIn) filled.countryCode = builtIn->countryCode;
        if (filled.symbol.isEmpty() && builtIn) filled.symbol = builtIn->symbol;
        return filled;
    }
    // An account without a currency is shown in the base currency. If that is not built in, the
    // code now holds the base and the option is made from it below.
    if (code.isEmpty()) {
        code = m_settings.baseCurrency.trimmed().toUpper();
        if (const TilloraCurrencyOption *builtIn = TilloraCurrencies::findBuiltIn(code))
            return *builtIn;
    }
    // An unknown code still gets an option, with the code as its name, so callers need not handle
    // a missing one.
    TilloraCurrencyOption made;
    made.code = code;
    made.name = code;
    made.symbol = m_settings.symbolFor(code);
    made.decimalPlaces = 2;
    return made;
}

QList<TilloraCurrencyOption> AccountsTab::enabledCurrencyOptions() const
{
    QList<TilloraCurrencyOption> options;
    // Keeps the order of the settings and leaves out codes that are neither loaded nor built in.
    for (const QString &raw : m_settings.enabledCurrencies) {
        const QString code = raw.trimmed().toUpper();
        const auto loaded = std::find_if(m_options.begin(), m_options.end(),
                                         [&](const auto &o) { return o.code == code; });
        if (loaded != m_options.end()) {
            options.append(*loaded);
        } else if (const auto option = currencyOption(code)) {
            options.append(*option);
        }
    }
    // With nothing usable enabled, the built-in currencies are offered instead of an empty choice.
    if (options.isEmpty()) return TilloraCurrencies::builtIn();
    return options;
}

QList<TilloraCurrencyOption>
AccountsTab::dialogCurrencyOptions(const std::optional<QJsonObject> &row) const
{
    QList<TilloraCurrencyOption> options = enabledCurrencyOptions();
    // A new account has no row, so it gets just the enabled currencies.
    if (!row) return options;
    const QString code = TilloraMoneyAccounts::currencyCode(*row);
    if (code.isEmpty()) return options;
    const bool present =
        std::any_of(options.begin(), options.end(), [&](const auto &o) { return o.code == code; });
    // An account may hold a currency that is no longer enabled; it is put first so that editing
    // can keep it. With USD and EUR enabled and an account in GBP, the list is GBP, USD, EUR.
    if (!present) options.prepend(currencyOptionForDisplay(code));
    return options;
}

QString AccountsTab::accountScopeLabel(const QJsonObject &row) const
{
    if (TilloraMoneyAccounts::isShared(row)) return QStringLiteral("Shared");
    // The name in the row is preferred, then the loaded branch with the same id, and last the bare
    // number, such as "Branch #7". This still works when loadBranches() failed and left m_branches
    // empty.
    const QString name = branchNameFromRow(row);
    if (!name.isEmpty()) return name;
    const auto id = TilloraMoneyAccounts::branchId(row);
    for (const BranchModel &branch : m_branches)
        if (id && branch.id == *id) return branch.displayName();
    return QStringLiteral("Branch #") + (id ? QString::number(*id) : QString());
}

QString AccountsTab::headerNote() const
{
    if (m_showShared) return QStringLiteral("Shared accounts are included in this total.");
    // One hidden account reads "1 shared account hidden from this branch total.", three read "3
    // shared accounts hidden ...".
    const int hidden = hiddenSharedCount();
    return QString::number(hidden) + QStringLiteral(" shared account") +
           (hidden == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" hidden from this branch total.");
}

// ---- Loading ------------------------------------------------------------------------------

QCoro::Task<> AccountsTab::refresh()
{
    QPointer self(this);
    // Taking a new ticket makes the loads already under way stale, so their late replies are
    // dropped instead of mixing with this one.
    const int ticket = m_loads.next();
    m_loading = true;
    render();
    // The order matters: loadFx() reads the base and enabled currencies set here, and the rows
    // come last so that the labels and rates are in place when they are drawn.
    QCoro::Task<> settings = loadCurrencySettings(ticket);
    co_await std::move(settings);
    // After a wait the tab may be gone, so `self` is tested before any member is touched, m_loads
    // included.
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    QCoro::Task<> branches = loadBranches(ticket);
    co_await std::move(branches);
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    QCoro::Task<> rates = loadFx(ticket);
    co_await std::move(rates);
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    QCoro::Task<> rows = fetch(ticket, true);
    co_await std::move(rows);
}

QCoro::Task<> AccountsTab::loadCurrencySettings(int ticket)
{
    QPointer self(this);
    try {
        QCoro::Task<TilloraCurrencyBundle> call = TilloraCurrencies::businessBundle();
        const TilloraCurrencyBundle bundle = co_await std::move(call);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_settings = bundle.settings;
        m_options = bundle.currencies;
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // A failure here does not stop the refresh: the default settings and built-in currencies
        // take over and the accounts still load. The stale check above keeps an old failure from
        // overwriting newer settings.
        m_settings = TilloraBusinessCurrencySettings::defaults();
        m_options = TilloraCurrencies::builtIn();
    }
}

QCoro::Task<> AccountsTab::loadBranches(int ticket)
{
    QPointer self(this);
    try {
        BranchApi api;
        QCoro::Task<BranchSnapshot> call = api.fetchMine();
        const BranchSnapshot snapshot = co_await std::move(call);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_branches = snapshot.branches;
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        // Old branches are dropped on failure; accountScopeLabel() then relies on the row's own
        // name or its id.
        m_branches.clear();
    }
}

QCoro::Task<> AccountsTab::loadFx(int ticket)
{
    QPointer self(this);
    // The base and codes are copied before the first wait, so the whole loop works with one set
    // even if another refresh replaces m_settings meanwhile.
    const QString base = m_settings.baseCurrency.trimmed().toUpper();
    const QStringList codes = m_settings.enabledCurrencies;
    QMap<QString, BaseRate> rates;
    // The base converts to itself at 1, so it needs no request; the loop skips it for that reason.
    rates.insert(base, BaseRate{Decimal::fromInt(1), Decimal::RateDirection::Multiply});
    const AccountsApi api;
    for (const QString &raw : codes) {
        const QString code = raw.trimmed().toUpper();
        if (code.isEmpty() || code == base) continue;
        // Carries a failed request out of the catch block, since C++ does not allow co_await
        // inside a handler. It is also set when the reply isn't an object, but not when an object
        // merely lacks a positive rate.
        bool askInverse = false;
        try {
            QCoro::Task<HttpResponse> call = api.latestRate(base, code);
            const HttpResponse reply = co_await std::move(call);
            const QJsonValue body = reply.json();
            if (body.isObject()) {
                // Units of the code per base unit: a balance divides by it.
                if (const auto rate = positiveRate(body.toObject()))
                    rates.insert(code, BaseRate{*rate, Decimal::RateDirection::Divide});
            } else {
                askInverse = true;
            }
        } catch (...) {
            askInverse = true;
        }
        if (!self) co_return;
        if (!askInverse) continue;
        try {
            // Asked the other way round, the reply gives base units per unit of the code, so a
            // balance is multiplied by it. If this fails too, the code gets no rate and
            // baseValue() gives zero for it.
            QCoro::Task<HttpResponse> call = api.latestRate(code, base);
            const HttpResponse reply = co_await std::move(call);
            const QJsonValue body = reply.json();
            if (body.isObject())
                if (const auto rate = positiveRate(body.toObject()))
                    rates.insert(code, BaseRate{*rate, Decimal::RateDirection::Multiply});
        } catch (...) {
        }
        if (!self) co_return;
    }
    if (!self || !m_loads.isCurrent(ticket)) co_return;
    // The rates are gathered in a local map and replaced in one step, so a render during the loop
    // never sees half of them.
    m_rates = rates;
}

QCoro::Task<> AccountsTab::fetch(int ticket, bool reset)
{
    QPointer self(this);
    m_loading = true;
    // The old error is cleared before render(), which would otherwise go on showing the failure
    // during a retry that has rows.
    m_error = nullptr;
    m_errorText.clear();
    if (reset) {
        // A refresh empties the list, so render() shows the loading panel; loadMore() passes false
        // and keeps the rows in view.
        m_rows.clear();
        m_paging.restart();
    }
    render();
    // Copied before the wait, so the reply is recorded against the page that was asked for.
    const int page = m_paging.page;
    try {
        QCoro::Task<HttpResponse> call = m_api.list(page);
        const HttpResponse reply = co_await std::move(call);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const payments::ListPage read = payments::readListPage(reply);
        // Outside manage mode inactive accounts are dropped here, so a page may add fewer rows
        // than it held, or none, and still have a next one.
        for (const QJsonObject &row : read.rows)
            if (m_config.manageMode || TilloraMoneyAccounts::isActive(row)) m_rows.append(row);
        // The whole list is sorted again, as a new page may hold names that belong between the
        // rows already there.
        applyLocalSort();
        m_paging.read(page, read.hasNext);
    } catch (...) {
        // A failure of an outdated load is ignored, so it can't replace the result of the newer
        // one with an error.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = std::current_exception();
        m_errorText = tilloraErrorMessage(m_error, kLoadFailed);
    }
    // Outdated loads have returned above, so only the current one can end the loading state.
    m_loading = false;
    render();
}

QCoro::Task<> AccountsTab::loadMore()
{
    // Does nothing while a load is running, so a second press asks for no further page, nor when
    // the paging has no page to advance to.
    if (m_loading || !m_paging.advance()) co_return;
    // Part of the same load: a refresh started meanwhile makes its reply stale.
    const int ticket = m_loads.next();
    QCoro::Task<> call = fetch(ticket, false);
    co_await std::move(call);
}

void AccountsTab::applyLocalSort()
{
    // Compares by character code, so "Zoo" comes before "apple"; rows of equal name keep the order
    // they had.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return nameOf(a) < nameOf(b);
    });
}

// ---- Dialogs ------------------------------------------------------------------------------

void AccountsTab::openRow(const QJsonObject &row)
{
    if (m_config.manageMode)
        openEdit(row);
    else
        openTxns(row);
}

QCoro::Task<> AccountsTab::afterSave()
{
    QPointer self(this);
    // Waits for the reload first, so the host's callback runs once the tab's own reload has ended.
    // It runs as well when that reload failed or was overtaken by another.
    QCoro::Task<> reload = refresh();
    co_await std::move(reload);
    if (!self) co_return;
    // The callback is optional, and the host may leave it unset.
    if (m_config.onAccountsChanged) {
        QCoro::Task<> changed = m_config.onAccountsChanged();
        co_await std::move(changed);
    }
}

QCoro::Task<> AccountsTab::openCreate()
{
    QPointer self(this);
    AccountDialog::Fields fields;
    fields.currencyOptions = dialogCurrencyOptions();
    fields.baseCurrency = m_settings.baseCurrency;
    fields.branches = m_branches;
    fields.selectedBranchId = ApiClient::branchId();
    QCoro::Task<std::optional<bool>> dialog = showAccountDialog(this, fields);
    const std::optional<bool> result = co_await std::move(dialog);
    // The dialog may end with no value or with false; only an explicit true counts as saved and
    // leads to a reload.
    if (!self || result != true) co_return;
    QCoro::Task<> after = afterSave();
    co_await std::move(after);
}

// The row is taken by value, so the coroutine keeps its own copy while the dialog is open, even if
// a refresh replaces the model entry that was clicked.
QCoro::Task<> AccountsTab::openEdit(QJsonObject row)
{
    QPointer self(this);
    AccountDialog::Fields fields;
    fields.account = row;
    // Unlike in openCreate(), the row is passed on so that its own currency is among the choices.
    fields.currencyOptions = dialogCurrencyOptions(row);
    fields.baseCurrency = m_settings.baseCurrency;
    fields.branches = m_branches;
    fields.selectedBranchId = ApiClient::branchId();
    QCoro::Task<std::optional<bool>> dialog = showAccountDialog(this, fields);
    const std::optional<bool> result = co_await std::move(dialog);
    if (!self || result != true) co_return;
    QCoro::Task<> after = afterSave();
    co_await std::move(after);
}

// Takes a copy of the row for the same reason as openEdit(), but does not reload the accounts when
// the sheet closes.
QCoro::Task<> AccountsTab::openTxns(QJsonObject row)
{
    QCoro::Task<> sheet = showAccountTxnsSheet(this, row);
    co_await std::move(sheet);
}

// ---- Rendering ----------------------------------------------------------------------------

// The shared toggle's icon and pill in the primary colour when shared accounts are shown, muted
// when they are hidden.
void AccountsTab::paintSharedToggle()
{
    const QColor color = m_showShared ? module_kit::primary() : module_kit::muted();
    m_sharedToggle->setIcon(TilloraIcons::icon(
        m_showShared ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), color, 18));
    // A pill: the radius is half the fixed height (a larger one the style sheet would ignore,
    // drawing square corners). Tinted with the colour when on, outlined in it when off.
    module_kit::themedSheet(m_sharedToggle, [shown = m_showShared] {
        // The colour is read again inside the callback, which captures only the on or off state,
        // so a theme change gives the new theme's colour and not the one current when the sheet
        // was set.
        const QColor color = shown ? module_kit::primary() : module_kit::muted();
        return QStringLiteral("QPushButton#sharedAccountsToggle { color: %1; background: %2; "
                              "border: 1px solid %3; border-radius: %4px; padding: 0 12px 0 10px; }"
                              "QPushButton#sharedAccountsToggle:hover { background: %5; }")
            .arg(color.name(),
                 shown ? module_kit::withAlpha(color, 0.12).name(QColor::HexArgb)
                       : QStringLiteral("transparent"),
                 module_kit::withAlpha(color, shown ? 0.6 : 0.45).name(QColor::HexArgb))
            .arg(kSharedToggleHeight / 2)
            .arg(module_kit::withAlpha(color, shown ? 0.18 : 0.08).name(QColor::HexArgb));
    });
}

// Brings the widgets in line with the current state, so each change of that state is followed by a
// call. It returns early with the loading or failure page, and the model then keeps its former
// entries until rows are shown again.
void AccountsTab::render()
{
    const bool narrow = isNarrow();
    // When narrow, the floating buttons replace the toolbar; embedded there are none, so the
    // toolbar stays at any width.
    m_toolbar->setVisible(!narrow || m_config.embedded);
    if (m_fabRefresh) m_fabRefresh->setVisible(narrow);
    if (m_fabAdd) m_fabAdd->setVisible(narrow);

    const QString base = m_settings.baseCurrency.trimmed().toUpper();
    // Styling the card again polishes its labels anew, which puts back the palette they were
    // first polished with: they take their roles' colours again after it.
    module_kit::styleBox(m_headerCard, 12, {}, {});
    for (QLabel *label : {m_headerTitle, m_headerRight, m_sharedNote}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText,
                     label == m_headerTitle ? module_kit::text() : module_kit::muted());
        label->setPalette(pal);
    }
    // Hidden during a load without rows and after a failure, so no total is shown for accounts
    // that aren't there.
    m_headerCard->setVisible(m_config.showHeader && m_errorText.isEmpty() &&
                             !(m_loading && m_rows.isEmpty()));
    m_headerCard->setMaximumWidth(narrow ? 760 : QWIDGETSIZE_MAX);
    if (m_config.manageMode) {
        m_headerTitle->setText(QStringLiteral("Manage Accounts"));
        // The number of rows loaded so far, not of all accounts on the server.
        m_headerRight->setText(QString::number(m_rows.size()) + QStringLiteral(" accounts"));
        m_headerTotal->hide();
    } else {
        m_headerTitle->setText(QStringLiteral("Money Accounts"));
        m_headerRight->setText(QStringLiteral("Total ") + base);
        m_headerTotal->setText(amountText(base, totalBase()));
        m_headerTotal->show();
    }
    const bool toggle = showSharedToggle();
    m_sharedLine->setVisible(toggle);
    if (toggle) {
        // The button only mirrors m_showShared here; blocking its signals keeps setChecked() from
        // calling setShowShared() in the middle of a render.
        const QSignalBlocker block(m_sharedToggle);
        m_sharedToggle->setChecked(m_showShared);
        m_sharedToggle->setText(m_showShared ? QStringLiteral("Hide shared")
                                             : QStringLiteral("Show shared"));
        paintSharedToggle();
        m_sharedNote->setText(headerNote());
    }

    // A load that still has rows, such as the next page, falls through and leaves the list in
    // view.
    if (m_loading && m_rows.isEmpty()) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    // The failure page covers rows already loaded as well; its retry runs refresh(), which starts
    // over from the first page.
    if (!m_errorText.isEmpty()) {
        m_errorLabel->setMessage(m_errorText);
        m_stack->setCurrentWidget(m_errorLabel);
        return;
    }
    QList<AccountsEntry> entries;
    // Counts accounts across the groups and skips headings: a group of three takes 0, 1 and 2, and
    // the next group starts at 3, so the striping runs on past the heading.
    int stripe = 0;
    for (const AccountBranchGroup &group : accountGroups()) {
        AccountsEntry head;
        head.group = true;
        head.shared = group.shared;
        head.label = group.label;
        head.countText = plural(int(group.rows.size()), QStringLiteral("account"));
        head.totalText = amountText(base, group.total);
        entries.append(head);
        for (const QJsonObject &row : group.rows) {
            AccountsEntry e;
            e.row = row;
            e.shared = TilloraMoneyAccounts::isShared(row);
            e.visual = visualForAccountType(lenient::toString(row.value(QStringLiteral("type"))));
            e.name = lenient::toString(row.value(QStringLiteral("name"))).trimmed();
            // A blank name or code falls back to the default of the account's type.
            if (e.name.isEmpty()) e.name = e.visual.defaultName;
            e.code = lenient::toString(row.value(QStringLiteral("code"))).trimmed();
            if (e.code.isEmpty()) e.code = e.visual.defaultCode;
            const QString code = TilloraMoneyAccounts::currencyCode(row);
            // For an account without a currency the table shows "-", while the cards pass the
            // empty code on and so get the base currency's option.
            const QString tableCode = code.isEmpty() ? QStringLiteral("-") : code;
            e.currency = currencyOptionForDisplay(tableCode);
            e.currencyCode = e.currency.code;
            e.cardCurrency = currencyOptionForDisplay(code);
            e.cardCurrencyCode = code;
            e.scopeLabel = accountScopeLabel(row);
            const Decimal balance = accountBalance(row);
            e.balanceText = amountText(tableCode, balance);
            e.cardBalanceText = amountText(code, balance);
            const Decimal value = baseValue(code, balance);
            e.baseText = amountText(base, value);
            // The card's extra line appears only for a foreign currency with a positive value; a
            // zero value, which also stands for a missing rate, and a negative one leave it out.
            if (code != base && value.isPositive())
                e.cardBaseLine = base + QLatin1Char(' ') + amountText(base, value);
            e.active = TilloraMoneyAccounts::isActive(row);
            e.stripe = stripe++;
            entries.append(e);
        }
    }
    // Comes before the row heights, which are set by row number and need the new rows to exist in
    // the table.
    m_model->setEntries(entries, base);
    for (int r = 0; r < entries.size(); ++r)
        m_table->setRowHeight(r, AccountsDelegate::tableRowHeight(entries.at(r)));
    m_loadMore->setVisible(m_paging.next.has_value());
    m_loadMore->setLoading(m_loading);
    m_stack->setCurrentWidget(m_listView);
    // Comes last, because an embedded list is sized from the entries and row heights just set.
    layoutForWidth();
}

void AccountsTab::layoutForWidth()
{
    const bool narrow = isNarrow();
    // Exactly one of the two views is visible, and only the table needs its columns sized.
    m_table->setVisible(!narrow);
    m_cards->setVisible(narrow);
    if (!narrow) sizeColumns();
    if (m_config.embedded) fitEmbeddedHeight();
}

void AccountsTab::sizeColumns()
{
    // Below this width the columns stop shrinking and the table scrolls sideways instead; a wider
    // viewport is filled.
    const int minimum = m_config.manageMode ? 860 : 1080;
    const int width = qMax(minimum, m_table->viewport()->width());
    double flexTotal = 0;
    for (int c = 0; c < m_model->columnCount(); ++c)
        flexTotal += m_model->flexOf(m_model->columnAt(c));
    // Holds back 54 for a column without flex and shares out the rest. At width 1080 and a flex
    // total of 10 a unit is 102.6, so a column of flex 2 gets 205, its fraction cut off.
    const double unit = (width - 54) / flexTotal;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const double flex = m_model->flexOf(m_model->columnAt(c));
        m_table->setColumnWidth(c, flex > 0 ? int(unit * flex) : 54);
    }
}

void AccountsTab::fitEmbeddedHeight()
{
    // Embedded, the host scrolls: the list takes the height of all its lines.
    QAbstractItemView *view = isNarrow() ? static_cast<QAbstractItemView *>(m_cards) : m_table;
    // Only the table has a header row, so the cards start from zero.
    int height = view == m_table ? m_table->horizontalHeader()->height() : 0;
    for (int r = 0; r < m_model->rowCount(); ++r)
        height +=
            view == m_table ? m_table->rowHeight(r) : m_cardDelegate->cardHeight(m_model->entry(r));
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adds 4 to spare and, for the table, room for its horizontal scroll bar, which would
    // otherwise cover the last row. A 46 header and three rows of 50 make 196, so 200 plus the
    // bar.
    view->setFixedHeight(
        height + 4 + (view == m_table ? m_table->horizontalScrollBar()->sizeHint().height() : 0));
}

void AccountsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool narrowNow = event->size().width() < kNarrowBreakpoint;
    // An old width below zero means there was no earlier size; it would count as narrow here, so
    // the test below checks for it and renders in that case.
    const bool narrowBefore = event->oldSize().width() < kNarrowBreakpoint;
    // Crossing the breakpoint changes the toolbar, floating buttons and header, which takes a full
    // render; other resizes only fit the columns and heights.
    if (narrowNow != narrowBefore || event->oldSize().width() < 0)
        render();
    else
        layoutForWidth();
    // The floating buttons are in no layout, so they are placed by hand on each resize.
    if (m_fabRefresh) {
        const int right = width() - 16;
        const int bottom = height() - 16;
        int y = bottom;
        if (m_fabAdd) {
            m_fabAdd->move(right - 56, bottom - 56);
            m_fabAdd->raise();
            // Leaves a gap of 12 between the refresh button and the add button below it.
            y = bottom - 56 - 12;
        }
        // The 8 centres the 40 wide button over the 56 wide one. In a tab of 400 by 600 the add
        // button sits at 328, 528 and this one at 336, 476, both centred on 356.
        m_fabRefresh->move(right - 40 - (m_fabAdd ? 8 : 0), y - 40);
        m_fabRefresh->raise();
    }
}

} // namespace mirvanto

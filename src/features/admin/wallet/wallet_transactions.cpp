/*
 * Runs the filters sheet and the paged transactions list. A choice made in the sheet becomes a
 * WalletTxnFilters, which is turned into one WalletTxnQuery for each page requested. fetch() and
 * refreshLive() both take a ticket from m_loads before they wait for rows and drop what they read
 * once a newer ticket exists, so the latest request decides what the list holds. Both update
 * m_rows, m_page and m_nextPage, and render() then carries that state to the model and the
 * buttons. A coroutine that touches the tab after a wait tests a QPointer first, as the tab can be
 * destroyed meanwhile.
 */
#include "features/admin/wallet/wallet_transactions.h"

#include "features/admin/payments/models/payments_format.h"
#include "features/admin/wallet/wallet_clock.h"
#include "features/admin/wallet/wallet_format.h"
#include "features/admin/wallet/wallet_kit.h"
#include "features/admin/wallet/wallet_rows.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_floating_button.h"
#include "shared/ui/tillora_icons.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/ui/tillora_text_field.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>

namespace mirvanto {

// ---- Filters ------------------------------------------------------------------------------

WalletTxnQuery WalletTxnFilters::query(int page) const
{
    // With account 7 and mode "IN" the query carries account 7 and toAccount 7. With no account
    // chosen, "IN" only copies an empty optional and asks for the same rows as "ALL".
    WalletTxnQuery q;
    q.page = page;
    q.account = account;
    if (mode == QStringLiteral("IN")) q.toAccount = account;
    if (mode == QStringLiteral("OUT")) q.fromAccount = account;
    if (mode == QStringLiteral("TRANSFER")) q.txnType = QStringLiteral("TRANSFER");
    q.search = search;
    return q;
}

WalletFiltersDialog::WalletFiltersDialog(QWidget *context, const QList<QJsonObject> &accounts,
                                         WalletTxnFilters filters)
    : TilloraDialogShell(context)
{
    setObjectName(QStringLiteral("walletFilters"));
    setCardRadius(20);
    setFillWidth(true);
    // A sheet that rises from the window's bottom edge.
    setBottomGap(12);
    // The card is 24 px narrower than the window, up to 520: a window 400 wide gives 376, one 800
    // wide gives 520.
    setMaximumCardSize([](const QSize &window) {
        return QSize(qMin(window.width() - 24, 520), window.height() - 48);
    });
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    column->addWidget(
        wallet::label(QStringLiteral("Filter transactions"), 17, 700, module_kit::text, card()));

    column->addWidget(wallet::label(QStringLiteral("Account"), 12, 600, module_kit::muted, card()));
    m_account = wallet::choiceBox(QStringLiteral("walletFilterAccount"), card());
    // This entry has no item data. filters() relies on that: an invalid currentData() means no
    // account is chosen.
    m_account->addItem(QStringLiteral("All Accounts"));
    for (const QJsonObject &account : accounts) {
        const auto id = payments::idValue(account.value(QStringLiteral("id")));
        // An account without a readable id could not be filtered by, so it gets no entry.
        if (!id) continue;
        m_account->addItem(
            payments::safeStr(account.value(QStringLiteral("name"))) + QStringLiteral(" (") +
                payments::safeStr(account.value(QStringLiteral("currency"))) + QStringLiteral(")"),
            QVariant::fromValue(*id));
    }
    column->addWidget(m_account);

    column->addWidget(wallet::label(QStringLiteral("Mode"), 12, 600, module_kit::muted, card()));
    m_mode = wallet::choiceBox(QStringLiteral("walletFilterMode"), card());
    m_mode->addItem(QStringLiteral("All"), QStringLiteral("ALL"));
    m_mode->addItem(QStringLiteral("Incoming"), QStringLiteral("IN"));
    m_mode->addItem(QStringLiteral("Outgoing"), QStringLiteral("OUT"));
    m_mode->addItem(QStringLiteral("Transfers"), QStringLiteral("TRANSFER"));
    column->addWidget(m_mode);

    TilloraTextField::Options options;
    options.hint = QStringLiteral("Search ref or note");
    options.prefixIcon = new QLabel(TilloraIcons::glyph(QStringLiteral("search")));
    options.prefixIcon->setFont(TilloraIcons::font(18));
    m_search = new TilloraTextField(options, card());
    m_search->setObjectName(QStringLiteral("walletFilterSearch"));
    connect(m_search, &TilloraTextField::submitted, this, [this] { accept(); });
    column->addWidget(m_search);

    auto *actions = new QHBoxLayout;
    auto *clearButton = new TilloraButton(
        QStringLiteral("Clear"), [this] { clear(); }, TilloraButtonVariant::ghost);
    clearButton->setObjectName(QStringLiteral("walletFilterClear"));
    actions->addWidget(clearButton);
    actions->addStretch(1);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [this] { reject(); }, TilloraButtonVariant::outline);
    cancel->setObjectName(QStringLiteral("walletFilterCancel"));
    actions->addWidget(cancel);
    auto *apply = new TilloraButton(
        QStringLiteral("Apply"), [this] { accept(); }, TilloraButtonVariant::primary);
    apply->setObjectName(QStringLiteral("walletFilterApply"));
    actions->addWidget(apply);
    column->addLayout(actions);

    // The working copy starts from the filters in force.
    int accountIndex = 0;
    // Starts at 1 because entry 0 has no data. If the account in force is not in the list, the box
    // stays on "All Accounts", and "Apply" then returns filters without an account.
    for (int i = 1; i < m_account->count(); ++i)
        if (filters.account && m_account->itemData(i).toLongLong() == *filters.account)
            accountIndex = i;
    m_account->setCurrentIndex(accountIndex);
    // findData() gives -1 for a mode the box does not offer; that falls back to "All".
    const int modeIndex = m_mode->findData(filters.mode);
    m_mode->setCurrentIndex(modeIndex < 0 ? 0 : modeIndex);
    m_search->setText(filters.search);
}

WalletTxnFilters WalletFiltersDialog::filters() const
{
    WalletTxnFilters f;
    const QVariant account = m_account->currentData();
    if (account.isValid()) f.account = account.toLongLong();
    const QString mode = m_mode->currentData().toString();
    f.mode = mode.isEmpty() ? QStringLiteral("ALL") : mode;
    f.search = m_search->text().trimmed();
    return f;
}

void WalletFiltersDialog::clear()
{
    // Only the fields change here. The tab keeps its filters until the sheet is accepted.
    m_account->setCurrentIndex(0);
    m_mode->setCurrentIndex(0);
    m_search->setText(QString());
}

// ---- Tab ----------------------------------------------------------------------------------

WalletTransactionsTab::WalletTransactionsTab(WalletClock &clock, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("walletTransactionsTab"));
    // The callbacks below are handed to other objects, so they reach the tab through this pointer
    // and do nothing once it is gone.
    QPointer self(this);
    m_pages = wallet::listPages(
        this, QStringLiteral("Could not load transactions"), QStringLiteral("walletTransactions"),
        [this] { fetch(true); }, QMargins(12, 4, 12, 0));
    QVBoxLayout *column = m_pages.column;
    m_model = new WalletRowsModel(WalletRowsModel::Kind::Named, this);
    m_list = makeWalletRowsView(m_model, new WalletRowDelegate(), m_pages.list);
    m_list->setObjectName(QStringLiteral("walletTransactions"));
    TilloraPullRefresh::install(
        m_list,
        [self] {
            if (self) self->fetch(true);
        },
        [self] { return self && self->m_loading; });
    column->addWidget(m_list, 1);
    m_more = wallet::loadMoreButton(QStringLiteral("walletTransactionsMore"), [self] {
        if (self) self->loadMore();
    });
    column->addWidget(m_more, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    m_filtersButton = new TilloraFloatingButton(
        QString(), QStringLiteral("tune"), 44,
        [self] {
            if (self) self->openFilters();
        },
        this);
    m_filtersButton->setObjectName(QStringLiteral("walletFiltersButton"));
    m_filtersButton->setToolTip(QStringLiteral("Filters"));

    clock.every(this, kPollMs, [self] {
        if (self) self->refreshLive();
    });
    // m_loading starts as true with no rows, so this first render asks for the loading state. It
    // also holds back polls and loadMore() until the first fetch() has ended. QCoro tasks start
    // eagerly: start() runs up to its first wait here, and dropping the returned task does not
    // cancel it.
    render();
    start();
}

QCoro::Task<> WalletTransactionsTab::start()
{
    QPointer self(this);
    // Accounts come first so that the names are there when the first rows are shown.
    // loadAccounts() swallows its own failures, so the rows are loaded either way.
    QCoro::Task<> accounts = loadAccounts();
    co_await std::move(accounts);
    if (!self) co_return;
    QCoro::Task<> rows = fetch(true);
    co_await std::move(rows);
}

QCoro::Task<> WalletTransactionsTab::loadAccounts()
{
    QPointer self(this);
    try {
        QCoro::Task<HttpResponse> call = m_api.listAccounts();
        const HttpResponse reply = co_await std::move(call);
        if (!self) co_return;
        // Assigned only after the reply was read, so a failed call leaves the former accounts in
        // place.
        m_accounts = payments::readListPage(reply).rows;
        m_model->setAccounts(m_accounts);
    } catch (...) {
        // Names fall back to "#id"; the next poll asks again.
    }
}

QCoro::Task<> WalletTransactionsTab::fetch(bool reset)
{
    // The next page is refused while a load runs or when none is known, so *m_nextPage below has a
    // value. A reset is let through even during a load and replaces it by taking a newer ticket.
    if (!reset && (m_loading || !m_nextPage)) co_return;
    QPointer self(this);
    const int ticket = m_loads.next();
    const WalletTxnFilters filters = m_filters;
    const int page = reset ? 1 : *m_nextPage;
    m_loading = true;
    m_error.clear();
    // Emptying the rows makes render() ask for the loading state; a further page leaves them in
    // place, so the list stays visible while it loads.
    if (reset) {
        m_rows.clear();
        m_page = 1;
        m_nextPage.reset();
    }
    render();
    try {
        QCoro::Task<HttpResponse> call = m_api.listTransactions(filters.query(page));
        const HttpResponse reply = co_await std::move(call);
        // Only another fetch(true) can have taken a newer ticket here, as refreshLive() does not
        // start during a load. That fetch now owns m_loading, so this one must leave without
        // clearing it.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const payments::ListPage read = payments::readListPage(reply);
        // Appending serves both cases, as a reset has already emptied m_rows. After page 2 with
        // more to come, m_page is 2 and m_nextPage is 3.
        m_rows.append(read.rows);
        m_page = page;
        m_nextPage = read.hasNext ? std::optional<int>(page + 1) : std::nullopt;
    } catch (...) {
        // After a failed further page m_nextPage is unchanged, so the same page can be asked for
        // again. After a failed reset it is empty and the button for more is hidden.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_error = wallet::failureText(std::current_exception());
    }
    m_loading = false;
    render();
}

QCoro::Task<> WalletTransactionsTab::loadMore()
{
    return fetch(false);
}

QCoro::Task<> WalletTransactionsTab::refreshLive()
{
    // A poll gives way to a running load, and a slow poll is not overtaken by the next tick.
    if (m_loading || m_refreshing) co_return;
    QPointer self(this);
    // A load started meanwhile takes a newer ticket: this poll's rows are then dropped.
    const int ticket = m_loads.next();
    // One copy serves the whole poll, so its pages are all asked for with the same filters.
    const WalletTxnFilters filters = m_filters;
    const int upTo = qMax(1, m_page);
    m_refreshing = true;
    // The ticket is already taken, so a load started during this wait also makes the poll's rows
    // stale.
    QCoro::Task<> accounts = loadAccounts();
    co_await std::move(accounts);
    if (!self) co_return;
    try {
        // Pages are gathered apart from m_rows, so a failure or a newer load halfway leaves the
        // shown list untouched.
        QList<QJsonObject> rows;
        int last = 0;
        bool hasNext = false;
        for (int page = 1; page <= upTo; ++page) {
            QCoro::Task<HttpResponse> call = m_api.listTransactions(filters.query(page));
            const HttpResponse reply = co_await std::move(call);
            if (!self) co_return;
            // Leaves the loop, not the coroutine: m_refreshing still has to be cleared below, or
            // no later poll would run.
            if (!m_loads.isCurrent(ticket)) break;
            const payments::ListPage read = payments::readListPage(reply);
            rows.append(read.rows);
            last = page;
            hasNext = read.hasNext;
            // The list may have shrunk: with three pages shown and page 2 now the last, the poll
            // stops there and m_page becomes 2.
            if (!hasNext) break;
        }
        if (m_loads.isCurrent(ticket) && last > 0) {
            m_rows = rows;
            m_page = last;
            m_nextPage = hasNext ? std::optional<int>(last + 1) : std::nullopt;
            // A poll that succeeds also replaces the error left by an earlier failed load.
            m_error.clear();
            render();
        }
    } catch (...) {
        // A failed poll shows no error; the rows stay as they are and the next tick tries again.
        if (!self) co_return;
    }
    m_refreshing = false;
}

QCoro::Task<> WalletTransactionsTab::applyFilters(WalletTxnFilters filters)
{
    // Trimmed here as well, since a caller can pass filters that did not come from the sheet.
    filters.search = filters.search.trimmed();
    m_filters = filters;
    QCoro::Task<> load = fetch(true);
    co_await std::move(load);
}

QCoro::Task<> WalletTransactionsTab::openFilters()
{
    QPointer self(this);
    auto *dialog = new WalletFiltersDialog(this, m_accounts, m_filters);
    auto read = [](WalletFiltersDialog *d) { return d->filters(); };
    QCoro::Task<std::optional<WalletTxnFilters>> closing = awaitDialogResult(dialog, read);
    const std::optional<WalletTxnFilters> chosen = co_await std::move(closing);
    // An empty result leaves both the filters and the list as they are.
    if (!self || !chosen) co_return;
    QCoro::Task<> apply = applyFilters(*chosen);
    co_await std::move(apply);
}

void WalletTransactionsTab::render()
{
    // Loading counts only while there are no rows, so adding a page does not hide the list. The
    // model gets new rows only when showListPage() returns true; otherwise it keeps the old ones.
    if (wallet::showListPage(m_pages, m_loading && m_rows.isEmpty(), m_error))
        m_model->setRows(m_rows);
    m_more->setVisible(m_nextPage.has_value());
    m_more->setEnabled(!m_loading);
    m_filtersButton->raise();
}

void WalletTransactionsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button has no layout, so each resize places it: 44 px in size, 16 px from the right edge
    // and 56 px from the bottom. A tab of 400 x 600 puts it at (340, 500).
    m_filtersButton->move(width() - 16 - 44, height() - 16 - 44 - 40);
    m_filtersButton->raise();
    // The last row scrolls clear of the floating button.
    const QRect list(m_list->mapTo(this, QPoint(0, 0)), m_list->size());
    const QRect button = m_filtersButton->geometry();
    setWalletRowsBottomRoom(m_list, button.intersects(list) ? list.bottom() - button.top() + 8 : 0);
}

} // namespace mirvanto

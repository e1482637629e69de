/*
 * Reads the data behind the expense list page: currency settings, categories, money accounts and
 * the filtered rows. boot runs the chain: currency first, then categories and accounts side by
 * side, then the list, and at last the action the page was opened with. The coroutines hold a
 * QPointer to the page and stop after a wait when the page is gone. A failed lookup read ends in a
 * toast and the chain goes on; a failed list read is kept in m_loadError. The list may be read
 * again while a read is under way, so loadList numbers its reads and lets the newest one win.
 */
#include "features/admin/expenses/expenses_page.h"

#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_ui.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QPointer>
#include <QTimer>

namespace mirvanto {

namespace {

using namespace expense_rows;

} // namespace

// ---- loading ---------------------------------------------------------------------------------

QCoro::Task<> ExpensesPage::boot()
{
    QPointer self(this);
    QCoro::Task<> currency = loadCurrencySettings();
    co_await std::move(currency);
    if (!self) co_return;
    // QCoro tasks start when they are called, so both reads are under way before the first wait.
    // Which one finishes first does not matter, as each fills its own lookups.
    QCoro::Task<> categories = loadCategories();
    QCoro::Task<> accounts = loadAccounts();
    co_await std::move(categories);
    co_await std::move(accounts);
    if (!self) co_return;
    QCoro::Task<> list = loadList();
    co_await std::move(list);
    if (!self) co_return;
    m_booted = true;
    runInitialAction();
}

void ExpensesPage::runInitialAction()
{
    if (m_initialDone || m_o.initialAction == ExpensesInitialAction::none) return;
    // Set before the timer is queued, so a second call queues nothing. The action itself waits for
    // the event loop, and it is spent even when newExpense finds no right to create.
    m_initialDone = true;
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (self->m_o.initialAction == ExpensesInitialAction::newExpense &&
            self->m_o.access.canCreate())
            self->openCreate();
        if (self->m_o.initialAction == ExpensesInitialAction::monthly) self->openRecurringModal();
    });
}

QCoro::Task<> ExpensesPage::loadCurrencySettings()
{
    QPointer self(this);
    try {
        QCoro::Task<TilloraCurrencyBundle> reading = TilloraCurrencies::businessBundle();
        const TilloraCurrencyBundle bundle = co_await std::move(reading);
        if (!self) co_return;
        const TilloraBusinessCurrencySettings &s = bundle.settings;
        QString base = s.baseCurrency.trimmed().toUpper();
        if (base.isEmpty()) base = TilloraBusinessCurrencySettings::defaults().baseCurrency;
        QStringList enabled;
        // Codes are trimmed, upper-cased and taken once, in their order. With base USD, " eur",
        // "EUR" and "" give EUR alone, and USD is then put in front; an empty list becomes just
        // USD.
        for (const QString &code : s.enabledCurrencies) {
            const QString c = code.trimmed().toUpper();
            if (!c.isEmpty() && !enabled.contains(c)) enabled << c;
        }
        if (enabled.isEmpty()) enabled << base;
        if (!enabled.contains(base)) enabled.prepend(base);
        m_lookups.baseCurrency = base;
        m_lookups.enabledCurrencies = enabled;
        m_secondary = s.secondaryCurrency;
        m_symbols = s.currencySymbols;
        m_baseSymbol = s.baseCurrencySymbol;
        m_rates.base = base;
        // The base needs no rate against itself.
        m_rates.rates.remove(base);
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Load currency settings failed: ") +
                  expenses_ui::errorText(std::current_exception()),
              int(TilloraMessageType::warning));
    }
}

QCoro::Task<> ExpensesPage::loadCategories()
{
    QPointer self(this);
    try {
        QCoro::Task<QList<QJsonObject>> reading = m_api.categories();
        QList<QJsonObject> categories = co_await std::move(reading);
        if (!self) co_return;
        m_lookups.categories = std::move(categories);
        refreshToolbar();
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Load categories failed: ") +
              expenses_ui::errorText(std::current_exception()));
    }
}

QCoro::Task<> ExpensesPage::loadAccounts()
{
    QPointer self(this);
    try {
        QCoro::Task<QList<QJsonObject>> reading = m_api.moneyAccounts();
        QList<QJsonObject> accounts = co_await std::move(reading);
        if (!self) co_return;
        // Copied here and moved on the next line; the other way round the lookups would get an
        // emptied list.
        m_lookups.accounts = accounts;
        m_rates.accounts = std::move(accounts);
        refreshToolbar();
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Load accounts failed: ") +
              expenses_ui::errorText(std::current_exception()));
    }
}

QCoro::Task<> ExpensesPage::loadMissingLookups()
{
    QPointer self(this);
    if (m_lookups.categories.isEmpty()) {
        QCoro::Task<> reading = loadCategories();
        co_await std::move(reading);
        if (!self) co_return;
    }
    if (m_lookups.accounts.isEmpty()) {
        QCoro::Task<> reading = loadAccounts();
        co_await std::move(reading);
    }
}

QCoro::Task<> ExpensesPage::loadList()
{
    QPointer self(this);
    // A later call makes this ticket stale, and a stale reply returns before it touches rows,
    // error or m_loading, which then belong to the newer read.
    const int ticket = m_loads.next();
    ++m_loadCount;
    m_loading = true;
    m_loadError.clear();
    refreshSummary();
    refreshList();
    ExpensesListQuery q;
    q.from = m_from;
    q.to = m_to;
    q.status = m_status;
    q.q = m_search.trimmed();
    q.categoryId = m_category;
    q.payFromAccountId = m_account;
    if (const ExpensesCurrencyData money = ExpensesCurrency::of(this); money.loaded())
        q.baseCurrency = money.baseCurrencyLabel();
    try {
        QCoro::Task<QList<QJsonObject>> reading = m_api.list(q);
        QList<QJsonObject> rows = co_await std::move(reading);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_rows = sortedByDate(std::move(rows));
        // The new rows may fill fewer pages than the old ones, so the view goes back to the first.
        m_page = 1;
        m_loading = false;
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_loading = false;
        // m_rows and m_page keep what the last good read left.
        m_loadError = expenses_ui::errorText(std::current_exception());
    }
    refreshSummary();
    refreshList();
    Q_EMIT loaded();
}

} // namespace mirvanto

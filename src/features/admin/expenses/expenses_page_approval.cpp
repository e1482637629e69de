/*
 * Approves expenses and, for rows that move money, collects the payment first. approveRow checks
 * permission, id and a per-row key, then runApproval either sends a product or service row
 * straight to its own API call or opens the payment note dialog, whose submit callback leads to
 * sendApproval. These steps share the rates in m_rates and the accounts in m_lookups, both loaded
 * on demand, so ensureRate has to finish before an amount is converted. The page can be destroyed
 * while a reply is pending, so the coroutines hold a QPointer to it and test that before touching
 * members again.
 */
#include "features/admin/expenses/expenses_page.h"

#include "core/utils/lenient.h"
#include "features/admin/expenses/expense_create_dialogs.h"
#include "features/admin/expenses/expenses_currency.h"
#include "features/admin/expenses/expenses_ui.h"
#include "features/admin/expenses/models/expense_rows_model.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_money_accounts.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_account_entries.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_dialog.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QFrame>
#include <QPointer>

namespace mirvanto {

namespace {

using namespace expense_rows;

} // namespace

// Clamps the currency's decimal places to the range 0 to 4, so an odd table value can't ask for a
// negative or very long fraction. The symbol is left to moneyText, which makes this text usable in
// the dialog's amount input as well.
QString ExpensesPage::formatMoney(Decimal amount, const QString &code)
{
    const int decimals = qBound(0, TilloraCurrencies::decimalPlacesFor(code), 4);
    return amount.groupedFixed(decimals);
}

// Normalizes the code first, so that the symbol lookup, the fallback and the decimal count all
// work from the same key. A symbol that is missing or only spaces gives way to the code: 5 in a
// two-decimal currency XYZ without a symbol reads "XYZ 5.00".
QString ExpensesPage::moneyText(Decimal amount, const QString &code) const
{
    const QString c = m_rates.normalize(code);
    // The business's symbol, else the code itself.
    QString symbol = m_symbols.value(c).trimmed();
    if (symbol.isEmpty()) symbol = c;
    return symbol + QLatin1Char(' ') + formatMoney(amount, c);
}

// Makes a rate available in m_rates for later conversions, and returns at once for the base
// currency or a rate already held. When the reply carries no rate, nothing is stored and the
// caller isn't told, so callers have to test the result of the conversion itself. The code is
// taken by value because a reference could dangle once the coroutine suspends.
QCoro::Task<> ExpensesPage::ensureRate(QString code)
{
    QPointer self(this);
    const QString c = m_rates.normalize(code);
    if (c == m_rates.base || m_rates.rateFor(c)) co_return;
    QCoro::Task<std::optional<QJsonObject>> reading = m_api.latestFxRate(m_rates.base, c);
    const auto reply = co_await std::move(reading);
    if (!self) co_return;
    if (const auto rate = ExpensesApi::rateOf(reply)) m_rates.rates.insert(c, *rate);
}

// Answers with a QVariant holding the account's JSON object, the same form the dialog callbacks in
// runApproval unpack. An invalid QVariant means that there was nothing to choose from, no choice
// was made or the page is gone.
QCoro::Task<QVariant> ExpensesPage::chooseAccount()
{
    QPointer self(this);
    if (m_lookups.accounts.isEmpty()) {
        QCoro::Task<> reading = loadAccounts();
        co_await std::move(reading);
    }
    if (!self) co_return QVariant();
    if (m_lookups.accounts.isEmpty()) {
        toast(QStringLiteral("No payment account is available."), int(TilloraMessageType::warning));
        co_return QVariant();
    }
    QList<QJsonObject> active;
    for (const QJsonObject &a : m_lookups.accounts)
        if (TilloraMoneyAccounts::isActive(a)) active << a;
    if (active.isEmpty()) {
        toast(QStringLiteral("No active payment account is available."),
              int(TilloraMessageType::warning));
        co_return QVariant();
    }
    // The lines follow the order of active, because the selector answers with an index that is
    // looked up in active again. An answer of 2 means the third active account, so neither list
    // may be sorted or filtered on its own.
    QList<tillora_accounts::AccountLine> lines;
    for (const QJsonObject &a : active)
        lines.push_back({paymentAccountLabel(a), accountBalanceText(a),
                         m_rates.accountCurrency(asInt(a.value(QStringLiteral("id"))))});
    QCoro::Task<std::optional<int>> choosing = tillora_accounts::selectAccount(
        this, lines, QStringLiteral("expenseSelectAccount"), QStringLiteral("expenseAccountList"));
    const std::optional<int> picked = co_await std::move(choosing);
    if (!self || !picked || *picked < 0 || *picked >= active.size()) co_return QVariant();
    co_return QVariant(active.at(*picked));
}

QString ExpensesPage::paymentAccountLabel(const QJsonObject &account)
{
    const QString name = accountName(account);
    return name.trimmed().isEmpty() ? QStringLiteral("Select account") : name;
}

QString ExpensesPage::accountBalanceText(const QJsonObject &account) const
{
    // The balance the approval checks payments against, in the account's own currency.
    return QStringLiteral("Balance ") +
           moneyText(TilloraMoneyAccounts::balance(account),
                     m_rates.accountCurrency(asInt(account.value(QStringLiteral("id")))));
}

bool ExpensesPage::isApproving(const QJsonObject &row) const
{
    return m_approving.contains(approvalKey(row));
}

// Combines the source with the id, so that rows from different sources with the same id count as
// separate approvals. A source "product" with id 7 gives "product:7".
QString ExpensesPage::approvalKey(const QJsonObject &row)
{
    return lenient::textForm(row.value(QStringLiteral("_expense_source"))).trimmed() +
           QLatin1Char(':') + QString::number(asInt(row.value(QStringLiteral("id"))));
}

// Holds the row's key in m_approving for the whole of runApproval. The key goes in before the
// first co_await, so a second tap in the meantime stops at the contains check. Refused approvals
// are caught further down and end as a normal return, so the key is removed after them too.
QCoro::Task<> ExpensesPage::approveRow(QJsonObject row)
{
    if (!m_o.access.canApprove()) {
        toast(QStringLiteral("You do not have permission to approve expenses."),
              int(TilloraMessageType::warning));
        co_return;
    }
    const qint64 id = asInt(row.value(QStringLiteral("id")));
    if (id <= 0) co_return;
    // One approval per expense at a time: its control stays busy until the server answers.
    const QString key = approvalKey(row);
    if (m_approving.contains(key)) co_return;
    QPointer self(this);
    m_approving.insert(key);
    refreshList();
    QCoro::Task<> approving = runApproval(row, id);
    co_await std::move(approving);
    if (!self) co_return;
    m_approving.remove(key);
    refreshList();
}

// Splits on isMoney. Product and service rows are approved by their own call with sourceId instead
// of the row's id. A money row needs accounts, then the rate of the expense, then the rate of the
// preferred account, and only then the dialog; the early returns before the dialog send nothing.
QCoro::Task<> ExpensesPage::runApproval(QJsonObject row, qint64 id)
{
    QPointer self(this);
    if (!isMoney(row)) {
        // m_busy covers only the server call: it is cleared before the list is loaded again, and
        // the catch branch clears it too, so a failure can't leave the page busy.
        m_busy = true;
        try {
            if (isProduct(row)) {
                QCoro::Task<> call = m_api.approveProductExpense(sourceId(row));
                co_await std::move(call);
            } else {
                QCoro::Task<> call = m_api.approveServiceExpense(sourceId(row));
                co_await std::move(call);
            }
            if (!self) co_return;
            m_busy = false;
            QCoro::Task<> reload = loadList();
            co_await std::move(reload);
            if (!self) co_return;
            toast(QStringLiteral("Expense approved."), int(TilloraMessageType::success));
        } catch (...) {
            if (!self) co_return;
            m_busy = false;
            // C++ does not allow co_await inside a catch block, so the loadList below is started
            // without waiting for it.
            toast(expenses_ui::errorText(std::current_exception()), int(TilloraMessageType::error));
            // The server may have kept it: show what it has now.
            loadList();
        }
        co_return;
    }

    if (m_lookups.accounts.isEmpty()) {
        QCoro::Task<> reading = loadAccounts();
        co_await std::move(reading);
    }
    if (!self) co_return;
    if (m_lookups.accounts.isEmpty()) {
        toast(QStringLiteral("No payment account is available."), int(TilloraMessageType::warning));
        co_return;
    }
    // The expense keeps its own currency; without its rate it cannot be paid.
    const QString currency = currencyOf(row, m_lookups);
    QCoro::Task<> firstRate = ensureRate(currency);
    co_await std::move(firstRate);
    if (!self) co_return;
    // The optional itself is tested, not the amount: an empty result means that the currency still
    // has no rate after ensureRate, while a converted zero would pass.
    const auto baseAmount = m_rates.nativeToBase(currency, nativeAmount(row));
    if (!baseAmount) {
        toast(QStringLiteral("Missing FX rate for ") + currency + QLatin1Char('.'),
              int(TilloraMessageType::warning));
        co_return;
    }
    // The choice of account depends on the base amount, so it can only follow the first rate. The
    // account's currency may differ from the expense's, hence the second ensureRate; if that rate
    // stays unknown, the opening entry below starts from a default Decimal.
    const std::optional<QJsonObject> preferred = m_rates.preferredAccount(row, *baseAmount);
    const QString preferredCurrency = m_rates.accountCurrency(
        preferred ? std::optional(asInt(preferred->value(QStringLiteral("id")))) : std::nullopt);
    QCoro::Task<> secondRate = ensureRate(preferredCurrency);
    co_await std::move(secondRate);
    if (!self) co_return;

    PaymentNoteEditorOptions o;
    // Accounts travel through the dialog as QVariants. In these callbacks an invalid one stands
    // for no account and gives the base currency, an empty id, the "Select account" label and an
    // empty subtitle. An id below 1 is reported as no id as well.
    const auto accountOf = [](const QVariant &v) { return v.value<QJsonObject>(); };
    o.accountCurrency = [this, accountOf](const QVariant &v) {
        if (!v.isValid()) return m_rates.base;
        return m_rates.accountCurrency(asInt(accountOf(v).value(QStringLiteral("id"))));
    };
    o.accountId = [accountOf](const QVariant &v) -> QVariant {
        const qint64 id = v.isValid() ? asInt(accountOf(v).value(QStringLiteral("id"))) : 0;
        return id >= 1 ? QVariant(id) : QVariant();
    };
    o.accountLabel = [accountOf](const QVariant &v) {
        return v.isValid() ? paymentAccountLabel(accountOf(v)) : QStringLiteral("Select account");
    };
    o.accountSubtitle = [this, accountOf](const QVariant &v) -> std::optional<QString> {
        if (!v.isValid()) return QString();
        return accountBalanceText(accountOf(v));
    };
    o.amountInputText = [](const Decimal &amount, const QString &code) {
        return formatMoney(amount, code);
    };
    o.moneyText = [this](const Decimal &amount, const QString &code) {
        return moneyText(amount, code);
    };
    o.baseCurrency = m_rates.base;
    o.availableBase = *baseAmount;
    // The dialog passes the amount first while the m_rates converters take the currency first, so
    // this callback and the next swap their arguments.
    o.baseToNative = [this](const Decimal &base, const QString &code) {
        return m_rates.baseToNative(code, base);
    };
    o.nativeToBase = [this](const Decimal &amount, const QString &code) {
        return m_rates.nativeToBase(code, amount);
    };
    o.ensureFxRate = [self](QString code) -> QCoro::Task<> {
        if (!self) co_return;
        QCoro::Task<> loading = self->ensureRate(code);
        co_await std::move(loading);
    };
    o.chooseAccount = [self]() -> QCoro::Task<QVariant> {
        if (!self) co_return QVariant();
        QCoro::Task<QVariant> choosing = self->chooseAccount();
        co_return co_await std::move(choosing);
    };
    o.zeroDecimalCurrency = [this](const QString &code) {
        return TilloraCurrencies::decimalPlacesFor(m_rates.normalize(code)) == 0;
    };
    // With a preferred account the dialog opens with one entry for the full amount in that
    // account's currency. If 100 in base equals 90 there, the entry starts at 90.
    if (preferred) {
        o.fallbackAccount = QVariant::fromValue(*preferred);
        PaymentNoteDraftEntry entry;
        entry.account = QVariant::fromValue(*preferred);
        entry.currency = preferredCurrency;
        entry.amount = m_rates.baseToNative(preferredCurrency, *baseAmount).value_or(Decimal());
        o.initialEntries = {entry};
    }
    o.initialFullPaid = true;
    o.initialReference = lenient::textForm(row.value(QStringLiteral("reference")));
    o.title = QStringLiteral("Expense Payment Note");
    o.referenceHint = QStringLiteral("Receipt, vendor invoice, or mobile reference...");
    o.primaryLabel = QStringLiteral("Approve & Pay");
    o.primaryIcon = QStringLiteral("payments");
    o.secondaryLabel = QStringLiteral("Approve Default");
    o.secondaryIcon = QStringLiteral("check_circle");
    // The dialog stays open and busy while the approval is sent, and keeps its rows when the
    // server refuses it, so a split payment is never typed twice.
    o.remainderCovers = true;
    o.submit = [self, id](PaymentNoteEditorResult result) -> QCoro::Task<bool> {
        if (!self) co_return false;
        QCoro::Task<bool> sending = self->sendApproval(id, std::move(result));
        co_return co_await std::move(sending);
    };
    QCoro::Task<std::optional<PaymentNoteEditorResult>> asking =
        showPaymentNoteEditorDialog(this, std::move(o));
    const std::optional<PaymentNoteEditorResult> result = co_await std::move(asking);
    if (!self || !result) co_return;
    QCoro::Task<> reload = loadList();
    co_await std::move(reload);
    if (!self) co_return;
    toast(QStringLiteral("Expense approved."), int(TilloraMessageType::success));
}

// Answers true only when the server call ends without an exception. The primary action carries the
// entered payments; the other one leaves the list empty and sends a different note. The checks run
// before m_busy is set, so their early returns have nothing to undo.
QCoro::Task<bool> ExpensesPage::sendApproval(qint64 id, PaymentNoteEditorResult result)
{
    QPointer self(this);
    const bool primary = result.action == PaymentNoteEditorAction::primary;
    const QString reference = result.reference.trimmed();
    QList<ExpensePayment> payments;
    if (primary) {
        for (const PaymentNoteDraftEntry &entry : result.entries) {
            const qint64 account =
                asInt(entry.account.value<QJsonObject>().value(QStringLiteral("id")));
            const Decimal amount = entry.amount;
            // Entries without an account or without a positive amount are skipped, not refused: 50
            // on account 3 and 0 on account 4 send one payment. If nothing is left, the primary
            // action stops here, since an empty list is what the default approval sends.
            if (account < 1 || !amount.isPositive()) continue;
            payments.push_back({account, amount, m_rates.accountCurrency(account), reference});
        }
        if (payments.isEmpty()) {
            toast(QStringLiteral("Add a payment amount or choose Approve Default."),
                  int(TilloraMessageType::warning));
            co_return false;
        }
        // The formatter is passed in so that amounts in the message can use the page's symbols and
        // decimals.
        const auto problem = m_rates.balanceProblem(
            payments, [this](Decimal a, const QString &c) { return moneyText(a, c); });
        if (problem) {
            toast(*problem, int(TilloraMessageType::warning));
            co_return false;
        }
    }
    m_busy = true;
    try {
        // The reference goes out with each payment and once for the approval as a whole, where
        // blank text becomes nullopt.
        QCoro::Task<> call =
            m_api.approve(id,
                          primary ? QStringLiteral("Expense payment")
                                  : QStringLiteral("Expense approved using default account"),
                          payments, reference.isEmpty() ? std::nullopt : std::optional(reference));
        co_await std::move(call);
        if (!self) co_return false;
        m_busy = false;
        co_return true;
    } catch (...) {
        if (!self) co_return false;
        m_busy = false;
        toast(expenses_ui::errorText(std::current_exception()), int(TilloraMessageType::error));
        // A refused or timed-out approval: the list behind shows what the server kept.
        loadList();
    }
    co_return false;
}

} // namespace mirvanto

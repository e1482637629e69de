// The purchase editor's workflow: approval and receiving, the conversion of an order, payments,
// and the return to draft with its refunds.

#include "core/network/error_message.h"
#include "core/theme/theme_controller.h"
#include "core/utils/lenient.h"
#include "features/admin/purchases/purchase_invoice_create_screen.h"
#include "features/admin/purchases/purchase_invoice_pdf.h"
#include "features/admin/purchases/purchase_payment_rates.h"
#include "features/admin/purchases/purchase_workflow_dialogs.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/user_facing_error.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_toasts.h"

#include <QFrame>
#include <QVBoxLayout>

namespace mirvanto {

using namespace purchase_amounts;

namespace {

// Used as the slack between the refunds entered and the amount paid. Foreign amounts are rounded
// to their currency's decimals, so converting them back to base rarely lands on the exact paid
// figure.
const Decimal kTolerance = Decimal::fromMinorUnits(5, 2); // 0.05 of the base currency

// Reads the exception being handled, so it has to be called inside a catch block. C++ forbids
// co_await in a handler, which is why flows that still have to reload copy this text out first and
// wait after the handler has ended.
QString failureText()
{
    return tilloraErrorMessage(std::current_exception(), QStringLiteral("Network error"));
}

// Packs the account as a JSON object so that the payment dialog can carry it as an opaque value.
// idOfVariant takes the id back out when a row returns, and the account itself is then looked up
// again in m_accounts.
QVariant accountVariant(const PurchaseMoneyAccount &account)
{
    return QVariant(account.toJson());
}

// The account id a dialog row carries (0 for none).
qint64 idOfVariant(const QVariant &v)
{
    return v.isValid() ? qint64(v.toJsonObject().value(QStringLiteral("id")).toDouble()) : 0;
}

} // namespace

// ---- Approval, receiving and conversion --------------------------------------------------------

QCoro::Task<> PurchaseInvoiceCreateScreen::openApproveDialog()
{
    // Approval applies to a saved, still editable invoice. The two flags stop a second workflow
    // from starting while a posting or a return to draft is waiting for the server.
    if (isOrder() || !canEditDraftInvoice() || !m_purchaseId || m_posting || m_returningToDraft)
        co_return;
    // The screen can be destroyed while a coroutine is suspended. QPointer turns null when that
    // happens, so self is tested after a wait before members are touched again.
    QPointer self(this);
    const QList<PurchaseSummaryLine> summary{
        {QStringLiteral("Invoice Total"), displayBaseMoney(invoiceTotalUsd()), {}},
        {QStringLiteral("Already Paid"), displayBaseMoney(paidBaseAmount()), {}},
        {QStringLiteral("Balance"), displayBaseMoney(paymentBalanceBase()),
         ThemeController::palette().secondary}};
    // Receiving along with approval is offered only when the caller allows it and the invoice has
    // lines.
    const bool offer = m_args.canReceive && !allLines().isEmpty();
    auto *dialog = new PurchaseApproveDialog(this, summary, offer, hasInventoryLines());
    auto reading = [](PurchaseApproveDialog *d) { return d->receiveAfter(); };
    QCoro::Task<std::optional<bool>> asking = awaitDialogResult(dialog, reading);
    const std::optional<bool> receive = co_await std::move(asking);
    // This tests whether an answer exists, not what it is. A dismissed dialog gives no value and
    // stops here, while an answer of false goes on and approves without receiving.
    if (!self || !receive) co_return;
    co_await approvePurchase(*receive);
}

// Saves the lines, reloads them, approves, optionally receives, then reloads the purchase and
// refreshes the list. Approval is the dividing point: a failure before it leaves the invoice
// unapproved, while one after it is reported as an approved purchase whose follow-up step failed.
QCoro::Task<> PurchaseInvoiceCreateScreen::approvePurchase(bool receiveAfterApproval)
{
    // Checked again although the opener did so, because the state may have changed while the
    // dialog was open.
    if (!m_purchaseId || m_posting) co_return;
    // Copied so that every request below addresses the same purchase, even if the member changes
    // during a wait.
    const qint64 id = *m_purchaseId;
    QPointer self(this);
    // Blocks the other posting actions until it is cleared at the end. The early returns on a null
    // self leave it alone because the screen that held it is gone.
    m_posting = true;
    refreshEditor();
    bool approved = false;
    bool failed = false;
    QString failure;
    // Names the step now running after approval, and is worded to fit between "Purchase approved,
    // but" and "failed:" in the error text.
    QString stage;
    try {
        // Every line as the user left it, saved lines included, is what gets approved.
        QCoro::Task<> saving = saveLinesFirst();
        co_await std::move(saving);
        if (!self) co_return;
        QCoro::Task<> reloading = reloadItems();
        co_await std::move(reloading);
        if (!self) co_return;
        QCoro::Task<QJsonObject> approving =
            PurchasesApi::approve(id, QStringLiteral("Purchase approved"));
        co_await std::move(approving);
        // Set directly after the reply, before anything else can throw, so that later errors are
        // not reported as a failed approval.
        approved = true;
        if (!self) co_return;
        if (receiveAfterApproval) {
            // Decided after the lines were saved and reloaded, so the wording follows the lines
            // that were approved.
            stage = hasInventoryLines() ? QStringLiteral("receiving the items")
                                        : QStringLiteral("marking it received");
            QCoro::Task<> receiving = PurchasesApi::receiveAll(id);
            co_await std::move(receiving);
            if (!self) co_return;
        }
        stage = QStringLiteral("reloading it");
        co_await loadPurchase(id, false);
        if (!self) co_return;
        stage = QStringLiteral("refreshing the list");
        if (m_args.onChanged) co_await m_args.onChanged();
        if (!self) co_return;
        showTilloraSuccess(this, receiveAfterApproval
                                     ? QStringLiteral("Purchase approved and received.")
                                     : QStringLiteral("Purchase approved."));
    } catch (...) {
        // Nothing is shown from inside the handler, because the branch below has to await a reload
        // and a handler cannot do that.
        failed = true;
        failure = failureText();
    }
    if (!self) co_return;
    if (failed && !approved) {
        showTilloraError(this, QStringLiteral("Approve failed: ") + failure);
    } else if (failed) {
        // The server approved it: the screen shows that, and says what did not follow.
        showTilloraError(this, QStringLiteral("Purchase approved, but ") + stage +
                                   QStringLiteral(" failed: ") + failure);
        // The normal reload may have been skipped by the error, so it is run here to bring the
        // approved status onto the screen.
        co_await loadPurchase(id, false);
        if (!self) co_return;
        if (m_args.onChanged) {
            // The user has already been told what failed, so an error from this refresh is
            // swallowed. Letting it escape would skip the reset of m_posting below and leave the
            // editor blocked.
            try {
                co_await m_args.onChanged();
            } catch (...) {
            }
            if (!self) co_return;
        }
    }
    m_posting = false;
    refreshEditor();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::openReceiveItemsDialog()
{
    // This is the route for a purchase that is received separately from its approval. The
    // conditions are tested before the dialog opens, and receiveItemsOnly tests the id and the
    // posting flag again after it closes.
    if (!canReceiveItemsOnly() || m_posting || m_returningToDraft) co_return;
    QPointer self(this);
    const bool inventory = hasInventoryLines();
    PurchaseChoiceDialog::Options o;
    o.objectName = QStringLiteral("purchaseReceiveDialog");
    o.title = inventory ? QStringLiteral("Receive Items") : QStringLiteral("Mark Received");
    o.icon = QStringLiteral("inventory_2");
    o.text = inventory ? QStringLiteral("Receive all remaining items into inventory?")
                       : QStringLiteral("Mark this fixed asset purchase as received?");
    o.confirmLabel = o.title;
    o.confirmIcon = QStringLiteral("inventory_2");
    o.enabled = !m_posting;
    QCoro::Task<int> asking = awaitDialog(new PurchaseChoiceDialog(this, o));
    const int answer = co_await std::move(asking);
    if (!self || answer != QDialog::Accepted) co_return;
    co_await receiveItemsOnly();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::receiveItemsOnly()
{
    if (!m_purchaseId || m_posting) co_return;
    const qint64 id = *m_purchaseId;
    QPointer self(this);
    // Read before the request and the reload, which may change the lines, so that the success
    // message describes what was just received.
    const bool inventory = hasInventoryLines();
    m_posting = true;
    refreshEditor();
    try {
        QCoro::Task<> receiving = PurchasesApi::receiveAll(id);
        co_await std::move(receiving);
        if (!self) co_return;
        co_await loadPurchase(id, true);
        if (!self) co_return;
        if (m_args.onChanged) co_await m_args.onChanged();
        if (!self) co_return;
        showTilloraSuccess(this, inventory ? QStringLiteral("Items received.")
                                           : QStringLiteral("Purchase marked received."));
    } catch (...) {
        // The handler can report the error itself here because nothing has to be awaited
        // afterwards. After it, control falls through to the flag reset, as it does on success.
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Receive items failed: ") + failureText());
    }
    m_posting = false;
    refreshEditor();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::convertOrderToInvoice()
{
    // Only a saved, editable order can be converted, and m_converting keeps a second click from
    // sending the request twice.
    if (!m_purchaseId || !isOrder() || m_converting || m_args.readOnly) co_return;
    if (allLines().isEmpty()) {
        showTilloraWarning(this,
                           QStringLiteral("Add at least one item before converting to invoice."));
        co_return;
    }
    const qint64 id = *m_purchaseId;
    QPointer self(this);
    m_converting = true;
    refreshEditor();
    try {
        QCoro::Task<> saving = saveLinesFirst();
        co_await std::move(saving);
        if (!self) co_return;
        // Checked a second time because saving can change the lines. Throwing, rather than
        // returning, sends this case through the handler below, so the message is shown and
        // m_converting is cleared.
        if (allLines().isEmpty())
            throw UserFacingError(
                QStringLiteral("Add at least one item before converting to invoice."));
        QCoro::Task<QJsonObject> converting = PurchasesApi::convertOrderToInvoice(id);
        const QJsonObject reply = co_await std::move(converting);
        if (!self) co_return;
        // The reply is applied before the reload, so the screen already acts as an invoice if the
        // reload fails.
        m_purchase = reply;
        m_documentType = QStringLiteral("INVOICE");
        m_status = lenient::toString(reply.value(QStringLiteral("status"))).trimmed().toUpper();
        // The status is compared elsewhere as trimmed upper-case text, so " draft " becomes
        // "DRAFT" above. A reply with an empty status is treated as a draft too.
        if (m_status.isEmpty()) m_status = QStringLiteral("DRAFT");
        co_await loadPurchase(id, true);
        if (!self) co_return;
        if (m_args.onChanged) co_await m_args.onChanged();
        if (!self) co_return;
        // A plain call, not a wait, but the callback may close this screen, so self is tested
        // again before the toast.
        if (m_args.onOrderConverted) m_args.onOrderConverted(id);
        if (!self) co_return;
        showTilloraSuccess(this, QStringLiteral("Purchase order converted to invoice."));
    } catch (...) {
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Convert to invoice failed: ") + failureText());
    }
    m_converting = false;
    refreshEditor();
}

// ---- Money accounts ----------------------------------------------------------------------------

QString PurchaseInvoiceCreateScreen::displayBaseMoney(const Decimal &value) const
{
    return m_currencies.moneyText(value, m_currencies.baseCurrency);
}

// Returns a copy, so the result stays valid if m_accounts is replaced during a later wait. An id
// below 1 stands for no account and is refused without a search.
std::optional<PurchaseMoneyAccount> PurchaseInvoiceCreateScreen::accountById(qint64 id) const
{
    if (id < 1) return std::nullopt;
    for (const PurchaseMoneyAccount &a : m_accounts)
        if (a.id == id) return a;
    return std::nullopt;
}

// An id that matches no account falls back to the base currency, so callers always get a code they
// can format and convert with.
QString PurchaseInvoiceCreateScreen::accountCurrency(std::optional<qint64> id) const
{
    const auto account = id ? accountById(*id) : std::nullopt;
    if (!account) return m_currencies.baseCurrency;
    return m_currencies.normalize(account->currency);
}

// An unknown account counts as having nothing, so validatePaymentBalances refuses any positive
// amount drawn on it.
Decimal PurchaseInvoiceCreateScreen::accountBalance(std::optional<qint64> id) const
{
    const auto account = id ? accountById(*id) : std::nullopt;
    return account ? asDecimal(account->balance) : Decimal();
}

QString PurchaseInvoiceCreateScreen::paymentAccountName(const PurchaseMoneyAccount &account) const
{
    const QString name = !account.name.isEmpty() ? account.name : account.label;
    return name.trimmed().isEmpty() ? QStringLiteral("Select account") : name;
}

// Gives text of the form "name (currency balance)". Currency and balance are looked up again by
// id, so they come from m_accounts and not from the copy passed in.
QString PurchaseInvoiceCreateScreen::paymentAccountLabel(
    const std::optional<PurchaseMoneyAccount> &account) const
{
    if (!account) return QStringLiteral("Select account");
    const QString c = accountCurrency(account->id);
    return paymentAccountName(*account) + QStringLiteral(" (") + c + QLatin1Char(' ') +
           formatMoney(accountBalance(account->id), c) + QLatin1Char(')');
}

// Prefers an account in the invoice currency that covers the invoice, then any in that currency,
// then any that covers it, then the first. With a EUR 100 invoice and accounts USD 500, EUR 40 and
// EUR 150, the EUR 150 one is chosen; without it, EUR 40 wins over USD 500, because a currency
// match ranks above a sufficient balance.
std::optional<qint64> PurchaseInvoiceCreateScreen::defaultPaymentAccountId() const
{
    if (m_accounts.isEmpty()) return std::nullopt;
    const QString invoice = m_currencies.normalize(m_currencyField);
    auto covers = [this](const PurchaseMoneyAccount &a) {
        const QString k = m_currencies.normalize(a.currency);
        // Compares against the whole invoice total converted into the account's currency, not
        // against what is left to pay.
        return asDecimal(a.balance) >= m_currencies.invoiceTotalForCurrency(allLines(), k);
    };
    for (const PurchaseMoneyAccount &a : m_accounts)
        if (m_currencies.normalize(a.currency) == invoice && covers(a)) return a.id;
    for (const PurchaseMoneyAccount &a : m_accounts)
        if (m_currencies.normalize(a.currency) == invoice) return a.id;
    for (const PurchaseMoneyAccount &a : m_accounts)
        if (covers(a)) return a.id;
    return m_accounts.first().id;
}

// Returns the warning to show, or nothing when the accounts can carry the payments. Amounts are
// added up per account first, since several rows may draw on the same one: rows of 60 and 50 each
// fit a balance of 100, but their sum of 110 is refused.
std::optional<QString> PurchaseInvoiceCreateScreen::validatePaymentBalances(
    const QList<PurchasePaymentInput> &inputs) const
{
    // QHash has no fixed order, so this list keeps the accounts in the order they were entered and
    // the warning names the first one that falls short.
    QList<qint64> order;
    QHash<qint64, Decimal> sums;
    for (const PurchasePaymentInput &in : inputs) {
        if (!sums.contains(in.accountId)) order << in.accountId;
        sums[in.accountId] += in.amount;
    }
    for (qint64 id : order) {
        const Decimal balance = accountBalance(id);
        // A payment that uses up the balance exactly is allowed.
        if (balance >= sums.value(id)) continue;
        const QString c = accountCurrency(id);
        return QStringLiteral("Insufficient balance: ") + c + QLatin1Char(' ') +
               formatMoney(balance, c) + QStringLiteral(" / required ") +
               formatMoney(sums.value(id), c);
    }
    return std::nullopt;
}

// Loads the accounts once and then reuses the list. True means the load did not fail, not that
// there are accounts: an empty answer also gives true and is fetched again on the next call, so
// callers test m_accounts themselves. An empty prefix keeps a failure silent.
QCoro::Task<bool> PurchaseInvoiceCreateScreen::ensureMoneyAccounts(const QString &failurePrefix)
{
    if (!m_accounts.isEmpty()) co_return true;
    QPointer self(this);
    try {
        QCoro::Task<QList<PurchaseMoneyAccount>> loading = PurchasesApi::moneyAccounts();
        const QList<PurchaseMoneyAccount> rows = co_await std::move(loading);
        if (!self) co_return false;
        m_accounts = rows;
    } catch (...) {
        if (self && !failurePrefix.isEmpty()) showTilloraError(this, failurePrefix + failureText());
        co_return false;
    }
    co_return true;
}

// Gives no value when loading failed, when there are no accounts, when the chooser was dismissed
// or when the screen has gone, so the caller needs just one test.
QCoro::Task<std::optional<PurchaseMoneyAccount>>
PurchaseInvoiceCreateScreen::chooseAnyPaymentAccount()
{
    QPointer self(this);
    QCoro::Task<bool> loading = ensureMoneyAccounts(QString());
    const bool loaded = co_await std::move(loading);
    if (!self || !loaded) co_return std::nullopt;
    if (m_accounts.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("No payment account is available."));
        co_return std::nullopt;
    }
    // The dialog formats its rows through these callbacks. They hold the guarded pointer instead
    // of this, and fall back to the account's raw fields or empty text once the screen is gone.
    auto *dialog = new PurchaseAccountChooserDialog(
        this, m_accounts,
        [self](const PurchaseMoneyAccount &a) {
            return self ? self->paymentAccountName(a) : a.name;
        },
        [self](const PurchaseMoneyAccount &a) {
            return self ? self->accountCurrency(a.id) : a.currency;
        },
        [self](const PurchaseMoneyAccount &a) {
            return self ? formatMoney(self->accountBalance(a.id), self->accountCurrency(a.id))
                        : QString();
        });
    auto reading = [](PurchaseAccountChooserDialog *d) { return d->chosen(); };
    QCoro::Task<std::optional<PurchaseMoneyAccount>> choosing = awaitDialogValue(dialog, reading);
    std::optional<PurchaseMoneyAccount> chosen = co_await std::move(choosing);
    if (!self) co_return std::nullopt;
    co_return chosen;
}

PaymentNoteEditorOptions
PurchaseInvoiceCreateScreen::paymentDialogOptions(const Decimal &available,
                                                  const std::optional<PurchaseMoneyAccount> &d)
{
    // Everything shared by the payment and the refund dialog is set here; the callers add titles,
    // starting rows and messages. The callbacks outlive this call, so those that need the screen
    // go through self.
    QPointer self(this);
    PaymentNoteEditorOptions o;
    o.accountCurrency = [self](const QVariant &v) {
        if (!self) return QString();
        const qint64 id = idOfVariant(v);
        return self->accountCurrency(id >= 1 ? std::optional<qint64>(id) : std::nullopt);
    };
    // No account is returned as an invalid QVariant and not as 0, so the two cannot be confused.
    o.accountId = [](const QVariant &v) -> QVariant {
        const qint64 id = idOfVariant(v);
        return id >= 1 ? QVariant(id) : QVariant();
    };
    o.accountLabel = [self](const QVariant &v) {
        return self ? self->paymentAccountLabel(self->accountById(idOfVariant(v)))
                    : QStringLiteral("Select account");
    };
    o.amountInputText = [](const Decimal &amount, const QString &code) {
        return formatMoney(amount, code);
    };
    o.currencyDecimals = [](const QString &code) {
        return TilloraCurrencies::decimalPlacesFor(code);
    };
    o.baseCurrency = m_currencies.baseCurrency;
    // The upper limit for the entered rows, in the base currency: the open balance for a payment,
    // the amount paid for a refund.
    o.availableBase = available;
    wirePaymentRates(o, self, &PurchaseInvoiceCreateScreen::m_currencies);
    if (d) o.fallbackAccount = accountVariant(*d);
    // Matches the starting row, which both callers fill with the whole available amount.
    o.initialFullPaid = true;
    o.moneyText = [self](const Decimal &amount, const QString &code) {
        return self ? self->m_currencies.moneyText(amount, code) : QString();
    };
    o.chooseAccount = [self]() -> QCoro::Task<QVariant> {
        if (!self) co_return QVariant();
        QCoro::Task<std::optional<PurchaseMoneyAccount>> choosing = self->chooseAnyPaymentAccount();
        const std::optional<PurchaseMoneyAccount> chosen = co_await std::move(choosing);
        // After the wait only this local value is read, not the captured self, so the result does
        // not depend on the screen or the closure still existing.
        co_return chosen ? accountVariant(*chosen) : QVariant();
    };
    o.zeroDecimalCurrency = [](const QString &code) {
        return TilloraCurrencies::decimalPlacesFor(code) == 0;
    };
    return o;
}

// ---- Payments ----------------------------------------------------------------------------------

PaymentNoteDraftEntry
PurchaseInvoiceCreateScreen::startingEntry(const PurchaseMoneyAccount &account,
                                           const QString &currency, const Decimal &base) const
{
    // Converted and rounded once to the currency's decimals: what the row shows is what posts.
    const Decimal native = m_currencies.baseToNative(currency, base)
                               .value_or(Decimal())
                               .rounded(TilloraCurrencies::decimalPlacesFor(currency));
    // Without a cached rate the row opens with 0. With one, 33.33 in base at a rate of 1.25 is
    // 41.6625, which a currency with two decimals shows and posts as 41.66.
    return PaymentNoteDraftEntry{accountVariant(account), currency, native};
}

// Turns the dialog's rows into payments, in row order. Rows with an unknown account or an amount
// not above zero are skipped without a message, and the warning appears only if no row is left.
std::optional<QList<PurchasePaymentInput>>
PurchaseInvoiceCreateScreen::paymentInputsFromResult(const PaymentNoteEditorResult &result,
                                                     const Decimal &available)
{
    QList<PurchasePaymentInput> inputs;
    Decimal entered;
    for (const PaymentNoteDraftEntry &entry : result.entries) {
        const auto account = accountById(idOfVariant(entry.account));
        const Decimal amount = entry.amount;
        if (!account || !amount.isPositive()) continue;
        // Rows can be in different currencies, so they are summed in base to compare with the
        // available balance. A row whose currency has no rate adds nothing to this sum but is
        // still posted.
        entered +=
            m_currencies.nativeToBase(accountCurrency(account->id), amount).value_or(Decimal());
        inputs << PurchasePaymentInput{account->id, amount, false};
    }
    if (inputs.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Add a payment amount."));
        return std::nullopt;
    }
    // A remainder of up to 0.05 counts as nothing. With 100.00 available, entering 99.96 leaves
    // 0.04 and settles the invoice, while 99.90 leaves 0.10 and does not.
    const bool nothingLeft = purchase_editor::clampPaymentBalance(available - entered).isZero();
    // Payments are posted in list order, so the last one is what completes the invoice and carries
    // the flag. The list cannot be empty here.
    inputs.last().fullPaid = result.fullPaid || nothingLeft;
    return inputs;
}

QCoro::Task<> PurchaseInvoiceCreateScreen::openPaidDialog()
{
    if (isOrder() || !m_args.canPay || !m_purchaseId || m_posting || m_returningToDraft) co_return;
    QPointer self(this);
    QCoro::Task<bool> loading =
        ensureMoneyAccounts(QStringLiteral("Load payment accounts failed: "));
    // The wait finishes before self is tested, since the right side of || runs second. A failed
    // load has already shown its own message.
    if (!co_await std::move(loading) || !self) co_return;
    std::optional<PurchaseMoneyAccount> d;
    if (const auto id = defaultPaymentAccountId()) d = accountById(*id);
    // With no accounts at all d stays empty, and the dialog opens in the base currency without a
    // starting row.
    if (!d && !m_accounts.isEmpty()) d = m_accounts.first();
    const QString c = accountCurrency(d ? std::optional<qint64>(d->id) : std::nullopt);
    // Must come before startingEntry, which converts with the cached rate and would otherwise
    // begin at 0 for a foreign account.
    co_await ensureFxRateForCurrency(c);
    if (!self) co_return;
    const Decimal total = invoiceTotalUsd();
    const Decimal paid = paidBaseAmount();
    const Decimal balance = paymentBalanceBase();
    // An overpaid invoice has a balance below zero, which must not become a negative limit.
    const Decimal available = balance.isPositive() ? balance : Decimal();
    PaymentNoteEditorOptions o = paymentDialogOptions(available, d);
    if (d) o.initialEntries = {startingEntry(*d, c, available)};
    o.title = QStringLiteral("Add Purchase Payment");
    o.referenceHint = QStringLiteral("Supplier receipt or payment reference...");
    o.primaryLabel = QStringLiteral("Save Payment");
    o.primaryIcon = QStringLiteral("payments");
    o.fullPaidLabel = QStringLiteral("Pay remaining");
    o.limitExceededMessage = QStringLiteral("Payment cannot exceed the invoice balance.");
    QList<PurchaseSummaryLine> summary{
        {QStringLiteral("Invoice Total"), displayBaseMoney(total), {}},
        {QStringLiteral("Already Paid"), displayBaseMoney(paid), {}},
        {QStringLiteral("Balance"), displayBaseMoney(balance),
         ThemeController::palette().secondary}};
    const Decimal note =
        m_purchase ? asDecimal(m_purchase->value(QStringLiteral("draft_amount_paid"))) : Decimal();
    // The threshold is 0.005, so leftovers smaller than half a cent do not add a line: 0.004 is
    // left out and 0.01 is shown.
    if (m_status == QStringLiteral("DRAFT") && note > Decimal::fromMinorUnits(5, 3))
        summary << PurchaseSummaryLine{QStringLiteral("Payment Note"), displayBaseMoney(note), {}};
    // The summary is captured by value because the dialog calls this builder later. The figures
    // stay those from when the dialog was opened.
    o.headerBuilder = [summary](std::function<void()>) -> QWidget * {
        return purchaseSummaryBox(summary, nullptr);
    };
    QCoro::Task<std::optional<PaymentNoteEditorResult>> showing =
        showPaymentNoteEditorDialog(this, o);
    const std::optional<PaymentNoteEditorResult> result = co_await std::move(showing);
    if (!self || !result) co_return;
    const auto inputs = paymentInputsFromResult(*result, available);
    if (!inputs) co_return;
    // Checked before anything is posted, so a shortfall on one account holds back the whole set of
    // payments.
    if (const auto warning = validatePaymentBalances(*inputs)) {
        showTilloraWarning(this, *warning);
        co_return;
    }
    co_await savePurchasePayments(*inputs, result->reference);
}

// Posts the payments one after another and counts the successes, so that a failure halfway can be
// told apart from one where nothing was paid. The parameters are taken by value because a
// reference could dangle once the coroutine is suspended.
QCoro::Task<> PurchaseInvoiceCreateScreen::savePurchasePayments(QList<PurchasePaymentInput> inputs,
                                                                QString reference)
{
    if (!m_purchaseId || inputs.isEmpty() || m_posting) co_return;
    const qint64 id = *m_purchaseId;
    // Read before the reload can change the status, since the success message depends on what the
    // invoice was when the payment was made.
    const bool wasDraft = m_status == QStringLiteral("DRAFT");
    QPointer self(this);
    m_posting = true;
    refreshEditor();
    int posted = 0;
    bool failed = false;
    QString failure;
    try {
        // A draft's lines are saved as they stand first, so the payment is made against them.
        if (canEditDraftInvoice()) {
            QCoro::Task<> saving = saveLinesFirst();
            co_await std::move(saving);
            if (!self) co_return;
        }
        QCoro::Task<> reloading = reloadItems();
        co_await std::move(reloading);
        if (!self) co_return;
        const QString ref = reference.trimmed();
        const int count = int(inputs.size());
        for (int n = 0; n < count; ++n) {
            const PurchasePaymentInput &in = inputs.at(n);
            PurchaseCashPayment payment;
            payment.moneyAccount = in.accountId;
            payment.purchaseId = id;
            payment.amount = in.amount;
            // Several payments sharing one reference are numbered to keep them distinct: "TT-77"
            // becomes "TT-77 #1" and "TT-77 #2". A single payment keeps the reference as typed,
            // and an empty one stays empty.
            payment.reference = ref.isEmpty() || count == 1
                                    ? ref
                                    : ref + QStringLiteral(" #") + QString::number(n + 1);
            payment.note = QStringLiteral("Purchase payment");
            payment.fullPaid = in.fullPaid;
            QCoro::Task<QJsonObject> posting = PurchasesApi::postCashPayment(payment);
            // Each reply is awaited before the next payment is sent. An error therefore stops the
            // remaining ones, and the payment flagged as full goes last.
            co_await std::move(posting);
            // Counted only after the reply, so a request that threw is not included.
            ++posted;
            if (!self) co_return;
        }
    } catch (...) {
        failed = true;
        failure = failureText();
    }
    if (!self) co_return;
    // Whatever was posted is shown at once: a retry must not pay it again.
    if (!failed || posted > 0) {
        co_await loadPurchase(id, false);
        if (!self) co_return;
        try {
            if (m_args.onChanged) co_await m_args.onChanged();
        } catch (...) {
            // An earlier posting error keeps its own text. If just the refresh fails, that error
            // is reported together with the count, for example 2 of 2 posted.
            if (!failed) {
                failed = true;
                failure = failureText();
            }
        }
        if (!self) co_return;
    }
    if (!failed) {
        showTilloraSuccess(this, wasDraft
                                     ? QStringLiteral("Payment note saved on invoice.")
                                     : QStringLiteral("Payment transaction saved for approval."));
    } else if (posted > 0) {
        // The arg calls bind to the last literal alone, so a percent sign inside the failure text
        // is not taken for a placeholder.
        showTilloraError(
            this,
            QStringLiteral("Payment failed: ") + failure +
                QStringLiteral(" (%1 of %2 payments were posted.)").arg(posted).arg(inputs.size()));
    } else {
        showTilloraError(this, QStringLiteral("Payment failed: ") + failure);
    }
    m_posting = false;
    refreshEditor();
}

// ---- Return to draft ---------------------------------------------------------------------------

QCoro::Task<> PurchaseInvoiceCreateScreen::openInvoiceSettingsDialog()
{
    // First of up to three prompts: this guard, then the refund rows if something was paid, then
    // the final confirmation. Nothing is sent until the last one is accepted.
    if (isOrder() || m_args.readOnly || !canReturnToDraft() || m_posting || m_addingItems ||
        m_exporting || m_returningToDraft || m_converting)
        co_return;
    QPointer self(this);
    PurchaseChoiceDialog::Options o;
    o.objectName = QStringLiteral("purchaseReturnGuard");
    o.title = QStringLiteral("Return to Draft");
    o.icon = QStringLiteral("undo");
    o.text = QStringLiteral("This action is protected so it is not clicked by mistake.");
    o.cancelLabel = QStringLiteral("Close");
    o.confirmLabel = QStringLiteral("Return to Draft...");
    o.confirmIcon = QStringLiteral("undo");
    o.danger = true;
    QCoro::Task<int> asking = awaitDialog(new PurchaseChoiceDialog(this, o));
    const int answer = co_await std::move(asking);
    if (!self || answer != QDialog::Accepted) co_return;
    co_await openReturnToDraftDialog();
}

QCoro::Task<> PurchaseInvoiceCreateScreen::openReturnToDraftDialog()
{
    // The conditions are tested again because the guard dialog was open in between.
    if (!canReturnToDraft() || m_args.readOnly || m_posting || m_addingItems || m_exporting ||
        m_returningToDraft)
        co_return;
    QPointer self(this);
    QCoro::Task<std::optional<PurchaseReturnRefundPlan>> planning =
        openPurchaseReturnRefundDialog();
    const std::optional<PurchaseReturnRefundPlan> plan = co_await std::move(planning);
    // No plan means the user cancelled or the input was refused. A plan without refunds is a valid
    // answer and goes on to the confirmation, which then shows no amount.
    if (!self || !plan) co_return;
    const bool withRefunds = !plan->refunds.isEmpty();
    auto *dialog = new PurchaseReturnConfirmDialog(
        this, documentNumber(),
        withRefunds ? std::optional<QString>(displayBaseMoney(plan->total)) : std::nullopt);
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int answer = co_await std::move(asking);
    if (!self || answer != QDialog::Accepted) co_return;
    co_await returnToDraft(plan->reference, plan->refunds);
}

// Unlike the choice for payments, balances play no part, because the money comes in. The invoice
// currency is preferred, then the base currency, then the first account.
std::optional<qint64> PurchaseInvoiceCreateScreen::defaultRefundAccountId() const
{
    if (m_accounts.isEmpty()) return std::nullopt;
    const QString invoice = m_currencies.normalize(m_currencyField);
    for (const PurchaseMoneyAccount &a : m_accounts)
        if (m_currencies.normalize(a.currency) == invoice) return a.id;
    for (const PurchaseMoneyAccount &a : m_accounts)
        if (m_currencies.normalize(a.currency) == m_currencies.baseCurrency) return a.id;
    return m_accounts.first().id;
}

// Accepts the rows only as a whole: one missing rate, no usable row or a total that does not match
// the paid amount gives no plan, after a warning that says why.
std::optional<PurchaseReturnRefundPlan>
PurchaseInvoiceCreateScreen::refundPlanFromResult(const PaymentNoteEditorResult &result,
                                                  const Decimal &paid)
{
    PurchaseReturnRefundPlan plan;
    for (const PaymentNoteDraftEntry &entry : result.entries) {
        const auto account = accountById(idOfVariant(entry.account));
        const Decimal amount = entry.amount;
        if (!account || !amount.isPositive()) continue;
        // The account's own currency, not the one the row carries.
        const auto base = m_currencies.nativeToBase(accountCurrency(account->id), amount);
        // A missing rate is refused here instead of counting as zero, since the total could not be
        // compared with the paid amount without it.
        if (!base) {
            showTilloraWarning(this, QStringLiteral("FX rate is required for the selected refund "
                                                    "account."));
            return std::nullopt;
        }
        plan.refunds << PurchasePaymentInput{account->id, amount, false};
        plan.total += *base;
    }
    if (plan.refunds.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Add at least one refund account."));
        return std::nullopt;
    }
    // The difference may go either way. For 100.00 paid, refunds of 60.00 and 39.96 are 0.04 short
    // and pass, while 60.00 and 39.90 are 0.10 short and are refused.
    if ((plan.total - paid).abs() > kTolerance) {
        showTilloraWarning(this, QStringLiteral("Refund total must equal approved payments: ") +
                                     displayBaseMoney(paid) + QStringLiteral("."));
        return std::nullopt;
    }
    plan.reference = result.reference;
    return plan;
}

QCoro::Task<std::optional<PurchaseReturnRefundPlan>>
PurchaseInvoiceCreateScreen::openPurchaseReturnRefundDialog()
{
    const Decimal paid = paidBaseAmount();
    // Nothing was paid, so there is nothing to ask. An empty plan is returned because no value
    // would be read as a cancellation.
    if (!paid.isPositive()) co_return PurchaseReturnRefundPlan{};
    QPointer self(this);
    QCoro::Task<bool> loading =
        ensureMoneyAccounts(QStringLiteral("Load refund accounts failed: "));
    const bool loaded = co_await std::move(loading);
    if (!self || !loaded) co_return std::nullopt;
    if (m_accounts.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("No refund account is available."));
        co_return std::nullopt;
    }
    std::optional<PurchaseMoneyAccount> d;
    if (const auto id = defaultRefundAccountId()) d = accountById(*id);
    // The list was found not to be empty above, so first() is valid here.
    if (!d) d = m_accounts.first();
    const QString c = accountCurrency(d->id);
    // Needed before the starting row is built, as its amount is converted with this rate.
    co_await ensureFxRateForCurrency(c);
    if (!self) co_return std::nullopt;
    PaymentNoteEditorOptions o = paymentDialogOptions(paid, d);
    o.initialEntries = {startingEntry(*d, c, paid)};
    o.title = QStringLiteral("Purchase Return Refund");
    o.referenceHint = QStringLiteral("Supplier refund reference...");
    o.primaryLabel = QStringLiteral("Continue");
    o.primaryIcon = QStringLiteral("keyboard_return");
    o.fullPaidLabel = QStringLiteral("Full refund");
    o.addAnotherLabel = QStringLiteral("Add another refund account");
    o.limitExceededMessage = QStringLiteral("Refund cannot exceed approved purchase payments.");
    o.missingAccountMessage = QStringLiteral("Select an account for each refund.");
    const QString paidText = displayBaseMoney(paid);
    o.headerBuilder = [paidText](std::function<void()>) -> QWidget * {
        return purchaseSummaryBox({{QStringLiteral("Approved Payments"), paidText, {}}}, nullptr,
                                  QStringLiteral("Choose where the supplier refund will be "
                                                 "received."));
    };
    QCoro::Task<std::optional<PaymentNoteEditorResult>> showing =
        showPaymentNoteEditorDialog(this, o);
    const std::optional<PaymentNoteEditorResult> result = co_await std::move(showing);
    if (!self || !result) co_return std::nullopt;
    // The same paid figure served as the dialog's limit and starting amount, so the rows are
    // checked against what the user was shown.
    co_return refundPlanFromResult(*result, paid);
}

QCoro::Task<> PurchaseInvoiceCreateScreen::returnToDraft(QString reference,
                                                         QList<PurchasePaymentInput> refunds)
{
    if (!m_purchaseId || m_returningToDraft) co_return;
    const qint64 id = *m_purchaseId;
    QPointer self(this);
    // A flag of its own, apart from m_posting. The approve, receive, payment and export entry
    // points test it and refuse to start meanwhile.
    m_returningToDraft = true;
    refreshEditor();
    QList<PurchaseRefund> list;
    // Only account and amount are sent; the full-paid flag has no meaning for a refund.
    for (const PurchasePaymentInput &r : refunds)
        list << PurchaseRefund{r.accountId, r.amount};
    try {
        // The refunds travel in the same request as the status change, so there is no count of
        // partly posted items to report, unlike with payments.
        QCoro::Task<> returning = PurchasesApi::returnToDraft(id, list, reference.trimmed());
        co_await std::move(returning);
        if (!self) co_return;
        co_await loadPurchase(id, true);
        if (!self) co_return;
        if (m_args.onChanged) co_await m_args.onChanged();
        if (!self) co_return;
        showTilloraSuccess(this, list.isEmpty()
                                     ? QStringLiteral("Purchase invoice returned to Draft.")
                                     : QStringLiteral("Purchase invoice returned to Draft and "
                                                      "refund posted."));
    } catch (...) {
        if (!self) co_return;
        showTilloraError(this, QStringLiteral("Return to Draft failed: ") + failureText());
    }
    m_returningToDraft = false;
    refreshEditor();
}

// ---- Export ------------------------------------------------------------------------------------

QCoro::Task<> PurchaseInvoiceCreateScreen::exportDocument(bool png)
{
    // The id is required because the document is built from the server's record. One export runs
    // at a time, and none during a return to draft.
    if (!m_purchaseId || m_exporting || m_returningToDraft) co_return;
    const qint64 id = *m_purchaseId;
    QPointer self(this);
    m_exporting = true;
    refreshEditor();
    try {
        // What the server holds, not unsaved edits.
        QCoro::Task<QJsonObject> reading = PurchasesApi::getPurchase(id);
        // Self is not tested between these waits. The export works on local values alone, so it
        // still completes if the screen is closed, and just the messages depend on the screen.
        const QJsonObject record = co_await std::move(reading);
        QCoro::Task<QList<QJsonObject>> itemsCall = PurchasesApi::items(id);
        const QList<QJsonObject> items = co_await std::move(itemsCall);
        QCoro::Task<QList<QJsonObject>> paymentsCall = PurchasesApi::payments(id);
        const QList<QJsonObject> payments = co_await std::move(paymentsCall);
        if (png) {
            QCoro::Task<QString> saving = sharePurchaseInvoicePng(items, payments, record);
            const QString path = co_await std::move(saving);
            if (self) showTilloraSuccess(this, QStringLiteral("PNG saved to ") + path);
        } else {
            QCoro::Task<QString> saving = sharePurchaseInvoicePdf(items, payments, record);
            const QString path = co_await std::move(saving);
            // Shared as a saved file opened in the default viewer; where none opens it, the
            // user is told where it is.
            if (!openLocalFile(path) && self)
                showTilloraInfo(this, QStringLiteral("PDF saved to ") + path);
        }
    } catch (...) {
        if (self)
            showTilloraError(this, (png ? QStringLiteral("PNG") : QStringLiteral("PDF")) +
                                       QStringLiteral(" export failed: ") + failureText());
    }
    // Reached after success and failure alike, so the exporting flag is cleared on both paths.
    if (!self) co_return;
    m_exporting = false;
    refreshEditor();
}

} // namespace mirvanto

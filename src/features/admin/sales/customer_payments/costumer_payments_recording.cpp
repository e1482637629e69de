// The customer payments page's writes: recording a payment through the payment-note dialog
// (its options, the account chooser, the customer header, the posting and the partial-failure
// report) and approving draft groups.

#include "features/admin/sales/customer_payments/costumer_payments_page.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/customer_payments/add_new_costumer_dialog.h"
#include "features/admin/sales/customer_payments/costumer_payments_api.h"
#include "features/admin/sales/customer_payments/costumer_payments_ui.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_choice_dialog.h"
#include "shared/ui/tillora_feedback.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_tap_frame.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace mirvanto {

namespace {

namespace rows = costumer_payment_rows;
using costumer_payments_ui::css;
using costumer_payments_ui::elided;
using costumer_payments_ui::label;
using costumer_payments_ui::muted;
using costumer_payments_ui::twoLines;

// One wording for all three refusals: a save that should also approve, opening the confirmation,
// and the approval run itself.
const QString kNoPermission =
    QStringLiteral("You do not have permission to approve customer payments.");

// A variant that holds no account converts to an empty object, so callers see a missing account as
// an object without an "id" and need no separate null check.
QJsonObject accountOf(const QVariant &account)
{
    return account.value<QJsonObject>();
}

// The amount of an entry as the dialog gave it, read back exactly from its shortest text and
// rounded once, half away from zero, to the decimals its currency is sent with.
Decimal entryAmount(const PaymentNoteDraftEntry &entry)
{
    // The currency comes from the entry's account, not from the entry, so changing the account of
    // a line also changes how its amount is rounded.
    const QString code =
        rows::normalizeCurrencyCode(rows::bucketCurrency(accountOf(entry.account)));
    if (!entry.amount.isValid()) return Decimal::invalid();
    // With two decimals 12.345 becomes 12.35. The clamp keeps the number of places between 0 and 6
    // whatever the currency table returns. The validity check, the posted text and the failure
    // report all go through this function, so they speak of the same figure.
    return entry.amount.rounded(std::clamp(TilloraCurrencies::decimalPlacesFor(code), 0, 6));
}

// A positive balance is what the customer still has to pay, hence the red; a negative one is shown
// in green, and zero takes the ordinary text colour.
QColor balanceColor(const Decimal &value)
{
    if (value.isPositive()) return costumer_payments_ui::balanceRed();
    if (value.isNegative()) return costumer_payments_ui::approvedGreen();
    return OperationsThemeColors::operationsText();
}

} // namespace

// ---- Recording ------------------------------------------------------------------------------

void CostumerPaymentsPage::snack(const QString &text, bool ok)
{
    if (ok)
        showTilloraSuccess(this, text);
    else
        showTilloraError(this, text);
}

void CostumerPaymentsPage::setPaymentError(const QString &message)
{
    // Stored before the rebuild so that the rebuilt view can already show it; the toast then
    // repeats it for someone whose view is covered by a dialog or scrolled away.
    m_error = message;
    rebuild();
    snack(message);
}

// Formats the rounded amount rather than the typed one, so a failure report names the sums that
// were or would have been posted.
QString CostumerPaymentsPage::entryText(const PaymentNoteDraftEntry &entry) const
{
    const QString code =
        rows::normalizeCurrencyCode(rows::bucketCurrency(accountOf(entry.account)));
    return rows::fmtCurrencyMoney(entryAmount(entry), code) + code;
}

// Builds the customer header of the payment dialog. The balance is handed in because the dialog
// passes its own running remainder, while the customer is read from the page at the moment of
// building; a change of customer therefore shows once the header is built again.
QWidget *CostumerPaymentsPage::popupCustomerSelector(std::function<void()> onNewCustomer,
                                                     std::function<void()> onPickCustomer,
                                                     const Decimal &balance, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("popupCustomerSelector"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const auto customer = selectedCustomerRow();
    // Without a customer row there is nothing to show a name or balance for, so a button that
    // opens the picker takes the place of the row, and the balance line below is left out as well.
    if (!customer) {
        auto *select =
            new TilloraButton(QStringLiteral("Select Customer"), onPickCustomer,
                              TilloraButtonVariant::outline, QStringLiteral("person_search"), box);
        select->setObjectName(QStringLiteral("popupSelectCustomer"));
        select->setExpanded(true);
        row->addWidget(select, 1);
    } else {
        auto *who = new TilloraTapFrame(onPickCustomer, box);
        who->setObjectName(QStringLiteral("popupCustomerRow"));
        auto *line = new QHBoxLayout(who);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        const QString name = rows::pickCustomerName(*customer);
        line->addWidget(new TilloraInitialsAvatar(
            rows::paymentInitials(name), 34,
            rows::pickCustomerAvatarUrl(*customer).value_or(QString()), who));
        auto *nameLabel = elided(name, who, 13, 600);
        nameLabel->setObjectName(QStringLiteral("popupCustomerName"));
        line->addWidget(
            twoLines(nameLabel,
                     elided(rows::pickCustomerPhone(*customer), who, 11, 400, module_kit::muted),
                     who),
            1);
        row->addWidget(who, 1);
    }
    // Added after either branch, so a new customer can be created whether or not one is already
    // selected.
    auto *add = new TilloraIconButton(QStringLiteral("person_add"), QStringLiteral("New customer"),
                                      onNewCustomer, box);
    add->setObjectName(QStringLiteral("popupNewCustomer"));
    row->addWidget(add);
    column->addLayout(row);
    if (customer) {
        auto *balanceRow = new QHBoxLayout;
        balanceRow->addWidget(muted(QStringLiteral("Balance"), box, 11));
        balanceRow->addStretch(1);
        auto *value = label(rows::displayBaseMoney(TilloraCurrencyDisplay::of(this), balance), 13,
                            600, balanceColor(balance), box);
        value->setObjectName(QStringLiteral("popupCustomerBalance"));
        balanceRow->addWidget(value);
        column->addLayout(balanceRow);
    }
    return box;
}

std::optional<Decimal> CostumerPaymentsPage::toDec(const QString &text)
{
    QString plain = text.trimmed();
    // Commas count as grouping marks only: " 1,234.50 " is read as 1234.50, and "1,5" as 15.
    // Removing them before the blank test makes a lone "," count as blank too.
    plain.remove(QLatin1Char(','));
    if (plain.isEmpty()) return std::nullopt;
    return Decimal::parse(plain);
}

// Text that does not parse is left as typed so the user can correct it. The rebuild runs in either
// case, because what the page shows may depend on the input.
void CostumerPaymentsPage::formatAmountInput()
{
    if (const auto value = toDec(m_amountInput->text())) {
        const QString shown = rows::fmtCurrencyMoney(*value, m_currency);
        // Text that is already in its final form is not set again, which spares a needless change
        // signal and a jump of the cursor.
        if (!shown.isEmpty() && shown != m_amountInput->text()) {
            m_amountInput->setText(shown);
            m_amountInput->setCursorPosition(int(shown.size()));
        }
    }
    rebuild();
}

// The focus change is only observed. The base class's answer is returned, so the input still
// handles the event itself.
bool CostumerPaymentsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_amountInput && event->type() == QEvent::FocusOut) formatAmountInput();
    return QWidget::eventFilter(watched, event);
}

// Gathers everything the payment dialog needs from the page. Plain values such as the fallback
// account and the initial entries are copied now, while the callbacks read the page when they are
// called. The callbacks that need the page hold it through a QPointer and answer with an empty
// result once it is gone, since the dialog runs across suspensions in which the page can be
// destroyed.
PaymentNoteEditorOptions CostumerPaymentsPage::paymentDialogOptions()
{
    QPointer self(this);
    PaymentNoteEditorOptions o;
    // A line without an account counts as base currency, so it can be formatted and totalled
    // before an account is picked.
    o.accountCurrency = [](const QVariant &a) {
        return a.isValid() ? rows::normalizeCurrencyCode(rows::bucketCurrency(accountOf(a)))
                           : rows::baseCurrency();
    };
    // An invalid variant means "no account" to the dialog, both for an unset account and for one
    // whose "id" is not a number.
    o.accountId = [](const QVariant &a) -> QVariant {
        if (!a.isValid()) return {};
        const auto id = rows::asIntOrNull(accountOf(a).value(QStringLiteral("id")));
        return id ? QVariant(*id) : QVariant();
    };
    o.accountLabel = [](const QVariant &a) {
        if (!a.isValid()) return QStringLiteral("Select account");
        const QJsonObject b = accountOf(a);
        return rows::bucketName(b) + QStringLiteral(" - ") +
               rows::normalizeCurrencyCode(rows::bucketCurrency(b));
    };
    o.amountInputText = [](const Decimal &v, const QString &c) {
        return rows::fmtCurrencyMoney(v, c);
    };
    o.moneyText = o.amountInputText;
    o.baseCurrency = rows::baseCurrency();
    o.availableBase = selectedCustomerBalanceUsd();
    // What becomes an amount of the currency is rounded once to it.
    o.baseToNative = [self](const Decimal &base, const QString &c) -> std::optional<Decimal> {
        if (!self) return std::nullopt;
        const auto native = self->paymentBaseToNative(base, c);
        if (!native) return std::nullopt;
        return native->rounded(rows::amountDecimals(c));
    };
    // Left unrounded, unlike the other direction. At a rate of 4 units per base unit, 10 units
    // give 2.5 base; going out, 2.505 base at a rate of 3 is 7.515, which a currency with two
    // decimals takes as 7.52.
    o.nativeToBase = [self](const Decimal &amount, const QString &c) -> std::optional<Decimal> {
        if (!self) return std::nullopt;
        return self->paymentNativeToBase(amount, c);
    };
    // The returned rate is dropped here; the dialog just waits for the reload to finish before it
    // converts.
    o.ensureFxRate = [self](QString code) -> QCoro::Task<> {
        if (!self) co_return;
        auto loading = self->reloadFxRateForCurrency(code);
        co_await loading;
    };
    if (const auto fallback = defaultPaymentBucket()) o.fallbackAccount = QVariant(*fallback);
    // What a failed save left unposted belongs to its own customer: another one starts afresh.
    if (m_unpostedCustomerId == m_selectedCustomerId) {
        o.initialEntries = m_unpostedEntries;
        // The kept reference comes back only together with kept entries. Otherwise it stays empty,
        // and the next step fills it from the page's own reference input.
        o.initialReference = m_unpostedEntries.isEmpty() ? QString() : m_unpostedReference;
    }
    if (o.initialReference.isEmpty()) o.initialReference = m_referenceInput->text();
    o.chooseAccount = [self]() -> QCoro::Task<QVariant> {
        if (!self) co_return QVariant();
        auto choosing = self->choosePaymentAccount();
        co_return co_await choosing;
    };
    o.zeroDecimalCurrency = [](const QString &c) {
        return TilloraCurrencies::decimalPlacesFor(c) == 0;
    };
    o.title = QStringLiteral("Customer Payment");
    o.referenceHint = QStringLiteral("Receipt, transfer note or remark");
    // openPaymentPopup reads the primary action as "save and approve" and any other action as
    // "save as drafts", so these labels must stay matched to those two roles.
    o.primaryLabel = QStringLiteral("Save & Approve");
    o.primaryIcon = QStringLiteral("check");
    o.secondaryLabel = QStringLiteral("Save Draft");
    o.secondaryIcon = QStringLiteral("check");
    o.fullPaidLabel = QStringLiteral("Pay full balance");
    o.addAnotherLabel = QStringLiteral("Add payment line");
    o.limitExceededMessage =
        QStringLiteral("Payment cannot exceed the customer balance. Turn off Pay full balance "
                       "and enter the received amount.");
    o.missingAmountMessage = QStringLiteral("Please enter the amount received.");
    // availableBase above is the balance at opening. This one is read at each call, so the limit
    // follows a customer who is picked or created while the dialog is open.
    o.availableBaseBuilder = [self]() -> std::optional<Decimal> {
        if (!self) return std::nullopt;
        return self->selectedCustomerBalanceUsd();
    };
    o.liveHeaderBuilder = [self](std::function<void()> refresh,
                                 PaymentNoteEditorTotals totals) -> QWidget * {
        if (!self) return nullptr;
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        // The dialog owns the header; a refresh after a sheet closes only runs while that
        // dialog is still open.
        const auto then = [self, holder, refresh](QCoro::Task<> (CostumerPaymentsPage::*action)()) {
            QPointer<QWidget> dialog(holder->window());
            // Everything the coroutine needs is passed as a parameter, not captured. Parameters
            // are copied into the coroutine frame, whereas captures would die with this temporary
            // lambda at the end of the statement, while the action may still be suspended on a
            // sheet.
            [](QPointer<CostumerPaymentsPage> page, QPointer<QWidget> dialog,
               std::function<void()> refresh,
               QCoro::Task<> (CostumerPaymentsPage::*action)()) -> QCoro::Task<> {
                if (!page) co_return;
                auto running = (page.data()->*action)();
                co_await running;
                if (page && dialog) refresh();
            }(self, dialog, refresh, action);
        };
        // The figure shown as balance is the remainder from the dialog's totals, not the
        // customer's stored balance, so it can change with the amounts being entered.
        layout->addWidget(
            self->popupCustomerSelector([then] { then(&CostumerPaymentsPage::onAddCustomer); },
                                        [then] { then(&CostumerPaymentsPage::openCustomerPicker); },
                                        totals.remainingBase, holder));
        return holder;
    };
    return o;
}

// Runs one payment from start to end: load the accounts if none are held, refresh the cash
// session, show the dialog, then hand the result to savePaymentNoteEntries. The result is true
// only when that save went through completely; cancelling, a failed account load and a page
// destroyed meanwhile all give false.
QCoro::Task<bool> CostumerPaymentsPage::openPaymentPopup()
{
    // One payment form at a time, and none while a save or an approval runs.
    if (m_popupOpen || m_saving || m_approving) co_return false;
    QPointer self(this);
    m_popupOpen = true;
    rebuild();
    // Common exit that releases the popup flag and passes the result through. The exits taken
    // after the page is gone skip it, as there is no flag left to release.
    const auto done = [self](bool result) {
        if (self) {
            self->m_popupOpen = false;
            self->rebuild();
        }
        return result;
    };
    if (m_buckets.isEmpty()) {
        try {
            co_await loadBuckets();
        } catch (...) {
            co_return done(false);
        }
        if (!self) co_return false;
    }
    // The outcome is not tested here. The save looks the session up again and is the place where a
    // missing one is refused, so the form can still be filled in without it.
    co_await loadCurrentSession();
    if (!self) co_return false;
    // Called after the loads because the options copy the default account and the left-over
    // entries at this moment.
    auto showing = showPaymentNoteEditorDialog(this, paymentDialogOptions());
    const std::optional<PaymentNoteEditorResult> result = co_await showing;
    if (!self) co_return false;
    // Cancelling does not touch the entries kept from an earlier failed save, so they are offered
    // again the next time for the same customer.
    if (!result) co_return done(false);
    // Released before the save starts, which sets m_saving ahead of its first suspension. There is
    // thus no gap in which a second form could open.
    m_popupOpen = false;
    auto saving = savePaymentNoteEntries(result->action == PaymentNoteEditorAction::primary,
                                         result->entries, result->reference);
    const bool saved = co_await saving;
    co_return done(saved);
}

// Returns the chosen account, or an invalid variant when the load fails, no account is available,
// the chooser is dismissed or the page is gone. It leaves the page's own selected account as it
// is; the choice goes back to the dialog line that asked.
QCoro::Task<QVariant> CostumerPaymentsPage::choosePaymentAccount()
{
    QPointer self(this);
    if (rows::accountBuckets(m_buckets).isEmpty()) {
        try {
            co_await loadBuckets();
        } catch (...) {
            co_return QVariant();
        }
        if (!self) co_return QVariant();
    }
    // A copy, not a view of m_buckets. The rows and the final look-up use the same positions, so a
    // reload of the accounts while the chooser is open cannot shift the choice. The row builder
    // may refer to it because the list lives in this coroutine's frame until the chooser has
    // answered.
    const QList<QJsonObject> active = rows::accountBuckets(m_buckets);
    if (active.isEmpty()) {
        snack(QStringLiteral("No active account is available."));
        co_return QVariant();
    }
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Select account");
    o.icon = QStringLiteral("account_balance_wallet");
    o.maxWidth = 380;
    const std::optional<qint64> selectedId = m_selectedBucketId;
    TilloraChoiceRow makeRow = [&active, selectedId](int index, QWidget *list,
                                                     const std::function<void()> &pick) {
        const QJsonObject &b = active.at(index);
        auto *row = new TilloraTapFrame(pick, list);
        row->setObjectName(QStringLiteral("accountChoice%1").arg(index));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 8, 4, 8);
        line->addWidget(new TilloraIcon(QStringLiteral("payments"), 20, true, row));
        line->addWidget(
            twoLines(elided(rows::bucketName(b), row, 13, 600),
                     muted(rows::normalizeCurrencyCode(rows::bucketCurrency(b)), row, 11), row),
            1);
        if (rows::asIntOrNull(b.value(QStringLiteral("id"))) == selectedId)
            line->addWidget(new TilloraIcon(QStringLiteral("check"), 20, false, row));
        return row;
    };
    QCoro::Task<std::optional<int>> choosing = chooseInTitledDialog(
        this, o, QStringLiteral("accountChooser"), QStringLiteral("accountChooserList"),
        int(active.size()), std::move(makeRow), TilloraChoiceDividers::AfterEach);
    const std::optional<int> chosen = co_await std::move(choosing);
    if (!self || !chosen) co_return QVariant();
    co_return QVariant(active.at(*chosen));
}

// Brings session, customers and history up to date after something was written to the server. A
// failed customer load does not stop the history from being reloaded; its text goes to failure, or
// is dropped when the caller passes null.
QCoro::Task<> CostumerPaymentsPage::reloadAfterWrite(QString *failure)
{
    QPointer self(this);
    co_await loadCurrentSession();
    if (!self) co_return;
    try {
        co_await loadCustomers();
    } catch (...) {
        if (self && failure) *failure = rows::errText(std::current_exception());
    }
    if (!self) co_return;
    // No loading state and no error message: the caller reports the outcome of the write itself.
    co_await loadDraftPayments(false, true);
}

// Works in four steps: check everything, post the entries one by one, approve the created payments
// if asked, then report and reload. Nothing is posted until all checks have passed, and the result
// is true only if no step of posting or approving failed.
QCoro::Task<bool> CostumerPaymentsPage::savePaymentNoteEntries(bool approve,
                                                               QList<PaymentNoteDraftEntry> entries,
                                                               QString reference)
{
    if (m_saving || m_approving) co_return false;
    QPointer self(this);
    m_saving = true; // held from here on: a second save waits for none of this
    rebuild();
    // A refusal posts nothing and keeps what was typed for the next payment form.
    const auto refuse = [self, &entries, &reference](const QString &message) {
        if (!self) return false;
        self->m_unpostedEntries = entries;
        self->m_unpostedReference = reference;
        self->m_unpostedCustomerId = self->m_selectedCustomerId;
        self->m_saving = false;
        self->setPaymentError(message);
        return false;
    };
    // Looked up again because the dialog may have been open for a while, and the session id goes
    // into every payment posted below.
    co_await loadCurrentSession();
    if (!self) co_return false;
    if (!m_selectedCustomerId) co_return refuse(QStringLiteral("Please select a customer."));
    // A lookup that failed says why: whether a session is open is not known.
    if (!m_drawerSessionId && m_sessionFailure) co_return refuse(*m_sessionFailure);
    if (!m_drawerSessionId) co_return refuse(QStringLiteral("No open cash session was found."));
    QList<PaymentNoteDraftEntry> kept;
    // The test uses the rounded amount: 0.004 in a currency with two decimals becomes 0.00 and is
    // dropped. The order of the remaining entries is preserved, which the counting by position
    // further down relies on.
    for (const PaymentNoteDraftEntry &e : std::as_const(entries))
        if (entryAmount(e).isPositive()) kept.append(e);
    if (kept.isEmpty()) co_return refuse(QStringLiteral("Please add at least one payment amount."));
    // All entries are checked before the first one is posted, so a bad third line cannot leave the
    // first two on the server.
    for (const PaymentNoteDraftEntry &e : std::as_const(kept)) {
        const QJsonObject account = accountOf(e.account);
        if (!e.account.isValid() || !rows::asIntOrNull(account.value(QStringLiteral("id"))))
            co_return refuse(QStringLiteral("Please select an account for each payment."));
        const QString code = rows::normalizeCurrencyCode(rows::bucketCurrency(account));
        if (!rows::isBaseCurrency(code)) {
            // The rate is fetched afresh for each foreign entry rather than taken from what the
            // page already holds, and a missing, zero or negative rate refuses the whole save,
            // since the amount could not be converted with it.
            auto loading = reloadFxRateForCurrency(code);
            const std::optional<Decimal> rate = co_await loading;
            if (!self) co_return false;
            if (!rate || !rate->isPositive())
                co_return refuse(QStringLiteral("A valid FX rate is required for ") + code +
                                 QStringLiteral(" payments."));
        }
        const auto base = paymentNativeToBase(entryAmount(e), code);
        if (!base || !base->isPositive())
            co_return refuse(
                QStringLiteral("The %1 payment value is not valid.").arg(rows::baseCurrency()));
    }
    // Checked ahead of posting, so a user without the right does not end up with drafts after
    // asking for an approved payment.
    if (approve && !canApprovePayments()) co_return refuse(kNoPermission);

    // Set after the last check on purpose: refuse releases m_saving alone, so a refusal added
    // below this line would leave the page marked as approving.
    m_approving = approve;
    m_error.reset();
    rebuild();

    // Post every entry, then approve what was posted; a failure stops the run and says which
    // part stands on the server.
    QList<qint64> createdIds;
    // Entries are posted in order and the run stops at the first failure, so posted is also the
    // position in kept of the first entry not saved.
    int posted = 0;
    int approved = 0;
    std::exception_ptr postFailure;
    std::exception_ptr approveFailure;
    for (const PaymentNoteDraftEntry &e : std::as_const(kept)) {
        const QJsonObject account = accountOf(e.account);
        const QString code = rows::normalizeCurrencyCode(rows::bucketCurrency(account));
        // Each entry becomes a payment of its own, sharing customer, session and note. The account
        // id can be read without a test because the loop above refused entries that lack one.
        QJsonObject body{
            {QStringLiteral("customer"), *m_selectedCustomerId},
            {QStringLiteral("drawer_session"), *m_drawerSessionId},
            {QStringLiteral("account"), *rows::asIntOrNull(account.value(QStringLiteral("id")))},
            {QStringLiteral("currency"), code},
            {QStringLiteral("amount"), rows::postedAmountText(entryAmount(e), code)},
            {QStringLiteral("note"), reference.trimmed()}};
        // A base-currency payment is sent without a rate, as there is nothing to convert.
        if (!rows::isBaseCurrency(code)) {
            if (const auto rate = fxRateForCurrency(code))
                body.insert(QStringLiteral("fx_rate_used"), rows::postedRateText(*rate));
        }
        try {
            auto creating = CostumerPaymentsApi::createPayment(body);
            const QJsonObject reply = co_await creating;
            if (!self) co_return false;
            ++posted;
            if (const auto id = rows::asIntOrNull(reply.value(QStringLiteral("id"))))
                createdIds.append(*id);
        } catch (...) {
            if (!self) co_return false;
            // Held until after the loop because the report has to wait for a reload, and C++ does
            // not allow co_await inside a catch handler.
            postFailure = std::current_exception();
            break;
        }
    }
    // Approval starts only when every entry was posted. After a partial failure the saved ones
    // stay drafts, which is what the message tells the user.
    if (!postFailure && approve) {
        for (const qint64 id : std::as_const(createdIds)) {
            try {
                auto approving = CostumerPaymentsApi::approvePayment(id);
                co_await approving;
                if (!self) co_return false;
                ++approved;
            } catch (...) {
                if (!self) co_return false;
                approveFailure = std::current_exception();
                break;
            }
        }
    }

    if (postFailure || approveFailure) {
        QStringList savedParts;
        for (int i = 0; i < posted; ++i)
            savedParts << entryText(kept[i]);
        QString message;
        if (postFailure) {
            const QString why = rows::errText(postFailure);
            if (posted == 0) {
                message = why;
            } else {
                QStringList unsavedParts;
                for (int i = posted; i < kept.size(); ++i)
                    unsavedParts << entryText(kept[i]);
                // With three entries and a failure on the second, this reads "Saved 1 of 3", lists
                // one saved and two unsaved amounts, and gives the reason. The three texts go in
                // through a single arg call so that a percent sign and digit inside one of them is
                // not taken for a placeholder.
                message = QStringLiteral("Saved %1 of %2 payments as drafts (%3). Not saved: %4: "
                                         "%5. Only the unsaved part is kept for the next try.")
                              .arg(posted)
                              .arg(kept.size())
                              .arg(savedParts.join(QStringLiteral(", ")),
                                   unsavedParts.join(QStringLiteral(", ")), why);
            }
            // With three entries and one posted, mid(1) keeps the second and third. With none
            // posted it keeps them all.
            m_unpostedEntries = kept.mid(posted);
            m_unpostedReference = reference;
            m_unpostedCustomerId = m_selectedCustomerId;
        } else {
            message = QStringLiteral("Saved %1 payments as drafts and approved %2 of them. "
                                     "Approval failed: %3. Approve the rest from the history.")
                          .arg(posted)
                          .arg(approved)
                          .arg(rows::errText(approveFailure));
            // Every entry is on the server by now and only approvals are outstanding, so offering
            // the entries again would record the payments twice.
            m_unpostedEntries.clear();
            m_unpostedReference.clear();
        }
        if (posted > 0) {
            // Show what stands on the server, so nothing is recorded twice.
            co_await reloadAfterWrite(nullptr);
            if (!self) co_return false;
        }
        // Released after the reload, so no new save or approval starts from figures that are still
        // out of date. The message is written afterwards too and therefore replaces whatever the
        // loads left in m_error.
        m_saving = false;
        m_approving = false;
        m_error = message;
        rebuild();
        snack(message);
        co_return false;
    }

    m_unpostedEntries.clear();
    m_unpostedReference.clear();
    if (approve) TilloraFeedback::playMoneyApproved();
    syncCurrencyFromSelectedBucket();
    rebuild();
    QString reloadFailure;
    co_await reloadAfterWrite(&reloadFailure);
    if (!self) co_return false;
    // Success is announced even if the reload failed, because the payment stands. The reload
    // problem follows as a separate message and does not change the result, so the user is not led
    // to enter the payment again.
    snack(approve ? QStringLiteral("Payment approved.") : QStringLiteral("Draft payment saved."),
          true);
    if (!reloadFailure.isEmpty()) {
        m_error = QStringLiteral("The payment was saved, but the customers could not be "
                                 "reloaded: ") +
                  reloadFailure;
        snack(*m_error);
    }
    m_saving = false;
    m_approving = false;
    rebuild();
    co_return true;
}

// Creates a customer, makes it the selected one and reloads the history. It also serves the button
// in the payment dialog's header, which refreshes the dialog once this has finished.
QCoro::Task<> CostumerPaymentsPage::onAddCustomer()
{
    QPointer self(this);
    auto adding = showAddNewCostumerDialog(this, m_args.businessId);
    const std::optional<QJsonObject> row = co_await adding;
    if (!self || !row) co_return;
    try {
        // A failed reload is reported but does not stop the selection: the row returned by the
        // dialog is enough to go on with.
        co_await loadCustomers();
    } catch (...) {
        if (self) snack(rows::errText(std::current_exception()));
    }
    if (!self) co_return;
    if (const auto id = rows::asIntOrNull(row->value(QStringLiteral("id")))) {
        m_selectedCustomerId = *id;
        m_selectedCustomerName = rows::pickCustomerName(*row);
        // The look-up expects a payment, so a minimal object with just the customer id is passed.
        // If the reloaded list lacks the new customer, its row is put in front, so that the list
        // holds the customer now selected.
        if (rows::paymentCustomerRow(QJsonObject{{QStringLiteral("customer"), *id}}, m_customers) ==
            std::nullopt)
            m_customers.prepend(*row);
        rebuild();
        co_await loadDraftPayments();
    }
}

// ---- Approving ------------------------------------------------------------------------------

QCoro::Task<> CostumerPaymentsPage::confirmApprovePaymentGroup(PaymentHistoryGroup group)
{
    // The ids are fixed before the dialog opens. What is approved is the set the user was shown,
    // even if the history refreshes behind the dialog.
    const QList<qint64> ids = rows::draftPaymentIds(group);
    if (ids.isEmpty() || m_approvingPaymentId) co_return;
    if (!canApprovePayments()) {
        snack(kNoPermission);
        co_return;
    }
    QPointer self(this);
    const QJsonObject primary = group.primary();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("confirmApprovalContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        label(QStringLiteral("Review the payment group before approval."), 13, 400, {}, content));
    // The last line counts the ids that will be sent for approval, not all rows of the group.
    const QList<QPair<QString, QString>> lines = {
        {QStringLiteral("Customer"), rows::paymentCustomerName(primary, m_customers)},
        {QStringLiteral("Date"), rows::paymentDateLabel(primary)},
        {QStringLiteral("Status"), rows::paymentGroupStatus(group)},
        {QStringLiteral("Total"),
         rows::displayBaseMoney(TilloraCurrencyDisplay::of(this), rows::paymentGroupUsd(group))},
        {QStringLiteral("Breakdown"), rows::paymentGroupBreakdown(group)},
        {QStringLiteral("Rows"), QString::number(ids.size()) + QStringLiteral(" payment row(s)")}};
    for (const auto &[name, value] : lines) {
        auto *row = new QHBoxLayout;
        auto *l = muted(name, content, 12);
        l->setFixedWidth(90);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(l);
        auto *v = label(value, 13, 600, {}, content);
        // Gives each value its own object name, for example "confirmValueTotal".
        v->setObjectName(QStringLiteral("confirmValue") + name);
        v->setWordWrap(true);
        row->addWidget(v, 1);
        column->addLayout(row);
    }
    auto *warning = label(QStringLiteral("Each draft row in this group will be approved and "
                                         "posted to its own selected account."),
                          12, 600, costumer_payments_ui::warningOrange, content);
    warning->setWordWrap(true);
    column->addWidget(warning);

    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Confirm Approval");
    o.icon = QStringLiteral("task_alt");
    o.content = content;
    o.maxWidth = 460;
    o.contentPadding = QMargins(16, 24, 16, 24);
    // Both buttons start with empty handlers because the dialog needs them in its options before
    // it exists; the real handlers are set once there is a dialog to close.
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [] {}, TilloraButtonVariant::outline);
    cancel->setObjectName(QStringLiteral("confirmApprovalCancel"));
    auto *ok = new TilloraButton(
        QStringLiteral("Approve"), [] {}, TilloraButtonVariant::primary, QStringLiteral("check"));
    ok->setObjectName(QStringLiteral("confirmApprovalApprove"));
    o.actions = {cancel, ok};
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("confirmApprovalDialog"));
    // The handlers hold the dialog weakly, so a press delivered after it was destroyed does
    // nothing.
    QPointer<QDialog> guard(dialog);
    cancel->setOnPressed([guard] {
        if (guard) guard->reject();
    });
    ok->setOnPressed([guard] {
        if (guard) guard->accept();
    });
    auto showing = awaitDialog(dialog);
    const int code = co_await showing;
    if (!self || code != QDialog::Accepted) co_return;
    // The page may have changed while the dialog was open, so the called method tests permission
    // and running work again.
    co_await approveDraftPaymentIds(ids);
}

// Approves the given drafts one after another and stops at the first failure; those already
// approved stay approved. Calls made with nothing to approve, or while a save or another approval
// of this kind runs, return without a message.
QCoro::Task<> CostumerPaymentsPage::approveDraftPaymentIds(QList<qint64> ids)
{
    // Done before the test for an empty list, so a list holding nothing but zero or negative ids
    // ends here as well.
    ids.removeIf([](qint64 id) { return id <= 0; });
    if (ids.isEmpty() || m_approvingPaymentId || m_saving) co_return;
    if (!canApprovePayments()) {
        snack(kNoPermission);
        co_return;
    }
    QPointer self(this);
    m_approving = true;
    // Holds the first id for the whole run and does not advance with the loop. It doubles as the
    // busy mark tested here and before the confirmation, while m_approving keeps payment forms and
    // saves out.
    m_approvingPaymentId = ids.first();
    m_error.reset();
    rebuild();
    int approved = 0;
    std::exception_ptr failure;
    for (const qint64 id : std::as_const(ids)) {
        try {
            auto approving = CostumerPaymentsApi::approvePayment(id);
            co_await approving;
            if (!self) co_return;
            ++approved;
        } catch (...) {
            if (!self) co_return;
            failure = std::current_exception();
            break;
        }
    }
    QString reloadFailure;
    // If not even the first approval succeeded, no approval was confirmed that the lists would
    // have to show, and the reload is skipped.
    if (approved > 0) {
        co_await reloadAfterWrite(&reloadFailure);
        if (!self) co_return;
    }
    if (!failure) {
        TilloraFeedback::playMoneyApproved();
        snack(ids.size() == 1 ? QStringLiteral("Payment approved.")
                              : QStringLiteral("Payments approved."),
              true);
        if (!reloadFailure.isEmpty()) {
            m_error = QStringLiteral("The payments were approved, but the customers could not "
                                     "be reloaded: ") +
                      reloadFailure;
            snack(*m_error);
        }
    } else {
        const QString why = rows::errText(failure);
        // If the third of three ids fails, the text reads "Approved 2 of 3 payments" followed by
        // the reason. When none was approved, the reason stands alone.
        m_error = approved == 0 ? why
                                : QStringLiteral("Approved %1 of %2 payments. Approval failed: %3")
                                      .arg(approved)
                                      .arg(ids.size())
                                      .arg(why);
        snack(*m_error);
    }
    // Both marks are cleared after the reload, on success and on failure alike, and the last
    // rebuild makes the page show it.
    m_approving = false;
    m_approvingPaymentId.reset();
    rebuild();
}

} // namespace mirvanto

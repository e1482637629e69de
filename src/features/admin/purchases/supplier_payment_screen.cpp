/*
 * Lets the user pay one supplier's open invoices from the business's money accounts. load() reads
 * the currency settings, suppliers and accounts, then loadPayables() reads the invoices and the
 * rates still missing, and refresh() paints the widgets from the members. The pay button opens a
 * note dialog whose submit callback passes the entries to paySupplier(), which checks balances,
 * splits the amounts, posts them one by one and reads the invoices again. Replies can arrive late,
 * so coroutines check a QPointer to the screen and, for loads, a serial ticket before they touch
 * members. m_paying blocks a second run.
 */
#include "features/admin/purchases/supplier_payment_screen.h"

#include "core/network/api_client.h"
#include "core/network/error_message.h"
#include "core/network/http_failure.h"
#include "core/theme/app_text_styles.h"
#include "core/theme/operations_theme_colors.h"
#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/purchases/purchase_payment_rates.h"
#include "platform/dialogs.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_choice_dialog.h"
#include "shared/ui/tillora_fit_scroll_area.h"
#include "shared/ui/tillora_label.h"
#include "shared/ui/tillora_list_row_button.h"
#include "shared/ui/tillora_module_kit.h"
#include "shared/ui/tillora_select_field.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/payment_note_editor_dialog.h"
#include "shared/widgets/tillora_async_search_picker.h"
#include "shared/widgets/tillora_branch_change_listener.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace mirvanto {

namespace {

// The dialog carries accounts as opaque variants; this and accountOfVariant are the two ends of
// that trip, with JSON as the form in between.
QVariant accountVariant(const PurchaseMoneyAccount &a)
{
    return QVariant::fromValue(a.toJson());
}

// An invalid variant means that no account is chosen, which callers must tell apart from an
// account with id 0.
std::optional<PurchaseMoneyAccount> accountOfVariant(const QVariant &v)
{
    if (!v.isValid()) return std::nullopt;
    return PurchaseMoneyAccount::fromJson(v.value<QJsonObject>());
}

// The colour is passed as a function and not as a fixed value, so the label can ask for it again.
TilloraLabel *label(const QString &text, const TilloraTextStyle &style, bool muted, QWidget *parent)
{
    auto *l = new TilloraLabel(text, style,
                               muted ? TilloraLabel::ColorRole([] { return module_kit::muted(); })
                                     : TilloraLabel::ColorRole([] { return module_kit::text(); }),
                               parent);
    return l;
}

// A bordered card of a muted label over a value.
QFrame *miniCard(TilloraLabel *caption, TilloraLabel *value, QWidget *parent)
{
    QFrame *card = module_kit::box(QStringLiteral("supplierPaymentMiniCard"), 8, {}, {}, parent);
    // Up to 210 wide; two share a narrow dialog.
    card->setMinimumWidth(120);
    card->setMaximumWidth(210);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    column->addWidget(caption);
    column->addWidget(value);
    return card;
}

// The caption takes all the stretch, which pushes the value to the right edge.
QWidget *summaryRow(const QString &caption, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(label(caption, AppTextStyles::body(), true, row), 1);
    line->addWidget(label(value, AppTextStyles::body().withWeight(600), false, row));
    return row;
}

} // namespace

// Builds the three pages, then paints once and leaves the first load to the event loop. The
// supplier passed in is kept twice: m_supplierId follows the user's choice, while
// m_initialSupplierId is what a branch change returns to.
SupplierPaymentScreen::SupplierPaymentScreen(OnSaved onSaved, std::optional<qint64> supplierId,
                                             QWidget *parent)
    : QWidget(parent)
    , m_onSaved(std::move(onSaved))
    , m_initialSupplierId(supplierId)
    , m_supplierId(supplierId)
{
    setObjectName(QStringLiteral("supplierPaymentScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // refresh() picks pages by index, so the order in which they are added matters: loading is 0,
    // failure is 1 and the body is 2.
    auto *loading = new QLabel(QStringLiteral("Loading..."), m_stack);
    loading->setObjectName(QStringLiteral("supplierPaymentLoading"));
    loading->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto *failed = new QWidget(m_stack);
    auto *failedColumn = new QVBoxLayout(failed);
    m_loadFailureText = label(QString(), AppTextStyles::body(), false, failed);
    m_loadFailureText->setObjectName(QStringLiteral("supplierPaymentFailure"));
    m_loadFailureText->setColorRole(theme_role::danger);
    m_loadFailureText->setWordWrap(true);
    m_loadFailureText->setAlignment(Qt::AlignCenter);
    // Runs the whole load again, settings included. The returned task is dropped, which works
    // because load() turns its own failures into the failure page.
    auto *retry = new TilloraButton(
        QStringLiteral("Retry"), [this] { load(); }, TilloraButtonVariant::outline,
        QStringLiteral("refresh"), failed);
    retry->setObjectName(QStringLiteral("supplierPaymentRetry"));
    failedColumn->addStretch();
    failedColumn->addWidget(m_loadFailureText);
    failedColumn->addWidget(retry, 0, Qt::AlignCenter);
    failedColumn->addStretch();
    m_stack->addWidget(failed);

    m_stack->addWidget(buildBody());

    new TilloraBranchChangeListener(this, [this] { handleBranchChanged(); });
    // A change of display currency needs only a repaint: the payables are held in their own
    // currencies and converted while painting.
    TilloraCurrencyDisplayScope::watch(this, [this] { refresh(); });
    refresh();
    // Runs after the constructor has returned; with the screen as context, the call is dropped if
    // the screen is deleted first.
    QTimer::singleShot(0, this, [this] { load(); });
}

SupplierPaymentScreen::~SupplierPaymentScreen() = default;

// Creates the body's widgets, mostly without text, because refresh() fills them. It returns the
// scroll area around the body, which the constructor adds as the third page.
QWidget *SupplierPaymentScreen::buildBody()
{
    // The body asks for its whole height, so a dialog around it grows with the payables up to
    // the window, and scrolls as one past that: the table has no scroll of its own.
    auto *body = new QWidget;
    auto *scroll = new TilloraFitScrollArea(body, m_stack);
    scroll->setObjectName(QStringLiteral("supplierPaymentScroll"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *title = label(QStringLiteral("Supplier Payment"), AppTextStyles::title().withWeight(700),
                        false, body);
    title->setObjectName(QStringLiteral("supplierPaymentTitle"));
    column->addWidget(title);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    TilloraSelectField::Options so;
    so.label = QStringLiteral("Supplier");
    so.placeholder = true;
    so.value = QStringLiteral("Select supplier");
    so.onTap = [this] { pickSupplier(); };
    m_supplierField = new TilloraSelectField(so, body);
    m_supplierField->setObjectName(QStringLiteral("supplierPaymentSupplier"));
    // Up to 330 wide, narrower when the dialog is, so "Pay Supplier" stays beside it.
    m_supplierField->setMaximumWidth(330);
    m_supplierField->setMinimumWidth(120);
    m_supplierField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    controls->addWidget(m_supplierField, 1);
    m_payButton = new TilloraButton(
        QStringLiteral("Pay Supplier"), [this] { openPaymentDialog(); },
        TilloraButtonVariant::primary, QStringLiteral("payments"), body);
    m_payButton->setObjectName(QStringLiteral("supplierPaymentPay"));
    m_payButton->setMinimumWidth(150);
    controls->addWidget(m_payButton, 0, Qt::AlignBottom);
    controls->addStretch();
    column->addLayout(controls);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    m_balanceCaption = label(QString(), AppTextStyles::caption(), true, body);
    m_balanceValue = label(QString(), AppTextStyles::subtitle().withWeight(600), false, body);
    m_balanceValue->setObjectName(QStringLiteral("supplierPaymentBalance"));
    cards->addWidget(miniCard(m_balanceCaption, m_balanceValue, body), 1);
    m_countValue = label(QString(), AppTextStyles::subtitle().withWeight(600), false, body);
    m_countValue->setObjectName(QStringLiteral("supplierPaymentOpenCount"));
    cards->addWidget(
        miniCard(label(QStringLiteral("Open Invoices"), AppTextStyles::caption(), true, body),
                 m_countValue, body),
        1);
    cards->addStretch();
    column->addLayout(cards);

    m_failureLine = label(QString(), AppTextStyles::caption(), false, body);
    m_failureLine->setColorRole(theme_role::danger);
    m_failureLine->setObjectName(QStringLiteral("supplierPaymentPayablesFailure"));
    m_failureLine->setWordWrap(true);
    column->addWidget(m_failureLine);

    m_emptyBox = new QLabel(QStringLiteral("This supplier has no open balance."), body);
    m_emptyBox->setObjectName(QStringLiteral("supplierPaymentEmpty"));
    m_emptyBox->setMargin(16);
    column->addWidget(m_emptyBox);

    m_table = new QTableWidget(body);
    m_table->setObjectName(QStringLiteral("supplierPaymentTable"));
    m_table->setColumnCount(5);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sideways bar comes and goes as the dialog changes width, and its height is part of the
    // table's, so the height is worked out again whenever the range changes.
    connect(m_table->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { fitTableHeight(); });
    m_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *header = m_table->horizontalHeader();
    // Four columns have set widths adding up to 450, and the supplier name in column 1 takes the
    // rest.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setColumnWidth(0, 70);
    m_table->setColumnWidth(2, 110);
    m_table->setColumnWidth(3, 130);
    m_table->setColumnWidth(4, 140);
    column->addWidget(m_table);
    column->addStretch(1);
    return scroll;
}

// Payment needs a supplier and a finished, successful read of its invoices. The check on
// m_payablesFailure matters because a failed read leaves the earlier rows in m_payables: after a
// payment whose reload failed, those rows may already be paid, and this keeps them from being paid
// again.
bool SupplierPaymentScreen::canPay() const
{
    return !m_paying && !m_payables.isEmpty() && m_payablesFailure.isEmpty() &&
           !m_payablesLoading && m_supplierId.has_value();
}

// Given in the base currency, so callers must convert it before comparing it with an account's own
// balance.
Decimal SupplierPaymentScreen::supplierBalance() const
{
    return supplier_payment::supplierBalance(m_payables, m_rates.baseCurrency, m_rates);
}

// The pointer leads into m_accounts and dangles once a load or a branch change replaces that list,
// so copy the account before any co_await.
const PurchaseMoneyAccount *SupplierPaymentScreen::accountById(std::optional<qint64> id) const
{
    if (!id || *id < 1) return nullptr;
    for (const PurchaseMoneyAccount &a : m_accounts)
        if (a.id == *id) return &a;
    return nullptr;
}

// Without an id it falls back to the chosen payment account, and an id that matches no account
// gives the base currency.
QString SupplierPaymentScreen::accountCurrency(std::optional<qint64> id) const
{
    const PurchaseMoneyAccount *a = accountById(id ? id : m_paymentAccountId);
    return a ? m_rates.normalize(a->currency) : m_rates.baseCurrency;
}

// Until an account is chosen, this shows the currency of the one that would be proposed, without
// storing it as the choice.
QString SupplierPaymentScreen::payAsCurrency() const
{
    std::optional<qint64> id = m_paymentAccountId;
    if (!id) id = supplier_payment::defaultAccountId(m_accounts, m_payables, m_rates);
    return accountCurrency(id);
}

// Repaints everything from the members and changes no state, so it can be called after any change,
// including halfway through a load. Code that sets a member shown here has to call it.
void SupplierPaymentScreen::refresh()
{
    if (!m_stack) return;
    m_stack->setCurrentIndex(m_loading ? 0 : (m_loadFailed ? 1 : 2));
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    QString supplierText;
    for (const PurchaseIdLabel &s : m_suppliers)
        if (m_supplierId && s.id == *m_supplierId) supplierText = s.label;
    // Stands in while the label is not known, for example when the screen was opened for supplier
    // 12 and the list has not arrived: "Supplier #12".
    if (supplierText.isEmpty() && m_supplierId)
        supplierText = QStringLiteral("Supplier #") + QString::number(*m_supplierId);
    m_supplierField->setValue(supplierText.isEmpty() ? QStringLiteral("Select supplier")
                                                     : supplierText,
                              supplierText.isEmpty());
    m_supplierField->setFieldEnabled(!m_paying);
    m_payButton->setLoading(m_paying);
    m_payButton->setEnabled(canPay());
    m_balanceCaption->setPlainText(display.columnLabel(QStringLiteral("Supplier Balance")));
    m_balanceValue->setPlainText(display.moneyFromBase(supplierBalance(), true));
    m_countValue->setPlainText(QString::number(m_payables.size()));
    m_failureLine->setPlainText(m_payablesFailure);
    m_failureLine->setVisible(!m_payablesFailure.isEmpty());
    const bool empty = m_payables.isEmpty();
    // Hidden during a read and after a failed one, so that a missing answer is not shown as a
    // supplier who is owed nothing.
    m_emptyBox->setVisible(empty && m_payablesFailure.isEmpty() && !m_payablesLoading);
    // The border colour is written with its alpha and the text colour without, since name() alone
    // drops it.
    module_kit::themedSheet(m_emptyBox, [] {
        return QStringLiteral("QLabel { border: 1px solid %1; border-radius: 8px; color: %2; }")
            .arg(module_kit::border().name(QColor::HexArgb), module_kit::muted().name());
    });
    m_table->setVisible(!empty);
    fillTable();
}

// Writes each payable twice: its remaining amount through the display settings, and the same
// amount in the currency of the paying account. At a rate of 4, 100 left on an invoice shows as 25
// when paying from a base account.
void SupplierPaymentScreen::fillTable()
{
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    const QString payAs = payAsCurrency();
    // Set on every fill because the last two captions change with the display currency and the
    // paying account. It also creates the header items, so it has to come before the alignment of
    // item 4 below.
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("PO"), QStringLiteral("Supplier"), QStringLiteral("Currency"),
         display.columnLabel(QStringLiteral("Balance")), QStringLiteral("Pay As ") + payAs});
    m_table->horizontalHeaderItem(4)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Surplus rows from the previous supplier are removed here; setItem below replaces and deletes
    // the old cells of the rows that stay.
    m_table->setRowCount(int(m_payables.size()));
    int row = 0;
    for (const QJsonObject &p : m_payables) {
        const QString currency = supplier_payment::currencyOf(p, m_rates);
        const Decimal remaining = supplier_payment::remainingOf(p);
        const QJsonValue purchase = p.value(QStringLiteral("purchase"));
        // Tested apart from the text conversion so that an absent or null purchase shows as a
        // dash.
        const QString po = purchase.isUndefined() || purchase.isNull()
                               ? QStringLiteral("-")
                               : lenient::textForm(purchase, QStringLiteral("-"));
        const QString supplier =
            lenient::toString(p.value(QStringLiteral("supplier_name")), QStringLiteral("-"));
        const QStringList cells{po, supplier.isEmpty() ? QStringLiteral("-") : supplier, currency,
                                display.money(remaining, currency, true),
                                supplier_payment::moneyText(
                                    m_rates.convert(remaining, currency, payAs), payAs, m_rates)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (c == 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, c, item);
        }
        ++row;
    }
    fitTableHeight();
}

// With a header of 30, three rows of 30 and a frame of 1, the height is 30 + 2 + 90 = 122, plus
// the bar when there is something to scroll.
void SupplierPaymentScreen::fitTableHeight()
{
    // Every row shown: the table is as high as its header and rows, and the sideways scroll
    // bar when the columns are wider than the table (it would stand over the last row).
    int height = m_table->horizontalHeader()->sizeHint().height() + 2 * m_table->frameWidth();
    for (int r = 0; r < m_table->rowCount(); ++r)
        height += m_table->rowHeight(r);
    const QScrollBar *sideways = m_table->horizontalScrollBar();
    if (sideways->maximum() > 0) height += sideways->sizeHint().height();
    m_table->setFixedHeight(height);
}

// Reads settings, suppliers and accounts in turn and stores them only when all three have
// answered, so a failure halfway leaves the earlier lists whole. Failures end on the failure page
// and do not reach the caller, which is why callers may drop the task.
QCoro::Task<> SupplierPaymentScreen::load()
{
    QPointer self(this);
    // A retry or a branch change can start a second load while this one waits. The newer ticket
    // makes this one stop at its next check, so old replies can't overwrite new ones.
    const int ticket = m_loads.next();
    m_loading = true;
    m_loadFailed = false;
    refresh();
    try {
        QCoro::Task<TilloraBusinessCurrencySettings> settingsCall =
            TilloraCurrencies::businessSettings();
        // Amounts are converted through the business's base currency: without its settings
        // the screen cannot price anything, so their failure is the load's failure.
        const TilloraBusinessCurrencySettings settings = co_await std::move(settingsCall);
        // Repeated after each await: the screen may have been deleted meanwhile, so self has to be
        // tested before any member is read, the serial included.
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        QCoro::Task<QList<PurchaseIdLabel>> suppliersCall = PurchasesApi::suppliers();
        const QList<PurchaseIdLabel> suppliers = co_await std::move(suppliersCall);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        QCoro::Task<QList<PurchaseMoneyAccount>> accountsCall = PurchasesApi::moneyAccounts();
        const QList<PurchaseMoneyAccount> accounts = co_await std::move(accountsCall);
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        const QString base = settings.baseCurrency.trimmed().toUpper();
        // The kept rates count units per one unit of the old base currency, so they mean nothing
        // under another one.
        if (base != m_rates.baseCurrency) m_rates.rates.clear();
        m_rates.baseCurrency =
            base.isEmpty() ? TilloraBusinessCurrencySettings::defaults().baseCurrency : base;
        m_suppliers = suppliers;
        m_accounts = accounts;
        // A supplier already chosen, or given at construction, survives a reload; otherwise the
        // first in the list is taken.
        if (!m_supplierId && !m_suppliers.isEmpty()) m_supplierId = m_suppliers.first().id;
        if (!m_paymentAccountId)
            m_paymentAccountId =
                supplier_payment::defaultAccountId(m_accounts, m_payables, m_rates);
        // Cleared before the payables are read, so the body is already visible during that read,
        // which has its own flag in m_payablesLoading.
        m_loading = false;
        refresh();
        // Awaited inside the try because loadPayables() throws again after recording its failure;
        // here that turns the whole page into the failure page.
        co_await loadPayables();
    } catch (...) {
        if (!self || !m_loads.isCurrent(ticket)) co_return;
        m_loadFailed = true;
        m_loading = false;
        // When the payables were what failed, loadPayables() has already worded the message, and
        // that text is used as it is.
        m_loadFailureText->setPlainText(
            !m_payablesFailure.isEmpty()
                ? m_payablesFailure
                : tilloraErrorMessage(
                      std::current_exception(),
                      QStringLiteral("The supplier payments could not be loaded.")));
        refresh();
    }
}

// Reads the chosen supplier's invoices, then the rates they need, and only then shows the rows. On
// failure it records the message, repaints and throws again, so every caller has to handle the
// exception. A run overtaken by a newer one ends quietly without throwing.
QCoro::Task<> SupplierPaymentScreen::loadPayables()
{
    QPointer self(this);
    // These reads have a serial of their own, so changing supplier outdates the payables still on
    // their way without cancelling a running load(). The ticket is taken before the supplier test
    // so that clearing the supplier also outdates them.
    const int ticket = m_payableLoads.next();
    const std::optional<qint64> supplier = m_supplierId;
    m_payablesFailure.clear();
    if (!supplier) {
        m_payables.clear();
        m_payablesLoading = false;
        refresh();
        co_return;
    }
    m_payablesLoading = true;
    refresh();
    try {
        QCoro::Task<QList<QJsonObject>> call = PurchasesApi::listPayables(supplier);
        const QList<QJsonObject> rows = co_await std::move(call);
        if (!self || !m_payableLoads.isCurrent(ticket)) co_return;
        // Gathers each currency once from the accounts and the new rows. Two base accounts, one
        // foreign account and five invoices in that same foreign currency give two codes and at
        // most one request.
        QStringList codes;
        for (const PurchaseMoneyAccount &a : m_accounts) {
            const QString c = m_rates.normalize(a.currency);
            if (!codes.contains(c)) codes << c;
        }
        for (const QJsonObject &p : rows) {
            const QString c = supplier_payment::currencyOf(p, m_rates);
            if (!codes.contains(c)) codes << c;
        }
        // The rates must be in place before the rows are stored, because a row without a rate
        // converts to 0 in the totals. Only self is tested inside the loop: a rate fetched for an
        // overtaken run is still good for the next one.
        for (const QString &c : codes) {
            co_await ensureFxRateForCurrency(c);
            if (!self) co_return;
        }
        if (!m_payableLoads.isCurrent(ticket)) co_return;
        m_payables = rows;
        m_payablesLoading = false;
        refresh();
    } catch (const std::exception &e) {
        if (!self || !m_payableLoads.isCurrent(ticket)) co_return;
        m_payablesLoading = false;
        m_payablesFailure = QStringLiteral("Open invoices could not be loaded: ") +
                            tilloraErrorMessage(e, QStringLiteral("Network error"));
        refresh();
        // Thrown again after the repaint because callers react differently: load() shows the
        // failure page, selectSupplier() leaves the message above the table, and paySupplier()
        // reports it beside the payment's result.
        throw;
    }
}

// Asks for a rate only when the currency is neither the base nor already known, so a rate is kept
// until the base currency or the branch changes. The code is taken by value because the coroutine
// may outlive the caller's string.
QCoro::Task<> SupplierPaymentScreen::ensureFxRateForCurrency(QString code)
{
    const QString c = m_rates.normalize(code);
    if (m_rates.isBase(c) || m_rates.rates.contains(c)) co_return;
    QPointer self(this);
    const QString base = m_rates.baseCurrency;
    QCoro::Task<std::optional<QJsonObject>> call = PurchasesApi::latestFxRate(base, c);
    const std::optional<QJsonObject> reply = co_await std::move(call);
    // The reply is quoted against the base that was asked for; if the base changed during the
    // wait, storing it would price amounts wrongly. With no reply the currency simply stays
    // without a rate.
    if (!self || !reply || m_rates.baseCurrency != base) co_return;
    if (m_rates.keepRate(c, *reply)) refresh();
}

// Switches the supplier and reads its invoices. The earlier rows are cleared before the read, so
// neither the total nor the pay button can refer to the previous supplier while it runs.
QCoro::Task<> SupplierPaymentScreen::selectSupplier(std::optional<qint64> id)
{
    m_supplierId = id;
    // What was shown belongs to the supplier before: it goes at once.
    m_payables.clear();
    refresh();
    try {
        co_await loadPayables();
    } catch (...) {
        // Shown in place of the table; paying stays off.
    }
}

QCoro::Task<> SupplierPaymentScreen::pickSupplier()
{
    // The supplier can't change during a payment, because paySupplier() reads the invoices of
    // m_supplierId again when its posts are done.
    if (m_paying) co_return;
    QPointer self(this);
    const AsyncPickerText title = [](const QJsonObject &row) {
        return lenient::toString(row.value(QStringLiteral("label")));
    };
    // Captures nothing from the screen, so a search still running when the screen goes away has
    // nothing stale to touch.
    const AsyncPickerLoader loader =
        [](std::optional<QString> query) -> QCoro::Task<QList<QJsonObject>> {
        QCoro::Task<QList<PurchaseIdLabel>> call =
            PurchasesApi::suppliers(query.value_or(QString()));
        const QList<PurchaseIdLabel> rows = co_await std::move(call);
        QList<QJsonObject> out;
        for (const PurchaseIdLabel &r : rows)
            out << QJsonObject{{QStringLiteral("id"), r.id}, {QStringLiteral("label"), r.label}};
        co_return out;
    };
    QCoro::Task<std::optional<QJsonObject>> picking = showAsyncSearchPicker(
        this, QStringLiteral("local_shipping"), title, loader, QStringLiteral("Select Supplier"));
    const std::optional<QJsonObject> picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    const auto id = lenient::serverIdOf(picked->value(QStringLiteral("id")));
    if (!id) co_return;
    const PurchaseIdLabel row{*id, lenient::toString(picked->value(QStringLiteral("label")))};
    // A search can find a supplier that the loaded list lacks; adding it gives refresh() a label
    // to show in place of its number.
    if (!m_suppliers.contains(row)) m_suppliers.prepend(row);
    co_await selectSupplier(*id);
}

// Drops everything read for the previous branch, rates and the chosen account included, and goes
// back to the supplier the screen was opened with before loading again.
void SupplierPaymentScreen::handleBranchChanged()
{
    m_supplierId = m_initialSupplierId;
    m_paymentAccountId.reset();
    m_suppliers.clear();
    m_accounts.clear();
    m_payables.clear();
    m_payablesFailure.clear();
    m_rates.rates.clear();
    // load() takes a new ticket only in m_loads and reaches the payables last, so without this a
    // payables reply for the old branch could still be stored in the meantime.
    m_payableLoads.invalidate();
    load();
}

// Fills in the callbacks through which the generic note dialog works with money accounts. Those
// that need the screen hold a QPointer and have an answer ready for when it is gone. The balance
// and the invoice count are taken once, as they stand when the dialog opens.
PaymentNoteEditorOptions
SupplierPaymentScreen::paymentDialogOptions(const PurchaseMoneyAccount &account,
                                            const Decimal &preset)
{
    QPointer self(this);
    PaymentNoteEditorOptions o;
    // A row without an account passes no id, which makes accountCurrency() answer for the chosen
    // payment account.
    o.accountCurrency = [self](const QVariant &v) {
        const auto a = accountOfVariant(v);
        if (!self) return QString();
        return self->accountCurrency(a ? std::optional<qint64>(a->id) : std::nullopt);
    };
    // An id below 1 is returned as an invalid variant, the same answer as for no account at all.
    o.accountId = [](const QVariant &v) -> QVariant {
        const auto a = accountOfVariant(v);
        return a && a->id >= 1 ? QVariant(a->id) : QVariant();
    };
    // Uses the label, else the name, else a plain word, followed by the balance, as in "Cash (USD
    // 1,250.00)".
    o.accountLabel = [self](const QVariant &v) {
        const auto a = accountOfVariant(v);
        if (!a) return QStringLiteral("Select account");
        const QString name = !a->label.isEmpty()  ? a->label
                             : !a->name.isEmpty() ? a->name
                                                  : QStringLiteral("Account");
        const QString currency = self ? self->m_rates.normalize(a->currency) : a->currency;
        return name + QStringLiteral(" (") + currency + QLatin1Char(' ') +
               supplier_payment::formatMoney(supplier_payment::balanceOf(*a), currency) +
               QLatin1Char(')');
    };
    o.amountInputText = [](const Decimal &amount, const QString &code) {
        return supplier_payment::formatMoney(amount, code);
    };
    o.currencyDecimals = [](const QString &code) {
        return TilloraCurrencies::decimalPlacesFor(code);
    };
    o.baseCurrency = m_rates.baseCurrency;
    o.availableBase = supplierBalance();
    wirePaymentRates(o, self, &SupplierPaymentScreen::m_rates);
    o.fallbackAccount = accountVariant(account);
    o.initialFullPaid = true;
    // Without a positive preset the dialog gets no first entry. Otherwise the amount is rounded to
    // what the currency can hold, so 33.3333 starts as 33.33 with two decimals.
    if (preset.isPositive()) {
        const QString code = m_rates.normalize(account.currency);
        const Decimal start = preset.rounded(TilloraCurrencies::decimalPlacesFor(code));
        o.initialEntries = {PaymentNoteDraftEntry{accountVariant(account), code, start}};
    }
    o.moneyText = [self](const Decimal &amount, const QString &code) {
        // Once the screen is gone the default rates serve, since formatting needs them only to
        // replace an empty code with the base currency.
        SupplierPaymentRates rates;
        if (self) rates = self->m_rates;
        return supplier_payment::moneyText(amount, code, rates);
    };
    o.chooseAccount = [self]() -> QCoro::Task<QVariant> {
        if (!self) co_return QVariant();
        QCoro::Task<std::optional<PurchaseMoneyAccount>> choosing = self->chooseAnyPaymentAccount();
        const std::optional<PurchaseMoneyAccount> chosen = co_await std::move(choosing);
        co_return chosen ? accountVariant(*chosen) : QVariant();
    };
    o.zeroDecimalCurrency = [](const QString &code) {
        return TilloraCurrencies::decimalPlacesFor(code) == 0;
    };
    o.title = QStringLiteral("Supplier Payment Note");
    o.referenceHint = QStringLiteral("Supplier receipt or payment reference...");
    o.primaryLabel = QStringLiteral("Pay Supplier");
    o.primaryIcon = QStringLiteral("payments");
    // Built here as plain text so that the header builder captures values and doesn't reach back
    // into the screen.
    const QString balanceText =
        TilloraCurrencyDisplay::of(this).moneyFromBase(supplierBalance(), true);
    const int open = int(m_payables.size());
    o.headerBuilder = [balanceText, open](std::function<void()>) -> QWidget * {
        QFrame *box = module_kit::box(QStringLiteral("supplierPaymentNoteHeader"), 8,
                                      module_kit::tableHeader());
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(12, 8, 12, 8);
        column->addWidget(summaryRow(QStringLiteral("Supplier Balance"), balanceText, box));
        column->addWidget(summaryRow(QStringLiteral("Open invoices"), QString::number(open), box));
        return box;
    };
    return o;
}

// These rows are the money accounts with their balances; the customer payments' chooser lists
// its buckets with a check on the chosen one.
QCoro::Task<std::optional<PurchaseMoneyAccount>> SupplierPaymentScreen::chooseAnyPaymentAccount()
{
    if (m_accounts.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Create a money account first."));
        co_return std::nullopt;
    }
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Select Account");
    o.icon = QStringLiteral("account_balance_wallet");
    o.maxWidth = 460;
    // Copied because a load or a branch change can replace m_accounts while the chooser is open,
    // and the index it returns has to point into the list that was shown.
    const QList<PurchaseMoneyAccount> accounts = m_accounts;
    const auto rates = m_rates;
    // The captures by reference are valid because both copies live in this coroutine's frame until
    // the choice has been made.
    TilloraChoiceRow makeRow = [&accounts, &rates](int index, QWidget *list,
                                                   const std::function<void()> &pick) {
        const PurchaseMoneyAccount &a = accounts.at(index);
        const QString name = !a.label.isEmpty()  ? a.label
                             : !a.name.isEmpty() ? a.name
                                                 : QStringLiteral("Account");
        auto *row = new QPushButton(
            name + QLatin1Char('\n') +
                supplier_payment::moneyText(supplier_payment::balanceOf(a), a.currency, rates),
            list);
        row->setObjectName(QStringLiteral("supplierPaymentAccount%1").arg(index));
        styleTilloraListRow(row);
        QObject::connect(row, &QPushButton::clicked, row, pick);
        return row;
    };
    QCoro::Task<std::optional<int>> choosing =
        chooseInTitledDialog(this, o, QStringLiteral("supplierPaymentAccountChooser"),
                             QStringLiteral("supplierPaymentAccountList"), int(accounts.size()),
                             std::move(makeRow), TilloraChoiceDividers::Between);
    const std::optional<int> chosen = co_await std::move(choosing);
    if (!chosen) co_return std::nullopt;
    co_return accounts.at(*chosen);
}

// Picks the account to start from, makes sure its rate is known, then opens the dialog with the
// whole balance entered in that account's currency. The posting itself happens in the submit
// callback while the dialog is still open.
QCoro::Task<> SupplierPaymentScreen::openPaymentDialog()
{
    if (!m_supplierId || m_payables.isEmpty() || m_paying || !canPay()) co_return;
    if (!m_paymentAccountId)
        m_paymentAccountId = supplier_payment::defaultAccountId(m_accounts, m_payables, m_rates);
    const PurchaseMoneyAccount *found = accountById(m_paymentAccountId);
    // The remembered account may no longer be in the list after a reload; the first account then
    // stands in for it.
    if (!found && !m_accounts.isEmpty()) found = &m_accounts.first();
    if (!found) {
        showTilloraWarning(this, QStringLiteral("Create a money account first."));
        co_return;
    }
    // Copied out before the co_await, since the pointer leads into a list that may be replaced
    // during the wait.
    const PurchaseMoneyAccount account = *found;
    QPointer self(this);
    co_await ensureFxRateForCurrency(account.currency);
    if (!self) co_return;
    // Depends on the rate fetched just above: a balance of 100 base at a rate of 4 proposes 400.
    // Without a rate the preset is 0 and no entry is filled in.
    const auto preset = m_rates.baseToNative(account.currency, supplierBalance());
    PaymentNoteEditorOptions options = paymentDialogOptions(account, preset.value_or(Decimal()));
    // The dialog stays open while the payments are posted; it keeps the rows as typed when
    // nothing reached the server.
    options.submit = [self](PaymentNoteEditorResult result) -> QCoro::Task<bool> {
        if (!self) co_return false;
        QList<SupplierPaymentInput> inputs;
        // Rows without an account or with an amount of zero or less are dropped silently; the
        // warning below appears only when none is left.
        for (const PaymentNoteDraftEntry &entry : result.entries) {
            const auto a = accountOfVariant(entry.account);
            const qint64 id = a ? a->id : 0;
            const Decimal amount = entry.amount;
            if (id > 0 && amount.isPositive())
                inputs.append({id, self->accountCurrency(id), amount});
        }
        if (inputs.isEmpty()) {
            showTilloraWarning(self, QStringLiteral("Enter an amount."));
            co_return false;
        }
        // The first account used becomes the starting account next time, and it also decides the
        // currency of the "Pay As" column.
        self->m_paymentAccountId = inputs.first().accountId;
        QCoro::Task<> paying = self->paySupplier(inputs, result.reference);
        co_await std::move(paying);
        // self is tested again after the wait; the answer itself was left in m_keepDialog by
        // paySupplier().
        co_return self && !self->m_keepDialog;
    };
    QCoro::Task<std::optional<PaymentNoteEditorResult>> showing =
        showPaymentNoteEditorDialog(this, std::move(options));
    // The returned entries are not used, as the submit callback has already dealt with them.
    co_await std::move(showing);
}

// Runs one payment from check to message: validate, allocate, post one at a time, read the
// payables again if anything may have been saved, then report. The arguments are taken by value
// because the run can outlast both the dialog and the screen.
QCoro::Task<> SupplierPaymentScreen::paySupplier(QList<SupplierPaymentInput> inputs,
                                                 QString reference)
{
    // Nothing reached the server unless told otherwise below.
    m_keepDialog = true;
    if (!m_supplierId || m_paying) co_return;
    if (inputs.isEmpty()) {
        showTilloraWarning(this, QStringLiteral("Enter an amount."));
        co_return;
    }
    // Has to come before allocate(), which splits the inputs without regard to what the accounts
    // hold.
    if (const auto message = supplier_payment::validateBalances(inputs, m_accounts, m_rates)) {
        showTilloraWarning(this, *message);
        co_return;
    }
    QPointer self(this);
    // Set before the first co_await, so that a second submit finds it and returns at the guard
    // above.
    m_paying = true;
    refresh();
    // The split is fixed here from the payables as shown. The loop below uses only locals, so it
    // can go on after the screen is deleted.
    const QList<SupplierPaymentPost> posts =
        supplier_payment::allocate(inputs, m_payables, m_rates);
    // Kept past the screen's end: a run that is under way finishes its posts.
    const OnSaved onSaved = m_onSaved;
    int posted = 0;
    bool unknown = false;
    QString failure;
    for (const SupplierPaymentPost &post : posts) {
        PurchaseCashPayment payment;
        payment.moneyAccount = post.accountId;
        payment.purchaseId = post.purchaseId;
        payment.amount = post.amount;
        payment.reference = reference;
        payment.note = QStringLiteral("Supplier payment");
        // Each post is a request of its own and is not undone when a later one fails, hence the
        // count of those that went through.
        try {
            QCoro::Task<QJsonObject> call = PurchasesApi::postCashPayment(payment);
            co_await std::move(call);
            ++posted;
        } catch (...) {
            // A post whose answer was lost may still have been made: the payables read again
            // below tell, before anything can be sent again.
            unknown = HttpFailure::isTimeout(std::current_exception());
            failure =
                tilloraErrorMessage(std::current_exception(), QStringLiteral("Network error"));
            // Stops at the first failure, so the posts after it are never sent; this matters most
            // after a timeout, when it is unclear what the server holds.
            break;
        }
    }
    // Whatever was posted is on the server: the payables are read again so a retry never pays
    // those invoices twice.
    QString afterFailure;
    // A plain refusal of the first post changed nothing on the server, so nothing is read again in
    // that case.
    if (posted > 0 || unknown) {
        try {
            if (self) co_await loadPayables();
            if (onSaved) co_await onSaved();
        } catch (...) {
            afterFailure =
                tilloraErrorMessage(std::current_exception(), QStringLiteral("Reload failed"));
        }
    }
    if (!self) co_return;
    // The typed rows are kept only when it is certain that nothing was saved; after a timeout the
    // dialog closes, so the same entries can't simply be sent again.
    m_keepDialog = posted == 0 && !unknown;
    if (!failure.isEmpty() && unknown) {
        showTilloraError(this, QStringLiteral("Payment failed: the server did not answer in time. "
                                              "The open invoices were read again; check them "
                                              "before paying again. (") +
                                   failure + QLatin1Char(')'));
    } else if (!failure.isEmpty()) {
        // If the second of three posts is refused, the message says that 1 of 3 was saved.
        showTilloraError(this, posted > 0
                                   ? QStringLiteral("Payment failed: %1 (%2 of %3 payment(s) were "
                                                    "saved for approval before it.)")
                                         .arg(failure)
                                         .arg(posted)
                                         .arg(posts.size())
                                   : QStringLiteral("Payment failed: ") + failure);
    } else if (!afterFailure.isEmpty()) {
        showTilloraError(this, QStringLiteral("Payment failed: ") + afterFailure);
    } else if (posted == 0) {
        // Reached when allocate() returned no posts, for example because every payable converted
        // to 0 in the account's currency.
        showTilloraWarning(this, QStringLiteral("Nothing was paid: no open invoice could take "
                                                "this amount in the account's currency."));
    } else {
        showTilloraSuccess(this, QStringLiteral("Supplier payment saved for approval on %1 "
                                                "invoice(s).")
                                     .arg(posted));
    }
    // Released only after the payables have been read again, so the pay button stays off while the
    // old rows are still shown.
    m_paying = false;
    refresh();
}

// Places the screen inside a currency display scope of its own and returns the scope, not the
// screen. The parent therefore owns the scope, and the theme is applied once the screen sits
// inside it.
QWidget *createSupplierPaymentPanel(SupplierPaymentScreen::OnSaved onSaved,
                                    std::optional<qint64> supplierId, QWidget *parent)
{
    auto *scope = new TilloraCurrencyDisplayScope(nullptr, parent);
    scope->setObjectName(QStringLiteral("supplierPaymentPanel"));
    auto *screen = new SupplierPaymentScreen(std::move(onSaved), supplierId, scope);
    scope->setChild(screen);
    applyOperationsModuleTheme(screen);
    return scope;
}

} // namespace mirvanto

/*
 * Runs the customer payments page: reads route arguments, builds the widgets, loads the server's
 * lists into members and calls rebuild() after they change. boot() starts the loads together, then
 * applies the customer named by the route; later a timer, the app becoming active, F5 or a pull
 * reload those members. Coroutines that go on using the page after a co_await test a QPointer
 * first, since the page can be destroyed while a request runs. History reads also carry a ticket,
 * so an older reply cannot replace a newer one. Base currency, selected account and rates depend
 * on each other and change together.
 */
#include "features/admin/sales/customer_payments/costumer_payments_page.h"

#include "core/theme/operations_theme_colors.h"
#include "features/admin/sales/customer_payments/costumer_payments_api.h"
#include "features/admin/sales/customer_payments/costumer_payments_ui.h"
#include "features/admin/sales/customer_payments/costumer_pick_sheet.h"
#include "features/admin/sales/customer_payments/payment_details_popup.h"
#include "features/admin/sales/sales_access.h"
#include "features/admin/sales/sales_module.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_gradient_title.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_pull_refresh.h"
#include "shared/widgets/tillora_currency_display_scope.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

namespace rows = costumer_payment_rows;
using costumer_payments_ui::detach;
using costumer_payments_ui::label;

// Reads a number held as int, 64-bit int, double or text; text is trimmed and loses its commas, so
// " 1,250.50 " gives 1250.50. A missing value and a text that does not parse both give none, not
// 0.
std::optional<Decimal> decimalOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return std::nullopt;
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return Decimal::fromInt(v.toLongLong());
    if (v.typeId() == QMetaType::Double) return Decimal::fromDouble(v.toDouble());
    const auto parsed = Decimal::parse(v.toString().trimmed(), Decimal::Commas::Strip);
    if (!parsed || !parsed->isValid()) return std::nullopt;
    return parsed;
}

// Only a real bool counts: the text "true" or the number 1 leaves the option off, although
// QVariant would convert both.
bool isTrue(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && v.toBool();
}

} // namespace

// ---- Arguments ------------------------------------------------------------------------------

CostumerPaymentsPageArgs CostumerPaymentsPageArgs::fromRouteArgs(const QVariantMap &args)
{
    // A missing business id becomes 0, which openCashSession takes as no business filter.
    // popupOnly and closeAfterPayment are not read here and keep the struct's defaults.
    CostumerPaymentsPageArgs a;
    a.businessId = SalesModule::readInt(args.value(QStringLiteral("businessId"))).value_or(0);
    a.customerId = SalesModule::readInt(args.value(QStringLiteral("customerId")));
    // A null name must stay unset, because toString() would turn it into an empty text that looks
    // like a given name.
    if (args.contains(QStringLiteral("customerName")) &&
        !args.value(QStringLiteral("customerName")).isNull())
        a.customerName = args.value(QStringLiteral("customerName")).toString();
    a.customerBalanceUsd = decimalOf(args.value(QStringLiteral("customerBalanceUsd")));
    a.autoOpenPayment = isTrue(args.value(QStringLiteral("autoOpenPayment")));
    a.filterHistoryBySelectedCustomer =
        isTrue(args.value(QStringLiteral("filterHistoryBySelectedCustomer")));
    return a;
}

// ---- Set-up ---------------------------------------------------------------------------------

CostumerPaymentsPage::CostumerPaymentsPage(CostumerPaymentsPageArgs args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("costumerPaymentsPage"));
    applyOperationsModuleTheme(this);
    const QDate today = QDate::currentDate();
    m_historyFrom = QDate(today.year(), today.month(), 1);
    // The last day comes from stepping to the next month's first day and back one, so month
    // lengths, leap years and December need no special cases: 1 Feb 2024 gives 29 Feb.
    m_historyTo = m_historyFrom.addMonths(1).addDays(-1);
    // The base known so far is a starting value; loadLatestFxRateIfNeeded puts the business's own
    // base in its place once the settings are read. The base's rate against itself is 1.
    m_currency = rows::baseCurrency();
    m_fxRates.insert(rows::baseCurrency(), Decimal::fromInt(1));
    m_amountInput = new QLineEdit(this);
    m_amountInput->setObjectName(QStringLiteral("costumerPaymentAmountInput"));
    m_amountInput->hide();
    m_amountInput->installEventFilter(this);
    m_fxRateInput = new QLineEdit(this);
    m_fxRateInput->setObjectName(QStringLiteral("costumerPaymentFxRateInput"));
    m_fxRateInput->hide();
    m_referenceInput = new QLineEdit(this);
    m_referenceInput->setObjectName(QStringLiteral("costumerPaymentReferenceInput"));
    m_referenceInput->hide();

    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);

    // Popup-only mode gets just a fixed-width panel. The spinner, list, title, button, F5 shortcut
    // and pull gesture are created only in the other branch, so code that uses them has to allow
    // for this mode.
    if (m_args.popupOnly) {
        m_popupPanel = new QWidget(this);
        m_popupPanel->setObjectName(QStringLiteral("costumerPaymentsPopupPanel"));
        m_popupPanel->setFixedWidth(360);
        m_root->addWidget(m_popupPanel, 0, Qt::AlignCenter);
    } else {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, OperationsThemeColors::operationsSurface());
        setPalette(pal);
        m_spinner =
            new TilloraLoadingPanel(QStringLiteral("Loading customer payments..."), 220, this);
        m_spinner->setObjectName(QStringLiteral("costumerPaymentsSpinner"));
        m_root->addWidget(m_spinner);
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("costumerPaymentsList"));
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_listBody = new QWidget;
        m_listColumn = new QVBoxLayout(m_listBody);
        m_listColumn->setSpacing(10);
        m_title = new TilloraGradientTitle(QStringLiteral("Customer Payments"), 17, m_listBody);
        m_title->setObjectName(QStringLiteral("costumerPaymentsTitle"));
        m_title->setAlignment(Qt::AlignCenter);
        m_listColumn->addWidget(m_title);
        m_listColumn->addStretch(1);
        m_scroll->setWidget(m_listBody);
        m_root->addWidget(m_scroll, 1);

        m_fab = new TilloraButton(
            QStringLiteral("Customer Payment"), [this] { detach(openPaymentPopup()); },
            TilloraButtonVariant::primary, QStringLiteral("payments"), this);
        m_fab->setObjectName(QStringLiteral("customerPaymentButton"));
        m_fab->setToolTip(QStringLiteral("Customer Payment"));
        auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
        connect(refresh, &QShortcut::activated, this, [this] { detach(pullToRefresh()); });
        TilloraPullRefresh::install(
            m_scroll, [this] { detach(pullToRefresh()); },
            [this] { return m_pulling || m_loading || m_loadingPayments; });
    }

    connect(this, &CostumerPaymentsPage::closeRequested, this, [this](bool result) {
        // Pops only while this page is on top; with another page above it, pop() would close that
        // one and hand over this page's result.
        Navigator *nav = Navigator::of(this);
        if (nav && nav->currentPage() == this && nav->canPop()) nav->pop(result);
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) detach(refreshRealtimeFromServer());
            });

    TilloraCurrencyDisplayScope::watch(this, [this] { rebuild(); });

    m_realtimeTimer.setInterval(15000);
    connect(&m_realtimeTimer, &QTimer::timeout, this, [this] {
        if (!m_loading) detach(refreshRealtimeFromServer());
    });
    rebuild();
    // Boot waits for the event loop, so construction has finished and the caller can place the
    // page before the first request goes out.
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) detach(self->boot());
    });
    m_realtimeTimer.start();
}

CostumerPaymentsPage::~CostumerPaymentsPage() = default;

void CostumerPaymentsPage::setRefreshIntervalMs(int ms)
{
    m_realtimeTimer.setInterval(ms);
    m_realtimeTimer.start();
}

QCoro::Task<> CostumerPaymentsPage::boot()
{
    QPointer self(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    std::exception_ptr failure;
    {
        // QCoro tasks start when called, so the five loads overlap and the awaits below only
        // collect their ends. Each is awaited even after a failure, and the first exception in
        // this order is kept. The history and session loads report failed requests through members
        // rather than by throwing.
        auto customers = loadCustomers();
        auto buckets = loadBuckets();
        auto session = loadCurrentSession();
        auto history = loadDraftPayments();
        auto fx = loadLatestFxRateIfNeeded();
        for (QCoro::Task<> *task : {&customers, &buckets, &session, &history, &fx}) {
            try {
                co_await std::move(*task);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
    }
    if (!self) co_return;
    if (!failure) {
        // The selection has to wait for m_customers, where the name is looked up. The history read
        // above went out before this filter was set, so a page that follows the customer reads it
        // a second time, silently.
        applyInitialCustomerSelection();
        if (m_args.filterHistoryBySelectedCustomer) co_await loadDraftPayments(false, true);
        if (!self) co_return;
    } else {
        m_error = rows::errText(failure);
        m_historyFailure = m_error;
    }
    m_loading = false;
    rebuild();
    maybeAutoOpenPayment();
}

void CostumerPaymentsPage::applyInitialCustomerSelection()
{
    if (!m_args.customerId || *m_args.customerId <= 0) return;
    const qint64 id = *m_args.customerId;
    m_selectedCustomerId = id;
    m_selectedCustomerName = m_args.customerName;
    // The name in the loaded rows wins over the route's; the route's name stays when the customer
    // is not among them.
    for (const QJsonObject &c : std::as_const(m_customers)) {
        if (rows::asIntOrNull(c.value(QStringLiteral("id"))) == id) {
            m_selectedCustomerName = rows::pickCustomerName(c);
            break;
        }
    }
    if (m_args.filterHistoryBySelectedCustomer) {
        m_historyCustomerId = m_selectedCustomerId;
        m_historyCustomerName = m_selectedCustomerName;
    }
}

void CostumerPaymentsPage::maybeAutoOpenPayment()
{
    if (!m_args.autoOpenPayment || m_autoOpenDone) return;
    m_autoOpenDone = true;
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine
        // frame, while captures would go with the temporary lambda. The page can vanish while the
        // popup is open, hence the test before the signal.
        [](QPointer<CostumerPaymentsPage> page) -> QCoro::Task<> {
            auto opening = page->openPaymentPopup();
            const bool saved = co_await opening;
            if (page && page->m_args.closeAfterPayment) Q_EMIT page->closeRequested(saved);
        }(self);
    });
}

// ---- Loads ----------------------------------------------------------------------------------

QCoro::Task<> CostumerPaymentsPage::loadCustomers()
{
    QPointer self(this);
    auto loading = CostumerPaymentsApi::customers();
    // A failed read throws before the assignment, so the old list stays. The callers decide what
    // that means: boot() shows the error on the page, pullToRefresh() reports it in a message, and
    // the timed refresh drops it.
    QList<QJsonObject> customers = co_await loading;
    if (!self) co_return;
    m_customers = std::move(customers);
    rebuild();
}

QCoro::Task<> CostumerPaymentsPage::loadCurrentSession()
{
    QPointer self(this);
    // Clears the page's error before asking, so in a chain of loads this one comes first; run
    // later, it would wipe what an earlier load reported.
    m_error.reset();
    rebuild();
    auto looking = CostumerPaymentsApi::openCashSession(m_args.businessId);
    const OpenCashSessionLookup lookup = co_await looking;
    if (!self) co_return;
    m_drawerSessionId = lookup.sessionId;
    m_sessionFailure = lookup.error;
    if (lookup.error) m_error = lookup.error;
    rebuild();
}

QCoro::Task<> CostumerPaymentsPage::loadBuckets()
{
    QPointer self(this);
    auto loading = CostumerPaymentsApi::moneyAccounts();
    QList<QJsonObject> buckets = co_await loading;
    if (!self) co_return;
    m_buckets = std::move(buckets);
    ensureBucketForCurrency();
    rebuild();
}

std::optional<Decimal> CostumerPaymentsPage::fxRateForCurrency(const QString &code) const
{
    const QString normal = rows::normalizeCurrencyCode(code);
    if (rows::isBaseCurrency(normal)) return Decimal::fromInt(1);
    const Decimal rate = m_fxRates.value(normal);
    if (rate.isPositive()) return rate;
    return std::nullopt;
}

// Refreshes one rate and returns it. When the request fails, the rate already held is returned, so
// a broken connection does not take away a known rate; when the server answers without a usable
// rate, the result is none and nothing is stored. A rate that arrives redraws the page only for
// the second currency.
QCoro::Task<std::optional<Decimal>> CostumerPaymentsPage::reloadFxRateForCurrency(QString code)
{
    const QString normal = rows::normalizeCurrencyCode(code);
    if (rows::isBaseCurrency(normal)) {
        m_fxRates.insert(normal, Decimal::fromInt(1));
        co_return Decimal::fromInt(1);
    }
    QPointer self(this);
    std::optional<Decimal> rate;
    try {
        auto asking = CostumerPaymentsApi::latestFxRate(normal, rows::baseCurrency());
        rate = co_await asking;
    } catch (...) {
        if (!self) co_return std::nullopt;
        co_return fxRateForCurrency(normal);
    }
    if (!self) co_return rate;
    if (!rate) co_return std::nullopt;
    m_fxRates.insert(normal, *rate);
    if (normal == m_secondaryCurrency) rebuild();
    co_return rate;
}

QCoro::Task<> CostumerPaymentsPage::loadLatestFxRateIfNeeded()
{
    // The business's currencies decide the base and the second currency whose rate is shown;
    // without them the page keeps the last base it knew.
    QPointer self(this);
    try {
        auto reading = TilloraCurrencies::businessSettings();
        const TilloraBusinessCurrencySettings settings = co_await reading;
        if (!self) co_return;
        const QString previousBase = rows::baseCurrency();
        rows::setBaseCurrency(settings.baseCurrency);
        m_fxRates.insert(rows::baseCurrency(), Decimal::fromInt(1));
        // Accounts that arrived first were matched against the base the page knew before; the
        // page's account is only ever its own pick, so it is picked again for the new base.
        if (previousBase != rows::baseCurrency()) {
            // The old base was stored with rate 1, which holds only against itself: left in after
            // a move from EUR to USD, it would convert 100 EUR to 100 USD.
            m_fxRates.remove(previousBase);
            m_currency = rows::baseCurrency();
            m_selectedBucketId.reset();
            ensureBucketForCurrency();
        }
        // No second currency normalizes to the base, so the test below ends without asking for a
        // rate.
        m_secondaryCurrency =
            rows::normalizeCurrencyCode(settings.secondaryCurrency.value_or(QString()));
        syncCurrencyFromSelectedBucket();
    } catch (...) {
        if (!self) co_return;
    }
    if (m_secondaryCurrency.isEmpty() || rows::isBaseCurrency(m_secondaryCurrency)) co_return;
    auto loading = reloadFxRateForCurrency(m_secondaryCurrency);
    co_await loading;
}

QCoro::Task<> CostumerPaymentsPage::loadDraftPayments(bool showLoading, bool silentErrors)
{
    QPointer self(this);
    // Only the newest load may touch the rows, errors or loading flag. If a date change follows a
    // slow read, the first reply finds its ticket outdated and leaves; clearing m_loadingPayments
    // is then up to the newer load.
    const int ticket = m_paymentLoads.next();
    // A background refresh keeps the rows it cannot replace.
    const bool keepRowsOnFailure = m_refreshing && !showLoading;
    if (showLoading) {
        m_loadingPayments = true;
        rebuild();
    }
    try {
        auto loading =
            CostumerPaymentsApi::payments(m_historyFrom, m_historyTo, m_historyCustomerId);
        QList<QJsonObject> rowsRead = co_await loading;
        if (!self || !m_paymentLoads.isCurrent(ticket)) co_return;
        m_payments = std::move(rowsRead);
        m_refreshFailure.reset();
        m_historyFailure.reset();
    } catch (...) {
        if (!self || !m_paymentLoads.isCurrent(ticket)) co_return;
        const QString text = rows::errText(std::current_exception());
        if (keepRowsOnFailure) {
            m_refreshFailure = QStringLiteral("Could not refresh customer payments: ") + text;
        } else {
            // The failure shows with Retry. The rows of the last good load go: they may be of
            // another range or customer than the filters now name.
            m_payments.clear();
            m_error = text;
            m_historyFailure = text;
            if (!silentErrors) snack(text);
        }
    }
    m_loadingPayments = false;
    rebuild();
}

QCoro::Task<> CostumerPaymentsPage::refreshRealtimeFromServer()
{
    if (m_refreshing || m_saving || m_approving || m_loading) co_return;
    QPointer self(this);
    // Set before loadDraftPayments is called, because that function reads the flag as it starts to
    // decide whether a failure keeps the old rows. The guard above also keeps a refresh from
    // starting during a save, an approval or the first load.
    m_refreshing = true;
    {
        auto history = loadDraftPayments(false, true);
        auto customers = loadCustomers();
        auto buckets = loadBuckets();
        for (QCoro::Task<> *task : {&history, &customers, &buckets}) {
            try {
                co_await std::move(*task);
            } catch (...) {
                // A failed customers or accounts read leaves that list as it was.
            }
        }
    }
    if (self) m_refreshing = false;
}

QCoro::Task<> CostumerPaymentsPage::pullToRefresh()
{
    if (m_pulling) co_return;
    QPointer self(this);
    m_pulling = true;
    try {
        // Runs one load after another. The first exception skips the remaining loads and is shown
        // once; the flag is cleared on both paths, or no later pull would start.
        co_await loadCurrentSession();
        if (!self) co_return;
        co_await loadCustomers();
        if (!self) co_return;
        co_await loadBuckets();
        if (!self) co_return;
        co_await loadLatestFxRateIfNeeded();
        if (!self) co_return;
        co_await loadDraftPayments();
    } catch (...) {
        if (self) snack(rows::errText(std::current_exception()));
    }
    if (self) m_pulling = false;
}

// ---- Accounts -------------------------------------------------------------------------------

std::optional<QJsonObject> CostumerPaymentsPage::bucketById(std::optional<qint64> id) const
{
    if (!id) return std::nullopt;
    for (const QJsonObject &b : m_buckets)
        if (rows::asIntOrNull(b.value(QStringLiteral("id"))) == id) return b;
    return std::nullopt;
}

void CostumerPaymentsPage::ensureBucketForCurrency()
{
    const auto selected = bucketById(m_selectedBucketId);
    // A selection that still exists with a readable account is kept, so a timed refresh does not
    // switch accounts. Otherwise the first active account in m_currency is taken, else the first
    // active one of whatever currency.
    if (selected && rows::asIntOrNull(selected->value(QStringLiteral("account")))) return;
    const QList<QJsonObject> active = rows::accountBuckets(m_buckets);
    m_selectedBucketId.reset();
    for (const QJsonObject &b : active) {
        if (rows::bucketCurrency(b) == m_currency) {
            m_selectedBucketId = rows::asIntOrNull(b.value(QStringLiteral("id")));
            break;
        }
    }
    if (!m_selectedBucketId && !active.isEmpty())
        m_selectedBucketId = rows::asIntOrNull(active.first().value(QStringLiteral("id")));
    // The currency follows the account here: if the page wants USD and only a EUR account is
    // active, that account is selected and m_currency becomes EUR.
    syncCurrencyFromSelectedBucket();
}

void CostumerPaymentsPage::syncCurrencyFromSelectedBucket()
{
    const auto selected = bucketById(m_selectedBucketId);
    m_currency = selected ? rows::normalizeCurrencyCode(rows::bucketCurrency(*selected))
                          : rows::baseCurrency();
}

std::optional<QJsonObject> CostumerPaymentsPage::defaultPaymentBucket() const
{
    const QList<QJsonObject> active = rows::accountBuckets(m_buckets);
    if (active.isEmpty()) return std::nullopt;
    // Order of preference: an account in the base currency, which needs no exchange rate, then the
    // page's selection, then the first active account.
    for (const QJsonObject &b : active)
        if (rows::isBaseCurrency(rows::bucketCurrency(b))) return b;
    if (const auto selected = bucketById(m_selectedBucketId)) return selected;
    return active.first();
}

std::optional<Decimal> CostumerPaymentsPage::converted(Decimal amount, const QString &code,
                                                       Decimal::RateDirection direction) const
{
    // Tested before the rate, so a zero or negative amount gives 0 even in a currency with no
    // rate. None means that the amount could not be converted, for want of a rate or of a valid
    // result, and must not be read as 0.
    if (!amount.isPositive()) return Decimal();
    if (rows::isBaseCurrency(code)) return amount;
    const auto rate = fxRateForCurrency(code);
    if (!rate) return std::nullopt;
    const Decimal out = Decimal::convert(amount, *rate, direction);
    if (!out.isValid()) return std::nullopt;
    return out;
}

std::optional<Decimal> CostumerPaymentsPage::paymentNativeToBase(Decimal amount,
                                                                 const QString &code) const
{
    // Rates are units of the currency per unit of the base: at 8500, 17,000 native is 17,000 /
    // 8500 = 2 base, and in the other direction 3 base is 25,500 native.
    return converted(amount, code, Decimal::RateDirection::Divide);
}

std::optional<Decimal> CostumerPaymentsPage::paymentBaseToNative(Decimal base,
                                                                 const QString &code) const
{
    return converted(base, code, Decimal::RateDirection::Multiply);
}

// ---- Customers ------------------------------------------------------------------------------

std::optional<QJsonObject> CostumerPaymentsPage::selectedCustomerRow() const
{
    if (!m_selectedCustomerId) return std::nullopt;
    for (const QJsonObject &c : m_customers)
        if (rows::asIntOrNull(c.value(QStringLiteral("id"))) == m_selectedCustomerId) return c;
    // A customer missing from the loaded rows still gets a record, built from the id, the known
    // name and the route's balance as text, so callers can read it like a server row.
    if (m_selectedCustomerName && !m_selectedCustomerName->isEmpty()) {
        QJsonObject row{{QStringLiteral("id"), *m_selectedCustomerId},
                        {QStringLiteral("name"), *m_selectedCustomerName}};
        if (m_args.customerBalanceUsd)
            row.insert(QStringLiteral("balance_usd"), m_args.customerBalanceUsd->toText());
        return row;
    }
    return std::nullopt;
}

Decimal CostumerPaymentsPage::selectedCustomerBalanceUsd() const
{
    const auto row = selectedCustomerRow();
    // No selection counts as a balance of 0, so this value alone cannot tell it from a customer
    // who owes nothing.
    return row ? rows::pickCustomerBalanceUsd(*row) : Decimal();
}

bool CostumerPaymentsPage::canApprovePayments() const
{
    return SalesAccessScope::of(this)->canSalesPayments();
}

// ---- History --------------------------------------------------------------------------------

QList<PaymentHistoryGroup> CostumerPaymentsPage::historyGroups() const
{
    return rows::paymentHistoryGroups(m_payments, m_customers);
}

bool CostumerPaymentsPage::historyRangeIsCurrentMonth() const
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    return m_historyFrom == first && m_historyTo == first.addMonths(1).addDays(-1);
}

QCoro::Task<> CostumerPaymentsPage::setHistoryDateRange(QDate from, QDate to)
{
    // loadDraftPayments reads the range from the members when it builds its request, so they are
    // set first.
    m_historyFrom = from;
    m_historyTo = to;
    rebuild();
    co_await loadDraftPayments();
}

QCoro::Task<> CostumerPaymentsPage::resetHistoryDateRange()
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    co_await setHistoryDateRange(first, first.addMonths(1).addDays(-1));
}

QCoro::Task<> CostumerPaymentsPage::clearHistoryCustomerFilter()
{
    m_historyCustomerId.reset();
    m_historyCustomerName.reset();
    rebuild();
    co_await loadDraftPayments();
}

QCoro::Task<> CostumerPaymentsPage::openHistoryCustomerFilter()
{
    QPointer self(this);
    auto opening = showCostumerPickSheet(this, CostumerPickSheet::Mode::HistoryFilter, m_customers,
                                         m_historyCustomerId, TilloraCurrencyDisplay::of(this));
    const std::optional<QJsonObject> row = co_await opening;
    // No row means nothing was chosen: the filter and the history stay as they are and no request
    // goes out.
    if (!self || !row) co_return;
    m_historyCustomerId = rows::asIntOrNull(row->value(QStringLiteral("id")));
    m_historyCustomerName = rows::pickCustomerName(*row);
    rebuild();
    co_await loadDraftPayments();
}

QCoro::Task<> CostumerPaymentsPage::openCustomerPicker()
{
    QPointer self(this);
    auto opening =
        showCostumerPickSheet(this, CostumerPickSheet::Mode::PaymentCustomer, m_customers,
                              m_selectedCustomerId, TilloraCurrencyDisplay::of(this));
    const std::optional<QJsonObject> row = co_await opening;
    if (!self || !row) co_return;
    m_selectedCustomerId = rows::asIntOrNull(row->value(QStringLiteral("id")));
    m_selectedCustomerName = rows::pickCustomerName(*row);
    // With this option on, the history follows the payment's customer and reloads quietly;
    // otherwise the history filter is untouched and the reload shows its loading state and errors.
    const bool follow = m_args.filterHistoryBySelectedCustomer;
    if (follow) {
        m_historyCustomerId = m_selectedCustomerId;
        m_historyCustomerName = m_selectedCustomerName;
    }
    rebuild();
    co_await loadDraftPayments(!follow, follow);
}

QCoro::Task<> CostumerPaymentsPage::openPaymentDetailsPopup(PaymentHistoryGroup group)
{
    // The popup is handed this coroutine's own copy of the group, so a refresh that replaces
    // m_payments does not change that copy. Nothing touches the page after the wait, so no
    // QPointer is needed.
    auto showing = showPaymentDetailsPopup(this, std::move(group), m_customers,
                                           TilloraCurrencyDisplay::of(this));
    co_await showing;
}

} // namespace mirvanto

#include "features/admin/sales/customer_payments/costumer_payments_page.h"

#include "core/theme/operations_theme_colors.h"
#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/sales/customer_payments/add_new_costumer_dialog.h"
#include "features/admin/sales/customer_payments/costumer_payments_api.h"
#include "features/admin/sales/customer_payments/costumer_payments_ui.h"
#include "features/admin/sales/customer_payments/costumer_pick_sheet.h"
#include "features/admin/sales/customer_payments/payment_details_popup.h"
#include "features/admin/sales/sales_access.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "shared/data/tillora_currencies.h"
#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_feedback.h"
#include "shared/ui/tillora_icon.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_load_failure_panel.h"
#include "shared/ui/tillora_loading_panel.h"
#include "shared/ui/tillora_table_cell.h"
#include "shared/ui/tillora_table_head.h"
#include "shared/ui/tillora_titled_dialog.h"
#include "shared/ui/tillora_toasts.h"
#include "shared/widgets/tillora_currency_display_scope.h"
#include "shared/widgets/tillora_date_range.h"
#include "shared/widgets/tillora_date_range_field.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

namespace rows = costumer_payment_rows;
using costumer_payments_ui::css;
using costumer_payments_ui::elided;
using costumer_payments_ui::label;
using costumer_payments_ui::muted;

constexpr int kCompactPageWidth = 520;
constexpr int kCompactTitleWidth = 600;
constexpr int kTableWidth = 620;
constexpr int kTableMinWidth = 980;
constexpr int kCompactFiltersWidth = 620;
const QString kNoPermission =
    QStringLiteral("You do not have permission to approve customer payments.");

std::optional<double> decimalOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return std::nullopt;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
        v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    return NumberFormat::parseDecimal(v.toString().remove(QLatin1Char(',')));
}

std::optional<qint64> wholeOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double:
        return qint64(v.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool isTrue(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && v.toBool();
}

QJsonObject accountOf(const QVariant &account)
{
    return account.value<QJsonObject>();
}

// The amount of an entry as the dialog gave it, read back exactly from its shortest text and
// rounded once, half away from zero, to the decimals its currency is sent with.
Decimal entryAmount(const PaymentNoteDraftEntry &entry)
{
    const QString code =
        rows::normalizeCurrencyCode(rows::bucketCurrency(accountOf(entry.account)));
    const auto amount = Decimal::fromDouble(entry.amount);
    if (!amount) return Decimal::invalid();
    return amount->rounded(std::clamp(TilloraCurrencies::decimalPlacesFor(code), 0, 6));
}

// Runs a task to its end without the caller waiting.
template <typename T> void detach(QCoro::Task<T> task)
{
    [](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task));
}

class TapFrame : public QFrame
{
public:
    TapFrame(std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QLabel *statusPill(const QString &status, QWidget *parent)
{
    const QColor tone = status == QStringLiteral("DRAFT") ? costumer_payments_ui::kDraftOrange
                                                          : costumer_payments_ui::kApprovedGreen;
    auto *pill = label(status, parent, 11, 600, tone);
    pill->setObjectName(QStringLiteral("paymentStatusPill"));
    pill->setAlignment(Qt::AlignCenter);
    pill->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: 1px solid %1; "
                                       "border-radius: 10px; padding: 2px 10px;")
                            .arg(css(tone)));
    return pill;
}

QWidget *twoLines(QWidget *top, QWidget *bottom, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    top->setParent(box);
    column->addWidget(top);
    if (bottom) {
        bottom->setParent(box);
        column->addWidget(bottom);
    }
    return box;
}

QColor balanceColor(double value)
{
    if (value > 0) return costumer_payments_ui::kBalanceRed;
    if (value < 0) return costumer_payments_ui::kApprovedGreen;
    return OperationsThemeColors::operationsText();
}

} // namespace

// ---- Arguments ------------------------------------------------------------------------------

CostumerPaymentsPageArgs CostumerPaymentsPageArgs::fromRouteArgs(const QVariantMap &args)
{
    CostumerPaymentsPageArgs a;
    a.businessId = wholeOf(args.value(QStringLiteral("businessId"))).value_or(0);
    a.customerId = wholeOf(args.value(QStringLiteral("customerId")));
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
    m_historyTo = m_historyFrom.addMonths(1).addDays(-1);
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
        m_title = label(QStringLiteral("Customer Payments"), m_listBody, 17, 700,
                        QColor::fromRgba(0xFF3B73D5));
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
    }

    connect(this, &CostumerPaymentsPage::closeRequested, this, [this](bool result) {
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
    QList<QJsonObject> customers = co_await loading;
    if (!self) co_return;
    m_customers = std::move(customers);
    rebuild();
}

QCoro::Task<> CostumerPaymentsPage::loadCurrentSession()
{
    QPointer self(this);
    m_error.reset();
    rebuild();
    auto looking = CostumerPaymentsApi::openCashSession(m_args.businessId);
    const OpenCashSessionLookup lookup = co_await looking;
    if (!self) co_return;
    m_drawerSessionId = lookup.sessionId;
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
        rows::setBaseCurrency(settings.baseCurrency);
        m_fxRates.insert(rows::baseCurrency(), Decimal::fromInt(1));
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
            // The failure shows with Retry; the rows of the last good load stay under it.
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
    QPointer self(this);
    try {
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
    for (const QJsonObject &b : active)
        if (rows::isBaseCurrency(rows::bucketCurrency(b))) return b;
    if (const auto selected = bucketById(m_selectedBucketId)) return selected;
    return active.first();
}

std::optional<Decimal> CostumerPaymentsPage::converted(Decimal amount, const QString &code,
                                                       Decimal::RateDirection direction) const
{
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
    if (m_selectedCustomerName && !m_selectedCustomerName->isEmpty()) {
        QJsonObject row{{QStringLiteral("id"), *m_selectedCustomerId},
                        {QStringLiteral("name"), *m_selectedCustomerName}};
        if (m_args.customerBalanceUsd)
            row.insert(QStringLiteral("balance_usd"), *m_args.customerBalanceUsd);
        return row;
    }
    return std::nullopt;
}

double CostumerPaymentsPage::selectedCustomerBalanceUsd() const
{
    const auto row = selectedCustomerRow();
    return row ? rows::pickCustomerBalanceUsd(*row) : 0.0;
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
    auto showing = showPaymentDetailsPopup(this, std::move(group), m_customers,
                                           TilloraCurrencyDisplay::of(this));
    co_await showing;
}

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
    m_error = message;
    rebuild();
    snack(message);
}

QString CostumerPaymentsPage::entryText(const PaymentNoteDraftEntry &entry) const
{
    const QString code =
        rows::normalizeCurrencyCode(rows::bucketCurrency(accountOf(entry.account)));
    return rows::fmtCurrencyMoney(entryAmount(entry), code) + code;
}

QWidget *CostumerPaymentsPage::popupCustomerSelector(std::function<void()> onNewCustomer,
                                                     std::function<void()> onPickCustomer,
                                                     double balance, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("popupCustomerSelector"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const auto customer = selectedCustomerRow();
    if (!customer) {
        auto *select =
            new TilloraButton(QStringLiteral("Select Customer"), onPickCustomer,
                              TilloraButtonVariant::outline, QStringLiteral("person_search"), box);
        select->setObjectName(QStringLiteral("popupSelectCustomer"));
        select->setExpanded(true);
        row->addWidget(select, 1);
    } else {
        auto *who = new TapFrame(onPickCustomer, box);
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
        line->addWidget(twoLines(nameLabel,
                                 elided(rows::pickCustomerPhone(*customer), who, 11, 400,
                                        OperationsThemeColors::operationsMuted()),
                                 who),
                        1);
        row->addWidget(who, 1);
    }
    auto *add = new TilloraIconButton(QStringLiteral("person_add"), QStringLiteral("New customer"),
                                      onNewCustomer, box);
    add->setObjectName(QStringLiteral("popupNewCustomer"));
    row->addWidget(add);
    column->addLayout(row);
    if (customer) {
        auto *balanceRow = new QHBoxLayout;
        balanceRow->addWidget(muted(QStringLiteral("Balance"), box, 11));
        balanceRow->addStretch(1);
        auto *value = label(rows::displayBaseMoney(TilloraCurrencyDisplay::of(this), balance), box,
                            13, 600, balanceColor(balance));
        value->setObjectName(QStringLiteral("popupCustomerBalance"));
        balanceRow->addWidget(value);
        column->addLayout(balanceRow);
    }
    return box;
}

std::optional<Decimal> CostumerPaymentsPage::toDec(const QString &text)
{
    QString plain = text.trimmed();
    plain.remove(QLatin1Char(','));
    if (plain.isEmpty()) return std::nullopt;
    return Decimal::parse(plain);
}

void CostumerPaymentsPage::formatAmountInput()
{
    if (const auto value = toDec(m_amountInput->text())) {
        const QString shown = rows::fmtCurrencyMoney(*value, m_currency);
        if (!shown.isEmpty() && shown != m_amountInput->text()) {
            m_amountInput->setText(shown);
            m_amountInput->setCursorPosition(int(shown.size()));
        }
    }
    rebuild();
}

bool CostumerPaymentsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_amountInput && event->type() == QEvent::FocusOut) formatAmountInput();
    return QWidget::eventFilter(watched, event);
}

PaymentNoteEditorOptions CostumerPaymentsPage::paymentDialogOptions()
{
    QPointer self(this);
    PaymentNoteEditorOptions o;
    o.accountCurrency = [](const QVariant &a) {
        return a.isValid() ? rows::normalizeCurrencyCode(rows::bucketCurrency(accountOf(a)))
                           : rows::baseCurrency();
    };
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
    o.amountInputText = [](double v, const QString &c) { return rows::fmtCurrencyMoney(v, c); };
    o.moneyText = o.amountInputText;
    o.baseCurrency = rows::baseCurrency();
    o.availableBaseAmount = selectedCustomerBalanceUsd();
    // The dialog speaks double: each figure is read back exactly from its shortest text,
    // converted exactly, and what becomes an amount of the currency is rounded once to it.
    o.baseToNative = [self](double v, const QString &c) -> std::optional<double> {
        const auto base = Decimal::fromDouble(v);
        if (!self || !base) return std::nullopt;
        const auto native = self->paymentBaseToNative(*base, c);
        if (!native) return std::nullopt;
        return native->rounded(rows::amountDecimals(c)).toDouble();
    };
    o.nativeToBase = [self](double v, const QString &c) -> std::optional<double> {
        const auto amount = Decimal::fromDouble(v);
        if (!self || !amount) return std::nullopt;
        const auto base = self->paymentNativeToBase(*amount, c);
        if (!base) return std::nullopt;
        return base->toDouble();
    };
    o.ensureFxRate = [self](QString code) -> QCoro::Task<> {
        if (!self) co_return;
        auto loading = self->reloadFxRateForCurrency(code);
        co_await loading;
    };
    if (const auto fallback = defaultPaymentBucket()) o.fallbackAccount = QVariant(*fallback);
    // What a failed save left unposted belongs to its own customer: another one starts afresh.
    if (m_unpostedCustomerId == m_selectedCustomerId) {
        o.initialEntries = m_unpostedEntries;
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
    o.availableBaseAmountBuilder = [self]() -> std::optional<double> {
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
            [](QPointer<CostumerPaymentsPage> page, QPointer<QWidget> dialog,
               std::function<void()> refresh,
               QCoro::Task<> (CostumerPaymentsPage::*action)()) -> QCoro::Task<> {
                if (!page) co_return;
                auto running = (page.data()->*action)();
                co_await running;
                if (page && dialog) refresh();
            }(self, dialog, refresh, action);
        };
        layout->addWidget(
            self->popupCustomerSelector([then] { then(&CostumerPaymentsPage::onAddCustomer); },
                                        [then] { then(&CostumerPaymentsPage::openCustomerPicker); },
                                        totals.remainingBaseAmount, holder));
        return holder;
    };
    return o;
}

QCoro::Task<bool> CostumerPaymentsPage::openPaymentPopup()
{
    // One payment form at a time, and none while a save or an approval runs.
    if (m_popupOpen || m_saving || m_approving) co_return false;
    QPointer self(this);
    m_popupOpen = true;
    rebuild();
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
    co_await loadCurrentSession();
    if (!self) co_return false;
    auto showing = showPaymentNoteEditorDialog(this, paymentDialogOptions());
    const std::optional<PaymentNoteEditorResult> result = co_await showing;
    if (!self) co_return false;
    if (!result) co_return done(false);
    m_popupOpen = false;
    auto saving = savePaymentNoteEntries(result->action == PaymentNoteEditorAction::primary,
                                         result->entries, result->reference);
    const bool saved = co_await saving;
    co_return done(saved);
}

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
    const QList<QJsonObject> active = rows::accountBuckets(m_buckets);
    if (active.isEmpty()) {
        snack(QStringLiteral("No active account is available."));
        co_return QVariant();
    }
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("accountChooserList"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Select account");
    o.icon = QStringLiteral("account_balance_wallet");
    o.maxWidth = 380;
    o.content = content;
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("accountChooser"));
    auto chosen = std::make_shared<std::optional<QJsonObject>>();
    QPointer<QDialog> guard(dialog);
    int index = 0;
    for (const QJsonObject &b : active) {
        auto *row = new TapFrame(
            [guard, chosen, b] {
                *chosen = b;
                if (guard) guard->accept();
            },
            content);
        row->setObjectName(QStringLiteral("accountChoice%1").arg(index++));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 8, 4, 8);
        line->addWidget(new TilloraIcon(QStringLiteral("payments"), 20, true, row));
        line->addWidget(
            twoLines(elided(rows::bucketName(b), row, 13, 600),
                     muted(rows::normalizeCurrencyCode(rows::bucketCurrency(b)), row, 11), row),
            1);
        if (rows::asIntOrNull(b.value(QStringLiteral("id"))) == m_selectedBucketId)
            line->addWidget(new TilloraIcon(QStringLiteral("check"), 20, false, row));
        column->addWidget(row);
        auto *divider = new QFrame(content);
        divider->setFixedHeight(1);
        divider->setStyleSheet(
            QStringLiteral("background: %1;").arg(css(OperationsThemeColors::operationsBorder())));
        column->addWidget(divider);
    }
    auto showing = awaitDialog(dialog);
    co_await showing;
    if (!self || !*chosen) co_return QVariant();
    co_return QVariant(**chosen);
}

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
    co_await loadDraftPayments(false, true);
}

QCoro::Task<bool> CostumerPaymentsPage::savePaymentNoteEntries(bool approve,
                                                               QList<PaymentNoteDraftEntry> entries,
                                                               QString reference)
{
    if (m_saving || m_approving) co_return false;
    QPointer self(this);
    m_saving = true; // held from here on: a second save waits for none of this
    rebuild();
    const auto refuse = [self](const QString &message) {
        if (!self) return false;
        self->m_saving = false;
        self->setPaymentError(message);
        return false;
    };
    co_await loadCurrentSession();
    if (!self) co_return false;
    if (!m_selectedCustomerId) co_return refuse(QStringLiteral("Please select a customer."));
    if (!m_drawerSessionId) co_return refuse(QStringLiteral("No open cash session was found."));
    QList<PaymentNoteDraftEntry> kept;
    for (const PaymentNoteDraftEntry &e : std::as_const(entries))
        if (entryAmount(e).isPositive()) kept.append(e);
    if (kept.isEmpty()) co_return refuse(QStringLiteral("Please add at least one payment amount."));
    for (const PaymentNoteDraftEntry &e : std::as_const(kept)) {
        const QJsonObject account = accountOf(e.account);
        if (!e.account.isValid() || !rows::asIntOrNull(account.value(QStringLiteral("id"))))
            co_return refuse(QStringLiteral("Please select an account for each payment."));
        const QString code = rows::normalizeCurrencyCode(rows::bucketCurrency(account));
        if (!rows::isBaseCurrency(code)) {
            auto loading = reloadFxRateForCurrency(code);
            const std::optional<Decimal> rate = co_await loading;
            if (!self) co_return false;
            if (!rate || !rate->isPositive())
                co_return refuse(QStringLiteral("A valid FX rate is required for ") + code +
                                 QStringLiteral(" payments."));
        }
        const auto usd = paymentNativeToBase(entryAmount(e), code);
        if (!usd || !usd->isPositive())
            co_return refuse(QStringLiteral("The USD payment value is not valid."));
    }
    if (approve && !canApprovePayments()) co_return refuse(kNoPermission);

    m_approving = approve;
    m_error.reset();
    rebuild();

    // Post every entry, then approve what was posted; a failure stops the run and says which
    // part stands on the server.
    QList<qint64> createdIds;
    int posted = 0;
    int approved = 0;
    std::exception_ptr postFailure;
    std::exception_ptr approveFailure;
    for (const PaymentNoteDraftEntry &e : std::as_const(kept)) {
        const QJsonObject account = accountOf(e.account);
        const QString code = rows::normalizeCurrencyCode(rows::bucketCurrency(account));
        QJsonObject body{
            {QStringLiteral("customer"), *m_selectedCustomerId},
            {QStringLiteral("drawer_session"), *m_drawerSessionId},
            {QStringLiteral("account"), *rows::asIntOrNull(account.value(QStringLiteral("id")))},
            {QStringLiteral("currency"), code},
            {QStringLiteral("amount"), rows::postedAmountText(entryAmount(e), code)},
            {QStringLiteral("note"), reference.trimmed()}};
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
            postFailure = std::current_exception();
            break;
        }
    }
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
                message = QStringLiteral("Saved %1 of %2 payments as drafts (%3). Not saved: %4: "
                                         "%5. Only the unsaved part is kept for the next try.")
                              .arg(posted)
                              .arg(kept.size())
                              .arg(savedParts.join(QStringLiteral(", ")),
                                   unsavedParts.join(QStringLiteral(", ")), why);
            }
            m_unpostedEntries = kept.mid(posted);
            m_unpostedReference = reference;
            m_unpostedCustomerId = m_selectedCustomerId;
        } else {
            message = QStringLiteral("Saved %1 payments as drafts and approved %2 of them. "
                                     "Approval failed: %3. Approve the rest from the history.")
                          .arg(posted)
                          .arg(approved)
                          .arg(rows::errText(approveFailure));
            m_unpostedEntries.clear();
            m_unpostedReference.clear();
        }
        if (posted > 0) {
            // Show what stands on the server, so nothing is recorded twice.
            co_await reloadAfterWrite(nullptr);
            if (!self) co_return false;
        }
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

QCoro::Task<> CostumerPaymentsPage::onAddCustomer()
{
    QPointer self(this);
    auto adding = showAddNewCostumerDialog(this, m_args.businessId);
    const std::optional<QJsonObject> row = co_await adding;
    if (!self || !row) co_return;
    try {
        co_await loadCustomers();
    } catch (...) {
        if (self) snack(rows::errText(std::current_exception()));
    }
    if (!self) co_return;
    if (const auto id = rows::asIntOrNull(row->value(QStringLiteral("id")))) {
        m_selectedCustomerId = *id;
        m_selectedCustomerName = rows::pickCustomerName(*row);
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
    column->addWidget(label(QStringLiteral("Review the payment group before approval."), content));
    const QList<QPair<QString, QString>> lines = {
        {QStringLiteral("Customer"), rows::paymentCustomerName(primary, m_customers)},
        {QStringLiteral("Date"), rows::paymentDateLabel(primary)},
        {QStringLiteral("Status"), rows::paymentGroupStatus(group)},
        {QStringLiteral("Total"),
         rows::displayBaseMoney(TilloraCurrencyDisplay::of(this),
                                rows::fromMicros(rows::paymentGroupUsdMicros(group)))},
        {QStringLiteral("Breakdown"), rows::paymentGroupBreakdown(group)},
        {QStringLiteral("Rows"), QString::number(ids.size()) + QStringLiteral(" payment row(s)")}};
    for (const auto &[name, value] : lines) {
        auto *row = new QHBoxLayout;
        auto *l = muted(name, content, 12);
        l->setFixedWidth(90);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(l);
        auto *v = label(value, content, 13, 600);
        v->setObjectName(QStringLiteral("confirmValue") + name);
        v->setWordWrap(true);
        row->addWidget(v, 1);
        column->addLayout(row);
    }
    auto *warning = label(QStringLiteral("Each draft row in this group will be approved and "
                                         "posted to its own selected account."),
                          content, 12, 600, costumer_payments_ui::kWarningOrange);
    warning->setWordWrap(true);
    column->addWidget(warning);

    TilloraTitledDialog::Options o;
    o.title = QStringLiteral("Confirm Approval");
    o.icon = QStringLiteral("task_alt");
    o.content = content;
    o.maxWidth = 460;
    o.contentPadding = QMargins(16, 24, 16, 24);
    auto *cancel = new TilloraButton(
        QStringLiteral("Cancel"), [] {}, TilloraButtonVariant::outline);
    cancel->setObjectName(QStringLiteral("confirmApprovalCancel"));
    auto *ok = new TilloraButton(
        QStringLiteral("Approve"), [] {}, TilloraButtonVariant::primary, QStringLiteral("check"));
    ok->setObjectName(QStringLiteral("confirmApprovalApprove"));
    o.actions = {cancel, ok};
    auto *dialog = new TilloraTitledDialog(this, o);
    dialog->setObjectName(QStringLiteral("confirmApprovalDialog"));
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
    co_await approveDraftPaymentIds(ids);
}

QCoro::Task<> CostumerPaymentsPage::approveDraftPaymentIds(QList<qint64> ids)
{
    ids.removeIf([](qint64 id) { return id <= 0; });
    if (ids.isEmpty() || m_approvingPaymentId || m_saving) co_return;
    if (!canApprovePayments()) {
        snack(kNoPermission);
        co_return;
    }
    QPointer self(this);
    m_approving = true;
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
        m_error = approved == 0 ? why
                                : QStringLiteral("Approved %1 of %2 payments. Approval failed: %3")
                                      .arg(approved)
                                      .arg(ids.size())
                                      .arg(why);
        snack(*m_error);
    }
    m_approving = false;
    m_approvingPaymentId.reset();
    rebuild();
}

// ---- View -----------------------------------------------------------------------------------

int CostumerPaymentsPage::screenWidth() const
{
    const QWidget *w = window();
    return w ? w->width() : width();
}

void CostumerPaymentsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int screen = screenWidth();
    const int pad = screen < kCompactPageWidth ? 8 : 12;
    const int section = width() - 2 * pad;
    const int key = (screen < kCompactPageWidth ? 1 : 0) | (screen < kCompactTitleWidth ? 2 : 0) |
                    (screen < kCompactFiltersWidth ? 4 : 0) | (section >= kTableWidth ? 8 : 0) |
                    (section < kTableMinWidth ? 16 : 0);
    if (key != m_lastLayoutKey) rebuild();
    placeFab();
}

void CostumerPaymentsPage::placeFab()
{
    if (!m_fab) return;
    const bool compact = screenWidth() < kCompactPageWidth;
    m_fab->setLabel(compact ? QString() : QStringLiteral("Customer Payment"));
    m_fab->setButtonHeight(compact ? 44 : 48);
    m_fab->adjustSize();
    if (compact)
        m_fab->setFixedWidth(44);
    else
        m_fab->setMinimumWidth(0), m_fab->setMaximumWidth(QWIDGETSIZE_MAX);
    m_fab->adjustSize();
    m_fab->move(width() - m_fab->width() - 16, height() - m_fab->height() - 16);
    m_fab->raise();
}

void CostumerPaymentsPage::rebuild()
{
    if (m_args.popupOnly) {
        QLayout *old = m_popupPanel->layout();
        if (old) {
            while (QLayoutItem *item = old->takeAt(0)) {
                if (QWidget *w = item->widget()) w->deleteLater();
                delete item;
            }
            delete old;
        }
        auto *column = new QVBoxLayout(m_popupPanel);
        column->setContentsMargins(16, 16, 16, 16);
        if (!m_loading && m_error) {
            auto *title = label(QStringLiteral("Payment failed to load"), m_popupPanel, 15, 700,
                                costumer_payments_ui::kBalanceRed);
            title->setAlignment(Qt::AlignCenter);
            column->addWidget(title);
            auto *why = muted(*m_error, m_popupPanel, 12);
            why->setObjectName(QStringLiteral("popupPanelError"));
            why->setAlignment(Qt::AlignCenter);
            why->setWordWrap(true);
            why->setMaximumHeight(why->fontMetrics().lineSpacing() * 3 + 4);
            column->addWidget(why);
            auto *close = new TilloraButton(
                QStringLiteral("Close"), [this] { Q_EMIT closeRequested(false); },
                TilloraButtonVariant::outline, QString(), m_popupPanel);
            close->setObjectName(QStringLiteral("popupPanelClose"));
            column->addWidget(close, 0, Qt::AlignRight);
        } else {
            auto *wait = muted(QStringLiteral("Preparing payment..."), m_popupPanel, 13);
            wait->setObjectName(QStringLiteral("popupPanelPreparing"));
            wait->setAlignment(Qt::AlignCenter);
            column->addWidget(new TilloraLoadingPanel(QString(), 60, m_popupPanel));
            column->addWidget(wait);
        }
        return;
    }
    const int screen = screenWidth();
    const int pad = screen < kCompactPageWidth ? 8 : 12;
    const int section = width() - 2 * pad;
    m_lastLayoutKey = (screen < kCompactPageWidth ? 1 : 0) | (screen < kCompactTitleWidth ? 2 : 0) |
                      (screen < kCompactFiltersWidth ? 4 : 0) | (section >= kTableWidth ? 8 : 0) |
                      (section < kTableMinWidth ? 16 : 0);
    m_spinner->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
    m_listColumn->setContentsMargins(pad, 8, pad, 80);
    Navigator *nav = Navigator::of(this);
    Q_UNUSED(nav);
    m_title->setVisible(screen < kCompactTitleWidth);
    if (m_fab) m_fab->setEnabled(!m_saving && !m_approving && !m_popupOpen);
    if (!m_loading) {
        rebuildFiltersBar();
        rebuildHistory();
    }
    placeFab();
}

void CostumerPaymentsPage::rebuildFiltersBar()
{
    if (m_filters) {
        m_listColumn->removeWidget(m_filters);
        m_filters->hide();
        m_filters->setParent(nullptr);
        m_filters->deleteLater();
    }
    const bool compact = screenWidth() < kCompactFiltersWidth;
    m_filters = costumer_payments_ui::surface(m_listBody, QStringLiteral("historyFiltersBar"));
    auto *flow = new QGridLayout(m_filters);
    flow->setContentsMargins(10, 10, 10, 10);
    flow->setSpacing(8);
    auto *range =
        new TilloraDateRangeField(QStringLiteral("Date Range"), QStringLiteral("Select date range"),
                                  TilloraDateRange{m_historyFrom, m_historyTo}, m_filters);
    range->setObjectName(QStringLiteral("historyDateRange"));
    connect(range, &TilloraDateRangeField::rangeChanged, this,
            [this](const TilloraDateRange &r) { detach(setHistoryDateRange(r.start, r.end)); });
    range->setOnCleared([this] { detach(resetHistoryDateRange()); });
    auto *customer = new TilloraButton(
        m_historyCustomerName && !m_historyCustomerName->trimmed().isEmpty()
            ? m_historyCustomerName->trimmed()
            : QStringLiteral("All Customers"),
        [this] { detach(openHistoryCustomerFilter()); }, TilloraButtonVariant::outline,
        QStringLiteral("person"), m_filters);
    customer->setObjectName(QStringLiteral("historyCustomerFilter"));
    QList<QWidget *> extras;
    if (!historyRangeIsCurrentMonth()) {
        auto *month = new TilloraButton(
            QStringLiteral("This month"), [this] { detach(resetHistoryDateRange()); },
            TilloraButtonVariant::outline, QStringLiteral("date_range"), m_filters);
        month->setObjectName(QStringLiteral("historyThisMonth"));
        extras << month;
    }
    if (m_historyCustomerId) {
        auto *clear = new TilloraButton(
            QStringLiteral("Clear customer"), [this] { detach(clearHistoryCustomerFilter()); },
            TilloraButtonVariant::outline, QStringLiteral("clear"), m_filters);
        clear->setObjectName(QStringLiteral("historyClearCustomer"));
        extras << clear;
    }
    auto *refresh = new TilloraIconButton(
        QStringLiteral("refresh"), QStringLiteral("Refresh"),
        [this] { detach(loadDraftPayments()); }, m_filters);
    refresh->setObjectName(QStringLiteral("historyRefresh"));
    extras << refresh;
    if (compact) {
        customer->setExpanded(true);
        flow->addWidget(range, 0, 0, 1, extras.size() + 1);
        flow->addWidget(customer, 1, 0, 1, extras.size() + 1);
        int c = 0;
        for (QWidget *w : std::as_const(extras))
            flow->addWidget(w, 2, c++, Qt::AlignLeft);
        flow->setColumnStretch(extras.size(), 1);
    } else {
        // 260 px, or what the whole range needs where a long one would be cut (the field keeps
        // 40 px for each of its two icons).
        const int rangeText =
            int(std::ceil(QFontMetricsF(tilloraFont(14, 500))
                              .horizontalAdvance(
                                  tilloraRangeText(TilloraDateRange{m_historyFrom, m_historyTo}))));
        range->setFixedWidth(std::max(260, rangeText + 2 * 40));
        customer->setFixedWidth(230);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(range);
        row->addWidget(customer, 0, Qt::AlignBottom);
        for (QWidget *w : std::as_const(extras))
            row->addWidget(w, 0, Qt::AlignBottom);
        row->addStretch(1);
        flow->addLayout(row, 0, 0);
    }
    m_listColumn->insertWidget(1, m_filters);
}

void CostumerPaymentsPage::rebuildHistory()
{
    if (m_history) {
        m_listColumn->removeWidget(m_history);
        m_history->hide();
        m_history->setParent(nullptr);
        m_history->deleteLater();
    }
    m_history = costumer_payments_ui::surface(m_listBody, QStringLiteral("paymentsSurface"));
    auto *column = new QVBoxLayout(m_history);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    if (m_refreshFailure) {
        auto *banner =
            label(*m_refreshFailure, m_history, 12, 500, costumer_payments_ui::kBalanceRed);
        banner->setObjectName(QStringLiteral("historyRefreshFailure"));
        banner->setWordWrap(true);
        banner->setContentsMargins(12, 8, 12, 8);
        column->addWidget(banner);
    }
    const QList<PaymentHistoryGroup> groups = historyGroups();
    const int pad = screenWidth() < kCompactPageWidth ? 8 : 12;
    const int section = width() - 2 * pad;
    if (m_historyFailure && !m_loadingPayments) {
        auto *failed =
            new TilloraLoadFailurePanel(QStringLiteral("Could not load customer payments"),
                                        groups.isEmpty() ? 160 : 0, m_history);
        failed->setObjectName(QStringLiteral("historyLoadFailure"));
        failed->setMessage(*m_historyFailure);
        QPointer self(this);
        failed->setOnRetry([self] {
            if (self) self->boot();
        });
        column->addWidget(failed);
    }
    if (m_loadingPayments) {
        auto *loading =
            new TilloraLoadingPanel(QStringLiteral("Loading customer payments..."), 160, m_history);
        loading->setObjectName(QStringLiteral("historyLoading"));
        column->addWidget(loading);
    } else if (!groups.isEmpty()) {
        if (section >= kTableWidth)
            column->addWidget(desktopTable(groups, section, m_history));
        else
            column->addWidget(mobileList(groups, m_history));
    } else if (!m_historyFailure) {
        auto *none = muted(QStringLiteral("No customer payments found."), m_history, 13);
        none->setObjectName(QStringLiteral("historyEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(120);
        column->addWidget(none);
    }
    m_listColumn->insertWidget(2, m_history);
}

QWidget *CostumerPaymentsPage::approveControl(const PaymentHistoryGroup &group, bool compact,
                                              QWidget *parent)
{
    const QJsonObject primary = group.primary();
    bool hasDraft = false;
    for (const QJsonObject &row : group.rows)
        hasDraft = hasDraft || rows::isDraftPayment(row);
    const qint64 id = rows::asIntOrNull(primary.value(QStringLiteral("id"))).value_or(0);
    const bool approving = m_approvingPaymentId && *m_approvingPaymentId == id;
    if (!hasDraft) {
        auto *space = new QWidget(parent);
        space->setObjectName(QStringLiteral("approveSpace"));
        space->setFixedSize(compact ? 36 : 110, 36);
        return space;
    }
    const bool enabled = id > 0 && !m_approvingPaymentId && !m_saving && canApprovePayments();
    QPointer self(this);
    const auto run = [self, group] {
        if (self) detach(self->confirmApprovePaymentGroup(group));
    };
    if (compact) {
        auto *b = new TilloraIconButton(
            QStringLiteral("check"),
            approving ? QStringLiteral("Approving...") : QStringLiteral("Approve"), run, parent);
        b->setObjectName(QStringLiteral("approveGroup%1").arg(id));
        b->setEnabled(enabled);
        return b;
    }
    auto *b =
        new TilloraButton(approving ? QStringLiteral("Approving") : QStringLiteral("Approve"), run,
                          TilloraButtonVariant::primary, QStringLiteral("check"), parent);
    b->setObjectName(QStringLiteral("approveGroup%1").arg(id));
    b->setButtonHeight(34);
    b->setLoading(approving);
    b->setEnabled(enabled);
    return b;
}

QWidget *CostumerPaymentsPage::desktopTable(const QList<PaymentHistoryGroup> &groups, int width,
                                            QWidget *parent)
{
    auto *scroller = new QScrollArea(parent);
    scroller->setObjectName(QStringLiteral("paymentsTableScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(width < kTableMinWidth ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("paymentsTable"));
    table->setMinimumWidth(kTableMinWidth);
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    const QStringList heads = {QStringLiteral("Customer"), QStringLiteral("Contact"),
                               QStringLiteral("Date"),     QStringLiteral("Paid Amount"),
                               QStringLiteral("Status"),   QStringLiteral("Actions")};
    const int stretch[] = {185, 165, 0, 135, 0, 0};
    const int fixed[] = {0, 0, 132, 0, 112, 118};
    auto *headBg = new QWidget(table);
    headBg->setStyleSheet(QStringLiteral("background: %1; border-bottom: 1px solid %2;")
                              .arg(css(OperationsThemeColors::operationsTableHeader()),
                                   css(OperationsThemeColors::operationsBorder())));
    grid->addWidget(headBg, 0, 0, 1, heads.size());
    for (int c = 0; c < heads.size(); ++c) {
        TilloraTableHead::Options ho;
        ho.centered = c >= 4;
        grid->addWidget(new TilloraTableHead(heads[c], ho, table), 0, c);
        grid->setColumnStretch(c, stretch[c]);
        if (fixed[c]) grid->setColumnMinimumWidth(c, fixed[c]);
    }
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    int r = 1;
    QPointer self(this);
    for (const PaymentHistoryGroup &group : groups) {
        const QJsonObject primary = group.primary();
        const QString number = rows::paymentNumberOf(primary);
        const QString name = rows::paymentCustomerName(primary, m_customers);
        const auto details = [self, group] {
            if (self) detach(self->openPaymentDetailsPopup(group));
        };
        TilloraTableCell::Options co;
        co.onDoubleTap = details;
        if (r % 2 == 0) co.color = OperationsThemeColors::operationsTableStripe(r);

        auto *who = new QWidget;
        auto *whoRow = new QHBoxLayout(who);
        whoRow->setContentsMargins(0, 0, 0, 0);
        whoRow->setSpacing(8);
        whoRow->addWidget(new TilloraInitialsAvatar(
            rows::paymentInitials(name), 30,
            rows::paymentCustomerAvatarUrl(primary, m_customers).value_or(QString()), who));
        auto *nameLabel = elided(name, who, 13, 600);
        nameLabel->setObjectName(QStringLiteral("paymentCustomerName"));
        whoRow->addWidget(twoLines(nameLabel,
                                   elided(rows::paymentCustomerCode(primary, number, m_customers),
                                          who, 11, 400, OperationsThemeColors::operationsMuted()),
                                   who),
                          1);
        grid->addWidget(new TilloraTableCell(who, co, table), r, 0);

        const QString email = rows::paymentCustomerEmail(primary, m_customers);
        const QString phone = rows::paymentCustomerPhone(primary, m_customers);
        QString firstLine = email == QStringLiteral("-") ? phone : email;
        QString secondLine = email == QStringLiteral("-") ? QString() : phone;
        if (secondLine == QStringLiteral("-")) secondLine.clear();
        if (firstLine.isEmpty()) firstLine = QStringLiteral("-");
        auto *contact =
            twoLines(elided(firstLine, nullptr, 13),
                     secondLine.isEmpty() ? nullptr
                                          : elided(secondLine, nullptr, 11, 400,
                                                   OperationsThemeColors::operationsMuted()),
                     nullptr);
        contact->setObjectName(QStringLiteral("paymentContact"));
        grid->addWidget(new TilloraTableCell(contact, co, table), r, 1);

        auto *date = elided(rows::paymentDateLabel(primary), nullptr, 13, 400,
                            OperationsThemeColors::operationsMuted());
        grid->addWidget(new TilloraTableCell(date, co, table), r, 2);

        auto *main = elided(
            rows::displayBaseMoney(display, rows::fromMicros(rows::paymentGroupUsdMicros(group))),
            nullptr, 13, 600);
        main->setObjectName(QStringLiteral("paymentMainAmount"));
        auto *breakdown = elided(rows::paymentGroupBreakdown(group), nullptr, 11, 400,
                                 OperationsThemeColors::operationsMuted());
        breakdown->setObjectName(QStringLiteral("paymentBreakdown"));
        grid->addWidget(new TilloraTableCell(twoLines(main, breakdown, nullptr), co, table), r, 3);

        TilloraTableCell::Options centred;
        centred.alignment = Qt::AlignCenter;
        centred.color = co.color;
        grid->addWidget(new TilloraTableCell(statusPill(rows::paymentGroupStatus(group), nullptr),
                                             centred, table),
                        r, 4);
        grid->addWidget(new TilloraTableCell(approveControl(group, false, nullptr), centred, table),
                        r, 5);
        ++r;
    }
    scroller->setWidget(table);
    const int bar =
        width < kTableMinWidth ? scroller->horizontalScrollBar()->sizeHint().height() : 0;
    scroller->setFixedHeight(table->sizeHint().height() + bar + 2);
    return scroller;
}

QWidget *CostumerPaymentsPage::mobileList(const QList<PaymentHistoryGroup> &groups, QWidget *parent)
{
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("paymentsCards"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const TilloraCurrencyDisplayData display = TilloraCurrencyDisplay::of(this);
    QPointer self(this);
    bool firstCard = true;
    for (const PaymentHistoryGroup &group : groups) {
        if (!firstCard) {
            auto *divider = new QFrame(list);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;")
                                       .arg(css(OperationsThemeColors::operationsBorder())));
            column->addWidget(divider);
        }
        firstCard = false;
        const QJsonObject primary = group.primary();
        const QString number = rows::paymentNumberOf(primary);
        const QString name = rows::paymentCustomerName(primary, m_customers);
        auto *card = new TapFrame(
            [self, group] {
                if (self) detach(self->openPaymentDetailsPopup(group));
            },
            list);
        card->setObjectName(QStringLiteral("paymentCard"));
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(10, 10, 10, 10);
        line->setSpacing(10);
        line->addWidget(
            new TilloraInitialsAvatar(
                rows::paymentInitials(name), 36,
                rows::paymentCustomerAvatarUrl(primary, m_customers).value_or(QString()), card),
            0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const auto wrapped = [card](const QString &text, int px, int weight, const QColor &color) {
            auto *l = label(text, card, px, weight, color);
            l->setWordWrap(true);
            l->setMaximumHeight(l->fontMetrics().lineSpacing() * 2 + 2);
            return l;
        };
        auto *nameLabel = wrapped(name, 13, 600, OperationsThemeColors::operationsText());
        nameLabel->setObjectName(QStringLiteral("paymentCustomerName"));
        texts->addWidget(nameLabel);
        texts->addWidget(wrapped(rows::paymentCustomerCode(primary, number, m_customers), 11, 400,
                                 OperationsThemeColors::operationsMuted()));
        QStringList contact;
        const QString email = rows::paymentCustomerEmail(primary, m_customers);
        const QString phone = rows::paymentCustomerPhone(primary, m_customers);
        if (email != QStringLiteral("-")) contact << email;
        if (phone != QStringLiteral("-")) contact << phone;
        texts->addWidget(
            wrapped(contact.isEmpty() ? QStringLiteral("-") : contact.join(QStringLiteral("  ")),
                    11, 400, OperationsThemeColors::operationsMuted()));
        const QString status = rows::paymentGroupStatus(group);
        texts->addWidget(
            wrapped(rows::paymentDateLabel(primary) + QStringLiteral(" - ") + status, 11, 600,
                    status == QStringLiteral("DRAFT") ? costumer_payments_ui::kDraftOrange
                                                      : costumer_payments_ui::kApprovedGreen));
        line->addLayout(texts, 1);
        auto *amounts = new QWidget(card);
        amounts->setMaximumWidth(132);
        auto *amountColumn = new QVBoxLayout(amounts);
        amountColumn->setContentsMargins(0, 0, 0, 0);
        amountColumn->setSpacing(2);
        auto *main = elided(
            rows::displayBaseMoney(display, rows::fromMicros(rows::paymentGroupUsdMicros(group))),
            amounts, 13, 600);
        main->setObjectName(QStringLiteral("paymentMainAmount"));
        main->setAlignment(Qt::AlignRight);
        amountColumn->addWidget(main);
        auto *breakdown = label(rows::paymentGroupBreakdown(group), amounts, 11, 400,
                                OperationsThemeColors::operationsMuted());
        breakdown->setWordWrap(true);
        breakdown->setAlignment(Qt::AlignRight);
        amountColumn->addWidget(breakdown);
        line->addWidget(amounts, 0, Qt::AlignTop);
        line->addWidget(approveControl(group, true, card), 0, Qt::AlignVCenter);
        column->addWidget(card);
    }
    return list;
}

} // namespace mirvanto

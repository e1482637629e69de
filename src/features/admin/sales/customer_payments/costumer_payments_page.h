#pragma once

#include "core/money/decimal.h"

#include "core/utils/load_serial.h"
#include "features/admin/sales/customer_payments/costumer_payment_rows.h"
#include "shared/widgets/payment_note_editor_dialog.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;

// What the opener passes to the customer payments page.
struct CostumerPaymentsPageArgs
{
    qint64 businessId = 0; // 0: no business is sent with the cash-session look-up
    std::optional<qint64> customerId;
    std::optional<QString> customerName;
    std::optional<Decimal> customerBalanceUsd;
    bool autoOpenPayment = false;
    bool filterHistoryBySelectedCustomer = false;
    bool popupOnly = false;
    bool closeAfterPayment = false;

    // The sales route's arguments: "businessId", "customerId", "customerName",
    // "customerBalanceUsd" (a decimal text) and the two flags, on only as the boolean true.
    static CostumerPaymentsPageArgs fromRouteArgs(const QVariantMap &args);
};

// The customer payments page (receipts): the payments of a date range grouped into receipts,
// recording a payment through the payment-note dialog (split over money accounts, in USD or
// another currency, tied to the open cash session), and approving draft receipts. It refreshes
// itself every 15 s and when the application becomes active again.
//
// Recording and approving run one at a time. A save that fails half-way says what was saved
// and keeps only the rest for the next try; approving needs the payments right of the sales
// access around the page (none: refused).
class CostumerPaymentsPage : public QWidget
{
    Q_OBJECT
public:
    explicit CostumerPaymentsPage(CostumerPaymentsPageArgs args, QWidget *parent = nullptr);
    ~CostumerPaymentsPage() override;

    const CostumerPaymentsPageArgs &args() const { return m_args; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isApproving() const { return m_approving; }
    bool isLoadingPayments() const { return m_loadingPayments; }
    const QList<QJsonObject> &customers() const { return m_customers; }
    const QList<QJsonObject> &buckets() const { return m_buckets; }
    const QList<QJsonObject> &payments() const { return m_payments; }
    QList<PaymentHistoryGroup> historyGroups() const;
    std::optional<qint64> selectedCustomerId() const { return m_selectedCustomerId; }
    std::optional<QString> selectedCustomerName() const { return m_selectedCustomerName; }
    std::optional<qint64> historyCustomerId() const { return m_historyCustomerId; }
    std::optional<QString> historyCustomerName() const { return m_historyCustomerName; }
    std::optional<qint64> selectedBucketId() const { return m_selectedBucketId; }
    std::optional<qint64> drawerSessionId() const { return m_drawerSessionId; }
    std::optional<qint64> approvingPaymentId() const { return m_approvingPaymentId; }
    QString currency() const { return m_currency; }
    // The page's own amount, FX-rate and reference inputs; the amount is reformatted in the
    // payment currency each time it loses the focus.
    QLineEdit *amountInput() const { return m_amountInput; }
    QLineEdit *fxRateInput() const { return m_fxRateInput; }
    QLineEdit *referenceInput() const { return m_referenceInput; }
    void formatAmountInput();
    // The typed text, "," removed, as an exact amount; none when blank or not a number.
    static std::optional<Decimal> toDec(const QString &text);
    QDate historyDateFrom() const { return m_historyFrom; }
    QDate historyDateTo() const { return m_historyTo; }
    // The last failure as shown (the page's error text), if any.
    std::optional<QString> errorText() const { return m_error; }
    // The failure of the last background refresh of the history; the rows stay.
    std::optional<QString> refreshFailure() const { return m_refreshFailure; }
    // Why the history could not be loaded (shown in place of "No customer payments found."
    // with Retry); the rows of the last good load stay.
    std::optional<QString> historyFailure() const { return m_historyFailure; }
    // Why the open cash session could not be looked up (shown with Retry; no payment can be
    // recorded until it is known).
    std::optional<QString> sessionFailure() const { return m_sessionFailure; }
    // Payment entries that a failed save did not post: the next payment form starts with them.
    const QList<PaymentNoteDraftEntry> &unpostedEntries() const { return m_unpostedEntries; }

    void setRefreshIntervalMs(int ms);
    bool historyRangeIsCurrentMonth() const;
    std::optional<QJsonObject> selectedCustomerRow() const;
    Decimal selectedCustomerBalanceUsd() const;
    std::optional<QJsonObject> defaultPaymentBucket() const;
    std::optional<Decimal> fxRateForCurrency(const QString &code) const;
    // Exact conversions with the rate as the server gave it (units of `code` per base unit):
    // divided by it into the base currency, multiplied by it out of it; none without a rate.
    std::optional<Decimal> paymentNativeToBase(Decimal amount, const QString &code) const;
    std::optional<Decimal> paymentBaseToNative(Decimal base, const QString &code) const;
    // Approving needs the payments right of the sales access around the page.
    bool canApprovePayments() const;

    // Loads.
    QCoro::Task<> boot();
    QCoro::Task<> loadCustomers();
    QCoro::Task<> loadCurrentSession();
    QCoro::Task<> loadBuckets();
    QCoro::Task<std::optional<Decimal>> reloadFxRateForCurrency(QString code);
    QCoro::Task<> loadLatestFxRateIfNeeded();
    QCoro::Task<> loadDraftPayments(bool showLoading = true, bool silentErrors = false);
    QCoro::Task<> refreshRealtimeFromServer();
    QCoro::Task<> pullToRefresh();

    // History range and customer filter; each reloads the history.
    QCoro::Task<> setHistoryDateRange(QDate from, QDate to);
    QCoro::Task<> resetHistoryDateRange();
    QCoro::Task<> clearHistoryCustomerFilter();
    QCoro::Task<> openHistoryCustomerFilter();
    QCoro::Task<> openCustomerPicker();
    QCoro::Task<> openPaymentDetailsPopup(PaymentHistoryGroup group);

    // Recording.
    QCoro::Task<bool> openPaymentPopup();
    QCoro::Task<QVariant> choosePaymentAccount();
    QCoro::Task<bool> savePaymentNoteEntries(bool approve, QList<PaymentNoteDraftEntry> entries,
                                             QString reference);
    QCoro::Task<> onAddCustomer();

    // Approving.
    QCoro::Task<> confirmApprovePaymentGroup(PaymentHistoryGroup group);
    QCoro::Task<> approveDraftPaymentIds(QList<qint64> ids);

Q_SIGNALS:
    // The page asks to close the route that holds it (after an auto-opened payment with
    // close-after-payment, or "Close" on the popup panel's failure).
    void closeRequested(bool result);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // An amount not above 0 gives 0; the base currency gives the amount itself.
    std::optional<Decimal> converted(Decimal amount, const QString &code,
                                     Decimal::RateDirection direction) const;
    void applyInitialCustomerSelection();
    void maybeAutoOpenPayment();
    void ensureBucketForCurrency();
    void syncCurrencyFromSelectedBucket();
    std::optional<QJsonObject> bucketById(std::optional<qint64> id) const;
    void setPaymentError(const QString &message);
    void snack(const QString &text, bool ok = false);
    QString entryText(const PaymentNoteDraftEntry &entry) const;
    PaymentNoteEditorOptions paymentDialogOptions();
    QWidget *popupCustomerSelector(std::function<void()> onNewCustomer,
                                   std::function<void()> onPickCustomer, const Decimal &balance,
                                   QWidget *parent);
    QCoro::Task<> reloadAfterWrite(QString *failure);

    // View.
    void rebuild();
    void rebuildFiltersBar();
    void rebuildHistory();
    QWidget *desktopTable(const QList<PaymentHistoryGroup> &groups, int width, QWidget *parent);
    QWidget *mobileList(const QList<PaymentHistoryGroup> &groups, QWidget *parent);
    QWidget *approveControl(const PaymentHistoryGroup &group, bool compact, QWidget *parent);
    void placeFab();
    void updateCompactTitle();
    int screenWidth() const;

    CostumerPaymentsPageArgs m_args;
    bool m_loading = true;
    bool m_saving = false;
    bool m_approving = false;
    bool m_loadingPayments = false;
    bool m_refreshing = false;
    bool m_popupOpen = false;
    bool m_pulling = false;
    QString m_currency; // the base currency until an account is selected
    QLineEdit *m_amountInput = nullptr;
    QLineEdit *m_fxRateInput = nullptr;
    QLineEdit *m_referenceInput = nullptr;
    QList<QJsonObject> m_customers;
    QList<QJsonObject> m_buckets;
    QList<QJsonObject> m_payments;
    std::optional<qint64> m_selectedCustomerId;
    std::optional<QString> m_selectedCustomerName;
    std::optional<qint64> m_historyCustomerId;
    std::optional<QString> m_historyCustomerName;
    std::optional<qint64> m_selectedBucketId;
    std::optional<qint64> m_approvingPaymentId;
    std::optional<qint64> m_drawerSessionId;
    QHash<QString, Decimal> m_fxRates;
    QString m_secondaryCurrency; // the business's second currency, whose rate is shown
    QDate m_historyFrom;
    QDate m_historyTo;
    std::optional<QString> m_error;
    std::optional<QString> m_refreshFailure;
    std::optional<QString> m_historyFailure;
    std::optional<QString> m_sessionFailure;
    QList<PaymentNoteDraftEntry> m_unpostedEntries;
    QString m_unpostedReference;
    std::optional<qint64> m_unpostedCustomerId; // whose payments they are
    QTimer m_realtimeTimer;
    bool m_autoOpenDone = false;
    LoadSerial m_paymentLoads;

    QVBoxLayout *m_root = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listBody = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_filters = nullptr;
    QWidget *m_history = nullptr;
    QWidget *m_popupPanel = nullptr;
    TilloraButton *m_fab = nullptr;
    int m_lastLayoutKey = -1;
};

} // namespace mirvanto

#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/purchases/purchases_api.h"
#include "features/admin/purchases/supplier_payment_plan.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QTableWidget;

namespace mirvanto {

class TilloraButton;
class TilloraLabel;
class TilloraSelectField;
struct PaymentNoteEditorOptions;

// Pays what the business owes one supplier: the supplier's open payables, oldest first, and
// "Pay Supplier", which opens the payment-note dialog preset to the whole balance and spreads
// the confirmed amounts over the payables. Every part is one unapproved cash payment.
class SupplierPaymentScreen : public QWidget
{
    Q_OBJECT
public:
    using OnSaved = std::function<QCoro::Task<>()>;

    explicit SupplierPaymentScreen(OnSaved onSaved = {},
                                   std::optional<qint64> supplierId = std::nullopt,
                                   QWidget *parent = nullptr);
    ~SupplierPaymentScreen() override;

    // State, for tests.
    bool isLoading() const { return m_loading; }
    bool isPaying() const { return m_paying; }
    bool hasLoadFailure() const { return m_loadFailed; }
    std::optional<qint64> supplierId() const { return m_supplierId; }
    std::optional<qint64> paymentAccountId() const { return m_paymentAccountId; }
    const QList<PurchaseIdLabel> &suppliers() const { return m_suppliers; }
    const QList<PurchaseMoneyAccount> &accounts() const { return m_accounts; }
    const QList<QJsonObject> &payables() const { return m_payables; }
    const SupplierPaymentRates &rates() const { return m_rates; }
    // The failure of the current supplier's payables, when its load failed.
    QString payablesFailure() const { return m_payablesFailure; }
    bool payablesLoading() const { return m_payablesLoading; }
    bool canPay() const;
    Decimal supplierBalance() const;

    // The user's actions.
    QCoro::Task<> load();
    QCoro::Task<> selectSupplier(std::optional<qint64> id);
    QCoro::Task<> openPaymentDialog();
    QCoro::Task<> paySupplier(QList<SupplierPaymentInput> inputs, QString reference);
    QCoro::Task<> loadPayables();
    QCoro::Task<> ensureFxRateForCurrency(QString code);
    // The options the payment dialog gets (built from the state as it is now).
    PaymentNoteEditorOptions paymentDialogOptions(const PurchaseMoneyAccount &account,
                                                  const Decimal &preset);

private:
    void handleBranchChanged();
    QCoro::Task<std::optional<PurchaseMoneyAccount>> chooseAnyPaymentAccount();
    QCoro::Task<> pickSupplier();
    const PurchaseMoneyAccount *accountById(std::optional<qint64> id) const;
    QString accountCurrency(std::optional<qint64> id) const;
    QString payAsCurrency() const;
    void refresh();
    void fillTable();
    void fitTableHeight();
    QWidget *buildBody();

    OnSaved m_onSaved;
    std::optional<qint64> m_initialSupplierId;
    std::optional<qint64> m_supplierId;
    std::optional<qint64> m_paymentAccountId;
    bool m_loading = true;
    // After paySupplier(): nothing reached the server, so the payment dialog keeps its rows.
    bool m_keepDialog = false;
    bool m_paying = false;
    bool m_loadFailed = false;
    bool m_payablesLoading = false;
    QString m_payablesFailure;
    SupplierPaymentRates m_rates;
    QList<PurchaseIdLabel> m_suppliers;
    QList<PurchaseMoneyAccount> m_accounts;
    QList<QJsonObject> m_payables;
    LoadSerial m_loads;
    LoadSerial m_payableLoads;
    QMetaObject::Connection m_branchConnection;

    QStackedWidget *m_stack = nullptr;
    TilloraSelectField *m_supplierField = nullptr;
    TilloraButton *m_payButton = nullptr;
    TilloraLabel *m_balanceCaption = nullptr;
    TilloraLabel *m_balanceValue = nullptr;
    TilloraLabel *m_countValue = nullptr;
    TilloraLabel *m_failureLine = nullptr;
    TilloraLabel *m_loadFailureText = nullptr;
    QLabel *m_emptyBox = nullptr;
    QTableWidget *m_table = nullptr;
};

// The screen inside a currency display of its own, as the supplier screens and the purchases
// module open it in a dialog.
QWidget *createSupplierPaymentPanel(SupplierPaymentScreen::OnSaved onSaved,
                                    std::optional<qint64> supplierId, QWidget *parent = nullptr);

} // namespace mirvanto

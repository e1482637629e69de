#pragma once

#include "features/admin/services/api/service_records.h"
#include "features/admin/services/services_access.h"
#include "features/admin/services/services_expense_rules.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;
class TilloraTextField;

enum class ExpenseMode { money, products };

// What a host opens the service expense editor with.
struct ServicesExpenseEditorOptions
{
    std::optional<qint64> businessId;
    ExpenseMode mode = ExpenseMode::money;
    std::optional<qint64> usageId;
    ServicesAccess access;
    bool requiresServiceItem = true;
    bool requiresMoneyServiceItem = false;
    QString productLabel = QStringLiteral("Product Expense");
    QString moneyLabel = QStringLiteral("Money Expense");
    bool expenseContext = false;
};

// The service expense editor. In money mode it records money paid for a service from one or
// more accounts: one draft service money expense per payment. Its loaders (stores, accounts,
// categories, currency settings, rates per US dollar) serve both modes. A save that fails part
// way remembers the payments already created, so saving again sends only the rest.
class ServicesTabExpenseNew : public QWidget
{
    Q_OBJECT
public:
    explicit ServicesTabExpenseNew(ServicesExpenseEditorOptions options, QWidget *parent = nullptr);

    const ServicesExpenseEditorOptions &options() const { return m_o; }
    bool isReadOnly() const;
    bool isSaving() const { return m_saving; }
    bool currencySettingsLoaded() const { return m_currencySettingsLoaded; }
    QString baseCurrency() const { return m_baseCurrency; }
    const QStringList &enabledCurrencies() const { return m_enabledCurrencies; }
    const QList<QJsonObject> &accounts() const { return m_accounts; }
    const QList<QJsonObject> &categories() const { return m_categories; }
    const QList<QJsonObject> &warehouses() const { return m_warehouses; }
    std::optional<qint64> selectedCategoryId() const { return m_selectedCategoryId; }
    void setSelectedCategoryId(std::optional<qint64> id);
    const std::optional<QJsonObject> &selectedServiceItem() const { return m_serviceItem; }
    void setSelectedServiceItem(std::optional<QJsonObject> item);
    QString description() const;
    void setDescription(const QString &text);
    QString reference() const { return m_reference; }
    void setReference(const QString &text);
    const QList<MoneyPaymentEntry> &payments() const { return m_payments; }
    void setPayments(QList<MoneyPaymentEntry> payments);
    // The known rate of a code per dollar ("USD" is 1), or none.
    std::optional<UsdFxRate> knownRate(const QString &code) const;
    std::optional<Decimal> nativeToUsd(Decimal amount, const QString &code) const;
    std::optional<Decimal> usdToNative(Decimal usd, const QString &code) const;
    // The sum of the payments in dollars; none while a rate is missing.
    std::optional<Decimal> paymentsUsdTotal() const;

    // Loaders; each finishes quietly.
    QCoro::Task<> loadWarehouses();
    QCoro::Task<> loadAccounts();
    QCoro::Task<> loadExpenseCategories();
    QCoro::Task<> loadCurrencySettings();
    QCoro::Task<> fetchAllRates();
    // The rate of one code: the server's USD->code, else the code->USD pair; throws
    // "FX rate unavailable for <code>." when there is none.
    QCoro::Task<UsdFxRate> fetchRate(QString code, bool force = false);

    QCoro::Task<> pickServiceItem();
    QCoro::Task<> addExpenseCategory();
    QCoro::Task<> openPaymentsDialog();
    QCoro::Task<> saveMoneyExpense();

    // A toast with the kind given, or the kind of the message's words when none is.
    void toast(const QString &message, std::optional<TilloraMessageType> type = std::nullopt);

Q_SIGNALS:
    // A money expense was saved (every payment created).
    void saved();

private:
    void buildMoneyView();
    void buildProductsPlaceholder();
    void refresh();
    void refreshCategories();
    void refreshPayments();
    ServiceRequestContext svcContext() const;
    QCoro::Task<std::optional<QJsonObject>> chooseAccount();
    std::optional<QJsonObject> defaultAccount() const;

    ServicesExpenseEditorOptions m_o;
    bool m_saving = false;
    QString m_reference;
    QList<QJsonObject> m_accounts;
    std::optional<QJsonObject> m_serviceItem;
    QList<QJsonObject> m_categories;
    std::optional<qint64> m_selectedCategoryId;
    QList<MoneyPaymentEntry> m_payments;
    QHash<QString, UsdFxRate> m_rates;
    QStringList m_enabledCurrencies{QStringLiteral("USD")};
    QString m_baseCurrency = QStringLiteral("USD");
    bool m_currencySettingsLoaded = false;
    QList<QJsonObject> m_warehouses;
    std::optional<QJsonObject> m_selectedWarehouse;
    bool m_updatingCategories = false;

    QComboBox *m_category = nullptr;
    QWidget *m_serviceBox = nullptr;
    TilloraTextField *m_description = nullptr;
    TilloraButton *m_paymentsButton = nullptr;
    TilloraButton *m_panelPaymentsButton = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelRows = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_total = nullptr;
    TilloraButton *m_save = nullptr;
};

} // namespace mirvanto

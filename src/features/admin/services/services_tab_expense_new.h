#pragma once

#include "features/admin/services/api/service_records.h"
#include "features/admin/services/services_access.h"
#include "features/admin/services/services_currency.h"
#include "features/admin/services/services_expense_rules.h"
#include "features/admin/services/services_usage_rules.h"
#include "shared/widgets/document_editor/tillora_document_line.h"
#include "shared/widgets/document_editor/tillora_document_side_section.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QDateTime>

#include <QCoroTask>

#include <memory>
#include <optional>

class QBoxLayout;
class QComboBox;
class QDialog;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;
class TilloraDocumentEditor;
class TilloraLabel;
class TilloraLoadFailurePanel;
class TilloraTextField;
class UsageLineDialog;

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
// more accounts: one draft service money expense per payment. In product mode it builds a
// product expense: a create panel posts the draft usage, then the document shows its lines,
// each posted as soon as it is added and updated when its dialog is applied, and "Approve"
// takes the products out of the store. Its loaders (stores, accounts, categories, currency
// settings, rates per unit of the base currency) serve both modes. A save that fails part way
// remembers what was already created, so saving again sends only the rest.
class ServicesTabExpenseNew : public QWidget
{
    Q_OBJECT
public:
    // Below this width the description and its payments button stand one above the other.
    static constexpr int kMoneyRowBreakpoint = 520;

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
    // The failure of the last store load; empty when it succeeded.
    QString warehousesError() const { return m_warehousesError; }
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
    // The known rate of a code per unit of the base currency (the base is 1), or none.
    std::optional<UsdFxRate> knownRate(const QString &code) const;
    // Amounts in a currency and in the base, both ways; 0 for amounts not above 0, none without
    // a rate.
    std::optional<Decimal> nativeToBase(Decimal amount, const QString &code) const;
    std::optional<Decimal> baseToNative(Decimal base, const QString &code) const;
    // The sum of the payments in the base currency; none while a rate is missing.
    std::optional<Decimal> paymentsBaseTotal() const;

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

    // A toast of the kind the outcome gives (never guessed from the words: a server's failure
    // text may hold "created" or "saved").
    void toast(const QString &message, TilloraMessageType type);

    // ---- product mode ----
    const std::optional<QJsonObject> &currentUsage() const { return m_currentUsage; }
    std::optional<qint64> currentUsageId() const;
    QString usageStatusText() const;
    bool isApproved() const;
    bool canEditProductUsage() const;
    bool canApproveProductUsage() const;
    const QList<std::shared_ptr<UsageRow>> &usageRows() const { return m_usageRows; }
    UsageRow *usageRow(int key) const;
    int pendingCount() const;
    int savedCount() const;
    Decimal usageTotal() const;
    bool hasInvalidRows() const;
    QDateTime performedAt() const { return m_performedAt; }
    void setPerformedAt(const QDateTime &at);
    QString usageNote() const;
    void setUsageNote(const QString &text);
    const std::optional<QJsonObject> &selectedWarehouse() const { return m_selectedWarehouse; }
    void setSelectedWarehouse(std::optional<QJsonObject> warehouse);
    QString categoryName(std::optional<qint64> id) const;
    TilloraDocumentEditor *documentEditor() const { return m_document; }
    QWidget *createPanel() const { return m_createPanel; }
    // A row the caller fills in; not in usageRows() until added.
    std::shared_ptr<UsageRow> newUsageRow();
    void appendUsageRow(std::shared_ptr<UsageRow> row);
    // "KES 1,250.00": the base currency's code and the amount with its decimals.
    QString baseMoneyText(Decimal value) const;

    QCoro::Task<> createProductUsage();
    QCoro::Task<> pickUsageDate();
    // Posts the pending rows; whether every row is on the server.
    QCoro::Task<bool> saveProductsUsage();
    QCoro::Task<bool> updateSavedUsageLine(int key);
    QCoro::Task<> confirmDeleteUsageLine(int key);
    QCoro::Task<> changeProductUsageLineCurrency(int key, QString code);
    QCoro::Task<> approveProductUsage();
    QCoro::Task<> loadInitialProductUsage();
    void leaveProductUsageEditor();
    // The line dialog over `row`; whether the user applied (and the server took a saved row).
    QCoro::Task<bool> openUsageLineDialog(std::shared_ptr<UsageRow> row, bool addMode);
    // Picks a product or service into `row` (a new one when none) and, with openEditor, opens
    // the line dialog and adds and saves a new row.
    QCoro::Task<> pickProductIntoRow(std::shared_ptr<UsageRow> row, bool openEditor);
    QCoro::Task<> pickServiceIntoRow(std::shared_ptr<UsageRow> row);
    // Rebuilds the product view from the state.
    void refreshProducts();
    // The line dialog while it is open.
    UsageLineDialog *lineDialog() const;
    // "Select Account": the account picker the payment dialog calls; none when dismissed.
    QCoro::Task<std::optional<QJsonObject>> chooseAccount();

Q_SIGNALS:
    // A money expense was saved (every payment created).
    void saved();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMoneyView();
    void buildProductsView();
    void refreshCreatePanel();
    void refreshDocument();
    void replaceUsageRows(QList<std::shared_ptr<UsageRow>> rows);
    // The lines of the usage read back that no row names, by id.
    QCoro::Task<QList<QJsonObject>> unclaimedLines(qint64 usageId);
    QCoro::Task<bool> takeMissingLineIds(qint64 usageId);
    // Rows whose post got no answer take the usage's unclaimed line of their product and
    // quantity, when it holds one; true when any did.
    QCoro::Task<bool> claimUnconfirmedLines(qint64 usageId);
    // The usage of this note and time the server holds, when there is one.
    QCoro::Task<std::optional<QJsonObject>> findUnconfirmedUsage();
    QList<TilloraDocumentLine> documentLines() const;
    QList<TilloraDocumentSideSection> documentSideSections() const;
    QWidget *documentHeaderInfo() const;
    void refresh();
    void refreshCategories();
    // The expense category drop-down named `objectName`: picking a category keeps it, the
    // "add" entry reads the categories again and opens the new category dialog.
    QComboBox *categoryBox(const QString &objectName, QWidget *parent);
    void refreshPayments();
    ServiceRequestContext svcContext() const;
    // The picker of the business's active service items, the chosen one (`selected`) marked;
    // none when it is closed unpicked.
    QCoro::Task<std::optional<QJsonObject>>
    chooseServiceItem(QString title, QString icon, QString separator,
                      std::optional<QJsonObject> selected = std::nullopt);
    std::optional<QJsonObject> defaultAccount() const;
    void setBaseCurrency(const QString &code);

    ServicesExpenseEditorOptions m_o;
    bool m_saving = false;
    QString m_reference;
    QList<QJsonObject> m_accounts;
    std::optional<QJsonObject> m_serviceItem;
    QList<QJsonObject> m_categories;
    std::optional<qint64> m_selectedCategoryId;
    QList<MoneyPaymentEntry> m_payments;
    QHash<QString, UsdFxRate> m_rates;
    QString m_baseCurrency = ServicesCurrencyData::knownBaseCurrency();
    QStringList m_enabledCurrencies{m_baseCurrency};
    bool m_currencySettingsLoaded = false;
    QList<QJsonObject> m_warehouses;
    QString m_warehousesError;
    bool m_warehousesLoading = false;
    std::optional<QJsonObject> m_selectedWarehouse;
    bool m_updatingCategories = false;

    QComboBox *m_category = nullptr;
    QWidget *m_serviceBox = nullptr;
    TilloraTextField *m_description = nullptr;
    // The description and its payments button: side by side, or stacked when narrow.
    QBoxLayout *m_descriptionRow = nullptr;
    TilloraButton *m_paymentsButton = nullptr;
    TilloraButton *m_panelPaymentsButton = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelRows = nullptr;
    TilloraLabel *m_summary = nullptr;
    QLabel *m_total = nullptr;
    TilloraButton *m_save = nullptr;

    std::optional<QJsonObject> m_currentUsage;
    QDateTime m_performedAt = QDateTime::currentDateTime();
    QString m_usageNote;
    // A create of a usage that got no answer: looked for before the next one is sent.
    bool m_usageUnconfirmed = false;
    QList<std::shared_ptr<UsageRow>> m_usageRows;
    int m_nextRowKey = 1;
    bool m_loadingUsage = false;
    QStackedWidget *m_productStack = nullptr;
    QWidget *m_createPanel = nullptr;
    QComboBox *m_store = nullptr;
    TilloraTextField *m_dateField = nullptr;
    TilloraTextField *m_noteField = nullptr;
    TilloraButton *m_create = nullptr;
    QLabel *m_noStores = nullptr;
    TilloraLoadFailurePanel *m_storesFailure = nullptr;
    TilloraDocumentEditor *m_document = nullptr;
    QPointer<QDialog> m_lineDialog;
    bool m_updatingStores = false;
};

} // namespace mirvanto

#pragma once

#include "features/admin/sales/data/sales_invoice_create_defaults.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QGridLayout;

namespace mirvanto {

class TilloraButton;
class TilloraIconButton;
class TilloraDateField;
class TilloraLabel;
class TilloraSelectField;
class TilloraTextField;

// The answer of the create dialog: a draft on the server or a pending offline invoice.
struct SalesInvoiceCreateResult
{
    std::optional<qint64> saleId;
    std::optional<QString> offlineClientId;
    bool isOffline = false;
};

// The header of a new sales invoice (warehouse, customer, dates, default account, note) with
// the previewed number; "Create" makes a draft on the server, or a pending invoice when the
// server cannot be reached. It cannot be dismissed while the create runs.
class SalesInvoiceCreateDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    SalesInvoiceCreateDialog(QWidget *context, SalesInvoiceCreateDefaults defaults);

    // Run by "Create Invoice" before anything is sent; false keeps the dialog open as it is.
    using BeforeCreate = std::function<QCoro::Task<bool>()>;
    void setBeforeCreate(BeforeCreate check) { m_beforeCreate = std::move(check); }

    std::optional<SalesInvoiceCreateResult> result() const { return m_result; }
    bool isCreating() const { return m_creating; }
    QString headerNumberText() const;

    void setWarehouse(const std::optional<QJsonObject> &warehouse);
    void setCustomer(const std::optional<QJsonObject> &customer);
    void setAccount(const QJsonObject &account);
    void setIssueDate(const QDate &date);
    void setDueDate(const QDate &date);
    QDate issueDate() const { return m_issueDate; }
    QDate dueDate() const { return m_dueDate; }

    QCoro::Task<> createInvoice();
    QCoro::Task<> loadNextInvoiceNumber(std::optional<qint64> businessId = {});

    // Label rules.
    static QString customerLabel(const QJsonObject &customer);
    static QString customerSubtitle(const QJsonObject &customer);
    static QString customerInitials(const QJsonObject &customer);
    static QString accountCurrency(const std::optional<QJsonObject> &account);
    static QString accountDisplayName(const QJsonObject &account);
    static std::optional<qint64> toInt(const QJsonValue &value);
    static std::optional<qint64> businessIdOf(const std::optional<QJsonObject> &warehouse);

    // Ignored while the create runs.
    void reject() override;

    // The form "Add" opens to create a customer in a business (the add-customer dialog);
    // none when the user left without one. Tests put their own.
    using CustomerForm =
        std::function<QCoro::Task<std::optional<QJsonObject>>(QWidget *, qint64 businessId)>;
    static void setCustomerFormForTests(CustomerForm form);
    QCoro::Task<> addCustomer();

private:
    QCoro::Task<> refreshDefaults();
    QCoro::Task<> pickWarehouse();
    QCoro::Task<> pickCustomer();
    QCoro::Task<> pickAccount();
    QCoro::Task<std::optional<qint64>> businessId();
    std::optional<qint64> cachedBusinessId() const;
    QString invoiceCurrency() const;
    QString customerTrailing(const QJsonObject &customer) const;
    // `mayBeOnServer`: a create with this client id may have reached the server unanswered;
    // the push then looks for that draft before it creates one.
    QString createOfflineInvoiceDraft(qint64 businessId, qint64 warehouseId,
                                      const QString &clientId, bool mayBeOnServer);
    void refreshView();
    void layoutFields();
    void setCreating(bool creating);
    bool alive() const { return !m_closed; }

    std::optional<QJsonObject> m_warehouse;
    std::optional<QJsonObject> m_customer;
    std::optional<QJsonObject> m_account;
    int m_warehouseCount = 0;
    QList<QJsonObject> m_accounts;
    QDate m_issueDate;
    QDate m_dueDate;
    // Blank until the business's currency is known (the defaults, or the server's).
    QString m_baseCurrency;
    QString m_currency;
    std::optional<QString> m_nextInvoiceNumber;
    bool m_loadingNumber = false;
    // The server could not be asked: the invoice will be kept on the device under an "OFF-"
    // number, which is what the header shows.
    std::optional<QString> m_offlineNumber;
    bool m_creating = false;
    bool m_accountTouched = false;
    bool m_closed = false;
    // The sale editor's own form: up to 960 wide, fields in pairs from 720 of content.
    bool m_editorForm = false;
    int m_numberRequestSeq = 0;
    std::optional<SalesInvoiceCreateResult> m_result;
    BeforeCreate m_beforeCreate;

    TilloraLabel *m_number = nullptr;
    TilloraSelectField *m_warehouseField = nullptr;
    TilloraSelectField *m_customerField = nullptr;
    TilloraSelectField *m_accountField = nullptr;
    TilloraDateField *m_issueField = nullptr;
    TilloraDateField *m_dueField = nullptr;
    TilloraTextField *m_note = nullptr;
    TilloraButton *m_addCustomer = nullptr;
    TilloraButton *m_cancel = nullptr;
    TilloraIconButton *m_close = nullptr;
    TilloraButton *m_create = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_fields;
    std::optional<bool> m_warehouseShown;
};

// Waits for the cached defaults, then shows the dialog; none when cancelled or when the
// calling screen is gone.
QCoro::Task<std::optional<SalesInvoiceCreateResult>>
showSalesInvoiceCreateDialog(QWidget *context, bool editorForm = false,
                             SalesInvoiceCreateDialog::BeforeCreate beforeCreate = {});

} // namespace mirvanto

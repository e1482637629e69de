#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/sales/returns/sales_return_line.h"
#include "shared/ui/tillora_dialog_shell.h"

#include <QDate>
#include <QJsonObject>
#include <QList>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace mirvanto {

class TilloraButton;
class TilloraTextField;

// Turns an approved invoice into a new draft sales return: first an approved invoice of a day
// is picked (or the dialog opens on the invoice it was given), then the lines to return with
// their quantities (never more than is left to return), the refund account and, for an account
// outside the base currency, the exchange rate. "Create" posts the return tied to the open cash
// session; the dialog is accepted once the server created it. One create runs at a time.
class CreateSalesReturnDialog : public TilloraDialogShell
{
    Q_OBJECT
public:
    explicit CreateSalesReturnDialog(std::optional<QJsonObject> invoice = std::nullopt,
                                     QWidget *parent = nullptr);
    ~CreateSalesReturnDialog() override;

    // The dialog's result when the server may have created the return without naming it.
    static constexpr int kOutcomeUnknown = 2;

    QCoro::Task<> loadInvoices();
    QCoro::Task<> loadSupport();
    QCoro::Task<> pickInvoice(QJsonObject row);
    void backToInvoices();
    void setInvoiceDay(QDate day);
    void setSearchText(const QString &text);
    void toggleLine(qsizetype index, bool on);
    void setLineQty(qsizetype index, const QString &text);
    void setRefundAccount(qsizetype accountIndex);
    void setFxText(const QString &text);
    QCoro::Task<> save();

    bool isLoadingInvoices() const { return m_loadingInvoices; }
    bool isLoadingLines() const { return m_loadingLines; }
    bool isLoadingSupport() const { return m_loadingSupport; }
    bool isSaving() const { return m_saving; }
    const QList<QJsonObject> &invoices() const { return m_invoices; }
    const QList<SalesReturnLine> &lines() const { return m_lines; }
    // The accounts that may pay the refund, in the server's order.
    QList<QJsonObject> refundAccounts() const;
    const std::optional<QJsonObject> &refundAccount() const { return m_account; }
    const std::optional<QJsonObject> &chosenInvoice() const { return m_invoice; }
    QString fxText() const { return m_fx; }
    QDate invoiceDay() const { return m_day; }
    // The id of the return the server created; none before.
    std::optional<qint64> createdId() const { return m_createdId; }
    QuoteDecimal totalUsd() const { return salesReturnTotalUsd(m_lines); }

    // "currency", else "currency_kind", upper-cased; blank: the base currency.
    static QString accountCurrency(const QJsonObject &account);
    // The business's base currency, from the nearest currency display scope.
    QString baseCurrency() const;
    // The chosen refund account is outside the base currency: the refund needs a rate.
    bool refundNeedsRate() const;
    static bool qualifies(const QJsonObject &account);

    // Tests: today's date (none: the clock).
    static void setTodayForTests(std::optional<QDate> today);

private:
    void rebuild();
    void rebuildInvoices();
    void rebuildLines();
    void refreshTotal();
    QCoro::Task<> showError(QString text,
                            QString heading = QStringLiteral("Return was not created"));

    QDate m_day;
    QString m_search;
    QString m_fx;
    bool m_loadingInvoices = true;
    bool m_loadingLines = false;
    bool m_loadingSupport = false;
    bool m_saving = false;
    QList<QJsonObject> m_invoices;
    QList<SalesReturnLine> m_lines;
    QList<QJsonObject> m_accounts;
    std::optional<QJsonObject> m_invoice;
    std::optional<QJsonObject> m_customer;
    std::optional<QJsonObject> m_warehouse;
    std::optional<QJsonObject> m_account;
    std::optional<QJsonObject> m_session;
    std::optional<qint64> m_createdId;
    LoadSerial m_invoiceLoads;
    LoadSerial m_lineLoads;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_invoicePage = nullptr;
    QWidget *m_linesPage = nullptr;
    QLabel *m_total = nullptr;
};

// Opens the create dialog over `context` (on `invoice` when given); true when a return was
// created, or may have been (the caller reads its list again).
QCoro::Task<bool> showCreateSalesReturnDialog(QWidget *context,
                                              std::optional<QJsonObject> invoice = std::nullopt);

} // namespace mirvanto

#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/purchases/purchase_invoice_list_screen.h"
#include "features/admin/purchases/purchases_access.h"
#include "features/admin/purchases/purchases_api.h"
#include "shared/data/tillora_currencies.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QStackedWidget;

namespace mirvanto {

class PurchaseDashboardScreen;
class TilloraModuleFrame;

// The purchases module: its sidebar, the dashboard (with the reports right), the invoice and
// order lists with their shared filters and paging, the editor of one document, the
// new-purchase dialog and the supplier payment dialog.
class PurchasesModule : public QWidget
{
    Q_OBJECT
public:
    enum class Section { dashboard, invoices, orders, invoiceEditor, orderEditor };

    PurchasesModule(PurchasesAccess access, bool openNewInvoice, QWidget *parent = nullptr);
    ~PurchasesModule() override;

    Section section() const { return m_section; }
    const PurchasesAccess &access() const { return m_access; }
    const PurchaseListState &invoices() const { return m_invoices; }
    const PurchaseListState &orders() const { return m_orders; }
    const PurchaseListFilters &filters() const { return m_filters; }
    const QJsonObject &summary() const { return m_summary; }
    std::optional<qint64> editingId() const { return m_editingId; }
    bool editorReadOnly() const { return m_editorReadOnly; }
    QWidget *currentPage() const;
    TilloraModuleFrame *frame() const { return m_frame; }
    static QString titleFor(Section section);
    // 500 below a window of 780, else 50.
    static int pageSizeFor(int windowWidth);
    // How long a create waits for the server's answer before it reads back what it made.
    static int createWaitMs();
    static void setCreateWaitForTests(int ms);

    // The user's actions.
    void openSection(Section section);
    QCoro::Task<> loadInvoices();
    QCoro::Task<> loadOrders();
    QCoro::Task<> reloadCurrentList();
    QCoro::Task<> loadSuppliers();
    // Both filters at once: one reload, and only its reply counts.
    QCoro::Task<> setFilters(QDate from, QDate to, std::optional<qint64> supplierId);
    void nextPage(bool orders);
    void previousPage(bool orders);
    void openDocument(const QJsonObject &row, bool order);
    QCoro::Task<> deleteDocument(QJsonObject row);
    QCoro::Task<> openNewPurchaseDialog(bool order);
    QCoro::Task<> openSupplierPaymentDialog();
    QCoro::Task<> openFilters();
    void handleOrderConverted(qint64 invoiceId);

private:
    QCoro::Task<> loadList(bool orders);
    void openEditor(bool order, std::optional<qint64> id, bool readOnly);
    void handleBranchChanged();
    void rebuildChrome();
    void refreshPages();
    Section startSection() const;
    // The width of the window the module is shown in (else the first window), 0 without one.
    int windowWidth() const;

    PurchasesAccess m_access;
    Section m_section = Section::dashboard;
    PurchaseListState m_invoices;
    PurchaseListState m_orders;
    PurchaseListFilters m_filters;
    QJsonObject m_summary;
    QString m_baseCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    std::optional<qint64> m_editingId;
    bool m_editorReadOnly = false;
    LoadSerial m_invoiceLoads;
    LoadSerial m_orderLoads;

    TilloraModuleFrame *m_frame = nullptr;
    QStackedWidget *m_pages = nullptr;
    PurchaseDashboardScreen *m_dashboard = nullptr;
    PurchaseInvoiceListScreen *m_invoiceList = nullptr;
    PurchaseInvoiceListScreen *m_orderList = nullptr;
    QPointer<QWidget> m_editor;
};

// "/admin/purchases": every right; the route argument's "openNewInvoice".
// The draft a create of `body` (the new-purchase body) made after `since`, when the server
// holds one; throws when the documents cannot be read.
QCoro::Task<std::optional<QJsonObject>> findCreatedPurchase(QJsonObject body, QDateTime since);

QWidget *createPurchasesModule(bool openNewInvoice, QWidget *parent = nullptr);
// "/employee/purchases": the employee's codes.
QWidget *createEmployeePurchasesModule(const QSet<QString> &codes, bool fullAccess,
                                       bool openNewInvoice, QWidget *parent = nullptr);

} // namespace mirvanto

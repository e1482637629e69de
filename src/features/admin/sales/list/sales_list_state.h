#pragma once

#include "core/utils/load_serial.h"
#include "features/admin/sales/list/sales_list_figures.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

class SalesAccess;

// What the sales list shows and does: the invoices of one cash session (merged with the pending
// offline invoices), the sessions it offers, the draft customer payments linked to the
// invoices, paging, and the row actions. Owned by the screen, which is the context of its
// toasts, dialogs and permission checks; every operation stops without a change when, after a
// wait, the state is gone.
//
// Loads are latest-wins: an invoice load whose session is no longer selected, or that a later
// load has overtaken, is dropped; so is a session load that a later one has overtaken. Only the
// approvals of payments and the pushes of pending invoices refuse a second start.
class SalesListState : public QObject
{
    Q_OBJECT
public:
    explicit SalesListState(QWidget *context, QObject *parent = nullptr);

    // ---- Fields --------------------------------------------------------------------------
    std::optional<QDate> rangeStart;
    std::optional<QDate> rangeEnd;
    bool loading = false;
    QList<QJsonObject> rows;
    int page = 1;
    bool sessionsLoading = false;
    bool approvingPayment = false;
    bool syncingPending = false;
    std::optional<bool> lastCanViewApproved;
    std::optional<bool> narrowViewport;
    bool latestSessionsMode = false;
    std::optional<qint64> selectedSessionId;
    std::optional<QJsonObject> selectedSession;
    QList<QJsonObject> sessions;
    QString sessionsNotice;
    // The last time a load from the server succeeded; a failed one leaves it.
    std::optional<QDateTime> lastUpdatedAt;
    // Why the last load did not come from the server (a failure, or the device's saved rows
    // shown offline); none after a load that did. The screen shows it with Retry.
    std::optional<QString> loadError;
    // The last rate, the draft payment maps and the base currency.
    InvoiceFigureContext figures;

    // ---- Reading -------------------------------------------------------------------------
    int totalPages() const;
    qsizetype pageStartIndex() const;
    qsizetype pageEndIndex() const;
    QList<QJsonObject> pagedRows() const;
    // The summary of all rows (kept per load; the rows change only by a load).
    const InvoiceListSummary &summary() const { return m_summary; }
    bool canSeeInvoiceRow(const QJsonObject &row) const;
    bool can(const QString &code) const;
    bool canSalesPayments() const;

    // ---- Invoices ------------------------------------------------------------------------
    QCoro::Task<> fetch();
    void goToPage(int page);
    // The permission "sales.approved.view" was looked at again (the access changed).
    void recheckApprovedVisibility();
    void setBaseCurrency(const QString &code);

    // ---- Sessions ------------------------------------------------------------------------
    void syncSessionSourceForViewport(bool narrow);
    QCoro::Task<> loadLatestSessions(bool selectFirst = false);
    QCoro::Task<> loadSessionsForRange(bool selectFirst = false);
    QCoro::Task<> refresh();
    // A session picked in the picker: selected, page 1, then its invoices.
    QCoro::Task<> selectSession(QJsonObject session);
    // A range chosen (both days) or cleared (none): no selection until the user picks one.
    QCoro::Task<> setDateRange(std::optional<QDate> start, std::optional<QDate> end);

    // ---- Row actions ---------------------------------------------------------------------
    // The menu entries of a row as (value, label), in menu order.
    QList<std::pair<QString, QString>> rowActions(const QJsonObject &row) const;
    // Runs the action of a menu value without waiting for it.
    void runAction(const QString &value, const QJsonObject &row);
    void openSaleDetail(const QJsonObject &row);
    QCoro::Task<> goApprove(QJsonObject row);
    QCoro::Task<> approveDraftPaymentForSale(QJsonObject row);
    QCoro::Task<> returnApprovedInvoiceToDraft(QJsonObject row);
    QCoro::Task<> confirmDelete(QJsonObject row);
    QCoro::Task<> downloadInvoice(QJsonObject row, bool png, bool includeItemImages);
    QCoro::Task<> syncSinglePendingOfflineInvoice(QJsonObject row);
    QCoro::Task<> syncPendingOfflineInvoices();
    QCoro::Task<> newInvoice();

    // The text of a failed return to draft.
    static QString apiErrorMessage(const std::exception_ptr &failure);
    // "invoice_no", else "invoiceNo", else "INV#" and the id.
    static QString invoiceLabel(const QJsonObject &row);

    // Tests: the clock of "now".
    static void setClockForTests(std::function<QDateTime()> clock);
    static QDateTime now();

Q_SIGNALS:
    // Any field changed; the rows (and so the summary) changed too when rowsChanged came first.
    void changed();
    void rowsChanged();

private:
    void setRows(QList<QJsonObject> next);
    void clearRowsAndDrafts(bool touchLastUpdated);
    // Applies a session list: the surviving selection, or one picked, then its invoices.
    QCoro::Task<> applySessions(int ticket, QList<QJsonObject> list, bool selectFirst);
    QCoro::Task<> loadSessions(bool latest, bool selectFirst);
    QCoro::Task<std::pair<std::optional<QJsonObject>, QList<QJsonObject>>>
    sessionsWithSelection(QList<QJsonObject> list, bool selectFirst);
    std::shared_ptr<const SalesAccess> access() const;

    QPointer<QWidget> m_context;
    LoadSerial m_fetches;
    LoadSerial m_sessionLoads;
    InvoiceListSummary m_summary;
};

} // namespace mirvanto

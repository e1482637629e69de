#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include "platform/user_facing_error.h"

#include <optional>

namespace mirvanto {

// A create the server answered without naming what it made: the return may exist.
class SalesReturnOutcomeUnknown : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};

// The REST calls of the sales returns: the "sale-returns/" resource, and what writing a return
// reads of invoices, money accounts and the open cash session. Static only; failures reach the
// caller unless a call says otherwise.
class SalesReturnsApi
{
public:
    SalesReturnsApi() = delete;

    static constexpr int kListPageSize = 200;

    // GET sale-returns/ with page_size 200 and date_from/date_to; the first page only.
    static QCoro::Task<QList<QJsonObject>> listReturns(QDate from, QDate to);
    // GET sale-returns/{id}/ (an object, else a failure).
    static QCoro::Task<QJsonObject> getReturn(qint64 returnId);
    // POST sale-returns/; the new return's id. A reply without a readable id throws
    // SalesReturnOutcomeUnknown.
    static QCoro::Task<qint64> createReturn(QJsonObject payload);
    // PATCH sale-returns/{id}/; the reply is not read.
    static QCoro::Task<> updateReturn(qint64 returnId, QJsonObject payload);
    // POST sale-returns/{id}/approve/ with {}.
    static QCoro::Task<> approveReturn(qint64 returnId);
    // DELETE sale-returns/{id}/.
    static QCoro::Task<> deleteReturn(qint64 returnId);

    // GET sales/ with status APPROVED, and "date" and "invoice_no" / "search" when given. Rows
    // that state another status are dropped.
    static QCoro::Task<QList<QJsonObject>> listApprovedInvoices(std::optional<QDate> day,
                                                                QString invoiceNo, QString search);
    // GET sales/{id}/ (an object, else a failure).
    static QCoro::Task<QJsonObject> getInvoice(qint64 saleId);
    // GET payments/accounts/ (page_size 500, ordering name), each row as a refund account.
    static QCoro::Task<QList<QJsonObject>> listRefundAccounts();
    // GET sessions/current/: the object, or none on any failure or another reply.
    static QCoro::Task<std::optional<QJsonObject>> currentSession();

    // A money-account row as a refund account: a copy with "id" and "account" both its id,
    // "name" its name (else "Account #<id>") and "currency_kind" its currency.
    static QJsonObject refundAccountFromRow(const QJsonObject &row);
};

} // namespace mirvanto

#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// The invoices of one session as the list reads them: the server's rows, or the offline cache's
// when the server could not be reached.
struct SalesListReply
{
    QList<QJsonObject> serverRows;
    bool offline = false;
};

// The REST calls of the sales list: invoices of a session, draft customer payments, cash
// sessions, and the row actions that are not the sales REST client's. Static only.
class SalesListApi
{
public:
    SalesListApi() = delete;

    // GET sales/?session=, then sales/sales/ when the first address does not exist (404, 405).
    // The rows are merged into the offline cache. When the server cannot be reached, the cached
    // rows of the session (offline set); any other failure reaches the caller.
    static QCoro::Task<SalesListReply> listSales(qint64 sessionId);
    // GET customer-payments/?status=DRAFT, first reply only; no payments when the server cannot
    // be reached or has no such address (404, 405).
    static QCoro::Task<QList<QJsonObject>> listDraftCustomerPayments();
    // GET sessions/ with "from", "to" (yyyy-MM-dd) and "limit" as given, filtered again by the
    // date range and cut to the limit. Failures reach the caller.
    static QCoro::Task<QList<QJsonObject>> listSessions(std::optional<QDate> from,
                                                        std::optional<QDate> to, int limit = 0);
    // GET sessions/current/: an object is cached and returned; the cached session when the
    // server cannot be reached; none otherwise.
    static QCoro::Task<std::optional<QJsonObject>> currentSession();
    // POST customer-payments/{id}/approve/ without a body.
    static QCoro::Task<> approveCustomerPayment(qint64 paymentId);
    // DELETE sales/{id}/.
    static QCoro::Task<> deleteSale(qint64 saleId);
    // GET sales/{id}/ (an object, else a failure).
    static QCoro::Task<QJsonObject> getSale(qint64 saleId);
    // POST sales/{id}/approve/ with {}; the reply is not read.
    static QCoro::Task<> approveSale(qint64 saleId);

    // The rows of a list reply: a bare list, or "results", else "data"; objects only. A reply
    // that holds no list fails (BadData).
    static QList<QJsonObject> rowsOf(const QJsonValue &body);
};

} // namespace mirvanto

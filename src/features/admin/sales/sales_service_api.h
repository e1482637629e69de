#pragma once

#include "core/network/http_client.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace mirvanto {

// The body of a new draft sale. Optional fields are sent only when given.
struct SalesDraftRequest
{
    std::optional<qint64> business;
    QString currency;
    std::optional<qint64> customer;
    std::optional<QString> dueDate;
    std::optional<QString> issueDate;
    std::optional<QString> note;
    qint64 warehouse = 0;
    // The pending invoice's client id, sent as "offline_client_id" when not blank, so that a
    // server which keeps it can tell a repeated create from a new one.
    QString clientId;
};

// The REST client of the sales screens: invoices, their lines and payment lines, quotations,
// special-order items and the look-ups a cashier needs. Static only, no state. Replies are kept
// as the server sends them (objects and lists of objects). Failures reach the caller as
// HttpFailure, or as UserFacingError for a reply of the wrong shape; the look-ups that a cashier
// needs offline cache their replies in SalesOfflineStore and answer from it on a network error.
class SalesServiceApi
{
public:
    SalesServiceApi() = delete;

    // ---- Invoices, lines and payment lines ----------------------------------------------

    static QCoro::Task<QJsonObject> createDraft(SalesDraftRequest request);
    static QCoro::Task<QJsonObject> getSale(qint64 saleId);
    static QCoro::Task<> updateSaleHeader(QJsonObject header, qint64 saleId);
    // The whole sale with its "items".
    static QCoro::Task<QJsonObject> addItemFull(QJsonObject line, qint64 saleId);
    static QCoro::Task<> updateSaleItemBody(QJsonObject line, qint64 itemId);
    static QCoro::Task<> deleteItem(qint64 itemId);
    static QCoro::Task<QJsonObject> createSalePaymentLine(QJsonObject body);
    static QCoro::Task<QJsonObject> updateSalePaymentLine(QJsonObject body, qint64 lineId);
    static QCoro::Task<> deleteSalePaymentLine(QString lineId);
    static QCoro::Task<> deleteSalePaymentLine(qint64 lineId);
    static QCoro::Task<QJsonObject> approveSale(qint64 saleId);
    static QCoro::Task<QJsonObject> returnSaleToDraft(qint64 saleId);
    static QCoro::Task<QJsonObject> convertDraftInvoiceToQuotation(qint64 saleId);
    // The server's sale made for a pending invoice, looked up by its client id: only a row that
    // carries that same "offline_client_id" counts (a server that ignores the filter gives none).
    static QCoro::Task<std::optional<QJsonObject>> findSaleByClientId(QString clientId);

    // ---- Quotations and special-order items ----------------------------------------------

    static QCoro::Task<QList<QJsonObject>> listQuotations(QString search = {});
    static QCoro::Task<QJsonObject> getQuotation(qint64 quotationId);
    static QCoro::Task<QJsonObject> createQuotation(QJsonObject body);
    static QCoro::Task<QJsonObject> updateQuotation(qint64 quotationId, QJsonObject body);
    static QCoro::Task<> deleteQuotation(qint64 quotationId);
    static QCoro::Task<QJsonObject> convertQuotationToInvoice(qint64 quotationId);
    static QCoro::Task<QList<QJsonObject>> listSpecialOrderItems(QString search = {});
    static QCoro::Task<QJsonObject> createSpecialOrderItem(QJsonObject body);
    static QCoro::Task<QJsonObject> updateSpecialOrderItemStatus(qint64 itemId, QString status);

    // ---- Look-ups -----------------------------------------------------------------------

    // The reply's "invoice_no" when not blank (cached per business); on a network error the
    // cached number; none otherwise.
    static QCoro::Task<std::optional<QString>>
    nextInvoiceNumberPreview(std::optional<qint64> businessId = {});
    // The server's own answer (cached as above): none for a blank or odd reply; a network error
    // is thrown, so a caller can tell "the server says" from "the device remembers".
    static QCoro::Task<std::optional<QString>>
    serverNextInvoiceNumber(std::optional<qint64> businessId = {});
    // The reply (its rate cached); on any failure the cached pair, 1.0 for equal codes, or none.
    static QCoro::Task<std::optional<QJsonObject>> latestFxRate(QString base, QString quote);
    // The settings object (cached); on a network error the cached one; none otherwise.
    static QCoro::Task<std::optional<QJsonObject>>
    currentBusinessSettings(std::optional<qint64> businessId = {});
    // From the settings, else the shared client's business headers, else the stored business.
    static QCoro::Task<std::optional<qint64>> currentBusinessId();
    // The payment buckets of the accounts that may receive invoice payments (cached).
    static QCoro::Task<QList<QJsonObject>> listInvoiceMoneyAccounts();
    static QCoro::Task<QList<QJsonObject>> searchCustomers(QString search = {});
    static QCoro::Task<QList<QJsonObject>> searchWarehouses(QString search = {});
    static QCoro::Task<std::optional<QJsonObject>> getWarehouse(qint64 warehouseId);
    static QCoro::Task<QList<QJsonObject>> searchProducts(QString search = {});

    // ---- Shared with the sync -----------------------------------------------------------

    // The client sales requests go through: ApiClient::scoped for the prefix, watched by
    // SalesLink (its requests fail at once, unsent, while the link is stalled).
    static HttpClient scopedClient(const QString &prefix);
    // The client of the reads of one invoice: never refused, with short limits while stalled.
    static HttpClient recordClient(const QString &prefix);
    // GET on each prefix in turn; the first reply wins; an HTTP failure of any kind moves on to
    // the next prefix, any other failure propagates; the last HTTP failure when all fail.
    static QCoro::Task<HttpResponse> tryGet(QStringList prefixes, QString path = {},
                                            QUrlQuery query = {});
    // POST and PATCH on each prefix in turn; only a 404 or 405 (no such address) moves on to
    // the next prefix. Any other failure, a time-out or a dropped connection included, reaches
    // the caller at once: the first server may have applied the request.
    static QCoro::Task<HttpResponse> tryPost(QStringList prefixes, QString path, QJsonValue body);
    static QCoro::Task<HttpResponse> tryPatch(QStringList prefixes, QString path, QJsonValue body);

    // The reply body as an object; UserFacingError for any other shape.
    static QJsonObject objectReply(const HttpResponse &reply);
    // The body's rows: a list, else "results", else (with allowData) "data", else none. Every
    // row must be an object (UserFacingError otherwise).
    static QList<QJsonObject> rowList(const HttpResponse &reply, bool allowData = true);
    static QList<QJsonObject> rowList(const QJsonValue &body, bool allowData = true);

    // Tests only: connect and receive limits for every request made here (none: the shared
    // client's). Lets a test see a time-out without waiting twenty seconds.
    static void setTimeoutForTests(std::optional<int> milliseconds);

    // True for the failures that say the address does not exist (404, 405).
    static bool isUnknownAddress(const HttpFailure &failure);

private:
    // Sends through scopedClient of each prefix in turn until one answers; a failure for which
    // moveOn says false reaches the caller at once; else the last failure when all fail.
    static QCoro::Task<HttpResponse>
    tryPrefixes(QStringList prefixes,
                std::function<QCoro::Task<HttpResponse>(const HttpClient &)> send,
                std::function<bool(const HttpFailure &)> moveOn);
};

} // namespace mirvanto

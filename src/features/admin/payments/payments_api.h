#pragma once

// The REST clients of money accounts, money transactions and exchange rates. Each screen family
// has its own small client (`AccountsApi`, `TxnApi`, `FxApi`; the wallet's are in
// features/admin/wallet/wallet_api.h); all share one request path and one filter of empty
// values (`payments::clean`). Every call gives the shared client's reply as it came; a failed
// request reaches the caller as its HttpFailure.

#include "core/network/http_client.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

namespace payments {

// Ordered entries of a query or a body.
using Fields = QList<QPair<QString, QJsonValue>>;

// The entries in their order without those whose value is null (or absent) and those whose
// value is a text that is blank once trimmed. Everything else passes as it is: a text keeps its
// blanks, 0, false, lists and objects stay.
Fields clean(const Fields &fields);
QJsonObject clean(const QJsonObject &body);

// The entries as a query: texts as they are, whole numbers in decimal, booleans as "true" and
// "false". Null values are written as empty texts (callers clean first).
QUrlQuery queryOf(const Fields &fields);

// An optional whole number as a JSON value (null when absent).
inline QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(double(*value)) : QJsonValue(QJsonValue::Null);
}

// One page of a list reply: its row objects and whether the server holds a further page.
struct ListPage
{
    QList<QJsonObject> rows;
    bool hasNext = false;
};
// A list reply: a JSON object with a "results" list and "next" (non-null while a further page
// exists). Throws UserFacingError when the reply is not a JSON object or holds no list, and
// a BadData failure for a row of nothing but nulls.
ListPage readListPage(const HttpResponse &reply);
// The reply's JSON object; throws UserFacingError when it is something else.
QJsonObject readObject(const HttpResponse &reply);

// The request path every client sends through: the shared client of ApiClient.
class Requests
{
public:
    Requests();

    QCoro::Task<HttpResponse> get(const QString &path, const Fields &query) const;
    QCoro::Task<HttpResponse> post(const QString &path, const QJsonObject &body) const;
    QCoro::Task<HttpResponse> put(const QString &path, const QJsonObject &body) const;

private:
    HttpClient &m_client;
};

// "/payments/<resource>/<id>/" with the id written in decimal.
QString itemPath(const QString &resource, qint64 id, const QString &action = {});

} // namespace payments

// Money accounts for the accounts tab, the account dialog and an account's transactions.
class AccountsApi
{
public:
    // GET "/payments/accounts/": "ordering" = "name", "page".
    QCoro::Task<HttpResponse> list(int page) const;
    // POST "/payments/accounts/" with the body as it is (nulls travel as null).
    QCoro::Task<HttpResponse> create(const QJsonObject &body) const;
    // PUT "/payments/accounts/<id>/" with the body as it is.
    QCoro::Task<HttpResponse> update(qint64 id, const QJsonObject &body) const;
    // GET "/payments/transactions/": "from_account", "to_account", "account", "page",
    // "ordering" = "-created_at", "created_at__date__gte" and "created_at__date__lte"
    // ("yyyy-MM-dd"); absent values are not sent.
    QCoro::Task<HttpResponse> listTxns(std::optional<QDate> fromDay, std::optional<QDate> toDay,
                                       std::optional<qint64> fromAccount, int page,
                                       std::optional<qint64> toAccount,
                                       std::optional<qint64> account = std::nullopt) const;
    // GET "/payments/fxrates/latest/" with "base" and "quote".
    QCoro::Task<HttpResponse> latestRate(const QString &base, const QString &quote) const;

private:
    payments::Requests m_requests;
};

// Money transactions for the transactions tab and its two dialogs.
class TxnApi
{
public:
    // GET "/payments/transactions/": "ordering" = "-created_at", "page".
    QCoro::Task<HttpResponse> list(int page) const;
    // GET "/payments/accounts/": "page", "ordering" = "name".
    QCoro::Task<HttpResponse> listAccounts(int page = 1) const;
    // POST "/payments/transactions/" with the body cleaned.
    QCoro::Task<HttpResponse> create(const QJsonObject &body) const;
    // POST "/payments/transactions/<id>/approve/" with {"allow_overdraft": flag}.
    QCoro::Task<HttpResponse> approve(qint64 id, bool allowOverdraft) const;
    // POST "/payments/fxrates/convert/" with {"amount": "1", "base", "quote",
    // "allow_inverse": true}, cleaned.
    QCoro::Task<HttpResponse> convertFx(const QString &base, const QString &quote) const;

private:
    payments::Requests m_requests;
};

// Exchange rates for the FX tab and its new-rate dialog.
class FxApi
{
public:
    // GET "/payments/fxrates/": "ordering" = "-as_of", "page".
    QCoro::Task<HttpResponse> list(int page) const;
    // POST "/payments/fxrates/" with the body as it is.
    QCoro::Task<HttpResponse> create(const QJsonObject &body) const;

private:
    payments::Requests m_requests;
};

} // namespace mirvanto

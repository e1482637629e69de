#pragma once

// The wallet's three small REST clients, one per tab, on the payments module's request path:
// `WalletHomeApi` (home tab and its money dialog), `WalletTxnApi` (transactions tab) and
// `WalletApproveApi` (approvals tab). Every call gives the shared client's reply as it came; a
// failed request reaches the caller as its HttpFailure.

#include "features/admin/payments/payments_api.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class WalletHomeApi
{
public:
    // GET "/payments/accounts/": "page" = 1, "ordering" = "name".
    QCoro::Task<HttpResponse> listAccounts() const;
    // GET "/payments/transactions/": "page" = 1, "ordering" = "-created_at".
    QCoro::Task<HttpResponse> listTransactions() const;
    // POST "/payments/transactions/" with the body cleaned of null and blank values.
    QCoro::Task<HttpResponse> createTransaction(const QJsonObject &body) const;
    // GET "/payments/fxrates/latest/": "base" and "quote" (the business's base currency and the
    // one it converts to).
    QCoro::Task<HttpResponse> latestFx(const QString &base, const QString &quote) const;

private:
    payments::Requests m_requests;
};

// What the transactions tab's list asks for; absent values are not sent.
struct WalletTxnQuery
{
    int page = 1;
    std::optional<qint64> account;
    std::optional<qint64> fromAccount;
    std::optional<qint64> toAccount;
    QString txnType;
    QString search;
};

class WalletTxnApi
{
public:
    // GET "/payments/accounts/": "page" = 1, "ordering" = "name".
    QCoro::Task<HttpResponse> listAccounts() const;
    // GET "/payments/transactions/": "page", "ordering" = "-created_at", "account",
    // "from_account", "to_account", "txn_type", "q", in that order.
    QCoro::Task<HttpResponse> listTransactions(const WalletTxnQuery &query) const;
    static payments::Fields fieldsOf(const WalletTxnQuery &query);

private:
    payments::Requests m_requests;
};

class WalletApproveApi
{
public:
    // GET "/payments/transactions/": "status" = "DRAFT", "ordering" = "-created_at", "page".
    QCoro::Task<HttpResponse> listDrafts(int page) const;
    // POST "/payments/transactions/<id>/approve/" with {"allow_overdraft": false}.
    QCoro::Task<HttpResponse> approveTxn(qint64 id) const;

private:
    payments::Requests m_requests;
};

} // namespace mirvanto

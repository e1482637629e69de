/*
 * Builds the wallet's requests for accounts, transactions, exchange rates and approvals. Each
 * method puts together a path with its fields or body and hands back the task from m_requests
 * without awaiting it. Responses pass through untouched, so checking the status and reading the
 * body is up to the caller.
 */
#include "features/admin/wallet/wallet_api.h"

namespace mirvanto {

using payments::clean;
using payments::Fields;

namespace {

const QString kAccounts = QStringLiteral("/payments/accounts/");
const QString kTransactions = QStringLiteral("/payments/transactions/");

// Shared by both listAccounts() methods, so they ask for the same page in the same order. Neither
// goes on to a second page.
Fields firstAccountsPage()
{
    return Fields{{QStringLiteral("page"), 1},
                  {QStringLiteral("ordering"), QStringLiteral("name")}};
}

} // namespace

QCoro::Task<HttpResponse> WalletHomeApi::listAccounts() const
{
    return m_requests.get(kAccounts, firstAccountsPage());
}

QCoro::Task<HttpResponse> WalletHomeApi::listTransactions() const
{
    // The leading minus asks for descending order, newest first.
    return m_requests.get(
        kTransactions, clean(Fields{{QStringLiteral("page"), 1},
                                    {QStringLiteral("ordering"), QStringLiteral("-created_at")}}));
}

QCoro::Task<HttpResponse> WalletHomeApi::createTransaction(const QJsonObject &body) const
{
    return m_requests.post(kTransactions, clean(body));
}

QCoro::Task<HttpResponse> WalletHomeApi::latestFx(const QString &base, const QString &quote) const
{
    return m_requests.get(
        QStringLiteral("/payments/fxrates/latest/"),
        clean(Fields{{QStringLiteral("base"), base}, {QStringLiteral("quote"), quote}}));
}

QCoro::Task<HttpResponse> WalletTxnApi::listAccounts() const
{
    return m_requests.get(kAccounts, firstAccountsPage());
}

Fields WalletTxnApi::fieldsOf(const WalletTxnQuery &query)
{
    // The three account filters go through orNull() before clean(); the type and the search text
    // go to clean() directly.
    return clean(Fields{
        {QStringLiteral("page"), query.page},
        {QStringLiteral("ordering"), QStringLiteral("-created_at")},
        {QStringLiteral("account"), payments::orNull(query.account)},
        {QStringLiteral("from_account"), payments::orNull(query.fromAccount)},
        {QStringLiteral("to_account"), payments::orNull(query.toAccount)},
        {QStringLiteral("txn_type"), query.txnType},
        {QStringLiteral("q"), query.search},
    });
}

QCoro::Task<HttpResponse> WalletTxnApi::listTransactions(const WalletTxnQuery &query) const
{
    return m_requests.get(kTransactions, fieldsOf(query));
}

QCoro::Task<HttpResponse> WalletApproveApi::listDrafts(int page) const
{
    // The status is fixed to drafts; only the page comes from the caller.
    return m_requests.get(kTransactions,
                          clean(Fields{{QStringLiteral("status"), QStringLiteral("DRAFT")},
                                       {QStringLiteral("ordering"), QStringLiteral("-created_at")},
                                       {QStringLiteral("page"), page}}));
}

QCoro::Task<HttpResponse> WalletApproveApi::approveTxn(qint64 id) const
{
    // The overdraft flag is sent explicitly as false, so an approval from here never asks for one.
    // The id travels in the path, not in the body.
    return m_requests.post(
        payments::itemPath(QStringLiteral("transactions"), id, QStringLiteral("approve")),
        QJsonObject{{QStringLiteral("allow_overdraft"), false}});
}

} // namespace mirvanto

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace mirvanto {

// One page of GET customers/balances/.
struct CustomerBalancePage
{
    int count = 0;
    bool hasNext = false;
    QList<QJsonObject> rows;
};

struct CustomerBalanceQuery
{
    QString search; // trimmed; sent as "q" when not empty
    int page = 1;
    int pageSize = 20;
    QString ordering = QStringLiteral("-balance_usd");
};

// The REST client of the customers module. Paths are under "customers/" and
// "customer-categories/" of the shared client; failures reach the caller as HttpFailure.
class CustomersApi
{
public:
    CustomersApi() = delete;

    static QCoro::Task<CustomerBalancePage> balances(CustomerBalanceQuery query);
    // The balances export as the server makes it (CSV bytes).
    static QCoro::Task<QByteArray> exportBalances(QString search, QString ordering);
    static QUrl balancesExportUrl(const QString &search, const QString &ordering);

    // GET customers/<id>/invoices/ with the given query pairs; the raw reply.
    static QCoro::Task<QJsonValue> invoices(qint64 customerId,
                                            QList<QPair<QString, QString>> query);
    static QCoro::Task<QByteArray> exportInvoices(qint64 customerId, bool onlyUnpaid);
    // Every active customer from customers/mini/ (pages of 200, at most 100 of them): `complete`
    // is false when the server had more than that, so a caller searches the server for the rest.
    struct MiniList
    {
        QList<QJsonObject> rows;
        bool complete = true;
    };
    static QCoro::Task<MiniList> allMini();
    // The active customers whose name matches `search` (one page of 50).
    static QCoro::Task<QList<QJsonObject>> searchMini(QString search);

    static QCoro::Task<QJsonValue> create(QJsonObject body);
    static QCoro::Task<QJsonValue> update(qint64 id, QJsonObject body);
    static QCoro::Task<> uploadPhoto(qint64 id, QByteArray bytes, QString fileName);
    static QCoro::Task<> clearPhoto(qint64 id);
    static QCoro::Task<> postOpeningBalance(qint64 id, QJsonObject body);

    static QCoro::Task<QJsonValue> categories();
    static QCoro::Task<QJsonValue> createCategory(QString name);

    // The balances reply read: a bare list, or "results"/"data" with "count" and "next". A
    // row that cannot be read (requireReadable) fails the whole page.
    static CustomerBalancePage readBalancePage(const QJsonValue &reply);
    // Throws HttpFailure (BadData) for a customer record that cannot be read: its id is not a
    // server id, or one of its balances is not an amount the exact amount type holds.
    static void requireReadable(const QJsonObject &customer);
    // An id as one path segment.
    static QString segment(qint64 id);
};

} // namespace mirvanto

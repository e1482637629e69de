#pragma once

#include "core/money/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// What the open-cash-session look-up found: the session's id (none when no session is open),
// and the failure text when the look-up itself failed.
struct OpenCashSessionLookup
{
    std::optional<qint64> sessionId;
    std::optional<QString> error;
};

// The REST calls of the customer payments page: customers, the open cash session, money
// accounts, FX rates and the customer-payments resource. Every list read asks for one page
// and adds "_ts" so that no cache answers it. List replies whose rows are not objects fail.
class CostumerPaymentsApi
{
public:
    CostumerPaymentsApi() = delete;

    // GET customers/mini/ (200 rows).
    static QCoro::Task<QList<QJsonObject>> customers();
    // GET sessions/ with "status" OPEN (and "business" when above 0), outside the shared
    // client. Never throws: 404 is "no session", another status or a failure is an error.
    static QCoro::Task<OpenCashSessionLookup> openCashSession(qint64 businessId);
    // GET payments/accounts/ (500 rows by name); rows with "id", "account", "name" and
    // "currency_kind" set.
    static QCoro::Task<QList<QJsonObject>> moneyAccounts();
    static QJsonObject normalizeAccount(QJsonObject row);
    // GET payments/fxrates/latest/ for USD against `code`: "rate", else "fx_rate"; none when
    // the reply has no rate above 0. Failures propagate, a reply that is no record too.
    // Units of `code` per unit of `base`.
    static QCoro::Task<std::optional<Decimal>> latestFxRate(QString code, QString base);
    // GET customer-payments/ of a date range, optionally of one customer (200 rows).
    static QCoro::Task<QList<QJsonObject>> payments(QDate from, QDate to,
                                                    std::optional<qint64> customerId);
    // POST customer-payments/: the created payment (the reply must be an object).
    static QCoro::Task<QJsonObject> createPayment(QJsonObject body);
    // POST customer-payments/<id>/approve/ without a body.
    static QCoro::Task<> approvePayment(qint64 paymentId);

    // The rows of a list reply: a list, or "results", or "data". Anything else, or an element
    // that is not an object, makes the read fail.
    static QList<QJsonObject> extractList(const QJsonValue &reply);
};

} // namespace mirvanto

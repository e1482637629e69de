/*
 * Registers three endpoints that list, create and approve payments; they share the
 * customer_payments table kept by the server. Each request passes authed, which hands the
 * signed-in user to the handler, and ownRow then checks that the rows it names belong to that
 * user's business. Creating converts the amount to the base currency once and stores it, and
 * approving later works from that stored amount_usd. Approval writes to customer_invoices and
 * customers, which the customers module reads when it works out a balance, so field names and
 * money text must agree between the two modules.
 */
#include "../demo_server.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

// Customer payments (receipts): payments of a customer into a money account, tied to an open
// cash session, saved as drafts and approved one by one (approval lowers the customer's
// balance). The add-customer dialog's calls (categories, creating a customer, its photo) are
// served by the customers module.
//
// Tables: customer_payments, customers (and reads cash_sessions,
// money_accounts, fx_rates). Rows carry "business"; a signed-in user sees only the rows of the
// user's business. Fixture payments without a time are stamped with the start-up time, so the
// current month always shows some.

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

// Amounts in millionths, so sums and comparisons are exact.
qint64 micros(const QJsonValue &v)
{
    // Accepts a JSON number or text with thousands commas: "1,250.5" becomes 1250.5 and then
    // 1250500000. Missing or unreadable values become 0, which is why callers test for amounts
    // above zero. Rounding rather than truncating matters because the product can land just under
    // the whole number.
    const double d =
        v.isDouble() ? v.toDouble() : v.toString().remove(QLatin1Char(',')).trimmed().toDouble();
    return std::llround(d * 1e6);
}

QString moneyText(qint64 micros, int decimals)
{
    // Rounding to the wanted decimals happens only here, on the way out: 1234560000 with two
    // decimals gives "1234.56".
    const double value = double(micros) / 1e6;
    return QString::number(value, 'f', decimals);
}

template <typename F> DemoServer::Handler authed(DemoServer &server, F body)
{
    // The body is copied into the handler because the lambda passed in is a temporary, while the
    // server is held by reference and must outlive the handler.
    return [&server, body](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        // Without a user the body never runs, so handlers can use the user object without checking
        // it.
        if (!user) return;
        body(*user, req, res);
    };
}

std::optional<QJsonObject> ownRow(DemoServer &server, const QString &table, qint64 id,
                                  const QJsonObject &user)
{
    const auto row = server.row(table, id);
    // A row of another business gives the same empty result as a missing row, so a caller's reply
    // does not tell the two apart.
    if (!row || idOf(row->value(QStringLiteral("business"))) != businessOf(user))
        return std::nullopt;
    return row;
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// A payment as the server lists it: with its customer's and account's names.
QJsonObject paymentView(DemoServer &server, QJsonObject payment)
{
    // The payment came in by value, so the names added here go into the reply and not into the
    // stored row. If the customer row is gone, these fields are simply left out.
    if (const auto c = server.row(QStringLiteral("customers"),
                                  idOf(payment.value(QStringLiteral("customer"))))) {
        // The fallback to "name" applies when full_name is missing or not text; an empty full_name
        // is kept as it is.
        payment.insert(QStringLiteral("customer_name"),
                       c->value(QStringLiteral("full_name"))
                           .toString(c->value(QStringLiteral("name")).toString()));
        payment.insert(QStringLiteral("customer_phone"), c->value(QStringLiteral("phone")));
        payment.insert(QStringLiteral("customer_email"), c->value(QStringLiteral("email")));
        payment.insert(QStringLiteral("customer_code"), c->value(QStringLiteral("code")));
    }
    if (const auto a = server.row(QStringLiteral("money_accounts"),
                                  idOf(payment.value(QStringLiteral("account")))))
        payment.insert(QStringLiteral("account_name"), a->value(QStringLiteral("name")));
    return payment;
}

QString nextPaymentNo(DemoServer &server, qint64 business)
{
    // Numbers run per business and count drafts as well as approved payments: with 7 rows stored
    // the next is CP-00008. This relies on rows staying in the table, since removing one would
    // make the count hand out a number already in use.
    int count = 0;
    for (const QJsonValue &row : server.table(QStringLiteral("customer_payments")))
        if (idOf(row.toObject().value(QStringLiteral("business"))) == business) ++count;
    return QStringLiteral("CP-%1").arg(count + 1, 5, 10, QLatin1Char('0'));
}

void fieldError(httplib::Response &res, const char *field, const QString &message)
{
    // The message sits in a one-element array under the field's name, for example {"amount":
    // ["..."]}. The function returns void so that a handler can reply and leave in one return
    // statement.
    DemoServer::reply(res, 400, QJsonObject{{QLatin1String(field), QJsonArray{message}}});
}

// An approved payment pays the customer's open invoices, oldest first (the customers module
// reads a customer's balance from them); the part that paid none.
qint64 settleInvoices(DemoServer &server, qint64 customerId, qint64 amount)
{
    const QString invoices = QStringLiteral("customer_invoices");
    // Open invoices are copied out first, so the loop below, which writes rows back, is not
    // walking the table it changes.
    QList<QJsonObject> open;
    for (const QJsonValue &v : server.table(invoices)) {
        const QJsonObject inv = v.toObject();
        if (idOf(inv.value(QStringLiteral("customer"))) == customerId &&
            micros(inv.value(QStringLiteral("balance_usd"))) > 0)
            open.append(inv);
    }
    // ISO dates sort as text in calendar order. Invoices with the same issue_date have no fixed
    // order among themselves, since std::sort is not stable.
    std::sort(open.begin(), open.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("issue_date")).toString() <
               b.value(QStringLiteral("issue_date")).toString();
    });
    // Each pass pays the smaller of what is owed and what is left. A payment of 150.00 against
    // invoices of 100.00 and 80.00 makes the first PAID, leaves 50.00 for the second, which
    // becomes PARTIAL with 30.00 open, and returns 0. A payment of 200.00 would clear both and
    // return 20.00.
    for (QJsonObject inv : open) {
        if (amount <= 0) break;
        const qint64 owed = micros(inv.value(QStringLiteral("balance_usd")));
        const qint64 paid = std::min(owed, amount);
        amount -= paid;
        inv.insert(QStringLiteral("balance_usd"), moneyText(owed - paid, 2));
        inv.insert(QStringLiteral("amount_paid_usd"),
                   moneyText(micros(inv.value(QStringLiteral("amount_paid_usd"))) + paid, 2));
        inv.insert(QStringLiteral("payment_status"),
                   owed == paid ? QStringLiteral("PAID") : QStringLiteral("PARTIAL"));
        // The loop variable is a copy, so nothing changes in the table until the row is put back.
        server.putRow(invoices, inv);
    }
    return amount;
}

} // namespace

// The code up to the first route runs once, at registration; the lambdas run per request. They
// capture the table names by value because these locals are gone by then.
DEMO_MODULE(customer_payments)
{
    const QString payments = QStringLiteral("customer_payments");
    const QString customers = QStringLiteral("customers");

    // Fixture rows without a time show in the current month.
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // Taken by reference, so the assignment in the loop changes the server's own table.
    QJsonArray &table = server.table(payments);
    for (qsizetype i = 0; i < table.size(); ++i) {
        // toObject gives a copy, so the edited row has to be assigned back by index.
        QJsonObject row = table.at(i).toObject();
        if (!row.contains(QStringLiteral("created_at"))) {
            // One hour back puts fixture payments before those created while the server runs.
            const QDateTime at = start.addSecs(-3600);
            row.insert(QStringLiteral("created_at"), at.toString(Qt::ISODate));
            row.insert(QStringLiteral("payment_date"), at.date().toString(Qt::ISODate));
            table[i] = row;
        }
    }

    server.get(
        "/api/customer-payments/",
        authed(server, [&server, payments](const QJsonObject &user, const httplib::Request &req,
                                           httplib::Response &res) {
            const QUrlQuery q = DemoServer::query(req);
            // A missing or malformed date parses to an invalid QDate, which the loop treats as no
            // limit on that side.
            const QDate from =
                QDate::fromString(q.queryItemValue(QStringLiteral("date_from")), Qt::ISODate);
            const QDate to =
                QDate::fromString(q.queryItemValue(QStringLiteral("date_to")), Qt::ISODate);
            const QString customer = q.queryItemValue(QStringLiteral("customer"));
            // Stored statuses are upper case, so "draft" in the query still finds DRAFT rows.
            const QString status = q.queryItemValue(QStringLiteral("status")).toUpper();
            QJsonArray rows;
            for (const QJsonValue &v : server.table(payments)) {
                const QJsonObject p = v.toObject();
                if (idOf(p.value(QStringLiteral("business"))) != businessOf(user)) continue;
                const QDate day = QDate::fromString(
                    p.value(QStringLiteral("payment_date")).toString(), Qt::ISODate);
                // Both ends are inclusive, and a payment whose own date cannot be read passes both
                // limits instead of being hidden.
                if (from.isValid() && day.isValid() && day < from) continue;
                if (to.isValid() && day.isValid() && day > to) continue;
                // A customer value that is not a number turns into id 0 rather than switching the
                // filter off.
                if (!customer.isEmpty() &&
                    idOf(p.value(QStringLiteral("customer"))) != customer.toLongLong())
                    continue;
                if (!status.isEmpty() && p.value(QStringLiteral("status")).toString() != status)
                    continue;
                // Prepending reverses the table's order, so the result is newest first only as
                // long as rows are stored in the order they were made.
                rows.prepend(paymentView(server, p)); // newest first
            }
            int size = q.queryItemValue(QStringLiteral("page_size")).toInt();
            DemoServer::replyPage(req, res, rows, size > 0 ? size : 20);
        }));

    // One payment; "amount" in the account's currency, converted with "fx_rate_used" (else the
    // business's latest rate) into "amount_usd". Starts as a draft.
    server.post(
        "/api/customer-payments/",
        authed(server, [&server, payments, customers](const QJsonObject &user,
                                                      const httplib::Request &req,
                                                      httplib::Response &res) {
            const auto parsed = DemoServer::jsonBody(req, res);
            if (!parsed) return;
            const QJsonObject body = parsed->toObject();
            const qint64 business = businessOf(user);
            // Customer, session and account each go through ownRow, so a payment cannot be tied to
            // rows of another business. The checks stop at the first failure, so a reply names one
            // field at a time.
            if (!ownRow(server, customers, idOf(body.value(QStringLiteral("customer"))), user))
                return fieldError(res, "customer", QStringLiteral("Select a valid customer."));
            const auto session = ownRow(server, QStringLiteral("cash_sessions"),
                                        idOf(body.value(QStringLiteral("drawer_session"))), user);
            if (!session ||
                session->value(QStringLiteral("status")).toString() != QStringLiteral("OPEN"))
                return fieldError(res, "drawer_session",
                                  QStringLiteral("The cash session is not open."));
            const auto account = ownRow(server, QStringLiteral("money_accounts"),
                                        idOf(body.value(QStringLiteral("account"))), user);
            if (!account)
                return fieldError(res, "account", QStringLiteral("Select a valid account."));
            const QString currency = body.value(QStringLiteral("currency")).toString().toUpper();
            // Both sides are upper-cased before comparing, so "usd" matches an account in "USD".
            if (currency != account->value(QStringLiteral("currency")).toString().toUpper())
                return fieldError(res, "currency",
                                  QStringLiteral("The currency must be the account's currency."));
            const qint64 amount = micros(body.value(QStringLiteral("amount")));
            if (amount <= 0)
                return fieldError(res, "amount",
                                  QStringLiteral("Ensure this value is greater than 0."));
            // Stands as it is when the payment is already in the base currency; otherwise it is
            // replaced by the converted value.
            qint64 usd = amount;
            const QString base = mirvanto::demo::baseCurrencyOf(server, business);
            if (currency != base) {
                // The rate is units of the payment's currency for one unit of the base currency,
                // hence the division: 1000 at a rate of 4 gives 250.00.
                mirvanto::Decimal rate =
                    mirvanto::demo::decimalOf(body.value(QStringLiteral("fx_rate_used")));
                // A rate that is not above zero counts as not given and the business's own rate is
                // looked up. If that is not positive either, the request is refused, so the
                // division below never sees zero.
                if (!rate.isPositive())
                    rate = mirvanto::demo::unitsPer(server, business, base, currency);
                if (!rate.isPositive())
                    return fieldError(res, "fx_rate_used",
                                      QStringLiteral("No FX rate for ") + currency);
                usd = (mirvanto::Decimal::fromMinorUnits(amount, 6) / rate).toMinorUnits(6);
            }
            // "amount" is kept just as the client sent it, while amount_usd is rounded to cents
            // and is the figure that approval uses.
            QJsonObject row{{"business", business},
                            {"customer", idOf(body.value(QStringLiteral("customer")))},
                            {"drawer_session", idOf(body.value(QStringLiteral("drawer_session")))},
                            {"account", idOf(body.value(QStringLiteral("account")))},
                            {"currency", currency},
                            {"amount", body.value(QStringLiteral("amount"))},
                            {"amount_usd", moneyText(usd, 2)},
                            {"note", body.value(QStringLiteral("note")).toString()},
                            {"status", "DRAFT"},
                            {"payment_no", nextPaymentNo(server, business)},
                            {"payment_date", QDate::currentDate().toString(Qt::ISODate)},
                            {"created_at", nowText()}};
            // The rate is recorded only when the request carried one; a looked-up rate leaves its
            // trace in amount_usd alone.
            if (body.contains(QStringLiteral("fx_rate_used")))
                row.insert(QStringLiteral("fx_rate_used"),
                           body.value(QStringLiteral("fx_rate_used")));
            DemoServer::reply(res, 201, paymentView(server, server.putRow(payments, row)));
        }));

    // Approving posts the payment: the customer's balance goes down by its USD value.
    server.post(
        "/api/customer-payments/(\\d+)/approve/",
        authed(server, [&server, payments, customers](const QJsonObject &user,
                                                      const httplib::Request &req,
                                                      httplib::Response &res) {
            auto payment = ownRow(server, payments, captured(req), user);
            if (!payment) return DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            // This check keeps a payment from being posted twice: the first approval changes the
            // status, so a second one gets 400 before touching the balances.
            if (payment->value(QStringLiteral("status")).toString() != QStringLiteral("DRAFT"))
                return DemoServer::replyDetail(res, 400,
                                               QStringLiteral("Only draft payments can be "
                                                              "approved."));
            payment->insert(QStringLiteral("status"), QStringLiteral("APPROVED"));
            payment->insert(QStringLiteral("approved_at"), nowText());
            server.putRow(payments, *payment);
            // The invoices first; what is left lowers the seeded balance.
            const qint64 left =
                settleInvoices(server, idOf(payment->value(QStringLiteral("customer"))),
                               micros(payment->value(QStringLiteral("amount_usd"))));
            // Read after the invoices are settled, and skipped if the customer no longer exists;
            // the payment stays approved either way.
            if (auto customer =
                    server.row(customers, idOf(payment->value(QStringLiteral("customer"))))) {
                // May go below zero: a stored balance of 0.00 with 30.00 left over becomes
                // "-30.00". The customers module reads this field only for a customer whose
                // invoices, if there are any, all carry from_till.
                const qint64 balance =
                    micros(customer->value(QStringLiteral("balance_usd"))) - left;
                customer->insert(QStringLiteral("balance_usd"), moneyText(balance, 2));
                server.putRow(customers, *customer);
            }
            DemoServer::reply(res, 200, paymentView(server, *payment));
        }));

    // Customers and their categories are written by the customers module.
}

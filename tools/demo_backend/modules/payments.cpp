/*
 * Keeps money accounts, transactions and exchange rates per business and answers their requests
 * from three JSON tables. Start-up runs seed first and then registers the routes. A transaction
 * begins as a draft that fixes both amounts, each in its own account's currency; approval later
 * checks the paying balance and moves those amounts without looking up a rate again. Drafts,
 * seeded transfers and the conversion route share storedRate, so a newly posted rate affects later
 * drafts and conversions but not amounts already stored. Lookups compare the "business" of a row
 * with that of the user, and publicRow strips that key from replies.
 */
#include "../demo_server.h"

#include <QDateTime>

#include <cmath>

// Money accounts (create, edit), money transactions (list with filters, drafts, approval with
// the overdraft check) and exchange rates (list, create, conversion).
//
// Tables: money_accounts (shared with the currency module, which serves the account list),
// money_transactions (per business: "txn_type", "status", the two accounts with their names
// and currencies, amounts as decimal texts, "created_at"), fx_rates (per business: "base",
// "quote", "rate" as a decimal text, "as_of", "source", "note", "created_by_name").
//
// Start-up adds accounts on a third branch, a shared and an inactive one, and some three
// hundred transactions over the last ninety days (drafts among them) to the first business.

using mirvanto::Decimal;
using mirvanto::demo::baseCurrencyOf;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

const QString kAccounts = QStringLiteral("money_accounts");
const QString kTxns = QStringLiteral("money_transactions");
const QString kRates = QStringLiteral("fx_rates");

// Brings codes and currencies to one form before they are compared, so " slsh " equals "SLSH". A
// value that is not a text becomes an empty string.
QString upper(const QJsonValue &v)
{
    return v.toString().trimmed().toUpper();
}

// A number or a numeric text, exactly; none when it is neither.
std::optional<Decimal> numberOf(const QJsonValue &v)
{
    // The empty result matters to the callers: a draft derives an amount that is absent but
    // refuses one that is present and zero. Where the difference is of no use, callers add
    // value_or(Decimal()).
    return Decimal::fromJson(v);
}

QString moneyText(Decimal value, int decimals = 2)
{
    // An invalid value, such as the result of failed arithmetic, is written as zero with the same
    // number of decimals, so the stored field stays a number text.
    return value.isValid() ? value.fixed(decimals) : Decimal().fixed(decimals);
}

// The comparison is exact, so the code must already be in upper case; callers pass it through
// upper() first. An unknown or empty currency gets two decimals.
int decimalsOf(const QString &currency)
{
    return currency == QStringLiteral("SLSH") || currency == QStringLiteral("SOS") ||
                   currency == QStringLiteral("DJF")
               ? 0
               : 2;
}

std::optional<QJsonObject> accountOf(DemoServer &server, qint64 business, const QJsonValue &ref)
{
    const qint64 id = idOf(ref);
    // A null or absent reference ends here as "no account", which is how a receipt without a
    // paying account passes through.
    if (id <= 0) return std::nullopt;
    const auto row = server.row(kAccounts, id);
    // An account of another business looks the same to the caller as one that does not exist. The
    // handlers depend on this check to keep businesses apart, so look accounts up from request
    // data through this function.
    if (!row || idOf(row->value(QStringLiteral("business"))) != business) return std::nullopt;
    return row;
}

QJsonObject publicRow(QJsonObject row)
{
    row.remove(QStringLiteral("business"));
    return row;
}

// units of `quote` for one `base`, from the stored pair or its inverse; 0 when there is none.
Decimal storedRate(DemoServer &server, qint64 business, const QString &base, const QString &quote,
                   QString *asOf = nullptr, bool *inverse = nullptr)
{
    // Equal currencies need no stored row. The two out parameters stay as the caller set them, so
    // a conversion from USD to USD reports rate 1, "direct" and an empty "rate_at".
    if (base == quote) return Decimal::fromInt(1);
    const QJsonArray &rows = server.table(kRates);
    // The newest row of the pair wins.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QJsonObject row = rows.at(i).toObject();
        if (idOf(row.value(QStringLiteral("business"))) != business) continue;
        const QString b = upper(row.value(QStringLiteral("base")));
        const QString q = upper(row.value(QStringLiteral("quote")));
        const Decimal rate = numberOf(row.value(QStringLiteral("rate"))).value_or(Decimal());
        // Skipping zero, negative and unreadable rates also keeps the division below from dividing
        // by zero.
        if (!rate.isPositive()) continue;
        if (asOf) *asOf = row.value(QStringLiteral("as_of")).toString();
        if (b == base && q == quote) {
            if (inverse) *inverse = false;
            return rate;
        }
        if (b == quote && q == base) {
            if (inverse) *inverse = true;
            // With USD/SLSH stored at 8000, a request for SLSH to USD gives 1 / 8000 = 0.000125.
            return Decimal::fromInt(1) / rate;
        }
    }
    // The default value is not positive, so callers recognise a missing rate with isPositive() and
    // need no separate flag.
    return {};
}

// Adds the two names under which the client also posts a rate, next to the stored "base" and
// "quote". Rows without a "source" are reported as "manual", and the stored row is not changed.
QJsonObject rateRow(const QJsonObject &row)
{
    QJsonObject out = publicRow(row);
    out.insert(QStringLiteral("base_currency"), row.value(QStringLiteral("base")));
    out.insert(QStringLiteral("quote_currency"), row.value(QStringLiteral("quote")));
    if (!out.contains(QStringLiteral("source"))) out.insert(QStringLiteral("source"), "manual");
    return out;
}

void seed(DemoServer &server)
{
    const QString base = baseCurrencyOf(server, 1);
    // One transaction of business 1 is enough to skip the whole seeding. The check stands before
    // the accounts are added, because a repeated run would otherwise add the five accounts again.
    for (const QJsonValue &v : server.table(kTxns))
        if (idOf(v.toObject().value(QStringLiteral("business"))) == 1) return;
    // The rows follow the rules of the handlers: balances are texts with the decimals of their
    // currency, so "4250000" for SLSH, and the account without a branch is the shared one.
    const QList<QJsonObject> extra{
        {{"business", 1},
         {"name", "Airport kiosk drawer"},
         {"code", "AIR-1"},
         {"type", "CASH_DRAWER"},
         {"currency", base},
         {"branch", 3},
         {"is_active", true},
         {"is_shared", false},
         {"balance", "640.00"}},
        {{"business", 1},
         {"name", "Airport kiosk shillings"},
         {"code", "AIR-2"},
         {"type", "CASH_DRAWER"},
         {"currency", "SLSH"},
         {"branch", 3},
         {"is_active", true},
         {"is_shared", false},
         {"balance", "4250000"}},
        {{"business", 1},
         {"name", "eDahab wallet"},
         {"code", "EDAHAB"},
         {"type", "MOBILE_MONEY"},
         {"currency", "SLSH"},
         {"branch", 2},
         {"is_active", true},
         {"is_shared", false},
         {"balance", "2125000"}},
        {{"business", 1},
         {"name", "Group treasury safe"},
         {"code", "TREASURY"},
         {"type", "SAFE"},
         {"currency", base},
         {"branch", QJsonValue::Null},
         {"is_active", true},
         {"is_shared", true},
         {"balance", "15800.00"}},
        {{"business", 1},
         {"name", "Closed harbour float"},
         {"code", "OLD-HRB"},
         {"type", "CASH_DRAWER"},
         {"currency", base},
         {"branch", 2},
         {"is_active", false},
         {"is_shared", false},
         {"balance", "0.00"}},
    };
    for (const QJsonObject &row : extra)
        server.putRow(kAccounts, row);

    QList<QJsonObject> accounts;
    // Accounts are read back from the table because the list above carries no ids and the table
    // may hold accounts from elsewhere. The inactive one is left out, so no sample transaction
    // refers to it.
    for (const QJsonValue &v : server.table(kAccounts)) {
        const QJsonObject row = v.toObject();
        if (idOf(row.value(QStringLiteral("business"))) == 1 &&
            row.value(QStringLiteral("is_active")).toBool())
            accounts.append(row);
    }
    // A transfer needs two different accounts. With an empty list the random pick below would also
    // compute a remainder by zero.
    if (accounts.size() < 2) return;
    const QStringList customers{"Amina Warsame", "Hodan Traders",  "Jama Electronics",
                                "Sahra Ali",     "Port Logistics", "Mubarak Foods"};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The fixed start value makes the sequence repeatable: the same account list gives the same
    // picks and amounts on each start.
    quint32 state = 7;
    const auto next = [&state](quint32 bound) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainder is taken. The multiplication wraps at 32 bits, which is well defined for
        // an unsigned type. The result runs from 0 to bound - 1, so bound must not be 0.
        return (state >> 8) % bound;
    };
    for (int i = 0; i < 300; ++i) {
        const QString type = i % 3 == 0 ? "RECEIPT" : (i % 3 == 1 ? "PAYMENT" : "TRANSFER");
        const QJsonObject a = accounts.at(qsizetype(next(quint32(accounts.size()))));
        QJsonObject b = accounts.at(qsizetype(next(quint32(accounts.size()))));
        // When both picks are the same account, its neighbour in the list is used, wrapping at the
        // end: with 6 accounts, index 5 becomes (5 + 1) % 6 = 0.
        if (b.value("id") == a.value("id"))
            b = accounts.at((accounts.indexOf(a) + 1) % accounts.size());
        const QString ca = upper(a.value("currency"));
        const QString cb = upper(b.value("currency"));
        // SLSH amounts are round steps of 5000 from 50000 to 50000 + 399 * 5000 = 2045000. Other
        // currencies get 10.00 to 909.99, built from minor units so that no binary fraction is
        // involved.
        const Decimal amount =
            ca == QStringLiteral("SLSH")
                ? Decimal::fromInt(50000 + qint64(next(400)) * 5000)
                : Decimal::fromMinorUnits((10 + qint64(next(900))) * 100 + qint64(next(100)), 2);
        // Entries lie 26 hours apart, each moved back by less than one more hour, so a higher i is
        // always older. The last one, i = 299, is 7774 hours back, nearly 324 days. Drafts are the
        // multiples of 17 from 0 to 289, 18 in total.
        QJsonObject txn{
            {"business", 1},
            {"txn_type", type},
            {"status", i % 17 == 0 ? "DRAFT" : "APPROVED"},
            {"reference", QStringLiteral("REF-%1").arg(1000 + i)},
            {"note", i % 4 == 0 ? QString() : QStringLiteral("Demo entry %1").arg(i + 1)},
            {"created_at", now.addSecs(-qint64(i) * 26 * 3600 - next(3600)).toString(Qt::ISODate)}};
        const QString customer = customers.at(qsizetype(next(quint32(customers.size()))));
        // A receipt fills just the "to" side and a payment just the "from" side. The missing
        // amount is what tells approval that there is nothing to move on the other side.
        if (type == "RECEIPT") {
            txn.insert("from_account", QJsonValue::Null);
            txn.insert("to_account", a.value("id"));
            txn.insert("to_account_name", a.value("name"));
            txn.insert("amount_to", moneyText(amount, decimalsOf(ca)));
            txn.insert("currency_to", ca);
            txn.insert("customer_name", customer);
        } else if (type == "PAYMENT") {
            txn.insert("from_account", a.value("id"));
            txn.insert("from_account_name", a.value("name"));
            txn.insert("to_account", QJsonValue::Null);
            txn.insert("amount_from", moneyText(amount, decimalsOf(ca)));
            txn.insert("currency_from", ca);
            txn.insert("counterparty_name", customer);
        } else {
            // The amount is in the currency of the first account, so the rate goes from ca to cb:
            // 100.00 USD at 8000 becomes "800000" SLSH, without decimals. Without a stored rate
            // the amount is carried over at 1, and "exchange_rate" is stored when the currencies
            // differ.
            Decimal rate = storedRate(server, 1, ca, cb);
            if (!rate.isPositive()) rate = Decimal::fromInt(1);
            txn.insert("from_account", a.value("id"));
            txn.insert("from_account_name", a.value("name"));
            txn.insert("to_account", b.value("id"));
            txn.insert("to_account_name", b.value("name"));
            txn.insert("amount_from", moneyText(amount, decimalsOf(ca)));
            txn.insert("currency_from", ca);
            txn.insert("amount_to", moneyText(amount * rate, decimalsOf(cb)));
            txn.insert("currency_to", cb);
            if (ca != cb) txn.insert("exchange_rate", rate.toText());
        }
        // Rows go straight into the table without moveBalance, so approved sample entries do not
        // change the balances the accounts were given.
        server.putRow(kTxns, txn);
    }
}

// The balance of an account moved by `delta`.
void moveBalance(DemoServer &server, qint64 id, Decimal delta)
{
    auto row = server.row(kAccounts, id);
    // An unknown account is skipped silently; the caller gets no sign of it.
    if (!row) return;
    const QString currency = upper(row->value(QStringLiteral("currency")));
    const Decimal balance = numberOf(row->value(QStringLiteral("balance"))).value_or(Decimal());
    // The delta must already be in the account's own currency, and a negative one takes money out:
    // "640.00" moved by -50 becomes "590.00". No limit is checked here; the approval route does
    // that beforehand.
    row->insert(QStringLiteral("balance"), moneyText(balance + delta, decimalsOf(currency)));
    server.putRow(kAccounts, *row);
}

Decimal balanceOf(DemoServer &server, qint64 id)
{
    const auto row = server.row(kAccounts, id);
    // A missing account counts as empty, so paying a positive amount from it fails the overdraft
    // check instead of passing it.
    if (!row) return {};
    return numberOf(row->value(QStringLiteral("balance"))).value_or(Decimal());
}

// One matching field is enough, regardless of case. Which names a row holds depends on its type,
// and an absent key reads as an empty text that cannot contain the needle.
bool matchesText(const QJsonObject &row, const QString &needle)
{
    if (needle.isEmpty()) return true;
    for (const char *key : {"reference", "note", "from_account_name", "to_account_name",
                            "customer_name", "counterparty_name"})
        if (row.value(QLatin1String(key)).toString().contains(needle, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

DEMO_MODULE(payments)
{
    seed(server);

    server.post("/api/payments/accounts/", [&server](const httplib::Request &req,
                                                     httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        QJsonObject row = body->toObject();
        if (row.value(QStringLiteral("name")).toString().trimmed().isEmpty()) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"name", QJsonArray{"This field may not be blank."}}});
            return;
        }
        // A sent id is dropped so that creating an account cannot address an existing row. The
        // fields set below likewise replace whatever the client sent: the business comes from the
        // user, and a new account starts at zero.
        row.remove(QStringLiteral("id"));
        row.insert(QStringLiteral("business"), user->value(QStringLiteral("business")));
        row.insert(QStringLiteral("balance"), "0.00");
        // Sharing is derived from the branch and not taken from the body: branch 3 gives false, no
        // branch gives true.
        row.insert(QStringLiteral("is_shared"), idOf(row.value(QStringLiteral("branch"))) <= 0);
        DemoServer::reply(res, 201, publicRow(server.putRow(kAccounts, row)));
    });

    server.put("/api/payments/accounts/(\\d+)/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = idOf(user->value(QStringLiteral("business")));
        const auto existing = accountOf(server, business, mirvanto::demo::captured(req));
        if (!existing) {
            DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            return;
        }
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        QJsonObject row = *existing;
        const QJsonObject changes = body->toObject();
        // Merges the sent keys over the stored row, so a partial body keeps the other fields. The
        // id and the balance are skipped, because within this module the balance of an existing
        // account is meant to move through approval.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            if (it.key() != QStringLiteral("id") && it.key() != QStringLiteral("balance"))
                row.insert(it.key(), it.value());
        // Checked after the merge: a body without "name" passes with the stored name, while one
        // that blanks it is refused before anything is written.
        if (row.value(QStringLiteral("name")).toString().trimmed().isEmpty()) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"name", QJsonArray{"This field may not be blank."}}});
            return;
        }
        row.insert(QStringLiteral("is_shared"), idOf(row.value(QStringLiteral("branch"))) <= 0);
        DemoServer::reply(res, 200, publicRow(server.putRow(kAccounts, row)));
    });

    server.get("/api/payments/transactions/", [&server](const httplib::Request &req,
                                                        httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = idOf(user->value(QStringLiteral("business")));
        const QUrlQuery q = DemoServer::query(req);
        // Full decoding turns percent-encoded characters in the search text back into plain ones;
        // the default form of queryItemValue leaves some of them encoded. An absent key gives an
        // empty text.
        const auto value = [&q](const char *key) {
            return q.queryItemValue(QLatin1String(key), QUrl::FullyDecoded).trimmed();
        };
        // An absent or non-numeric id becomes 0, and the tests below treat 0 as "no filter".
        const qint64 account = value("account").toLongLong();
        const qint64 from = value("from_account").toLongLong();
        const qint64 to = value("to_account").toLongLong();
        const QString status = value("status").toUpper();
        const QString type = value("txn_type").toUpper();
        const QString text = value("q");
        const QDate after = QDate::fromString(value("created_at__date__gte"), Qt::ISODate);
        const QDate before = QDate::fromString(value("created_at__date__lte"), Qt::ISODate);
        QList<QJsonObject> rows;
        for (const QJsonValue &v : server.table(kTxns)) {
            const QJsonObject row = v.toObject();
            if (idOf(row.value(QStringLiteral("business"))) != business) continue;
            const qint64 rowFrom = idOf(row.value(QStringLiteral("from_account")));
            const qint64 rowTo = idOf(row.value(QStringLiteral("to_account")));
            // "account" matches either side, the other two just their own. For account 4, a
            // receipt into it passes account=4 and to_account=4 but not from_account=4.
            if (account > 0 && rowFrom != account && rowTo != account) continue;
            if (from > 0 && rowFrom != from) continue;
            if (to > 0 && rowTo != to) continue;
            if (!status.isEmpty() && upper(row.value(QStringLiteral("status"))) != status) continue;
            if (!type.isEmpty() && upper(row.value(QStringLiteral("txn_type"))) != type) continue;
            if (!matchesText(row, text)) continue;
            const QDate day = QDateTime::fromString(
                                  row.value(QStringLiteral("created_at")).toString(), Qt::ISODate)
                                  .date();
            // Both ends are inclusive, and the day is the one written in the stored timestamp,
            // which is UTC. A bound that does not parse is ignored rather than refused.
            if (after.isValid() && day < after) continue;
            if (before.isValid() && day > before) continue;
            rows.append(publicRow(row));
        }
        // The timestamps share one UTC layout, so text order is time order. Rows of the same
        // second keep their table order, which keeps the pages consistent from one request to the
        // next.
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value(QStringLiteral("created_at")).toString() >
                   b.value(QStringLiteral("created_at")).toString();
        });
        QJsonArray out;
        for (const QJsonObject &row : rows)
            out.append(row);
        DemoServer::replyPage(req, res, out, 20);
    });

    // A draft; a transfer across currencies takes "amount_to" from the rate when it is absent.
    server.post("/api/payments/transactions/", [&server](const httplib::Request &req,
                                                         httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = idOf(user->value(QStringLiteral("business")));
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const QString type = upper(in.value(QStringLiteral("txn_type")));
        if (type != "RECEIPT" && type != "PAYMENT" && type != "TRANSFER") {
            DemoServer::reply(res, 400,
                              QJsonObject{{"txn_type", QJsonArray{"Not a valid choice."}}});
            return;
        }
        // Both sides are looked up before the type is considered, and the checks below then demand
        // those the type needs. An account of another business comes back empty and is reported as
        // missing.
        const auto from = accountOf(server, business, in.value(QStringLiteral("from_account")));
        const auto to = accountOf(server, business, in.value(QStringLiteral("to_account")));
        if ((type == "PAYMENT" || type == "TRANSFER") && !from) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"from_account", QJsonArray{"This field is required."}}});
            return;
        }
        if ((type == "RECEIPT" || type == "TRANSFER") && !to) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"to_account", QJsonArray{"This field is required."}}});
            return;
        }
        // Both optionals are known to be filled here, since a transfer lacking either one has
        // already returned.
        if (type == "TRANSFER" && idOf(from->value("id")) == idOf(to->value("id"))) {
            DemoServer::replyDetail(res, 400, QStringLiteral("Choose two different accounts."));
            return;
        }
        QJsonObject row{{"business", business},
                        {"txn_type", type},
                        {"status", "DRAFT"},
                        {"reference", in.value(QStringLiteral("reference")).toString()},
                        {"note", in.value(QStringLiteral("note")).toString()},
                        {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                        {"from_account", QJsonValue::Null},
                        {"to_account", QJsonValue::Null}};
        std::optional<Decimal> amountFrom = numberOf(in.value(QStringLiteral("amount_from")));
        std::optional<Decimal> amountTo = numberOf(in.value(QStringLiteral("amount_to")));
        // A side is recorded whenever its account was found, even if the type does not need it. A
        // receipt that names a paying account keeps its name but gets no "amount_from", so
        // approval leaves that account's balance alone.
        if (from) {
            row.insert("from_account", from->value("id"));
            row.insert("from_account_name", from->value("name"));
            row.insert("currency_from", upper(from->value("currency")));
        }
        if (to) {
            row.insert("to_account", to->value("id"));
            row.insert("to_account_name", to->value("name"));
            row.insert("currency_to", upper(to->value("currency")));
        }
        // A receipt or payment has a single amount, so the client may send it under either key: a
        // receipt with just amount_from 25 is stored with amount_to 25.
        if (type == "RECEIPT" && !amountTo) amountTo = amountFrom;
        if (type == "PAYMENT" && !amountFrom) amountFrom = amountTo;
        if (type == "TRANSFER" && !amountTo && amountFrom) {
            const QString cf = upper(from->value("currency"));
            const QString ct = upper(to->value("currency"));
            // A positive rate in the request comes before the stored one, and with neither the
            // draft is refused. For equal currencies storedRate gives 1, so such a transfer needs
            // no rate. 100 USD at 8000 yields an amount_to of 800000.
            Decimal rate = numberOf(in.value(QStringLiteral("exchange_rate"))).value_or(Decimal());
            if (!rate.isPositive()) rate = storedRate(server, business, cf, ct);
            if (!rate.isPositive()) {
                DemoServer::reply(
                    res, 400,
                    QJsonObject{{"exchange_rate", QJsonArray{"An exchange rate is required."}}});
                return;
            }
            amountTo = *amountFrom * rate;
            if (cf != ct) row.insert("exchange_rate", in.value(QStringLiteral("exchange_rate")));
            if (in.contains(QStringLiteral("rate_at")))
                row.insert("rate_at", in.value(QStringLiteral("rate_at")));
        }
        const bool needsFrom = type != "RECEIPT";
        const bool needsTo = type != "PAYMENT";
        // A missing amount and one that is zero or negative are refused alike, but just on the
        // sides the type uses. Past this point the optionals that are dereferenced below hold a
        // value.
        if ((needsFrom && !(amountFrom && amountFrom->isPositive())) ||
            (needsTo && !(amountTo && amountTo->isPositive()))) {
            DemoServer::reply(
                res, 400, QJsonObject{{"amount_from", QJsonArray{"Enter an amount above zero."}}});
            return;
        }
        // The amount is fixed as text in the decimals of its own account's currency, and approval
        // reads this text back.
        if (needsFrom)
            row.insert("amount_from",
                       moneyText(*amountFrom, decimalsOf(upper(row.value("currency_from")))));
        if (needsTo)
            row.insert("amount_to",
                       moneyText(*amountTo, decimalsOf(upper(row.value("currency_to")))));
        DemoServer::reply(res, 201, publicRow(server.putRow(kTxns, row)));
    });

    // Approval moves the balances; an overdraft is refused unless "allow_overdraft" is true.
    server.post("/api/payments/transactions/(\\d+)/approve/", [&server](const httplib::Request &req,
                                                                        httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = idOf(user->value(QStringLiteral("business")));
        auto row = server.row(kTxns, mirvanto::demo::captured(req));
        if (!row || idOf(row->value(QStringLiteral("business"))) != business) {
            DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            return;
        }
        // This check keeps a repeated request from moving the balances a second time.
        if (upper(row->value(QStringLiteral("status"))) == "APPROVED") {
            DemoServer::replyDetail(res, 400, QStringLiteral("Transaction is already approved."));
            return;
        }
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        // Just a JSON true permits the overdraft; the text "true" or the number 1 counts as false.
        const bool overdraft =
            body->toObject().value(QStringLiteral("allow_overdraft")).toBool(false);
        const qint64 from = idOf(row->value(QStringLiteral("from_account")));
        const qint64 to = idOf(row->value(QStringLiteral("to_account")));
        const std::optional<Decimal> out = numberOf(row->value(QStringLiteral("amount_from")));
        const std::optional<Decimal> in = numberOf(row->value(QStringLiteral("amount_to")));
        // Tested before either balance moves, so a refusal leaves both accounts as they were. From
        // 640.00, paying 640.00 leaves zero and passes, while 700.00 would leave -60.00 and is
        // refused with the available amount.
        if (from > 0 && out && !overdraft && (balanceOf(server, from) - *out).isNegative()) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"detail", "Insufficient balance."},
                                          {"code", "overdraft"},
                                          {"available", moneyText(balanceOf(server, from))}});
            return;
        }
        // Each side moves by its own stored amount in its own currency. A receipt or payment lacks
        // one of the two amounts, so just one balance changes.
        if (from > 0 && out) moveBalance(server, from, -*out);
        if (to > 0 && in) moveBalance(server, to, *in);
        row->insert(QStringLiteral("status"), "APPROVED");
        row->insert(QStringLiteral("approved_at"),
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        DemoServer::reply(res, 200, publicRow(server.putRow(kTxns, *row)));
    });

    server.get("/api/payments/fxrates/", [&server](const httplib::Request &req,
                                                   httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = idOf(user->value(QStringLiteral("business")));
        QList<QJsonObject> rows;
        const QJsonArray &table = server.table(kRates);
        // Collecting from the end puts later rows first, and the stable sort below keeps that
        // order for equal "as_of" texts. Two rates posted within the same second are thus listed
        // in the order in which storedRate prefers them.
        for (qsizetype i = table.size() - 1; i >= 0; --i) {
            const QJsonObject row = table.at(i).toObject();
            if (idOf(row.value(QStringLiteral("business"))) == business) rows.append(rateRow(row));
        }
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value(QStringLiteral("as_of")).toString() >
                   b.value(QStringLiteral("as_of")).toString();
        });
        QJsonArray out;
        for (const QJsonObject &row : rows)
            out.append(row);
        DemoServer::replyPage(req, res, out, 20);
    });

    server.post("/api/payments/fxrates/", [&server](const httplib::Request &req,
                                                    httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const QString base = upper(in.value(QStringLiteral("base_currency")));
        const QString quote = upper(in.value(QStringLiteral("quote_currency")));
        const Decimal rate = numberOf(in.value(QStringLiteral("rate"))).value_or(Decimal());
        // A pair of equal currencies would have no effect, as storedRate answers 1 for it without
        // reading the table.
        if (base.isEmpty() || quote.isEmpty() || base == quote) {
            DemoServer::replyDetail(res, 400, QStringLiteral("Choose two different currencies."));
            return;
        }
        if (!rate.isPositive()) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"rate", QJsonArray{"Enter a rate above zero."}}});
            return;
        }
        // The row has no id, so a new rate joins the earlier ones as history instead of naming one
        // to replace. A rate sent as text is kept as typed once it has proved positive, and
        // "as_of" is the server's time, not a value from the request.
        QJsonObject row{{"business", user->value(QStringLiteral("business"))},
                        {"base", base},
                        {"quote", quote},
                        {"rate", in.value(QStringLiteral("rate")).isString()
                                     ? in.value(QStringLiteral("rate")).toString()
                                     : rate.toText()},
                        {"as_of", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                        {"source", in.value(QStringLiteral("source")).toString("manual")},
                        {"note", in.value(QStringLiteral("note"))},
                        {"created_by", user->value(QStringLiteral("id"))},
                        {"created_by_name", user->value(QStringLiteral("full_name"))}};
        DemoServer::reply(res, 201, rateRow(server.putRow(kRates, row)));
    });

    // One amount converted: the stored pair, its inverse, or through the base currency.
    server.post("/api/payments/fxrates/convert/", [&server](const httplib::Request &req,
                                                            httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = idOf(user->value(QStringLiteral("business")));
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const QString base = upper(in.value(QStringLiteral("base")));
        const QString quote = upper(in.value(QStringLiteral("quote")));
        // Without a readable amount one unit is converted, so "converted" then simply shows the
        // rate.
        const Decimal amount =
            numberOf(in.value(QStringLiteral("amount"))).value_or(Decimal::fromInt(1));
        const bool allowInverse = in.value(QStringLiteral("allow_inverse")).toBool(false);
        QString asOf;
        bool inverse = false;
        Decimal rate = storedRate(server, business, base, quote, &asOf, &inverse);
        QString source = inverse ? QStringLiteral("inverse") : QStringLiteral("direct");
        QJsonValue via = QJsonValue::Null;
        // An inverted rate the client did not allow is treated as no rate at all, which sends the
        // request on to the route through the base currency.
        if (rate.isPositive() && inverse && !allowInverse) rate = Decimal();
        if (!rate.isPositive()) {
            const QString pivot = baseCurrencyOf(server, business);
            const Decimal first = storedRate(server, business, base, pivot, &asOf);
            const Decimal second = storedRate(server, business, pivot, quote, &asOf);
            // Neither end may be the pivot itself. Otherwise one leg would be 1 and the product
            // would be the plain pair again, bringing back an inverse that was just refused. With
            // USD as pivot, EUR/USD 1.1 and USD/SLSH 8000 give 8800 for EUR to SLSH.
            if (first.isPositive() && second.isPositive() && base != pivot && quote != pivot) {
                rate = first * second;
                source = QStringLiteral("via");
                via = pivot;
            }
        }
        // Reached with no rate when the pair is absent or refused and the base currency offers no
        // complete path either.
        if (!rate.isPositive()) {
            DemoServer::replyDetail(res, 404,
                                    QStringLiteral("No exchange rate for %1/%2.").arg(base, quote));
            return;
        }
        DemoServer::reply(res, 200,
                          QJsonObject{{"base", base},
                                      {"quote", quote},
                                      {"amount", amount.toJsonNumber(Decimal::kDecimals)},
                                      {"converted", (amount * rate).toJsonNumber(6)},
                                      {"rate", rate.toText()},
                                      {"rate_at", asOf},
                                      {"rate_source", source},
                                      {"via_currency", via}});
    });
}

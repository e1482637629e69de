/*
 * Registers HTTP handlers on the demo server and keeps their state in its named JSON tables. A
 * request passes sign-in, then where they apply the ownership check, the draft check and the
 * body's field checks, and reaches putRow only at the end, so a refused request stores nothing.
 * Expenses start as drafts; approval turns them into account payments, after which these handlers
 * no longer edit or delete them. Creating a template builds its first draft with the same code as
 * a plain expense. Relative ages in the fixtures become real dates before the handlers are
 * registered.
 */
#include "../demo_server.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

// Money expenses ("expenses/", with approval that pays them from one or more money accounts)
// and their monthly templates ("recurring-expenses/", which make the month's draft expense).
//
// Tables: expenses, recurring_expenses (and reads expense_categories, fx_rates,
// business_settings; approval changes money_accounts). Rows carry "business". Fixture rows give
// "_days_ago" in place of their dates, so the demo data is always this month's.

using mirvanto::Decimal;
using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

const QString kExpenses = QStringLiteral("expenses");
const QString kTemplates = QStringLiteral("recurring_expenses");

Decimal number(const QJsonValue &v)
{
    return mirvanto::demo::decimalOf(v);
}

// number() returns a plain Decimal and so cannot report bad input; applyFields asks this first.
// Commas are stripped before parsing, so "1,250" counts as a number.
bool isNumber(const QJsonValue &v)
{
    return Decimal::fromJson(v, Decimal::Commas::Strip).has_value();
}

QString money(Decimal v)
{
    return mirvanto::demo::decimalText(v);
}

QString baseOf(DemoServer &server, qint64 business)
{
    return mirvanto::demo::baseCurrencyOf(server, business);
}

// Units of `code` for one unit of `base`; 0 when unknown.
Decimal rateOf(DemoServer &server, qint64 business, const QString &base, const QString &code)
{
    return mirvanto::demo::unitsPer(server, business, base, code);
}

// The expense in the business's base currency; null when no rate converts it.
QJsonValue baseAmount(DemoServer &server, qint64 business, Decimal amount, const QString &code)
{
    const QString base = baseOf(server, business);
    const Decimal rate = rateOf(server, business, base, code);
    // Guards the division below: an unknown rate is 0. The rate counts units of the expense
    // currency per base unit, so the amount is divided by it: 90 at a rate of 0.9 is 100 in the
    // base currency.
    if (!rate.isPositive()) return QJsonValue::Null;
    return money(amount / rate);
}

// Local time at a fixed 09:30, so rows of the same age get the same stamp whatever time the server
// starts.
QString stampDaysAgo(int days)
{
    return QDateTime(QDate::currentDate().addDays(-days), QTime(9, 30)).toString(Qt::ISODate);
}

// Loads a row for the signed-in user's business. When it returns nullopt the 404 is already
// written, so the caller just returns. A missing id and a row of another business get the same
// answer.
std::optional<QJsonObject> own(DemoServer &server, const QString &table, const QJsonObject &user,
                               qint64 id, httplib::Response &res)
{
    const auto row = server.row(table, id);
    if (!row || idOf(row->value("business")) != businessOf(user)) {
        DemoServer::replyDetail(res, 404, "Not found.");
        return std::nullopt;
    }
    return row;
}

// A row without a status counts as a draft, and case does not matter. Editing, deleting and
// approving all depend on this test, and the list filter applies the same rule for empty statuses.
bool isDraft(const QJsonObject &row)
{
    const QString s = row.value("status").toString().toUpper();
    return s.isEmpty() || s == "DRAFT";
}

// Booleans, nulls, objects and missing values become empty text.
QString textOf(const QJsonValue &v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble());
    return {};
}

// Checks and fills the category, account and amount fields of a body into `row`; an error
// reply and false when something is wrong.
bool applyFields(DemoServer &server, const QJsonObject &user, const QJsonObject &b,
                 QJsonObject &row, httplib::Response &res, bool creating)
{
    const qint64 business = businessOf(user);
    // The category's name is copied into the row beside its id, which lets the list search and the
    // payment note use it without another lookup. A later rename of the category does not reach
    // rows already stored.
    if (creating || b.contains("category")) {
        const auto category = server.row("expense_categories", idOf(b.value("category")));
        if (!category || idOf(category->value("business")) != business) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"category", QJsonArray{"Select a valid category."}}});
            return false;
        }
        row.insert("category", idOf(b.value("category")));
        row.insert("category_name", category->value("name"));
    }
    if (creating || b.contains("amount")) {
        // Both tests are needed: the first rejects text that does not parse, the second rejects
        // zero and negative amounts.
        if (!isNumber(b.value("amount")) || !number(b.value("amount")).isPositive()) {
            DemoServer::reply(res, 400,
                              QJsonObject{{"amount", QJsonArray{"Enter an amount above 0."}}});
            return false;
        }
        // Stored as text without thousands separators: "1,250.50" is kept as "1250.50".
        row.insert("amount", textOf(b.value("amount")).remove(','));
    }
    // Currency is settled before pay_from, because the account check below compares against the
    // row's currency. A body that sends both is thus judged by its new currency, not the old one.
    if (b.contains("currency")) row.insert("currency", b.value("currency").toString().toUpper());
    // Covers both a new row with no currency given and a body that sends an empty one: either way
    // the business's base currency is used.
    if (row.value("currency").toString().isEmpty())
        row.insert("currency", baseOf(server, business));
    if (b.contains("pay_from")) {
        const QJsonValue payFrom = b.value("pay_from");
        // An explicit null clears the account and its name together, while a body without the key
        // leaves both alone. The draft then needs listed payments when it is approved.
        if (payFrom.isNull()) {
            row.insert("pay_from", QJsonValue::Null);
            row.insert("pay_from_name", QJsonValue::Null);
        } else {
            const auto account = server.row("money_accounts", idOf(payFrom));
            if (!account || idOf(account->value("business")) != business) {
                DemoServer::reply(res, 400,
                                  QJsonObject{{"pay_from", QJsonArray{"Choose a valid account."}}});
                return false;
            }
            if (account->value("currency").toString().toUpper() !=
                row.value("currency").toString()) {
                DemoServer::reply(res, 400,
                                  QJsonObject{{"pay_from", QJsonArray{"The account currency must "
                                                                      "match the expense "
                                                                      "currency."}}});
                return false;
            }
            row.insert("pay_from", idOf(payFrom));
            row.insert("pay_from_name", account->value("name"));
        }
    }
    // Optional text fields: absent keeps the old value, null stores empty text.
    for (const char *key : {"vendor", "reference", "note", "expense_date"})
        if (b.contains(key)) row.insert(key, b.value(key).toString().trimmed());
    // Comes last, since the amount or the currency may just have changed. It is recomputed on each
    // successful call, even for an edit of the note alone, so it follows the rates known at that
    // moment, and it becomes null when there is no rate.
    row.insert("amount_base", baseAmount(server, business, number(row.value("amount")),
                                         row.value("currency").toString()));
    return true;
}

// Cuts a date or a full timestamp down to its yyyy-MM-dd part. In that form plain text comparison
// gives date order, which the list's range filter and sorting rely on.
QString dayOf(const QJsonObject &row)
{
    return row.value("expense_date").toString().left(10);
}

// Builds a new draft without storing it. Check *ok before using the result: on failure a partly
// filled row is still returned and the error reply is already written. The defaults go in first so
// that applyFields can replace the date and the account with those from the body.
QJsonObject makeExpense(DemoServer &server, const QJsonObject &user, const QJsonObject &b,
                        httplib::Response &res, bool *ok)
{
    QJsonObject row{{"business", businessOf(user)},
                    {"status", "DRAFT"},
                    {"created_at", QDateTime::currentDateTime().toString(Qt::ISODate)},
                    {"expense_date", QDate::currentDate().toString("yyyy-MM-dd")},
                    {"pay_from", QJsonValue::Null},
                    {"pay_from_name", QJsonValue::Null}};
    *ok = applyFields(server, user, b, row, res, true);
    return row;
}

} // namespace

// The handlers capture server by reference, so it must outlive them. The fixture dates are worked
// out once, when this body runs, and do not move on while the server keeps running.
DEMO_MODULE(expenses)
{
    {
        // A reference to the table itself, so assigning rows[i] below changes the stored data.
        // Taking out "_days_ago" marks the row as converted; a second pass would skip it.
        QJsonArray &rows = server.table(kExpenses);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows.at(i).toObject();
            if (!row.contains("_days_ago")) continue;
            const int days = row.value("_days_ago").toInt();
            row.remove("_days_ago");
            row.insert("expense_date", QDate::currentDate().addDays(-days).toString("yyyy-MM-dd"));
            row.insert("created_at", stampDaysAgo(days));
            rows[i] = row;
        }
        QJsonArray &templates = server.table(kTemplates);
        for (qsizetype i = 0; i < templates.size(); ++i) {
            QJsonObject row = templates.at(i).toObject();
            if (!row.contains("_months_ago")) continue;
            const int months = row.value("_months_ago").toInt();
            row.remove("_months_ago");
            // Only the year and month are kept, so it does no harm that addMonths shortens the day
            // in shorter months: one month back from the 31st still lands in the previous month.
            row.insert("last_generated_period",
                       QDate::currentDate().addMonths(-months).toString("yyyy-MM"));
            templates[i] = row;
        }
    }

    server.get("/api/expenses/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QUrlQuery q = DemoServer::query(req);
        const QString status = q.queryItemValue("status").trimmed().toUpper();
        const QString search = q.queryItemValue("q", QUrl::FullyDecoded).trimmed();
        // Missing or non-numeric ids parse to 0, which the loop below treats as no filter.
        const qint64 category = q.queryItemValue("category").toLongLong();
        const qint64 payFrom = q.queryItemValue("pay_from").toLongLong();
        const QString from = q.queryItemValue("from");
        const QString to = q.queryItemValue("to");
        QList<QJsonObject> rows;
        for (const QJsonValue &v : server.table(kExpenses)) {
            const QJsonObject row = v.toObject();
            if (idOf(row.value("business")) != businessOf(*user)) continue;
            // Rows without a status must match a DRAFT filter too, in line with isDraft.
            const QString s = row.value("status").toString().toUpper();
            if (!status.isEmpty() && (s.isEmpty() ? QStringLiteral("DRAFT") : s) != status)
                continue;
            if (category > 0 && idOf(row.value("category")) != category) continue;
            if (payFrom > 0 && idOf(row.value("pay_from")) != payFrom) continue;
            const QString day = dayOf(row);
            // Both ends of the range are inclusive, and either may be left out.
            if (!from.isEmpty() && day < from) continue;
            if (!to.isEmpty() && day > to) continue;
            // One match in any of the four fields is enough, ignoring case.
            if (!search.isEmpty()) {
                bool hit = false;
                for (const char *key : {"vendor", "reference", "note", "category_name"})
                    hit = hit || row.value(key).toString().contains(search, Qt::CaseInsensitive);
                if (!hit) continue;
            }
            rows << row;
        }
        // Newest day first; within a day the higher id comes first. Expenses 7 and 9 of the same
        // day are listed as 9, 7.
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            if (dayOf(a) != dayOf(b)) return dayOf(a) > dayOf(b);
            return idOf(a.value("id")) > idOf(b.value("id"));
        });
        QJsonArray out;
        for (const QJsonObject &row : rows)
            out.push_back(row);
        DemoServer::replyPage(req, res, out, 20);
    });

    server.post("/api/expenses/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        bool ok = false;
        const QJsonObject row = makeExpense(server, *user, body->toObject(), res, &ok);
        if (!ok) return;
        DemoServer::reply(res, 201, server.putRow(kExpenses, row));
    });

    server.patch("/api/expenses/(\\d+)/",
                 [&server](const httplib::Request &req, httplib::Response &res) {
                     const auto user = server.requireAuth(req, res);
                     if (!user) return;
                     auto row = own(server, kExpenses, *user, captured(req), res);
                     if (!row) return;
                     // Once approved, an expense has already moved account balances, so its amount
                     // or currency must not change afterwards.
                     if (!isDraft(*row))
                         return DemoServer::replyDetail(res, 400, "Only drafts can be changed.");
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     // The edits go to the local copy of the row; if a check fails it is dropped
                     // and the stored expense stays as it was.
                     if (!applyFields(server, *user, body->toObject(), *row, res, false)) return;
                     DemoServer::reply(res, 200, server.putRow(kExpenses, *row));
                 });

    server.del("/api/expenses/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const auto row = own(server, kExpenses, *user, captured(req), res);
                   if (!row) return;
                   if (!isDraft(*row))
                       return DemoServer::replyDetail(res, 400, "Only drafts can be deleted.");
                   server.removeRow(kExpenses, captured(req));
                   res.status = 204;
               });

    // Approval pays the expense: from the listed payments (each in its account's currency,
    // together covering the expense in the base currency), else from its own account.
    server.post("/api/expenses/(\\d+)/approve/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto row = own(server, kExpenses, *user, captured(req), res);
        if (!row) return;
        // Keeps an expense from being paid twice, as approval sets the status that fails this
        // test.
        if (!isDraft(*row)) return DemoServer::replyDetail(res, 400, "Already approved.");
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject b = body->toObject();
        const qint64 business = businessOf(*user);
        const QString base = baseOf(server, business);
        QJsonArray payments = b.value("payments").toArray();
        // Without listed payments, a single one is built from the expense's own account, for its
        // full amount. It then passes through the same balance, currency and rate checks as listed
        // ones, and is saved on the expense in the same way.
        if (payments.isEmpty()) {
            if (row->value("pay_from").isNull())
                return DemoServer::replyDetail(res, 400, "Choose the account that pays.");
            payments.push_back(QJsonObject{{"money_account", row->value("pay_from")},
                                           {"amount", row->value("amount")},
                                           {"currency", row->value("currency")}});
        }
        const QString currency = row->value("currency").toString();
        // The amount due is worked out from the present rate, not from the stored amount_base,
        // which may be older or null. Payments use rates read in this same request, so both sides
        // can be compared.
        const Decimal expenseRate = rateOf(server, business, base, currency);
        if (!expenseRate.isPositive())
            return DemoServer::replyDetail(res, 400, "Missing FX rate for " + currency + ".");
        const Decimal dueBase = number(row->value("amount")) / expenseRate;
        Decimal paidBase;
        QList<QJsonObject> accounts;
        QList<Decimal> amounts;
        for (const QJsonValue &v : payments) {
            const QJsonObject p = v.toObject();
            // This is a copy of the account row. Balances are lowered on copies until the whole
            // list has passed, so a failure at the third payment leaves the first two accounts
            // untouched.
            auto account = server.row("money_accounts", idOf(p.value("money_account")));
            if (!account || idOf(account->value("business")) != business)
                return DemoServer::replyDetail(res, 400, "A payment account was not found.");
            const QString code = account->value("currency").toString().toUpper();
            // A payment may leave its currency out; the account's is then used. If given, it has
            // to match, ignoring case.
            if (p.contains("currency") && p.value("currency").toString().toUpper() != code)
                return DemoServer::replyDetail(res, 400,
                                               "A payment's currency must be its account's.");
            const Decimal amount = number(p.value("amount"));
            if (!amount.isPositive())
                return DemoServer::replyDetail(res, 400, "Payments must be above 0.");
            for (qsizetype i = 0; i < accounts.size(); ++i)
                if (idOf(accounts[i].value("id")) == idOf(account->value("id"))) {
                    account = accounts[i];
                    break;
                }
            const Decimal balance = number(account->value("balance"));
            // A payment equal to the balance is allowed and empties the account.
            if (balance < amount)
                return DemoServer::replyDetail(res, 400,
                                               QStringLiteral("Insufficient balance in %1.")
                                                   .arg(account->value("name").toString()));
            const Decimal rate = rateOf(server, business, base, code);
            if (!rate.isPositive())
                return DemoServer::replyDetail(res, 400, "Missing FX rate for " + code + ".");
            // Each payment is converted with its own account's rate before adding. For 100 due in
            // the base currency, 60 from a base account at rate 1 plus 36 from an account at rate
            // 0.9 gives 60 + 40 = 100.
            paidBase += amount / rate;
            account->insert("balance", money(balance - amount));
            // accounts and amounts grow together: index i in both belongs to the same payment, and
            // the storing loop below depends on that.
            accounts.push_back(*account);
            amounts.push_back(amount);
        }
        // The small allowance lets a total through that falls just short, as divisions by rates
        // can cause. A shortfall of exactly the allowance still passes. This is the last check;
        // from here on tables are written.
        if (paidBase + Decimal::fromMinorUnits(5, 2) < dueBase)
            return DemoServer::replyDetail(res, 400, "The payments do not cover the expense.");
        // Taken once, so the money transactions of one approval share the same created_at.
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            const QJsonObject &account = accounts.at(i);
            server.putRow("money_accounts", account);
            // The account's history shows what moved its balance.
            server.putRow(
                "money_transactions",
                QJsonObject{
                    {"business", business},
                    {"txn_type", "PAYMENT"},
                    {"status", "APPROVED"},
                    {"from_account", account.value("id")},
                    {"from_account_name", account.value("name")},
                    {"to_account", QJsonValue()},
                    {"amount_from", money(amounts.at(i))},
                    {"currency_from", account.value("currency")},
                    {"counterparty_name", row->value("vendor")},
                    {"reference", b.value("reference").isString() ? b.value("reference")
                                                                  : row->value("reference")},
                    {"note", QStringLiteral("Expense: ") + row->value("category_name").toString()},
                    {"created_at", now}});
        }
        // The expense is marked only after the accounts and their transactions are written. From
        // then on isDraft is false, which closes it to edits, deletion and another approval.
        row->insert("status", "APPROVED");
        row->insert("approved_at", QDateTime::currentDateTime().toString(Qt::ISODate));
        if (b.contains("reference")) row->insert("reference", b.value("reference").toString());
        row->insert("payments", payments);
        DemoServer::reply(res, 200, server.putRow(kExpenses, *row));
    });

    // ---- monthly templates
    server.get("/api/recurring-expenses/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   QJsonArray out;
                   for (const QJsonValue &v : server.table(kTemplates))
                       if (idOf(v.toObject().value("business")) == businessOf(*user))
                           out.push_back(v);
                   DemoServer::replyPage(req, res, out, 20);
               });

    server.post("/api/recurring-expenses/", [&server](const httplib::Request &req,
                                                      httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject b = body->toObject();
        // Both tests are needed: value() on a missing key gives an undefined value, for which
        // isNull() is false. A plain expense may go without an account, a template may not.
        if (b.value("pay_from").isNull() || !b.contains("pay_from"))
            return DemoServer::reply(res, 400,
                                     QJsonObject{{"pay_from", QJsonArray{"Choose an account."}}});
        QJsonObject draftBody = b;
        draftBody.remove("day_of_month");
        bool ok = false;
        // One validated expense serves as the source of both the template and its first draft, so
        // they agree on category, amount, currency and account.
        QJsonObject draft = makeExpense(server, *user, draftBody, res, &ok);
        if (!ok) return;
        QJsonObject row = draft;
        // These fields describe a single expense, not a template, so they are dropped. The
        // business, names and payment details stay.
        row.remove("status");
        row.remove("expense_date");
        row.remove("created_at");
        row.remove("amount_base");
        // Falls back to 1 when the value is missing, is not a number or is not whole.
        row.insert("day_of_month", b.value("day_of_month").toInt(1));
        row.insert("is_active", true);
        // The current month counts as generated because its draft is stored just below.
        row.insert("last_generated_period", QDate::currentDate().toString("yyyy-MM"));
        // The template is stored first because the returned row carries the id that the draft's
        // "recurring" field needs.
        row = server.putRow(kTemplates, row);
        // The draft is dated the first of the current month, replacing any expense_date from the
        // body.
        draft.insert("expense_date",
                     QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1)
                         .toString("yyyy-MM-dd"));
        draft.insert("recurring", row.value("id"));
        // The outer trim handles an empty note: "Rent" becomes "Rent (monthly)", while no note
        // gives just "(monthly)".
        draft.insert("note", (b.value("note").toString().trimmed() + " (monthly)").trimmed());
        server.putRow(kExpenses, draft);
        // The reply holds the template, not the draft; a client finds the draft through the
        // expense list.
        DemoServer::reply(res, 201, row);
    });

    server.patch("/api/recurring-expenses/(\\d+)/",
                 [&server](const httplib::Request &req, httplib::Response &res) {
                     const auto user = server.requireAuth(req, res);
                     if (!user) return;
                     auto row = own(server, kTemplates, *user, captured(req), res);
                     if (!row) return;
                     const auto body = DemoServer::jsonBody(req, res);
                     if (!body) return;
                     const QJsonObject b = body->toObject();
                     // Only the active flag can be changed here; other keys are ignored and the
                     // request still answers 200. A value that is not a boolean reads as false and
                     // so switches the template off.
                     if (b.contains("is_active"))
                         row->insert("is_active", b.value("is_active").toBool());
                     DemoServer::reply(res, 200, server.putRow(kTemplates, *row));
                 });
}

/*
 * Answers the routes for money expenses, product expenses with their lines, expense categories and
 * a dashboard that sums them, all over JSON tables held by the server. Loading the module first
 * turns fixture ages into dates, which filters, sorting and the dashboard rely on. Expenses and
 * usages start as drafts; approval moves the money or stock, then sets the status that locks them.
 * Lines carry no status of their own: their usage decides whether they may change. Lists filter
 * rows, sort them and page them through replyRows.
 */
#include "../demo_server.h"
#include "books.h"
#include "inventory_stock.h"

#include <QDate>
#include <QDateTime>

// Service expenses: money paid for services ("service-expenses/"), product expenses
// ("service-usages/" with their "service-usage-lines/") and expense categories
// ("expense-categories/").
//
// Tables: service_expenses, service_usages, service_usage_lines, expense_categories (and reads
// and changes money_accounts). Rows carry "business"; a signed-in user sees only the rows of the
// user's business. Fixture rows give "_days_ago" in place of their dates, so the demo data is
// always this month's. Approving a money expense takes its amount off the paying account's
// balance (in the account's currency, which must be the expense's); approving a product expense
// takes its lines' products out of their warehouses. "dashboard/overview/" sums the service sale
// lines (service_sale_lines), the product expenses and the money expenses of a month or range.

using mirvanto::Decimal;
using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;
namespace books = mirvanto::demo::books;

namespace {

const QString kExpenses = QStringLiteral("service_expenses");
const QString kUsages = QStringLiteral("service_usages");
// Each line names its usage by id in "usage", and linesOf finds lines by that field alone.
const QString kLines = QStringLiteral("service_usage_lines");
const QString kCategories = QStringLiteral("expense_categories");

// The local day that many days back, at a fixed time: stamp(0) is today at 10:15. Fixture rows of
// the same age therefore tie on time, and sortNewest orders them by id.
QString stamp(int daysAgo)
{
    const QDateTime at(QDate::currentDate().addDays(-daysAgo), QTime(10, 15, 0));
    return at.toString(Qt::ISODate);
}

// Fixture rows: "_days_ago" becomes the dates.
void dateRows(DemoServer &server, const QString &table, const char *dateKey)
{
    // A reference, not a copy: the dated rows have to land in the server's own table.
    QJsonArray &rows = server.table(table);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows.at(i).toObject();
        // Rows without the key keep the dates they have. Since the key is removed below, a second
        // pass would leave the row alone.
        if (!row.contains("_days_ago")) continue;
        const QString at = stamp(row.value("_days_ago").toInt());
        row.remove("_days_ago");
        row.insert("created_at", at);
        // The table's own date key gets the same moment as created_at, which has just been set and
        // needs no second write.
        if (QLatin1String(dateKey) != QLatin1String("created_at")) row.insert(dateKey, at);
        if (row.value("status").toString() == "APPROVED") row.insert("approved_at", at);
        // The row was changed as a copy, so it has to be written back into the array.
        rows[i] = row;
    }
}

// Reads a JSON number, or text with its commas removed: "1,250.50" gives 1250.5. Null, missing or
// unreadable values give 0, which the above-zero checks on amounts, quantities and costs refuse.
double number(const QJsonValue &v)
{
    if (v.isDouble()) return v.toDouble();
    return v.toString().remove(',').trimmed().toDouble();
}

// Null, missing and boolean values give empty text, so a search does not match them and a quantity
// made from them reads as 0.
QString textOf(const QJsonValue &v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble());
    return {};
}

// The day a row counts on: "yyyy-MM-dd" of its date key.
QString dayOf(const QJsonObject &row, const char *key)
{
    // Falls back to the creation day when the date key is empty or missing, so a usage saved
    // without performed_at can still be filtered and placed in a dashboard period.
    QString at = row.value(key).toString();
    if (at.isEmpty()) at = row.value("created_at").toString();
    return at.left(10);
}

bool inRange(const QJsonObject &row, const QUrlQuery &q, const char *key)
{
    // Days are compared as text, which works because year, month and day have fixed widths and
    // come in that order. Both ends are inclusive. A row without a day fails a "from" bound but
    // passes a "to" bound.
    const QString day = dayOf(row, key);
    const QString from = q.queryItemValue("from");
    const QString to = q.queryItemValue("to");
    if (!from.isEmpty() && day < from) return false;
    if (!to.isEmpty() && day > to) return false;
    return true;
}

// One matching key is enough, case is ignored, and an empty search lets the row through.
bool matches(const QJsonObject &row, const QString &search,
             std::initializer_list<const char *> keys)
{
    if (search.isEmpty()) return true;
    for (const char *key : keys)
        if (textOf(row.value(key)).contains(search, Qt::CaseInsensitive)) return true;
    return false;
}

// Scans the whole line table on each call and returns copies in stored order. It does not look at
// the business, so callers check the usage's business first or filter the result.
QJsonArray linesOf(DemoServer &server, qint64 usage)
{
    QJsonArray out;
    for (const QJsonValue &v : server.table(kLines))
        if (idOf(v.toObject().value("usage")) == usage) out.push_back(v);
    return out;
}

// Joins the lines onto a copy at read time, so the stored usage row does not gain them.
QJsonObject withLines(DemoServer &server, QJsonObject usage)
{
    usage.insert("lines", linesOf(server, idOf(usage.value("id"))));
    return usage;
}

// Sends the 404 itself, so a caller that gets nothing must return without replying again. A
// missing row and another business's row give the same answer.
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

// A row without a status counts as a draft, and case does not matter.
bool isDraft(const QJsonObject &row)
{
    const QString s = row.value("status").toString().toUpper();
    return s.isEmpty() || s == "DRAFT";
}

void replyRows(const httplib::Request &req, httplib::Response &res, const QJsonArray &rows)
{
    const QUrlQuery q = DemoServer::query(req);
    // toInt gives 0 for missing or non-numeric text, so page_size is used first, then limit, then
    // 50: "limit=10" alone gives 10.
    int size = q.queryItemValue("page_size").toInt();
    if (size <= 0) size = q.queryItemValue("limit").toInt();
    DemoServer::replyPage(req, res, rows, size > 0 ? size : 50);
}

// Newest first by `key` (then id).
void sortNewest(QList<QJsonObject> &rows, const char *key)
{
    std::stable_sort(rows.begin(), rows.end(), [key](const QJsonObject &a, const QJsonObject &b) {
        // The day in front lets a row without the key sort by its creation day. For other rows the
        // full value follows, which orders rows of the same day by time.
        const QString da = dayOf(a, key) + a.value(key).toString();
        const QString db = dayOf(b, key) + b.value(key).toString();
        if (da != db) return da > db;
        return idOf(a.value("id")) > idOf(b.value("id"));
    });
}

// A money expense's amount in the business's base currency: the base as it is, another
// currency through the business's latest rate; none without one.
std::optional<Decimal> usdOf(DemoServer &server, const QJsonObject &expense)
{
    const Decimal amount = mirvanto::demo::decimalOf(expense.value("amount"));
    const QString code = expense.value("currency").toString().trimmed().toUpper();
    const qint64 business = idOf(expense.value("business"));
    const QString base = mirvanto::demo::baseCurrencyOf(server, business);
    if (code.isEmpty() || code == base) return amount;
    const Decimal rate = mirvanto::demo::unitsPer(server, business, base, code);
    // The rate counts units of the expense's currency per base unit, hence the division: 250 at a
    // rate of 10 gives 25.00. A zero or negative rate is treated as none.
    if (rate.isPositive()) return (amount / rate).rounded(2);
    return std::nullopt;
}

// A line as the client reads it: product, service and warehouse names from their tables.
QJsonObject describedLine(DemoServer &server, QJsonObject line)
{
    // Callers store the result, so the names are those from when the line was last saved; a later
    // rename of the product or warehouse does not reach the line by itself.
    if (const auto p = server.row(QStringLiteral("products"), idOf(line.value("product")))) {
        line.insert("product_name", p->value("name"));
        line.insert("product_sku", p->value("sku"));
        QString uom = p->value("uom").toString();
        // The two units stand in for each other: a product with only the base unit "pcs" shows
        // "pcs" for both.
        if (uom.isEmpty()) uom = p->value("base_unit").toString();
        line.insert("product_uom", uom);
        line.insert("product_base_unit", p->value("base_unit").toString(uom));
    }
    if (const auto w = server.row(QStringLiteral("warehouses"), idOf(line.value("warehouse"))))
        line.insert("warehouse_name", w->value("name"));
    const qint64 service = idOf(line.value("service_item"));
    if (service > 0) {
        if (const auto item = server.row(QStringLiteral("service_items"), service))
            line.insert("service_item_name", item->value("name"));
    } else {
        // Drops the name along with the id, so a line that lost its service does not keep the old
        // service's name.
        line.remove("service_item");
        line.remove("service_item_name");
    }
    return line;
}

// The fields of a line body; an error text when one is not acceptable.
std::optional<QString> takeLineFields(DemoServer &server, const QJsonObject &b, QJsonObject &line)
{
    // Takes over the given fields first and checks the merged line afterwards, so an update that
    // sends only a quantity is checked together with the stored product, warehouse and cost. After
    // an error the line is already changed, so the caller must not store it.
    for (const char *key : {"product", "warehouse", "service_item"})
        if (b.contains(key)) line.insert(key, b.value(key));
    for (const char *key : {"qty", "unit_cost_usd", "note"})
        if (b.contains(key)) line.insert(key, textOf(b.value(key)).trimmed());
    if (!server.row(QStringLiteral("products"), idOf(line.value("product"))))
        return QStringLiteral("Select a valid product.");
    if (!server.row(QStringLiteral("warehouses"), idOf(line.value("warehouse"))))
        return QStringLiteral("Select a valid store.");
    if (number(line.value("qty")) <= 0) return QStringLiteral("Quantity must be above 0.");
    if (number(line.value("unit_cost_usd")) <= 0) return QStringLiteral("Cost must be above 0.");
    // No value means success here; a value is the message for the error reply.
    return std::nullopt;
}

// The period a day falls in for a trend step: the day, its week's Saturday, or its month.
QString periodOf(const QDate &day, const QString &group)
{
    // Each form sorts as text in time order, which the dashboard's trend map relies on.
    if (group == "month") return day.toString("yyyy-MM");
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so (day + 1) % 7 counts the days since
    // Saturday: Saturday gives 0, Sunday 1, Wednesday 4 and Friday 6.
    if (group == "week") return day.addDays(-((day.dayOfWeek() + 1) % 7)).toString("yyyy-MM-dd");
    return day.toString("yyyy-MM-dd");
}

QJsonValue money2(Decimal v)
{
    return mirvanto::demo::decimalText(v);
}

} // namespace

DEMO_MODULE(service_expenses)
{
    // Runs before the routes are registered, so requests find the rows already dated. The last
    // argument is the key by which the lists or the dashboard date the table's rows.
    dateRows(server, kExpenses, "created_at");
    dateRows(server, kUsages, "performed_at");
    dateRows(server, QStringLiteral("service_sale_lines"), "sold_at");

    // ---- money expenses
    server.get("/api/service-expenses/", [&server](const httplib::Request &req,
                                                   httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QUrlQuery q = DemoServer::query(req);
        const bool moneyOnly = q.queryItemValue("money_only") == "1";
        const bool noUsage = q.queryItemValue("has_usage") == "0";
        const QString status = q.queryItemValue("status").trimmed().toUpper();
        // FullyDecoded is needed for searching because the default decoding leaves some escapes,
        // such as %25, as they are.
        const QString search = q.queryItemValue("q", QUrl::FullyDecoded).trimmed();
        // A missing or non-numeric id reads as 0, which the checks below take as no filter.
        const qint64 category = q.queryItemValue("category").toLongLong();
        const qint64 payFrom = q.queryItemValue("pay_from").toLongLong();
        QList<QJsonObject> rows;
        for (const QJsonValue &v : server.table(kExpenses)) {
            const QJsonObject row = v.toObject();
            if (idOf(row.value("business")) != businessOf(*user)) continue;
            // A null usage and a missing one both mean that the expense belongs to no product
            // expense.
            const bool hasUsage = !row.value("usage").isNull() && !row.value("usage").isUndefined();
            if (noUsage && hasUsage) continue;
            // The marker inside the note is the only thing that tells these rows apart; the
            // dashboard skips them by the same text.
            if (moneyOnly && row.value("note").toString().contains("[auto-su-line:")) continue;
            if (!status.isEmpty() && row.value("status").toString().toUpper() != status) continue;
            if (category > 0 && idOf(row.value("category")) != category) continue;
            if (payFrom > 0 && idOf(row.value("pay_from_account")) != payFrom) continue;
            if (!inRange(row, q, "created_at")) continue;
            if (!matches(row, search,
                         {"description", "note", "service_item_name", "category_name"}))
                continue;
            rows << row;
        }
        // Only this exact value orders by id alone; other values fall back to the creation time.
        if (q.queryItemValue("ordering") == "-id")
            std::stable_sort(rows.begin(), rows.end(),
                             [](const QJsonObject &a, const QJsonObject &b) {
                                 return idOf(a.value("id")) > idOf(b.value("id"));
                             });
        else
            sortNewest(rows, "created_at");
        QJsonArray out;
        for (const QJsonObject &row : rows)
            out.push_back(row);
        replyRows(req, res, out);
    });

    server.post("/api/service-expenses/", [&server](const httplib::Request &req,
                                                    httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject b = body->toObject();
        const double amount = number(b.value("amount"));
        if (amount <= 0)
            return DemoServer::reply(
                res, 400, QJsonObject{{"amount", QJsonArray{"Enter an amount above 0."}}});
        const auto account = server.row("money_accounts", idOf(b.value("pay_from_account")));
        if (!account || idOf(account->value("business")) != businessOf(*user))
            return DemoServer::reply(
                res, 400, QJsonObject{{"pay_from_account", QJsonArray{"Choose a valid account."}}});
        const QString currency = b.value("currency").toString().toUpper();
        // Approval takes the amount off this account's balance without converting it, so the
        // currencies have to agree from the start.
        if (account->value("currency").toString().toUpper() != currency)
            return DemoServer::replyDetail(res, 400,
                                           "The account currency must match the expense currency.");
        // The status is not read from the body. A usage, category or service the body lacks leaves
        // its key out, because QJsonObject does not keep undefined values.
        QJsonObject row{{"business", businessOf(*user)},
                        {"usage", b.value("usage")},
                        {"category", b.value("category")},
                        {"service_item", b.value("service_item")},
                        {"description", b.value("description").toString().trimmed()},
                        {"amount", textOf(b.value("amount"))},
                        {"currency", currency},
                        {"note", b.value("note").toString().left(255)},
                        {"pay_from_account", idOf(b.value("pay_from_account"))},
                        {"pay_from_account_name", account->value("name")},
                        {"status", "DRAFT"},
                        {"created_at", QDateTime::currentDateTime().toString(Qt::ISODate)}};
        // The category and service names are copied into the row because the list's search reads
        // them there. An unknown id leaves the name out.
        if (const auto c = server.row(kCategories, idOf(b.value("category"))))
            row.insert("category_name", c->value("name"));
        if (const auto s = server.row("service_items", idOf(b.value("service_item"))))
            row.insert("service_item_name", s->value("name"));
        DemoServer::reply(res, 201, server.putRow(kExpenses, row));
    });

    server.patch("/api/service-expenses/(\\d+)/", [&server](const httplib::Request &req,
                                                            httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto row = own(server, kExpenses, *user, captured(req), res);
        if (!row) return;
        if (!isDraft(*row)) return DemoServer::replyDetail(res, 400, "Only drafts can be changed.");
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject b = body->toObject();
        if (b.contains("amount")) {
            bool ok = false;
            const double amount = textOf(b.value("amount")).toDouble(&ok);
            if (!ok || amount <= 0)
                return DemoServer::reply(
                    res, 400, QJsonObject{{"amount", QJsonArray{"A valid number is required."}}});
            row->insert("amount", textOf(b.value("amount")));
        }
        // Only the amount and the description can change. An account or currency in the body is
        // ignored, so the match checked at creation still holds.
        if (b.contains("description")) row->insert("description", b.value("description"));
        DemoServer::reply(res, 200, server.putRow(kExpenses, *row));
    });

    server.del("/api/service-expenses/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const auto row = own(server, kExpenses, *user, captured(req), res);
                   if (!row) return;
                   // An approved expense has already moved money, and removing its row would not
                   // put that money back.
                   if (!isDraft(*row))
                       return DemoServer::replyDetail(res, 400, "Only drafts can be deleted.");
                   server.removeRow(kExpenses, captured(req));
                   res.status = 204;
               });

    server.post("/api/service-expenses/(\\d+)/approve/", [&server](const httplib::Request &req,
                                                                   httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto row = own(server, kExpenses, *user, captured(req), res);
        if (!row) return;
        if (!isDraft(*row)) return DemoServer::replyDetail(res, 400, "Already approved.");
        // Read again at approval because the account may have been removed, or its balance
        // changed, since the draft was saved.
        auto account = server.row("money_accounts", idOf(row->value("pay_from_account")));
        if (!account) return DemoServer::replyDetail(res, 400, "The paying account is gone.");
        const Decimal amount = mirvanto::demo::decimalOf(row->value("amount"));
        const Decimal balance = mirvanto::demo::decimalOf(account->value("balance"));
        // A balance equal to the amount is enough: 100 against 100 passes and leaves 0.
        if (balance < amount)
            return DemoServer::replyDetail(res, 400,
                                           QStringLiteral("Insufficient balance in %1.")
                                               .arg(account->value("name").toString()));
        // The paying account's history shows what moved its balance.
        books::moveMoney(server, businessOf(*user), idOf(account->value("id")), books::Flow::Out,
                         amount,
                         QStringLiteral("Service expense: ") + textOf(row->value("description")),
                         row->value("service_item_name"), row->value("note"));
        // Set only after the money has moved. From here on isDraft refuses another approval, which
        // would take the amount off again.
        row->insert("status", "APPROVED");
        row->insert("approved_at", QDateTime::currentDateTime().toString(Qt::ISODate));
        DemoServer::reply(res, 200, server.putRow(kExpenses, *row));
    });

    // ---- usages and their lines
    server.get(
        "/api/service-usages/", [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            const QUrlQuery q = DemoServer::query(req);
            const QString status = q.queryItemValue("status").trimmed().toUpper();
            const QString search = q.queryItemValue("q", QUrl::FullyDecoded).trimmed();
            const qint64 category = q.queryItemValue("category").toLongLong();
            QList<QJsonObject> rows;
            for (const QJsonValue &v : server.table(kUsages)) {
                const QJsonObject row = v.toObject();
                if (idOf(row.value("business")) != businessOf(*user)) continue;
                // A usage without a status is filtered as DRAFT, in line with isDraft.
                const QString s = row.value("status").toString().toUpper();
                if (!status.isEmpty() && (s.isEmpty() ? QStringLiteral("DRAFT") : s) != status)
                    continue;
                if (category > 0 && idOf(row.value("category")) != category) continue;
                if (!inRange(row, q, "performed_at")) continue;
                if (!matches(row, search, {"title", "note", "category_name"})) continue;
                // The lines are joined only for rows that passed the filters, since each join
                // scans the whole line table.
                rows << withLines(server, row);
            }
            sortNewest(rows, "performed_at");
            QJsonArray out;
            for (const QJsonObject &row : rows)
                out.push_back(row);
            replyRows(req, res, out);
        });

    server.get("/api/service-usages/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const auto row = own(server, kUsages, *user, captured(req), res);
                   if (!row) return;
                   DemoServer::reply(res, 200, withLines(server, *row));
               });

    server.post(
        "/api/service-usages/", [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject b = body->toObject();
            // The default title applies when the title is missing or not text; an empty string is
            // kept. A missing performed_at stays out of the row, and created_at then dates the
            // usage.
            QJsonObject row{{"business", businessOf(*user)},
                            {"title", b.value("title").toString(QStringLiteral("Product Expense"))},
                            {"note", b.value("note").toString()},
                            {"performed_at", b.value("performed_at")},
                            {"created_at", QDateTime::currentDateTime().toString(Qt::ISODate)},
                            {"status", "DRAFT"}};
            if (b.contains("category")) {
                row.insert("category", b.value("category"));
                if (const auto c = server.row(kCategories, idOf(b.value("category"))))
                    row.insert("category_name", c->value("name"));
            }
            DemoServer::reply(res, 201, withLines(server, server.putRow(kUsages, row)));
        });

    server.del("/api/service-usages/(\\d+)/", [&server](const httplib::Request &req,
                                                        httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto row = own(server, kUsages, *user, captured(req), res);
        if (!row) return;
        // Only the usage row is removed, so its lines have to go first. A line left behind could
        // no longer be changed or deleted, because those routes need to find its usage.
        if (!isDraft(*row) || !linesOf(server, captured(req)).isEmpty())
            return DemoServer::replyDetail(res, 400, "Only an empty draft can be deleted.");
        server.removeRow(kUsages, captured(req));
        res.status = 204;
    });

    server.post("/api/service-usages/(\\d+)/approve/", [&server](const httplib::Request &req,
                                                                 httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto row = own(server, kUsages, *user, captured(req), res);
        if (!row) return;
        if (!isDraft(*row)) return DemoServer::replyDetail(res, 400, "Already approved.");
        // Approval locks the lines, so a usage approved while empty could not be given any
        // afterwards.
        if (linesOf(server, captured(req)).isEmpty())
            return DemoServer::replyDetail(res, 400, "Add products before approving.");
        // linesOf returns an array of its own, so the stock moves can change tables without
        // disturbing this loop.
        for (const QJsonValue &v : linesOf(server, captured(req))) {
            const QJsonObject line = v.toObject();
            // The sign makes it an outgoing move: a line of "2.5" moves -2.5. The text "SU#12"
            // ties the move to usage 12.
            mirvanto::demo::moveInventoryStock(
                server, *user, idOf(line.value("product")), idOf(line.value("warehouse")),
                -number(line.value("qty")), QStringLiteral("SERVICE_USAGE"),
                QStringLiteral("SU#%1").arg(captured(req)), line.value("unit_cost_usd"));
        }
        // Locks the usage together with its lines and stops a second approval from taking the
        // stock out again.
        row->insert("status", "APPROVED");
        row->insert("approved_at", QDateTime::currentDateTime().toString(Qt::ISODate));
        DemoServer::reply(res, 200, withLines(server, server.putRow(kUsages, *row)));
    });

    server.get("/api/service-usage-lines/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const qint64 usage = DemoServer::query(req).queryItemValue("usage").toLongLong();
                   QJsonArray rows;
                   // linesOf does not check the business, so lines of other businesses are dropped
                   // here.
                   for (const QJsonValue &v : linesOf(server, usage))
                       if (idOf(v.toObject().value("business")) == businessOf(*user))
                           rows.push_back(v);
                   replyRows(req, res, rows);
               });

    server.post("/api/service-usage-lines/", [&server](const httplib::Request &req,
                                                       httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject b = body->toObject();
        // The usage id comes from the body, so own has to confirm that the usage belongs to the
        // user's business before a line is attached to it.
        const auto usage = own(server, kUsages, *user, idOf(b.value("usage")), res);
        if (!usage) return;
        if (!isDraft(*usage))
            return DemoServer::replyDetail(res, 400, "Only draft product expenses can change.");
        // The link is taken from the stored usage row, so it has the same form however the client
        // wrote the id.
        QJsonObject line{{"business", businessOf(*user)}, {"usage", usage->value("id")}};
        if (const auto problem = takeLineFields(server, b, line))
            return DemoServer::replyDetail(res, 400, *problem);
        DemoServer::reply(res, 201, server.putRow(kLines, describedLine(server, line)));
    });

    server.patch("/api/service-usage-lines/(\\d+)/", [&server](const httplib::Request &req,
                                                               httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto line = own(server, kLines, *user, captured(req), res);
        if (!line) return;
        const auto usage = server.row(kUsages, idOf(line->value("usage")));
        if (!usage || !isDraft(*usage))
            return DemoServer::replyDetail(res, 400, "Only draft product expenses can change.");
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject b = body->toObject();
        // An omitted service clears the assignment, unlike the other fields, which keep their
        // stored values when omitted. describedLine then drops the service name as well.
        if (!b.contains("service_item")) line->remove("service_item");
        if (const auto problem = takeLineFields(server, b, *line))
            return DemoServer::replyDetail(res, 400, *problem);
        DemoServer::reply(res, 200, server.putRow(kLines, describedLine(server, *line)));
    });

    server.del("/api/service-usage-lines/(\\d+)/", [&server](const httplib::Request &req,
                                                             httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto line = own(server, kLines, *user, captured(req), res);
        if (!line) return;
        const auto usage = server.row(kUsages, idOf(line->value("usage")));
        // Once the usage is approved, the line's stock has been taken out, and deleting the line
        // would not bring it back.
        if (!usage || !isDraft(*usage))
            return DemoServer::replyDetail(res, 400, "Only draft product expenses can change.");
        server.removeRow(kLines, captured(req));
        res.status = 204;
    });

    // ---- the services dashboard
    server.get("/api/dashboard/overview/", [&server](const httplib::Request &req,
                                                     httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = businessOf(*user);
        const QUrlQuery q = DemoServer::query(req);
        QString group = q.queryItemValue("group");
        // An unknown or missing group falls back to days, so periodOf and the reply see one of
        // three values.
        if (group != "week" && group != "month") group = "day";
        const bool unassigned = q.queryItemValue("include_unassigned") != "false";
        QDate from = QDate::fromString(q.queryItemValue("from"), Qt::ISODate);
        QDate to = QDate::fromString(q.queryItemValue("to"), Qt::ISODate);
        // Both ends have to be readable; a single valid one is ignored in favour of the month. A
        // missing or unreadable month means the current one.
        if (!from.isValid() || !to.isValid()) {
            QDate month = QDate::fromString(q.queryItemValue("month") + "-01", Qt::ISODate);
            if (!month.isValid())
                month = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1);
            from = month;
            // One month on and one day back gives the month's last day whatever its length: 1
            // February becomes 1 March, then 28 or 29 February.
            to = month.addMonths(1).addDays(-1);
        }
        // Both ends are inclusive. A row without a readable date counts as outside, so the dates
        // parsed again further down are valid ones.
        const auto inside = [&from, &to](const QString &at) {
            const QDate day = QDate::fromString(at.left(10), Qt::ISODate);
            return day.isValid() && day >= from && day <= to;
        };
        // Used both per period and per service; usages are counted only in the per-service
        // figures.
        struct Figures
        {
            Decimal revenue, expenses;
            int usages = 0;
        };
        QMap<QString, Figures> trend;
        // Looking the key up creates a zero entry, so periods without any movement still appear in
        // the trend. Days of the same week or month hit the same key. By week, the first key can
        // lie before the range: a start on Wednesday gives the Saturday four days earlier.
        for (QDate d = from; d <= to; d = d.addDays(1))
            trend[periodOf(d, group)];
        QHash<qint64, Figures> byService;
        QList<qint64> serviceOrder;
        // The hash keeps no useful order, so new ids are also noted in the order they are first
        // seen. The returned reference has to be used at once, because adding another service can
        // move the entries.
        const auto service = [&byService, &serviceOrder](qint64 id) -> Figures & {
            if (!byService.contains(id)) serviceOrder << id;
            return byService[id];
        };
        Decimal revenue, productCost, moneyCost;
        int saleLines = 0, usages = 0;
        for (const QJsonValue &v : server.table(QStringLiteral("service_sale_lines"))) {
            const QJsonObject line = v.toObject();
            if (idOf(line.value("business")) != business) continue;
            if (!inside(line.value("sold_at").toString())) continue;
            // Rounded per line before it is added anywhere, so the total, the service and the
            // period receive the same amount: 2.5 at 1.333 is 3.3325 and counts as 3.33.
            const Decimal amount = (mirvanto::demo::decimalOf(line.value("qty")) *
                                    mirvanto::demo::decimalOf(line.value("price_usd")))
                                       .rounded(2);
            revenue += amount;
            ++saleLines;
            service(idOf(line.value("service_item"))).revenue += amount;
            trend[periodOf(
                      QDate::fromString(line.value("sold_at").toString().left(10), Qt::ISODate),
                      group)]
                .revenue += amount;
        }
        for (const QJsonValue &v : server.table(kUsages)) {
            const QJsonObject usage = v.toObject();
            if (idOf(usage.value("business")) != business || !books::expenseCounts(usage)) continue;
            const QString at = dayOf(usage, "performed_at");
            if (!inside(at)) continue;
            // Counted before the lines are looked at, so a usage whose lines are all skipped still
            // counts in the overall figure.
            ++usages;
            // Lets a usage count once per service: lines for services 4, 4 and 7 add one to
            // service 4 and one to service 7.
            QSet<qint64> used;
            for (const QJsonValue &l : linesOf(server, idOf(usage.value("id")))) {
                const QJsonObject line = l.toObject();
                const qint64 item = idOf(line.value("service_item"));
                // With include_unassigned=false, a line without a service is left out of the total
                // and the trend as well.
                if (item <= 0 && !unassigned) continue;
                const Decimal cost = books::usageLineCost(line);
                productCost += cost;
                // The cost falls on the usage's day, whichever line it comes from.
                trend[periodOf(QDate::fromString(at, Qt::ISODate), group)].expenses += cost;
                // Unassigned cost reaches the total and the trend but no service, so the services'
                // expenses can add up to less than the overall figure.
                if (item > 0) {
                    service(item).expenses += cost;
                    if (!used.contains(item)) ++service(item).usages;
                    used.insert(item);
                }
            }
        }
        for (const QJsonValue &v : server.table(kExpenses)) {
            const QJsonObject e = v.toObject();
            if (idOf(e.value("business")) != business || !books::expenseCounts(e)) continue;
            // These rows are also the ones money_only=1 hides from the expense list; here they
            // enter neither the money cost nor a service.
            if (e.value("note").toString().contains("[auto-su-line:")) continue;
            const QString at = dayOf(e, "created_at");
            if (!inside(at)) continue;
            const qint64 item = idOf(e.value("service_item"));
            if (item <= 0 && !unassigned) continue;
            const auto usd = usdOf(server, e);
            // Without a rate the expense is left out of every sum, rather than added in a foreign
            // currency.
            if (!usd) continue;
            moneyCost += *usd;
            trend[periodOf(QDate::fromString(at, Qt::ISODate), group)].expenses += *usd;
            if (item > 0) service(item).expenses += *usd;
        }
        const Decimal expenses = productCost + moneyCost;
        const Decimal profit = revenue - expenses;
        QJsonArray trendRows;
        // QMap iterates in key order, which for these period texts is time order, so no sorting is
        // needed.
        for (auto it = trend.constBegin(); it != trend.constEnd(); ++it)
            trendRows.push_back(QJsonObject{{"period", it.key()},
                                            {"revenue_usd", money2(it->revenue)},
                                            {"expenses_usd", money2(it->expenses)},
                                            {"profit_usd", money2(it->revenue - it->expenses)}});
        // Highest revenue first. Ties keep the order of first appearance: services seen in sale
        // lines, then in usages, then in money expenses.
        std::stable_sort(serviceOrder.begin(), serviceOrder.end(),
                         [&byService](qint64 a, qint64 b) {
                             return byService.value(a).revenue > byService.value(b).revenue;
                         });
        QJsonArray services;
        for (qint64 id : serviceOrder) {
            const Figures f = byService.value(id);
            const auto item = server.row(QStringLiteral("service_items"), id);
            const Decimal p = f.revenue - f.expenses;
            // A revenue of 200 with expenses of 150 gives 50 / 200 * 100 = 25 percent. Without
            // positive revenue the margin is 0, which avoids dividing by zero. A service whose row
            // is gone shows under its id, as in "Service #7".
            services.push_back(QJsonObject{
                {"service_item", id},
                {"service",
                 item ? item->value("name").toString() : QStringLiteral("Service #%1").arg(id)},
                {"revenue_usd", money2(f.revenue)},
                {"expenses_usd", money2(f.expenses)},
                {"profit_usd", money2(p)},
                {"margin_pct", money2(f.revenue.isPositive() ? p / f.revenue * Decimal::fromInt(100)
                                                             : Decimal())},
                {"usages", f.usages}});
        }
        int active = 0;
        for (const QJsonValue &v : server.table(QStringLiteral("service_items"))) {
            const QJsonObject item = v.toObject();
            // Only a JSON true counts as active; a missing value or the text "true" does not. The
            // count does not depend on the date range.
            if (idOf(item.value("business")) == business && item.value("is_active") == true)
                ++active;
        }
        // The two parts of expense_split are the sums that make up expenses_usd, and the overall
        // margin follows the same zero rule as a service's.
        DemoServer::reply(
            res, 200,
            QJsonObject{{"from", from.toString(Qt::ISODate)},
                        {"to", to.toString(Qt::ISODate)},
                        {"group", group},
                        {"kpis", QJsonObject{{"revenue_usd", money2(revenue)},
                                             {"expenses_usd", money2(expenses)},
                                             {"profit_usd", money2(profit)},
                                             {"profit_margin_pct",
                                              money2(revenue.isPositive()
                                                         ? profit / revenue * Decimal::fromInt(100)
                                                         : Decimal())},
                                             {"usages", usages}}},
                        {"summary",
                         QJsonObject{{"sale_line_count", saleLines}, {"active_services", active}}},
                        {"trend", trendRows},
                        {"expense_split", QJsonObject{{"auto_usd", money2(productCost)},
                                                      {"money_usd", money2(moneyCost)}}},
                        {"by_service", services}});
    });

    // ---- categories
    server.get("/api/expense-categories/", [&server](const httplib::Request &req,
                                                     httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        QList<QJsonObject> rows;
        for (const QJsonValue &v : server.table(kCategories))
            if (idOf(v.toObject().value("business")) == businessOf(*user)) rows << v.toObject();
        // Sorted by name without regard to case, so "rent" and "Rent" sit together; names equal in
        // that sense keep their stored order.
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value("name").toString().compare(b.value("name").toString(),
                                                      Qt::CaseInsensitive) < 0;
        });
        QJsonArray out;
        for (const QJsonObject &row : rows)
            out.push_back(row);
        replyRows(req, res, out);
    });

    server.post(
        "/api/expense-categories/", [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            // Trimmed before the check, so a name made only of spaces is refused as blank. A name
            // that is not text reads as empty and is refused too.
            const QString name = body->toObject().value("name").toString().trimmed();
            if (name.isEmpty())
                return DemoServer::reply(
                    res, 400, QJsonObject{{"name", QJsonArray{"This field may not be blank."}}});
            QJsonObject row{{"business", businessOf(*user)},
                            {"name", name},
                            {"code", body->toObject().value("code").toString().trimmed()}};
            DemoServer::reply(res, 201, server.putRow(kCategories, row));
        });
}

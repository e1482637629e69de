/*
 * Keeps an account tree as JSON rows in one server table and serves it over four HTTP handlers.
 * Each handler authenticates first and takes the business from the user, and that id then limits
 * which rows it reads or writes. Create and patch run the body through errorsOf before putRow, so
 * a rejected body leaves the table unchanged. Seeding and "ensure-defaults/" share addDefaults,
 * which relies on the order of kDefaults. Rows leave through shown, which works on a copy, so the
 * parent's code and name are looked up for each reply and are not stored by it.
 */
#include "../demo_server.h"

#include <algorithm>

// The chart of accounts ("ledger/accounts/"): listed 20 a page by code with "q" over code,
// name and description; created and patched with field errors for a blank or repeated code;
// "ensure-defaults/" adds the default accounts that are missing and answers the whole chart.
//
// Table: ledger_accounts, seeded at start with about sixty accounts of the demo business:
// header (non-posting) accounts per type, posting accounts under them, some marked system.

using mirvanto::demo::businessOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;

namespace {

const QString kTable = QStringLiteral("ledger_accounts");

// One default account as literals. addDefaults turns it into a table row, deriving the normal
// balance from the type and replacing the parent's code with that parent's row id.
struct Seed
{
    const char *code;
    const char *name;
    const char *type;
    const char *parent; // code, or ""
    // False marks a header that groups other accounts; stored as "is_posting".
    bool posting;
    // Stored as "is_system". When true, the patch handler refuses a new code, type or normal
    // balance, while name, description and parent stay editable.
    bool system;
    const char *description;
};

// The default chart: headers first, so parents exist before their children.
const Seed kDefaults[] = {
    {"1000", "Assets", "ASSET", "", false, true, "All assets"},
    {"1100", "Cash and Bank", "ASSET", "1000", false, true, ""},
    {"1110", "Cash Drawers", "ASSET", "1100", true, true, "Till cash"},
    {"1120", "Safe / Vault", "ASSET", "1100", true, true, ""},
    {"1130", "Mobile Money", "ASSET", "1100", true, true, "Mobile wallets"},
    {"1140", "Bank Accounts", "ASSET", "1100", true, false, ""},
    {"1200", "Receivables", "ASSET", "1000", false, true, ""},
    {"1210", "Customer Receivables", "ASSET", "1200", true, true, ""},
    {"1220", "Staff Advances", "ASSET", "1200", true, false, ""},
    {"1300", "Inventory", "ASSET", "1000", false, true, ""},
    {"1310", "Merchandise Inventory", "ASSET", "1300", true, true, "Stock at average cost"},
    {"1320", "Goods in Transit", "ASSET", "1300", true, false, ""},
    {"1500", "Fixed Assets", "ASSET", "1000", false, true, ""},
    {"1510", "Furniture and Fixtures", "ASSET", "1500", true, false, ""},
    {"1520", "Vehicles", "ASSET", "1500", true, false, ""},
    {"1530", "Computer Equipment", "ASSET", "1500", true, false, ""},
    {"1590", "Accumulated Depreciation", "ASSET", "1500", true, true, "Contra asset"},
    {"2000", "Liabilities", "LIABILITY", "", false, true, ""},
    {"2100", "Supplier Payables", "LIABILITY", "2000", true, true, ""},
    {"2200", "Customer Credits", "LIABILITY", "2000", true, true, "Prepaid by customers"},
    {"2300", "Accrued Expenses", "LIABILITY", "2000", true, false, ""},
    {"2400", "Taxes Payable", "LIABILITY", "2000", true, false, ""},
    {"2500", "Staff Payables", "LIABILITY", "2000", true, false, ""},
    {"2600", "Loans", "LIABILITY", "2000", false, false, ""},
    {"2610", "Bank Loan", "LIABILITY", "2600", true, false, ""},
    {"2620", "Owner Loan", "LIABILITY", "2600", true, false, ""},
    {"3000", "Equity", "EQUITY", "", false, true, ""},
    {"3100", "Owner Capital", "EQUITY", "3000", true, true, ""},
    {"3200", "Retained Earnings", "EQUITY", "3000", true, true, ""},
    {"3300", "Owner Drawings", "EQUITY", "3000", true, false, ""},
    {"3400", "Current Year Earnings", "EQUITY", "3000", true, true, ""},
    {"4000", "Income", "INCOME", "", false, true, ""},
    {"4100", "Sales", "INCOME", "4000", true, true, "Approved invoices"},
    {"4110", "Sales Returns", "INCOME", "4000", true, true, "Contra income"},
    {"4200", "Service Income", "INCOME", "4000", true, false, ""},
    {"4300", "Other Income", "INCOME", "4000", false, false, ""},
    {"4310", "FX Gains", "INCOME", "4300", true, true, ""},
    {"4320", "Stock Adjustment Gains", "INCOME", "4300", true, true, ""},
    {"4330", "Interest Income", "INCOME", "4300", true, false, ""},
    {"5000", "Cost of Sales", "EXPENSE", "", false, true, ""},
    {"5100", "Cost of Goods Sold", "EXPENSE", "5000", true, true, ""},
    {"5200", "Freight In", "EXPENSE", "5000", true, false, ""},
    {"6000", "Operating Expenses", "EXPENSE", "", false, true, ""},
    {"6100", "Rent", "EXPENSE", "6000", true, false, "Shop and store rent"},
    {"6200", "Utilities", "EXPENSE", "6000", true, false, "Electricity and water"},
    {"6300", "Salaries", "EXPENSE", "6000", true, false, ""},
    {"6400", "Transport", "EXPENSE", "6000", true, false, ""},
    {"6500", "Repairs and Maintenance", "EXPENSE", "6000", true, false, ""},
    {"6600", "Depreciation Expense", "EXPENSE", "6000", true, true, ""},
    {"6700", "Impairment Loss", "EXPENSE", "6000", true, true, ""},
    {"6800", "Bank Charges", "EXPENSE", "6000", true, false, ""},
    {"6900", "Other Expenses", "EXPENSE", "6000", false, false, ""},
    {"6910", "FX Losses", "EXPENSE", "6900", true, true, ""},
    {"6920", "Stock Adjustment Losses", "EXPENSE", "6900", true, true, ""},
    {"6930", "Cash Shortages", "EXPENSE", "6900", true, true, ""},
    {"6940", "Office Supplies", "EXPENSE", "6900", true, false, ""},
    {"6950", "Marketing", "EXPENSE", "6900", true, false, ""},
    {"6960", "Licences and Fees", "EXPENSE", "6900", true, false, ""},
    {"6970", "Insurance", "EXPENSE", "6900", true, false, ""},
    {"6980", "Telephone and Internet", "EXPENSE", "6900", true, false, ""},
};

// Left out of the first seed, so "Defaults" has something to add.
bool laterDefault(const Seed &s)
{
    // The fields are plain char pointers, so they are wrapped in QByteArray to compare the text; a
    // bare == would compare addresses. None of these three codes is a parent in kDefaults, so
    // skipping them leaves no child without its header.
    return QByteArray(s.code) == "6960" || QByteArray(s.code) == "6970" ||
           QByteArray(s.code) == "6980";
}

// Looks at the type alone: "1110" is an ASSET and gets DEBIT, "2100" is a LIABILITY and gets
// CREDIT. A type other than ASSET or EXPENSE, even an unknown one, falls through to CREDIT.
QString normalFor(const QString &type)
{
    return type == QStringLiteral("ASSET") || type == QStringLiteral("EXPENSE")
               ? QStringLiteral("DEBIT")
               : QStringLiteral("CREDIT");
}

// Scans the table for an exact, case-sensitive code within one business, so two businesses can
// both hold "1000". Gives nullopt when there is no match.
std::optional<QJsonObject> byCode(DemoServer &server, qint64 business, const QString &code)
{
    for (const QJsonValue &v : server.table(kTable)) {
        const QJsonObject row = v.toObject();
        if (idOf(row.value("business")) == business && row.value("code").toString() == code)
            return row;
    }
    return std::nullopt;
}

// Fills "parent_code" and "parent_name" from the parent row.
QJsonObject shown(DemoServer &server, QJsonObject row)
{
    const qint64 parent = idOf(row.value("parent"));
    // A parent id of 0 means no parent and skips the lookup.
    if (const auto p = parent ? server.row(kTable, parent) : std::nullopt) {
        row.insert("parent_code", p->value("code"));
        row.insert("parent_name", p->value("name"));
    } else {
        // Reached for a top-level account and also when the parent row can't be found. The keys
        // are set to null instead of being left out, so clients get the same fields for each
        // account.
        row.insert("parent", QJsonValue());
        row.insert("parent_code", QJsonValue());
        row.insert("parent_name", QJsonValue());
    }
    row.remove("business");
    return row;
}

// Adds the defaults the business lacks, matching by code only. An account that already has the
// code is skipped and keeps its edited name or description, so a second run adds nothing. With
// `all` false, the laterDefault accounts are held back.
void addDefaults(DemoServer &server, qint64 business, bool all)
{
    for (const Seed &s : kDefaults) {
        if (!all && laterDefault(s)) continue;
        if (byCode(server, business, QString::fromLatin1(s.code))) continue;
        // Stays null for a top-level account. Otherwise the parent is found because each row is
        // stored before the next is built: "1000" goes in first, then "1100" finds it, then "1110"
        // finds "1100". Moving a child above its header in kDefaults would leave its parent null
        // on a fresh chart.
        QJsonValue parent;
        if (*s.parent)
            if (const auto p = byCode(server, business, QString::fromLatin1(s.parent)))
                parent = p->value("id");
        server.putRow(kTable,
                      QJsonObject{{"business", business},
                                  {"parent", parent},
                                  {"code", s.code},
                                  {"name", s.name},
                                  {"account_type", s.type},
                                  {"normal_balance", normalFor(QString::fromLatin1(s.type))},
                                  {"description", s.description},
                                  {"is_posting", s.posting},
                                  {"is_system", s.system},
                                  {"is_active", true}});
    }
}

// Filters, sorts, then adds the parent fields, so `q` doesn't search the parent's name. An empty
// `q` gives the whole chart of the business.
QJsonArray chartOf(DemoServer &server, qint64 business, const QString &q = {})
{
    QList<QJsonObject> rows;
    for (const QJsonValue &v : server.table(kTable)) {
        const QJsonObject row = v.toObject();
        if (idOf(row.value("business")) != business) continue;
        if (!q.isEmpty()) {
            // The three fields are joined with spaces, so a query may run across them: "1110 cash"
            // matches "1110 Cash Drawers Till cash".
            const QString hay = row.value("code").toString() + QLatin1Char(' ') +
                                row.value("name").toString() + QLatin1Char(' ') +
                                row.value("description").toString();
            if (!hay.contains(q, Qt::CaseInsensitive)) continue;
        }
        rows.push_back(row);
    }
    // Codes compare as text, not as numbers: "10000" would come between "1000" and "1100".
    std::sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value("code").toString() < b.value("code").toString();
    });
    QJsonArray out;
    for (const QJsonObject &row : rows)
        out.push_back(shown(server, row));
    return out;
}

// The field errors of a body; empty when it is good.
QJsonObject errorsOf(DemoServer &server, qint64 business, const QJsonObject &body, qint64 self)
{
    // Problems are gathered instead of stopping at the first, so one reply can report both code
    // and name. Each field maps to an array of messages.
    QJsonObject errors;
    const QString code = body.value("code").toString().trimmed();
    if (code.isEmpty()) {
        // A missing code reads as an empty string and ends up here too. The duplicate lookup runs
        // only for a code that isn't blank.
        errors.insert("code", QJsonArray{"This field may not be blank."});
    } else if (const auto other = byCode(server, business, code);
               other && idOf(other->value("id")) != self) {
        // `self` is the id of the account being patched, so keeping its own code is no duplicate.
        // Create passes 0.
        errors.insert("code", QJsonArray{"An account with this code already exists."});
    }
    if (body.value("name").toString().trimmed().isEmpty())
        errors.insert("name", QJsonArray{"This field may not be blank."});
    const qint64 parent = idOf(body.value("parent"));
    if (parent && parent == self)
        errors.insert("parent", QJsonArray{"An account cannot be its own parent."});
    return errors;
}

} // namespace

DEMO_MODULE(ledger)
{
    // Tests the whole table, not just business 1: once rows of any business exist, starting again
    // seeds nothing.
    if (server.table(kTable).isEmpty()) addDefaults(server, 1, false);

    server.get("/api/ledger/accounts/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   const QString q = DemoServer::query(req).queryItemValue("q").trimmed();
                   DemoServer::replyPage(req, res, chartOf(server, businessOf(*user), q), 20);
               });

    server.post("/api/ledger/accounts/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto user = server.requireAuth(req, res);
                    if (!user) return;
                    const auto body = DemoServer::jsonBody(req, res);
                    if (!body) return;
                    const qint64 business = businessOf(*user);
                    QJsonObject in = body->toObject();
                    const QJsonObject errors = errorsOf(server, business, in, 0);
                    if (!errors.isEmpty()) {
                        DemoServer::reply(res, 400, errors);
                        return;
                    }
                    // A client-sent id is dropped, so the new row goes to putRow without one, as
                    // the seeded rows do.
                    in.remove("id");
                    // Set after the body is read, so these two values replace whatever the client
                    // sent: an account can't be created in another business or as a system
                    // account.
                    in.insert("business", business);
                    in.insert("is_system", false);
                    DemoServer::reply(res, 201, shown(server, server.putRow(kTable, in)));
                });

    server.patch("/api/ledger/accounts/(\\d+)/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = businessOf(*user);
        auto row = server.row(kTable, captured(req));
        // An account of another business gets the same 404 as one that doesn't exist, so the reply
        // doesn't reveal which ids are taken.
        if (!row || idOf(row->value("business")) != business) {
            DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
            return;
        }
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        // The changes are laid over the stored row and the result is checked as a whole. A body
        // with only "name" therefore passes the code check on the stored code.
        QJsonObject merged = *row;
        const QJsonObject changes = body->toObject();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            merged.insert(it.key(), it.value());
        // Compares values, not which keys were sent. On system account "1110", sending "code":
        // "1110" with a new name is accepted, while "code": "1111" gets the 400. This runs before
        // errorsOf, so a blank code here gets the system-account message, not a field error.
        if (row->value("is_system").toBool()) {
            for (const char *locked : {"code", "account_type", "normal_balance"})
                if (merged.value(locked) != row->value(locked)) {
                    DemoServer::replyDetail(
                        res, 400,
                        QStringLiteral("System accounts keep their code, type and normal "
                                       "balance."));
                    return;
                }
        }
        const QJsonObject errors = errorsOf(server, business, merged, idOf(row->value("id")));
        if (!errors.isEmpty()) {
            DemoServer::reply(res, 400, errors);
            return;
        }
        // Put back after the overlay, since the body may have carried either key; a patch can't
        // change the system mark or move the account to another business.
        merged.insert("is_system", row->value("is_system"));
        merged.insert("business", business);
        DemoServer::reply(res, 200, shown(server, server.putRow(kTable, merged)));
    });

    server.post("/api/ledger/accounts/ensure-defaults/", [&server](const httplib::Request &req,
                                                                   httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = businessOf(*user);
        // Passing true includes the accounts the first seed held back. Repeating the request is
        // harmless, as codes already present are skipped.
        addDefaults(server, business, true);
        // The chart goes out in one piece under "results", without the paging of the list handler.
        DemoServer::reply(res, 200, QJsonObject{{"results", chartOf(server, business)}});
    });
}

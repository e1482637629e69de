/*
 * Registers HTTP handlers that keep fixed assets as JSON rows in the server's tables. A typical
 * handler identifies the user, finds the rows of that user's business, changes a copy and stores
 * it again with putRow(). Amounts are kept as text: num() reads them, Decimal does the arithmetic
 * and money() writes them back. An asset's figures are tied together by recompute(), its history
 * by addEvent() and its accounting by journal(), and lifecycle actions and depreciation runs call
 * the ones they need before storing the asset. Depreciation takes two steps: a draft run freezes
 * the rows of depreciationRows(), and posting or reversing that run changes the assets.
 */
#include "../demo_server.h"
#include "books.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

// Fixed assets: the register (create, edit, delete with its confirmation, pictures), the
// lifecycle actions (activate, transfer, impair, dispose, write off: status, event and a balanced
// journal entry each), categories (create, edit; the list is served with the purchases module),
// documents, custodians, the dashboard, straight-line depreciation runs (preview, create, post,
// reverse), maintenance (a completed record with a cost and an account pays from the account and
// is locked), physical counts (populate, submit, approve, item updates) and "branches/".
//
// Tables: fixed_assets, asset_categories, asset_documents, asset_depreciation_runs, asset_counts
// (items inside each count), asset_maintenance, asset_journal_entries. Start-up seeds forty
// assets of every status over the three branches of the first business (pictures and documents
// among them), a draft count and one being counted, maintenance records, and two employees: one
// who may only view fixed assets ("assetviewer") and one who manages and counts them
// ("assetkeeper").

using mirvanto::Decimal;
using mirvanto::demo::baseCurrencyOf;
using mirvanto::demo::captured;
using mirvanto::demo::DemoServer;
using mirvanto::demo::idOf;
namespace books = mirvanto::demo::books;

namespace {

// These names are the keys for server.table(), row(), putRow() and removeRow(). Tables such as
// branches, employees and money_accounts are used here too, but are named by literals where they
// are needed.
const QString kAssets = QStringLiteral("fixed_assets");
const QString kCategories = QStringLiteral("asset_categories");
const QString kDocuments = QStringLiteral("asset_documents");
const QString kRuns = QStringLiteral("asset_depreciation_runs");
const QString kCounts = QStringLiteral("asset_counts");
const QString kMaintenance = QStringLiteral("asset_maintenance");
const QString kJournal = QStringLiteral("asset_journal_entries");

// num() and money() form the pair through which stored amounts pass: a row holds text, arithmetic
// happens in Decimal, and the result goes back as text. Inserting a Decimal or a double some other
// way would break that convention for the next reader.
Decimal num(const QJsonValue &v)
{
    return mirvanto::demo::decimalOf(v);
}

QString money(Decimal v)
{
    return mirvanto::demo::decimalText(v);
}

Decimal dec(qint64 whole)
{
    return Decimal::fromInt(whole);
}

// Two decimal places are implied, so cents(1) is 0.01 and cents(15) is 0.15. The seed uses the
// latter as a fraction of 15 percent, not as an amount.
Decimal cents(qint64 c)
{
    return Decimal::fromMinorUnits(c, 2);
}

QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Cutting to ten characters lets a timestamp pass as a date: "2025-03-31T10:30:00" reads as 31
// March 2025. A missing or malformed value gives an invalid QDate, so callers that need a date
// test isValid().
QDate dateOf(const QJsonValue &v)
{
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

// Field errors are sent as an object of field name to a list of messages, so even a single message
// has to be wrapped in an array.
QJsonArray errorList(const QString &message)
{
    return QJsonArray{message};
}

// Gives an empty string when the row does not exist, so a dangling id shows as a blank name and
// does not fail the request. `key` picks another field where the display name is stored elsewhere,
// such as full_name for employees.
QString nameOfRow(DemoServer &server, const QString &table, qint64 id, const char *key = "name")
{
    const auto row = server.row(table, id);
    return row ? row->value(QLatin1String(key)).toString() : QString();
}

// Reduces the employees of one business to the three fields a picker needs. The seed uses the same
// list to hand out custodians, and it may be empty.
QJsonArray custodians(DemoServer &server, qint64 business)
{
    QJsonArray out;
    for (const QJsonValue &v : server.table(QStringLiteral("employees"))) {
        const QJsonObject e = v.toObject();
        if (idOf(e.value("business")) != business) continue;
        out.append(QJsonObject{{"id", e.value("id")},
                               {"name", e.value("full_name")},
                               {"username", e.value("username")}});
    }
    return out;
}

// An id of zero or less stands for "no custodian" and skips the lookup. A null custodian in a
// request is expected to arrive here through idOf() in that form.
QString custodianName(DemoServer &server, qint64 id)
{
    return id > 0 ? nameOfRow(server, QStringLiteral("employees"), id, "full_name") : QString();
}

// A balanced entry: lines of (account code, account name, memo, debit, credit).
struct Line
{
    QString code;
    QString name;
    // Callers fill one of the two sides and pass {} for the other, which is a zero Decimal. An
    // amount is kept positive and moved to the other side to reverse its effect.
    Decimal debit;
    Decimal credit;
};

// Stores one entry with its lines and the sum of each side. The two sums are saved as they come
// out, so a caller must pass lines that balance. The asset must already have been stored, because
// the entry copies its id; for a new asset that means using the row returned by putRow(). The
// description is repeated as the memo of each line.
void journal(DemoServer &server, const QJsonObject &asset, const QString &type, const QDate &when,
             const QString &description, const QList<Line> &lines)
{
    QJsonArray rows;
    Decimal debit, credit;
    for (const Line &l : lines) {
        rows.append(QJsonObject{{"account_code", l.code},
                                {"account_name", l.name},
                                {"memo", description},
                                {"debit", money(l.debit)},
                                {"credit", money(l.credit)}});
        debit += l.debit;
        credit += l.credit;
    }
    server.putRow(kJournal, QJsonObject{{"business", asset.value("business")},
                                        {"asset", asset.value("id")},
                                        {"asset_number", asset.value("asset_number")},
                                        {"entry_date", day(when)},
                                        {"event_type", type},
                                        {"description", description},
                                        {"total_debit", money(debit)},
                                        {"total_credit", money(credit)},
                                        {"lines", rows}});
}

// Looks up an account code in the category and uses the fallback when the key is missing or holds
// an empty text. The fallbacks passed by callers match the defaults that seed() writes into
// categories, so both places need changing together.
QString account(const QJsonObject &category, const char *key, const char *fallback)
{
    const QString code = category.value(QLatin1String(key)).toString();
    return code.isEmpty() ? QLatin1String(fallback) : code;
}

// Changes just the object in memory; the caller must store the asset afterwards or the event is
// lost. The array taken from the asset is a copy, which is why it is inserted again after the
// append. The amount is informative: nothing here recomputes the asset's figures from its events.
void addEvent(QJsonObject &asset, const QString &type, const QDate &when, const QString &note,
              Decimal amount)
{
    QJsonArray events = asset.value("events").toArray();
    events.append(QJsonObject{{"event_type", type},
                              {"effective_date", day(when)},
                              {"note", note},
                              {"amount", money(amount)}});
    asset.insert("events", events);
}

// Derives the carrying amount as cost less accumulated depreciation less accumulated impairment,
// and must be called after one of those three changes. With a cost of 1450, depreciation of 200
// and impairment of 50 it gives 1200. The result stops at zero. Like addEvent(), it leaves storing
// to the caller.
void recompute(QJsonObject &asset)
{
    const Decimal carrying = num(asset.value("acquisition_cost")) -
                             num(asset.value("accumulated_depreciation")) -
                             num(asset.value("accumulated_impairment"));
    asset.insert("carrying_amount", money(std::max(Decimal(), carrying)));
}

// Finds the asset named in the path for the user's business. An unknown id and an asset of another
// business get the same 404, already written here, so a caller that receives nullopt must return
// without replying again. The result is a copy and has to be stored with putRow() to keep changes.
std::optional<QJsonObject> assetFor(DemoServer &server, const httplib::Request &req,
                                    httplib::Response &res, qint64 business)
{
    const auto row = server.row(kAssets, captured(req));
    if (!row || idOf(row->value("business")) != business) {
        DemoServer::replyDetail(res, 404, QStringLiteral("Not found."));
        return std::nullopt;
    }
    return row;
}

// A category that no longer exists yields an empty object, and account() then answers with its
// fallback codes, so journal entries can still be written.
QJsonObject categoryFor(DemoServer &server, const QJsonObject &asset)
{
    return server.row(kCategories, idOf(asset.value("category"))).value_or(QJsonObject());
}

// Draws a simple placeholder picture whose colour repeats after eight seeds. `seed` must not be
// negative, since it indexes the colour table. The label is escaped because it becomes text inside
// XML, and both values go into one arg() call so that a percent sequence in the label is not taken
// for a placeholder.
QString svgPicture(int seed, const QString &label)
{
    static const char *colors[] = {"#5B6CFF", "#16A34A", "#F59E0B", "#DC2626",
                                   "#673AB7", "#2563EB", "#0EA5E9", "#8D6E63"};
    const QString c = QLatin1String(colors[seed % 8]);
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='320' height='220'>"
                          "<rect width='320' height='220' fill='%1' opacity='0.18'/>"
                          "<rect x='70' y='60' width='180' height='100' rx='14' fill='%1'/>"
                          "<circle cx='110' cy='170' r='18' fill='%1'/>"
                          "<circle cx='210' cy='170' r='18' fill='%1'/>"
                          "<text x='160' y='120' font-size='34' text-anchor='middle' "
                          "fill='white' font-family='sans-serif'>%2</text></svg>")
        .arg(c, label.toHtmlEscaped());
}

// Months whose last day lies after `from` and not after `through`.
int monthsBetween(const QDate &from, const QDate &through)
{
    // Counts month ends, so a partly covered first month counts as a whole one. From 15 January
    // through 31 March gives 3 (January, February, March), from 31 January through 31 March gives
    // 2, and from 31 January through 30 March gives 1. Both dates must be valid.
    int months = 0;
    QDate end(from.year(), from.month(), from.daysInMonth());
    // When `from` is itself a month end, that month is already covered and counting starts with
    // the next. addMonths() keeps the day number, so 28 February becomes 28 March; rebuilding the
    // date with daysInMonth() moves it to 31 March.
    if (end <= from)
        end = end.addMonths(1), end = QDate(end.year(), end.month(), end.daysInMonth());
    while (end <= through) {
        ++months;
        // Going through the first day of the next month lets each month supply its own length, so
        // the end moves from 31 January to 28 or 29 February and then to 31 March.
        const QDate next = end.addDays(1);
        end = QDate(next.year(), next.month(), next.daysInMonth());
    }
    return months;
}

// The depreciation rows of the business's active assets through a date.
QJsonArray depreciationRows(DemoServer &server, qint64 business, const QDate &through)
{
    // Works out what is due and changes nothing, which lets the preview and the creation of a run
    // share it. Each row carries the asset, the period and the amount that posting needs later, so
    // posting does not calculate again. Pending, closed and fully depreciated assets are left out
    // by the status test.
    QJsonArray rows;
    for (const QJsonValue &v : server.table(kAssets)) {
        const QJsonObject a = v.toObject();
        if (idOf(a.value("business")) != business) continue;
        if (a.value("status").toString() != QStringLiteral("ACTIVE")) continue;
        if (a.value("depreciation_method").toString() != QStringLiteral("STRAIGHT_LINE")) continue;
        // The last day already depreciated; the new period starts on the day after it.
        QDate from = dateOf(a.value("depreciated_through"));
        // An asset without earlier depreciation starts on the day before it became available, so
        // period_start below is the available date itself. The step back matters at a month end:
        // available on 31 March gives 30 March, and March still counts, whereas starting from 31
        // March would begin with April.
        if (!from.isValid()) from = dateOf(a.value("available_for_use_date")).addDays(-1);
        const int months = monthsBetween(from, through);
        // No month end falls between the two dates, so nothing is due yet. This also covers a
        // through date that lies before the last depreciated day.
        if (months < 1) continue;
        // At least one month, so a life of zero cannot cause a division by zero; the whole
        // depreciable amount is then due in the first month.
        const Decimal life = std::max(dec(1), num(a.value("useful_life_months")));
        // The monthly charge comes from the original cost and not from the carrying amount, so an
        // impairment does not lower it. With a cost of 1450, a residual value of 145 and a life of
        // 36 months, the base is 1305 and one month is 36.25.
        const Decimal base = num(a.value("acquisition_cost")) - num(a.value("residual_value"));
        // What may still be charged before the asset reaches its residual value. It caps the
        // amount below: two months at 36.25 make 72.50, but with a carrying amount of 180 and a
        // residual value of 145 the row is cut to 35.00. Earlier impairments shorten the remaining
        // charges in this way.
        const Decimal room = num(a.value("carrying_amount")) - num(a.value("residual_value"));
        // Rounded to the cent once: the run posts what it shows.
        const Decimal amount = std::min(room, (base / life * dec(months)).rounded(2));
        // Drops assets with nothing left to charge, including those whose carrying amount is at or
        // below the residual value, where the room is zero or negative.
        if (amount < cents(1)) continue;
        // Finds the last day of the last month counted. From 31 January with 2 months: 1 February
        // plus one month is 1 March, which becomes 31 March. The result becomes
        // depreciated_through when the run is posted, so it has to agree with the counting in
        // monthsBetween(), or months would be skipped or charged twice.
        QDate end = from.addDays(1);
        end = end.addMonths(months - 1);
        end = QDate(end.year(), end.month(), end.daysInMonth());
        rows.append(QJsonObject{{"asset", a.value("id")},
                                {"asset_number", a.value("asset_number")},
                                {"asset_name", a.value("name")},
                                {"category_name", a.value("category_name")},
                                {"period_start", day(from.addDays(1))},
                                {"period_end", day(end)},
                                {"amount", money(amount)}});
    }
    return rows;
}

// Adds up the amounts as written in the rows, already rounded, so the total of a run agrees with
// its entries to the cent.
Decimal total(const QJsonArray &rows)
{
    Decimal t;
    for (const QJsonValue &r : rows)
        t += num(r.toObject().value("amount"));
    return t;
}

// Adds figures derived from the items to a copy of the count meant for a reply. The callers store
// the count without them, so they cannot go stale. While counting is under way, "missing" includes
// items nobody has looked at yet: ten items with four observed give 10, 4 and 6.
QJsonObject withCount(DemoServer &server, QJsonObject count)
{
    int observed = 0, missing = 0;
    const QJsonArray items = count.value("items").toArray();
    for (const QJsonValue &v : items) {
        const QJsonObject i = v.toObject();
        if (i.value("observed").toBool())
            ++observed;
        else
            ++missing;
    }
    count.insert("expected_count", int(items.size()));
    count.insert("observed_count", observed);
    count.insert("missing_count", missing);
    count.insert("branch_name",
                 nameOfRow(server, QStringLiteral("branches"), idOf(count.value("branch"))));
    return count;
}

// Takes a snapshot of the assets that should be found at a branch, with blank observations.
// Number, name and location are copied, so later changes to the asset do not alter what the count
// expected. Disposed and written-off assets are left out by the status test. Ids run upward from
// `firstId`, which must be above the item ids already in use.
QJsonArray countItems(DemoServer &server, qint64 business, qint64 branch, qint64 firstId)
{
    QJsonArray items;
    qint64 id = firstId;
    for (const QJsonValue &v : server.table(kAssets)) {
        const QJsonObject a = v.toObject();
        if (idOf(a.value("business")) != business || idOf(a.value("branch")) != branch) continue;
        const QString s = a.value("status").toString();
        if (s != QStringLiteral("ACTIVE") && s != QStringLiteral("FULLY_DEPRECIATED") &&
            s != QStringLiteral("PENDING"))
            continue;
        items.append(QJsonObject{{"id", id++},
                                 {"asset", a.value("id")},
                                 {"asset_number", a.value("asset_number")},
                                 {"asset_name", a.value("name")},
                                 {"expected_location", a.value("location")},
                                 {"observed", false},
                                 {"condition", QJsonValue()},
                                 {"observed_location", QString()},
                                 {"observed_custodian", QJsonValue()},
                                 {"note", QString()}});
    }
    return items;
}

// Item ids have to be unique over all counts, whatever their business, because the item update
// finds an item by its id alone. Without items the first id is 1. The search goes through the
// counts since items are not rows of a table of their own.
qint64 nextItemId(DemoServer &server)
{
    qint64 highest = 0;
    for (const QJsonValue &v : server.table(kCounts))
        for (const QJsonValue &i : v.toObject().value("items").toArray())
            highest = std::max(highest, idOf(i.toObject().value("id")));
    return highest + 1;
}

// The asset's number and name are looked up for each reply and not stored with the record, so a
// renamed asset shows its current name. Both are null when the asset has been deleted.
QJsonObject maintenanceRow(DemoServer &server, QJsonObject row)
{
    const auto asset = server.row(kAssets, idOf(row.value("asset")));
    row.insert("asset_number", asset ? asset->value("asset_number") : QJsonValue());
    row.insert("asset_name", asset ? asset->value("name") : QJsonValue());
    return row;
}

// A completed record with a cost and an account pays from the account once.
void payIfDue(DemoServer &server, QJsonObject &record, qint64 business)
{
    // The link to a transaction marks a record as paid, which is what keeps a second save from
    // paying again. Both tests are needed: an unpaid record may hold an explicit null or lack the
    // key.
    if (!record.value("money_transaction").isNull() &&
        !record.value("money_transaction").isUndefined())
        return;
    // A record is left unpaid, without an error, when it is not completed, has no cost, names no
    // account, or names one that does not exist. It can still be paid by a later save once the
    // conditions hold, since the link stays empty.
    if (record.value("status").toString() != QStringLiteral("COMPLETED")) return;
    const Decimal cost = num(record.value("cost"));
    const qint64 accountId = idOf(record.value("money_account"));
    if (!cost.isPositive() || accountId <= 0) return;
    const auto acc = server.row(QStringLiteral("money_accounts"), accountId);
    if (!acc) return;
    // The transaction is stored first because its new id has to be written into the maintenance
    // record below. It has a source account and no target, as the money leaves the business.
    const QJsonObject txn = server.putRow(
        QStringLiteral("money_transactions"),
        QJsonObject{{"business", business},
                    {"txn_type", "PAYMENT"},
                    {"status", "APPROVED"},
                    {"from_account", accountId},
                    {"from_account_name", acc->value("name")},
                    {"to_account", QJsonValue()},
                    {"amount_from", money(cost)},
                    {"currency_from", acc->value("currency")},
                    {"counterparty_name", record.value("vendor")},
                    {"reference", record.value("reference")},
                    {"note", QStringLiteral("Asset maintenance: ") +
                                 record.value("description").toString()},
                    {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    // The balance is a stored figure and not a sum over transactions, so it has to be lowered here
    // along with the new transaction. A balance of 500.00 less a cost of 75.00 becomes 425.00.
    // There is no lower limit, so the balance may go below zero.
    QJsonObject changed = *acc;
    changed.insert("balance", money(num(acc->value("balance")) - cost));
    server.putRow(QStringLiteral("money_accounts"), changed);
    // Set in memory: the caller must store the record after this call. Otherwise the money has
    // moved but the record still looks unpaid, and the next save would pay it a second time.
    record.insert("money_transaction", txn.value("id"));
    record.insert("money_account_name", acc->value("name"));
}

// Adds the two employees with limited rights unless a user with the same name is already there, so
// running it again creates no duplicates and keeps changes made to existing users.
void seedUsers(DemoServer &server)
{
    struct Seat
    {
        const char *username;
        const char *name;
        QStringList codes;
    };
    const QList<Seat> seats{
        {"assetviewer", "Asha Viewer", {QStringLiteral("fixedassets.view")}},
        {"assetkeeper",
         "Kaafi Keeper",
         {QStringLiteral("fixedassets.view"), QStringLiteral("fixedassets.manage"),
          QStringLiteral("fixedassets.count")}}};
    for (const Seat &seat : seats) {
        bool exists = false;
        for (const QJsonValue &v : server.table(QStringLiteral("users")))
            exists =
                exists || v.toObject().value("username").toString() == QLatin1String(seat.username);
        if (exists) continue;
        // The user is stored before the permissions, since the permission row refers to the id the
        // user receives here.
        const QJsonObject user = server.putRow(
            QStringLiteral("users"),
            QJsonObject{
                {"username", seat.username},
                {"password", QStringLiteral("demo-") + QLatin1String(seat.username)},
                {"full_name", seat.name},
                {"email", QLatin1String(seat.username) + QStringLiteral("@demo-traders.example")},
                {"role", "employee"},
                {"business", 1},
                {"is_active", true},
                {"is_email_verified", true}});
        // is_full_access is false, so what the user may do rests on the listed codes. The row is
        // skipped together with the user when the user exists.
        server.table(QStringLiteral("employee_permissions"))
            .append(QJsonObject{{"user", user.value("id")},
                                {"is_full_access", false},
                                {"permissions", QJsonArray::fromStringList(seat.codes)}});
    }
}

// Fills in what is missing at start-up. Users and category defaults are checked on each run, while
// assets, maintenance and counts are created just when the asset table is empty. The order
// matters: categories need their accounts before the assets' journal entries are written, and the
// assets must exist before the records and counts that refer to them.
void seed(DemoServer &server)
{
    seedUsers(server);
    // Categories carry their account defaults.
    QJsonArray &categories = server.table(kCategories);
    // Runs on each start, ahead of the early return below, so categories that lack the asset
    // fields receive them even when assets already exist. A key that is present is left as it is,
    // which keeps values edited by a user.
    for (qsizetype i = 0; i < categories.size(); ++i) {
        QJsonObject c = categories.at(i).toObject();
        // Keeps is_active alongside the older-style `active` flag; a category with neither counts
        // as active. Saving a category copies in the other direction, from is_active to `active`.
        if (!c.contains("is_active")) c.insert("is_active", c.value("active").toBool(true));
        const QList<QPair<const char *, const char *>> defaults{
            {"asset_account_code", "1500"},
            {"accumulated_depreciation_account_code", "1590"},
            {"depreciation_expense_account_code", "6100"},
            {"impairment_expense_account_code", "6150"},
            {"accumulated_impairment_account_code", "1595"},
            {"accounts_payable_account_code", "2100"},
            {"disposal_gain_account_code", "4200"},
            {"disposal_loss_account_code", "6200"},
            {"cash_account_code", "1000"}};
        // The test is for the key and not for its value, so an account code deliberately stored
        // empty stays empty; account() then supplies the fallback when an entry is written.
        for (const auto &[key, value] : defaults)
            if (!c.contains(QLatin1String(key))) c.insert(QLatin1String(key), QLatin1String(value));
        if (!c.contains("capitalization_threshold")) c.insert("capitalization_threshold", "100.00");
        if (!c.contains("residual_value_percent")) c.insert("residual_value_percent", "10");
        if (!c.contains("description")) c.insert("description", QString());
        // `c` is a copy of the array element, so it has to be written back for the defaults to
        // take effect.
        categories[i] = c;
    }
    // Existing assets mean the demo data was created earlier; going on would add the forty assets,
    // their documents and the counts a second time.
    if (!server.table(kAssets).isEmpty()) return;

    const QDate today = QDate::currentDate();
    // The last day of the previous month: on 15 May this is 30 April, and the next line gives 31
    // March. Assets are seeded as depreciated through the earlier date, which leaves the previous
    // month open for a first depreciation run.
    const QDate lastMonthEnd = QDate(today.year(), today.month(), 1).addDays(-1);
    const QDate twoMonthsEnd = QDate(lastMonthEnd.year(), lastMonthEnd.month(), 1).addDays(-1);
    // This and the following arrays run in parallel, with ten entries each: one index picks a
    // name, category, cost and location that belong together. A new entry must be added to each of
    // them, and the `% 10` below adjusted.
    static const char *names[] = {
        "Dell Latitude laptop", "Toyota Hilux pickup",   "Office desk", "Receipt printer",
        "Chest freezer",        "Air conditioner",       "Forklift",    "Display shelving",
        "Generator 20 kVA",     "Point of sale terminal"};
    static const char *statuses[] = {
        "ACTIVE", "ACTIVE",   "ACTIVE", "PENDING",    "ACTIVE", "FULLY_DEPRECIATED",
        "ACTIVE", "DISPOSED", "ACTIVE", "WRITTEN_OFF"};
    static const qint64 categoryOf[] = {1, 2, 3, 1, 3, 1, 2, 3, 2, 1};
    static const qint64 costs[] = {1450, 32000, 380, 520, 900, 1250, 18500, 760, 7400, 1100};
    static const char *locations[] = {"Front office", "Yard",     "Back office", "Till 2",
                                      "Store room",   "Showroom", "Warehouse",   "Aisle 3",
                                      "Power room",   "Till 1"};
    const QJsonArray staff = custodians(server, 1);
    for (int i = 0; i < 40; ++i) {
        // Forty assets come from ten templates, used four times.
        const int k = i % 10;
        // Spreads the assets in turn over branches 1, 2 and 3: i = 0 gives 1, i = 1 gives 2 and i
        // = 2 gives 3.
        const qint64 branch = 1 + (i * 7 % 3);
        // Shifts the statuses by one place for each group of ten, so the same template appears
        // with different statuses. For i = 3 the index is 3, PENDING; for i = 13 it is 14 % 10 =
        // 4, ACTIVE, and PENDING falls on i = 12.
        const QString status = QLatin1String(statuses[(i + i / 10) % 10]);
        const qint64 category = categoryOf[k];
        const auto cat = server.row(kCategories, category).value_or(QJsonObject());
        // 15 % dearer for each ten.
        const Decimal cost = dec(costs[k]) * (dec(1) + dec(i / 10) * cents(15));
        // Purchases are spaced 23 days apart going back in time, from 30 days ago for the first
        // asset to 927 days ago for the last. All dates hang on today, so the data looks equally
        // fresh whenever it is seeded.
        const QDate acquired = today.addDays(-(30 + i * 23));
        QDate available = acquired;
        // A pending asset was bought in the past but becomes usable in the future, between 5 and
        // 44 days ahead at the most, which matches the rule used when an asset is created.
        if (status == QStringLiteral("PENDING")) available = today.addDays(5 + i);
        // At least twelve months, which also covers a category that was not found or has no life,
        // and keeps the division below away from zero.
        const Decimal life = std::max(dec(12), num(cat.value("useful_life_months")));
        // A tenth of the cost, rounded to whole units: the eleventh asset costs 1667.50, a tenth
        // is 166.75, and the residual value becomes 167.
        const Decimal residual = (cost * Decimal::fromMinorUnits(1, 1)).rounded(0);
        // Stays zero for pending assets, which have not been in use yet.
        Decimal accumulated;
        // Full depreciation leaves exactly the residual value as the carrying amount. The other
        // assets in use get the months through the earlier month end, capped at the same limit:
        // with 1305 to depreciate over 36 months, one month is 36.25, and 40 months would give
        // 1450 but are cut to 1305.
        if (status == QStringLiteral("FULLY_DEPRECIATED"))
            accumulated = cost - residual;
        else if (status != QStringLiteral("PENDING"))
            accumulated =
                std::min(cost - residual, ((cost - residual) / life *
                                           dec(std::max(0, monthsBetween(available, twoMonthsEnd))))
                                              .rounded(2));
        // Assets at multiples of three have no custodian, as do all of them when the business has
        // no employees; testing for an empty list first also protects the modulo. Zero means none
        // and is stored as null below.
        const qint64 custodian = staff.isEmpty() || i % 3 == 0
                                     ? 0
                                     : idOf(staff.at(i % staff.size()).toObject().value("id"));
        // The original currency is the base currency of the business, so the rate is 1 and the
        // original and the acquisition cost are equal.
        QJsonObject a{{"business", 1},
                      {"asset_number", QStringLiteral("FA-%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
                      {"name", QString::fromLatin1(names[k]) +
                                   (i >= 10 ? QStringLiteral(" %1").arg(i / 10 + 1) : QString())},
                      {"description", QString()},
                      {"category", category},
                      {"category_name", cat.value("name")},
                      {"branch", branch},
                      {"branch_name", nameOfRow(server, QStringLiteral("branches"), branch)},
                      {"location", QLatin1String(locations[k])},
                      {"custodian", custodian > 0 ? QJsonValue(custodian) : QJsonValue()},
                      {"custodian_name", custodianName(server, custodian)},
                      {"serial_number", QStringLiteral("SN-%1").arg(4100 + i * 37)},
                      {"barcode", QStringLiteral("TAG-%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
                      {"condition", i % 7 == 0 ? "FAIR" : "GOOD"},
                      {"status", status},
                      {"acquisition_date", day(acquired)},
                      {"available_for_use_date", day(available)},
                      {"original_currency", baseCurrencyOf(server, 1)},
                      {"original_cost", money(cost)},
                      {"fx_rate_used", "1"},
                      {"acquisition_cost", money(cost)},
                      {"residual_value", money(residual)},
                      {"useful_life_months", int(life.toMinorUnits(0))},
                      {"depreciation_method", "STRAIGHT_LINE"},
                      {"accumulated_depreciation", money(accumulated)},
                      {"accumulated_impairment", "0.00"},
                      {"warranty_expiry_date",
                       i % 4 == 0 ? QJsonValue(day(today.addDays(20 + i))) : QJsonValue()},
                      {"purchase", QJsonValue()},
                      {"purchase_number", QJsonValue()},
                      {"image_url", QJsonValue()},
                      {"depreciated_through", status == QStringLiteral("PENDING")
                                                  ? QJsonValue()
                                                  : QJsonValue(day(twoMonthsEnd))},
                      {"events", QJsonArray()}};
        // True for i = 4, 13, 22 and 31, so four assets look as if they came from a purchase. The
        // ids and numbers are made up here; no purchase rows are created or checked.
        if (i % 9 == 4) {
            a.insert("purchase", 100 + i);
            a.insert("purchase_number", QStringLiteral("PUR-%1").arg(2000 + i));
        }
        // Needs the cost and both accumulated figures, so it comes after the row is built and
        // before the row is stored.
        recompute(a);
        addEvent(a, QStringLiteral("ACQUISITION"), acquired, QStringLiteral("Registered"), cost);
        if (status == QStringLiteral("DISPOSED"))
            addEvent(a, QStringLiteral("DISPOSAL"), today.addDays(-10), QStringLiteral("Sold"), {});
        if (status == QStringLiteral("WRITTEN_OFF"))
            addEvent(a, QStringLiteral("WRITE_OFF"), today.addDays(-12),
                     QStringLiteral("Damaged beyond repair"), {});
        // The stored row comes back with its id, which the picture update, the journal entry and
        // the document below depend on. Events are added before this point so that they are stored
        // with the row.
        a = server.putRow(kAssets, a);
        // The picture is kept as a file of the server under its own path, and the asset holds just
        // the path. The label is the last two digits of the number, so FA-0013 shows "13". The
        // asset has to be stored once more to keep the path.
        if (i % 3 == 0) {
            const QString path = QStringLiteral("/media/fixed-assets/seed-%1.svg").arg(i + 1);
            server.putFile(path,
                           svgPicture(i, a.value("asset_number").toString().right(2)).toUtf8(),
                           "image/svg+xml");
            a.insert("image_url", path);
            server.putRow(kAssets, a);
        }
        // Each asset gets its opening entry, whatever its status: the cost goes to the asset
        // account against cash. The later disposal or write-off of seeded assets shows in their
        // events, without an entry of its own.
        journal(server, a, QStringLiteral("ACQUISITION"), acquired,
                QStringLiteral("Acquisition of ") + a.value("name").toString(),
                {{account(cat, "asset_account_code", "1500"), "Fixed assets", cost, {}},
                 {account(cat, "cash_account_code", "1000"), "Cash / opening balance", {}, cost}});
        if (i % 5 == 0)
            server.putRow(kDocuments,
                          QJsonObject{{"business", 1},
                                      {"asset", a.value("id")},
                                      {"title", "Purchase receipt.pdf"},
                                      {"uploaded_at",
                                       QDateTime(acquired, QTime(10, 30)).toString(Qt::ISODate)}});
    }
    // Maintenance: planned, in progress, completed and paid, overdue.
    const QList<QJsonObject> maintenance{{{"asset", 2},
                                          {"description", "Oil change and brake check"},
                                          {"vendor", "Hargeisa Motors"},
                                          {"reference", "WO-101"},
                                          {"status", "PLANNED"},
                                          {"scheduled_date", day(today.addDays(6))},
                                          {"completed_date", QJsonValue()},
                                          {"cost", "180.00"}},
                                         {{"asset", 6},
                                          {"description", "Compressor service"},
                                          {"vendor", "Cool Air Ltd"},
                                          {"reference", "WO-102"},
                                          {"status", "IN_PROGRESS"},
                                          {"scheduled_date", day(today.addDays(-2))},
                                          {"completed_date", QJsonValue()},
                                          {"cost", "95.00"}},
                                         {{"asset", 9},
                                          {"description", "Generator overhaul"},
                                          {"vendor", "PowerGen"},
                                          {"reference", "WO-099"},
                                          {"status", "PLANNED"},
                                          {"scheduled_date", day(today.addDays(-9))},
                                          {"completed_date", QJsonValue()},
                                          {"cost", "420.00"}},
                                         {{"asset", 1},
                                          {"description", "Battery replacement"},
                                          {"vendor", "Tech Hub"},
                                          {"reference", "WO-090"},
                                          {"status", "COMPLETED"},
                                          {"scheduled_date", day(today.addDays(-20))},
                                          {"completed_date", day(today.addDays(-19))},
                                          {"cost", "75.00"},
                                          {"money_account", 1}}};
    // The records name assets by fixed ids, so they rely on the ids given out in the loop above.
    // Each record gets explicit nulls for a missing account and for the transaction, the same
    // shape as a record saved through the API.
    for (QJsonObject m : maintenance) {
        m.insert("business", 1);
        m.insert("currency", baseCurrencyOf(server, 1));
        if (!m.contains("money_account")) m.insert("money_account", QJsonValue());
        m.insert("money_transaction", QJsonValue());
        // Comes before the record is stored so that the transaction id is saved with it. Among
        // these records just the battery replacement is completed and has an account; its 75.00 is
        // taken from account 1 if that account exists.
        payIfDue(server, m, 1);
        server.putRow(kMaintenance, m);
    }
    // A draft count with no items yet and one being counted.
    server.putRow(kCounts, QJsonObject{{"business", 1},
                                       {"branch", 2},
                                       {"count_date", day(today)},
                                       {"status", "DRAFT"},
                                       {"items", QJsonArray()}});
    // Item ids start at 1, which is free because the draft count stored above has no items.
    QJsonArray items = countItems(server, 1, 1, 1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Marks the items at positions 0, 3, 6 and so on as observed, so the count opens about a
        // third finished, with the remaining items still reported as missing.
        if (i % 3 != 0) continue;
        QJsonObject item = items.at(i).toObject();
        item.insert("observed", true);
        item.insert("condition", "GOOD");
        items[i] = item;
    }
    server.putRow(kCounts, QJsonObject{{"business", 1},
                                       {"branch", 1},
                                       {"count_date", day(today.addDays(-1))},
                                       {"status", "COUNTING"},
                                       {"items", items}});
}

// Collects the rows of one business from the end of the table to its start, so rows appended last
// come first in the lists. The result holds copies; changing them does not touch the table.
QJsonArray businessRows(DemoServer &server, const QString &table, qint64 business)
{
    QJsonArray rows;
    const QJsonArray &all = server.table(table);
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        const QJsonObject r = all.at(i).toObject();
        if (idOf(r.value("business")) == business) rows.append(r);
    }
    return rows;
}

// Decides by the last extension, in any letter case: "photo.PNG" gives image/png. A name with
// another extension or none is taken as JPEG. The upload derives the extension of the stored file
// from this result, so the type and the path agree.
std::string imageType(const std::string &fileName)
{
    const QString ext = QString::fromStdString(fileName).section('.', -1).toLower();
    if (ext == QStringLiteral("png")) return "image/png";
    if (ext == QStringLiteral("webp")) return "image/webp";
    if (ext == QStringLiteral("gif")) return "image/gif";
    if (ext == QStringLiteral("svg")) return "image/svg+xml";
    return "image/jpeg";
}

} // namespace

DEMO_MODULE(fixed_assets)
{
    // Seeding reads branches, employees and money accounts that this module does not create. Where
    // they are absent at this moment, the assets get blank branch names and no custodian, and the
    // completed maintenance record stays unpaid.
    seed(server);

    server.get("/api/branches/", [&server](const httplib::Request &req, httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        QJsonArray rows;
        for (const QJsonValue &v : server.table(QStringLiteral("branches")))
            if (idOf(v.toObject().value("business")) == idOf(user->value("business")))
                rows.append(v);
        DemoServer::replyPage(req, res, rows, 200);
    });

    server.get("/api/fixed-assets/", [&server](const httplib::Request &req,
                                               httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const QUrlQuery q = DemoServer::query(req);
        // Search text is decoded, trimmed and put in lower case, and compared with the lower-case
        // text of the asset below, so letter case makes no difference. A search of blanks alone is
        // empty and filters nothing.
        const QString search = q.queryItemValue("q", QUrl::FullyDecoded).trimmed().toLower();
        const QString status = q.queryItemValue("status");
        QJsonArray rows;
        for (const QJsonValue &v : businessRows(server, kAssets, idOf(user->value("business")))) {
            const QJsonObject a = v.toObject();
            // The status must match exactly, in upper case as stored; an empty one lets all
            // statuses through.
            if (!status.isEmpty() && a.value("status").toString() != status) continue;
            if (!search.isEmpty()) {
                // The fields are joined with spaces and searched as one text, so a term may run
                // from one field into the next: "fa-0001 dell" finds the laptop by the end of its
                // number and the start of its name.
                const QString hay =
                    (a.value("asset_number").toString() + ' ' + a.value("name").toString() + ' ' +
                     a.value("serial_number").toString() + ' ' + a.value("barcode").toString() +
                     ' ' + a.value("location").toString())
                        .toLower();
                if (!hay.contains(search)) continue;
            }
            rows.append(a);
        }
        DemoServer::replyPage(req, res, rows, 100);
    });

    server.get("/api/fixed-assets/custodians/", [&server](const httplib::Request &req,
                                                          httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        DemoServer::replyPage(req, res, custodians(server, idOf(user->value("business"))), 200);
    });

    server.get("/api/fixed-assets/dashboard/", [&server](const httplib::Request &req,
                                                         httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const qint64 business = idOf(user->value("business"));
        const QJsonArray assets = businessRows(server, kAssets, business);
        Decimal carrying;
        // A list of pairs and not a map, so categories keep the order in which they first turn up
        // among the assets. The linear search is fine for the handful of categories expected here.
        QList<QPair<QString, int>> byCategory;
        int warranties = 0;
        const QDate today = QDate::currentDate();
        for (const QJsonValue &v : assets) {
            const QJsonObject a = v.toObject();
            const QString s = a.value("status").toString();
            // Closed assets do not add to the carrying amount, even if their row still holds one.
            // They do count in the number of assets, in the categories and in the warranties
            // below.
            if (s != "DISPOSED" && s != "WRITTEN_OFF" && s != "REVERSED")
                carrying += num(a.value("carrying_amount"));
            const QString c = a.value("category_name").toString();
            auto it = std::find_if(byCategory.begin(), byCategory.end(),
                                   [&c](const auto &p) { return p.first == c; });
            if (it == byCategory.end())
                byCategory.append({c, 1});
            else
                ++it->second;
            const QDate w = dateOf(a.value("warranty_expiry_date"));
            // Both ends belong to the window: on 1 March it reaches through 30 April. Warranties
            // that have already run out are not counted, and an asset without a warranty date
            // gives an invalid date and is passed over.
            if (w.isValid() && w >= today && w <= today.addDays(60)) ++warranties;
        }
        QJsonArray categories;
        for (const auto &[name, count] : byCategory)
            categories.append(QJsonObject{{"category", name}, {"count", count}});
        int due = 0;
        for (const QJsonValue &v : businessRows(server, kMaintenance, business)) {
            // Both open statuses count as due whatever the scheduled date, so overdue work and
            // work planned far ahead are included alike.
            const QString s = v.toObject().value("status").toString();
            if (s == "PLANNED" || s == "IN_PROGRESS") ++due;
        }
        DemoServer::reply(res, 200,
                          QJsonObject{{"position", QJsonObject{{"count", int(assets.size())},
                                                               {"carrying_amount", money(carrying)},
                                                               {"by_category", categories}}},
                                      {"maintenance_due_count", due},
                                      {"warranty_expiring_count", warranties}});
    });

    server.post("/api/fixed-assets/", [&server](const httplib::Request &req,
                                                httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const qint64 business = idOf(user->value("business"));
        // Problems are gathered and sent together, so a form can mark its faulty fields at once.
        // Nothing has been stored up to this point.
        QJsonObject errors;
        if (in.value("name").toString().trimmed().isEmpty())
            errors.insert("name", errorList("This field may not be blank."));
        const auto cat = server.row(kCategories, idOf(in.value("category")));
        if (!cat) errors.insert("category", errorList("Select a valid category."));
        if (!num(in.value("acquisition_cost")).isPositive())
            errors.insert("acquisition_cost", errorList("Enter a cost above zero."));
        if (!errors.isEmpty()) return DemoServer::reply(res, 400, errors);
        // Starts from the request so that descriptive fields pass through unchanged; the fields
        // that the server decides are then written over whatever was sent. A new field that
        // clients must not set belongs among the inserts below.
        QJsonObject a = in;
        a.insert("business", business);
        // Numbers run over the assets of all businesses. mid(3) drops the "FA-" prefix, and a
        // number that cannot be read counts as 0. With FA-0040 as the highest, the next is
        // FA-0041; the padding to four digits simply grows wider after 9999.
        int highest = 0;
        for (const QJsonValue &v : server.table(kAssets))
            highest =
                std::max(highest, v.toObject().value("asset_number").toString().mid(3).toInt());
        a.insert("asset_number", QStringLiteral("FA-%1").arg(highest + 1, 4, 10, QLatin1Char('0')));
        const QDate available = dateOf(in.value("available_for_use_date"));
        // Available today, in the past or without a date means ACTIVE at once. A later date means
        // PENDING, and the asset then stays out of depreciation runs until it is activated.
        a.insert("status",
                 available.isValid() && available > QDate::currentDate() ? "PENDING" : "ACTIVE");
        a.insert("category_name", cat->value("name"));
        a.insert("branch_name",
                 nameOfRow(server, QStringLiteral("branches"), idOf(in.value("branch"))));
        a.insert("custodian_name", custodianName(server, idOf(in.value("custodian"))));
        // Brings the amounts into the stored text form, so that a number and a text in the request
        // end up alike.
        for (const char *key : {"acquisition_cost", "original_cost", "residual_value"})
            a.insert(QLatin1String(key), money(num(in.value(QLatin1String(key)))));
        a.insert("accumulated_depreciation", "0.00");
        a.insert("accumulated_impairment", "0.00");
        a.insert("purchase", QJsonValue());
        a.insert("image_url", QJsonValue());
        a.insert("events", QJsonArray());
        recompute(a);
        const Decimal cost = num(a.value("acquisition_cost"));
        // The event and the journal entry need a date, so today stands in for a missing or
        // unreadable one. The asset's own acquisition_date stays as it was sent.
        const QDate acquired = dateOf(in.value("acquisition_date")).isValid()
                                   ? dateOf(in.value("acquisition_date"))
                                   : QDate::currentDate();
        addEvent(a, "ACQUISITION", acquired, "Manual registration", cost);
        // The event is added before this call so that it is stored with the asset, and the journal
        // entry follows it because it needs the new id.
        a = server.putRow(kAssets, a);
        journal(server, a, "ACQUISITION", acquired,
                QStringLiteral("Acquisition of ") + a.value("name").toString(),
                {{account(*cat, "asset_account_code", "1500"), "Fixed assets", cost, {}},
                 {account(*cat, "cash_account_code", "1000"), "Cash / opening balance", {}, cost}});
        DemoServer::reply(res, 201, a);
    });

    server.patch("/api/fixed-assets/(\\d+)/", [&server](const httplib::Request &req,
                                                        httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto a = assetFor(server, req, res, idOf(user->value("business")));
        if (!a) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        // Just the listed fields can be edited, and those absent from the request keep their
        // value. Cost, status and accumulated figures are not among them, since they change
        // through lifecycle actions and depreciation runs that also leave an event and a journal
        // entry.
        for (const char *key :
             {"name", "description", "category", "branch", "serial_number", "barcode", "location",
              "custodian", "useful_life_months", "depreciation_method", "condition",
              "warranty_expiry_date", "available_for_use_date"})
            if (in.contains(QLatin1String(key)))
                a->insert(QLatin1String(key), in.value(QLatin1String(key)));
        // Handled apart from the list because it is an amount and must go through money(). The
        // carrying amount does not depend on it, so no recompute() is needed, but it changes how
        // much later runs may still charge.
        if (in.contains("residual_value"))
            a->insert("residual_value", money(num(in.value("residual_value"))));
        // The rows hold names next to ids, so the three names are looked up again after each edit;
        // otherwise a new category, branch or custodian would still show the old name.
        a->insert("category_name", nameOfRow(server, kCategories, idOf(a->value("category"))));
        a->insert("branch_name",
                  nameOfRow(server, QStringLiteral("branches"), idOf(a->value("branch"))));
        a->insert("custodian_name", custodianName(server, idOf(a->value("custodian"))));
        DemoServer::reply(res, 200, server.putRow(kAssets, *a));
    });

    server.del("/api/fixed-assets/(\\d+)/", [&server](const httplib::Request &req,
                                                      httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        auto a = assetFor(server, req, res, idOf(user->value("business")));
        if (!a) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        // The user has to type the asset number; it must match exactly, including letter case and
        // blanks.
        if (body->toObject().value("confirm_asset_number").toString() !=
            a->value("asset_number").toString())
            return DemoServer::reply(res, 400,
                                     QJsonObject{{"confirm_asset_number",
                                                  errorList("The asset number does not match.")}});
        // Deleting is meant for assets that were just registered. One event of another kind is
        // enough to refuse, so activated, transferred, impaired or depreciated assets stay on the
        // register. A reversed run does not lift this, because its events remain.
        for (const QJsonValue &e : a->value("events").toArray())
            if (e.toObject().value("event_type").toString().toUpper() != "ACQUISITION")
                return DemoServer::replyDetail(
                    res, 400, "Assets with lifecycle activity must use disposal or write-off.");
        server.removeRow(kAssets, idOf(a->value("id")));
        res.status = 204;
    });

    server.post("/api/fixed-assets/(\\d+)/image/",
                [&server](const httplib::Request &req, httplib::Response &res) {
                    const auto user = server.requireAuth(req, res);
                    if (!user) return;
                    auto a = assetFor(server, req, res, idOf(user->value("business")));
                    if (!a) return;
                    if (!req.has_file("image"))
                        return DemoServer::reply(
                            res, 400, QJsonObject{{"image", errorList("No file was submitted.")}});
                    const auto file = req.get_file_value("image");
                    // A file of exactly 8,388,608 bytes is still accepted; one byte more is
                    // refused with 413, before anything is stored.
                    if (file.content.size() > 8 * 1024 * 1024)
                        return DemoServer::replyDetail(res, 413, "Too large.");
                    const std::string type = imageType(file.filename);
                    // The time in milliseconds gives a new upload a new path, so a browser does
                    // not show the old picture from its cache. The extension comes from the type:
                    // "image/svg+xml" is cut after the slash to "svg+xml" and before the plus to
                    // "svg", while "image/jpeg" gives "jpeg".
                    const QString path =
                        QStringLiteral("/media/fixed-assets/%1-%2.%3")
                            .arg(a->value("id").toInteger())
                            .arg(QDateTime::currentMSecsSinceEpoch())
                            .arg(QString::fromStdString(type).section('/', 1).section('+', 0, 0));
                    server.putFile(path, QByteArray::fromStdString(file.content), type);
                    a->insert("image_url", path);
                    DemoServer::reply(res, 200, server.putRow(kAssets, *a));
                });

    server.del("/api/fixed-assets/(\\d+)/image/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   auto a = assetFor(server, req, res, idOf(user->value("business")));
                   if (!a) return;
                   // Removes the link from the asset; the file itself is not touched.
                   a->insert("image_url", QJsonValue());
                   DemoServer::reply(res, 200, server.putRow(kAssets, *a));
               });

    // Answers the paths that image_url holds, for seeded and uploaded pictures alike. The pattern
    // takes a single path segment, which fits the names both of them use.
    server.get("/media/fixed-assets/([^/]+)",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   server.replyFile(req, res);
               });

    // Lifecycle actions.
    server.post(
        "/api/fixed-assets/(\\d+)/(activate|transfer|impair|dispose|write-off)/",
        [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            auto a = assetFor(server, req, res, idOf(user->value("business")));
            if (!a) return;
            const auto body = DemoServer::jsonBody(req, res);
            if (!body) return;
            const QJsonObject in = body->toObject();
            // The second group of the route holds the action; the first holds the asset id, which
            // assetFor() reads. The route admits just these five words, so the final else below
            // stands for dispose and write-off.
            const std::string action = req.matches[2];
            const QString status = a->value("status").toString();
            const QJsonObject cat = categoryFor(server, *a);
            const Decimal cost = num(a->value("acquisition_cost"));
            const QString note = in.value("note").toString();
            // Closed assets accept no further action, which also keeps an asset from being
            // disposed of twice and its proceeds from being received twice.
            if (status == "DISPOSED" || status == "WRITTEN_OFF" || status == "REVERSED")
                return DemoServer::replyDetail(res, 400, "This asset is closed.");
            if (action == "activate") {
                if (status != "PENDING")
                    return DemoServer::replyDetail(res, 400,
                                                   "Only pending assets can be activated.");
                const QDate when = dateOf(in.value("available_for_use_date"));
                if (!when.isValid())
                    return DemoServer::reply(
                        res, 400,
                        QJsonObject{{"available_for_use_date", errorList("Enter a valid date.")}});
                a->insert("status", "ACTIVE");
                a->insert("available_for_use_date", day(when));
                // Set to the day before the asset comes into use, so the first run starts on the
                // day of use. Activated for 31 March it becomes 30 March, and March is charged as
                // a full month, in line with the fallback in depreciationRows().
                a->insert("depreciated_through", day(when.addDays(-1)));
                addEvent(*a, "ACTIVATION", when, note, {});
                // With both lines on the same asset account, the account's balance does not
                // change; the entry documents the move from "not yet in use" to "in use" at full
                // cost.
                journal(
                    server, *a, "ACTIVATION", when,
                    QStringLiteral("Activation of ") + a->value("name").toString(),
                    {{account(cat, "asset_account_code", "1500"), "Fixed assets in use", cost, {}},
                     {account(cat, "asset_account_code", "1500"),
                      "Fixed assets not yet in use",
                      {},
                      cost}});
            } else if (action == "transfer") {
                const qint64 branch = idOf(in.value("branch"));
                if (!server.row(QStringLiteral("branches"), branch))
                    return DemoServer::reply(
                        res, 400, QJsonObject{{"branch", errorList("Select a valid branch.")}});
                const QDate when = dateOf(in.value("effective_date"));
                // Must be read before the branch is replaced below, because the journal entry
                // names both the old and the new branch.
                const QString from = a->value("branch_name").toString();
                a->insert("branch", branch);
                a->insert("branch_name", nameOfRow(server, QStringLiteral("branches"), branch));
                // Location and custodian are taken from the request as they are, so leaving one
                // out clears it: inserting an undefined value into a QJsonObject removes the key.
                // The old place and keeper are not assumed for the new branch.
                a->insert("location", in.value("location"));
                a->insert("custodian", in.value("custodian"));
                a->insert("custodian_name", custodianName(server, idOf(in.value("custodian"))));
                addEvent(*a, "TRANSFER", when, note, {});
                // Moves the carrying amount from one branch name to the other within the same
                // account, so the account total stays the same. The amount itself is not changed
                // by a transfer.
                journal(server, *a, "TRANSFER", when, QStringLiteral("Transfer from ") + from,
                        {{account(cat, "asset_account_code", "1500"),
                          "Fixed assets - " + a->value("branch_name").toString(),
                          num(a->value("carrying_amount")),
                          {}},
                         {account(cat, "asset_account_code", "1500"),
                          "Fixed assets - " + from,
                          {},
                          num(a->value("carrying_amount"))}});
            } else if (action == "impair") {
                const Decimal amount = num(in.value("amount"));
                // Equal to the carrying amount is allowed and brings it to zero. The limit keeps
                // recompute() from having to cut a negative result, which would make the asset
                // disagree with the journal entry.
                if (!amount.isPositive() || amount > num(a->value("carrying_amount")))
                    return DemoServer::reply(
                        res, 400,
                        QJsonObject{{"amount", errorList("Enter an amount above zero and not above "
                                                         "the carrying amount.")}});
                const QDate when = dateOf(in.value("effective_date"));
                // Impairments add up: a carrying amount of 1000 less 300 leaves 700, and a second
                // one of 200 leaves 500. The cost stays as it was, so the monthly depreciation
                // does too, but it ends sooner because less is left above the residual value.
                a->insert("accumulated_impairment",
                          money(num(a->value("accumulated_impairment")) + amount));
                recompute(*a);
                addEvent(*a, "IMPAIRMENT", when, note, amount);
                journal(server, *a, "IMPAIRMENT", when,
                        QStringLiteral("Impairment of ") + a->value("name").toString(),
                        {{account(cat, "impairment_expense_account_code", "6150"),
                          "Impairment expense",
                          amount,
                          {}},
                         {account(cat, "accumulated_impairment_account_code", "1595"),
                          "Accumulated impairment",
                          {},
                          amount}});
            } else {
                const bool writeOff = action == "write-off";
                // A write-off brings in nothing, so proceeds sent with it are ignored and the
                // whole carrying amount becomes a loss.
                const Decimal proceeds = writeOff ? Decimal() : num(in.value("proceeds"));
                const qint64 accountId = idOf(in.value("money_account"));
                // A sale without proceeds needs no account, as no money has to be received.
                if (!writeOff && proceeds.isPositive() && accountId <= 0)
                    return DemoServer::reply(
                        res, 400,
                        QJsonObject{{"money_account",
                                     errorList("Select the account receiving the proceeds.")}});
                const QDate when = dateOf(in.value("effective_date"));
                const Decimal accumulated = num(a->value("accumulated_depreciation")) +
                                            num(a->value("accumulated_impairment"));
                const Decimal carrying = num(a->value("carrying_amount"));
                // Positive for a gain, negative for a loss. Cost 1450, accumulated 450, carrying
                // 1000: sold for 700 the loss is 300, and the debits 450 + 700 + 300 equal the
                // cost of 1450. Sold for 1200 the gain is 200, and the debits 450 + 1200 equal the
                // credits 200 + 1450. This balances as long as the carrying amount is the cost
                // less the accumulated figures.
                const Decimal gain = proceeds - carrying;
                QList<Line> lines{{account(cat, "accumulated_depreciation_account_code", "1590"),
                                   "Accumulated depreciation",
                                   accumulated,
                                   {}}};
                if (proceeds.isPositive())
                    lines.append({account(cat, "cash_account_code", "1000"), "Cash", proceeds, {}});
                // Sold at exactly the carrying amount there is neither a gain nor a loss, and both
                // lines are left out. The loss is negated because lines hold positive amounts.
                if (gain.isNegative())
                    lines.append({account(cat, "disposal_loss_account_code", "6200"),
                                  "Loss on disposal",
                                  -gain,
                                  {}});
                if (gain.isPositive())
                    lines.append({account(cat, "disposal_gain_account_code", "4200"),
                                  "Gain on disposal",
                                  {},
                                  gain});
                // The full cost leaves the asset account, while the accumulated figures were taken
                // out by the first line. Impairment is cleared together with depreciation on that
                // one line.
                lines.append(
                    {account(cat, "asset_account_code", "1500"), "Fixed assets", {}, cost});
                // The proceeds come into the named account, in its currency.
                if (proceeds.isPositive() &&
                    !books::moveMoney(server, idOf(user->value("business")), accountId,
                                      books::Flow::In,
                                      mirvanto::demo::decimalOf(in.value("proceeds")),
                                      QStringLiteral("Disposal of ") + a->value("name").toString(),
                                      in.value("buyer"), a->value("asset_code")))
                    return DemoServer::reply(
                        res, 400,
                        QJsonObject{{"money_account",
                                     errorList("Select the account receiving the proceeds.")}});
                // Reached when the money has arrived or none was due. A refused account returns
                // above before the asset, its events or its journal are changed, so the user can
                // pick another one and try again.
                a->insert("status", writeOff ? "WRITTEN_OFF" : "DISPOSED");
                // Written directly, since the cost and accumulated figures stay on the row as a
                // record of what it was; calling recompute() here would bring the old carrying
                // amount back.
                a->insert("carrying_amount", "0.00");
                addEvent(*a, writeOff ? "WRITE_OFF" : "DISPOSAL", when, note, proceeds);
                journal(
                    server, *a, writeOff ? "WRITE_OFF" : "DISPOSAL", when,
                    (writeOff ? QStringLiteral("Write-off of ") : QStringLiteral("Disposal of ")) +
                        a->value("name").toString(),
                    lines);
            }
            // The actions share this single store. Until here the asset has been changed in
            // memory, so the error returns above leave its stored row untouched; a new action must
            // not skip this line.
            DemoServer::reply(res, 200, server.putRow(kAssets, *a));
        });

    // Categories (the list itself is served with the purchases module).
    auto saveCategory = [&server](const httplib::Request &req, httplib::Response &res,
                                  std::optional<QJsonObject> existing) {
        // Shared by create and edit: `existing` is empty for a new category and holds the stored
        // row for an edit.
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        QJsonObject errors;
        // Name and code are demanded for a new category. An edit may leave them out, as the stored
        // values remain.
        if (in.value("name").toString().trimmed().isEmpty() && !existing)
            errors.insert("name", errorList("This field may not be blank."));
        if (in.value("code").toString().trimmed().isEmpty() && !existing)
            errors.insert("code", errorList("This field may not be blank."));
        const QString code = in.value("code").toString().trimmed();
        // The code has to be unique over the whole table, compared exactly after trimming. An edit
        // skips its own row, or saving a category with its code unchanged would be refused.
        for (const QJsonValue &v : server.table(kCategories)) {
            const QJsonObject c = v.toObject();
            if (!code.isEmpty() && c.value("code").toString() == code &&
                (!existing || idOf(c.value("id")) != idOf(existing->value("id"))))
                errors.insert("code", errorList("A category with this code already exists."));
        }
        if (!errors.isEmpty()) return DemoServer::reply(res, 400, errors);
        // The business is set for a new category; an edit starts from the stored row, and the
        // fields sent are laid over it, so fields not sent keep their values.
        QJsonObject row =
            existing.value_or(QJsonObject{{"business", idOf(user->value("business"))}});
        for (auto it = in.begin(); it != in.end(); ++it)
            row.insert(it.key(), it.value());
        // The two flags describe the same thing and have to move together, because seed() and this
        // handler both read one to fill the other.
        if (in.contains("is_active")) row.insert("active", in.value("is_active").toBool(true));
        for (const char *key : {"capitalization_threshold", "residual_value_percent"})
            if (in.contains(QLatin1String(key)))
                row.insert(QLatin1String(key), money(num(in.value(QLatin1String(key)))));
        DemoServer::reply(res, existing ? 200 : 201, server.putRow(kCategories, row));
    };
    // The lambda is captured by copy: it is a local of this function, which has returned by the
    // time a request arrives, so a reference to it would dangle. The maintenance routes below do
    // the same for the same reason.
    server.post("/api/asset-categories/",
                [saveCategory](const httplib::Request &req, httplib::Response &res) {
                    saveCategory(req, res, std::nullopt);
                });
    server.patch("/api/asset-categories/(\\d+)/",
                 [&server, saveCategory](const httplib::Request &req, httplib::Response &res) {
                     const auto row = server.row(kCategories, captured(req));
                     if (!row) return DemoServer::replyDetail(res, 404, "Not found.");
                     saveCategory(req, res, row);
                 });

    // Documents.
    server.get("/api/asset-documents/", [&server](const httplib::Request &req,
                                                  httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        // A missing or non-numeric asset reads as 0, which no stored document should refer to, so
        // the list is then empty and not the documents of all assets.
        const qint64 asset = DemoServer::query(req).queryItemValue("asset").toLongLong();
        QJsonArray rows;
        for (const QJsonValue &v : businessRows(server, kDocuments, idOf(user->value("business"))))
            if (idOf(v.toObject().value("asset")) == asset) rows.append(v);
        DemoServer::replyPage(req, res, rows, 100);
    });
    server.post("/api/asset-documents/", [&server](const httplib::Request &req,
                                                   httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        if (!req.has_file("file"))
            return DemoServer::reply(res, 400,
                                     QJsonObject{{"file", errorList("No file was submitted.")}});
        // In a multipart form a plain text field is read in the same way as a file. A missing
        // field gives empty content and thus the id 0, which is refused below as an unknown asset.
        const qint64 asset =
            QString::fromStdString(req.get_file_value("asset").content).toLongLong();
        if (!server.row(kAssets, asset))
            return DemoServer::reply(res, 400,
                                     QJsonObject{{"asset", errorList("Select a valid asset.")}});
        const QString title = QString::fromStdString(req.get_file_value("title").content);
        // Keeps the title, the size in bytes and the time of upload; the content of the file is
        // read for its size and not stored.
        const QJsonObject doc = server.putRow(
            kDocuments,
            QJsonObject{{"business", idOf(user->value("business"))},
                        {"asset", asset},
                        {"title", title},
                        {"size", qint64(req.get_file_value("file").content.size())},
                        {"uploaded_at", QDateTime::currentDateTime().toString(Qt::ISODate)}});
        DemoServer::reply(res, 201, doc);
    });
    server.del("/api/asset-documents/(\\d+)/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   if (!server.removeRow(kDocuments, captured(req)))
                       return DemoServer::replyDetail(res, 404, "Not found.");
                   res.status = 204;
               });

    // Depreciation runs.
    server.get("/api/asset-depreciation-runs/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   DemoServer::replyPage(
                       req, res, businessRows(server, kRuns, idOf(user->value("business"))), 100);
               });
    server.post("/api/asset-depreciation-runs/preview/", [&server](const httplib::Request &req,
                                                                   httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QDate through = dateOf(body->toObject().value("through_date"));
        if (!through.isValid())
            return DemoServer::reply(
                res, 400, QJsonObject{{"through_date", errorList("Enter a valid date.")}});
        // Calculates the same rows that a new run would hold, without storing them, so a preview
        // can be repeated freely.
        const QJsonArray rows = depreciationRows(server, idOf(user->value("business")), through);
        DemoServer::reply(res, 200,
                          QJsonObject{{"through_date", day(through)},
                                      {"rows", rows},
                                      {"total_amount", money(total(rows))}});
    });
    server.post("/api/asset-depreciation-runs/", [&server](const httplib::Request &req,
                                                           httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const qint64 business = idOf(user->value("business"));
        const QDate through = dateOf(body->toObject().value("through_date"));
        if (!through.isValid())
            return DemoServer::reply(
                res, 400, QJsonObject{{"through_date", errorList("Enter a valid date.")}});
        // One draft at a time per business. A draft does not move depreciated_through, so a second
        // draft would contain the same months again, and posting both would charge them twice.
        for (const QJsonValue &v : businessRows(server, kRuns, business))
            if (v.toObject().value("status").toString() == "DRAFT")
                return DemoServer::replyDetail(res, 400,
                                               "Post or reverse the open draft run first.");
        const QJsonArray rows = depreciationRows(server, business, through);
        // A run without entries would have nothing to post, yet as a draft it would block the next
        // one.
        if (rows.isEmpty())
            return DemoServer::replyDetail(res, 400,
                                           "No asset has depreciation due through this date.");
        // The rows are frozen into the run as its entries. Posting uses these amounts and periods
        // even if an asset's cost, life or residual value is edited in the meantime.
        DemoServer::reply(
            res, 201,
            server.putRow(kRuns, QJsonObject{{"business", business},
                                             {"through_date", day(through)},
                                             {"status", "DRAFT"},
                                             {"note", body->toObject().value("note").toString()},
                                             {"total_amount", money(total(rows))},
                                             {"entries", rows}}));
    });
    // Posting and reversing share one loop, as a reversal is the same change with the opposite
    // sign, the opposite period move and swapped journal sides.
    server.post(
        "/api/asset-depreciation-runs/(\\d+)/(post|reverse)/",
        [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            auto run = server.row(kRuns, captured(req));
            if (!run || idOf(run->value("business")) != idOf(user->value("business")))
                return DemoServer::replyDetail(res, 404, "Not found.");
            const bool post = std::string(req.matches[2]) == "post";
            const QString status = run->value("status").toString();
            // A run goes from DRAFT to POSTED to REVERSED and not back, so its entries are applied
            // once and taken off once. Charging the months again after a reversal takes a new run.
            if (post && status != "DRAFT")
                return DemoServer::replyDetail(res, 400, "Only draft runs can be posted.");
            if (!post && status != "POSTED")
                return DemoServer::replyDetail(res, 400, "Only posted runs can be reversed.");
            const QDate through = dateOf(run->value("through_date"));
            for (const QJsonValue &v : run->value("entries").toArray()) {
                const QJsonObject e = v.toObject();
                auto a = server.row(kAssets, idOf(e.value("asset")));
                // The asset may have been deleted since the run was drafted; its entry is passed
                // over and the others are still processed.
                if (!a) continue;
                // Positive when posting and negative when reversing, so an entry of 72.50 adds
                // 72.50 to the accumulated depreciation and later takes it off again.
                const Decimal amount = num(e.value("amount")) * dec(post ? 1 : -1);
                a->insert("accumulated_depreciation",
                          money(num(a->value("accumulated_depreciation")) + amount));
                // Has to come before the comparison with the residual value below, which relies on
                // the new carrying amount.
                recompute(*a);
                if (post) {
                    // The next run begins on the day after this date. Without the update the same
                    // months would come due again.
                    a->insert("depreciated_through", e.value("period_end"));
                    // Once the residual value is reached there is nothing left to charge. The new
                    // status takes the asset out of later runs, but it still appears in physical
                    // counts and can be disposed of.
                    if (num(a->value("carrying_amount")) <= num(a->value("residual_value")))
                        a->insert("status", "FULLY_DEPRECIATED");
                } else {
                    // The day before the period started is the point from which the entry was
                    // calculated: a period from 1 February goes back to 31 January. The months
                    // therefore come due again in the next run.
                    a->insert("depreciated_through",
                              day(dateOf(e.value("period_start")).addDays(-1)));
                    // The reversal gives the asset something to depreciate again, so it has to
                    // return to the runs. Other statuses are left alone.
                    if (a->value("status").toString() == "FULLY_DEPRECIATED")
                        a->insert("status", "ACTIVE");
                }
                // The amount is shown without a sign, and the event type tells the direction.
                addEvent(*a, post ? "DEPRECIATION" : "DEPRECIATION_REVERSAL", through, QString(),
                         amount.abs());
                const QJsonObject cat = categoryFor(server, *a);
                const Decimal value = amount.abs();
                // Posting debits the expense and credits accumulated depreciation; reversing swaps
                // the two sides with the same positive value, so the two entries cancel out per
                // account while both remain in the journal.
                journal(
                    server, *a, post ? "DEPRECIATION" : "DEPRECIATION_REVERSAL", through,
                    (post ? QStringLiteral("Depreciation through ")
                          : QStringLiteral("Reversed depreciation through ")) +
                        day(through),
                    post ? QList<Line>{{account(cat, "depreciation_expense_account_code", "6100"),
                                        "Depreciation expense",
                                        value,
                                        {}},
                                       {account(cat, "accumulated_depreciation_account_code",
                                                "1590"),
                                        "Accumulated depreciation",
                                        {},
                                        value}}
                         : QList<Line>{
                               {account(cat, "accumulated_depreciation_account_code", "1590"),
                                "Accumulated depreciation",
                                value,
                                {}},
                               {account(cat, "depreciation_expense_account_code", "6100"),
                                "Depreciation expense",
                                {},
                                value}});
                server.putRow(kAssets, *a);
            }
            // Set after the loop, when the entries have been worked through. From then on the
            // status checks above refuse to repeat the same step.
            run->insert("status", post ? "POSTED" : "REVERSED");
            DemoServer::reply(res, 200, server.putRow(kRuns, *run));
        });

    // Maintenance.
    server.get("/api/asset-maintenance/",
               [&server](const httplib::Request &req, httplib::Response &res) {
                   const auto user = server.requireAuth(req, res);
                   if (!user) return;
                   QJsonArray rows;
                   for (const QJsonValue &v :
                        businessRows(server, kMaintenance, idOf(user->value("business"))))
                       rows.append(maintenanceRow(server, v.toObject()));
                   DemoServer::replyPage(req, res, rows, 100);
               });
    auto saveMaintenance = [&server](const httplib::Request &req, httplib::Response &res,
                                     std::optional<QJsonObject> existing) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const QJsonObject in = body->toObject();
        const qint64 business = idOf(user->value("business"));
        // Required for edits as well as for new records: the form sends the whole record, and the
        // fields below are replaced by what was sent.
        if (in.value("description").toString().trimmed().isEmpty())
            return DemoServer::reply(
                res, 400, QJsonObject{{"description", errorList("This field may not be blank.")}});
        const auto asset = server.row(kAssets, idOf(in.value("asset")));
        if (!asset || idOf(asset->value("business")) != business)
            return DemoServer::reply(res, 400,
                                     QJsonObject{{"asset", errorList("Select a valid asset.")}});
        QJsonObject row = existing.value_or(
            QJsonObject{{"business", business}, {"money_transaction", QJsonValue()}});
        // The same test by which payIfDue() recognises a paid record.
        const bool locked = existing && !existing->value("money_transaction").isNull() &&
                            !existing->value("money_transaction").isUndefined();
        // These three stay editable after payment, since they do not affect the money that was
        // paid. A field left out of the request is removed from the record, because an undefined
        // value deletes the key.
        for (const char *key : {"description", "vendor", "reference"})
            row.insert(QLatin1String(key), in.value(QLatin1String(key)));
        // For a paid record the asset, dates, status, cost and account keep their stored values,
        // and what was sent for them is ignored without an error. Changing them would make the
        // record disagree with its transaction.
        if (!locked) {
            for (const char *key : {"asset", "scheduled_date", "completed_date", "status",
                                    "currency", "money_account"})
                row.insert(QLatin1String(key), in.value(QLatin1String(key)));
            row.insert("cost", money(num(in.value("cost"))));
            // payIfDue() would silently leave such a record unpaid, so the missing account is
            // reported here first. `row` is still a local copy, so returning at this point stores
            // nothing.
            if (row.value("status").toString() == "COMPLETED" &&
                num(in.value("cost")).isPositive() && idOf(in.value("money_account")) <= 0)
                return DemoServer::reply(
                    res, 400,
                    QJsonObject{{"money_account",
                                 errorList("Select the money account paying this maintenance.")}});
            // Must stay ahead of putRow(), so that the transaction id, and with it the lock, is
            // saved together with the record.
            payIfDue(server, row, business);
        }
        row = server.putRow(kMaintenance, row);
        // The asset's number and name are added for the reply after the record has been stored, so
        // they do not end up in the table.
        DemoServer::reply(res, existing ? 200 : 201, maintenanceRow(server, row));
    };
    server.post("/api/asset-maintenance/",
                [saveMaintenance](const httplib::Request &req, httplib::Response &res) {
                    saveMaintenance(req, res, std::nullopt);
                });
    server.patch("/api/asset-maintenance/(\\d+)/",
                 [&server, saveMaintenance](const httplib::Request &req, httplib::Response &res) {
                     const auto row = server.row(kMaintenance, captured(req));
                     if (!row) return DemoServer::replyDetail(res, 404, "Not found.");
                     saveMaintenance(req, res, row);
                 });

    // Physical counts.
    server.get(
        "/api/asset-counts/", [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            QJsonArray rows;
            for (const QJsonValue &v : businessRows(server, kCounts, idOf(user->value("business"))))
                rows.append(withCount(server, v.toObject()));
            DemoServer::replyPage(req, res, rows, 100);
        });
    // A count moves from DRAFT through COUNTING and REVIEW to APPROVED, one step per call, and no
    // step here leads back.
    server.post(
        "/api/asset-counts/(\\d+)/(populate|submit|approve)/",
        [&server](const httplib::Request &req, httplib::Response &res) {
            const auto user = server.requireAuth(req, res);
            if (!user) return;
            auto count = server.row(kCounts, captured(req));
            if (!count || idOf(count->value("business")) != idOf(user->value("business")))
                return DemoServer::replyDetail(res, 404, "Not found.");
            const std::string step = req.matches[2];
            const QString status = count->value("status").toString();
            if (step == "populate") {
                if (status != "DRAFT" && status != "COUNTING")
                    return DemoServer::replyDetail(res, 400, "This count is closed.");
                // Fills an empty count alone, so populating again while counting keeps the
                // observations made so far. It also means that assets added to the branch later do
                // not join a count that has items.
                if (count->value("items").toArray().isEmpty())
                    count->insert("items",
                                  countItems(server, idOf(count->value("business")),
                                             idOf(count->value("branch")), nextItemId(server)));
                count->insert("status", "COUNTING");
            } else if (step == "submit") {
                if (status != "COUNTING")
                    return DemoServer::replyDetail(res, 400,
                                                   "Only counts being counted can be submitted.");
                // Ends the counting: from here the item update refuses changes, so what is
                // reviewed is what gets approved.
                count->insert("status", "REVIEW");
            } else {
                if (status != "REVIEW")
                    return DemoServer::replyDetail(res, 400,
                                                   "Only counts in review can be approved.");
                count->insert("status", "APPROVED");
                // Approval carries the findings over to the assets. Items that were not observed
                // change nothing, so a missing asset keeps its status and location and has to be
                // dealt with by a lifecycle action. The observed custodian and the note stay in
                // the count.
                for (const QJsonValue &v : count->value("items").toArray()) {
                    const QJsonObject item = v.toObject();
                    if (!item.value("observed").toBool()) continue;
                    auto a = server.row(kAssets, idOf(item.value("asset")));
                    if (!a) continue;
                    // An empty condition or location means that the counter recorded none, so the
                    // asset keeps its own value and is not blanked.
                    if (!item.value("condition").toString().isEmpty())
                        a->insert("condition", item.value("condition"));
                    if (!item.value("observed_location").toString().trimmed().isEmpty())
                        a->insert("location", item.value("observed_location"));
                    server.putRow(kAssets, *a);
                }
            }
            // The count is stored first, and the totals are added just to the reply.
            DemoServer::reply(res, 200, withCount(server, server.putRow(kCounts, *count)));
        });
    server.patch("/api/asset-count-items/(\\d+)/", [&server](const httplib::Request &req,
                                                             httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        const auto body = DemoServer::jsonBody(req, res);
        if (!body) return;
        const qint64 id = captured(req);
        // A reference to the table itself, since items are changed in place inside their count and
        // have no table that putRow() could address.
        QJsonArray &counts = server.table(kCounts);
        for (qsizetype c = 0; c < counts.size(); ++c) {
            QJsonObject count = counts.at(c).toObject();
            QJsonArray items = count.value("items").toArray();
            for (qsizetype i = 0; i < items.size(); ++i) {
                QJsonObject item = items.at(i).toObject();
                if (idOf(item.value("id")) != id) continue;
                // Items may change just while their count is in COUNTING; this keeps reviewed and
                // approved results fixed.
                if (count.value("status").toString() != "COUNTING")
                    return DemoServer::replyDetail(res, 400, "This count is not being counted.");
                const QJsonObject in = body->toObject();
                // Lays the sent fields over the item, so a request may carry just what changed,
                // for example `observed` alone, and keep the condition and note.
                for (auto it = in.begin(); it != in.end(); ++it)
                    item.insert(it.key(), it.value());
                // Item, list and count are copies taken from one another, so the change has to be
                // written back from the inside out. Leaving out one of the three assignments would
                // lose it while the reply still showed it.
                items[i] = item;
                count.insert("items", items);
                counts[c] = count;
                // Item ids are unique over all counts, so the search can stop at the first match.
                return DemoServer::reply(res, 200, item);
            }
        }
        DemoServer::replyDetail(res, 404, "Not found.");
    });

    // The asset journal.
    server.get("/api/asset-journal-entries/", [&server](const httplib::Request &req,
                                                        httplib::Response &res) {
        const auto user = server.requireAuth(req, res);
        if (!user) return;
        DemoServer::replyPage(req, res,
                              businessRows(server, kJournal, idOf(user->value("business"))), 200);
    });
}

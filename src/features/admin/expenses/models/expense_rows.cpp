/*
 * Reads loosely typed JSON expense rows and derives what a list of them shows: order, page bounds,
 * permitted actions, labels, sums, accent colours and a CSV text. Field access goes through a few
 * tolerant readers, so a missing or malformed field ends as a default value, not an error. Sorting
 * and the export share one date order made of small keys that point back into the row list. The
 * label rules are templates that take the id lookup as a parameter: the single-row functions scan
 * the lookups, while the export passes tables built once, and both arrive at the same labels. No
 * state is kept between calls.
 */
#include "features/admin/expenses/models/expense_rows.h"

#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/expenses/expenses_palette.h"
#include "shared/data/tillora_money_accounts.h"

#include <QHash>

#include <algorithm>

namespace mirvanto::expense_rows {

// A JSON number loses its fraction (12.9 gives 12), while text has to be a whole number once
// trimmed: "12" reads, "12.5" gives nothing. Callers that must tell "no id" from id 0 use this one
// and not asInt.
std::optional<qint64> intOrNull(const QJsonValue &v)
{
    if (v.isDouble()) return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = lenient::textForm(v).trimmed().toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

// Unreadable values become 0, which the account and source lookups here treat as "no id".
qint64 asInt(const QJsonValue &v)
{
    return intOrNull(v).value_or(0);
}

// Text other than the three known sources comes back lower-cased as it is, and then isMoney,
// isService and isProduct are all false.
QString sourceOf(const QJsonObject &row)
{
    const QString s =
        lenient::toTrimmedString(row.value(QStringLiteral("_expense_source"))).toLower();
    return s.isEmpty() ? QStringLiteral("money") : s;
}

bool isMoney(const QJsonObject &row)
{
    return sourceOf(row) == QStringLiteral("money");
}

bool isService(const QJsonObject &row)
{
    return sourceOf(row) == QStringLiteral("service");
}

bool isProduct(const QJsonObject &row)
{
    return sourceOf(row) == QStringLiteral("product");
}

qint64 sourceId(const QJsonObject &row)
{
    const qint64 source = asInt(row.value(QStringLiteral("_source_id")));
    return source > 0 ? source : asInt(row.value(QStringLiteral("id")));
}

bool productHasLines(const QJsonObject &row)
{
    const QJsonValue lines = row.value(QStringLiteral("lines"));
    return lines.isArray() && !lines.toArray().isEmpty();
}

QString statusOf(const QJsonObject &row)
{
    return lenient::toTrimmedString(row.value(QStringLiteral("status"))).toUpper();
}

namespace {

// A row's place in the date order: its date and id read once, not at every comparison.
struct DateKey
{
    QString date;
    qint64 id = 0;
    // Position in the list the keys were made from; it holds only as long as that list is not
    // reordered or changed.
    qsizetype index = 0;
};

// Gives the order without moving a row: sortedByDate and csvText both walk these keys, so the
// export lines follow the same order as the sorted list.
QList<DateKey> dateOrder(const QList<QJsonObject> &rows)
{
    QList<DateKey> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys.push_back({lenient::textForm(rows.at(i).value(QLatin1String("expense_date"))),
                        asInt(rows.at(i).value(QLatin1String("id"))), i});
    // Dates compare as text, which matches calendar order for the "yyyy-MM-dd" form; an empty date
    // comes last. The sort is stable, so rows equal in both date and id stay in the order they
    // were given.
    std::stable_sort(keys.begin(), keys.end(), [](const DateKey &a, const DateKey &b) {
        const int dates = a.date.compare(b.date);
        return dates != 0 ? dates > 0 : a.id > b.id;
    });
    return keys;
}

} // namespace

QList<QJsonObject> sortedByDate(QList<QJsonObject> rows)
{
    const QList<DateKey> keys = dateOrder(rows);
    QList<QJsonObject> sorted;
    sorted.reserve(rows.size());
    // Read through a const list: rows the caller still holds are shared, not copied out of a
    // detached list first.
    for (const DateKey &key : keys)
        sorted.push_back(std::as_const(rows).at(key.index));
    return sorted;
}

// The page asked for may be out of range, as after a deletion or a narrower filter: it is pulled
// back to the nearest existing page. With 23 rows, page 9 becomes page 3 and the slice is 20 to
// 23.
ExpensePageSlice pageSlice(int rowCount, int page)
{
    ExpensePageSlice s;
    s.total = rowCount;
    // Rounds up, so 21 rows make 3 pages. No rows still make one page, with start and end both 0,
    // and the clamp of the page below needs that lower bound of 1.
    s.pageCount = std::clamp((rowCount + kPageSize - 1) / kPageSize, 1, 999999);
    s.page = std::clamp(page, 1, s.pageCount);
    s.start = (s.page - 1) * kPageSize;
    s.end = std::min(rowCount, s.page * kPageSize);
    return s;
}

QList<int> pageWindow(int page, int pageCount)
{
    const int count = std::min(pageCount, 5);
    // Puts the current page in the middle once it is past the third: page 4 of 9 gives 2 to 6.
    int first = page > 3 ? page - 2 : 1;
    // Near the end the window moves back so that it stays full: page 7 of 8 would start at 5 and
    // run to 9, so it starts at 4 and ends at 8.
    if (first + count - 1 > pageCount) first = pageCount - count + 1;
    QList<int> pages;
    for (int i = 0; i < count; ++i)
        pages << first + i;
    return pages;
}

// Drafts of money and product expenses can be edited; a service expense cannot, whatever the
// user's access.
bool canEdit(const QJsonObject &row, const ExpensesAccess &access)
{
    return statusOf(row) == QStringLiteral("DRAFT") && access.canEdit() && !isService(row);
}

// A product draft needs at least one line before it can be approved; money and service drafts need
// only the status and the access.
bool canApprove(const QJsonObject &row, const ExpensesAccess &access)
{
    if (statusOf(row) != QStringLiteral("DRAFT") || !access.canApprove()) return false;
    return !isProduct(row) || productHasLines(row);
}

// The reverse of the line rule in canApprove: a product draft can be deleted only while it has no
// lines, so approval and deletion are not both open for the same product row. There is no separate
// approval to ask for here: deleting goes by the edit access.
bool canDelete(const QJsonObject &row, const ExpensesAccess &access)
{
    if (statusOf(row) != QStringLiteral("DRAFT") || !access.canEdit()) return false;
    return !isProduct(row) || !productHasLines(row);
}

// Empty only when there is no account at all; an existing one gets at least "Account " and its id.
// payFromLabelWith relies on this to tell a missing account from a nameless one.
QString accountName(const std::optional<QJsonObject> &account)
{
    if (!account) return {};
    for (const char *key : {"name", "label", "code"}) {
        const QJsonValue v = account->value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        const QString text = lenient::textForm(v).trimmed();
        if (!text.isEmpty()) return text;
        // Only a missing or null key passes on to the next one. A key that is present but blank
        // ends the search: a blank "name" with the label "Cash" and id 7 gives "Account 7".
        break;
    }
    return QStringLiteral("Account ") +
           QString::number(asInt(account->value(QStringLiteral("id"))));
}

std::optional<QJsonObject> accountById(const ExpenseLookups &lookups, const QJsonValue &id)
{
    const qint64 wanted = asInt(id);
    // Unreadable ids arrive as 0; without this check they would match an account whose own id is
    // unreadable too.
    if (wanted <= 0) return std::nullopt;
    for (const QJsonObject &account : lookups.accounts)
        if (asInt(account.value(QStringLiteral("id"))) == wanted) return account;
    return std::nullopt;
}

QString categoryNameById(const ExpenseLookups &lookups, const QJsonValue &id)
{
    const std::optional<qint64> wanted = intOrNull(id);
    // Has to come before the loop: two empty optionals compare equal, so a missing id would
    // otherwise match a category without a readable id.
    if (!wanted) return {};
    for (const QJsonObject &category : lookups.categories) {
        if (intOrNull(category.value(QStringLiteral("id"))) != wanted) continue;
        const QString name = lenient::toTrimmedString(category.value(QStringLiteral("name")));
        // A nameless match does not end the search, since a later category with the same id may
        // carry the name. If none does, the result is the same "Category 7" as for an unknown id.
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("Category ") + QString::number(*wanted);
}

namespace {

// The labels below with the lookup by id left to the caller: the lookups scanned for one row,
// or names gathered once for a whole export.
template <typename CategoryName>
QString categoryLabelWith(const QJsonObject &row, const CategoryName &nameById)
{
    const QString name = lenient::toTrimmedString(row.value(QLatin1String("category_name")));
    if (!name.isEmpty()) return name;
    const QJsonValue category = row.value(QLatin1String("category"));
    if (category.isObject()) {
        const QJsonObject object = category.toObject();
        const QString own = lenient::toTrimmedString(object.value(QLatin1String("name")));
        if (!own.isEmpty()) return own;
        // Inside a category object the id is the last resort, after the row's "category_name" and
        // the object's own name. A category that is not an object is itself taken as the id below.
        return nameById(object.value(QLatin1String("id")));
    }
    return nameById(category);
}

// nameById must return an empty text for an unknown account; that is what turns into "-".
template <typename AccountName>
QString payFromLabelWith(const QJsonObject &row, const AccountName &nameById)
{
    const QString name = lenient::toTrimmedString(row.value(QLatin1String("pay_from_name")));
    if (!name.isEmpty()) return name;
    const QString account = nameById(row.value(QLatin1String("pay_from")));
    return account.isEmpty() ? QStringLiteral("-") : account;
}

template <typename CategoryName>
QString descriptionWith(const QJsonObject &row, const CategoryName &nameById)
{
    const QString vendor = lenient::toTrimmedString(row.value(QLatin1String("vendor")));
    return vendor.isEmpty() ? categoryLabelWith(row, nameById) : vendor;
}

} // namespace

QString categoryLabel(const QJsonObject &row, const ExpenseLookups &lookups)
{
    return categoryLabelWith(
        row, [&lookups](const QJsonValue &id) { return categoryNameById(lookups, id); });
}

QString payFromLabel(const QJsonObject &row, const ExpenseLookups &lookups)
{
    return payFromLabelWith(
        row, [&lookups](const QJsonValue &id) { return accountName(accountById(lookups, id)); });
}

QString description(const QJsonObject &row, const ExpenseLookups &lookups)
{
    return descriptionWith(
        row, [&lookups](const QJsonValue &id) { return categoryNameById(lookups, id); });
}

QString currencyOf(const QJsonObject &row, const ExpenseLookups &lookups)
{
    const QString code = lenient::toTrimmedString(row.value(QStringLiteral("currency"))).toUpper();
    return code.isEmpty() ? lookups.baseCurrency : code;
}

Decimal nativeAmount(const QJsonObject &row)
{
    return lenient::toDecimalStrippingCommas(row.value(QStringLiteral("amount")));
}

// The total takes in rows of every status, drafts included. A status other than DRAFT or APPROVED
// counts in neither of the two, so drafts and approved together can be less than count.
ExpenseKeyFigures keyFigures(const QList<QJsonObject> &rows, const ExpensesCurrencyData &money)
{
    ExpenseKeyFigures k;
    k.count = int(rows.size());
    for (const QJsonObject &row : rows) {
        const QString status = statusOf(row);
        if (status == QStringLiteral("DRAFT")) ++k.drafts;
        if (status == QStringLiteral("APPROVED")) ++k.approved;
        // A row without a base figure is counted apart and not added as 0, so the total can be
        // shown as incomplete.
        if (const auto base = money.baseAmountOfRow(row))
            k.total += *base;
        else
            ++k.withoutBase;
    }
    return k;
}

// Compares exactly, so the status has to be in upper case, as statusOf gives it.
QColor statusAccent(const QString &status, const QColor &muted)
{
    if (status == QStringLiteral("APPROVED")) return theme_role::success();
    if (status == QStringLiteral("DRAFT")) return theme_role::warning();
    return muted;
}

// Matches parts of words, and the first hit wins, so the order of the tests matters: "Office
// equipment" gets the office accent, not the equipment one.
QColor categoryAccent(const QString &label)
{
    const QString l = label.trimmed().toLower();
    if (l.contains(QStringLiteral("meal")) || l.contains(QStringLiteral("food")))
        return expenses_palette::mealsAccent();
    if (l.contains(QStringLiteral("transport")) || l.contains(QStringLiteral("taxi")))
        return expenses_palette::transportAccent();
    if (l.contains(QStringLiteral("office")) || l.contains(QStringLiteral("suppl")))
        return expenses_palette::officeAccent();
    if (l.contains(QStringLiteral("equipment"))) return expenses_palette::equipmentAccent();
    return expenses_palette::otherCategoryAccent();
}

namespace {

bool isFormulaSign(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('@');
}

// Appends the cell of csvCell. Most cells hold none of "\r", "\n", "\"" and ",": they go out
// as they are, after the guard's "'" where one is due.
void appendCsvCell(QString &out, const QString &text, bool fromServer)
{
    const auto special = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u',' || u == u'"' || u == u'\n' || u == u'\r';
    };
    if (std::none_of(text.cbegin(), text.cend(), special)) {
        // A lone sign ("-" for no account) runs nothing and stays as it is.
        if (fromServer && text.size() > 1 && isFormulaSign(text.front())) out += QLatin1Char('\'');
        out += text;
        return;
    }
    QString t = text;
    // Pairs go first: if the lone "\r" were replaced before them, each "\r\n" would turn into two
    // line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Must happen before the cell is wrapped in quotes, while the first character is still that of
    // the text: =A1,B1 becomes '=A1,B1 and is then quoted for its comma.
    if (fromServer && t.size() > 1 && isFormulaSign(t.front())) t.prepend(QLatin1Char('\''));
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) ||
        t.contains(QLatin1Char('\n'))) {
        out += QLatin1Char('"');
        out += t;
        out += QLatin1Char('"');
    } else {
        out += t;
    }
}

// The names that rows point at by id, gathered once for an export: what categoryNameById and
// accountName(accountById(...)) give, without scanning the lookups for every row.
class LookupNames
{
public:
    explicit LookupNames(const ExpenseLookups &lookups)
    {
        for (const QJsonObject &category : lookups.categories) {
            const std::optional<qint64> id = intOrNull(category.value(QLatin1String("id")));
            // The first category of the id with a name counts.
            if (!id || m_categories.contains(*id)) continue;
            const QString name = lenient::toTrimmedString(category.value(QLatin1String("name")));
            if (!name.isEmpty()) m_categories.insert(*id, name);
        }
        for (const QJsonObject &account : lookups.accounts) {
            const qint64 id = asInt(account.value(QLatin1String("id")));
            // The first account of an id wins, as in accountById; ids of 0 or below are left out,
            // so account() gives an empty text for them.
            if (id > 0 && !m_accounts.contains(id)) m_accounts.insert(id, accountName(account));
        }
    }

    QString category(const QJsonValue &id) const
    {
        const std::optional<qint64> wanted = intOrNull(id);
        if (!wanted) return {};
        const auto it = m_categories.constFind(*wanted);
        if (it != m_categories.constEnd()) return it.value();
        return QStringLiteral("Category ") + QString::number(*wanted);
    }

    QString account(const QJsonValue &id) const { return m_accounts.value(asInt(id)); }

private:
    QHash<qint64, QString> m_categories;
    QHash<qint64, QString> m_accounts;
};

} // namespace

QString csvCell(const QString &text, bool fromServer)
{
    QString out;
    appendCsvCell(out, text, fromServer);
    return out;
}

// Rows may come in any order: they are numbered and written newest first. The vendor-or-category
// rule of descriptionWith is repeated in the loop so that the category label, needed for two
// cells, is worked out once per row.
QString csvText(const QList<QJsonObject> &rows, const ExpenseLookups &lookups,
                const ExpensesCurrencyData &money)
{
    const QString headings[] = {QStringLiteral("No"),
                                QStringLiteral("Date"),
                                QStringLiteral("Description"),
                                QStringLiteral("Category"),
                                QStringLiteral("Account"),
                                money.columnLabel(QStringLiteral("Amount")),
                                money.columnLabel(QStringLiteral("Native")),
                                QStringLiteral("Status")};
    QString out;
    // About a hundred characters a line: the text seldom has to grow on the way.
    out.reserve((rows.size() + 1) * 100);
    for (const QString &heading : headings) {
        if (&heading != headings) out += QLatin1Char(',');
        appendCsvCell(out, heading, false);
    }
    out += QLatin1Char('\n');

    const LookupNames names(lookups);
    const auto categoryOf = [&names](const QJsonValue &id) { return names.category(id); };
    const auto accountOf = [&names](const QJsonValue &id) { return names.account(id); };
    const QString baseLabel = money.baseCurrencyLabel();
    int number = 0;
    for (const DateKey &key : dateOrder(rows)) {
        const QJsonObject &row = rows.at(key.index);
        const QString category = categoryLabelWith(row, categoryOf);
        const QString vendor = lenient::toTrimmedString(row.value(QLatin1String("vendor")));
        const auto base = money.baseAmountOfRow(row);
        // Without a base figure the cell stays empty, not 0; the native amount is still written.
        const QString baseText = base ? money.money(base->toText(), baseLabel) : QString();
        // A row in the base currency has one text for both amount columns: it is made once.
        const Decimal native = nativeAmount(row);
        const QString nativeCode = currencyOf(row, lookups);
        // Equal amounts alone are not enough to share the text: 10 in another currency may also be
        // 10 in the base, and would then carry the wrong currency.
        const QString nativeText = base && *base == native && nativeCode == baseLabel
                                       ? baseText
                                       : money.money(native.toText(), nativeCode);
        out += QString::number(++number);
        out += QLatin1Char(',');
        appendCsvCell(out, key.date, true);
        out += QLatin1Char(',');
        appendCsvCell(out, vendor.isEmpty() ? category : vendor, true);
        out += QLatin1Char(',');
        appendCsvCell(out, category, true);
        out += QLatin1Char(',');
        appendCsvCell(out, payFromLabelWith(row, accountOf), true);
        out += QLatin1Char(',');
        // Both amount cells go without the formula guard, so no "'" is put before a leading minus.
        appendCsvCell(out, baseText, false);
        out += QLatin1Char(',');
        appendCsvCell(out, nativeText, false);
        out += QLatin1Char(',');
        appendCsvCell(out, statusOf(row), true);
        out += QLatin1Char('\n');
    }
    return out;
}

// A range starting on 5 March 2024 gives "expenses_20240305.csv"; an invalid date formats as empty
// text and leaves "expenses_.csv".
QString csvFileName(const QDate &from)
{
    return QStringLiteral("expenses_") + from.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".csv");
}

} // namespace mirvanto::expense_rows

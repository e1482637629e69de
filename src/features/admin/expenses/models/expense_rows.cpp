#include "features/admin/expenses/models/expense_rows.h"

#include "core/utils/lenient.h"
#include "shared/data/tillora_money_accounts.h"

#include <algorithm>

namespace mirvanto::expense_rows {

std::optional<qint64> intOrNull(const QJsonValue &v)
{
    if (v.isDouble()) return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = lenient::textForm(v).trimmed().toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

qint64 asInt(const QJsonValue &v)
{
    return intOrNull(v).value_or(0);
}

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

QList<QJsonObject> sortedByDate(QList<QJsonObject> rows)
{
    // Each row's date and id read once, not at every comparison.
    struct Key
    {
        QString date;
        qint64 id = 0;
        qsizetype index = 0;
    };
    QList<Key> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys.push_back({lenient::textForm(rows.at(i).value(QStringLiteral("expense_date"))),
                        asInt(rows.at(i).value(QStringLiteral("id"))), i});
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.date != b.date) return a.date > b.date;
        return a.id > b.id;
    });
    QList<QJsonObject> sorted;
    sorted.reserve(rows.size());
    for (const Key &key : keys)
        sorted.push_back(std::move(rows[key.index]));
    return sorted;
}

ExpensePageSlice pageSlice(int rowCount, int page)
{
    ExpensePageSlice s;
    s.total = rowCount;
    s.pageCount = std::clamp((rowCount + kPageSize - 1) / kPageSize, 1, 999999);
    s.page = std::clamp(page, 1, s.pageCount);
    s.start = (s.page - 1) * kPageSize;
    s.end = std::min(rowCount, s.page * kPageSize);
    return s;
}

QList<int> pageWindow(int page, int pageCount)
{
    const int count = std::min(pageCount, 5);
    int first = page > 3 ? page - 2 : 1;
    if (first + count - 1 > pageCount) first = pageCount - count + 1;
    QList<int> pages;
    for (int i = 0; i < count; ++i)
        pages << first + i;
    return pages;
}

bool canEdit(const QJsonObject &row, const ExpensesAccess &access)
{
    return statusOf(row) == QStringLiteral("DRAFT") && access.canEdit() && !isService(row);
}

bool canApprove(const QJsonObject &row, const ExpensesAccess &access)
{
    if (statusOf(row) != QStringLiteral("DRAFT") || !access.canApprove()) return false;
    return !isProduct(row) || productHasLines(row);
}

bool canDelete(const QJsonObject &row, const ExpensesAccess &access)
{
    if (statusOf(row) != QStringLiteral("DRAFT") || !access.canEdit()) return false;
    return !isProduct(row) || !productHasLines(row);
}

QString accountName(const std::optional<QJsonObject> &account)
{
    if (!account) return {};
    for (const char *key : {"name", "label", "code"}) {
        const QJsonValue v = account->value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        const QString text = lenient::textForm(v).trimmed();
        if (!text.isEmpty()) return text;
        break;
    }
    return QStringLiteral("Account ") +
           QString::number(asInt(account->value(QStringLiteral("id"))));
}

std::optional<QJsonObject> accountById(const ExpenseLookups &lookups, const QJsonValue &id)
{
    const qint64 wanted = asInt(id);
    if (wanted <= 0) return std::nullopt;
    for (const QJsonObject &account : lookups.accounts)
        if (asInt(account.value(QStringLiteral("id"))) == wanted) return account;
    return std::nullopt;
}

QString categoryNameById(const ExpenseLookups &lookups, const QJsonValue &id)
{
    const std::optional<qint64> wanted = intOrNull(id);
    if (!wanted) return {};
    for (const QJsonObject &category : lookups.categories) {
        if (intOrNull(category.value(QStringLiteral("id"))) != wanted) continue;
        const QString name = lenient::toTrimmedString(category.value(QStringLiteral("name")));
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("Category ") + QString::number(*wanted);
}

QString categoryLabel(const QJsonObject &row, const ExpenseLookups &lookups)
{
    const QString name = lenient::toTrimmedString(row.value(QStringLiteral("category_name")));
    if (!name.isEmpty()) return name;
    const QJsonValue category = row.value(QStringLiteral("category"));
    if (category.isObject()) {
        const QString own =
            lenient::toTrimmedString(category.toObject().value(QStringLiteral("name")));
        if (!own.isEmpty()) return own;
        return categoryNameById(lookups, category.toObject().value(QStringLiteral("id")));
    }
    return categoryNameById(lookups, category);
}

QString payFromLabel(const QJsonObject &row, const ExpenseLookups &lookups)
{
    const QString name = lenient::toTrimmedString(row.value(QStringLiteral("pay_from_name")));
    if (!name.isEmpty()) return name;
    const QString account =
        accountName(accountById(lookups, row.value(QStringLiteral("pay_from"))));
    return account.isEmpty() ? QStringLiteral("-") : account;
}

QString description(const QJsonObject &row, const ExpenseLookups &lookups)
{
    const QString vendor = lenient::toTrimmedString(row.value(QStringLiteral("vendor")));
    return vendor.isEmpty() ? categoryLabel(row, lookups) : vendor;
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

ExpenseKeyFigures keyFigures(const QList<QJsonObject> &rows, const ExpensesCurrencyData &money)
{
    ExpenseKeyFigures k;
    k.count = int(rows.size());
    for (const QJsonObject &row : rows) {
        const QString status = statusOf(row);
        if (status == QStringLiteral("DRAFT")) ++k.drafts;
        if (status == QStringLiteral("APPROVED")) ++k.approved;
        if (const auto base = money.baseAmountOfRow(row))
            k.total += *base;
        else
            ++k.withoutBase;
    }
    return k;
}

QColor statusAccent(const QString &status, const QColor &muted)
{
    if (status == QStringLiteral("APPROVED")) return QColor(0x16A34A);
    if (status == QStringLiteral("DRAFT")) return QColor(0xF59E0B);
    return muted;
}

QColor categoryAccent(const QString &label)
{
    const QString l = label.trimmed().toLower();
    if (l.contains(QStringLiteral("meal")) || l.contains(QStringLiteral("food")))
        return QColor(0xB7791F);
    if (l.contains(QStringLiteral("transport")) || l.contains(QStringLiteral("taxi")))
        return QColor(0x6D4AFF);
    if (l.contains(QStringLiteral("office")) || l.contains(QStringLiteral("suppl")))
        return QColor(0x2B6CB0);
    if (l.contains(QStringLiteral("equipment"))) return QColor(0xC05621);
    return QColor(0x087F5B);
}

QString csvCell(const QString &text, bool fromServer)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A lone sign ("-" for no account) runs nothing and stays as it is.
    if (fromServer && t.size() > 1) {
        const QChar first = t.front();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
            first == QLatin1Char('@'))
            t.prepend(QLatin1Char('\''));
    }
    t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) ||
        t.contains(QLatin1Char('\n')))
        t = QLatin1Char('"') + t + QLatin1Char('"');
    return t;
}

QString csvText(const QList<QJsonObject> &rows, const ExpenseLookups &lookups,
                const ExpensesCurrencyData &money)
{
    QString out;
    const QStringList headings{QStringLiteral("No"),
                               QStringLiteral("Date"),
                               QStringLiteral("Description"),
                               QStringLiteral("Category"),
                               QStringLiteral("Account"),
                               money.columnLabel(QStringLiteral("Amount")),
                               money.columnLabel(QStringLiteral("Native")),
                               QStringLiteral("Status")};
    QStringList cells;
    for (const QString &h : headings)
        cells << csvCell(h, false);
    out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    int number = 0;
    for (const QJsonObject &row : sortedByDate(rows)) {
        cells.clear();
        const QString category = categoryLabel(row, lookups);
        const auto base = money.baseAmountOfRow(row);
        cells << QString::number(++number)
              << csvCell(lenient::textForm(row.value(QStringLiteral("expense_date"))))
              << csvCell(description(row, lookups)) << csvCell(category)
              << csvCell(payFromLabel(row, lookups))
              << csvCell(base ? money.money(base->toText(), money.baseCurrencyLabel()) : QString(),
                         false)
              << csvCell(money.money(nativeAmount(row).toText(), currencyOf(row, lookups)), false)
              << csvCell(statusOf(row));
        out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

QString csvFileName(const QDate &from)
{
    return QStringLiteral("expenses_") + from.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".csv");
}

} // namespace mirvanto::expense_rows

#pragma once

// Readers and rules of the combined expense rows of the list and the dashboard: their source,
// ids, labels, base amounts, order, the page windows, what a user may do with a row, the sums
// and the CSV export.

#include "core/money/decimal.h"
#include "features/admin/expenses/expenses_access.h"
#include "features/admin/expenses/expenses_currency.h"
#include "shared/data/tillora_currencies.h"

#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// What the list knows besides the rows: the lookups and the business's currencies.
struct ExpenseLookups
{
    QList<QJsonObject> categories;
    QList<QJsonObject> accounts; // active and inactive
    QString baseCurrency = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    QStringList enabledCurrencies = TilloraBusinessCurrencySettings::defaults().enabledCurrencies;
};

// The slice of rows one page shows.
struct ExpensePageSlice
{
    int page = 1;
    int start = 0; // index of the first row shown
    int end = 0;   // one past the last
    int total = 0;
    int pageCount = 1;
};

struct ExpenseKeyFigures
{
    int count = 0;
    Decimal total; // in the base currency
    int drafts = 0;
    int approved = 0;
    int withoutBase = 0; // rows left out of the total (no base figure or rate)
};

namespace expense_rows {

constexpr int kPageSize = 10;

std::optional<qint64> intOrNull(const QJsonValue &v);
qint64 asInt(const QJsonValue &v);
// "money", "service" or "product" ("money" when missing).
QString sourceOf(const QJsonObject &row);
bool isMoney(const QJsonObject &row);
bool isService(const QJsonObject &row);
bool isProduct(const QJsonObject &row);
// "_source_id" when above 0, else "id".
qint64 sourceId(const QJsonObject &row);
bool productHasLines(const QJsonObject &row);
// "status" trimmed and upper-cased.
QString statusOf(const QJsonObject &row);

// Later "expense_date" first, then the higher id.
QList<QJsonObject> sortedByDate(QList<QJsonObject> rows);
ExpensePageSlice pageSlice(int rowCount, int page);
// The page numbers of the pager (at most five around the current page).
QList<int> pageWindow(int page, int pageCount);

bool canEdit(const QJsonObject &row, const ExpensesAccess &access);
bool canApprove(const QJsonObject &row, const ExpensesAccess &access);
bool canDelete(const QJsonObject &row, const ExpensesAccess &access);

QString accountName(const std::optional<QJsonObject> &account);
std::optional<QJsonObject> accountById(const ExpenseLookups &lookups, const QJsonValue &id);
QString categoryNameById(const ExpenseLookups &lookups, const QJsonValue &id);
QString categoryLabel(const QJsonObject &row, const ExpenseLookups &lookups);
QString payFromLabel(const QJsonObject &row, const ExpenseLookups &lookups);
// The description shown: "vendor", else the category.
QString description(const QJsonObject &row, const ExpenseLookups &lookups);
// The row's currency as the list shows it: blank is the base; an enabled currency or one an
// active account holds stays; any other stays too (shown in its own currency, never relabelled
// as the base).
QString currencyOf(const QJsonObject &row, const ExpenseLookups &lookups);
// "amount", exact (0 when unreadable).
Decimal nativeAmount(const QJsonObject &row);

ExpenseKeyFigures keyFigures(const QList<QJsonObject> &rows, const ExpensesCurrencyData &money);

QColor statusAccent(const QString &status, const QColor &muted);
QColor categoryAccent(const QString &label);

// A CSV cell: line ends as "\n", quotes doubled, quoted when it holds ",", "\"" or "\n"; a text
// from the server that starts with "=", "+", "-" or "@" gets a leading "'" so a spreadsheet
// does not run it.
QString csvCell(const QString &text, bool fromServer = true);
// The whole export: the headings and one line per row, each line ending with "\n".
QString csvText(const QList<QJsonObject> &rows, const ExpenseLookups &lookups,
                const ExpensesCurrencyData &money);
// "expenses_yyyyMMdd.csv" of the range's first day.
QString csvFileName(const QDate &from);

} // namespace expense_rows

} // namespace mirvanto

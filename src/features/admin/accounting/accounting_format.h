#pragma once

#include "features/admin/accounting/accounting_json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The formatting of the accounting screens. Amounts are the server's decimal texts; a text that
// does not read as a number counts as 0.
namespace mirvanto::accounting_format {

// "#,##0.##": grouped, at most two decimals, trailing zeros dropped ("1,234.5", "-20").
QString amount(const QString &text);
// The base currency code, a blank and amount() ("USD 1,234.5").
QString money(const QString &text, const QString &base);
// value / sales x 100 with two decimals and "%"; "0.00%" when sales is 0.
QString percentOfSales(const QString &value, const QString &sales);
// "MMM d, yyyy", or "-" for none.
QString detailDate(const std::optional<QDateTime> &date);
QString detailDate(const QDate &date);
// "MMM d, yyyy h:mm a", or "-" for none.
QString detailDateTime(const std::optional<QDateTime> &date);
// Whether the number is above 0.
bool isPositive(const QString &text);
// Whether the number is below 0.
bool isNegative(const QString &text);
// "USD 1,250.5 | SLSH 300" in the map's order; "<base> 0" when empty.
QString currencyTotals(const AccountingAmountMap &totals, const QString &base);
// The name as it is when it has a non-blank character, else "-".
QString auditLabel(const std::optional<QString> &name);
// "Cash Drawers", "Safe / Vault", "Mobile Money"; any other code as it is.
QString accountTypeLabel(const QString &code);
// The chart's axis labels: 1.5M, 2.5K, 999, 9.5.
QString compactAmount(double x);
// The number of a decimal text, rounded to `decimals` and written with exactly that many.
QString fixedNumber(const QString &text, int decimals);
// The number of a decimal text as a double, for charts only.
double chartValue(const QString &text);
// Up to two upper-case initials ("lina omar" LO, "Omar" OM, "x" X); "--" for no name or "-".
QString initials(const QString &name);

} // namespace mirvanto::accounting_format

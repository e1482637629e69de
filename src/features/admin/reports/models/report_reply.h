#pragma once

// Readers of the report replies (GET reports/{key}/) and the text rules every report view
// shares. None of them fails on a wrong shape: lists are read only when they are lists (their
// non-object elements dropped), objects only when they are objects, numbers leniently (text or
// number, no thousands separators; unreadable or absent is 0). The owner's dashboard reads the
// same replies through these.

#include "core/money/decimal.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

namespace report_reply {

// The object elements of a list, in order; anything else gives none.
QList<QJsonObject> asRows(const QJsonValue &value);
// The object, or an empty one.
QJsonObject asMap(const QJsonValue &value);
// Each element of a list as text (null as empty); anything else gives none.
QStringList asStringList(const QJsonValue &value);
// A value's own text: a text as it is, a number without a trailing ".0"; null/absent empty.
QString textOf(const QJsonValue &value);

// The row key of a column label: trimmed, lower-cased, "&" as "and", every run of other
// characters than a-z and 0-9 as one "_", no "_" at either end ("Amount (USD)" -> amount_usd).
QString fieldKey(const QString &label);
// Whether a column of this field key holds money.
bool looksLikeMoneyColumn(const QString &key);
bool isCompactMoneyColumn(const QString &label);

// A number or numeric text (spaces around allowed, no thousands separators); 0 otherwise.
Decimal numValue(const QJsonValue &value);
// The value of the summary item whose label equals `key` (any case); else of the first whose
// label holds `key` where a word starts ("Total current assets" for "current assets", never
// "Non-current assets"); else 0.
Decimal summaryValue(const QList<QJsonObject> &summary, const QString &key);
// One decimal and "%": "12.3%", "-4.0%".
QString percent(Decimal value);
// "2024-03-05".
QString shortDate(const QDate &date);
// Two decimals, no grouping, "-" for negatives; unreadable is 0.00.
QString plainAmount(const QJsonValue &value);
// The money text used before the display settings are loaded: "1234.50$" for USD,
// "1234.50ETB" for another code, the plain amount for none.
QString fallbackMoneyText(const QJsonValue &value, const QString &code);

// The money text of a base-currency amount, through the display data once it is loaded.
QString money(const TilloraCurrencyDisplayData &data, Decimal amount);
QString money(const TilloraCurrencyDisplayData &data, const QJsonValue &value);
// money() of the absolute amount, in parentheses when it is below 0.
QString accountingMoney(const TilloraCurrencyDisplayData &data, const QJsonValue &value);
QString accountingMoney(const TilloraCurrencyDisplayData &data, Decimal amount);
// The text of one table cell: money columns through the display data (in the row's
// "currency" unless the column is a base-currency one), others as text.
QString cellText(const TilloraCurrencyDisplayData &data, const QJsonObject &row,
                 const QString &label);
// A column as cellText() reads it, worked out once for all its cells.
struct CellColumn
{
    QString label;
    QString key;
    // The key as Latin-1 (a key is of a-z, 0-9 and "_"), which a row is searched by faster.
    QByteArray latinKey;
    bool money = false;
    // A money column whose amounts are in the base currency whatever the row's currency (a
    // "_usd" key).
    bool base = false;
    // A column named for the business's base ("Amount (KES)"), whose amounts are base figures
    // as well.
    bool namesBase = false;
    // The business's base code as the display data gives it, else as the device last read it
    // (blank when neither knows it): read once for the column, not for each of its cells.
    QString baseCode;
    // How the display data writes the column's amounts in the base currency (a row without a
    // currency of its own), worked out once.
    TilloraCurrencyDisplayData::MoneyForm baseMoney;

    static CellColumn of(const QString &label, const TilloraCurrencyDisplayData &data);
};
QString cellText(const TilloraCurrencyDisplayData &data, const QJsonObject &row,
                 const CellColumn &column);

// Compact tables: the columns shown (at most seven, in the section's order), and per column
// its rank, base width in px and line count.
QStringList compactReportColumns(const QJsonObject &section);
int compactColumnPriority(const QString &label);
double compactColumnWidth(const QString &label);
int compactCellMaxLines(const QString &label);
// The width of a section popup on a screen `screenWidth` wide showing `columns`.
double reportPopupWidth(double screenWidth, const QStringList &columns);

// Icons (Material names) by section title, by report key.
QString financialDetailIcon(const QString &title);
QString reportIcon(const QString &key);

// Money-account types of the cash and bank report.
QString accountTypeLabel(const std::optional<QString> &type);
QString accountTypeIcon(const std::optional<QString> &type);

// A labelled amount found among supporting rows.
struct SupportingBalance
{
    QString label;
    Decimal amount;
};
// The row with the largest absolute value among the sections of `source` (a list of sections
// or one section) whose title holds `titleFilter` (any case; empty: every section). A row's
// value is the first non-zero of `valueKeys`, its label the first non-blank of `labelKeys`
// ("Detail" when none); of equal rows the first wins.
std::optional<SupportingBalance> largestSectionBalance(const QJsonValue &source,
                                                       const QString &titleFilter,
                                                       const QStringList &valueKeys,
                                                       const QStringList &labelKeys);
std::optional<SupportingBalance> largestSupportingBalance(const QList<QJsonObject> &sections);
// The supporting section that explains a financial-position line, by its caption.
std::optional<QJsonObject> financialPositionSupportSectionFor(const QString &caption,
                                                              const QList<QJsonObject> &sections);
// The detail rows behind statement row `index`: walking up to the block's heading.
QList<QJsonObject> statementDetailRowsFor(int index, const QList<QJsonObject> &rows);
// Whether a statement row shows an amount ("amount_usd" present and not blank).
bool hasStatementAmount(const QJsonObject &row);

} // namespace report_reply

} // namespace mirvanto

#pragma once

// The sales dashboard's reading of GET sales/dashboard/: the period and its query, the lenient
// readers every value passes through, the figure rules both layouts share and the money texts.
// The owner's dashboard reads the same reply.

#include "core/money/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace mirvanto {

struct TilloraCurrencyDisplayData;

namespace sales_dashboard {

enum class DashboardRangeType { month, custom };

// The shown period: a calendar month, or a custom range of days (both days set or none).
struct DashboardRange
{
    DashboardRangeType type = DashboardRangeType::month;
    QDate month; // the first day of the shown month
    std::optional<QDate> customStart;
    std::optional<QDate> customEnd;

    static DashboardRange currentMonth(const QDate &today = QDate::currentDate());
    QString monthParam() const;
    // "range" = "month" with "month", or "range" = "custom" with "start_date" and "end_date"
    // when both days are set.
    QUrlQuery query() const;
    // "March 2025", "2025-03-01 - 2025-03-15" or "Custom range".
    QString label() const;
};

// A map (other shapes: empty); the object elements of a list (others: empty maps; not a list:
// none); a number or numeric text (anything else: 0).
QJsonObject asMap(const QJsonValue &value);
QList<QJsonObject> asListOfMap(const QJsonValue &value);
Decimal asNum(const QJsonValue &value);
// The value under `key`, else under `fallback` when that key is absent or null.
QJsonValue eitherKey(const QJsonObject &row, const char *key, const char *fallback);

// The figures of one reply.
struct DashboardFigures
{
    QJsonObject sales;
    QJsonObject service;
    QJsonObject closing;
    QJsonObject productVsService;
    QJsonObject comparison;
    QList<QJsonObject> salesTrends;
    QList<QJsonObject> serviceTrends;
    QList<QJsonObject> moneyRows; // the money_breakdown rows with money activity
    QList<QJsonObject> topCustomers;
    QList<QJsonObject> topProducts;
    bool hasService = false;

    static DashboardFigures fromReply(const QJsonObject &reply);

    bool closingsExist() const;
    Decimal totalSales() const;
    Decimal collected() const;
    Decimal invoicePayments() const;
    Decimal debtPayments() const;
    Decimal outstanding() const;
    Decimal returns() const;
    Decimal invoiceCount() const;
    Decimal collectionRate() const;
    // Sales profit, with the service profit when there is service activity.
    Decimal profit() const;
    // Profit ÷ total sales × 100, or the server's margin when there are no sales.
    Decimal profitMargin() const;
    Decimal salesChange() const;
};

bool hasServiceData(const QJsonObject &service, const QList<QJsonObject> &rows);
bool hasMoneyActivity(const QJsonObject &row);
// The amount of a money row: "counted_native" when the row has that key, else
// "total_received_usd".
Decimal moneyRowAmount(const QJsonObject &row);
double safeProgress(Decimal value, Decimal maximum);
// 0 when the whole is 0 or less; else part ÷ whole × 100 held in 0..999.
Decimal safePercent(Decimal part, Decimal whole);
// One decimal and "%".
QString fmtPercent(Decimal value);
// A count in its plain number form: 5, 2.5.
QString plainNumber(Decimal value);

// Money texts: converted from the base currency (compact allowed); the base currency without
// conversion ("1,234.50USD"); an amount in its own currency ("7.00$", "3,500", "12.00KSh").
QString fmtMoney(const TilloraCurrencyDisplayData &data, Decimal amount);
QString fmtBaseMoney(const TilloraCurrencyDisplayData &data, Decimal amount);
QString fmtNativeMoney(const TilloraCurrencyDisplayData &data, Decimal amount, const QString &code);

// Money rows summed by currency (blank: the base currency), sorted by code.
QList<QPair<QString, Decimal>> currencyTotals(const TilloraCurrencyDisplayData &data,
                                              const QList<QJsonObject> &rows);

// The picture of a top-list row: the first key whose value is neither blank nor "null"; a value
// with a scheme is used as it is (the image cache then decides whether it may be fetched), a
// path is resolved against the API's base address.
std::optional<QUrl> topImageUrl(const QJsonObject &row, const QStringList &keys);

} // namespace sales_dashboard

} // namespace mirvanto

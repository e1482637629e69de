/*
 * Turns the chosen period into a request query and one dashboard reply into the figures and texts
 * the layouts show. DashboardFigures::fromReply splits the reply into sections once; the figure
 * methods then read those sections on demand through asNum, so a missing or malformed number shows
 * as 0 instead of stopping the page. Two facts steer the figures: hasService, set in fromReply,
 * decides what counts as profit, and a positive closing count moves the received money from the
 * sales summary to the session closings. The formatters and currencyTotals take the currency data
 * as an argument and hold no state.
 */
#include "features/admin/sales/dashboard/sales_dashboard_data.h"

#include "core/network/api_client.h"
#include "core/utils/lenient.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <map>

namespace mirvanto::sales_dashboard {

namespace {

const Decimal kHundred = Decimal::fromInt(100);

QString baseCode(const TilloraCurrencyDisplayData &data)
{
    // Codes are compared and used as keys in upper case, so " usd " becomes "USD"; a blank one
    // takes the code of default-constructed display data.
    const QString code = data.baseCurrency.trimmed().toUpper();
    return code.isEmpty() ? TilloraCurrencyDisplayData().baseCurrency : code;
}

// Exact to the last digit, halves away from zero; an unreadable figure counts as 0.
QString grouped(Decimal amount, int decimals)
{
    return (amount.isValid() ? amount : Decimal()).groupedFixed(decimals);
}

} // namespace

DashboardRange DashboardRange::currentMonth(const QDate &today)
{
    DashboardRange r;
    // Day 1 keeps the value a pure month: 2025-03-17 becomes 2025-03-01.
    r.month = QDate(today.year(), today.month(), 1);
    return r;
}

QString DashboardRange::monthParam() const
{
    return month.toString(QStringLiteral("yyyy-MM"));
}

QUrlQuery DashboardRange::query() const
{
    QUrlQuery q;
    if (type == DashboardRangeType::custom) {
        q.addQueryItem(QStringLiteral("range"), QStringLiteral("custom"));
        // The two dates go out together or not at all; with one missing the query still says
        // "custom" and carries no dates.
        if (customStart && customEnd) {
            q.addQueryItem(QStringLiteral("start_date"), customStart->toString(Qt::ISODate));
            q.addQueryItem(QStringLiteral("end_date"), customEnd->toString(Qt::ISODate));
        }
        return q;
    }
    q.addQueryItem(QStringLiteral("range"), QStringLiteral("month"));
    q.addQueryItem(QStringLiteral("month"), monthParam());
    return q;
}

QString DashboardRange::label() const
{
    // The C locale gives English month names whatever the user's system language is.
    if (type == DashboardRangeType::month)
        return QLocale::c().toString(month, QStringLiteral("MMMM yyyy"));
    if (customStart && customEnd)
        return customStart->toString(Qt::ISODate) + QStringLiteral(" - ") +
               customEnd->toString(Qt::ISODate);
    return QStringLiteral("Custom range");
}

QJsonObject asMap(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

QList<QJsonObject> asListOfMap(const QJsonValue &value)
{
    QList<QJsonObject> out;
    if (!value.isArray()) return out;
    // Elements that are not objects stay as empty maps, so the count and positions of the rows
    // match the reply: a list of one object and the number 5 gives two rows.
    for (const QJsonValue &item : value.toArray())
        out.push_back(asMap(item));
    return out;
}

Decimal asNum(const QJsonValue &value)
{
    // Both an unreadable value and an invalid Decimal end as 0, so sums built on this start from
    // valid numbers.
    const std::optional<Decimal> read = Decimal::fromJson(value);
    return read && read->isValid() ? *read : Decimal();
}

QJsonValue eitherKey(const QJsonObject &row, const char *key, const char *fallback)
{
    const QJsonValue v = row.value(QLatin1String(key));
    // Only an absent or null value falls through; a 0 or an empty text under the first key is
    // kept.
    if (!v.isUndefined() && !v.isNull()) return v;
    return row.value(QLatin1String(fallback));
}

bool hasServiceData(const QJsonObject &service, const QList<QJsonObject> &rows)
{
    if (asNum(service.value(QLatin1String("revenue_usd"))).isPositive()) return true;
    if (asNum(service.value(QLatin1String("expenses_usd"))).isPositive()) return true;
    // Profit counts when negative too, since a loss is also activity, while revenue and expenses
    // must be above 0.
    if (!asNum(service.value(QLatin1String("profit_usd"))).isZero()) return true;
    // The summary's count is cut to a whole number first, so 0.6 is no activity here, while a
    // trend row's 0.6 is.
    if (asNum(service.value(QLatin1String("usage_count"))).truncated(0).isPositive()) return true;
    for (const QJsonObject &row : rows) {
        if (asNum(row.value(QLatin1String("usage_count"))).isPositive()) return true;
        if (asNum(eitherKey(row, "revenue_usd", "revenue")).isPositive()) return true;
        if (asNum(eitherKey(row, "expenses_usd", "expenses")).isPositive()) return true;
        if (!asNum(eitherKey(row, "profit_usd", "profit")).isZero()) return true;
    }
    return false;
}

bool hasMoneyActivity(const QJsonObject &row)
{
    // One positive amount is enough; a row holding only zeros or negative amounts is inactive and
    // fromReply drops it.
    for (const char *key : {"counted_usd", "counted_native", "selected_sales_collected_usd",
                            "debt_collections_usd", "total_received_usd"})
        if (asNum(row.value(QLatin1String(key))).isPositive()) return true;
    return false;
}

Decimal moneyRowAmount(const QJsonObject &row)
{
    if (row.contains(QLatin1String("counted_native")))
        return asNum(row.value(QLatin1String("counted_native")));
    return asNum(row.value(QLatin1String("total_received_usd")));
}

double safeProgress(Decimal value, Decimal maximum)
{
    if (!maximum.isPositive()) return 0;
    const Decimal share = value / maximum;
    // Used as a bar's filled share, so it stays in 0..1: 30 of 120 gives 0.25, 150 of 100 gives 1,
    // and a negative value gives 0.
    return std::clamp(share.isValid() ? share.toDouble() : 0.0, 0.0, 1.0);
}

Decimal safePercent(Decimal part, Decimal whole)
{
    if (!whole.isPositive()) return {};
    // Multiplying before dividing keeps the digits a rounded quotient would lose. 50 of 2 is 2500,
    // held at 999; a negative part gives 0.
    const Decimal p = part * kHundred / whole;
    if (!p.isValid()) return {};
    return std::clamp(p, Decimal(), Decimal::fromInt(999));
}

QString fmtPercent(Decimal value)
{
    return value.fixed(1) + QLatin1Char('%');
}

QString plainNumber(Decimal value)
{
    return value.toText();
}

DashboardFigures DashboardFigures::fromReply(const QJsonObject &reply)
{
    DashboardFigures f;
    f.sales = asMap(reply.value(QLatin1String("sales_summary")));
    f.service = asMap(reply.value(QLatin1String("service_summary")));
    f.closing = asMap(reply.value(QLatin1String("session_closing_summary")));
    f.productVsService = asMap(reply.value(QLatin1String("product_vs_service")));
    f.comparison = asMap(reply.value(QLatin1String("monthly_comparison")));
    f.salesTrends = asListOfMap(reply.value(QLatin1String("sales_trends")));
    f.serviceTrends = asListOfMap(reply.value(QLatin1String("service_trends")));
    for (const QJsonObject &row : asListOfMap(reply.value(QLatin1String("money_breakdown"))))
        if (hasMoneyActivity(row)) f.moneyRows.push_back(row);
    f.topCustomers = asListOfMap(reply.value(QLatin1String("top_customers")));
    f.topProducts = asListOfMap(reply.value(QLatin1String("top_products")));
    // Must follow the two service assignments above, because it reads both; profit() relies on the
    // result.
    f.hasService = hasServiceData(f.service, f.serviceTrends);
    return f;
}

bool DashboardFigures::closingsExist() const
{
    return asNum(closing.value(QLatin1String("closing_count"))).isPositive();
}

Decimal DashboardFigures::totalSales() const
{
    return asNum(sales.value(QLatin1String("total_sales_usd")));
}

Decimal DashboardFigures::collected() const
{
    // With closings present, their total wins. Otherwise the presence of "total_received_usd"
    // decides, so a received total of 0 is kept and does not fall back to the collected one.
    if (closingsExist()) return asNum(closing.value(QLatin1String("period_received_usd")));
    if (sales.contains(QLatin1String("total_received_usd")))
        return asNum(sales.value(QLatin1String("total_received_usd")));
    return asNum(sales.value(QLatin1String("total_collected_usd")));
}

Decimal DashboardFigures::invoicePayments() const
{
    // Uses the same switch as collected(), so this part and debtPayments() come from the same
    // source as the total they are compared with.
    if (closingsExist()) return asNum(closing.value(QLatin1String("invoice_paid_usd")));
    return asNum(sales.value(QLatin1String("total_collected_usd")));
}

Decimal DashboardFigures::debtPayments() const
{
    if (closingsExist()) return asNum(closing.value(QLatin1String("customer_debt_payments_usd")));
    return asNum(sales.value(QLatin1String("customer_payments_usd")));
}

Decimal DashboardFigures::outstanding() const
{
    return asNum(sales.value(QLatin1String("total_outstanding_usd")));
}

Decimal DashboardFigures::returns() const
{
    return asNum(sales.value(QLatin1String("sales_returns_usd")));
}

Decimal DashboardFigures::invoiceCount() const
{
    return asNum(sales.value(QLatin1String("invoice_count")));
}

Decimal DashboardFigures::collectionRate() const
{
    return asNum(sales.value(QLatin1String("collection_rate_percent")));
}

Decimal DashboardFigures::profit() const
{
    Decimal p = asNum(sales.value(QLatin1String("total_profit_usd")));
    if (hasService) p += asNum(service.value(QLatin1String("profit_usd")));
    return p;
}

Decimal DashboardFigures::profitMargin() const
{
    const Decimal total = totalSales();
    if (!total.isPositive()) return asNum(sales.value(QLatin1String("gross_margin_percent")));
    // Service profit is in the numerator when there is service activity: sales profit 40 plus
    // service profit 10 on total sales of 200 gives 25.
    const Decimal margin = profit() * kHundred / total;
    return margin.isValid() ? margin : Decimal();
}

Decimal DashboardFigures::salesChange() const
{
    // A missing comparison, or one without "sales", reads as a change of 0.
    return asNum(
        asMap(comparison.value(QLatin1String("sales"))).value(QLatin1String("percent_change")));
}

QString fmtMoney(const TilloraCurrencyDisplayData &data, Decimal amount)
{
    return data.moneyFromBase(amount, true);
}

QString fmtBaseMoney(const TilloraCurrencyDisplayData &data, Decimal amount)
{
    const QString code = baseCode(data);
    return grouped(amount, TilloraCurrencies::decimalPlacesFor(code)) + code;
}

QString fmtNativeMoney(const TilloraCurrencyDisplayData &data, Decimal amount, const QString &code)
{
    QString c = code.trimmed().toUpper();
    if (c.isEmpty()) c = baseCode(data);
    const int decimals = TilloraCurrencies::decimalPlacesFor(c);
    const QString number = grouped(amount, decimals);
    // The dollar is written with its sign; a currency without decimals shows the number alone.
    if (TilloraCurrencies::defaultSymbolFor(c) == QLatin1String("$"))
        return number + QLatin1Char('$');
    if (decimals == 0) return number;
    // Without a symbol the code itself marks the currency, so the amount is not left without a
    // unit.
    const QString symbol = data.symbolFor(c).trimmed();
    return number + (symbol.isEmpty() ? c : symbol);
}

QList<QPair<QString, Decimal>> currencyTotals(const TilloraCurrencyDisplayData &data,
                                              const QList<QJsonObject> &rows)
{
    // The map gives the order by code. Codes are normalised before the lookup, so with base USD a
    // "usd" row of 5 and a blank row of 3 become one USD total of 8.
    std::map<QString, Decimal> sums;
    for (const QJsonObject &row : rows) {
        QString code = lenient::textForm(row.value(QLatin1String("currency"))).trimmed().toUpper();
        if (code.isEmpty()) code = baseCode(data);
        sums[code] += moneyRowAmount(row);
    }
    QList<QPair<QString, Decimal>> out;
    for (const auto &[code, sum] : sums)
        out.push_back({code, sum});
    return out;
}

std::optional<QUrl> topImageUrl(const QJsonObject &row, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString value = lenient::textForm(row.value(key)).trimmed();
        // The text "null" counts as blank, so the next key gets its turn.
        if (value.isEmpty() || value == QLatin1String("null")) continue;
        const QUrl url(value);
        // The first usable value ends the search, whether it is a full address or a path; later
        // keys are not tried after it.
        if (!url.scheme().isEmpty()) return url;
        return ApiClient::rebaseApiUri(value);
    }
    return std::nullopt;
}

} // namespace mirvanto::sales_dashboard

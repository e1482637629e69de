/*
 * Turns quotation rows held as JSON into money figures: totals per currency, a single display text
 * per row, and a summary over many rows. A row's line items are the first source of its currency
 * totals, and its stored totals stand in when the items give nothing. Conversion goes through the
 * display's base currency, and an amount without a usable rate is left out of the sum and its code
 * reported through the caller's list, so one missing rate does not fail the whole figure.
 */
#include "features/admin/sales/quotations/quotation_list_summary.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/sales_amounts.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonArray>

#include <algorithm>

namespace mirvanto {

namespace {

// Keeps one entry per code, so USD 10 and then USD 5 become a single USD 15. The match is exact,
// so codes must already be trimmed and upper-cased.
void addTo(QuotationCurrencyTotals &totals, const QString &code, Decimal amount)
{
    for (auto &entry : totals) {
        if (entry.first == code) {
            entry.second += amount;
            return;
        }
    }
    totals.append({code, amount});
}

// A null list means the caller doesn't want the report. Each code is listed once, however many
// rows lack its rate.
void noteMissing(QStringList *missing, const QString &code)
{
    if (missing && !missing->contains(code)) missing->append(code);
}

} // namespace

QuotationListSummaries::QuotationListSummaries(QString baseCurrency, QStringList enabledCurrencies,
                                               TilloraCurrencyDisplayData display)
    : m_base(baseCurrency.trimmed().toUpper())
    , m_enabled(std::move(enabledCurrencies))
    , m_display(std::move(display))
{
    // Reads m_display, which is already set once the constructor body runs.
    if (m_base.isEmpty()) m_base = displayBase();
}

QString QuotationListSummaries::displayBase() const
{
    // Blank while no base is known: the figures then name no currency.
    const QString b = m_display.baseCurrency.trimmed().toUpper();
    return b.isEmpty() ? TilloraCurrencies::cachedBaseCurrency() : b;
}

// Only an absent fallback gives way to m_base; one that is present but blank comes back blank.
QString QuotationListSummaries::normalizeCurrency(const QJsonValue &value,
                                                  const std::optional<QString> &fallback) const
{
    const QString c = lenient::textForm(value).trimmed().toUpper();
    if (!c.isEmpty()) return c;
    return fallback.value_or(m_base).trimmed().toUpper();
}

QuotationCurrencyTotals QuotationListSummaries::totalsByCurrency(const QJsonObject &row) const
{
    QuotationCurrencyTotals totals;
    const QJsonValue items = row.value(QStringLiteral("items"));
    if (items.isArray()) {
        for (const QJsonValue &v : items.toArray()) {
            if (!v.isObject()) continue;
            const QJsonObject line = v.toObject();
            Decimal amount =
                lenient::toDecimalStrippingCommas(line.value(QStringLiteral("line_total")));
            // A zero line total is worked out from quantity and price, so 3 at 2.50 counts as
            // 7.50.
            if (amount.isZero())
                amount = sales_amounts::times(
                    lenient::toDecimalStrippingCommas(line.value(QStringLiteral("qty"))),
                    lenient::toDecimalStrippingCommas(line.value(QStringLiteral("unit_price"))));
            // Skipping zero lines leaves the totals empty when no line has a value, which lets the
            // stored totals below take over.
            if (amount.isZero()) continue;
            addTo(totals, normalizeCurrency(line.value(QStringLiteral("unit_currency")), m_base),
                  amount);
        }
        // Returning here keeps the stored totals from being counted on top of the items. Lines of
        // +5 and -5 in one currency still count as found, and the ordered result is then empty.
        if (!totals.isEmpty()) return orderedTotals(totals);
    }
    const Decimal usd = lenient::toDecimalStrippingCommas(row.value(QStringLiteral("total_usd")));
    if (!usd.isZero()) addTo(totals, m_base, usd);
    // The second stored total is booked under the first enabled currency that isn't the base, or
    // SLSH if there is none: with base USD and USD, KES enabled, it counts as KES.
    QString secondary = QStringLiteral("SLSH");
    for (const QString &code : m_enabled) {
        const QString c = code.trimmed().toUpper();
        if (!c.isEmpty() && c != m_base) {
            secondary = c;
            break;
        }
    }
    const Decimal slsh = lenient::toDecimalStrippingCommas(row.value(QStringLiteral("total_slsh")));
    if (!slsh.isZero()) addTo(totals, normalizeCurrency(secondary, m_base), slsh);
    return orderedTotals(totals);
}

// Enabled currencies come first in their configured order, the others follow alphabetically, and
// zero amounts are dropped. With USD, SLSH enabled, totals of EUR 5, SLSH 100 and USD 10 come out
// as USD, SLSH, EUR.
QuotationCurrencyTotals
QuotationListSummaries::orderedTotals(const QuotationCurrencyTotals &totals) const
{
    QuotationCurrencyTotals out;
    QStringList placed;
    const auto amountOf = [&totals](const QString &code) {
        for (const auto &e : totals)
            if (e.first == code) return e.second;
        return Decimal();
    };
    for (const QString &raw : m_enabled) {
        QString code = raw.trimmed().toUpper();
        // A blank enabled entry stands for the base; the check below stops it from being listed
        // twice.
        if (code.isEmpty()) code = m_base;
        if (placed.contains(code)) continue;
        placed << code;
        const Decimal a = amountOf(code);
        if (!a.isZero()) out.append({code, a});
    }
    QStringList others;
    for (const auto &e : totals)
        if (!placed.contains(e.first) && !others.contains(e.first)) others << e.first;
    std::sort(others.begin(), others.end());
    for (const QString &code : others) {
        const Decimal a = amountOf(code);
        if (!a.isZero()) out.append({code, a});
    }
    return out;
}

// Goes from the source to the base and then to the target, with a blank code meaning the base.
// Equal codes return before any rate is read, so they need none; a missing value on the first leg
// ends the conversion with nullopt.
std::optional<Decimal> QuotationListSummaries::convert(Decimal amount, const QString &from,
                                                       const QString &to) const
{
    const QString base = displayBase();
    const QString f = from.trimmed().toUpper().isEmpty() ? base : from.trimmed().toUpper();
    const QString t = to.trimmed().toUpper().isEmpty() ? base : to.trimmed().toUpper();
    if (f == t) return amount;
    Decimal inBase = amount;
    if (f != base) {
        const auto v = sales_amounts::toBase(amount, m_display.rates.value(f));
        if (!v) return std::nullopt;
        inBase = *v;
    }
    if (t == base) return inBase;
    return sales_amounts::fromBase(inBase, m_display.rates.value(t));
}

QString QuotationListSummaries::totalText(const QJsonObject &row, QStringList *missing) const
{
    const Decimal usd = lenient::toDecimalStrippingCommas(row.value(QStringLiteral("total_usd")));
    // Only a positive stored total is shown directly; zero or negative ones go through the
    // currency totals.
    if (usd.isPositive()) return m_display.moneyFromBase(usd, true);
    const QuotationCurrencyTotals totals = totalsByCurrency(row);
    if (totals.isEmpty()) return m_display.moneyFromBase(0, true);
    const QString target = m_display.displayCurrencyLabel();
    Decimal sum;
    QStringList left;
    for (const auto &[code, amount] : totals) {
        if (const auto v = convert(amount, code, target))
            sum += *v;
        else
            left << code;
    }
    for (const QString &code : left)
        noteMissing(missing, code);
    // The sum covers just the converted currencies, so the text names the rest, as in "(excl. EUR,
    // KES)".
    QString text = m_display.money(sum, target, true);
    if (!left.isEmpty())
        text += QStringLiteral(" (excl. ") + left.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

Decimal QuotationListSummaries::baseTotalForRow(const QJsonObject &row, QStringList *missing) const
{
    const Decimal usd = lenient::toDecimalStrippingCommas(row.value(QStringLiteral("total_usd")));
    // Any non-zero stored total is taken as it is, negative ones included, unlike in totalText.
    if (!usd.isZero()) return usd;
    Decimal sum;
    for (const auto &[code, amount] : totalsByCurrency(row)) {
        if (const auto v = convert(amount, code, displayBase()))
            sum += *v;
        else
            noteMissing(missing, code);
    }
    return sum;
}

// Builds two views of the same rows: one value converted to the base, and native totals merged by
// currency without conversion.
QuotationListSummary QuotationListSummaries::summaryForRows(const QList<QJsonObject> &rows) const
{
    QuotationListSummary s;
    QuotationCurrencyTotals merged;
    for (const QJsonObject &row : rows) {
        s.baseValue += baseTotalForRow(row, &s.missingRates);
        for (const auto &[code, amount] : totalsByCurrency(row))
            addTo(merged, code, amount);
        QString status = lenient::textForm(row.value(QStringLiteral("status"))).trimmed();
        // A blank status counts as a draft. Statuses other than the three below count only towards
        // the number of quotations, so the three counters can add up to less than it.
        if (status.isEmpty()) status = QStringLiteral("DRAFT");
        status = status.toUpper();
        if (status == QStringLiteral("ACCEPTED"))
            ++s.accepted;
        else if (status == QStringLiteral("SENT"))
            ++s.sent;
        else if (status == QStringLiteral("DRAFT"))
            ++s.drafts;
    }
    s.quotations = int(rows.size());
    s.totals = orderedTotals(merged);
    return s;
}

// Puts the base first and the rest alphabetically, ignoring the enabled order and, unlike
// orderedTotals, keeping zero entries.
QuotationCurrencyTotals
QuotationListSummaries::sortedCurrencyTotals(const QuotationCurrencyTotals &totals) const
{
    QuotationCurrencyTotals out;
    QuotationCurrencyTotals rest;
    for (const auto &e : totals) {
        if (e.first == m_base)
            out.append(e);
        else
            rest.append(e);
    }
    std::sort(rest.begin(), rest.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    out.append(rest);
    return out;
}

// Formats the amount in its own currency without converting it; the symbol, or the code if there
// is no symbol, follows the number.
QString QuotationListSummaries::nativeMoney(Decimal amount, const QString &code) const
{
    const QString c = normalizeCurrency(code, displayBase());
    const int d = TilloraCurrencies::decimalPlacesFor(c);
    const QString symbol = m_display.symbolFor(c).trimmed();
    return amount.groupedFixed(qMax(0, d)) + (symbol.isEmpty() ? c : symbol);
}

} // namespace mirvanto

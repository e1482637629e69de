/*
 * Works out the money figures of the invoice list from the raw JSON rows. The helpers for a single
 * row read a field under several names and fall back step by step: the rate and the other currency
 * feed the line totals, these feed totalUsd, and that feeds balanceUsd. summaryForRows adds the
 * rows up, both in the base currency and per native currency, and the last functions order and
 * format the results. The context passed in carries the business currencies, the latest rate and
 * the draft payments. withKeptBase alone reads the offline store.
 */
#include "features/admin/sales/list/sales_list_figures.h"

#include "core/utils/lenient.h"
#include "features/admin/sales/data/sales_offline_store.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_currency_display_data.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace {

// A figure the exact amount type cannot hold (a sum past its range): never shown as a number.
const QString kUnreadableFigure = QStringLiteral("\u2014");

// An amount of the sale's other currency in the base one, at the sale's rate (units of that
// currency per base unit), rounded half away from zero to the fourth decimal.
Decimal inBase(Decimal amount, Decimal rate)
{
    // Both callers test the rate for being positive first, so there is no division by zero. With
    // 1000 at a rate of 300 the result is 3.3333.
    return Decimal::convert(amount, rate, Decimal::RateDirection::Divide).rounded(4);
}

// The base a row falls back on when nobody names one: the client's default business.
QString defaultBase()
{
    return TilloraBusinessCurrencySettings::defaults().baseCurrency;
}

QJsonValue firstPresentValue(const QJsonObject &row, std::initializer_list<const char *> keys)
{
    return lenient::firstPresent(row, keys);
}

QString textOrEmpty(const QJsonValue &v)
{
    return lenient::textForm(v);
}

} // namespace

std::optional<Decimal> SalesListFigures::firstReadable(const QJsonObject &row,
                                                       std::initializer_list<const char *> keys)
{
    // A key whose value cannot be read is passed over for the next one, but a readable zero ends
    // the search. Callers for whom zero means not filled in therefore test isPositive themselves.
    for (const char *key : keys) {
        if (auto amount = lenient::toDecimalOrNull(row.value(QLatin1String(key)))) return amount;
    }
    return std::nullopt;
}

QString SalesListFigures::statusOf(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("status"));
    // A missing or null status counts as DRAFT, so paidUsd reads the draft amount of such a row.
    if (v.isNull() || v.isUndefined()) return QStringLiteral("DRAFT");
    return textOrEmpty(v).toUpper();
}

bool SalesListFigures::isApproved(const QJsonObject &row)
{
    return statusOf(row) == QStringLiteral("APPROVED");
}

qint64 SalesListFigures::idOf(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("id"));
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A fraction is cut off, so 12.9 becomes 12. Anything unreadable gives 0, and draft
        // payments are then looked up under 0 like a real id.
        return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// The sale's own rate comes first, then the previewed one, then the latest known. The result may
// be zero when none is known, so callers must test it before dividing.
Decimal SalesListFigures::saleFxRate(const QJsonObject &row, std::optional<Decimal> latestRate)
{
    for (const char *key : {"fx_rate_used", "fxRateUsed"}) {
        if (const auto r = lenient::toDecimalOrNull(row.value(QLatin1String(key)))) {
            // The first readable key decides. If fx_rate_used is 0, fxRateUsed is not tried and
            // the search goes on with the preview.
            if (r->isPositive()) return *r;
            break;
        }
    }
    const QJsonValue preview = row.contains(QStringLiteral("fx_preview"))
                                   ? row.value(QStringLiteral("fx_preview"))
                                   : row.value(QStringLiteral("fxPreview"));
    if (preview.isObject()) {
        const auto r = lenient::toDecimalOrNull(preview.toObject().value(QStringLiteral("rate")));
        if (r && r->isPositive()) return *r;
    }
    return latestRate.value_or(Decimal());
}

QString SalesListFigures::secondaryCurrencyOf(const QJsonObject &row,
                                              const InvoiceFigureContext &context)
{
    const QString given =
        textOrEmpty(firstPresentValue(row, {"secondary_currency", "secondaryCurrency"}))
            .trimmed()
            .toUpper();
    if (!given.isEmpty()) return given;
    const QString business = context.secondaryCurrency.trimmed().toUpper();
    if (!business.isEmpty()) return business;
    // Nobody names one: the sale's own currency, when it is not the base, is the one its rate
    // is for.
    const QString base = currencyCode(QJsonValue(context.baseCurrency), QString());
    const QString doc = textOrEmpty(row.value(QStringLiteral("currency"))).trimmed().toUpper();
    // With base USD, a sale in EUR gives EUR and a sale in USD gives an empty text, which stands
    // for no other currency.
    return doc == base ? QString() : doc;
}

Decimal SalesListFigures::itemLineTotalUsd(const QJsonObject &item, Decimal rate,
                                           const QString &base, const QString &secondary)
{
    const QString unit =
        textOrEmpty(firstPresentValue(item, {"unit_currency", "currency"})).trimmed().toUpper();
    const auto usd = firstReadable(item, {"line_total_usd", "lineTotalUsd"});
    // A line in the sale's other currency is worth its native total at the sale's rate.
    const bool converted = !unit.isEmpty() && unit != base && unit == secondary;
    // The native total goes ahead of the stored base figure here: 600 at a rate of 20 counts as
    // 30, whatever line_total_usd says. That figure is used only when the native total or the rate
    // is missing or not positive.
    if (converted) {
        const auto native =
            firstReadable(item, {"line_total_slsh", "lineTotalSlsh", "line_total", "lineTotal"});
        if (native && native->isPositive() && rate.isPositive()) return inBase(*native, rate);
        return usd.value_or(Decimal());
    }
    if (usd) return *usd;
    // A plain line_total is taken only when the line names the base currency. With no unit, or a
    // third currency, it cannot be expressed in the base and adds nothing.
    if (unit == base) {
        if (const auto line = firstReadable(item, {"line_total", "lineTotal"})) return *line;
    }
    return {};
}

Decimal SalesListFigures::itemsTotalUsd(const QJsonObject &row, const InvoiceFigureContext &context)
{
    const QJsonValue items = row.value(QStringLiteral("items"));
    if (!items.isArray()) return {};
    const QString base = currencyCode(QJsonValue(context.baseCurrency), QString());
    const Decimal rate = saleFxRate(row, context.latestRate);
    const QString secondary = secondaryCurrencyOf(row, context);
    Decimal sum;
    for (const QJsonValue &item : items.toArray()) {
        if (item.isObject()) sum += itemLineTotalUsd(item.toObject(), rate, base, secondary);
    }
    return sum;
}

// The sources are tried in a fixed order, and one that is zero or negative is passed over for the
// next. Only the last step, grand_total, has to be matched with the sale's currency.
Decimal SalesListFigures::totalUsd(const QJsonObject &row, const InvoiceFigureContext &context)
{
    const QString base = currencyCode(QJsonValue(context.baseCurrency), QString());
    if (const auto combined = firstReadable(row, {"combined_grand_usd", "combinedGrandUsd"});
        combined && combined->isPositive())
        return *combined;
    if (const auto items = itemsTotalUsd(row, context); items.isPositive()) return items;
    if (const auto grand = firstReadable(row, {"grand_total_usd", "grandTotalUsd"});
        grand && grand->isPositive())
        return *grand;
    const QJsonValue currencyValue = row.value(QStringLiteral("currency"));
    const QString currency = currencyValue.isNull() || currencyValue.isUndefined()
                                 ? base
                                 : textOrEmpty(currencyValue).trimmed().toUpper();
    const QJsonValue grandValue = row.contains(QStringLiteral("grand_total"))
                                      ? row.value(QStringLiteral("grand_total"))
                                      : row.value(QStringLiteral("grandTotal"));
    const Decimal amount = lenient::toDecimalOrNull(grandValue).value_or(Decimal());
    if (currency == base) return amount;
    const Decimal rate = saleFxRate(row, context.latestRate);
    // The rate applies only to the sale's other currency. A third currency has no rate here and
    // gives zero.
    if (currency == secondaryCurrencyOf(row, context) && rate.isPositive())
        return inBase(amount, rate);
    return {};
}

Decimal SalesListFigures::paidUsd(const QJsonObject &row)
{
    // The status picks the field, with no fallback between the two: a draft with only
    // amount_paid_usd filled in counts as unpaid.
    if (isApproved(row))
        return firstReadable(row, {"amount_paid_usd", "amountPaidUsd"}).value_or(Decimal());
    return firstReadable(row, {"draft_amount_paid_usd", "draftAmountPaidUsd"}).value_or(Decimal());
}

Decimal SalesListFigures::draftCustomerPaymentUsd(const QJsonObject &row,
                                                  const InvoiceFigureContext &context)
{
    return context.draftPaymentUsdBySale.value(idOf(row));
}

bool SalesListFigures::hasDraftCustomerPayment(const QJsonObject &row,
                                               const InvoiceFigureContext &context)
{
    const auto it = context.draftPaymentIdsBySale.constFind(idOf(row));
    return it != context.draftPaymentIdsBySale.cend() && !it->isEmpty();
}

Decimal SalesListFigures::balanceUsd(const QJsonObject &row, const InvoiceFigureContext &context)
{
    // A balance given in the row wins and is not reduced by draft payments; a negative one becomes
    // zero.
    if (const auto b =
            firstReadable(row, {"balance_usd", "balanceUsd", "amount_due_usd", "amountDueUsd"}))
        return b->isNegative() ? Decimal() : *b;
    const Decimal left =
        totalUsd(row, context) - paidUsd(row) - draftCustomerPaymentUsd(row, context);
    // Overpaying does not give a negative balance: 100 - 60 - 50 is -10 and comes out as zero.
    return left.isPositive() ? left : Decimal();
}

int SalesListFigures::itemsCount(const QJsonObject &row)
{
    // When the key is there it decides alone: an items_count of null gives 0 even if the row holds
    // three items.
    if (row.contains(QStringLiteral("items_count"))) {
        const QJsonValue v = row.value(QStringLiteral("items_count"));
        if (v.isDouble()) return std::isfinite(v.toDouble()) ? int(std::trunc(v.toDouble())) : 0;
        if (v.isString()) return v.toString().trimmed().toInt();
        return 0;
    }
    const QJsonValue items = row.value(QStringLiteral("items"));
    return items.isArray() ? int(items.toArray().size()) : 0;
}

QString SalesListFigures::currencyCode(const QJsonValue &value, const QString &fallback)
{
    // Codes come out trimmed and in upper case, so " usd " and USD are the same, which the exact
    // comparisons elsewhere rely on.
    const QString v = textOrEmpty(value).trimmed().toUpper();
    if (!v.isEmpty()) return v;
    const QString f = fallback.trimmed().toUpper();
    return f.isEmpty() ? defaultBase() : f;
}

Decimal SalesListFigures::itemNativeLineTotal(const QJsonObject &item, const QString &unit,
                                              const QString &base)
{
    if (unit == base)
        return firstReadable(item, {"line_total_usd", "lineTotalUsd", "line_total", "lineTotal"})
            .value_or(Decimal());
    return firstReadable(item, {"line_total_slsh", "lineTotalSlsh", "line_total", "lineTotal"})
        .value_or(Decimal());
}

void SalesListFigures::addCurrencyTotal(CurrencyTotals &totals, const QString &code, Decimal amount)
{
    // Zero never makes an entry, so an empty list tells nativeTotalsByCurrency that a source had
    // nothing to give and the next one is due. Codes are compared exactly and must arrive
    // normalised.
    if (amount.isZero()) return;
    for (CurrencyTotal &t : totals) {
        if (t.code == code) {
            t.amount += amount;
            return;
        }
    }
    totals.push_back({code, amount});
}

CurrencyTotals SalesListFigures::nativeTotalsByCurrency(const QJsonObject &row,
                                                        const InvoiceFigureContext &context)
{
    const QString base = currencyCode(firstPresentValue(row, {"base_currency", "baseCurrency"}),
                                      context.baseCurrency);
    const QString doc = currencyCode(row.value(QStringLiteral("currency")), base);
    CurrencyTotals totals;
    const QJsonValue items = row.value(QStringLiteral("items"));
    if (items.isArray()) {
        for (const QJsonValue &v : items.toArray()) {
            if (!v.isObject()) continue;
            const QJsonObject item = v.toObject();
            const QString unit = currencyCode(
                firstPresentValue(item, {"unit_currency", "unitCurrency", "currency"}), doc);
            // Lines of the same currency are merged: 10 USD, 5 USD and 40 EUR give USD 15 and EUR
            // 40.
            addCurrencyTotal(totals, unit, itemNativeLineTotal(item, unit, base));
        }
    }
    // The sources are alternatives, so the search stops once one gave something; adding the row
    // totals on top of the lines would count the sale twice.
    if (!totals.isEmpty()) return totals;
    if (const auto usd = firstReadable(row, {"usd_items_total", "usdItemsTotal"}))
        addCurrencyTotal(totals, base, *usd);
    const QString secondary = secondaryCurrencyOf(row, context);
    if (const auto slsh = firstReadable(row, {"slsh_items_total", "slshItemsTotal"});
        slsh && !secondary.isEmpty())
        addCurrencyTotal(totals, secondary, *slsh);
    if (!totals.isEmpty()) return totals;
    const auto grand = firstReadable(row, {"grand_total", "grandTotal"});
    addCurrencyTotal(totals, doc, grand ? *grand : totalUsd(row, context));
    return totals;
}

InvoiceListSummary SalesListFigures::summaryForRows(const QList<QJsonObject> &rows,
                                                    const InvoiceFigureContext &context)
{
    InvoiceListSummary s;
    s.count = int(rows.size());
    for (const QJsonObject &row : rows) {
        for (const CurrencyTotal &t : nativeTotalsByCurrency(row, context))
            addCurrencyTotal(s.nativeTotals, t.code, t.amount);
        s.totalUsd += totalUsd(row, context);
        s.paidUsd += paidUsd(row);
        // Each balance is already held at zero, so an overpaid sale does not offset another's
        // debt. Without stated balances or draft payments, totals of 100 and 50 with 130 and 0
        // paid leave 0 and 50, so the sum is 50 and not 150 - 130 = 20.
        s.balanceUsd += balanceUsd(row, context);
    }
    return s;
}

CurrencyTotals SalesListFigures::sortedCurrencyTotals(CurrencyTotals totals,
                                                      const QString &baseCurrency)
{
    // The base currency comes first and the rest follow by code: with base USD, the order EUR,
    // USD, AED becomes USD, AED, EUR. The base must be passed normalised to match.
    std::stable_sort(totals.begin(), totals.end(),
                     [&baseCurrency](const CurrencyTotal &a, const CurrencyTotal &b) {
                         const bool aBase = a.code == baseCurrency;
                         const bool bBase = b.code == baseCurrency;
                         if (aBase != bBase) return aBase;
                         return a.code < b.code;
                     });
    return totals;
}

QString SalesListFigures::baseCurrencyCode(const TilloraCurrencyDisplayData &display)
{
    const QString code = display.baseCurrency.trimmed().toUpper();
    return code.isEmpty() ? defaultBase() : code;
}

QString SalesListFigures::nativeMoney(Decimal amount, const QString &code,
                                      const TilloraCurrencyDisplayData &display)
{
    if (!amount.isValid()) return kUnreadableFigure;
    const QString c = currencyCode(code, baseCurrencyCode(display));
    const int decimals = TilloraCurrencies::decimalPlacesFor(c);
    const QString symbol = display.symbolFor(c).trimmed();
    return amount.groupedFixed(decimals) + (symbol.isEmpty() ? c : symbol);
}

QString SalesListFigures::baseMoney(Decimal amount, const TilloraCurrencyDisplayData &display)
{
    if (!amount.isValid()) return kUnreadableFigure;
    return display.moneyFromBase(amount, true);
}

TilloraCurrencyDisplayData SalesListFigures::withKeptBase(TilloraCurrencyDisplayData display)
{
    if (!display.baseCurrency.trimmed().isEmpty()) return display;
    const std::optional<QJsonObject> kept = SalesOfflineStore::loadBusinessSettings();
    if (!kept) return display;
    const auto settings = TilloraBusinessCurrencySettings::fromMap(*kept);
    if (settings.baseCurrency.isEmpty()) return display;
    display.baseCurrency = settings.baseCurrency;
    if (display.displayCurrency.trimmed().isEmpty())
        display.displayCurrency = settings.baseCurrency;
    // Stored symbols only fill gaps; a symbol the display already has is kept.
    for (auto it = settings.currencySymbols.cbegin(); it != settings.currencySymbols.cend(); ++it)
        if (!display.symbols.contains(it.key())) display.symbols.insert(it.key(), it.value());
    return display;
}

} // namespace mirvanto

/*
 * Converts purchase amounts between currencies and turns loosely formed purchase data into names,
 * statuses, dates and paid amounts. Currency codes are first normalized against the enabled list,
 * and the rate lookups build on that: a line's own rate goes before the cached one, and the base
 * currency is always 1. Rates count units of a currency per one base unit, so amounts are divided
 * by a rate to reach the base and multiplied to leave it. The functions keep no state beyond the
 * currency settings and rate cache that the editor fills.
 */
#include "features/admin/purchases/purchase_editor_rules.h"

#include "core/utils/lenient.h"

namespace mirvanto {

using namespace purchase_amounts;

// A blank or disabled code becomes the base currency instead of an error. Everything built on
// this, such as the base check and the rate lookup, therefore treats an unknown code as base with
// a rate of 1.
QString PurchaseCurrencies::normalize(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || !enabledCurrencies.contains(c)) return baseCurrency;
    return c;
}

bool PurchaseCurrencies::isBase(const QString &code) const
{
    return normalize(code) == baseCurrency;
}

std::optional<Decimal> PurchaseCurrencies::fxRateForCurrency(const QString &code) const
{
    const QString c = normalize(code);
    if (c == baseCurrency) return Decimal::fromInt(1);
    const auto it = rates.constFind(c);
    // A stored rate of zero or less counts as unknown, so callers that divide by the result never
    // meet zero.
    if (it != rates.constEnd() && it->isPositive()) return *it;
    return std::nullopt;
}

// The order matters: a rate typed on the line wins over the cached one, and text that is not a
// positive number falls through to the cache. For a base currency line any leftover rate text is
// ignored.
std::optional<Decimal> PurchaseCurrencies::lineFxRate(const PurchaseDraftLine &line) const
{
    if (isBase(line.currency)) return Decimal::fromInt(1);
    const Decimal own = moneyValue(line.fxRateText);
    if (own.isPositive()) return own;
    return fxRateForCurrency(line.currency);
}

// The base currency comes first, then the enabled ones in their order. Codes are normalized and
// repeats dropped, so a line in a currency that is no longer enabled adds nothing beyond the base
// entry.
QStringList
PurchaseCurrencies::lineCurrencyOptions(const QList<const PurchaseDraftLine *> &lines) const
{
    QStringList out;
    auto add = [&](const QString &code) {
        const QString c = normalize(code);
        if (!c.isEmpty() && !out.contains(c)) out << c;
    };
    add(baseCurrency);
    for (const QString &c : enabledCurrencies)
        add(c);
    for (const PurchaseDraftLine *line : lines)
        add(line->currency);
    if (out.isEmpty()) out << baseCurrency;
    return out;
}

// Each line is taken to the base currency by its own rate and then to the target by the cached
// one: 100 at rate 4 is 25 in base, and 50 at a target rate of 2. Lines without a rate are left
// out of the sum, and without a target rate the total is zero.
Decimal PurchaseCurrencies::invoiceTotalForCurrency(const QList<const PurchaseDraftLine *> &lines,
                                                    const QString &currency) const
{
    const QString target = normalize(currency);
    const auto targetRate = fxRateForCurrency(target);
    Decimal total;
    for (const PurchaseDraftLine *line : lines) {
        const auto rate = lineFxRate(*line);
        if (!rate) continue;
        const Decimal base = line->lineAmount() / *rate;
        if (!targetRate) continue;
        total += base * *targetRate;
    }
    return total;
}

QString PurchaseCurrencies::moneyText(const Decimal &value, const QString &currency) const
{
    const QString c = normalize(currency);
    return c + QLatin1Char(' ') + formatMoney(value, c);
}

// An unknown rate or an invalid quotient gives an empty result, so callers can tell "cannot
// convert" from an amount of zero.
std::optional<Decimal> PurchaseCurrencies::nativeToBase(const QString &code,
                                                        const Decimal &amount) const
{
    const auto rate = fxRateForCurrency(code);
    if (!rate) return std::nullopt;
    const Decimal v = amount / *rate;
    return v.isValid() ? std::optional<Decimal>(v) : std::nullopt;
}

std::optional<Decimal> PurchaseCurrencies::baseToNative(const QString &code,
                                                        const Decimal &amount) const
{
    const auto rate = fxRateForCurrency(code);
    if (!rate) return std::nullopt;
    const Decimal v = amount * *rate;
    return v.isValid() ? std::optional<Decimal>(v) : std::nullopt;
}

namespace purchase_editor {

// Matches by substring in a fixed order, so a status that holds words from two groups takes the
// earlier one. Text that matches nothing, including an empty status, counts as a draft.
TilloraDocumentStatus documentStatus(const QString &status)
{
    const QString s = status.trimmed().toUpper();
    if (s.contains(QStringLiteral("RECEIVED")) || s.contains(QStringLiteral("COMPLETE")))
        return TilloraDocumentStatus::completed;
    if (s.contains(QStringLiteral("APPROVED")) || s.contains(QStringLiteral("PARTIAL")))
        return TilloraDocumentStatus::approved;
    if (s.contains(QStringLiteral("CANCEL"))) return TilloraDocumentStatus::cancelled;
    if (s.contains(QStringLiteral("PENDING"))) return TilloraDocumentStatus::pending;
    return TilloraDocumentStatus::draft;
}

QString statusLabel(TilloraDocumentStatus status)
{
    switch (status) {
    case TilloraDocumentStatus::pending:
        return QStringLiteral("Pending");
    case TilloraDocumentStatus::approved:
        return QStringLiteral("Approved");
    case TilloraDocumentStatus::completed:
        return QStringLiteral("Completed");
    case TilloraDocumentStatus::cancelled:
        return QStringLiteral("Cancelled");
    case TilloraDocumentStatus::draft:
        break;
    }
    return QStringLiteral("Draft");
}

namespace {

// Numbers give no label, because a bare number in these fields is an id and must not be shown as a
// name. An object is searched by its usual name keys, and nested objects are followed in the same
// way.
QString labelText(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull() || v.isDouble()) return QString();
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (const char *key : {"name", "product_name", "asset_name", "label", "display_name"}) {
            const QString t = labelText(o.value(QLatin1String(key)));
            if (!t.isEmpty()) return t;
        }
        return QString();
    }
    return lenient::textForm(v).trimmed();
}

} // namespace

QString lineItemName(const QJsonObject &item)
{
    const QString kind =
        lenient::toString(item.value(QStringLiteral("item_kind")), QStringLiteral("PRODUCT"))
            .trimmed()
            .toUpper();
    const bool asset = kind == QStringLiteral("FIXED_ASSET");
    const QStringList keys =
        asset ? QStringList{QStringLiteral("asset_name"), QStringLiteral("name"),
                            QStringLiteral("product_name")}
              : QStringList{QStringLiteral("product_name"), QStringLiteral("name"),
                            QStringLiteral("label"), QStringLiteral("product_label"),
                            QStringLiteral("product")};
    for (const QString &key : keys) {
        const QString t = labelText(item.value(key));
        if (!t.isEmpty()) return t;
    }
    // Reached when no key held readable text. A numeric product id still gives something to
    // recognize, so product 12 becomes "Product #12".
    const qint64 product = asInt(item.value(QStringLiteral("product")));
    if (!asset && product > 0) return QStringLiteral("Product #") + QString::number(product);
    return asset ? QStringLiteral("Fixed asset") : QStringLiteral("Product");
}

QDate parseApiDate(const QJsonValue &value)
{
    const QString t = lenient::toString(value).trimmed();
    if (t.isEmpty()) return {};
    return lenient::toDate(QJsonValue(t));
}

// Orders prefer their own number and other documents the supplier's, with the other one as
// fallback. If both are blank, an id of 42 gives "PO42", and no id gives an empty string.
QString documentNumber(bool isOrder, const QString &poNumber, const QString &supplierInvoiceNo,
                       std::optional<qint64> id)
{
    const QString po = poNumber.trimmed();
    const QString inv = supplierInvoiceNo.trimmed();
    const QString first = isOrder ? po : inv;
    const QString second = isOrder ? inv : po;
    if (!first.isEmpty()) return first;
    if (!second.isEmpty()) return second;
    return id ? QStringLiteral("PO") + QString::number(*id) : QString();
}

// Balances up to and including 0.05 count as settled, and so do negative ones.
Decimal clampPaymentBalance(const Decimal &value)
{
    return value > *Decimal::parse(u"0.05") ? value : Decimal();
}

// A recorded amount wins over the status. With a total of 100, a payment of 99.97 leaves 0.03,
// which counts as settled, so the full 100 is returned; a payment above the total is also reported
// as the total.
Decimal paidBaseAmount(const QJsonObject &purchase, const Decimal &total)
{
    const Decimal paid = asDecimal(purchase.value(QStringLiteral("paid_amount")));
    if (paid.isPositive()) {
        if (total.isPositive() && clampPaymentBalance(total - paid).isZero()) return total;
        return paid;
    }
    const QString status =
        lenient::toString(purchase.value(QStringLiteral("payment_status"))).trimmed().toUpper();
    if (status == QStringLiteral("PAID"))
        return asDecimal(purchase.value(QStringLiteral("grand_total")));
    // Without a recorded amount, a partial payment is derived from the open balance: a total of
    // 100 with 30 open gives 70. A balance larger than the total gives zero, not a negative
    // payment.
    if (status == QStringLiteral("PARTIAL")) {
        const Decimal balance = asDecimal(purchase.value(QStringLiteral("balance_amount")));
        if (clampPaymentBalance(balance).isZero()) return total;
        const Decimal rest = total - balance;
        return rest.isPositive() ? rest : Decimal();
    }
    return Decimal();
}

QString lookupLabel(const QList<PurchaseIdLabel> &rows, std::optional<qint64> id)
{
    if (!id) return QStringLiteral("-");
    for (const PurchaseIdLabel &r : rows)
        if (r.id == *id) return r.label.isEmpty() ? QStringLiteral("-") : r.label;
    return QStringLiteral("-");
}

} // namespace purchase_editor

} // namespace mirvanto

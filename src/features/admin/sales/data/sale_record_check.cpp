/*
 * Searches a sale's JSON for the first value that cannot be read and returns a sentence naming it,
 * or none when the checks pass. The order is fixed: the id, the sale's own figures, its lines,
 * then its payment lines. The key tables decide what is looked at, so a new amount field is
 * checked only once its key is in the matching table.
 */
#include "features/admin/sales/data/sale_record_check.h"

#include "core/network/list_reply.h"
#include "core/utils/lenient.h"

#include <QJsonArray>

namespace mirvanto {

namespace {

const char *const kSaleAmounts[] = {
    "grand_total_usd",       "combined_grand_usd",   "subtotal_usd",
    "discount_total_usd",    "tax_total_usd",        "paid_usd",
    "amount_paid_usd",       "balance_usd",          "amount_due_usd",
    "draft_amount_paid_usd", "customer_balance_usd", "grand_total"};
const char *const kItemAmounts[] = {"qty",
                                    "unit_price",
                                    "unit_price_usd",
                                    "unit_price_slsh",
                                    "line_total",
                                    "line_total_usd",
                                    "line_total_slsh",
                                    "discount_percent",
                                    "unit_factor_to_base"};
const char *const kPaymentAmounts[] = {"amount_native", "amount_usd", "fx_rate_used"};

// N is deduced from the table, so a table can grow without a count to update. Keys are tried in
// table order, and an absent one passes because it reads as undefined.
template <std::size_t N>
std::optional<QString> firstUnreadable(const QJsonObject &o, const char *const (&keys)[N])
{
    for (const char *key : keys) {
        if (!SaleRecordCheck::readableAmount(o.value(QLatin1String(key))))
            return QString::fromLatin1(key);
    }
    return std::nullopt;
}

} // namespace

bool SaleRecordCheck::readableAmount(const QJsonValue &value)
{
    return list_reply::readableAmount(value);
}

std::optional<QString> SaleRecordCheck::problem(const QJsonObject &sale, bool needsId)
{
    if (needsId && !lenient::serverIdOf(sale.value(QStringLiteral("id"))))
        return QStringLiteral("the invoice has no valid id");
    if (const auto key = firstUnreadable(sale, kSaleAmounts))
        return QStringLiteral("its figure \"%1\" is not a valid amount").arg(*key);
    // A missing "items", or one that is not an array, gives an empty array, so a sale without
    // lines passes this step.
    for (const QJsonValue &v : sale.value(QStringLiteral("items")).toArray()) {
        if (!v.isObject()) continue;
        if (const auto key = firstUnreadable(v.toObject(), kItemAmounts))
            return QStringLiteral("a line's \"%1\" is not a valid number").arg(*key);
    }
    // An unreadable rate, for example, is reported as: a payment's "fx_rate_used" is not a valid
    // amount.
    for (const QJsonValue &v : sale.value(QStringLiteral("payment_lines")).toArray()) {
        if (!v.isObject()) continue;
        if (const auto key = firstUnreadable(v.toObject(), kPaymentAmounts))
            return QStringLiteral("a payment's \"%1\" is not a valid amount").arg(*key);
    }
    return std::nullopt;
}

} // namespace mirvanto

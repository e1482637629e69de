/*
 * Does the arithmetic behind a supplier payment: converting between currencies, picking a starting
 * account, checking balances and splitting the entered amounts over the open payables. It works on
 * the values handed in and touches no network and no widgets. The functions in supplier_payment
 * read a payable through purchaseIdOf, remainingOf and currencyOf, and convert through
 * SupplierPaymentRates, which pivots on the base currency. allocate does not look at account
 * balances, so a caller has to run validateBalances on the same inputs first.
 */
#include "features/admin/purchases/supplier_payment_plan.h"

#include "core/utils/lenient.h"
#include "core/utils/number_format.h"
#include "features/admin/purchases/purchase_draft_line.h"
#include "shared/data/tillora_currencies.h"

#include <QMap>

#include <algorithm>

namespace mirvanto {

QString SupplierPaymentRates::normalize(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    return c.isEmpty() ? baseCurrency : c;
}

// The comparison is exact, so baseCurrency itself has to be stored trimmed and upper-cased.
bool SupplierPaymentRates::isBase(const QString &code) const
{
    return normalize(code) == baseCurrency;
}

// A stored rate of zero or less counts as missing, which keeps the division in nativeToBase from
// ever seeing a zero.
std::optional<Decimal> SupplierPaymentRates::rateFor(const QString &code) const
{
    if (isBase(code)) return Decimal::fromInt(1);
    const auto it = rates.constFind(normalize(code));
    if (it == rates.constEnd() || !it->isPositive()) return std::nullopt;
    return *it;
}

// Divides, because a rate counts native units per base unit: at a rate of 4, 100 native is 25
// base.
std::optional<Decimal> SupplierPaymentRates::nativeToBase(const QString &code,
                                                          const Decimal &amount) const
{
    if (isBase(code)) return amount;
    const auto rate = rateFor(code);
    if (!rate) return std::nullopt;
    return amount / *rate;
}

std::optional<Decimal> SupplierPaymentRates::baseToNative(const QString &code,
                                                          const Decimal &amount) const
{
    if (isBase(code)) return amount;
    const auto rate = rateFor(code);
    if (!rate) return std::nullopt;
    return amount * *rate;
}

// With rates of 4 and 2, 100 of the first currency becomes 25 base and then 50 of the second.
// Since a missing rate also gives 0, callers can't tell it from a true zero.
Decimal SupplierPaymentRates::convert(const Decimal &amount, const QString &from,
                                      const QString &to) const
{
    const auto base = nativeToBase(from, amount);
    if (!base) return Decimal();
    const auto out = baseToNative(to, *base);
    return out && out->isValid() ? *out : Decimal();
}

bool SupplierPaymentRates::keepRate(const QString &code, const QJsonObject &reply)
{
    QJsonValue value = reply.value(QStringLiteral("rate"));
    // The second key is tried only when "rate" is absent or null; a "rate" that is present but
    // unreadable ends in false, and a rate kept earlier stays.
    if (value.isUndefined() || value.isNull()) value = reply.value(QStringLiteral("fx_rate"));
    const Decimal rate = lenient::toDecimalStrippingCommas(value, Decimal());
    if (!rate.isValid() || !rate.isPositive()) return false;
    rates.insert(normalize(code), rate);
    return true;
}

namespace supplier_payment {

// The purchase may come as a nested object or as a bare number. The 0 for an unreadable one is
// below the smallest id that allocate accepts.
qint64 purchaseIdOf(const QJsonObject &payable)
{
    const QJsonValue v = payable.value(QStringLiteral("purchase"));
    if (v.isObject()) return lenient::idOf(v).value_or(0);
    return lenient::toIntFromDecimalOrNull(v).value_or(0);
}

Decimal remainingOf(const QJsonObject &payable)
{
    return lenient::toDecimalStrippingCommas(payable.value(QStringLiteral("remaining_amount")),
                                             Decimal());
}

QString currencyOf(const QJsonObject &payable, const SupplierPaymentRates &rates)
{
    return rates.normalize(lenient::toString(payable.value(QStringLiteral("currency"))));
}

Decimal balanceOf(const PurchaseMoneyAccount &account)
{
    return lenient::toDecimalStrippingCommas(account.balance, Decimal());
}

Decimal supplierBalance(const QList<QJsonObject> &payables, const QString &code,
                        const SupplierPaymentRates &rates)
{
    Decimal total;
    for (const QJsonObject &p : payables)
        total += rates.convert(remainingOf(p), currencyOf(p, rates), code);
    return total;
}

std::optional<qint64> defaultAccountId(const QList<PurchaseMoneyAccount> &accounts,
                                       const QList<QJsonObject> &payables,
                                       const SupplierPaymentRates &rates)
{
    if (accounts.isEmpty()) return std::nullopt;
    const Decimal due = supplierBalance(payables, rates.baseCurrency, rates);
    // A base account that covers the balance wins even when an account in another currency stands
    // before it in the list.
    for (const PurchaseMoneyAccount &a : accounts)
        if (rates.isBase(a.currency) && balanceOf(a) >= due) return a.id;
    for (const PurchaseMoneyAccount &a : accounts) {
        // The balance due is turned into the account's own currency before comparing: 100 base at
        // a rate of 4 needs 400 there.
        const auto native = rates.baseToNative(a.currency, due);
        const Decimal need = native ? *native : Decimal();
        if (balanceOf(a) >= need) return a.id;
    }
    for (const PurchaseMoneyAccount &a : accounts)
        if (rates.isBase(a.currency)) return a.id;
    return accounts.first().id;
}

std::optional<QString> validateBalances(const QList<SupplierPaymentInput> &inputs,
                                        const QList<PurchaseMoneyAccount> &accounts,
                                        const SupplierPaymentRates &rates)
{
    // Keeps the accounts in the order they were entered, since a QHash has no order of its own and
    // the first failing account is the one reported.
    QList<qint64> order;
    QHash<qint64, Decimal> totals;
    for (const SupplierPaymentInput &in : inputs) {
        if (!totals.contains(in.accountId)) order << in.accountId;
        // Inputs on one account are summed before the check: 60 and 50 against a balance of 100
        // fail together, though each would pass alone.
        totals[in.accountId] += in.amount;
    }
    for (qint64 id : order) {
        const auto it = std::find_if(accounts.begin(), accounts.end(),
                                     [id](const PurchaseMoneyAccount &a) { return a.id == id; });
        // An account that is not in the list counts as holding nothing, so any positive total on
        // it is refused.
        const Decimal balance = it == accounts.end() ? Decimal() : balanceOf(*it);
        const QString currency =
            it == accounts.end() ? rates.baseCurrency : rates.normalize(it->currency);
        if (balance < totals.value(id))
            return QStringLiteral("Insufficient balance: ") + moneyText(balance, currency, rates);
    }
    return std::nullopt;
}

// With payables of 30 and 50 and inputs of 40 and 25 in one currency, the posts are 30 and 10 from
// the first input, then 25 from the second, leaving 15 open.
QList<SupplierPaymentPost> allocate(const QList<SupplierPaymentInput> &inputs,
                                    const QList<QJsonObject> &payables,
                                    const SupplierPaymentRates &rates)
{
    // Shared by all inputs, so a later one sees only what the earlier ones left open.
    QHash<qint64, Decimal> remaining;
    QHash<qint64, QString> currency;
    for (const QJsonObject &p : payables) {
        const qint64 id = purchaseIdOf(p);
        if (id < 1) continue;
        remaining.insert(id, remainingOf(p));
        currency.insert(id, currencyOf(p, rates));
    }
    QList<SupplierPaymentPost> posts;
    for (const SupplierPaymentInput &in : inputs) {
        Decimal left = in.amount;
        for (const QJsonObject &p : payables) {
            if (!left.isPositive()) break;
            const qint64 id = purchaseIdOf(p);
            if (id < 1 || !remaining.value(id).isPositive()) continue;
            const Decimal due = rates.convert(remaining.value(id), currency.value(id), in.currency);
            // A payable that can't be priced in the input's currency converts to 0 and is passed
            // over.
            if (!due.isPositive()) continue;
            const Decimal part = std::min(left, due);
            posts.append({in.accountId, id, part});
            // What was paid goes back into the payable's currency before it is subtracted: 10 base
            // at a rate of 4 takes 40 off a remaining 100. The floor at zero absorbs a conversion
            // that overshoots.
            Decimal back = rates.convert(part, in.currency, currency.value(id));
            Decimal rest = remaining.value(id) - back;
            remaining.insert(id, rest.isNegative() ? Decimal() : rest);
            left -= part;
        }
    }
    return posts;
}

QString formatMoney(const Decimal &amount, const QString &code)
{
    return purchase_amounts::formatMoney(amount, code);
}

QString moneyText(const Decimal &amount, const QString &code, const SupplierPaymentRates &rates)
{
    // Normalised first, so an empty code is shown as the base currency and not as a blank.
    const QString c = rates.normalize(code);
    return c + QLatin1Char(' ') + formatMoney(amount, c);
}

} // namespace supplier_payment

} // namespace mirvanto

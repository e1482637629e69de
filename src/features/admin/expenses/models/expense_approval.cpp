/*
 * Works out how an expense in the base currency can be paid from accounts in other currencies.
 * Currency codes pass through normalize() and rateFor() before either conversion, and a missing
 * rate comes back as none rather than as a guessed amount. preferredAccount() uses the conversion
 * to propose an account, and balanceProblem() compares the chosen payments with the balances.
 */
#include "features/admin/expenses/models/expense_approval.h"

#include "core/utils/lenient.h"
#include "features/admin/expenses/models/expense_rows.h"
#include "shared/data/tillora_money_accounts.h"

namespace mirvanto {

namespace {

Decimal balanceOf(const QJsonObject &account)
{
    // The first key that is present and not null wins, even when its value is 0: a balance of 0
    // beside an amount of 50 gives 0.
    for (const char *key : {"balance", "amount", "current_balance", "available_balance"}) {
        const QJsonValue v = account.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) continue;
        return lenient::toDecimalStrippingCommas(v);
    }
    return {};
}

} // namespace

QString ExpenseApprovalRates::normalize(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    // A blank code means the base. The base is returned as stored and compared with upper-case
    // codes, so it must itself be trimmed and upper-case, as must the keys of `rates`.
    return c.isEmpty() ? base : c;
}

std::optional<Decimal> ExpenseApprovalRates::rateFor(const QString &code) const
{
    const QString c = normalize(code);
    if (c == base) return Decimal::fromInt(1);
    const auto it = rates.constFind(c);
    // A rate of zero or less counts as unknown, which also keeps nativeToBase() from dividing by
    // zero.
    if (it == rates.constEnd() || !it->isPositive()) return std::nullopt;
    return *it;
}

std::optional<Decimal> ExpenseApprovalRates::baseToNative(const QString &code, Decimal amount) const
{
    // This comes before the currency is looked at, so an amount of 0 gives 0 even for a currency
    // without a rate.
    if (!amount.isPositive()) return Decimal();
    if (normalize(code) == base) return amount;
    const auto rate = rateFor(code);
    if (!rate) return std::nullopt;
    // With a rate of 4, 25 in the base becomes 100 in the account's currency; nativeToBase()
    // divides 100 back to 25.
    const Decimal native = Decimal::convert(amount, *rate, Decimal::RateDirection::Multiply);
    if (!native.isValid()) return std::nullopt;
    return native;
}

std::optional<Decimal> ExpenseApprovalRates::nativeToBase(const QString &code, Decimal amount) const
{
    if (!amount.isPositive()) return Decimal();
    if (normalize(code) == base) return amount;
    const auto rate = rateFor(code);
    if (!rate) return std::nullopt;
    const Decimal result = Decimal::convert(amount, *rate, Decimal::RateDirection::Divide);
    if (!result.isValid()) return std::nullopt;
    return result;
}

std::optional<QJsonObject> ExpenseApprovalRates::account(qint64 id) const
{
    if (id <= 0) return std::nullopt;
    for (const QJsonObject &a : accounts)
        if (expense_rows::asInt(a.value(QStringLiteral("id"))) == id) return a;
    return std::nullopt;
}

QString ExpenseApprovalRates::accountCurrency(std::optional<qint64> id) const
{
    if (!id) return base;
    const auto a = account(*id);
    if (!a) return base;
    const QString code = TilloraMoneyAccounts::currencyCode(*a, base).trimmed().toUpper();
    return code.isEmpty() ? base : code;
}

std::optional<QJsonObject> ExpenseApprovalRates::preferredAccount(const QJsonObject &row,
                                                                  Decimal baseAmount) const
{
    // The row's own account is returned as it is, without looking at its balance or whether it is
    // active.
    if (auto own = account(expense_rows::asInt(row.value(QStringLiteral("pay_from"))))) return own;
    for (const QJsonObject &a : accounts) {
        if (!TilloraMoneyAccounts::isActive(a)) continue;
        const QString code = accountCurrency(expense_rows::asInt(a.value(QStringLiteral("id"))));
        const Decimal needed = baseToNative(code, baseAmount).value_or(Decimal());
        // Both sides are in the account's currency: an expense of 25 at a rate of 4 needs 100, so
        // a balance of 90 is passed over.
        if (balanceOf(a) >= needed) return a;
    }
    for (const QJsonObject &a : accounts)
        if (TilloraMoneyAccounts::isActive(a)) return a;
    return std::nullopt;
}

std::optional<QString> ExpenseApprovalRates::balanceProblem(
    const QList<ExpensePayment> &payments,
    const std::function<QString(Decimal, QString)> &moneyText) const
{
    // A QHash has no dependable order, so `order` remembers how the accounts first appeared and
    // decides which problem is reported first.
    QList<qint64> order;
    QHash<qint64, Decimal> sums;
    for (const ExpensePayment &p : payments) {
        if (!sums.contains(p.account)) order << p.account;
        // Payments are added up per account before the check: 60 and 50 from an account holding
        // 100 fail together, though each would pass alone.
        sums[p.account] += p.amount;
    }
    for (const qint64 id : order) {
        const auto a = account(id);
        // An account that is not in the list counts as holding 0, so any positive payment from it
        // is reported.
        const Decimal balance = a ? balanceOf(*a) : Decimal();
        const Decimal sum = sums.value(id);
        if (balance < sum) {
            const QString code = accountCurrency(id);
            return QStringLiteral("Insufficient balance: ") + moneyText(balance, code) +
                   QStringLiteral(" / required ") + moneyText(sum, code);
        }
    }
    return std::nullopt;
}

} // namespace mirvanto

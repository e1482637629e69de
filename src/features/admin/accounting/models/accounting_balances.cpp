/*
 * Turns the server's balances reply into a snapshot with its financial position. The snapshot
 * reads its own sections first and then passes their totals on, because the position uses them
 * wherever the reply leaves a figure out. Amounts stay decimal text throughout and are combined
 * with plus() and minus(), not as floating-point numbers.
 */
#include "features/admin/accounting/models/accounting_balances.h"

namespace mirvanto {

using namespace accounting_read;

AccountingFinancialPosition AccountingFinancialPosition::fromJson(
    const AccountingJson &v, const AccountingAmountMap &moneyTotalsByCurrency,
    const QString &receivableTotalUsd, const QString &creditTotalUsd,
    const QString &valuationTotalUsd, const AccountingAmountMap &supplierPayablesByCurrency,
    const QString &base)
{
    // Anything that is not an object is treated as an empty reply, so the figures below come from
    // their fallbacks.
    const AccountingJson o = v.isObject() ? v : AccountingJson();
    // The member when it is there and not null, else the fallback (still "0" when none).
    const auto amountOr = [&o](const char *key, const std::optional<QString> &fallback) {
        const AccountingJson member = o[QLatin1String(key)];
        if (!member.isNull()) return asAmount(member);
        return fallback.value_or(QStringLiteral("0"));
    };
    AccountingFinancialPosition p;
    // The fallback takes only the base currency's entry: with USD 100 and EUR 50 and base USD it
    // is 100, and the EUR amount is left out, not converted.
    p.accountBalancesUsd =
        amountOr("account_balances_usd", amountMapValue(moneyTotalsByCurrency, base));
    p.accountTypeTotalsUsd = asStringMap(o[QStringLiteral("account_type_totals_usd")]);
    p.receivablesUsd = amountOr("receivables_usd", receivableTotalUsd);
    p.customerCreditsUsd = amountOr("customer_credits_usd", creditTotalUsd);
    p.inventoryValueUsd = amountOr("inventory_value_usd", valuationTotalUsd);
    p.fixedAssetsValueUsd = amountOr("fixed_assets_value_usd", std::nullopt);
    p.supplierPayablesUsd =
        amountOr("supplier_payables_usd", amountMapValue(supplierPayablesByCurrency, base));
    // Customer credits count as a debt of the business. Balances 100, receivables 40, stock 60 and
    // fixed assets 0 make 200; payables 50 and credits 10 make 60; the net is 140, used only when
    // the reply has no net of its own.
    const QString assets =
        plus(plus(plus(p.accountBalancesUsd, p.receivablesUsd), p.inventoryValueUsd),
             p.fixedAssetsValueUsd);
    const QString liabilities = plus(p.supplierPayablesUsd, p.customerCreditsUsd);
    p.netPositionUsd = amountOr("net_position_usd", minus(assets, liabilities));
    // Tests for presence, not for null: once the member is there, its value is taken and the
    // legacy count is not used.
    if (o.has(QStringLiteral("unconverted_currency_count")))
        p.unconvertedCurrencyCount = asInt(o[QStringLiteral("unconverted_currency_count")]);
    else
        p.unconvertedCurrencyCount =
            legacyNonUsdCurrencyCount(moneyTotalsByCurrency, supplierPayablesByCurrency, base);
    return p;
}

AccountingBalancesSnapshot AccountingBalancesSnapshot::fromJson(const AccountingJson &v,
                                                                const QString &base)
{
    AccountingJson o = v.isObject() ? v : AccountingJson();
    // The inner object replaces the outer one completely, so members next to "balances" are not
    // read.
    if (o[QStringLiteral("balances")].isObject()) o = o[QStringLiteral("balances")];

    AccountingBalancesSnapshot s;
    s.baseCurrency = asNullableString(o[QStringLiteral("base_currency")]).value_or(base);
    s.capturedAt = asDateTime(o[QStringLiteral("captured_at")]);

    const AccountingJson money = o[QStringLiteral("money_accounts")];
    s.moneyAccountCount = countOf(money[QStringLiteral("rows")]);
    s.moneyTotalsByCurrency = asStringMap(money[QStringLiteral("totals_by_currency")]);

    const AccountingJson inventory = o[QStringLiteral("inventory")];
    s.stockItemCount = countOf(inventory[QStringLiteral("rows")]);
    s.valuationTotalUsd =
        asText(inventory[QStringLiteral("valuation_total_usd")], QStringLiteral("0"));
    s.negativeStockCount = asInt(inventory[QStringLiteral("negative_stock_count")]);

    const AccountingJson customers = o[QStringLiteral("customers")];
    s.receivableTotalUsd =
        asText(customers[QStringLiteral("receivable_total_usd")], QStringLiteral("0"));
    s.creditTotalUsd = asText(customers[QStringLiteral("credit_total_usd")], QStringLiteral("0"));

    const AccountingJson payables = o[QStringLiteral("supplier_payables")];
    s.supplierPayableCount = countOf(payables[QStringLiteral("rows")]);
    s.supplierPayablesByCurrency = asStringMap(payables[QStringLiteral("totals_by_currency")]);

    s.fxRateCount = countOf(o[QStringLiteral("latest_fx_rates")]);
    // Comes last because it needs the totals read above. It gets s.baseCurrency, not base, so the
    // fallbacks look up the currency the reply itself names.
    s.financialPosition = AccountingFinancialPosition::fromJson(
        o[QStringLiteral("financial_position")], s.moneyTotalsByCurrency, s.receivableTotalUsd,
        s.creditTotalUsd, s.valuationTotalUsd, s.supplierPayablesByCurrency, s.baseCurrency);
    return s;
}

} // namespace mirvanto

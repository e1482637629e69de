/*
 * Turns raw currency codes, amounts and typed text into the normalized strings shown in the
 * expense editor, and converts amounts to and from the base currency. The functions keep no state
 * between calls and build on each other: amountInputText picks one of the two input formatters,
 * and the payment texts get their money parts from moneyText. Input that can't be used yields an
 * empty string, a fallback or a fixed text instead of an error.
 */
#include "features/admin/services/services_expense_rules.h"

#include "features/admin/services/api/service_records.h"
#include "features/admin/services/services_currency.h"
#include "shared/data/tillora_currencies.h"

#include <QRegularExpression>

namespace mirvanto {

Decimal UsdFxRate::toBase(Decimal amount) const
{
    // With rate 4, an amount of 10 is 2.5 in the base, or 40 when inverse; fromBase must stay the
    // exact mirror of this.
    return inverse ? amount * rate : amount / rate;
}

Decimal UsdFxRate::fromBase(Decimal base) const
{
    return inverse ? base / rate : base * rate;
}

namespace services_expense_rules {

QStringList uniqueCurrencyCodes(const QList<QJsonValue> &values)
{
    QStringList out;
    for (const QJsonValue &v : values) {
        QString text;
        if (v.isString())
            text = v.toString();
        else if (v.isDouble())
            text = QString::number(v.toDouble());
        // Values that are neither text nor number leave the text empty and are dropped here.
        const QString code = text.trimmed().toUpper();
        if (!code.isEmpty() && !out.contains(code)) out.push_back(code);
    }
    return out;
}

QString accountCurrency(const QJsonObject &account, const QString &fallback)
{
    for (const char *key : {"currency", "currency_kind", "account_currency", "bucket_currency"}) {
        const QJsonValue v = account.value(QLatin1String(key));
        // Only a missing or null key moves the search on. A key that holds blank or non-text data
        // ends it with the fallback, even if a later key has a code.
        if (v.isUndefined() || v.isNull()) continue;
        const QString code = v.toString().trimmed().toUpper();
        return code.isEmpty() ? fallback : code;
    }
    return fallback;
}

bool zeroDecimalCurrency(const QString &code)
{
    return TilloraCurrencies::decimalPlacesFor(code) == 0;
}

QString moneyText(Decimal amount, const QString &code)
{
    const QString c = code.trimmed().toUpper();
    const QString number =
        ServicesCurrencyData::groupedFixed(amount, zeroDecimalCurrency(c) ? 0 : 2);
    return c.isEmpty() ? number : c + QLatin1Char(' ') + number;
}

QString formatWholeDigits(const QString &text)
{
    QString digits;
    for (const QChar ch : text)
        if (ch.isDigit() && ch.unicode() < 128) digits.push_back(ch);
    static const QRegularExpression leading(QStringLiteral("^0+(?=\\d)"));
    // The lookahead needs a digit after the zeros, so "000" becomes "0" and not an empty string.
    digits.remove(leading);
    if (digits.isEmpty()) return {};
    // Working from the right keeps the positions still to come valid: "1234567" gets commas at 4,
    // then 1. Stopping above 0 keeps "123" from gaining a leading comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

QString formatUsdInput(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    if (t.isEmpty()) return {};
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    QString whole = formatWholeDigits(point < 0 ? t : t.left(point));
    // Covers ".5" and also text without any digits, which ends up as "0.00".
    if (whole.isEmpty()) whole = QStringLiteral("0");
    if (point < 0) return whole + QStringLiteral(".00");
    QString fraction;
    for (const QChar ch : t.mid(point + 1))
        if (ch.isDigit() && ch.unicode() < 128) fraction.push_back(ch);
    // Pads, then cuts without rounding: "5" gives "50", "345" gives "34".
    fraction = (fraction + QStringLiteral("00")).left(2);
    return whole + QLatin1Char('.') + fraction;
}

QString amountInputText(Decimal amount, const QString &code)
{
    // Rounding has to come first, since formatWholeDigits drops the point and would turn 12.5 into
    // 125.
    if (zeroDecimalCurrency(code)) return formatWholeDigits(amount.rounded(0).toText());
    return formatUsdInput(amount.fixed(2));
}

QString paymentSummary(const QList<MoneyPaymentEntry> &entries, const QString &reference)
{
    if (entries.isEmpty()) return QStringLiteral("No payments added");
    QStringList parts;
    if (entries.size() > 1) parts << QStringLiteral("%1 payments").arg(entries.size());
    // QHash has no dependable order, so this list keeps the currencies in the order they first
    // appear.
    QStringList order;
    QHash<QString, Decimal> sums;
    for (const MoneyPaymentEntry &e : entries) {
        // Such entries add no sum but still count in the "payments" figure above.
        if (!e.amount.isPositive()) continue;
        if (!order.contains(e.currency)) order << e.currency;
        sums[e.currency] += e.amount;
    }
    for (const QString &code : order)
        parts << moneyText(sums.value(code), code);
    if (!reference.trimmed().isEmpty()) parts << QStringLiteral("Ref: ") + reference.trimmed();
    // Reached with a single entry that has no positive amount and no reference.
    if (parts.isEmpty()) return QStringLiteral("No payments added");
    return parts.join(QStringLiteral("  |  "));
}

QString paymentNote(const QString &reference, int j, int n, Decimal amount, const QString &currency,
                    const QString &baseCurrency, std::optional<Decimal> baseEquivalent)
{
    QStringList parts;
    if (!reference.trimmed().isEmpty()) parts << reference.trimmed();
    if (n > 1)
        parts << QStringLiteral("Payment %1/%2: %3").arg(j).arg(n).arg(moneyText(amount, currency));
    const QString base = baseCurrency.trimmed().toUpper();
    if (!base.isEmpty() && currency.trimmed().toUpper() != base && baseEquivalent)
        parts << base + QStringLiteral(" equivalent ") + baseEquivalent->fixed(2);
    return service_records::cutNote(parts.join(QStringLiteral(" | ")));
}

QString accountName(const QJsonObject &account, const QString &fallbackCurrency)
{
    const QString name = account.value(QStringLiteral("name")).toString().trimmed();
    if (!name.isEmpty()) return name;
    return accountCurrency(account, fallbackCurrency) + QStringLiteral(" Account");
}

} // namespace services_expense_rules

} // namespace mirvanto

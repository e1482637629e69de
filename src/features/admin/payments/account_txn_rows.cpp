/*
 * Turns one transaction's JSON row into the texts an account's list shows: the two sides' names,
 * an amount signed from the account's point of view, and a reference line with the time. The
 * functions keep no state and read the row's fields afresh on each call. The leading sign written
 * by amountLineForAccount is also what amountColor goes by, so the two must change together.
 */
#include "features/admin/payments/account_txn_rows.h"

#include "core/theme/theme_roles.h"
#include "features/admin/payments/models/payments_format.h"
#include "features/admin/payments/payments_colors.h"

namespace mirvanto::account_txns {

using payments::safeStr;

namespace {

const QString kDash = QStringLiteral("—");

QString signedLine(const char *sign, const QJsonObject &row, const char *amountKey,
                   const char *currencyKey)
{
    const QString currency = safeStr(row.value(QLatin1String(currencyKey)));
    const auto amount = payments::amountOf(row.value(QLatin1String(amountKey)));
    return QLatin1String(sign) + payments::fmtAccountCurrency(amount, currency) + QLatin1Char(' ') +
           currency;
}

bool names(const QJsonObject &row, const char *key, std::optional<qint64> accountId)
{
    // Without an account id nothing matches, so an unset id can't pair with a row that lacks one.
    if (!accountId) return false;
    const auto id = payments::idValue(row.value(QLatin1String(key)));
    return id && *id == *accountId;
}

} // namespace

QString customerName(const QJsonObject &row)
{
    for (const char *key : {"customer_name", "counterparty_name", "party_name", "note"}) {
        const QString text = safeStr(row.value(QLatin1String(key)));
        if (!text.isEmpty()) return text;
    }
    return kDash;
}

QString fromName(const QJsonObject &row)
{
    if (safeStr(row.value(QStringLiteral("txn_type"))) == QStringLiteral("RECEIPT"))
        return customerName(row);
    const QString name = safeStr(row.value(QStringLiteral("from_account_name")));
    return name.isEmpty() ? kDash : name;
}

QString toName(const QJsonObject &row)
{
    if (safeStr(row.value(QStringLiteral("txn_type"))) == QStringLiteral("PAYMENT"))
        return customerName(row);
    const QString name = safeStr(row.value(QStringLiteral("to_account_name")));
    return name.isEmpty() ? kDash : name;
}

QString amountLineForAccount(const QJsonObject &row, std::optional<qint64> accountId)
{
    // The type decides before the account's sides do, so a receipt reads "+" even when accountId
    // is empty.
    const QString type = safeStr(row.value(QStringLiteral("txn_type")));
    if (type == QStringLiteral("RECEIPT")) return signedLine("+ ", row, "amount_to", "currency_to");
    if (type == QStringLiteral("PAYMENT"))
        return signedLine("- ", row, "amount_from", "currency_from");
    // The receiving side is tested first: for account 7, a transfer from 7 to 7 reads as money in,
    // with "amount_to".
    if (names(row, "to_account", accountId))
        return signedLine("+ ", row, "amount_to", "currency_to");
    if (names(row, "from_account", accountId))
        return signedLine("- ", row, "amount_from", "currency_from");
    return kDash;
}

QColor amountColor(const QString &line)
{
    // The "—" of a row without a sign is a different character from "-", so it falls through to
    // the unsigned colour.
    const QString text = line.trimmed();
    if (text.startsWith(QLatin1Char('+'))) return theme_role::success();
    if (text.startsWith(QLatin1Char('-'))) return theme_role::danger();
    return payments_color::unsignedAmount();
}

QString subtitleOf(const QJsonObject &row)
{
    QString reference = safeStr(row.value(QStringLiteral("reference")));
    if (reference.isEmpty()) reference = QStringLiteral("-");
    const QString created = safeStr(row.value(QStringLiteral("created_at")));
    const QDateTime time = payments::parseIso(created);
    // A time that doesn't parse is shown as it came; with no reference and no time the line is
    // "Ref: - | ".
    return QStringLiteral("Ref: ") + reference + QStringLiteral(" | ") +
           (time.isValid() ? payments::pdfDateText(time) : created);
}

} // namespace mirvanto::account_txns

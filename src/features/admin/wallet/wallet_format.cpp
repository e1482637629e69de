/*
 * Turns the JSON rows of accounts and transactions into the texts the wallet shows. Fields are
 * read leniently: a missing one gives an empty text, 0 or a placeholder. Formatted amounts pass
 * through numberOf() and get their decimals from decimalsFor(); the path and amount lines branch
 * on "txn_type", where anything other than RECEIPT and PAYMENT is written as a movement between
 * two accounts. Nothing is remembered between calls: the caller passes in the account list and the
 * Currencies.
 */
#include "features/admin/wallet/wallet_format.h"

#include "core/theme/theme_roles.h"
#include "core/utils/lenient.h"
#include "features/admin/payments/models/payments_format.h"

namespace mirvanto::wallet {

namespace {

const QString kArrow = QStringLiteral("   →   ");

bool absent(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

QString textOf(const QJsonValue &value)
{
    return absent(value) ? QString() : lenient::toString(value);
}

QString typeOf(const QJsonObject &row)
{
    return textOf(row.value(QStringLiteral("txn_type")));
}

// "<amount> <code>" with the blanks around trimmed (no code: the bare amount).
QString side(const QJsonObject &row, const QString &amountKey, const QString &codeKey)
{
    const QString code = textOf(row.value(codeKey));
    return (fmtByCcy(row.value(amountKey), code) + QLatin1Char(' ') + code).trimmed();
}

QString draftAccount(const QJsonValue &id)
{
    return absent(id) ? QStringLiteral("-") : QStringLiteral("#") + lenient::toString(id);
}

QString createdText(const QJsonObject &row)
{
    const QJsonValue created = row.value(QStringLiteral("created_at"));
    return absent(created) ? QStringLiteral("-") : lenient::toString(created);
}

} // namespace

// Codes are trimmed and put in upper case before they are compared. A base of " usd " with no
// secondary and "USD", "slsh" enabled gives base "USD" and conversion "SLSH". The rate stays
// empty; the caller fills it in.
Currencies Currencies::fromSettings(const TilloraBusinessCurrencySettings &settings)
{
    Currencies c;
    c.base = settings.baseCurrency.trimmed().toUpper();
    c.baseSymbol = settings.baseCurrencySymbol.trimmed();
    if (c.baseSymbol.isEmpty()) c.baseSymbol = settings.symbolFor(c.base);
    const QString secondary = settings.secondaryCurrency.value_or(QString()).trimmed().toUpper();
    // A secondary currency equal to the base counts as none, and the enabled codes are searched
    // instead.
    if (!secondary.isEmpty() && secondary != c.base) {
        c.conversion = secondary;
    } else {
        for (const QString &code : settings.enabledCurrencies) {
            const QString upper = code.trimmed().toUpper();
            if (!upper.isEmpty() && upper != c.base) {
                c.conversion = upper;
                break;
            }
        }
    }
    return c;
}

// balanceTexts() divides by the rate, so an invalid, zero or negative one counts as unknown.
bool Currencies::hasRate() const
{
    return rate && rate->isValid() && rate->isPositive();
}

int decimalsFor(const QString &code)
{
    const TilloraCurrencyOption *option = TilloraCurrencies::findBuiltIn(code);
    // The code is compared again, so an option found under another spelling still gives 2.
    return option && option->code == code ? option->decimalPlaces : 2;
}

Decimal numberOf(const QJsonValue &value)
{
    return payments::amountOf(value).value_or(Decimal());
}

QString fmtByCcy(const QJsonValue &amount, const QString &code)
{
    return payments::groupedFixed(numberOf(amount), decimalsFor(code));
}

QString accountName(const QList<QJsonObject> &accounts, const QJsonValue &id)
{
    if (absent(id)) return QStringLiteral("External");
    const auto wanted = payments::idValue(id);
    // Needed before the loop: an id that cannot be read would otherwise match an account whose id
    // cannot be read either.
    if (wanted) {
        for (const QJsonObject &account : accounts) {
            if (payments::idValue(account.value(QStringLiteral("id"))) != wanted) continue;
            const QString name = textOf(account.value(QStringLiteral("name")));
            if (!name.isEmpty()) return name;
            // The account was found but has no name, so the search ends and the id is shown.
            break;
        }
    }
    return QStringLiteral("#") + lenient::toString(id);
}

// A receipt without a source reads "Source: Customer/External  •  To: Cash". It tests the id
// itself because accountName() would write just "External".
QString pathLine(const QList<QJsonObject> &accounts, const QJsonObject &row)
{
    const QString type = typeOf(row);
    const QJsonValue fromId = row.value(QStringLiteral("from_account"));
    const QString from = accountName(accounts, fromId);
    const QString to = accountName(accounts, row.value(QStringLiteral("to_account")));
    if (type == QStringLiteral("RECEIPT"))
        return QStringLiteral("Source: ") +
               (absent(fromId) ? QStringLiteral("Customer/External") : from) +
               QStringLiteral("  •  To: ") + to;
    if (type == QStringLiteral("PAYMENT"))
        return QStringLiteral("From: ") + from + QStringLiteral("  •  Destination: ") + to;
    return QStringLiteral("From: ") + from + QStringLiteral("  →  To: ") + to;
}

QString detailLine(const QList<QJsonObject> &accounts, const QJsonObject &row)
{
    return pathLine(accounts, row) + QStringLiteral("  •  Created: ") + createdText(row);
}

// Needs no account list, so accounts appear as "#5". A missing id becomes "-", except for the
// source of a receipt.
QString draftPathLine(const QJsonObject &row)
{
    const QString type = typeOf(row);
    const QJsonValue fromId = row.value(QStringLiteral("from_account"));
    const QString to = draftAccount(row.value(QStringLiteral("to_account")));
    if (type == QStringLiteral("RECEIPT"))
        return QStringLiteral("Source: ") +
               (absent(fromId) ? QStringLiteral("External/Customer") : draftAccount(fromId)) +
               QStringLiteral("  →  To: ") + to;
    if (type == QStringLiteral("PAYMENT"))
        return QStringLiteral("From: ") + draftAccount(fromId) + QStringLiteral("  →  Dest: ") + to;
    return QStringLiteral("From: ") + draftAccount(fromId) + QStringLiteral("  →  To: ") + to;
}

QString draftDetailLine(const QJsonObject &row)
{
    return draftPathLine(row) + QStringLiteral("  •  Created: ") + createdText(row);
}

// A receipt shows only what came in ("amount_to") and a payment only what went out
// ("amount_from"). Any other type shows both sides, with each sign in a run of its own.
QList<txn_display::Run> amountRuns(const QJsonObject &row)
{
    using txn_display::Run;
    const QString type = typeOf(row);
    const QString from = side(row, QStringLiteral("amount_from"), QStringLiteral("currency_from"));
    const QString to = side(row, QStringLiteral("amount_to"), QStringLiteral("currency_to"));
    const QColor in = theme_role::success();
    const QColor out = theme_role::danger();
    if (type == QStringLiteral("RECEIPT")) return {Run{(QStringLiteral("+ ") + to).trimmed(), in}};
    if (type == QStringLiteral("PAYMENT"))
        return {Run{(QStringLiteral("- ") + from).trimmed(), out}};
    // The arrow gets an invalid QColor, meaning no colour of its own, and a weight of 600.
    return {Run{QStringLiteral("- "), out}, Run{from, out}, Run{kArrow, QColor(), 600},
            Run{QStringLiteral("+ "), in}, Run{to, in}};
}

// Joins the same runs, so the plain text cannot differ from the coloured one.
QString amountText(const QJsonObject &row)
{
    QString text;
    for (const txn_display::Run &run : amountRuns(row))
        text += run.text;
    return text;
}

// Reads the amounts as text, not through numberOf(): a missing amount stays empty here, where
// amountText() writes it as 0.
QString plainAmountLine(const QJsonObject &row)
{
    const QString type = typeOf(row);
    const QString from = textOf(row.value(QStringLiteral("amount_from"))) + QLatin1Char(' ') +
                         textOf(row.value(QStringLiteral("currency_from")));
    const QString to = textOf(row.value(QStringLiteral("amount_to"))) + QLatin1Char(' ') +
                       textOf(row.value(QStringLiteral("currency_to")));
    if (type == QStringLiteral("RECEIPT")) return QStringLiteral("+ ") + to;
    if (type == QStringLiteral("PAYMENT")) return QStringLiteral("- ") + from;
    return QStringLiteral("- ") + from + kArrow + QStringLiteral("+ ") + to;
}

// "ACC-10234" ends in "0234" and "12" becomes "0012". With neither code nor id the tail is "0000".
QString maskedNumber(const QJsonObject &account)
{
    QString source = textOf(account.value(QStringLiteral("code")));
    if (source.isEmpty()) source = textOf(account.value(QStringLiteral("id")));
    const QString tail =
        source.size() < 4 ? source.rightJustified(4, QLatin1Char('0')) : source.right(4);
    return QStringLiteral("**** **** **** ") + tail;
}

QString currencyOf(const QJsonObject &account)
{
    return textOf(account.value(QStringLiteral("currency")));
}

// At a rate of 10000, a balance of 250000 in the conversion currency gets 25 in the base currency
// as its second text. An account in the base currency returns early and has no second text.
BalanceTexts balanceTexts(const QJsonObject &account, const Currencies &currencies)
{
    const Decimal balance = numberOf(account.value(QStringLiteral("balance")));
    const QString code = currencyOf(account);
    BalanceTexts texts;
    // An account without a currency must not pass as the base when the base is empty too.
    if (!code.isEmpty() && code == currencies.base) {
        texts.primary = currencies.baseSymbol + payments::groupedFixed(balance, decimalsFor(code));
        return texts;
    }
    texts.primary = payments::groupedFixed(balance, decimalsFor(code));
    if (!code.isEmpty() && code == currencies.conversion && currencies.hasRate()) {
        // The base value divides by the rate as the server gave it.
        const Decimal inBase = balance / *currencies.rate;
        // A division without a valid result leaves the second text out.
        if (inBase.isValid())
            texts.secondary = currencies.baseSymbol +
                              payments::groupedFixed(inBase, decimalsFor(currencies.base));
    }
    return texts;
}

QString accountBalanceText(const QJsonObject &account, const Currencies &currencies)
{
    const Decimal balance = numberOf(account.value(QStringLiteral("balance")));
    const QString code = currencyOf(account);
    const QString amount = payments::groupedFixed(balance, decimalsFor(code));
    if (!code.isEmpty() && code == currencies.base) return currencies.baseSymbol + amount;
    // Trimming removes the blank left behind when the account has no currency.
    return (amount + QLatin1Char(' ') + code).trimmed();
}

QString failureText(std::exception_ptr error)
{
    const QString text = payments::failureTextForm(error);
    // WalletHomeTab reads an empty error text as no error, so a failure has to give some text.
    return text.isEmpty() ? QStringLiteral("Error") : text;
}

} // namespace mirvanto::wallet

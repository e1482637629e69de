/*
 * Reads currency, type, state, branch and balance from loosely shaped account objects, and builds
 * from them the list of accounts that can take an invoice payment. Currency and type are searched
 * through nested objects, while the other fields are read from the top level only. The selection
 * rule combines the single readers, and each account that passes is copied into a bucket with its
 * fields in one uniform shape. The functions keep no state between calls beyond constant tables
 * and leave their input unchanged.
 */
#include "shared/data/tillora_money_accounts.h"

#include "core/utils/lenient.h"

#include <QRegularExpression>
#include <QStringList>

namespace mirvanto {

namespace {

// The order is the priority: the first key with a usable value wins, so moving an entry changes
// which currency a row with several of them gets.
const QStringList &currencyKeys()
{
    static const QStringList keys{
        QStringLiteral("currency"),        QStringLiteral("currency_code"),
        QStringLiteral("currency_kind"),   QStringLiteral("account_currency"),
        QStringLiteral("bucket_currency"), QStringLiteral("ui_currency"),
    };
    return keys;
}

const QStringList &typeKeys()
{
    static const QStringList keys{
        QStringLiteral("type"), QStringLiteral("account_type"), QStringLiteral("accountType"),
        QStringLiteral("kind"), QStringLiteral("account_kind"),
    };
    return keys;
}

bool isNone(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined();
}

// The first usable value under `keys`, searching "account", "money_account" and "bucket"
// (depth first) when the top level has none. Blank texts do not count.
std::optional<QJsonValue> firstValue(const QJsonObject &map, const QStringList &keys, int depth = 0)
{
    for (const QString &key : keys) {
        const QJsonValue v = map.value(key);
        if (isNone(v)) continue;
        if (v.isString() && v.toString().trimmed().isEmpty()) continue;
        return v;
    }
    // Nesting deeper than this is no account row; it also bounds hostile input.
    if (depth >= 16) return std::nullopt;
    for (const char *nested : {"account", "money_account", "bucket"}) {
        const QJsonValue v = map.value(QLatin1String(nested));
        if (!v.isObject()) continue;
        if (auto found = firstValue(v.toObject(), keys, depth + 1)) return found;
    }
    return std::nullopt;
}

// Any number other than 0 counts as true, and so do four words in any case; other texts count as
// false.
bool truthy(const QJsonValue &v)
{
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    const QString text = lenient::toString(v).trimmed().toLower();
    return text == u"true" || text == u"1" || text == u"yes" || text == u"shared";
}

std::optional<qint64> asPositiveInt(const QJsonValue &v)
{
    const std::optional<qint64> n = lenient::toInt64OrNull(v);
    // Ids start at 1, so 0 and negative numbers are taken as no id.
    if (!n || *n < 1) return std::nullopt;
    return n;
}

} // namespace

QString TilloraMoneyAccounts::currencyCode(const std::optional<QJsonObject> &account,
                                           const QString &fallback)
{
    std::optional<QJsonValue> v;
    if (account) v = firstValue(*account, currencyKeys());
    // The fallback is used only when no key holds a usable value. A text "null" is a usable value,
    // so with the fallback "USD" it still gives an empty code, not USD. The fallback is trimmed
    // and checked in the same way.
    const QString text = (v ? lenient::toString(*v) : fallback).trimmed().toUpper();
    return text == u"NULL" ? QString() : text;
}

QString TilloraMoneyAccounts::accountType(const QJsonObject &account)
{
    const std::optional<QJsonValue> v = firstValue(account, typeKeys());
    return v ? lenient::toString(*v).trimmed().toUpper() : QString();
}

bool TilloraMoneyAccounts::isActive(const std::optional<QJsonObject> &account)
{
    if (!account) return false;
    const QJsonValue v = account->value(u"is_active");
    if (isNone(v)) return true;
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    const QString text = lenient::toString(v).trimmed().toLower();
    if (text.isEmpty()) return true;
    // Only these four words switch an account off; any other text reads as active.
    return !(text == u"false" || text == u"0" || text == u"no" || text == u"inactive");
}

bool TilloraMoneyAccounts::isShared(const std::optional<QJsonObject> &account)
{
    if (!account) return false;
    // A true flag wins even when a branch is set. A false flag does not make the account unshared
    // by itself: without a valid branch id it is still shared.
    if (truthy(account->value(u"is_shared"))) return true;
    return !branchId(*account).has_value();
}

std::optional<qint64> TilloraMoneyAccounts::branchId(const QJsonObject &account)
{
    // The first key that is present and not null settles the answer, even when its value is no
    // valid id: with "branch" 0 and "branch_id" 5 the result is none.
    for (const char *key : {"branch", "branch_id", "branchId"}) {
        QJsonValue v = account.value(QLatin1String(key));
        if (isNone(v)) continue;
        if (v.isObject()) v = v.toObject().value(u"id");
        return asPositiveInt(v);
    }
    return std::nullopt;
}

Decimal TilloraMoneyAccounts::balance(const std::optional<QJsonObject> &account)
{
    if (!account) return {};
    // The first key that is not null decides, and a balance of 0 counts as present: with "balance"
    // 0 and "amount" 50 the result is 0.
    for (const char *key : {"balance", "amount", "current_balance", "available_balance"}) {
        const QJsonValue v = account->value(QLatin1String(key));
        if (isNone(v)) continue;
        return lenient::toDecimalStrippingCommas(v);
    }
    return {};
}

bool TilloraMoneyAccounts::isSavingOrVault(const QJsonObject &account)
{
    static const QRegularExpression separators(QStringLiteral("[\\s\\-]+"));
    QString type = accountType(account);
    // Each run of blanks and hyphens becomes one underscore, so "Safe - Vault" turns into
    // "SAFE_VAULT". The whole type must then equal an entry of the list; a part of it is not
    // enough.
    type.replace(separators, QStringLiteral("_"));
    static const QStringList kinds{
        QStringLiteral("SAFE"),
        QStringLiteral("VAULT"),
        QStringLiteral("SAFE_VAULT"),
        QStringLiteral("SAVING"),
        QStringLiteral("SAVINGS"),
        QStringLiteral("SAVING_ACCOUNT"),
        QStringLiteral("SAVINGS_ACCOUNT"),
    };
    return kinds.contains(type);
}

bool TilloraMoneyAccounts::isInvoiceReceiptSelectable(const QJsonObject &account)
{
    // The currency is read without a fallback, so an account that names none is left out rather
    // than given a default.
    return isActive(account) && !isShared(account) && !isSavingOrVault(account) &&
           !currencyCode(account).isEmpty();
}

QJsonObject TilloraMoneyAccounts::paymentBucketFromAccount(const QJsonObject &account)
{
    const QJsonValue id = account.value(u"id");
    // Read from the original account, because "account" is overwritten with the id below and any
    // nested object there, which may hold the currency, is lost from the copy.
    const QString currency = currencyCode(account);
    QString name = lenient::toString(account.value(u"name")).trimmed();
    if (name.isEmpty()) name = QStringLiteral("Account #") + lenient::toString(id);

    // The other fields are carried over as they are. When the account has no id, inserting the
    // undefined value removes the key instead of adding one. The currency is written at the top
    // level, where currencyCode looks first.
    QJsonObject bucket = account;
    bucket.insert(QStringLiteral("id"), id);
    bucket.insert(QStringLiteral("account"), id);
    bucket.insert(QStringLiteral("name"), name);
    bucket.insert(QStringLiteral("currency"), currency);
    bucket.insert(QStringLiteral("currency_kind"), currency);
    bucket.insert(QStringLiteral("bucket_currency"), currency);
    bucket.insert(QStringLiteral("is_active"), isActive(account));
    bucket.insert(QStringLiteral("is_shared"), isShared(account));
    return bucket;
}

QList<QJsonObject>
TilloraMoneyAccounts::invoiceReceiptAccountsFromAccounts(const QList<QJsonObject> &accounts)
{
    QList<QJsonObject> out;
    for (const QJsonObject &account : accounts)
        if (isInvoiceReceiptSelectable(account)) out.push_back(paymentBucketFromAccount(account));
    return out;
}

QList<QJsonObject>
TilloraMoneyAccounts::invoiceReceiptAccountsFromAccounts(const QJsonArray &accounts)
{
    // Keeps only the objects, then leaves selection and copying to the other overload so that the
    // rule exists once.
    QList<QJsonObject> rows;
    for (const QJsonValue &v : accounts)
        if (v.isObject()) rows.push_back(v.toObject());
    return invoiceReceiptAccountsFromAccounts(rows);
}

} // namespace mirvanto

/*
 * Reads recurring expense templates out of loosely typed JSON and answers the questions of the
 * form that creates one. The free functions turn a template into sort order and display texts,
 * with fallbacks for missing fields. FormData holds the currencies, categories and accounts;
 * setCurrencies fills the currency part, and the lookups build on normalize, which maps a code to
 * one the form accepts or to the base. The flag activeAccountsOnly changes which accounts and
 * currencies those lookups accept.
 */
#include "features/admin/expenses/models/recurring_templates.h"

#include "core/currency/tillora_currency_state.h"

#include "core/utils/lenient.h"
#include "shared/data/tillora_currencies.h"
#include "shared/data/tillora_money_accounts.h"

#include <algorithm>
#include <cmath>

namespace mirvanto::recurring_templates {

namespace {

// A missing key reads as undefined and an explicit null as null; both count as absent. An empty
// string or 0 counts as present.
bool isPresent(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// Unlike isPresent, this skips blank text too and moves on to the next key.
QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString t = lenient::toTrimmedString(o.value(QLatin1String(key)));
        if (!t.isEmpty()) return t;
    }
    return {};
}

QString sortKey(const QJsonObject &t)
{
    for (const char *key : {"last_generated_period", "starts_on", "created_at"}) {
        const QJsonValue v = t.value(QLatin1String(key));
        if (isPresent(v)) return lenient::textForm(v);
    }
    return {};
}

} // namespace

std::optional<qint64> idOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Converting infinity or NaN to an integer is undefined in C++, so both are turned away
        // first.
        if (!std::isfinite(d)) return std::nullopt;
        return qint64(std::trunc(d));
    }
    bool ok = false;
    const qint64 n = lenient::textForm(value).trimmed().toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

QList<QJsonObject> sorted(QList<QJsonObject> templates)
{
    // Keys compare as text, so "2024-03" comes before "2024-02", and "2024-03-15" before "2024-03"
    // because the longer text is greater. On equal keys an unreadable id counts as 0. Both
    // comparisons must stay strict, as the sort requires, and the stable sort keeps the incoming
    // order of full ties.
    std::stable_sort(templates.begin(), templates.end(),
                     [](const QJsonObject &a, const QJsonObject &b) {
                         const QString ka = sortKey(a);
                         const QString kb = sortKey(b);
                         if (ka != kb) return ka > kb;
                         return idOf(a.value(QStringLiteral("id"))).value_or(0) >
                                idOf(b.value(QStringLiteral("id"))).value_or(0);
                     });
    return templates;
}

QString categoryNameOf(const QJsonObject &t)
{
    return lenient::textForm(t.value(QStringLiteral("category_name")));
}

QString nameOf(const QJsonObject &t)
{
    const QString vendor = lenient::textForm(t.value(QStringLiteral("vendor"))).trimmed();
    return vendor.isEmpty() ? categoryNameOf(t) : vendor;
}

QString accountNameOf(const QJsonObject &t)
{
    const QJsonValue v = t.value(QStringLiteral("pay_from_name"));
    // Only an absent value becomes the dash; an empty string is returned as it is. lastDraftOf
    // differs, since it treats blank text as missing too.
    return isPresent(v) ? lenient::textForm(v) : QStringLiteral("-");
}

QString lastDraftOf(const QJsonObject &t)
{
    const QString period =
        lenient::textForm(t.value(QStringLiteral("last_generated_period"))).trimmed();
    return period.isEmpty() ? QStringLiteral("-") : period;
}

bool isActive(const QJsonObject &t)
{
    const QJsonValue v = t.value(QStringLiteral("is_active"));
    // The text "true" or the number 1 therefore reads as inactive.
    return v.isBool() && v.toBool();
}

QString countText(int n)
{
    return QString::number(n) + QStringLiteral(" recurring item") +
           (n == 1 ? QString() : QStringLiteral("s"));
}

// Settles the base first, because the code list is completed with it. For a base of " usd" and
// enabled codes "eur", "EUR " and "", base becomes "USD" and codes becomes USD, EUR. normalize
// relies on both being trimmed and upper-cased. Categories, accounts and activeAccountsOnly are
// left alone.
void FormData::setCurrencies(const TilloraBusinessCurrencySettings &s)
{
    base = s.baseCurrency.trimmed().toUpper();
    if (base.isEmpty()) base = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    secondary = s.secondaryCurrency;
    QStringList enabled;
    for (const QString &code : s.enabledCurrencies) {
        const QString c = code.trimmed().toUpper();
        if (!c.isEmpty() && !enabled.contains(c)) enabled << c;
    }
    if (!enabled.contains(base)) enabled.prepend(base);
    codes = enabled;
    symbols = s.currencySymbols;
    baseSymbol = s.baseCurrencySymbol;
}

bool FormData::offers(const QJsonObject &account) const
{
    return !activeAccountsOnly || TilloraMoneyAccounts::isActive(account);
}

QString FormData::normalize(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty()) return base;
    if (codes.contains(c)) return c;
    // A currency held only by an active account must survive here. Otherwise it would turn into
    // the base, and accountsFor would list the base's accounts in its place.
    if (activeAccountsOnly)
        for (const QJsonObject &account : accounts)
            if (offers(account) &&
                TilloraMoneyAccounts::currencyCode(account, base).trimmed().toUpper() == c)
                return c;
    return base;
}

QStringList FormData::currencyOptions() const
{
    // Repeats are expected, since setCurrencies makes sure the base is among the codes as well;
    // normalizeCodes drops them at the end.
    QStringList candidates{base};
    if (secondary) candidates << *secondary;
    candidates << codes;
    if (activeAccountsOnly)
        for (const QJsonObject &account : accounts)
            if (offers(account)) candidates << TilloraMoneyAccounts::currencyCode(account, base);
    return TilloraCurrencyState::normalizeCodes(candidates);
}

QString FormData::accountCurrency(std::optional<qint64> id) const
{
    if (!id) return base;
    for (const QJsonObject &account : accounts) {
        // An unreadable id gives an empty optional, which cannot equal the filled one looked for.
        // Inactive accounts are searched too, whatever activeAccountsOnly says.
        if (idOf(account.value(QStringLiteral("id"))) != id) continue;
        const QString code = TilloraMoneyAccounts::currencyCode(account).trimmed().toUpper();
        return code.isEmpty() ? base : code;
    }
    return base;
}

QList<QJsonObject> FormData::accountsFor(const QString &currency) const
{
    // A code the form does not accept becomes the base here, so the result is then the base's
    // accounts and not an empty list.
    const QString code = normalize(currency);
    QList<QJsonObject> out;
    for (const QJsonObject &account : accounts) {
        const auto id = idOf(account.value(QStringLiteral("id")));
        // Accounts without a readable id are left out, as a choice is identified by its id. The
        // currency is looked up by id, so if two accounts shared one, the first would decide for
        // both.
        if (id && offers(account) && accountCurrency(id) == code) out << account;
    }
    return out;
}

std::optional<qint64> FormData::preferredAccountFor(const QString &currency) const
{
    const QList<QJsonObject> matching = accountsFor(currency);
    // first() must not be called on an empty list.
    if (matching.isEmpty()) return std::nullopt;
    return idOf(matching.first().value(QStringLiteral("id")));
}

bool FormData::accountExists(std::optional<qint64> id) const
{
    // Without this check, an empty id would equal the empty result of an account whose id cannot
    // be read.
    if (!id) return false;
    for (const QJsonObject &account : accounts)
        if (offers(account) && idOf(account.value(QStringLiteral("id"))) == id) return true;
    return false;
}

std::optional<QJsonObject> FormData::firstActiveAccount() const
{
    for (const QJsonObject &account : accounts)
        if (TilloraMoneyAccounts::isActive(account)) return account;
    return std::nullopt;
}

QString FormData::symbolOf(const QString &code) const
{
    // An unaccepted code gets the base's symbol. After that a symbol set for the code wins, then
    // baseSymbol for the base alone, then the built-in default.
    const QString c = normalize(code);
    const QString own = symbols.value(c).trimmed();
    if (!own.isEmpty()) return own;
    if (c == base && !baseSymbol.trimmed().isEmpty()) return baseSymbol.trimmed();
    return TilloraCurrencies::defaultSymbolFor(c);
}

QString FormData::amountText(const QString &code, const Decimal &value) const
{
    const int decimals = std::clamp(TilloraCurrencies::decimalPlacesFor(normalize(code)), 0, 4);
    return value.groupedFixed(decimals);
}

QString FormData::accountLabel(const QJsonObject &account) const
{
    QString name = firstText(account, {"name", "label", "code"});
    const auto id = idOf(account.value(QStringLiteral("id")));
    // An account with neither name, label nor code is named after its id, such as "Account 12", or
    // "Account 0" when the id is unreadable.
    if (name.isEmpty()) name = QStringLiteral("Account ") + QString::number(id.value_or(0));
    const QString code = accountCurrency(id);
    const Decimal balance =
        lenient::toDecimalStrippingCommas(account.value(QStringLiteral("balance")));
    if (activeAccountsOnly)
        return name + QStringLiteral("  ·  Balance ") + symbolOf(code) + QLatin1Char(' ') +
               amountText(code, balance);
    return name + QLatin1Char(' ') + amountText(code, balance) + QLatin1Char(' ') + symbolOf(code);
}

QList<Choice> FormData::categoryChoices() const
{
    QList<Choice> out;
    for (const QJsonObject &category : categories) {
        QString text = firstText(category, {"name", "label"});
        const QString code = lenient::toTrimmedString(category.value(QStringLiteral("code")));
        if (!code.isEmpty()) text += QStringLiteral(" (") + code + QLatin1Char(')');
        // A category with an unreadable id stays in the list under id 0, whereas accountsFor drops
        // such accounts.
        out.push_back({idOf(category.value(QStringLiteral("id"))).value_or(0), text});
    }
    return out;
}

QList<Choice> FormData::accountChoices(const QString &currency) const
{
    QList<Choice> out;
    for (const QJsonObject &account : accountsFor(currency))
        out.push_back(
            {idOf(account.value(QStringLiteral("id"))).value_or(0), accountLabel(account)});
    return out;
}

bool FormData::zeroDecimal(const QString &code) const
{
    return TilloraCurrencies::decimalPlacesFor(normalize(code)) == 0;
}

} // namespace mirvanto::recurring_templates

#pragma once

// Monthly expense templates as the server sends them, and the choices of the form that makes
// a new one: the business's currencies, the categories, and the money accounts of a currency.

#include "core/money/decimal.h"
#include "shared/data/tillora_currencies.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

struct TilloraBusinessCurrencySettings;

namespace recurring_templates {

// The id as an integer: a number (its fraction dropped), else its text; none when unreadable.
std::optional<qint64> idOf(const QJsonValue &value);
// Newest first by "last_generated_period", else "starts_on", else "created_at" (as text), then
// the larger id.
QList<QJsonObject> sorted(QList<QJsonObject> templates);
// The trimmed vendor, else the category name.
QString nameOf(const QJsonObject &t);
QString categoryNameOf(const QJsonObject &t);
// "pay_from_name", else "-".
QString accountNameOf(const QJsonObject &t);
// "last_generated_period", else "-".
QString lastDraftOf(const QJsonObject &t);
// Only the boolean true counts.
bool isActive(const QJsonObject &t);
// "1 recurring item", "3 recurring items".
QString countText(int n);

struct Choice
{
    qint64 id = 0;
    QString text;
};

// What the new-template form chooses from.
struct FormData
{
    QString base = TilloraBusinessCurrencySettings::defaults().baseCurrency;
    std::optional<QString> secondary;
    // Enabled, with the base first when it was missing.
    QStringList codes = TilloraBusinessCurrencySettings::defaults().enabledCurrencies;
    QMap<QString, QString> symbols;
    QString baseSymbol = QStringLiteral("$");
    QList<QJsonObject> categories;
    QList<QJsonObject> accounts; // active and inactive, in the order loaded
    // The expense list's rules: only active accounts are offered, preferred and known, and
    // their currencies are offered and kept beside the business's.
    bool activeAccountsOnly = false;

    void setCurrencies(const TilloraBusinessCurrencySettings &settings);

    // Trimmed and upper-cased when it is one of the codes (or, with the list's rules, the
    // currency of an active account), else the base.
    QString normalize(const QString &code) const;
    // The base, the secondary, then the codes (with the list's rules, then the active accounts'
    // currencies); no blanks or repeats.
    QStringList currencyOptions() const;
    // The account's currency (the base for none, an unknown id or a blank currency).
    QString accountCurrency(std::optional<qint64> id) const;
    QList<QJsonObject> accountsFor(const QString &currency) const;
    std::optional<qint64> preferredAccountFor(const QString &currency) const;
    bool accountExists(std::optional<qint64> id) const;
    // The first active account of any currency.
    std::optional<QJsonObject> firstActiveAccount() const;
    QString symbolOf(const QString &code) const;
    // The amount with the currency's decimals (0 to 4), grouped: "1,250.00".
    QString amountText(const QString &code, const Decimal &value) const;
    // "Main Cash 1,250.00 $"; with the list's rules "Main Cash  ·  Balance $ 1,250.00".
    QString accountLabel(const QJsonObject &account) const;
    QList<Choice> categoryChoices() const;
    QList<Choice> accountChoices(const QString &currency) const;
    bool zeroDecimal(const QString &code) const;
    // Whether the form may offer the account (any, or with the list's rules an active one).
    bool offers(const QJsonObject &account) const;
};

} // namespace recurring_templates

} // namespace mirvanto

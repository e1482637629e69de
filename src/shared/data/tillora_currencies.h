#pragma once

// The currency vocabulary of the client: one currency (`TilloraCurrencyOption`), the business's
// currency settings (`TilloraBusinessCurrencySettings`), both together
// (`TilloraCurrencyBundle`), the built-in table of 70 currencies with the lookups every money
// screen uses, and the reads of "currencies/" and "business-settings/me/" (`TilloraCurrencies`).

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

struct TilloraCurrencyOption
{
    QString code;        // upper-case ("USD", "SLSH")
    QString name;        // "US Dollar"
    QString country;     // "United States"
    QString countryCode; // two letters, upper-case, or empty
    QString symbol;      // written after amounts ("$")
    int decimalPlaces = 2;

    // The code alone when the name is empty or equal to it, else "CODE - Name".
    QString label() const;
    // Code, name, symbol, country and country code joined by blanks, lower-cased.
    QString searchText() const;

    // Reads a server row leniently ("code", "name", "country_name"/"country", "country_code",
    // "symbol", "decimal_places"); numbers are accepted where texts are expected.
    static TilloraCurrencyOption fromMap(const QJsonObject &map);

    bool operator==(const TilloraCurrencyOption &other) const = default;
};

struct TilloraBusinessCurrencySettings
{
    // Blank while no base is known: never a guess such as "USD".
    QString baseCurrency;
    std::optional<QString> secondaryCurrency;
    QStringList enabledCurrencies;          // the base first, when there is one
    QMap<QString, QString> currencySymbols; // upper-case code -> trimmed symbol
    QString baseCurrencySymbol;
    bool servicesEnabled = false;
    bool autoCurrencyExchangeEnabled = true;

    // The business's symbol of a code, else the built-in one.
    QString symbolFor(const QString &code) const;

    // The read contract of "business-settings/me/" and of "products/products/config/". A map
    // without a base takes the one the device last read for the business, else none.
    static TilloraBusinessCurrencySettings fromMap(const QJsonObject &map);
    // No base, no secondary, none enabled, no symbols, services off, exchange on.
    static TilloraBusinessCurrencySettings defaults() { return {}; }

    bool operator==(const TilloraBusinessCurrencySettings &other) const = default;
};

struct TilloraCurrencyBundle
{
    QList<TilloraCurrencyOption> currencies;
    TilloraBusinessCurrencySettings settings;
    // False when the business settings could not be read and `settings` holds the defaults:
    // its base currency is then not the business's.
    bool settingsRead = true;

    // The fetched options of the enabled codes, in the enabled order; every fetched option
    // when none of the enabled codes was fetched.
    QList<TilloraCurrencyOption> enabledOptions() const;
};

class TilloraCurrencies
{
public:
    TilloraCurrencies() = delete;

    // The built-in table: 70 currencies in their fixed order.
    static const QList<TilloraCurrencyOption> &builtIn();
    // The built-in row of a code (trimmed, upper-cased), or none.
    static const TilloraCurrencyOption *findBuiltIn(const QString &code);

    // Decimal places of a code in the built-in table; 2 for a code it lacks.
    static int decimalPlacesFor(const QString &code);
    // Symbol of a code in the built-in table; the code itself for others; blank for "".
    static QString defaultSymbolFor(const QString &code);
    // The label of the row whose code equals `code` exactly; `code` itself when none does.
    static QString labelFor(const QString &code);
    // The code of the currency a country pays in, from the built-in table: "Kenya" gives
    // "KES", "Somaliland" "SLSH", a euro-area country "EUR", a CFA franc country "XOF" or
    // "XAF"; empty for a country whose currency the table does not hold.
    static QString currencyOfCountry(const QString &country);
    // An allowed code: the value (or the fallback) trimmed and upper-cased when it is among the
    // options, else the fallback as passed when it is, else the first option, else the fallback.
    static QString normalize(const std::optional<QString> &value,
                             const QList<TilloraCurrencyOption> &options, const QString &fallback);

    // GET "currencies/": the server's currencies sorted by code (a bare list or "results").
    // The HTTP client's failure reaches the caller.
    static QCoro::Task<QList<TilloraCurrencyOption>> fetch();
    // The business's settings as the device last read them from the server (every read below
    // keeps a copy), for the signed-in business; none when none was ever read.
    static std::optional<TilloraBusinessCurrencySettings> cachedBusinessSettings();
    // The base currency of that copy, trimmed and upper-cased; blank without one. What a figure
    // names while the business's settings are not (yet) known: never a default such as "USD".
    static QString cachedBaseCurrency();
    // GET "business-settings/me/"; without an answer (no connection, a time-out, a 5xx) the
    // device's copy, when it has one. Any other failure reaches the caller.
    static QCoro::Task<TilloraBusinessCurrencySettings> businessSettings();
    // GET "business-settings/me/", and "products/products/config/" when that request fails with
    // an HTTP failure of any kind; a non-map reply reads as an empty map. Without an answer to
    // the second either, the device's copy; any other failure of it reaches the caller.
    static QCoro::Task<TilloraBusinessCurrencySettings> businessSettingsOrConfig();
    // The outcome of the businessSettingsOrConfig() running, when one runs in the same session
    // with no change of the settings, currencies or branch since it was asked; else a new one.
    // For a widget just made beside others that read the settings as they are made (a screen's
    // money and its header's currency selector): it takes the reply on its way.
    static QCoro::Task<TilloraBusinessCurrencySettings> runningOrNewBusinessSettings();
    // fetch() (its failure reaches the caller) and businessSettings() (the defaults when it
    // fails, with `settingsRead` false).
    static QCoro::Task<TilloraCurrencyBundle> businessBundle();
};

} // namespace mirvanto

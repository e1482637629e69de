/*
 * Keeps a fixed currency table with quick lookups, turns server JSON into currency options and
 * business settings, and stores the last settings reply on the device. A lookup packs the code
 * into an integer and searches a sorted index that is built on first use. A settings reply is
 * saved with its business id, then parsed by fromMap(), which can also take a missing base
 * currency from the saved copy. When the server cannot answer, that copy stands in for the reply.
 * The settings-or-config reads share one static load, so widgets made together can wait for the
 * same request.
 */
#include "shared/data/tillora_currencies.h"

#include "core/business/shared_load_signal.h"
#include "core/business/tillora_business_settings_state.h"
#include "core/currency/tillora_currency_state.h"
#include "core/network/api_client.h"
#include "core/network/http_failure.h"
#include "core/utils/json_text.h"
#include "core/utils/lenient.h"
#include "platform/preferences_store.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <vector>

namespace mirvanto {

namespace {

// Plain pointers to literals let the whole array be constexpr; table() converts it to QString
// once, and lookups work on that converted form.
struct Row
{
    // At most eight ASCII characters: packCode() gives no key for anything else, and the row could
    // then not be found by its code.
    const char *code;
    const char *name;
    // currencyOfCountry() compares this text with a country name. Rows for a shared currency hold
    // a region such as "Euro Area" instead, and their member countries are listed in that method.
    const char *country;
    const char *countryCode;
    const char *symbol; // nullptr: the code itself
    int decimals;
};

// clang-format off
constexpr Row kRows[] = {
    {"USD", "US Dollar", "United States", "US", "$", 2},
    {"SLSH", "Somaliland Shilling", "Somaliland", "SL", nullptr, 0},
    {"SOS", "Somali Shilling", "Somalia", "SO", nullptr, 0},
    {"ETB", "Ethiopian Birr", "Ethiopia", "ET", "Br", 2},
    {"KES", "Kenyan Shilling", "Kenya", "KE", "KSh", 2},
    {"DJF", "Djiboutian Franc", "Djibouti", "DJ", "Fdj", 0},
    {"EUR", "Euro", "Euro Area", "EU", nullptr, 2},
    {"GBP", "British Pound Sterling", "United Kingdom", "GB", nullptr, 2},
    {"JPY", "Japanese Yen", "Japan", "JP", nullptr, 0},
    {"CNY", "Chinese Yuan", "China", "CN", nullptr, 2},
    {"CHF", "Swiss Franc", "Switzerland", "CH", nullptr, 2},
    {"CAD", "Canadian Dollar", "Canada", "CA", nullptr, 2},
    {"AUD", "Australian Dollar", "Australia", "AU", nullptr, 2},
    {"NZD", "New Zealand Dollar", "New Zealand", "NZ", nullptr, 2},
    {"HKD", "Hong Kong Dollar", "Hong Kong", "HK", nullptr, 2},
    {"SGD", "Singapore Dollar", "Singapore", "SG", nullptr, 2},
    {"SEK", "Swedish Krona", "Sweden", "SE", nullptr, 2},
    {"NOK", "Norwegian Krone", "Norway", "NO", nullptr, 2},
    {"DKK", "Danish Krone", "Denmark", "DK", nullptr, 2},
    {"PLN", "Polish Zloty", "Poland", "PL", nullptr, 2},
    {"CZK", "Czech Koruna", "Czechia", "CZ", nullptr, 2},
    {"HUF", "Hungarian Forint", "Hungary", "HU", nullptr, 2},
    {"RON", "Romanian Leu", "Romania", "RO", nullptr, 2},
    {"BGN", "Bulgarian Lev", "Bulgaria", "BG", nullptr, 2},
    {"ISK", "Icelandic Krona", "Iceland", "IS", nullptr, 0},
    {"TRY", "Turkish Lira", "Turkey", "TR", nullptr, 2},
    {"RUB", "Russian Ruble", "Russia", "RU", nullptr, 2},
    {"UAH", "Ukrainian Hryvnia", "Ukraine", "UA", nullptr, 2},
    {"AED", "UAE Dirham", "United Arab Emirates", "AE", nullptr, 2},
    {"SAR", "Saudi Riyal", "Saudi Arabia", "SA", nullptr, 2},
    {"QAR", "Qatari Riyal", "Qatar", "QA", nullptr, 2},
    {"KWD", "Kuwaiti Dinar", "Kuwait", "KW", nullptr, 3},
    {"BHD", "Bahraini Dinar", "Bahrain", "BH", nullptr, 3},
    {"OMR", "Omani Rial", "Oman", "OM", nullptr, 3},
    {"JOD", "Jordanian Dinar", "Jordan", "JO", nullptr, 3},
    {"ILS", "Israeli New Shekel", "Israel", "IL", nullptr, 2},
    {"INR", "Indian Rupee", "India", "IN", nullptr, 2},
    {"PKR", "Pakistani Rupee", "Pakistan", "PK", nullptr, 2},
    {"BDT", "Bangladeshi Taka", "Bangladesh", "BD", nullptr, 2},
    {"LKR", "Sri Lankan Rupee", "Sri Lanka", "LK", nullptr, 2},
    {"NPR", "Nepalese Rupee", "Nepal", "NP", nullptr, 2},
    {"IDR", "Indonesian Rupiah", "Indonesia", "ID", nullptr, 2},
    {"MYR", "Malaysian Ringgit", "Malaysia", "MY", nullptr, 2},
    {"THB", "Thai Baht", "Thailand", "TH", nullptr, 2},
    {"PHP", "Philippine Peso", "Philippines", "PH", nullptr, 2},
    {"VND", "Vietnamese Dong", "Vietnam", "VN", nullptr, 0},
    {"KRW", "South Korean Won", "South Korea", "KR", nullptr, 0},
    {"TWD", "New Taiwan Dollar", "Taiwan", "TW", nullptr, 2},
    {"MXN", "Mexican Peso", "Mexico", "MX", nullptr, 2},
    {"BRL", "Brazilian Real", "Brazil", "BR", nullptr, 2},
    {"ARS", "Argentine Peso", "Argentina", "AR", nullptr, 2},
    {"CLP", "Chilean Peso", "Chile", "CL", nullptr, 0},
    {"COP", "Colombian Peso", "Colombia", "CO", nullptr, 2},
    {"PEN", "Peruvian Sol", "Peru", "PE", nullptr, 2},
    {"UYU", "Uruguayan Peso", "Uruguay", "UY", nullptr, 2},
    {"ZAR", "South African Rand", "South Africa", "ZA", nullptr, 2},
    {"EGP", "Egyptian Pound", "Egypt", "EG", nullptr, 2},
    {"MAD", "Moroccan Dirham", "Morocco", "MA", nullptr, 2},
    {"DZD", "Algerian Dinar", "Algeria", "DZ", nullptr, 2},
    {"TND", "Tunisian Dinar", "Tunisia", "TN", nullptr, 3},
    {"NGN", "Nigerian Naira", "Nigeria", "NG", nullptr, 2},
    {"GHS", "Ghanaian Cedi", "Ghana", "GH", nullptr, 2},
    {"XOF", "West African CFA Franc", "West Africa", "SN", nullptr, 0},
    {"XAF", "Central African CFA Franc", "Central Africa", "CM", nullptr, 0},
    {"TZS", "Tanzanian Shilling", "Tanzania", "TZ", nullptr, 2},
    {"UGX", "Ugandan Shilling", "Uganda", "UG", nullptr, 0},
    {"RWF", "Rwandan Franc", "Rwanda", "RW", nullptr, 0},
    {"BIF", "Burundian Franc", "Burundi", "BI", nullptr, 0},
    {"MUR", "Mauritian Rupee", "Mauritius", "MU", nullptr, 2},
    {"BWP", "Botswana Pula", "Botswana", "BW", nullptr, 2},
};
// clang-format on

// A code of up to eight ASCII characters packed into one integer, so lookups need neither an
// allocation nor a string hash (every money text makes one).
std::optional<quint64> packCode(QStringView code, bool normalise)
{
    if (normalise) code = code.trimmed();
    // The length is tested after trimming, so blanks around a code do not count. Eight characters
    // of one byte each fill the 64 bits; a ninth would push the first one out.
    if (code.isEmpty() || code.size() > 8) return std::nullopt;
    quint64 key = 0;
    for (const QChar qc : code) {
        char16_t c = qc.unicode();
        // Zero is refused because a leading zero byte would leave the key unchanged, making two
        // different texts equal. Refusing non-ASCII keeps each character within its own byte.
        if (c == 0 || c > 0x7F) return std::nullopt;
        if (normalise && c >= u'a' && c <= u'z') c = char16_t(c - (u'a' - u'A'));
        // Each character moves the earlier ones up by one byte: "USD" is 0x55, 0x53, 0x44 and
        // becomes 0x555344. With normalise set, " usd" ends at the same key.
        key = (key << 8) | quint64(c);
    }
    return key;
}

// The rows in display order beside an index sorted for binary search. The index holds positions,
// not pointers, so it stays right while rows grows and when the table is moved.
struct Table
{
    QList<TilloraCurrencyOption> rows;
    std::vector<std::pair<quint64, qsizetype>> index; // sorted by key; first row of each code

    // Takes the optional straight from packCode(), so a code that cannot be packed simply finds
    // nothing. The pointer leads into rows and is valid as long as the table is.
    const TilloraCurrencyOption *find(std::optional<quint64> key) const
    {
        if (!key) return nullptr;
        const auto it =
            std::lower_bound(index.begin(), index.end(), *key,
                             [](const auto &entry, quint64 k) { return entry.first < k; });
        // lower_bound gives the first key not less than the wanted one, which may be a larger key
        // or the end; both must be ruled out before the row is used.
        return it != index.end() && it->first == *key ? &rows[it->second] : nullptr;
    }
};

const Table &table()
{
    // A function-local static is built once, on the first call, and the language makes that safe
    // across threads. It is const and lives until the program ends, so callers may keep pointers
    // to its rows.
    static const Table t = [] {
        Table out;
        out.rows.reserve(std::size(kRows));
        for (const Row &r : kRows) {
            TilloraCurrencyOption o;
            o.code = QString::fromLatin1(r.code);
            o.name = QString::fromLatin1(r.name);
            o.country = QString::fromLatin1(r.country);
            o.countryCode = QString::fromLatin1(r.countryCode);
            // The symbol is the one text read as UTF-8; the other texts are read as Latin-1, so an
            // accented letter typed there in UTF-8 would come out garbled. A row without a symbol
            // shows its code, as "EUR" does.
            o.symbol = r.symbol ? QString::fromUtf8(r.symbol) : o.code;
            o.decimalPlaces = r.decimals;
            // The size before push_back is the position this row is about to get, so the index
            // entry has to be made first.
            if (const auto key = packCode(o.code, false))
                out.index.emplace_back(*key, out.rows.size());
            out.rows.push_back(std::move(o));
        }
        // Entries were added in row order and a stable sort keeps that order among equal keys. The
        // unique step below then keeps the first, so a code listed twice would resolve to its
        // earlier row.
        std::stable_sort(out.index.begin(), out.index.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        out.index.erase(
            std::unique(out.index.begin(), out.index.end(),
                        [](const auto &a, const auto &b) { return a.first == b.first; }),
            out.index.end());
        return out;
    }();
    return t;
}

// True when trimming and upper-casing would change nothing. It may answer false for a text that is
// already fine, such as one with a blank inside; that only sends normalCode() down the slower
// path.
bool isNormalCode(const QString &code)
{
    if (code.isEmpty()) return false;
    for (const QChar c : code)
        if (c.isSpace() || c.isLower()) return false;
    return true;
}

// Trimmed and upper-cased, without copying what already is.
QString normalCode(const QString &code)
{
    return isNormalCode(code) ? code : code.trimmed().toUpper();
}

QString upperTrimmed(const QJsonValue &value)
{
    return lenient::toString(value).trimmed().toUpper();
}

// A map's text or the empty text: null and a missing key read as absent.
bool isAbsent(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

// The reply body as JSON, with a body that is not JSON read as nothing.
QJsonValue replyJson(const HttpResponse &reply)
{
    // Only HttpFailure is turned into a null value here; other exceptions pass through. The
    // settings reads then call toObject() on that null and get an empty map.
    try {
        return reply.json();
    } catch (const HttpFailure &) {
        return {};
    }
}

} // namespace

QString TilloraCurrencyOption::label() const
{
    if (name.isEmpty() || name == code) return code;
    return code + QStringLiteral(" - ") + name;
}

QString TilloraCurrencyOption::searchText() const
{
    // Callers have to lower-case what the user typed before matching. The US dollar row gives "usd
    // us dollar $ united states us".
    return QStringList{code, name, symbol, country, countryCode}.join(u' ').toLower();
}

TilloraCurrencyOption TilloraCurrencyOption::fromMap(const QJsonObject &map)
{
    TilloraCurrencyOption o;
    o.code = upperTrimmed(map.value(u"code"));
    // The fallback to another key happens for a null or missing value, not for an empty text. An
    // empty name therefore stays empty, and label() then shows the code alone.
    const QJsonValue name = isAbsent(map.value(u"name")) ? map.value(u"code") : map.value(u"name");
    o.name = lenient::toString(name).trimmed();
    const QJsonValue country =
        isAbsent(map.value(u"country_name")) ? map.value(u"country") : map.value(u"country_name");
    o.country = lenient::toString(country).trimmed();
    o.countryCode = upperTrimmed(map.value(u"country_code"));
    o.symbol = lenient::toString(map.value(u"symbol")).trimmed();
    o.decimalPlaces = lenient::toIntStrict(map.value(u"decimal_places"), 2);
    return o;
}

QString TilloraBusinessCurrencySettings::symbolFor(const QString &code) const
{
    // The keys of currencySymbols were upper-cased by fromMap(), so the code has to be brought to
    // the same form before the search.
    const QString normal = normalCode(code);
    const auto it = currencySymbols.constFind(normal);
    if (it != currencySymbols.constEnd()) return it.value();
    return TilloraCurrencies::defaultSymbolFor(normal);
}

namespace {
// Declared ahead because fromMap() needs it and its definition comes after the cache helpers. Both
// blocks belong to the same unnamed namespace, so this names that same function.
QString rememberedBase();
} // namespace

// The base is settled first because the enabled list and the base symbol are both derived from it.
// Values of an unexpected kind are skipped or replaced by a default instead of failing the whole
// read.
TilloraBusinessCurrencySettings TilloraBusinessCurrencySettings::fromMap(const QJsonObject &map)
{
    TilloraBusinessCurrencySettings s;

    const QJsonValue baseValue = map.value(u"base_currency");
    QString base =
        isAbsent(baseValue) ? QString() : lenient::toString(baseValue).trimmed().toUpper();
    // A map that names no base (the products config, say): the one the device last read, or none.
    if (base.isEmpty()) base = rememberedBase();

    const QString secondary = upperTrimmed(map.value(u"secondary_currency"));
    // Blank and missing both become nullopt, so a secondary currency that is present is never an
    // empty text.
    s.secondaryCurrency = secondary.isEmpty() ? std::nullopt : std::optional<QString>(secondary);

    QStringList enabled;
    // The base leads the list even when the server leaves it out. With base "USD" and entries
    // "kes", "USD", "KES" the result is USD, KES: the second entry is the base again and the third
    // repeats the first.
    if (base.isEmpty() == false) enabled.push_back(base);
    const QJsonValue enabledValue = map.value(u"enabled_currencies");
    if (enabledValue.isArray()) {
        for (const QJsonValue &entry : enabledValue.toArray()) {
            const QString code = upperTrimmed(entry);
            if (!code.isEmpty() && !enabled.contains(code)) enabled.push_back(code);
        }
    }
    s.enabledCurrencies = enabled;

    const QJsonValue symbolsValue = map.value(u"currency_symbols");
    if (symbolsValue.isObject()) {
        const QJsonObject symbols = symbolsValue.toObject();
        for (auto it = symbols.constBegin(); it != symbols.constEnd(); ++it) {
            const QString code = it.key().trimmed().toUpper();
            const QString symbol = lenient::toString(it.value()).trimmed();
            // Blank symbols are dropped, because symbolFor() returns whatever it finds here and an
            // empty entry would hide the built-in symbol.
            if (!code.isEmpty() && !symbol.isEmpty()) s.currencySymbols.insert(code, symbol);
        }
    }

    // The explicit base symbol wins, then the business's symbol for that code, then the built-in
    // one. An explicit text is taken untrimmed, even when empty; symbolsOf() in the currency
    // context trims it and ignores a blank one.
    const QJsonValue baseSymbol = map.value(u"base_currency_symbol");
    if (!isAbsent(baseSymbol))
        s.baseCurrencySymbol = lenient::toString(baseSymbol);
    else if (s.currencySymbols.contains(base))
        s.baseCurrencySymbol = s.currencySymbols.value(base);
    else
        s.baseCurrencySymbol = TilloraCurrencies::defaultSymbolFor(base);

    // The two flags lean opposite ways: services need a literal true, while exchange stays on
    // unless there is a literal false. A missing key thus gives off and on, the same as the member
    // defaults, and a number 1 does not switch services on.
    s.servicesEnabled = map.value(u"services_enabled") == QJsonValue(true);
    s.autoCurrencyExchangeEnabled =
        map.value(u"auto_currency_exchange_enabled") != QJsonValue(false);
    s.baseCurrency = base;
    return s;
}

QList<TilloraCurrencyOption> TilloraCurrencyBundle::enabledOptions() const
{
    // Indexing by code avoids scanning the whole list for each enabled code. If a code occurs
    // twice among the currencies, the later option replaces the earlier.
    QHash<QString, TilloraCurrencyOption> byCode;
    for (const auto &option : currencies)
        byCode.insert(option.code, option);
    QList<TilloraCurrencyOption> out;
    for (const QString &code : settings.enabledCurrencies) {
        const auto it = byCode.constFind(code);
        if (it != byCode.constEnd()) out.push_back(it.value());
    }
    return out.isEmpty() ? currencies : out;
}

const QList<TilloraCurrencyOption> &TilloraCurrencies::builtIn()
{
    return table().rows;
}

// The result points into the static table, so the caller does not own it and need not copy it. It
// is null for an unknown, empty or unpackable code.
const TilloraCurrencyOption *TilloraCurrencies::findBuiltIn(const QString &code)
{
    return table().find(packCode(code, true));
}

int TilloraCurrencies::decimalPlacesFor(const QString &code)
{
    const TilloraCurrencyOption *row = findBuiltIn(code);
    // The table gives 0 for JPY and 3 for KWD; 2 is the assumption for a code it does not list.
    return row ? row->decimalPlaces : 2;
}

QString TilloraCurrencies::defaultSymbolFor(const QString &code)
{
    // The code is normalised here, not just in the lookup, because it is also the answer when no
    // row matches: "etb" gives "Br", while an unlisted "xyz" gives "XYZ".
    const QString normal = normalCode(code);
    if (normal.isEmpty()) return QString();
    const TilloraCurrencyOption *row = findBuiltIn(normal);
    return row ? row->symbol : normal;
}

QString TilloraCurrencies::labelFor(const QString &code)
{
    // Packed without normalising, so case matters: "usd" makes 0x757364, misses the row stored
    // under 0x555344 and comes back unchanged.
    const TilloraCurrencyOption *row = table().find(packCode(code, false));
    return row ? row->label() : code;
}

QString TilloraCurrencies::currencyOfCountry(const QString &country)
{
    // Countries that share a currency cannot be found through the rows, which hold one country or
    // region each. The hash is built once and asked before the rows.
    static const QHash<QString, QString> shared = [] {
        QHash<QString, QString> h;
        for (const char *name :
             {"Andorra",    "Austria",     "Belgium",   "Croatia",    "Cyprus",   "Estonia",
              "Finland",    "France",      "Germany",   "Greece",     "Ireland",  "Italy",
              "Kosovo",     "Latvia",      "Lithuania", "Luxembourg", "Malta",    "Monaco",
              "Montenegro", "Netherlands", "Portugal",  "San Marino", "Slovakia", "Slovenia",
              "Spain",      "Vatican City"})
            h.insert(QString::fromLatin1(name), QStringLiteral("EUR"));
        for (const char *name : {"Benin", "Burkina Faso", "Cote d'Ivoire", "Guinea-Bissau", "Mali",
                                 "Niger", "Senegal", "Togo"})
            h.insert(QString::fromLatin1(name), QStringLiteral("XOF"));
        for (const char *name : {"Cameroon", "Central African Republic", "Chad", "Congo",
                                 "Equatorial Guinea", "Gabon"})
            h.insert(QString::fromLatin1(name), QStringLiteral("XAF"));
        for (const char *name : {"Ecuador", "El Salvador", "Marshall Islands", "Micronesia",
                                 "Palau", "Panama", "Timor-Leste"})
            h.insert(QString::fromLatin1(name), QStringLiteral("USD"));
        return h;
    }();
    const QString name = country.trimmed();
    if (name.isEmpty()) return {};
    // The hash needs the exact spelling, while the row scan below ignores case. "France" is
    // answered here with EUR; "kenya" falls through to its row and gives KES.
    if (const auto it = shared.constFind(name); it != shared.constEnd()) return it.value();
    for (const TilloraCurrencyOption &row : table().rows)
        if (row.country.compare(name, Qt::CaseInsensitive) == 0) return row.code;
    return {};
}

QString TilloraCurrencies::normalize(const std::optional<QString> &value,
                                     const QList<TilloraCurrencyOption> &options,
                                     const QString &fallback)
{
    // A value that is present but blank does not take the fallback here; it fails the first test
    // and reaches the fallback in the second. With options KES and USD, " usd " gives USD, while
    // GBP with fallback EUR gives KES, the first option.
    const QString candidate = value.value_or(fallback).trimmed().toUpper();
    auto allowed = [&options](const QString &code) {
        return std::any_of(options.begin(), options.end(),
                           [&code](const TilloraCurrencyOption &o) { return o.code == code; });
    };
    if (allowed(candidate)) return candidate;
    if (allowed(fallback)) return fallback;
    if (!options.isEmpty()) return options.first().code;
    return fallback;
}

QCoro::Task<QList<TilloraCurrencyOption>> TilloraCurrencies::fetch()
{
    const HttpResponse reply = co_await ApiClient::client().get(QStringLiteral("currencies/"));
    const QJsonValue json = replyJson(reply);
    const QJsonArray rows = lenient::listOf(json, lenient::PageRows::ResultsOnly);

    QList<TilloraCurrencyOption> options;
    options.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        // One malformed row costs only itself: entries that are not objects, or have no code, are
        // left out and the rest of the list is kept.
        if (!row.isObject()) continue;
        TilloraCurrencyOption option = TilloraCurrencyOption::fromMap(row.toObject());
        if (!option.code.isEmpty()) options.push_back(std::move(option));
    }
    std::stable_sort(options.begin(), options.end(),
                     [](const TilloraCurrencyOption &a, const TilloraCurrencyOption &b) {
                         // Rows with equal codes keep the order of the reply, since the sort is
                         // stable; they are not merged.
                         return a.code < b.code;
                     });
    co_return options;
}

namespace {

// The device's copy of the business's currency settings, written by every read from the server,
// with the business it belongs to: a restart without the server still knows the base currency.
const QString kCachedSettingsKey = QStringLiteral("business_currency_settings_cache");

// Stores the raw map, not the parsed settings, so a later read goes through the same fromMap() as
// a live reply. The business id is left out when none is known.
void rememberSettings(const QJsonObject &map)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("settings"), map);
    if (const auto business = ApiClient::currentBusinessId())
        entry.insert(QStringLiteral("business"), *business);
    const QString text = QString::fromUtf8(json_text::write(entry));
    // Skips the write when the stored text is already the same. With nothing stored yet, the empty
    // optional compares unequal and the first write goes ahead.
    if (PreferencesStore::getString(kCachedSettingsKey) != text)
        PreferencesStore::setString(kCachedSettingsKey, text);
}

// Each missing or malformed layer of the stored text ends in nullopt, so a damaged copy counts as
// no copy and does not raise an error of its own.
std::optional<QJsonObject> rememberedSettings()
{
    const std::optional<QString> text = PreferencesStore::getString(kCachedSettingsKey);
    if (!text) return std::nullopt;
    const std::optional<QJsonValue> entry = json_text::parse(text->toUtf8());
    if (!entry || !entry->isObject()) return std::nullopt;
    const QJsonObject o = entry->toObject();
    const QJsonValue settings = o.value(QStringLiteral("settings"));
    if (!settings.isObject()) return std::nullopt;
    // The copy is refused only when both ids are known and differ: stored for 7 and read as 9
    // gives none, while a copy without an id, or a session without a business, still gets it.
    const auto business = ApiClient::currentBusinessId();
    const auto cachedFor = lenient::toInt64OrNull(o.value(QStringLiteral("business")));
    // Another business's settings are not this one's.
    if (business && cachedFor && *business != *cachedFor) return std::nullopt;
    return settings.toObject();
}

// Reads the raw map and must not go through cachedBusinessSettings(): that calls fromMap(), which
// calls this again when the base is blank, and a copy without a base would recurse without end.
QString rememberedBase()
{
    const std::optional<QJsonObject> map = rememberedSettings();
    return map ? lenient::toString(map->value(u"base_currency")).trimmed().toUpper() : QString();
}

// A failure the device's copy stands in for: no answer, or a server that cannot answer now.
bool serverUnreachable(const HttpFailure &failure)
{
    // A 503 lets the copy stand in. A 401 or 404 is an answer in itself, and hiding it behind old
    // settings would keep the caller from seeing it.
    return failure.isNetworkError() || failure.status() >= 500;
}

} // namespace

std::optional<TilloraBusinessCurrencySettings> TilloraCurrencies::cachedBusinessSettings()
{
    const std::optional<QJsonObject> map = rememberedSettings();
    if (!map) return std::nullopt;
    return TilloraBusinessCurrencySettings::fromMap(*map);
}

QString TilloraCurrencies::cachedBaseCurrency()
{
    const std::optional<TilloraBusinessCurrencySettings> cached = cachedBusinessSettings();
    return cached ? cached->baseCurrency.trimmed().toUpper() : QString();
}

// The outcome of the try block is carried in two optionals: either cached is set or reply is, so
// dereferencing reply after the cached check is sound. A bare throw passes on the original
// failure.
QCoro::Task<TilloraBusinessCurrencySettings> TilloraCurrencies::businessSettings()
{
    std::optional<HttpResponse> reply;
    std::optional<QJsonObject> cached;
    try {
        reply = co_await ApiClient::client().get(QStringLiteral("business-settings/me/"));
    } catch (const HttpFailure &failure) {
        if (!serverUnreachable(failure)) throw;
        cached = rememberedSettings();
        if (!cached) throw;
    }
    if (cached) co_return TilloraBusinessCurrencySettings::fromMap(*cached);
    const QJsonObject map = replyJson(*reply).toObject();
    rememberSettings(map);
    co_return TilloraBusinessCurrencySettings::fromMap(map);
}

namespace {

// The first HTTP failure is dropped whatever its status, and the second request decides what the
// caller sees. That request sits outside the handler because C++ does not allow co_await inside a
// catch block.
QCoro::Task<TilloraBusinessCurrencySettings> readBusinessSettingsOrConfig()
{
    std::optional<HttpResponse> reply;
    bool fromSettings = false;
    try {
        reply = co_await ApiClient::client().get(QStringLiteral("business-settings/me/"));
        fromSettings = true;
    } catch (const HttpFailure &) {
    }
    std::optional<QJsonObject> cached;
    if (!reply) {
        try {
            reply = co_await ApiClient::client().get(QStringLiteral("products/products/config/"));
        } catch (const HttpFailure &failure) {
            if (!serverUnreachable(failure)) throw;
            cached = rememberedSettings();
            if (!cached) throw;
        }
    }
    if (cached) co_return TilloraBusinessCurrencySettings::fromMap(*cached);
    const QJsonObject map = replyJson(*reply).toObject();
    // Only a settings reply is stored. The config reply may name no base, and fromMap() then looks
    // for it in the stored copy, which saving the config map would have overwritten.
    if (fromSettings) rememberSettings(map);
    co_return TilloraBusinessCurrencySettings::fromMap(map);
}

// The last read, and where and when it was asked: the server, the signed-in user and the
// business, and the settings', currencies' and branch's changes so far.
struct SettingsRead
{
    QString asked;
    SharedLoad<TilloraBusinessCurrencySettings> load;
};

// One instance for the whole process. Being static, it outlives the coroutines that hold a
// reference to it while suspended.
SettingsRead &settingsRead()
{
    static SettingsRead read;
    return read;
}

QString askedNow()
{
    // The control character keeps neighbouring numbers apart: business 1 with 23 changes would
    // otherwise read the same as business 12 with 3. The text is only compared for equality and
    // never taken apart.
    return ApiClient::serverAddress() + QChar(0x1f) + ApiClient::authToken().value_or(QString()) +
           QChar(0x1f) + QString::number(ApiClient::currentBusinessId().value_or(0)) + QChar(0x1f) +
           QString::number(TilloraBusinessSettingsState::changes().value()) + QChar(0x1f) +
           QString::number(TilloraCurrencyState::changes().value()) + QChar(0x1f) +
           QString::number(ApiClient::branchChanges().value());
}

} // namespace

QCoro::Task<TilloraBusinessCurrencySettings> TilloraCurrencies::businessSettingsOrConfig()
{
    SettingsRead &read = settingsRead();
    // Noted before the load starts, so it describes the state the request was made in. A change
    // that comes while the load runs makes askedNow() differ, and later callers then do not join
    // it.
    read.asked = askedNow();
    // A named maker: a lambda made inside the co_await expression is unsafe with GCC 12.
    const auto make = [] { return readBusinessSettingsOrConfig(); };
    co_return co_await read.load.start(make);
}

QCoro::Task<TilloraBusinessCurrencySettings> TilloraCurrencies::runningOrNewBusinessSettings()
{
    SettingsRead &read = settingsRead();
    // Both tests are needed: a finished load is not reused, and a running one asked under another
    // session or before a change could bring outdated settings.
    if (read.load.isRunning() && read.asked == askedNow()) co_return co_await read.load.join();
    co_return co_await businessSettingsOrConfig();
}

QCoro::Task<TilloraCurrencyBundle> TilloraCurrencies::businessBundle()
{
    TilloraCurrencyBundle bundle;
    // Awaited outside the try block, so without currencies there is no bundle at all, while a
    // settings failure below still yields a usable one.
    bundle.currencies = co_await fetch();
    try {
        bundle.settings = co_await businessSettings();
    } catch (...) {
        bundle.settings = TilloraBusinessCurrencySettings::defaults();
        // Reached only when businessSettings() throws. Settings taken from the device's copy
        // return normally, so the flag stays true for them.
        bundle.settingsRead = false;
    }
    co_return bundle;
}

} // namespace mirvanto

/*
 * Turns the business record's JSON into editable profile values, derives what a profile card and
 * its details tables display, and builds the JSON for an update. Data enters through hydrate,
 * which drops a country, area or language that the fixed lists do not hold, and the setters then
 * change single choices. The score, the missing list and the tables all judge blankness through
 * shown, so they agree on what counts as filled. Country has to be settled before area, because
 * the allowed areas are looked up from the current country.
 */
#include "features/admin/settings/models/company_profile.h"

#include "core/utils/lenient.h"
#include "features/admin/settings/models/settings_values.h"
#include "shared/data/tillora_countries.h"

#include <QJsonValue>

#include <cmath>

namespace mirvanto {

namespace {

QString textOf(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) return QString();
    return lenient::textForm(v);
}

// Text of nothing but spaces becomes JSON null, so clearing an optional field in the form sends
// null rather than an empty string.
QJsonValue orNull(const QString &value)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

} // namespace

const QStringList &CompanyProfileValues::countries()
{
    static const QStringList list{QStringLiteral("Djibouti"), QStringLiteral("Ethiopia"),
                                  QStringLiteral("Kenya"), QStringLiteral("Somalia"),
                                  QStringLiteral("Somaliland")};
    return list;
}

// Without a country the list is empty, so no area can match; hydrate and setCountry rely on this
// to drop the area along with the country.
QStringList CompanyProfileValues::areasOf(const std::optional<QString> &country)
{
    return country ? TilloraCountries::areasOf(*country) : QStringList();
}

// The list is built once, on the first call, and handed out by reference afterwards. Each name is
// its code with the first letter raised, so "somali" is paired with "Somali"; a code whose name
// differs in more than that would need its own entry.
const QList<QPair<QString, QString>> &CompanyProfileValues::languages()
{
    static const QList<QPair<QString, QString>> list = [] {
        QList<QPair<QString, QString>> out;
        for (const char *code : {"somali", "arabic", "english", "spanish", "french", "german",
                                 "italian", "portuguese", "dutch", "polish", "russian", "turkish",
                                 "swedish", "norwegian", "danish", "finnish", "greek"}) {
            const QString c = QString::fromLatin1(code);
            out.append({c, c.left(1).toUpper() + c.mid(1)});
        }
        return out;
    }();
    return list;
}

// A code outside the list comes back unchanged, so the details table still has text to display.
QString CompanyProfileValues::languageName(const QString &code)
{
    for (const auto &entry : languages())
        if (entry.first == code) return entry.second;
    return code;
}

bool CompanyProfileValues::isSavedLanguage(const QString &code)
{
    return code == QLatin1String("somali") || code == QLatin1String("arabic") ||
           code == QLatin1String("english");
}

// Entries keep the order of languages(). With "french" as current the result is Somali, Arabic,
// English and then the labelled French; a current code that languages() does not hold adds
// nothing.
QList<QPair<QString, QString>> CompanyProfileValues::languageChoices(const QString &current)
{
    QList<QPair<QString, QString>> out;
    for (const auto &entry : languages())
        if (isSavedLanguage(entry.first))
            out.append(entry);
        else if (entry.first == current)
            out.append({entry.first, entry.second + QStringLiteral(" (saved as English)")});
    return out;
}

void CompanyProfileValues::hydrate(const QJsonObject &business, const QUrl &apiBase)
{
    name = textOf(business, "name");
    phone1 = textOf(business, "phone1");
    phone2 = textOf(business, "phone2");
    phone3 = textOf(business, "phone3");
    phone4 = textOf(business, "phone4");
    address = textOf(business, "address");
    email = textOf(business, "email");
    website = textOf(business, "website");
    const QString storedCountry = textOf(business, "country");
    // A country must match the list exactly, including case; any other text leaves none chosen.
    country =
        countries().contains(storedCountry) ? std::optional<QString>(storedCountry) : std::nullopt;
    // This reads the areas of the country assigned just above, so the order matters: checked
    // earlier, the area would be compared with the previous country's list.
    const QString storedArea = textOf(business, "area");
    area = currentAreas().contains(storedArea) ? std::optional<QString>(storedArea) : std::nullopt;
    const QString storedLanguage = textOf(business, "language");
    // Start from the default and replace it only on an exact match, so a missing or unknown code
    // reads as "somali". All 17 codes are accepted here, although body() keeps just three of them.
    language = QStringLiteral("somali");
    for (const auto &entry : languages())
        if (entry.first == storedLanguage) language = storedLanguage;
    const QString logo =
        settings_readers::absoluteMediaUrl(business.value(QStringLiteral("logo")), apiBase);
    logoUrl = logo.isEmpty() ? std::nullopt : std::optional<QString>(logo);
    // The bytes and file name belong to a logo picked before this refill, so they go together;
    // keeping them would pair an old pick with the newly read record.
    logoBytes.clear();
    logoFileName.reset();
}

// An area that the new country also lists is kept, any other is cleared. Clearing the country
// clears the area too. The value itself is not checked against countries().
void CompanyProfileValues::setCountry(const std::optional<QString> &value)
{
    country = value;
    if (area && !currentAreas().contains(*area)) area.reset();
}

void CompanyProfileValues::setLanguage(const std::optional<QString> &code)
{
    // No choice means the default language. A given code is stored as it is, without the lookup
    // that hydrate makes.
    language = code.value_or(QStringLiteral("somali"));
}

// The word "null" is treated as blank because a missing value may have been stored as text. The
// comparison is case-sensitive and follows the trim, so " null " gives the fallback while "NULL"
// is displayed.
QString CompanyProfileValues::shown(const QString &value, const QString &fallback)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("null")) return fallback;
    return trimmed;
}

// Eight equally weighted fields count; the extra phones and the website do not. The doubled
// numerator plus 8, divided by 16, rounds in whole numbers: five filled give 1008 / 16 = 63, seven
// give 1408 / 16 = 88.
int CompanyProfileValues::score() const
{
    const bool checks[] = {filled(name),
                           filled(country.value_or(QString())),
                           filled(area.value_or(QString())),
                           filled(language),
                           filled(phone1),
                           filled(email),
                           filled(address),
                           filled(logoUrl.value_or(QString()))};
    int count = 0;
    for (bool c : checks)
        count += c ? 1 : 0;
    // Whole percent, halves away from zero: 1 of 8 is 13.
    return qBound(0, (count * 100 * 2 + 8) / 16, 100);
}

// With eight checks, five filled score 63 and still need details, six score 75 and are almost
// complete, and only all eight reach 100.
QString CompanyProfileValues::statusOf(int score)
{
    if (score >= 100) return QStringLiteral("Complete");
    if (score < 65) return QStringLiteral("Needs details");
    return QStringLiteral("Almost complete");
}

// Uses the same blank test as score() and lists the gaps in a fixed order. Language counts in the
// score but has no entry here.
QStringList CompanyProfileValues::missing() const
{
    QStringList out;
    if (!filled(name)) out << QStringLiteral("business name");
    if (!filled(country.value_or(QString()))) out << QStringLiteral("country");
    if (!filled(area.value_or(QString()))) out << QStringLiteral("area");
    if (!filled(phone1)) out << QStringLiteral("primary phone");
    if (!filled(email)) out << QStringLiteral("business email");
    if (!filled(address)) out << QStringLiteral("address");
    if (!filled(logoUrl.value_or(QString()))) out << QStringLiteral("business logo");
    return out;
}

QString CompanyProfileValues::cardName() const
{
    return shown(name, QStringLiteral("Business profile"));
}

QString CompanyProfileValues::location() const
{
    QStringList parts;
    if (country && !country->trimmed().isEmpty()) parts << country->trimmed();
    if (area && !area->trimmed().isEmpty()) parts << area->trimmed();
    return parts.join(QStringLiteral(", "));
}

// Blank values appear as "-". The language goes through languageName instead, so the row has the
// chosen language's own name even when a save would send "english".
QList<BusinessDetailItem> CompanyProfileValues::detailItems() const
{
    return {
        {QStringLiteral("storefront"), QStringLiteral("Business name"), shown(name)},
        {QStringLiteral("public"), QStringLiteral("Country"), shown(country.value_or(QString()))},
        {QStringLiteral("place"), QStringLiteral("Area"), shown(area.value_or(QString()))},
        {QStringLiteral("translate"), QStringLiteral("Language"), languageName(language)},
        {QStringLiteral("home"), QStringLiteral("Address"), shown(address)}};
}

QList<BusinessDetailItem> CompanyProfileValues::contactItems() const
{
    return {{QStringLiteral("phone"), QStringLiteral("Primary phone"), shown(phone1)},
            {QStringLiteral("phone"), QStringLiteral("Phone 2"), shown(phone2)},
            {QStringLiteral("phone"), QStringLiteral("Phone 3"), shown(phone3)},
            {QStringLiteral("phone"), QStringLiteral("Phone 4"), shown(phone4)},
            {QStringLiteral("email"), QStringLiteral("Business email"), shown(email)},
            {QStringLiteral("language"), QStringLiteral("Website"), shown(website)}};
}

// Name, first phone and address are sent as trimmed text even when empty, while the other phones,
// email and website turn into null. The logo is not part of this body.
QJsonObject CompanyProfileValues::body() const
{
    const bool known = isSavedLanguage(language);
    QJsonObject out;
    out.insert(QStringLiteral("name"), name.trimmed());
    out.insert(QStringLiteral("country"), country ? QJsonValue(*country) : QJsonValue());
    out.insert(QStringLiteral("area"), area ? QJsonValue(*area) : QJsonValue());
    // A language that is not kept is replaced only in the body; the field itself stays, so
    // languageChoices can still offer it.
    out.insert(QStringLiteral("language"), known ? language : QStringLiteral("english"));
    out.insert(QStringLiteral("phone1"), phone1.trimmed());
    out.insert(QStringLiteral("phone2"), orNull(phone2));
    out.insert(QStringLiteral("phone3"), orNull(phone3));
    out.insert(QStringLiteral("phone4"), orNull(phone4));
    out.insert(QStringLiteral("address"), address.trimmed());
    out.insert(QStringLiteral("email"), orNull(email));
    out.insert(QStringLiteral("website"), orNull(website));
    return out;
}

} // namespace mirvanto

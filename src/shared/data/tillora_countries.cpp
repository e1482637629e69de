/*
 * Holds a fixed table of country names and codes and answers lookups on it. The English name is
 * the key: names() offers the choices, and a chosen name goes to codeOf() for its code or to
 * areasOf() for its areas. A code can then go to flagEmoji(), which computes the flag from the
 * letters and does not consult the table. No lookup changes anything, so calls may come in any
 * order, and input that is not recognised gives an empty result instead of an error.
 */
#include "shared/data/tillora_countries.h"

namespace mirvanto {

// Hands out a reference to the one shared list, so iterating over it copies nothing and the
// reference stays valid until static objects are destroyed at program exit.
const QList<QPair<QString, QString>> &TilloraCountries::all()
{
    // Built on the first call and reused afterwards; C++ makes the initialisation of a local
    // static happen once even when threads race for it. Names are matched by exact spelling
    // elsewhere, so treat them as keys: respelling "Somalia", "Somaliland", "Ethiopia", "Kenya" or
    // "Djibouti" here without the same change in areasOf() would leave that country with no areas.
    // Accents are left off, as in "Cote d'Ivoire" and "Sao Tome and Principe". A new entry has to
    // go in at its alphabetical place, because nothing sorts the list later.
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("Afghanistan"), QStringLiteral("AF")},
        {QStringLiteral("Albania"), QStringLiteral("AL")},
        {QStringLiteral("Algeria"), QStringLiteral("DZ")},
        {QStringLiteral("Andorra"), QStringLiteral("AD")},
        {QStringLiteral("Angola"), QStringLiteral("AO")},
        {QStringLiteral("Antigua and Barbuda"), QStringLiteral("AG")},
        {QStringLiteral("Argentina"), QStringLiteral("AR")},
        {QStringLiteral("Armenia"), QStringLiteral("AM")},
        {QStringLiteral("Australia"), QStringLiteral("AU")},
        {QStringLiteral("Austria"), QStringLiteral("AT")},
        {QStringLiteral("Azerbaijan"), QStringLiteral("AZ")},
        {QStringLiteral("Bahamas"), QStringLiteral("BS")},
        {QStringLiteral("Bahrain"), QStringLiteral("BH")},
        {QStringLiteral("Bangladesh"), QStringLiteral("BD")},
        {QStringLiteral("Barbados"), QStringLiteral("BB")},
        {QStringLiteral("Belarus"), QStringLiteral("BY")},
        {QStringLiteral("Belgium"), QStringLiteral("BE")},
        {QStringLiteral("Belize"), QStringLiteral("BZ")},
        {QStringLiteral("Benin"), QStringLiteral("BJ")},
        {QStringLiteral("Bhutan"), QStringLiteral("BT")},
        {QStringLiteral("Bolivia"), QStringLiteral("BO")},
        {QStringLiteral("Bosnia and Herzegovina"), QStringLiteral("BA")},
        {QStringLiteral("Botswana"), QStringLiteral("BW")},
        {QStringLiteral("Brazil"), QStringLiteral("BR")},
        {QStringLiteral("Brunei"), QStringLiteral("BN")},
        {QStringLiteral("Bulgaria"), QStringLiteral("BG")},
        {QStringLiteral("Burkina Faso"), QStringLiteral("BF")},
        {QStringLiteral("Burundi"), QStringLiteral("BI")},
        {QStringLiteral("Cabo Verde"), QStringLiteral("CV")},
        {QStringLiteral("Cambodia"), QStringLiteral("KH")},
        {QStringLiteral("Cameroon"), QStringLiteral("CM")},
        {QStringLiteral("Canada"), QStringLiteral("CA")},
        {QStringLiteral("Central African Republic"), QStringLiteral("CF")},
        {QStringLiteral("Chad"), QStringLiteral("TD")},
        {QStringLiteral("Chile"), QStringLiteral("CL")},
        {QStringLiteral("China"), QStringLiteral("CN")},
        {QStringLiteral("Colombia"), QStringLiteral("CO")},
        {QStringLiteral("Comoros"), QStringLiteral("KM")},
        {QStringLiteral("Congo"), QStringLiteral("CG")},
        {QStringLiteral("Costa Rica"), QStringLiteral("CR")},
        {QStringLiteral("Cote d'Ivoire"), QStringLiteral("CI")},
        {QStringLiteral("Croatia"), QStringLiteral("HR")},
        {QStringLiteral("Cuba"), QStringLiteral("CU")},
        {QStringLiteral("Cyprus"), QStringLiteral("CY")},
        {QStringLiteral("Czechia"), QStringLiteral("CZ")},
        {QStringLiteral("Democratic Republic of the Congo"), QStringLiteral("CD")},
        {QStringLiteral("Denmark"), QStringLiteral("DK")},
        {QStringLiteral("Djibouti"), QStringLiteral("DJ")},
        {QStringLiteral("Dominica"), QStringLiteral("DM")},
        {QStringLiteral("Dominican Republic"), QStringLiteral("DO")},
        {QStringLiteral("Ecuador"), QStringLiteral("EC")},
        {QStringLiteral("Egypt"), QStringLiteral("EG")},
        {QStringLiteral("El Salvador"), QStringLiteral("SV")},
        {QStringLiteral("Equatorial Guinea"), QStringLiteral("GQ")},
        {QStringLiteral("Eritrea"), QStringLiteral("ER")},
        {QStringLiteral("Estonia"), QStringLiteral("EE")},
        {QStringLiteral("Eswatini"), QStringLiteral("SZ")},
        {QStringLiteral("Ethiopia"), QStringLiteral("ET")},
        {QStringLiteral("Fiji"), QStringLiteral("FJ")},
        {QStringLiteral("Finland"), QStringLiteral("FI")},
        {QStringLiteral("France"), QStringLiteral("FR")},
        {QStringLiteral("Gabon"), QStringLiteral("GA")},
        {QStringLiteral("Gambia"), QStringLiteral("GM")},
        {QStringLiteral("Georgia"), QStringLiteral("GE")},
        {QStringLiteral("Germany"), QStringLiteral("DE")},
        {QStringLiteral("Ghana"), QStringLiteral("GH")},
        {QStringLiteral("Greece"), QStringLiteral("GR")},
        {QStringLiteral("Grenada"), QStringLiteral("GD")},
        {QStringLiteral("Guatemala"), QStringLiteral("GT")},
        {QStringLiteral("Guinea"), QStringLiteral("GN")},
        {QStringLiteral("Guinea-Bissau"), QStringLiteral("GW")},
        {QStringLiteral("Guyana"), QStringLiteral("GY")},
        {QStringLiteral("Haiti"), QStringLiteral("HT")},
        {QStringLiteral("Honduras"), QStringLiteral("HN")},
        {QStringLiteral("Hungary"), QStringLiteral("HU")},
        {QStringLiteral("Iceland"), QStringLiteral("IS")},
        {QStringLiteral("India"), QStringLiteral("IN")},
        {QStringLiteral("Indonesia"), QStringLiteral("ID")},
        {QStringLiteral("Iran"), QStringLiteral("IR")},
        {QStringLiteral("Iraq"), QStringLiteral("IQ")},
        {QStringLiteral("Ireland"), QStringLiteral("IE")},
        {QStringLiteral("Israel"), QStringLiteral("IL")},
        {QStringLiteral("Italy"), QStringLiteral("IT")},
        {QStringLiteral("Jamaica"), QStringLiteral("JM")},
        {QStringLiteral("Japan"), QStringLiteral("JP")},
        {QStringLiteral("Jordan"), QStringLiteral("JO")},
        {QStringLiteral("Kazakhstan"), QStringLiteral("KZ")},
        {QStringLiteral("Kenya"), QStringLiteral("KE")},
        {QStringLiteral("Kiribati"), QStringLiteral("KI")},
        {QStringLiteral("Kosovo"), QStringLiteral("XK")},
        {QStringLiteral("Kuwait"), QStringLiteral("KW")},
        {QStringLiteral("Kyrgyzstan"), QStringLiteral("KG")},
        {QStringLiteral("Laos"), QStringLiteral("LA")},
        {QStringLiteral("Latvia"), QStringLiteral("LV")},
        {QStringLiteral("Lebanon"), QStringLiteral("LB")},
        {QStringLiteral("Lesotho"), QStringLiteral("LS")},
        {QStringLiteral("Liberia"), QStringLiteral("LR")},
        {QStringLiteral("Libya"), QStringLiteral("LY")},
        {QStringLiteral("Liechtenstein"), QStringLiteral("LI")},
        {QStringLiteral("Lithuania"), QStringLiteral("LT")},
        {QStringLiteral("Luxembourg"), QStringLiteral("LU")},
        {QStringLiteral("Madagascar"), QStringLiteral("MG")},
        {QStringLiteral("Malawi"), QStringLiteral("MW")},
        {QStringLiteral("Malaysia"), QStringLiteral("MY")},
        {QStringLiteral("Maldives"), QStringLiteral("MV")},
        {QStringLiteral("Mali"), QStringLiteral("ML")},
        {QStringLiteral("Malta"), QStringLiteral("MT")},
        {QStringLiteral("Marshall Islands"), QStringLiteral("MH")},
        {QStringLiteral("Mauritania"), QStringLiteral("MR")},
        {QStringLiteral("Mauritius"), QStringLiteral("MU")},
        {QStringLiteral("Mexico"), QStringLiteral("MX")},
        {QStringLiteral("Micronesia"), QStringLiteral("FM")},
        {QStringLiteral("Moldova"), QStringLiteral("MD")},
        {QStringLiteral("Monaco"), QStringLiteral("MC")},
        {QStringLiteral("Mongolia"), QStringLiteral("MN")},
        {QStringLiteral("Montenegro"), QStringLiteral("ME")},
        {QStringLiteral("Morocco"), QStringLiteral("MA")},
        {QStringLiteral("Mozambique"), QStringLiteral("MZ")},
        {QStringLiteral("Myanmar"), QStringLiteral("MM")},
        {QStringLiteral("Namibia"), QStringLiteral("NA")},
        {QStringLiteral("Nauru"), QStringLiteral("NR")},
        {QStringLiteral("Nepal"), QStringLiteral("NP")},
        {QStringLiteral("Netherlands"), QStringLiteral("NL")},
        {QStringLiteral("New Zealand"), QStringLiteral("NZ")},
        {QStringLiteral("Nicaragua"), QStringLiteral("NI")},
        {QStringLiteral("Niger"), QStringLiteral("NE")},
        {QStringLiteral("Nigeria"), QStringLiteral("NG")},
        {QStringLiteral("North Korea"), QStringLiteral("KP")},
        {QStringLiteral("North Macedonia"), QStringLiteral("MK")},
        {QStringLiteral("Norway"), QStringLiteral("NO")},
        {QStringLiteral("Oman"), QStringLiteral("OM")},
        {QStringLiteral("Pakistan"), QStringLiteral("PK")},
        {QStringLiteral("Palau"), QStringLiteral("PW")},
        {QStringLiteral("Palestine"), QStringLiteral("PS")},
        {QStringLiteral("Panama"), QStringLiteral("PA")},
        {QStringLiteral("Papua New Guinea"), QStringLiteral("PG")},
        {QStringLiteral("Paraguay"), QStringLiteral("PY")},
        {QStringLiteral("Peru"), QStringLiteral("PE")},
        {QStringLiteral("Philippines"), QStringLiteral("PH")},
        {QStringLiteral("Poland"), QStringLiteral("PL")},
        {QStringLiteral("Portugal"), QStringLiteral("PT")},
        {QStringLiteral("Qatar"), QStringLiteral("QA")},
        {QStringLiteral("Romania"), QStringLiteral("RO")},
        {QStringLiteral("Russia"), QStringLiteral("RU")},
        {QStringLiteral("Rwanda"), QStringLiteral("RW")},
        {QStringLiteral("Saint Kitts and Nevis"), QStringLiteral("KN")},
        {QStringLiteral("Saint Lucia"), QStringLiteral("LC")},
        {QStringLiteral("Saint Vincent and the Grenadines"), QStringLiteral("VC")},
        {QStringLiteral("Samoa"), QStringLiteral("WS")},
        {QStringLiteral("San Marino"), QStringLiteral("SM")},
        {QStringLiteral("Sao Tome and Principe"), QStringLiteral("ST")},
        {QStringLiteral("Saudi Arabia"), QStringLiteral("SA")},
        {QStringLiteral("Senegal"), QStringLiteral("SN")},
        {QStringLiteral("Serbia"), QStringLiteral("RS")},
        {QStringLiteral("Seychelles"), QStringLiteral("SC")},
        {QStringLiteral("Sierra Leone"), QStringLiteral("SL")},
        {QStringLiteral("Singapore"), QStringLiteral("SG")},
        {QStringLiteral("Slovakia"), QStringLiteral("SK")},
        {QStringLiteral("Slovenia"), QStringLiteral("SI")},
        {QStringLiteral("Solomon Islands"), QStringLiteral("SB")},
        {QStringLiteral("Somalia"), QStringLiteral("SO")},
        {QStringLiteral("Somaliland"), QStringLiteral("SLD")},
        {QStringLiteral("South Africa"), QStringLiteral("ZA")},
        {QStringLiteral("South Korea"), QStringLiteral("KR")},
        {QStringLiteral("South Sudan"), QStringLiteral("SS")},
        {QStringLiteral("Spain"), QStringLiteral("ES")},
        {QStringLiteral("Sri Lanka"), QStringLiteral("LK")},
        {QStringLiteral("Sudan"), QStringLiteral("SD")},
        {QStringLiteral("Suriname"), QStringLiteral("SR")},
        {QStringLiteral("Sweden"), QStringLiteral("SE")},
        {QStringLiteral("Switzerland"), QStringLiteral("CH")},
        {QStringLiteral("Syria"), QStringLiteral("SY")},
        {QStringLiteral("Taiwan"), QStringLiteral("TW")},
        {QStringLiteral("Tajikistan"), QStringLiteral("TJ")},
        {QStringLiteral("Tanzania"), QStringLiteral("TZ")},
        {QStringLiteral("Thailand"), QStringLiteral("TH")},
        {QStringLiteral("Timor-Leste"), QStringLiteral("TL")},
        {QStringLiteral("Togo"), QStringLiteral("TG")},
        {QStringLiteral("Tonga"), QStringLiteral("TO")},
        {QStringLiteral("Trinidad and Tobago"), QStringLiteral("TT")},
        {QStringLiteral("Tunisia"), QStringLiteral("TN")},
        {QStringLiteral("Turkey"), QStringLiteral("TR")},
        {QStringLiteral("Turkmenistan"), QStringLiteral("TM")},
        {QStringLiteral("Tuvalu"), QStringLiteral("TV")},
        {QStringLiteral("Uganda"), QStringLiteral("UG")},
        {QStringLiteral("Ukraine"), QStringLiteral("UA")},
        {QStringLiteral("United Arab Emirates"), QStringLiteral("AE")},
        {QStringLiteral("United Kingdom"), QStringLiteral("GB")},
        {QStringLiteral("United States"), QStringLiteral("US")},
        {QStringLiteral("Uruguay"), QStringLiteral("UY")},
        {QStringLiteral("Uzbekistan"), QStringLiteral("UZ")},
        {QStringLiteral("Vanuatu"), QStringLiteral("VU")},
        {QStringLiteral("Vatican City"), QStringLiteral("VA")},
        {QStringLiteral("Venezuela"), QStringLiteral("VE")},
        {QStringLiteral("Vietnam"), QStringLiteral("VN")},
        {QStringLiteral("Yemen"), QStringLiteral("YE")},
        {QStringLiteral("Zambia"), QStringLiteral("ZM")},
        {QStringLiteral("Zimbabwe"), QStringLiteral("ZW")}};
    return list;
}

// Builds a new list on each call, in the order of all(), so index i here is the same country as
// index i there. The strings are implicitly shared with the table, which keeps the copies cheap,
// and a caller may sort or filter its list without touching the table.
QStringList TilloraCountries::names()
{
    QStringList out;
    // The reference avoids copying a pair of strings for each of the entries; it stays valid
    // because all() returns a static list.
    for (const auto &c : all())
        out << c.first;
    return out;
}

// Walks the table from the start and returns at the first equal name, so the cost grows with the
// position in the list. The comparison is case-sensitive and trims nothing: "Kenya" gives "KE",
// while "kenya" and "Kenya " give an empty text. The result is not always two letters long, since
// "Somaliland" gives "SLD"; a field or check that assumes two would fail on it.
QString TilloraCountries::codeOf(const QString &name)
{
    for (const auto &c : all())
        if (c.first == name) return c.second;
    // Can be passed on without a check: flagEmoji() answers an empty code with an empty text.
    return {};
}

// Takes the country's name, not its code, so "KE" finds nothing where "Kenya" finds eight areas.
// The branches test full equality, which keeps "Somalia" and "Somaliland" apart whatever order
// they stand in. The areas are written out here and not in the table, so giving another country
// areas means adding a branch whose text equals its name in all().
QStringList TilloraCountries::areasOf(const QString &country)
{
    // The plain literals are converted to QString when the branch runs, so a new list is built on
    // each call; a caller that needs it often can keep the result. The conversion relies on
    // QString's implicit constructor from const char *, which Qt removes when
    // QT_NO_CAST_FROM_ASCII is defined, and this function would then stop compiling.
    if (country == QLatin1String("Somalia"))
        return {"Mogadishu", "Kismaayo",     "Baidoa",    "Beledweyne", "Jowhar", "Marka",
                "Baraawe",   "Afgooye",      "Garoowe",   "Boosaaso",   "Qardho", "Eyl",
                "Galkacyo",  "Dhuusamareeb", "Cadaado",   "Guriceel",   "Hobyo",  "Belet Xaawo",
                "Doolow",    "Luuq",         "Bardheere", "Bu'aale",    "Saakow", "Jilib"};
    // As in the other branches, the order is the one written and not alphabetical: "Hargeisa"
    // precedes "Berbera" and "Baki" follows "Saylac". A view that wants sorted areas has to sort
    // its own copy.
    if (country == QLatin1String("Somaliland"))
        return {"Hargeisa", "Berbera",     "Burco",     "Borama",      "Ceerigaabo", "Laascaanood",
                "Gabiley",  "Sheikh",      "Odweyne",   "Saylac",      "Baki",       "Lughaya",
                "Oog",      "Ceel Afweyn", "Buuhoodle", "Baligubadle", "Salahlay",   "Garadag"};
    // The second name in "Adama (Nazret)" is part of the entry, so a value compared with this list
    // must carry the brackets too; "Adama" alone does not equal it.
    if (country == QLatin1String("Ethiopia"))
        return {"Addis Ababa", "Dire Dawa", "Mekelle",     "Gondar",       "Adama (Nazret)",
                "Hawassa",     "Bahir Dar", "Jimma",       "Jijiga",       "Harar",
                "Shashamane",  "Dessie",    "Arba Minch",  "Debre Birhan", "Debre Markos",
                "Asella",      "Weldiya",   "Nekemte",     "Hosaena",      "Gambela",
                "Dilla",       "Bule Hora", "Wolaita Sodo"};
    // These are broad regions, whereas the Somalia list names towns, so code that uses an area
    // cannot assume that it is a town.
    if (country == QLatin1String("Kenya"))
        return {"Nairobi",       "Central", "Coast",       "Eastern",
                "North Eastern", "Nyanza",  "Rift Valley", "Western"};
    // The country "Djibouti" and its area "Djibouti City" are different texts, so passing the area
    // where the country belongs finds nothing.
    if (country == QLatin1String("Djibouti"))
        return {"Djibouti City", "Arta", "Ali Sabieh", "Dikhil", "Obock", "Tadjourah"};
    // Reached by a listed country without areas, such as "France", and equally by a misspelt or
    // empty name. The result does not tell these apart; codeOf() does, since it gives a code for
    // the listed name and nothing for the others.
    return {};
}

// Unicode has 26 regional indicator symbols, U+1F1E6 to U+1F1FF, in the order A to Z, and two of
// them in a row stand for a flag. Moving both letters by one constant offset therefore gives the
// pair without a table of flags. The code is not looked up, so two letters that belong to no
// country, such as "ZZ", still give a pair; whether a pair is drawn as a flag depends on the font.
QString TilloraCountries::flagEmoji(const QString &code)
{
    // Normalised before the checks, so padding does not count towards the length and lower case
    // falls within the A to Z range: " ke " is handled as "KE".
    const QString c = code.trimmed().toUpper();
    // This turns away the empty code of an unknown country and also "SLD", so Somaliland gets no
    // flag and a caller must be ready to show a name without one.
    if (c.size() != 2) return {};
    QString out;
    for (const QChar ch : c) {
        // A character outside A to Z would land outside the indicator range after the shift.
        // Returning an empty text here also drops a first letter that has already been converted,
        // so "K1" gives nothing and not half a pair.
        if (ch < QLatin1Char('A') || ch > QLatin1Char('Z')) return {};
        // The offset is 0x1F1E6 minus 65, the value of 'A'. For "KE", K is 75 and becomes 127472
        // (U+1F1F0), and E is 69 and becomes 127466 (U+1F1EA). The sum needs the 32-bit type
        // because it does not fit the 16 bits of a QChar.
        const char32_t point = char32_t(ch.unicode()) + 127397;
        // fromUcs4() writes the code point as a surrogate pair, two QChars for one letter. U+1F1F0
        // becomes D83C DDF0, for example.
        out += QString::fromUcs4(&point, 1);
    }
    // A complete result is therefore four QChars long although it shows as one symbol, so cutting
    // it by size() or index can split the flag.
    return out;
}

} // namespace mirvanto

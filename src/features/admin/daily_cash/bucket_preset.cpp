/*
 * Holds the table of known money places and finds an entry in it, either by its exact key or by
 * searching a free-form bucket name for the words of each preset. The table is built on first use
 * and lives until the program ends, so the pointers and references handed out stay valid. Its
 * order is part of the matching.
 */
#include "features/admin/daily_cash/bucket_preset.h"

namespace mirvanto {

namespace {

BucketPreset preset(const char *key, const char *shortName, const char *label, const char *ccy,
                    const char *badge, QRgb from, QRgb to, QStringList aliases,
                    const char *logo = nullptr)
{
    // The values follow the order in which BucketPreset declares its fields, so a field moved
    // there must move here too. Without a logo the path is empty, which makes BucketBrandMark draw
    // the badge.
    return BucketPreset{QString::fromUtf8(key),
                        QString::fromUtf8(shortName),
                        QString::fromUtf8(label),
                        QString::fromUtf8(ccy),
                        QString::fromUtf8(badge),
                        QColor::fromRgba(from),
                        QColor::fromRgba(to),
                        std::move(aliases),
                        logo ? QStringLiteral(":/assets/payment_logos/") + QString::fromUtf8(logo) +
                                   QStringLiteral(".svg")
                             : QString()};
}

} // namespace

const QList<BucketPreset> &BucketPreset::all()
{
    // The first match wins, so order matters. "edahab" stands before "dahabshiil", whose alias
    // "dahab" is contained in it; "bank" stands last, since names like "Amal Bank" contain it and
    // it is also the fallback.
    static const QList<BucketPreset> presets{
        preset("cash", "Cash", "Cash Drawer", "USD", "CASH", 0xFF111827, 0xFF374151,
               {QStringLiteral("drawer"), QStringLiteral("cashdrawer"), QStringLiteral("lacag")}),
        preset("zaad", "ZAAD", "ZAAD", "SLSH", "ZAAD", 0xFF0B8F4D, 0xFF056B38,
               {QStringLiteral("telesom")}, "zaad"),
        preset("edahab", "eDahab", "eDahab", "SLSH", "eDahab", 0xFFF2A900, 0xFFC27C00,
               {QStringLiteral("edahab")}, "edahab"),
        preset("evcplus", "EVC Plus", "EVC Plus", "USD", "EVC", 0xFF0070BA, 0xFF004F86,
               {QStringLiteral("evc"), QStringLiteral("evcplusservice")}, "evc_plus"),
        preset("ebirr", "eBIRR", "eBIRR", "SLSH", "eBIRR", 0xFF7A1FA2, 0xFF4A148C,
               {QStringLiteral("ebir"), QStringLiteral("ebirr")}, "ebir"),
        preset("sahal", "Sahal", "Sahal", "SLSH", "Sahal", 0xFF00A859, 0xFF006B3F, {}),
        preset("golis", "Golis", "Golis", "SLSH", "Golis", 0xFFE53935, 0xFFB71C1C, {}, "golis"),
        preset("premier", "Premier", "Premier Wallet", "USD", "Premier", 0xFF1E3A8A, 0xFF172554,
               {QStringLiteral("premierwallet")}, "premier_wallet"),
        preset("salaam", "Salaam", "Salaam Bank", "USD", "Salaam", 0xFF047857, 0xFF064E3B,
               {QStringLiteral("darasalam"), QStringLiteral("darasalaam"), QStringLiteral("dara"),
                QStringLiteral("salaambank")},
               "darasalam_bank"),
        preset("dahabshiil", "Dahabshiil", "Dahabshiil Bank", "USD", "Dahab", 0xFF0F766E,
               0xFF134E4A, {QStringLiteral("dahab")}, "dahabshiil"),
        preset("amal", "Amal Bank", "Amal Bank", "USD", "Amal", 0xFF9A3412, 0xFF7C2D12,
               {QStringLiteral("amalbank")}, "amal_bank"),
        preset("wadaag", "Wadaag Bank", "Wadaag Bank", "USD", "Wadaag", 0xFF4338CA, 0xFF312E81,
               {QStringLiteral("wadaagbank")}, "wadaag_bank"),
        preset("ibs", "IBS Bank", "IBS Bank", "USD", "IBS", 0xFF0E7490, 0xFF164E63,
               {QStringLiteral("ibsbank")}, "ibs_bank"),
        preset("bank", "Bank", "Bank Account", "USD", "BANK", 0xFF334155, 0xFF0F172A,
               {QStringLiteral("account"), QStringLiteral("bankaccount")}),
    };
    return presets;
}

// The key must match exactly, case included; an unknown one gives null, which callers have to
// test.
const BucketPreset *BucketPreset::byKey(const QString &key)
{
    for (const BucketPreset &p : all()) {
        if (p.key == key) return &p;
    }
    return nullptr;
}

QString BucketPreset::norm(const QString &text)
{
    QString out;
    for (QChar c : text.toLower()) {
        // Keeps ASCII letters and digits alone: "EVC-Plus 2" becomes "evcplus2", and a name
        // written wholly in another script becomes empty.
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out.append(c);
    }
    return out;
}

// A preset's aliases are tried before the next preset's key, so "Telesom Bank" gives "zaad", not
// "bank".
const BucketPreset &BucketPreset::forName(const QString &name)
{
    const QString n = norm(name);
    for (const BucketPreset &p : all()) {
        if (n.contains(norm(p.key)) || n.contains(norm(p.label)) || n.contains(norm(p.shortName)))
            return p;
        for (const QString &alias : p.aliases) {
            const QString a = norm(alias);
            // An empty string is contained in any text, so an alias without letters or digits
            // would match each name.
            if (!a.isEmpty() && n.contains(a)) return p;
        }
    }
    return all().last();
}

} // namespace mirvanto

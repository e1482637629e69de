#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace mirvanto {

// The country names a business can pick, their codes (ISO 3166-1 alpha-2; "SLD" for
// Somaliland, "XK" for Kosovo) and the fixed area lists of the five countries that have one.
class TilloraCountries
{
public:
    TilloraCountries() = delete;

    // Name and code, in alphabetical order.
    static const QList<QPair<QString, QString>> &all();
    static QStringList names();
    // The code of a name; empty for an unknown one.
    static QString codeOf(const QString &name);
    // The areas of a country, in their stored order; empty for the others.
    static QStringList areasOf(const QString &country);
    // A two-letter code as its regional indicator pair (the flag emoji); empty for other codes.
    static QString flagEmoji(const QString &code);
};

} // namespace mirvanto

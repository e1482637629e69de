#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace mirvanto {

// A known place where money is kept (the cash drawer, a mobile-money service, a bank): the
// name and currency a new bucket gets from it, and the mark its card shows.
struct BucketPreset
{
    QString key;
    QString shortName;
    QString label;
    QString currencyKind;
    QString badge;
    QColor from;
    QColor to;
    QStringList aliases;
    // The service's logo picture (a resource path); empty for the cash drawer, Sahal and the
    // plain bank, which show their badge on the gradient.
    QString logoAsset;

    // The fourteen presets, in the order that decides which one a name selects.
    static const QList<BucketPreset> &all();
    static const BucketPreset *byKey(const QString &key);
    // The first preset whose key, label, short name or alias the name contains (ignoring case
    // and anything but letters and digits); the last one ("bank") when none does.
    static const BucketPreset &forName(const QString &name);
    // Lower case, letters and digits only.
    static QString norm(const QString &text);
};

} // namespace mirvanto

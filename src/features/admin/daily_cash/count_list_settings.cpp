/*
 * Stores how the count list is shown, one preference for each value, and reads it back. load lays
 * the stored values over the view it is given, and save writes them all. defaults, load and save
 * walk the same fixedKeys(), so a column added there is covered by all three and needs just its
 * wording in label.
 */
#include "features/admin/daily_cash/count_list_settings.h"

#include "platform/preferences_store.h"

namespace mirvanto::count_list_settings {

const QStringList &fixedKeys()
{
    static const QStringList keys = {QStringLiteral("counted"), QStringLiteral("expected"),
                                     QStringLiteral("diff"), QStringLiteral("fx"),
                                     QStringLiteral("status")};
    return keys;
}

DailyCashTableView defaults()
{
    DailyCashTableView v;
    for (const QString &key : fixedKeys())
        v.columns.append({key, true});
    return v;
}

DailyCashTableView load(DailyCashTableView current)
{
    if (PreferencesStore::contains(kScaleKey)) {
        const auto scale = PreferencesStore::getDouble(kScaleKey);
        // The values read so far are kept: an unreadable bucket flag leaves the stored scale in
        // force and skips the columns.
        if (!scale) return current;
        current.fontScale = DailyCashTableView::clampScale(*scale);
    }
    if (PreferencesStore::contains(kBucketsKey)) {
        const auto on = PreferencesStore::getBool(kBucketsKey);
        if (!on) return current;
        current.bucketsVisible = *on;
    }
    for (const QString &key : fixedKeys()) {
        // An absent column is passed over, so one that was not stored yet keeps the caller's
        // setting.
        if (!PreferencesStore::contains(kColumnPrefix + key)) continue;
        const auto on = PreferencesStore::getBool(kColumnPrefix + key);
        if (!on) return current;
        current.setVisible(key, *on);
    }
    return current;
}

void save(const DailyCashTableView &view)
{
    PreferencesStore::setDouble(kScaleKey, view.fontScale);
    PreferencesStore::setBool(kBucketsKey, view.bucketsVisible);
    for (const QString &key : fixedKeys())
        PreferencesStore::setBool(kColumnPrefix + key, view.isVisible(key));
}

QString label(const QString &key, const QString &base)
{
    if (key == QStringLiteral("counted"))
        return QStringLiteral("Counted (") + base + QLatin1Char(')');
    if (key == QStringLiteral("expected"))
        return QStringLiteral("Expected (") + base + QLatin1Char(')');
    if (key == QStringLiteral("diff"))
        return QStringLiteral("Difference (") + base + QLatin1Char(')');
    if (key == QStringLiteral("fx")) return QStringLiteral("FX to ") + base;
    if (key == QStringLiteral("status")) return QStringLiteral("Status");
    // A key without wording here is shown as it is.
    return key;
}

} // namespace mirvanto::count_list_settings

#pragma once

#include "features/admin/daily_cash/daily_cash_table_view_dialog.h"

#include <QString>
#include <QStringList>

namespace mirvanto::count_list_settings {

// The fixed columns the count list can hide, in order: "counted", "expected", "diff", "fx",
// "status".
const QStringList &fixedKeys();
// Every fixed column and the bucket columns shown, at 100%.
DailyCashTableView defaults();
// `current` with what the preferences store holds (the scale clamped to 0.8..1.4); a key that
// is not stored keeps its value, and a value of another type ends the read.
DailyCashTableView load(DailyCashTableView current);
void save(const DailyCashTableView &view);
// "Counted (USD)", "Expected (USD)", "Difference (USD)", "FX to USD", "Status".
QString label(const QString &key, const QString &base);

inline const QString kScaleKey = QStringLiteral("daily_cash_count_list.font_scale");
inline const QString kBucketsKey = QStringLiteral("daily_cash_count_list.buckets_visible");
inline const QString kColumnPrefix = QStringLiteral("daily_cash_count_list.column.");

} // namespace mirvanto::count_list_settings

#pragma once

// Date ranges of the kit's range picker: the range record, its text, the fixed presets, the
// accounting-period presets read from the server, and the rules that pick the active preset.

#include <QDate>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// Two calendar dates, start not after end.
struct TilloraDateRange
{
    QDate start;
    QDate end;

    bool contains(const QDate &day) const { return day >= start && day <= end; }
    bool operator==(const TilloraDateRange &other) const = default;
};

// The range picker's answer: "Apply" gives a range; "Clear" gives none with `cleared` set.
struct TilloraDateRangeResult
{
    std::optional<TilloraDateRange> range;
    bool cleared = false;
};

struct TilloraDateRangePreset
{
    QString label;
    std::optional<TilloraDateRange> range; // only "Custom Range" may have none
};

// "Mar 1, 2025 - Mar 7, 2025".
QString tilloraRangeText(const TilloraDateRange &range);

// Start and end clamped to the bounds, swapped when the start then lies after the end.
TilloraDateRange normalizeTilloraRange(const TilloraDateRange &range, const QDate &first,
                                       const QDate &last);
// The last seven days including today, within the bounds.
TilloraDateRange defaultTilloraRange(const QDate &today, const QDate &first, const QDate &last);

// The presets in order: Today, Yesterday, This Week, Last Week, This Month, Last Month,
// Last 7 Days, Last 30 Days, This Year, the periods, and "Custom Range" carrying `current`.
// Weeks start on Monday; every date is clamped to the bounds.
QList<TilloraDateRangePreset>
tilloraDateRangePresets(const QDate &today, const QDate &first, const QDate &last,
                        const QList<TilloraDateRangePreset> &periods,
                        const std::optional<TilloraDateRange> &current);
// The label of the first preset matching `current` (the earlier one wins); "Custom Range" when
// none does; empty without a current range.
QString tilloraActivePresetLabel(const QList<TilloraDateRangePreset> &presets,
                                 const std::optional<TilloraDateRange> &current);

// A date of the server ("2025-03-31", "2025-03-31T10:00:00", with "Z" or an offset read in UTC),
// reduced to its calendar date; none when empty or unreadable.
std::optional<QDate> parseTilloraServerDate(const QJsonValue &value);

// The period presets of an "accounting-periods/" reply (a list, or a map with "results"):
// "Period: " and the name (or the range text without one), cut to the bounds, newest first;
// periods without dates or wholly outside the bounds are skipped.
QList<TilloraDateRangePreset> parseAccountingPeriodPresets(const QJsonValue &body,
                                                           const QDate &first, const QDate &last);

// GET "accounting-periods/" through the shared client, waiting at most `timeoutMs` (4 s by
// default). Any failure, a slow reply or an unexpected body gives an empty list; never throws.
QCoro::Task<QList<TilloraDateRangePreset>> loadAccountingPeriodPresets(QDate first, QDate last);

class TilloraDateRangePeriods
{
public:
    static constexpr int kDefaultTimeoutMs = 4000;
    static int timeoutMs();
    // Tests: another wait (0 restores the default).
    static void setTimeoutForTests(int ms);
};

} // namespace mirvanto

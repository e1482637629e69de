/*
 * Reads shift records from loosely typed JSON, orders them, formats their times and builds the
 * body for saving one. readList passes each object to SessionShift::fromMap, which uses toInt and
 * parseTime, and sorts the result. Unreadable single values fall back to 0 or none, whereas a
 * reply that is not a list throws. Times are handled to the minute.
 */
#include "features/admin/settings/models/session_shift.h"

#include "core/utils/lenient.h"
#include "platform/user_facing_error.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace mirvanto {

namespace shift_rules {

int toInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The bound lies below the largest 32-bit int, 2147483647, so the cast underneath cannot
        // overflow. Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(d) || std::abs(d) > 2e9) return 0;
        return int(std::trunc(d));
    }
    bool ok = false;
    // Text must be a whole number once trimmed: "12" gives 12, but "2.5" gives 0.
    const int n = lenient::textForm(value).trimmed().toInt(&ok);
    return ok ? n : 0;
}

std::optional<QTime> parseTime(const QJsonValue &value)
{
    const QString text =
        value.isNull() || value.isUndefined() ? QString() : lenient::textForm(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QStringList pieces = text.split(QLatin1Char(':'));
    // Only the first two pieces are read, so seconds are ignored without being checked. "8" has no
    // minutes and "24:00" is out of range; both give none.
    if (pieces.size() < 2) return std::nullopt;
    bool okHour = false;
    bool okMinute = false;
    const int hour = pieces.at(0).trimmed().toInt(&okHour);
    const int minute = pieces.at(1).trimmed().toInt(&okMinute);
    if (!okHour || !okMinute || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

// Shifts with equal order and name keep the sequence they arrived in, since the sort is stable.
void sort(QList<SessionShift> &shifts)
{
    std::stable_sort(shifts.begin(), shifts.end(),
                     [](const SessionShift &a, const SessionShift &b) {
                         if (a.order != b.order) return a.order < b.order;
                         return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
                     });
}

QList<SessionShift> readList(const QJsonValue &reply)
{
    if (!reply.isArray()) throw UserFacingError(QStringLiteral("Unexpected shifts response."));
    QList<SessionShift> out;
    for (const QJsonValue &item : reply.toArray())
        if (item.isObject()) out.append(SessionShift::fromMap(item.toObject()));
    sort(out);
    return out;
}

std::optional<QString> apiTime(const std::optional<QTime> &time)
{
    if (!time) return std::nullopt;
    // Both parts are padded to two digits, so 8:05 becomes "08:05".
    return QStringLiteral("%1:%2")
        .arg(time->hour(), 2, 10, QLatin1Char('0'))
        .arg(time->minute(), 2, 10, QLatin1Char('0'));
}

int minutes(const QTime &time)
{
    return time.hour() * 60 + time.minute();
}

QString timeRange(const std::optional<QTime> &start, const std::optional<QTime> &end)
{
    // Each early return settles which times are set, so every apiTime result dereferenced below
    // holds a value.
    if (!start && !end) return QStringLiteral("Time not set");
    if (!start) return QStringLiteral("Ends at ") + *apiTime(end);
    if (!end) return QStringLiteral("Starts at ") + *apiTime(start);
    QString out = *apiTime(start) + QStringLiteral(" - ") + *apiTime(end);
    // An end that is not later than the start falls on the following day: 22:00 to 06:00 compares
    // 1320 with 360. Equal times are marked as well, as a shift of a full day.
    if (!(minutes(*start) < minutes(*end))) out += QStringLiteral(" (next day)");
    return out;
}

QString twelveHour(const QTime &time)
{
    // Hours 0 and 12 both leave remainder 0 and are written as 12; 13 becomes 1.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

int nextOrder(const QList<SessionShift> &shifts)
{
    if (shifts.isEmpty()) return 0;
    // Starting from the first shift rather than 0 keeps negative orders right: -5 and -3 give -2.
    // Gaps are not filled, so 0 and 4 give 5.
    int highest = shifts.first().order;
    for (const SessionShift &s : shifts)
        highest = std::max(highest, s.order);
    return highest + 1;
}

// All five keys are present every time; an unset time is sent as null instead of being left out.
QJsonObject body(const ShiftDraft &draft, int order)
{
    const auto timeValue = [](const std::optional<QTime> &t) {
        const std::optional<QString> text = apiTime(t);
        return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
    };
    return QJsonObject{{QStringLiteral("name"), draft.name.trimmed()},
                       {QStringLiteral("order"), order},
                       {QStringLiteral("is_active"), draft.active},
                       {QStringLiteral("start_time"), timeValue(draft.start)},
                       {QStringLiteral("end_time"), timeValue(draft.end)}};
}

} // namespace shift_rules

SessionShift SessionShift::fromMap(const QJsonObject &row)
{
    SessionShift s;
    s.id = shift_rules::toInt(row.value(QStringLiteral("id")));
    const QJsonValue name = row.value(QStringLiteral("name"));
    s.name = name.isNull() || name.isUndefined() ? QString() : lenient::textForm(name).trimmed();
    s.order = shift_rules::toInt(row.value(QStringLiteral("order")));
    const QJsonValue active = row.value(QStringLiteral("is_active"));
    // Only a JSON false makes a shift inactive; a missing, null or non-boolean value leaves it
    // active.
    s.active = !(active.isBool() && !active.toBool());
    s.start = shift_rules::parseTime(row.value(QStringLiteral("start_time")));
    s.end = shift_rules::parseTime(row.value(QStringLiteral("end_time")));
    return s;
}

} // namespace mirvanto

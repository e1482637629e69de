#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace mirvanto {

// A cash-session shift as the settings page lists and edits it.
struct SessionShift
{
    qint64 id = 0;
    QString name;
    int order = 0;
    bool active = true;
    std::optional<QTime> start;
    std::optional<QTime> end;

    static SessionShift fromMap(const QJsonObject &row);
};

// What the shift form gives back.
struct ShiftDraft
{
    QString name;
    std::optional<QTime> start;
    std::optional<QTime> end;
    bool active = true;
};

namespace shift_rules {

// "08:30", "8:30" and "08:30:00" read as 8:30; out-of-range or unreadable texts as none.
std::optional<QTime> parseTime(const QJsonValue &value);
int toInt(const QJsonValue &value);
// By order, then by name in plain character order.
void sort(QList<SessionShift> &shifts);
// The list reply read into shifts (map items only), sorted; throws on a reply that is no list.
QList<SessionShift> readList(const QJsonValue &reply);
// "HH:mm", none for none.
std::optional<QString> apiTime(const std::optional<QTime> &time);
QString timeRange(const std::optional<QTime> &start, const std::optional<QTime> &end);
// "8:00 AM", "12:05 AM", "5:30 PM".
QString twelveHour(const QTime &time);
int minutes(const QTime &time);
// The order a new shift gets: 0 in an empty list, else the highest plus one.
int nextOrder(const QList<SessionShift> &shifts);
QJsonObject body(const ShiftDraft &draft, int order);

} // namespace shift_rules

} // namespace mirvanto

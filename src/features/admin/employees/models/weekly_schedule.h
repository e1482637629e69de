#pragma once

#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QTime>

#include <array>
#include <optional>

namespace mirvanto {

// The weekly working windows of one employee as the access-rules editor holds them: per day
// (0 Monday ... 6 Sunday) a start and an end, and optionally a break, which the server stores as
// two windows. Times are "HH:mm" texts.
class WeeklySchedule
{
public:
    enum class Slot { Start, End, BreakStart, BreakEnd };

    // The order the week is shown in: Saturday first, Friday last.
    static constexpr std::array<int, 7> kDisplayOrder{5, 6, 0, 1, 2, 3, 4};
    static QString dayName(int day);

    WeeklySchedule();

    QSet<int> workingDays;
    QSet<int> breakDays;
    // While set, picking the first working day's start or end sets every day's.
    bool followFirstDay = true;
    QString quickStart = QStringLiteral("08:00");
    QString quickEnd = QStringLiteral("17:00");
    std::array<QString, 7> start, end, breakStart, breakEnd;

    // Every day back to 08:00-17:00 with a 12:00-13:00 break choice, working days all but
    // Friday, no breaks; the quick-setup texts stay.
    void resetDefaults();
    // The server's "shift_windows": the defaults, then per day the first window's start, the
    // last window's end and, with two or more windows, the break between them.
    void loadWindows(const QJsonArray &windows);
    // The quick-setup texts take the first working day's start and end.
    void syncQuickSetup();

    int firstWorkingDay() const;
    bool isWorking(int day) const { return workingDays.contains(day); }
    bool hasBreak(int day) const { return breakDays.contains(day); }
    QString &text(Slot slot, int day);
    const QString &text(Slot slot, int day) const;

    // A picked time: the slot's text, and every day's when following the first day.
    void setTime(Slot slot, int day, const QString &time);
    void toggleDay(int day, bool on);
    void toggleBreak(int day);

    int breakMinutes(int day) const;
    int workingMinutes(int day) const;
    int totalWorkingMinutes() const;
    int totalBreakMinutes() const;

    // "Apply to all working days": the message to show and whether it is an error; nothing
    // changes on an error.
    struct Outcome
    {
        bool error = false;
        QString message;
    };
    Outcome applyQuickSetup();
    bool breakFitsDay(int day, int startMinutes, int endMinutes) const;

    // The windows to send, Monday first; none with the refusal to show.
    struct Windows
    {
        std::optional<QJsonArray> windows;
        QString error;
    };
    Windows buildWindows() const;

    // Time texts.
    static std::optional<QTime> parseTime(const QString &text);
    static std::optional<int> timeMinutes(const QString &text);
    static QString formatMinutes(int minutes);       // "8h 00m"
    static QString displayTime(const QString &text); // "8:00 AM"
};

} // namespace mirvanto

#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace mirvanto {

// The statuses ticked on this client, by task and day, shared by every tasks board of the run.
// A tick shows at once through its override; the override gives way to the server's own state
// once a load that started after the tick ended has arrived, and the local wipe (sign-in,
// sign-out) forgets them all.
class TaskStatusOverrides
{
public:
    TaskStatusOverrides() = delete;

    // "41:2026-03-07" for task 41 on 7 March 2026.
    static QString key(qint64 taskId, const QDate &day);

    // The override of the task on the day, if any.
    static std::optional<QString> find(qint64 taskId, const QDate &day);
    static bool contains(qint64 taskId, const QDate &day);

    // What a tick leaves to restore on failure.
    struct Entry
    {
        QString status;
        // Set once the tick has ended: the serial of that moment.
        std::optional<quint64> endedAt;
    };
    // Starts a tick: stores `status` (still in flight) and gives what was stored before.
    static std::optional<Entry> begin(qint64 taskId, const QDate &day, const QString &status);
    // The tick was accepted: its override now waits for a later load.
    static void accepted(qint64 taskId, const QDate &day);
    // The tick was refused: puts back what was stored before (or nothing).
    static void restore(qint64 taskId, const QDate &day, const std::optional<Entry> &previous);

    // A load takes a serial when it starts; once its reply is shown, overrides whose tick ended
    // before that serial are dropped.
    static quint64 loadStarted();
    static void loadApplied(quint64 startedAt);

    static int size();
    // The local wipe.
    static void clear();
    static void resetForTests();
};

} // namespace mirvanto

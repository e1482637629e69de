/*
 * Keeps one table of locally set statuses for the whole run, keyed by task and day, and uses a
 * counter to tell when an entry has served its time. begin stores a status without an end mark and
 * hands back what it replaced; the caller then closes the tick with accepted, or with restore and
 * that earlier value. Ends of ticks and starts of loads draw from the same counter, so loadApplied
 * can tell which came first.
 */
#include "features/admin/plans/task_status_overrides.h"

#include "features/auth/session_hooks.h"

#include <QHash>

namespace mirvanto {

namespace {

struct Store
{
    QHash<QString, TaskStatusOverrides::Entry> entries;
    quint64 serial = 0;
    bool hooked = false;
};

Store &store()
{
    static Store s;
    return s;
}

void ensureWipeHook()
{
    Store &s = store();
    if (s.hooked) return;
    s.hooked = true;
    SessionHooks::addWipeListener([] { TaskStatusOverrides::clear(); });
}

} // namespace

QString TaskStatusOverrides::key(qint64 taskId, const QDate &day)
{
    return QStringLiteral("%1:%2-%3-%4")
        .arg(taskId)
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> TaskStatusOverrides::find(qint64 taskId, const QDate &day)
{
    const auto it = store().entries.constFind(key(taskId, day));
    if (it == store().entries.constEnd()) return std::nullopt;
    return it->status;
}

bool TaskStatusOverrides::contains(qint64 taskId, const QDate &day)
{
    return store().entries.contains(key(taskId, day));
}

std::optional<TaskStatusOverrides::Entry>
TaskStatusOverrides::begin(qint64 taskId, const QDate &day, const QString &status)
{
    ensureWipeHook();
    const QString k = key(taskId, day);
    std::optional<Entry> previous;
    if (const auto it = store().entries.constFind(k); it != store().entries.constEnd())
        previous = *it;
    store().entries.insert(k, Entry{status, std::nullopt});
    return previous;
}

void TaskStatusOverrides::accepted(qint64 taskId, const QDate &day)
{
    const auto it = store().entries.find(key(taskId, day));
    if (it != store().entries.end()) it->endedAt = ++store().serial;
}

void TaskStatusOverrides::restore(qint64 taskId, const QDate &day,
                                  const std::optional<Entry> &previous)
{
    if (previous)
        store().entries.insert(key(taskId, day), *previous);
    else
        store().entries.remove(key(taskId, day));
}

quint64 TaskStatusOverrides::loadStarted()
{
    return ++store().serial;
}

// An entry without endedAt is still in flight and stays. With a tick ended at 4, the reply of a
// load started at 3 keeps the entry, and that of a load started at 5 drops it.
void TaskStatusOverrides::loadApplied(quint64 startedAt)
{
    auto &entries = store().entries;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->endedAt && *it->endedAt < startedAt)
            it = entries.erase(it);
        else
            ++it;
    }
}

int TaskStatusOverrides::size()
{
    return int(store().entries.size());
}

// Only the entries go. The serial keeps rising, so numbers held by running loads can still be
// compared.
void TaskStatusOverrides::clear()
{
    store().entries.clear();
}

void TaskStatusOverrides::resetForTests()
{
    store() = Store{};
}

} // namespace mirvanto

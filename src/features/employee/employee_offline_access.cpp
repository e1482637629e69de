/*
 * Stores the server's last access and permission replies in the preferences store and turns the
 * access reply into an answer for a given moment. Both replies are written through keep, which
 * adds the signed-in user's id, and read through kept, which yields nothing once that id no longer
 * matches. accessAt weighs the reply's own times first, then its weekly windows, then a fixed
 * hold, and returns a changed copy of the reply. Nothing is cached in memory, so each call reads
 * the store again.
 */
#include "features/employee/employee_offline_access.h"

#include "core/network/http_failure.h"
#include "platform/preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTime>

namespace mirvanto {

namespace {

const QString kAccessKey = QStringLiteral("employee:offline:access_status:v1");
const QString kPermissionsKey = QStringLiteral("employee:offline:permissions:v1");

std::optional<qint64> signedInUser()
{
    return PreferencesStore::getInt(QStringLiteral("user_id"));
}

void keep(const QString &key, const QJsonObject &value)
{
    QJsonObject record{{QStringLiteral("value"), value}};
    if (const auto user = signedInUser()) record.insert(QStringLiteral("user"), *user);
    PreferencesStore::setString(
        key, QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

// The kept record, when it was kept for the user signed in now.
std::optional<QJsonObject> kept(const QString &key)
{
    const auto text = PreferencesStore::getString(key);
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject record = doc.object();
    const QJsonValue user = record.value(QStringLiteral("user"));
    const auto now = signedInUser();
    // Either both sides have a user or neither does: a record kept without an id is not read once
    // someone signs in, nor one with an id when nobody is.
    if (user.isDouble() != now.has_value()) return std::nullopt;
    if (now && qint64(user.toDouble()) != *now) return std::nullopt;
    if (!record.value(QStringLiteral("value")).isObject()) return std::nullopt;
    return record;
}

bool isTrue(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

std::optional<QDateTime> timeOf(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return std::nullopt;
    QDateTime at = QDateTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(v.toString().trimmed(), Qt::ISODate);
    if (!at.isValid()) return std::nullopt;
    return at.toLocalTime();
}

// Cuts the seconds off, so "09:30:00" reads as 09:30; a value that is not a string gives an
// invalid time, and windowsAt skips that window.
QTime clockOf(const QJsonValue &v)
{
    return QTime::fromString(v.toString().trimmed().left(5), QStringLiteral("HH:mm"));
}

struct Windows
{
    bool named = false;
    bool inside = false;
    std::optional<QDateTime> next; // the next start after now
};

// The weekly windows the answer named, read at `now` (local time).
Windows windowsAt(const QJsonObject &answer, const QDateTime &now)
{
    Windows out;
    const QJsonValue list = answer.value(QStringLiteral("shift_windows"));
    if (!list.isArray()) return out;
    // Starts at yesterday for a window that runs past midnight and ends on the same weekday next
    // week, for a start already passed today. With a Monday window (0) from 20:00 to 02:00 and now
    // Tuesday 01:00, offset -1 gives an end at Tuesday 02:00, so inside is true; offset 6 gives
    // the next start.
    for (int offset = -1; offset <= 7; ++offset) {
        const QDate day = now.date().addDays(offset);
        for (const QJsonValue &w : list.toArray()) {
            const QJsonObject window = w.toObject();
            const QJsonValue dow = window.value(QStringLiteral("day_of_week"));
            const QTime from = clockOf(window.value(QStringLiteral("start_time")));
            const QTime to = clockOf(window.value(QStringLiteral("end_time")));
            if (!dow.isDouble() || !from.isValid() || !to.isValid()) continue;
            // Set before the weekday test, so one readable window on any day lets the windows
            // decide; a list with none leaves accessAt to its other rules.
            out.named = true;
            if (dow.toInt() != day.dayOfWeek() - 1) continue;
            const QDateTime start(day, from);
            // An end equal to the start also falls on the next day, a window of a whole day.
            const QDateTime end = to > from ? QDateTime(day, to) : QDateTime(day.addDays(1), to);
            if (start <= now && now < end) out.inside = true;
            if (start > now && (!out.next || start < *out.next)) out.next = start;
        }
    }
    return out;
}

// How long an opening the server named without a window holds: a working day.
constexpr qint64 kUnboundedHoldSecs = 12 * 3600;

QDateTime heldUntil(const QDateTime &from)
{
    return from.addSecs(kUnboundedHoldSecs);
}

QJsonObject allowed(const QJsonObject &answer)
{
    QJsonObject out = answer;
    out.insert(QStringLiteral("access_allowed"), true);
    out.insert(QStringLiteral("gate_required"), false);
    out.insert(QStringLiteral("offline"), true);
    return out;
}

QJsonObject refused(const QJsonObject &answer, const std::optional<QDateTime> &opens)
{
    QJsonObject out = answer;
    out.insert(QStringLiteral("access_allowed"), false);
    out.insert(QStringLiteral("gate_required"), true);
    // The reply's old opening time is replaced or removed, so one already past is not passed on as
    // the next.
    if (opens)
        out.insert(QStringLiteral("next_allowed_at"), opens->toUTC().toString(Qt::ISODate));
    else
        out.remove(QStringLiteral("next_allowed_at"));
    out.insert(QStringLiteral("message"),
               QStringLiteral("The server cannot be reached and your working time has ended."));
    out.insert(QStringLiteral("offline"), true);
    return out;
}

} // namespace

// Rethrows to learn the type, as an exception_ptr cannot be inspected directly. Null, another
// exception type or a failure with a response gives false.
bool EmployeeOfflineAccess::isUnreachable(const std::exception_ptr &error)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &failure) {
        return !failure.hasResponse() && failure.isNetworkError();
    } catch (...) {
    }
    return false;
}

void EmployeeOfflineAccess::rememberAccess(const QJsonObject &answer, const QDateTime &at)
{
    // The same answer again is written only now and then: the gate asks every 15 s.
    if (const auto record = kept(kAccessKey)) {
        QJsonObject last = record->value(QStringLiteral("value")).toObject();
        const auto lastAt = timeOf(last, "offline_answered_at");
        last.remove(QStringLiteral("offline_answered_at"));
        // The timestamp was taken out so that only the reply itself is compared. A skipped write
        // leaves the older time, less than ten minutes behind, and the 12-hour hold counts from
        // it. A kept time later than `at`, as after the clock was set back, forces a write.
        if (last == answer && lastAt && *lastAt <= at && lastAt->secsTo(at) < 600) return;
    }
    QJsonObject value = answer;
    value.insert(QStringLiteral("offline_answered_at"), at.toString(Qt::ISODateWithMs));
    keep(kAccessKey, value);
}

std::optional<QJsonObject> EmployeeOfflineAccess::accessAt(const QDateTime &now)
{
    const auto record = kept(kAccessKey);
    if (!record) return std::nullopt;
    QJsonObject answer = record->value(QStringLiteral("value")).toObject();
    const auto answeredAt = timeOf(answer, "offline_answered_at");
    answer.remove(QStringLiteral("offline_answered_at"));
    if (!answeredAt) return std::nullopt;

    const Windows windows = windowsAt(answer, now);
    if (isTrue(answer, "access_allowed")) {
        // A passed "allowed_until" does not refuse yet, since the windows can still allow. The
        // hold below serves only a reply without a readable "allowed_until": answered at 09:00, it
        // ends at 21:00.
        if (const auto until = timeOf(answer, "allowed_until"); until && now < *until)
            return allowed(answer);
        if (windows.named) return windows.inside ? allowed(answer) : refused(answer, windows.next);
        if (!timeOf(answer, "allowed_until") && now < heldUntil(*answeredAt))
            return allowed(answer);
        return refused(answer, std::nullopt);
    }
    const auto opens = timeOf(answer, "next_allowed_at");
    if (!isTrue(answer, "gate_required") || !opens) {
        answer.insert(QStringLiteral("offline"), true);
        return answer; // the server's refusal holds
    }
    if (now < *opens) {
        answer.insert(QStringLiteral("offline"), true);
        return answer;
    }
    // The opening time has come. If it was 08:00 and no window is readable, access lasts until
    // 20:00 and is then refused with no next time.
    if (windows.named) return windows.inside ? allowed(answer) : refused(answer, windows.next);
    return now < heldUntil(*opens) ? allowed(answer) : refused(answer, std::nullopt);
}

void EmployeeOfflineAccess::rememberPermissions(const QJsonObject &reply)
{
    // Without a record for this user the optional is empty and equals no reply, so the first one
    // is written.
    if (lastPermissions() == reply) return;
    keep(kPermissionsKey, reply);
}

std::optional<QJsonObject> EmployeeOfflineAccess::lastPermissions()
{
    const auto record = kept(kPermissionsKey);
    if (!record) return std::nullopt;
    return record->value(QStringLiteral("value")).toObject();
}

void EmployeeOfflineAccess::forgetForTests()
{
    PreferencesStore::remove(kAccessKey);
    PreferencesStore::remove(kPermissionsKey);
}

} // namespace mirvanto

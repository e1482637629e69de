#pragma once

#include <QDateTime>
#include <QJsonObject>

#include <exception>
#include <optional>

namespace mirvanto {

// The last answers the server gave the signed-in employee (the working-time check and the
// permission codes), kept on the device so that a till restarted while the server cannot be
// reached still lets the cashier work, within the working time the server named. Nothing here
// overrides the server: a refusal it gave still holds, and every answer it gives replaces the
// kept one. The keys go with the session's wipe at sign-in and sign-out, and an answer kept for
// another user is never used.
class EmployeeOfflineAccess
{
public:
    EmployeeOfflineAccess() = delete;

    // A failure that carries no reply at all: the server could not be reached.
    static bool isUnreachable(const std::exception_ptr &error);

    // Keeps a reply of "accounts/access-status/" received at `at`.
    static void rememberAccess(const QJsonObject &answer, const QDateTime &at);
    // What the last kept answer says at `now`, in the reply's own form; none without one.
    //  - A refusal without an opening time (a blocked employee) holds as it was.
    //  - An allowed answer holds until its "allowed_until", else inside its "shift_windows"
    //    (weekly: "day_of_week" 0 for Monday, "start_time", "end_time"), else for a working
    //    day (12 hours) after it was given.
    //  - A refusal with "next_allowed_at" holds until then; from then on the named windows
    //    decide, else a working day is open.
    // Outside the kept working time the answer is a refusal naming the next window's start
    // when one is known. The answer carries "offline": true.
    static std::optional<QJsonObject> accessAt(const QDateTime &now);

    // Keeps the permission reply ("permissions", "is_full_access").
    static void rememberPermissions(const QJsonObject &reply);
    static std::optional<QJsonObject> lastPermissions();

    static void forgetForTests();
};

} // namespace mirvanto

#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

// Asks a server whether it is there before the client is pointed at it: GET /api/health/,
// carrying nothing of the session (no token, no branch) and following no redirect.
class ServerCheck
{
public:
    ServerCheck() = delete;

    static constexpr int kLimitMs = 8000;

    // None when `address` (a normalized one) answers as a server; else what went wrong, as a
    // sentence for the sign-in screen.
    static QCoro::Task<std::optional<QString>> problem(QString address, int limitMs = kLimitMs);
};

} // namespace mirvanto

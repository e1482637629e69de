#pragma once

#include <QtGlobal>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace mirvanto {

// One approval request of a sales return, waited for at most 25 s. When the wait (or the HTTP
// client's own limit) runs out the request is not cancelled and its outcome is unknown: callers
// reload the return's status and say so instead of reporting a failure.
class SalesReturnApproval
{
public:
    SalesReturnApproval() = delete;

    static constexpr int kLimitMs = 25000;
    enum class Outcome { Approved, Failed, TimedOut };
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        std::exception_ptr error; // Failed only
    };

    static QCoro::Task<Result> approve(qint64 returnId);

    // Tests: a shorter limit (none: the real one).
    static void setLimitForTests(std::optional<int> ms);
};

} // namespace mirvanto

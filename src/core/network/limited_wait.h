#pragma once

#include <QCoroTask>

#include <exception>

namespace mirvanto {

// Waits for a running request at most limitMs. It settles once, on whichever comes first: the
// request's end or the limit. The request is never cancelled: after TimedOut it may still reach
// the server, so its outcome is unknown and callers read the record back instead of calling it
// a failure. A request that fails with the HTTP client's own time-out also counts as TimedOut.
struct LimitedWait
{
    enum class Outcome { Done, Failed, TimedOut };
    Outcome outcome = Outcome::Failed;
    std::exception_ptr error; // the request's failure: Failed, and TimedOut from the client

    static QCoro::Task<LimitedWait> within(QCoro::Task<> request, int limitMs);
};

} // namespace mirvanto

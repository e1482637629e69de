/*
 * Sends the approval request and translates how the wait for it ended into a Result, handing the
 * error through unchanged. The limit is looked up at each call: the test override if one is set,
 * otherwise kLimitMs.
 */
#include "features/admin/sales/returns/sales_return_approval.h"

#include "core/network/limited_wait.h"
#include "features/admin/sales/returns/sales_returns_api.h"

namespace mirvanto {

namespace {

std::optional<int> &limitOverride()
{
    // One value for the whole process, so an override stays in force until it is set back to none.
    static std::optional<int> ms;
    return ms;
}

} // namespace

void SalesReturnApproval::setLimitForTests(std::optional<int> ms)
{
    limitOverride() = ms;
}

QCoro::Task<SalesReturnApproval::Result> SalesReturnApproval::approve(qint64 returnId)
{
    auto request = SalesReturnsApi::approveReturn(returnId);
    auto waiting = LimitedWait::within(std::move(request), limitOverride().value_or(kLimitMs));
    const LimitedWait wait = co_await waiting;
    Result result;
    result.error = wait.error;
    switch (wait.outcome) {
    case LimitedWait::Outcome::Done:
        result.outcome = Outcome::Approved;
        break;
    case LimitedWait::Outcome::Failed:
        result.outcome = Outcome::Failed;
        break;
    case LimitedWait::Outcome::TimedOut:
        result.outcome = Outcome::TimedOut;
        break;
    }
    co_return result;
}

} // namespace mirvanto

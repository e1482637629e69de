/*
 * Polls the shared branch state while events keep running, until loading has ended with at least
 * one branch; false on time-out.
 */
#include "support/session_wait.h"

#include "core/branch/branch_controller.h"

#include <QTest>

namespace mirvanto::test {

bool waitForTheSignedInBranch(int timeoutMs)
{
    return QTest::qWaitFor(
        [] {
            const BranchState &state = BranchController::instance()->state();
            return !state.loading && !state.branches.isEmpty();
        },
        timeoutMs);
}

} // namespace mirvanto::test

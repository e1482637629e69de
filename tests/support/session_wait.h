#pragma once

namespace mirvanto::test {

// After a sign-in through the login screen: waits until the user's branches have loaded and the
// selected branch is settled. The home is shown before that reply comes, and a module opened in
// between sees the first selection as a branch change (its screens reopen), so a walkthrough
// that opens a module right after signing in waits for this first.
bool waitForTheSignedInBranch(int timeoutMs = 15000);

} // namespace mirvanto::test

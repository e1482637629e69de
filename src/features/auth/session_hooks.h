#pragma once

#include <QList>

#include <functional>
#include <optional>

namespace mirvanto {

// Listeners of the session's life, for work that must start after a sign-in and stop at a
// sign-out (the sales sync, for one) or per-user state that the local wipe must forget (the
// employee permission snapshot). Modules register once, at start-up or on first use; the
// session calls every listener of a list in the order they were added.
class SessionHooks
{
public:
    SessionHooks() = delete;

    using SignedIn = std::function<void(std::optional<qint64> businessId)>;
    using Callback = std::function<void()>;

    // After every sign-in, restore and completed two-step verification (not awaited).
    static void addSignedInListener(SignedIn listener);
    // At every sign-out, before the local wipe.
    static void addSignedOutListener(Callback listener);
    // Inside every local wipe (sign-in, sign-out, rejected refresh), after the store is cleared.
    static void addWipeListener(Callback listener);

    static void notifySignedIn(std::optional<qint64> businessId);
    static void notifySignedOut();
    static void notifyWipe();

    // Tests only: forgets every listener.
    static void resetForTests();
};

} // namespace mirvanto

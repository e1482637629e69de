/*
 * Keeps three process-wide lists of callbacks and runs one list, in order, for each session event.
 * The add methods ignore an empty function, so the notify methods can call every entry unchecked.
 * The calls are synchronous and the lists have no lock.
 */
#include "features/auth/session_hooks.h"

namespace mirvanto {

namespace {

struct Lists
{
    QList<SessionHooks::SignedIn> signedIn;
    QList<SessionHooks::Callback> signedOut;
    QList<SessionHooks::Callback> wipe;
};

// Built on first use, so registering does not depend on the initialization order of source files.
Lists &lists()
{
    static Lists l;
    return l;
}

} // namespace

void SessionHooks::addSignedInListener(SignedIn listener)
{
    if (listener) lists().signedIn.push_back(std::move(listener));
}

void SessionHooks::addSignedOutListener(Callback listener)
{
    if (listener) lists().signedOut.push_back(std::move(listener));
}

void SessionHooks::addWipeListener(Callback listener)
{
    if (listener) lists().wipe.push_back(std::move(listener));
}

void SessionHooks::notifySignedIn(std::optional<qint64> businessId)
{
    // A copy: a listener may register another one.
    const auto listeners = lists().signedIn;
    for (const auto &listener : listeners)
        listener(businessId);
}

void SessionHooks::notifySignedOut()
{
    const auto listeners = lists().signedOut;
    for (const auto &listener : listeners)
        listener();
}

void SessionHooks::notifyWipe()
{
    const auto listeners = lists().wipe;
    for (const auto &listener : listeners)
        listener();
}

void SessionHooks::resetForTests()
{
    lists() = {};
}

} // namespace mirvanto

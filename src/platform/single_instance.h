#pragma once

#include "platform/process_lock.h"

#include <QString>

#include <memory>

namespace mirvanto {

// One running copy of the program per set of stored files (preferences, the offline queue, the
// session's secrets): copies that share them would sign each other out and show each other's
// stale state. The first copy holds a lock beside the preferences for as long as it runs and
// listens on a local socket; a second copy finds the lock held, asks the first to come forward
// through the socket (platform/instance_channel.h) and ends. Only the lock is here: the start
// library has no network stack.
class SingleInstance
{
public:
    SingleInstance() = delete;

    enum class Claim {
        First,     // this copy holds the lock
        Running,   // another copy holds it
        Unguarded, // no lock can be made here (a folder that cannot be written): run anyway
    };

    // Takes the lock when no other copy has it; `lock` keeps it for the life of the copy.
    static Claim claim(std::unique_ptr<ProcessLock> &lock);

    static QString lockPath();
    // The local socket the first copy listens on: one per set of stored files, in the user's
    // runtime folder (owner-only), so another user cannot take or answer it.
    static QString channelName();
};

} // namespace mirvanto

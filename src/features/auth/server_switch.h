#pragma once

#include <QString>

#include <QCoroTask>

namespace mirvanto {

// Moves the client from one server to another. Nothing of one server goes to another: its
// tokens, its trusted-device tokens, the stored session and every cache of its records are
// dropped before the client talks to the new one (invoices of the offline queue that were never
// pushed stay, as at every sign-out).
class ServerSwitch
{
public:
    ServerSwitch() = delete;

    // The sign-out's wipe keeps the chosen address and the name of the stored files' server.
    static void registerKeptKeys();
    // At the program's start, before the session is restored: when the stored files belong to
    // another server than this run's, what they hold of it is dropped first.
    static QCoro::Task<> adoptAtStart();
    // The user's choice on the sign-in screen (`address` normalized and checked): signs out,
    // drops the old server's data, talks to `address` from now on and keeps it for later runs.
    static QCoro::Task<> switchTo(QString address);

private:
    static QCoro::Task<> dropServerData();
};

} // namespace mirvanto

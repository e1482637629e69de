#pragma once

#include "platform/print_output_api.h"

#include <QString>
#include <QStringList>

namespace mirvanto {

// The print queues of this computer, printed to without a dialog: CUPS through Qt Print Support,
// in the print module (platform/print_output_api.h) loaded on the first call. Every call may
// wait on the print system: call from a worker thread, never the GUI thread. Any thread.
//
//   const PrintQueues::Outcome outcome = PrintQueues::print(name, pages);
//   if (!outcome.printed) show(PrintQueues::problemText(name, outcome.state));
class PrintQueues
{
public:
    PrintQueues() = delete;

    using State = PrintOutputApi::QueueState;
    using Status = PrintOutputApi::QueueStatus;
    using Outcome = PrintOutputApi::JobOutcome;

    // How long a print waits for its job to finish before it leaves it to the queue.
    static constexpr int kJobWaitMs = 20000;

    // False when this installation has no print module; every other call then reports the
    // print system as unreachable.
    static bool available();
    static QStringList names();
    static QString defaultName();
    // What the queue `name` reports now: ready, paused, out of paper...
    static Status status(const QString &name);
    // The pages as one job on `name`, after a look at the queue: a queue that cannot print is
    // not sent the job. A job the queue stops meanwhile is cancelled, so printing again does not
    // print it twice.
    static Outcome print(const QString &name, const PrintOutputApi::Pages &pages,
                         int waitMs = kJobWaitMs);

    // The user's words for a queue in `state` that did not print ("The printer "Till 1" is out
    // of paper."); `detail` is the print system's own, shown when it says more.
    static QString problemText(const QString &name, State state, const QString &detail = {});
};

} // namespace mirvanto

#pragma once

// A process a benchmark starts (a server, a bare window) ends with the benchmark, however the
// benchmark ends: a benchmark that crashes or is killed leaves nothing running behind it.

#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace mirvanto::bench {

inline void endWithBenchmark(QProcess &process)
{
    const pid_t benchmark = getpid();
    process.setChildProcessModifier([benchmark] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The benchmark went before the line above: nobody would stop this one.
        if (getppid() != benchmark) _exit(1);
    });
}

} // namespace mirvanto::bench

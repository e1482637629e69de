#pragma once

#include <QString>

namespace mirvanto {

// The program's log: every Qt message (the client's categories, Qt's own warnings) is written
// as one line to $XDG_STATE_HOME/mirvanto/mirvanto.log (~/.local/state/mirvanto), owner-only
// (0600), and to the terminal as before. Each line is written through at once, so whatever was
// logged before a crash is in the file. A file that grows past kRotateBytes is moved aside
// (mirvanto.log.1 ... kKeptFiles), so the log takes a few megabytes at most.
//
// Tokens, passwords, codes and "Authorization" values never reach it: each line is scrubbed of
// them before it is written, whatever the code that logged it printed.
class AppLog
{
public:
    AppLog() = delete;

    static constexpr qint64 kRotateBytes = 1024 * 1024;
    static constexpr int kKeptFiles = 3;

    // Takes Qt's messages from now on; lines logged before open() wait for it. Without
    // `verbose`, debug messages are left out; with `echo` they go on to the handler before
    // (the terminal) too. Any thread, once.
    static void install(bool verbose, bool echo = true);
    // Opens (or starts) the file in `folder`, by default the state folder, and writes what
    // waited. Meant for a thread beside the window's: it makes folders and may move files.
    static bool open(const QString &folder = QString());
    // The file being written, or the one open() would write.
    static QString filePath();
    static QString defaultFolder();

    // The line as it is written: tokens, passwords and secrets replaced by "[hidden]".
    static QString scrub(QString line);

    // Tests only: stops writing (Qt's own handler again) and forgets the file.
    static void resetForTests();
};

} // namespace mirvanto

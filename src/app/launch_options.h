#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace mirvanto {

// What the program was started with. Qt's own options (-platform, -style...) are taken out by
// the application object before these are read.
struct LaunchOptions
{
    std::optional<QString> server;
    bool allowInsecureServer = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    // The start address and anything after it (the first names the first route).
    QStringList positional;
    // Why the arguments were not understood; empty when they were.
    QString error;

    // `arguments` without the program's name.
    static LaunchOptions parse(const QStringList &arguments);
    // Before the application object exists: only --help, --version and --verbose, which the
    // program answers (or needs) before its window opens.
    static LaunchOptions scan(int argc, char **argv);
    static QString helpText();
    static QString versionText();
    // The build's version, and the desktop entry the program's window belongs to (its icon and
    // name in a Wayland session); both are compiled into this source alone.
    static QString buildVersion();
    static QString desktopFileName();
};

} // namespace mirvanto

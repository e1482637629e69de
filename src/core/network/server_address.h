#pragma once

#include <QString>

#include <optional>

namespace mirvanto {

// Which server the client talks to, and whether it may. The address of a run comes from, in
// order: "--server URL" on the command line, the environment's MIRVANTO_SERVER_URL, the
// address the user chose on the sign-in screen (kept in the preferences), and the build's
// address last. An address is its scheme, host and port ("https://pos.example.com:8443"); the
// client talks to its /api/.
//
// Plain http:// carries passwords and tokens in clear: it is accepted for this computer's own
// addresses (localhost, 127.0.0.0/8, ::1) only, unless the run allows insecure servers
// (--allow-insecure-server).
//
// Part of the start library (Qt Core only): the program checks a given address before its
// window opens.
class ServerAddress
{
public:
    ServerAddress() = delete;

    enum class Source { CommandLine, Environment, Chosen, Build };

    struct Choice
    {
        QString address;
        Source source = Source::Build;
    };

    // The first of the given addresses that is not empty, in the order above.
    static Choice resolve(const std::optional<QString> &commandLine,
                          const std::optional<QString> &environment,
                          const std::optional<QString> &chosen, const QString &build);

    // `text` as an address ("scheme://host[:port]", lower-case scheme and host), or none with
    // the reason in `error`: only http and https, a host, no user name, no path but "/" or
    // "/api/", no query.
    static std::optional<QString> normalize(const QString &text, QString *error = nullptr);
    // From its parts (scheme, host, port; port 0 for the scheme's own).
    static std::optional<QString> fromParts(const QString &scheme, const QString &host, int port,
                                            QString *error = nullptr);
    // Names this computer: "localhost", 127.0.0.0/8 or ::1.
    static bool isLoopbackHost(const QString &host);
    // Why the client will not talk to `address` (a normalized one), or none when it may.
    static std::optional<QString> refusal(const QString &address, bool allowInsecure);

    // The build's address (MIRVANTO_SERVER_URL when the client was configured).
    static QString buildAddress();
    // The environment's address, when set and not empty.
    static std::optional<QString> environmentAddress();

    // The preferences' keys: the address the user chose, and the server whose session, caches
    // and queue the stored files hold (none: the build's, as before the address could change).
    static const QString kChosenKey;
    static const QString kDataServerKey;

    // What this run was started with (set once at start-up): where its address came from and
    // whether insecure servers are allowed.
    static void setRunOptions(Source source, bool allowInsecure);
    static Source runSource();
    static bool insecureAllowed();
    // A short text for the place an address came from ("--server", "MIRVANTO_SERVER_URL", ...).
    static QString describe(Source source);
};

} // namespace mirvanto

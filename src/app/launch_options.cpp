/*
 * Reads the command line in two ways. scan() compares raw strings and needs no application object,
 * while parse() runs Qt's parser over the full set of options once Qt has removed its own. The
 * parser's definitions also produce the help text, so an option added there shows up in it. An
 * option needed before the application exists must be added to scan() by hand as well.
 */
#include "app/launch_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace mirvanto {

namespace {

// Made afresh for each use. The options are members so that parse() can ask for them by object
// instead of by name.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help and ends.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Shows the version and ends.")};
    QCommandLineOption server{
        QStringLiteral("server"),
        QStringLiteral("The server to talk to, as https://host[:port] (http:// for this "
                       "computer only). Else MIRVANTO_SERVER_URL, else the server chosen on "
                       "the sign-in screen, else the build's."),
        QStringLiteral("URL")};
    QCommandLineOption insecure{
        QStringLiteral("allow-insecure-server"),
        QStringLiteral("Allows plain http:// to another computer: passwords and data then "
                       "travel unencrypted.")};
    QCommandLineOption verbose{
        QStringLiteral("verbose"),
        QStringLiteral("Writes the client's debug messages to the log too.")};

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Mirvanto: point of sale, purchases, inventory and accounts, a client "
                           "of a Mirvanto server.\nThe log is kept in "
                           "$XDG_STATE_HOME/mirvanto (~/.local/state/mirvanto)."));
        // Makes -help mean --help instead of the letters h, e, l and p; scan() accepts the same
        // single-dash spellings.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(server);
        parser.addOption(insecure);
        parser.addOption(verbose);
        parser.addPositionalArgument(
            QStringLiteral("address"),
            QStringLiteral("Where to start, such as '#/admin/products' (optional)."),
            QStringLiteral("[address]"));
    }
};

} // namespace

LaunchOptions LaunchOptions::parse(const QStringList &arguments)
{
    Parser p;
    LaunchOptions options;
    QStringList withProgram = arguments;
    // Qt's parser skips the first entry as the program's name; without this one the first real
    // argument would be lost.
    withProgram.prepend(QStringLiteral("mirvanto"));
    // parse() returns false on an error where process() would end the program, so the caller
    // decides what to do. The fields below are filled in either way.
    if (!p.parser.parse(withProgram)) options.error = p.parser.errorText();
    options.help = p.parser.isSet(p.help);
    options.version = p.parser.isSet(p.version);
    options.verbose = p.parser.isSet(p.verbose);
    options.allowInsecureServer = p.parser.isSet(p.insecure);
    // Stays unset when the option is absent, which lets the caller tell that from a given value
    // and turn to the environment.
    if (p.parser.isSet(p.server)) options.server = p.parser.value(p.server);
    options.positional = p.parser.positionalArguments();
    return options;
}

LaunchOptions LaunchOptions::scan(int argc, char **argv)
{
    LaunchOptions options;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // What follows "--" is positional, so "mirvanto -- --help" does not ask for help.
        if (std::strcmp(a, "--") == 0) break;
        // Arguments that match nothing here are passed over without an error; judging them is left
        // to parse().
        if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help") || !std::strcmp(a, "-help"))
            options.help = true;
        else if (!std::strcmp(a, "-v") || !std::strcmp(a, "--version") ||
                 !std::strcmp(a, "-version"))
            options.version = true;
        else if (!std::strcmp(a, "--verbose") || !std::strcmp(a, "-verbose"))
            options.verbose = true;
    }
    return options;
}

QString LaunchOptions::helpText()
{
    Parser p;
    // helpText() names the program by the application's name; there is no application yet.
    QString text = p.parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    if (text.startsWith(usage)) {
        // Replaces the word after "Usage: ". With "Usage: prog [options]" the space is found at
        // 11, so the 4 characters from 7 on give way to the name. A text that begins otherwise is
        // returned unchanged.
        const qsizetype space = text.indexOf(QLatin1Char(' '), usage.size());
        if (space > 0) text.replace(usage.size(), space - usage.size(), QStringLiteral("mirvanto"));
    }
    return text;
}

QString LaunchOptions::versionText()
{
    return QStringLiteral("mirvanto %1\n").arg(buildVersion());
}

QString LaunchOptions::buildVersion()
{
    // The build must define the macro as a quoted string, because QStringLiteral accepts nothing
    // but a literal.
    return QStringLiteral(MIRVANTO_VERSION);
}

QString LaunchOptions::desktopFileName()
{
    return QStringLiteral(MIRVANTO_APP_ID);
}

} // namespace mirvanto

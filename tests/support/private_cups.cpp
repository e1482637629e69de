/*
 * Runs a private cupsd for a test and collects the PDFs its queues print. start() makes the
 * temporary folder, picks the mode, writes the configuration, points CUPS_SERVER at the daemon's
 * socket and polls until the scheduler answers. Queues are added after that, because lpadmin finds
 * the daemon through that variable. The mode picked at the start also decides which printer
 * description and which device a roll queue gets. Finished jobs land in the out folder, where
 * outputs() gathers them, and stop() ends the daemon.
 */
#include "support/private_cups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <unistd.h>

namespace mirvanto::test {

namespace {

const QString kSystemServerBin = QStringLiteral("/usr/lib/cups");
const QString kCupsPdfPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

// Replaces what the file held. Without `permissions` the file keeps the access the process's umask
// gives it; with them, they are set once the file is closed.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(bytes);
    file.close();
    return permissions ? file.setPermissions(permissions) : true;
}

// Being root is not enough, since a container may still refuse the call, so a namespace is really
// made, around a `true` that does nothing.
bool canMakeMountNamespace()
{
    if (geteuid() != 0) return false;
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
    // The exit status is asked as well, because an exit code means nothing after a crash.
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

} // namespace

// waitForFinished() is also false for a program that could not be started, so a tool that is not
// installed gives an empty string too. A caller cannot tell that from a program that printed
// nothing.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

PrivateCups::PrivateCups() = default;

PrivateCups::~PrivateCups()
{
    // Ends the daemon while the folder it works in still exists; m_dir removes the folder
    // afterwards, when the members go.
    stop();
}

QString PrivateCups::path(const QString &name) const
{
    // Needs the folder that start() makes, and so do outputFolder(), outputs() and logText(),
    // which come through here.
    return QDir(m_dir->path()).filePath(name);
}

QString PrivateCups::outputFolder() const
{
    return path(QStringLiteral("out"));
}

// Reads m_mode to decide on the cups-pdf backend, so the mode must be set before this runs.
bool PrivateCups::writeConfig()
{
    const QString root = m_dir->path();
    for (const char *folder :
         {"etc/ppd", "spool", "tmp", "cache", "state", "log", "out", "bin/backend", "spool-pdf"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    // The filters run as the daemon's unprivileged user: they read the spool and write temporary
    // files here.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir makes its folder for the owner alone; unless the root is opened too, another
    // user cannot reach anything below it, whatever the folders inside allow.
    QFile::setPermissions(root, open);
    QFile::setPermissions(path(QStringLiteral("bin")), open);
    QFile::setPermissions(path(QStringLiteral("bin/backend")), open);
    for (const char *folder : {"tmp", "out"})
        QFile::setPermissions(path(QString::fromLatin1(folder)),
                              open | QFile::WriteGroup | QFile::WriteOther);
    // QFile's permissions have no sticky bit, so chmod adds it: everyone may create files in these
    // two folders, but not delete those of others.
    QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("1777"), path(QStringLiteral("tmp")),
                                                path(QStringLiteral("out"))});

    // The programs of the system's CUPS, with a backend folder of the test's own.
    for (const char *part : {"filter", "cgi-bin", "daemon", "notifier", "monitor", "driver"}) {
        // A part this system does not have is skipped. The backend folder is not among the links:
        // it is a real folder, so that the test's own script can be put into it.
        const QString target = kSystemServerBin + QLatin1Char('/') + QString::fromLatin1(part);
        if (QFileInfo::exists(target))
            QFile::link(target, path(QStringLiteral("bin/") + QString::fromLatin1(part)));
    }
    if (m_mode == QStringLiteral("cups-pdf"))
        QFile::link(kSystemServerBin + QStringLiteral("/backend/cups-pdf"),
                    path(QStringLiteral("bin/backend/cups-pdf")));
    // CUPS runs a backend without arguments to list its devices, and with a job's arguments to
    // print. The first case gives the one line of the listing; the second reports the empty paper
    // tray on stderr, where CUPS reads state and messages, and exits with 4, the code that makes
    // CUPS stop the queue.
    const QByteArray noPaper = "#!/bin/sh\n"
                               "if [ $# -eq 0 ]; then echo 'direct nopaper \"Unknown\" \"No "
                               "paper\"'; exit 0; fi\n"
                               "echo 'STATE: +media-empty-error' >&2\n"
                               "echo 'ERROR: The printer is out of paper.' >&2\n"
                               "exit 4\n";
    // The script must be executable, and group and others get no write access, as CUPS turns down
    // programs that they could change.
    if (!writeFile(path(QStringLiteral("bin/backend/nopaper")), noPaper,
                   open | QFile::ReadUser | QFile::ExeUser))
        return false;

    const QByteArray files = QStringLiteral("ServerRoot %1/etc\n"
                                            "RequestRoot %1/spool\n"
                                            "TempDir %1/tmp\n"
                                            "CacheDir %1/cache\n"
                                            "StateDir %1/state\n"
                                            "AccessLog %1/log/access_log\n"
                                            "ErrorLog %1/log/error_log\n"
                                            "PageLog %1/log/page_log\n"
                                            "ServerBin %1/bin\n"
                                            "DataDir /usr/share/cups\n"
                                            "FileDevice Yes\n")
                                 .arg(root)
                                 .toUtf8() +
                             (geteuid() == 0 ? QByteArray("SystemGroup root\n") : QByteArray());
    // The daemon listens on the socket only, so it takes no port that another daemon may hold. The
    // policy lets any client do any operation without a password, which lpadmin needs to run
    // unattended. MaxJobs 0 means no limit on the jobs kept.
    const QByteArray daemon = QStringLiteral("Listen %1/cups.sock\n"
                                             "LogLevel info\n"
                                             "Browsing No\n"
                                             "WebInterface No\n"
                                             "DefaultAuthType None\n"
                                             "MaxJobs 0\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n"
                                             "</Location>\n"
                                             "<Policy default>\n  <Limit All>\n"
                                             "    Order deny,allow\n    Allow all\n"
                                             "  </Limit>\n</Policy>\n")
                                  .arg(root)
                                  .toUtf8();
    // cups-pdf: every job as a PDF in the output folder, named after the job's title.
    const QByteArray cupsPdf = QStringLiteral("Out %1/out\nAnonDirName %1/out\nSpool %1/spool-pdf\n"
                                              "Log %1/log\nLabel 0\nGrp root\nTitlePref 1\n")
                                   .arg(root)
                                   .toUtf8();
    // cups-pdf.conf is written in both modes, but only the mount made in "cups-pdf" mode puts it
    // in /etc/cups, where cups-pdf looks for it.
    return writeFile(path(QStringLiteral("etc/cups-files.conf")), files) &&
           writeFile(path(QStringLiteral("etc/cupsd.conf")), daemon) &&
           writeFile(path(QStringLiteral("etc/cups-pdf.conf")), cupsPdf);
}

bool PrivateCups::start()
{
    m_dir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/mirvanto-cups-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Picked before writeConfig(), which depends on it, and kept for the queues added later.
    m_mode = canMakeMountNamespace() ? QStringLiteral("cups-pdf") : QStringLiteral("file");
    if (!writeConfig()) {
        m_error = QStringLiteral("the configuration could not be written");
        return false;
    }
    const QString socket = path(QStringLiteral("cups.sock"));
    // qgetenv() gives an empty value for an unset variable too, so whether it was set is kept
    // apart from its value.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_previousServer = qgetenv("CUPS_SERVER");
    // Set before any client runs: lpstat below and lpadmin later inherit it from this process. A
    // value that begins with a slash is taken as a socket path, not a host name.
    qputenv("CUPS_SERVER", socket.toUtf8());

    const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
    // -f keeps cupsd in the foreground; otherwise it would detach, and m_daemon would no longer
    // follow the process that does the work.
    const QStringList daemonArgs{QStringLiteral("-f"), QStringLiteral("-c"),
                                 path(QStringLiteral("etc/cupsd.conf")), QStringLiteral("-s"),
                                 path(QStringLiteral("etc/cups-files.conf"))};
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    // The bind mount is seen only inside the new namespace, so the machine's own /etc/cups stays
    // as it is for everyone else. The arguments are joined with "' '" inside the quotes of '%3',
    // which gives '-f' '-c' '<path>' and so on, each one quoted for the shell. If the mount fails,
    // && keeps cupsd from starting with the system's configuration.
    if (m_mode == QStringLiteral("cups-pdf")) {
        // exec: the daemon takes the shell's place, so stopping the process stops the daemon.
        const QString script =
            QStringLiteral("mount --bind '%1' /etc/cups && exec %2 '%3'")
                .arg(path(QStringLiteral("etc")), cupsd, daemonArgs.join(QStringLiteral("' '")));
        m_daemon->start(QStringLiteral("unshare"),
                        {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    } else {
        m_daemon->start(cupsd, daemonArgs);
    }
    if (!m_daemon->waitForStarted(10000)) {
        m_error = QStringLiteral("cupsd did not start: ") + m_daemon->errorString();
        return false;
    }
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // A daemon that has already ended, over a bad configuration for instance, will not answer
        // any more, so the rest of the 30 s is not waited out.
        if (m_daemon->state() != QProcess::Running) break;
        // The socket is looked for first, which spares running lpstat too early. A scheduler that
        // is down is reported as "is not running", which does not contain "is running".
        if (QFileInfo::exists(socket) && runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")})
                                             .contains(QStringLiteral("is running")))
            return true;
        QTest::qWait(50);
    }
    // Both output channels were merged, so this holds what cupsd printed on either, followed by
    // the end of its error log.
    m_error = QStringLiteral("cupsd did not answer: ") + QString::fromUtf8(m_daemon->readAll()) +
              logText();
    return false;
}

void PrivateCups::stop()
{
    // cupsd gets 10 s to end by itself before it is killed. The folder is kept, so outputs() and
    // logText() still work after a stop.
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(10000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
    }
    m_daemon.reset();
    if (m_hadServer)
        qputenv("CUPS_SERVER", m_previousServer);
    else
        qunsetenv("CUPS_SERVER");
    m_hadServer = false;
}

// Copies the stock cups-pdf description line by line, changing the defaults and adding the roll as
// one more paper size. Both modes start from that file, so without it no roll queue can be made.
bool PrivateCups::writeRollPpd(const QString &file, int widthMm, bool pdfOut)
{
    QFile stock(kCupsPdfPpd);
    if (!stock.open(QIODevice::ReadOnly)) return false;
    // An 80 mm roll is named Roll80 and its size is "226.77 2834.65": 80 / 25.4 inches of 72
    // points each, rounded to two decimals.
    const QString name = QStringLiteral("Roll%1").arg(widthMm);
    // The roll: its width, and a metre of paper that a receipt's own length cuts short.
    const QString size = QStringLiteral("%1 2834.65").arg(widthMm * 72.0 / 25.4, 0, 'f', 2);
    const QString setPage =
        QStringLiteral("\"<</PageSize[%1]/ImagingBBox null>>setpagedevice\"").arg(size);
    // The Default lines are replaced, since they must name the roll, and the roll's own entries go
    // in beside them. The two OrderDependency lines are matched whole and kept, with the roll's
    // choice added right after, inside the option it belongs to. The printable area starts at 0 0
    // and has the full paper size, so the roll has no margins.
    QStringList out;
    for (const QString &line : QString::fromUtf8(stock.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("*LanguageLevel:")) && pdfOut)
            // A PDF printer: CUPS's own PDF filter, no PostScript.
            out << QStringLiteral("*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 "
                                  "pdftopdf\"")
                << line;
        else if (line.startsWith(QStringLiteral("*DefaultPageSize:")))
            out << QStringLiteral("*DefaultPageSize: ") + name;
        else if (line.startsWith(QStringLiteral("*DefaultPageRegion:")))
            out << QStringLiteral("*DefaultPageRegion: ") + name;
        else if (line.startsWith(QStringLiteral("*DefaultImageableArea:")))
            out << QStringLiteral("*DefaultImageableArea: ") + name
                << QStringLiteral("*ImageableArea %1/%2 mm Roll: \"0 0 %3\"")
                       .arg(name)
                       .arg(widthMm)
                       .arg(size);
        else if (line.startsWith(QStringLiteral("*DefaultPaperDimension:")))
            out << QStringLiteral("*DefaultPaperDimension: ") + name
                << QStringLiteral("*PaperDimension %1/%2 mm Roll: \"%3\"")
                       .arg(name)
                       .arg(widthMm)
                       .arg(size);
        else if (line == QStringLiteral("*OrderDependency: 100 AnySetup *PageSize"))
            out << line
                << QStringLiteral("*PageSize %1/%2 mm Roll: %3")
                       .arg(name)
                       .arg(widthMm)
                       .arg(setPage);
        else if (line == QStringLiteral("*OrderDependency: 100 AnySetup *PageRegion"))
            out << line
                << QStringLiteral("*PageRegion %1/%2 mm Roll: %3")
                       .arg(name)
                       .arg(widthMm)
                       .arg(setPage);
        else
            out << line;
    }
    return writeFile(file, out.join(QLatin1Char('\n')).toUtf8());
}

bool PrivateCups::addRollQueue(const QString &name, int widthMm)
{
    const QString ppd = path(name + QStringLiteral(".ppd"));
    // In "file" mode the description gets the PDF filter line; in "cups-pdf" mode it stays a
    // PostScript printer's.
    const bool cupsPdf = m_mode == QStringLiteral("cups-pdf");
    if (!writeRollPpd(ppd, widthMm, !cupsPdf)) return false;
    if (cupsPdf) {
        // cups-pdf takes PostScript: the PDF is turned into it by cairo, which keeps the text a
        // text (poppler's own PostScript loses the letters' Unicode on the way back to PDF).
        return run(QStringLiteral("lpadmin"),
                   {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                    QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), ppd, QStringLiteral("-o"),
                    QStringLiteral("pdftops-renderer-default=pdftocairo")});
    }
    // The job, through CUPS's PDF filter, into a file the daemon writes; outputs() takes each
    // job's file away before the next one is written over it.
    return run(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                QStringLiteral("file://") + path(QStringLiteral("out/current-")) + name +
                    QStringLiteral(".pdf"),
                QStringLiteral("-P"), ppd});
}

// The scheme of the device address names the backend program, here the script writeConfig() wrote.
// A raw queue has no filters, so the job reaches that script as it was sent. -E after -p enables
// the queue and lets it accept jobs.
bool PrivateCups::addOutOfPaperQueue(const QString &name)
{
    return run(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                QStringLiteral("nopaper:/"), QStringLiteral("-m"), QStringLiteral("raw")});
}

bool PrivateCups::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // The tools complain on stderr; merged, that text ends up in error() when the exit code is not
    // 0.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) return false;
    if (process.exitCode() != 0) {
        m_error = program + QStringLiteral(": ") + QString::fromUtf8(process.readAll());
        return false;
    }
    return true;
}

// Files found by an earlier call are listed again, since nothing is deleted here.
QStringList PrivateCups::outputs()
{
    // "current-" is 8 characters long, so current-till.pdf becomes job-1-till.pdf at first and
    // job-2-till.pdf after the next job. The counter runs on across calls and queues, which keeps
    // the names apart.
    QDir out(outputFolder());
    // A file queue's job, moved away from the name the next job writes over.
    for (const QString &current : out.entryList({QStringLiteral("current-*.pdf")}, QDir::Files))
        out.rename(current, QStringLiteral("job-%1-%2").arg(++m_jobFiles).arg(current.mid(8)));
    // QDir::Time alone puts the newest first, hence Reversed. Renaming leaves the modification
    // time alone, so moved files keep their place in the order.
    const QFileInfoList files =
        out.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed);
    QStringList paths;
    for (const QFileInfo &file : files)
        paths << file.absoluteFilePath();
    return paths;
}

QString PrivateCups::logText() const
{
    QFile log(path(QStringLiteral("log/error_log")));
    // Only the last 4000 bytes, where the latest trouble stands; empty when the log cannot be
    // opened.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(4000)) : QString();
}

} // namespace mirvanto::test
